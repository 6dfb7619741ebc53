#include "termmgr/znmegacoevent.h"

#include <strings.h>

#include <cstdint>

#include "mdm/znmdmmediastream.h"
#include "termmgr/znmegacodigittimer.h"
#include "termmgr/znmegacofreshcopy.h"
#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermmgr.h"

// Intake of application events and the event thread. The event mutex guards
// the pending list, the busy flag and the queue bookkeeping; it is never held
// while the termination lock is waited for, so a signal time-out that holds
// the termination lock and reports its completion through the event mutex
// cannot deadlock with the event thread.

namespace {

// A state report made for a strict=state request: a hook event with
// init=True. The line's own hook events never carry it.
bool isStateReport(const ZnMegacoObservedEvent* event)
{
    const ZnMegacoParameterList* parameters = znMegacoEventGetParameters(event);
    return znMegacoHookStateOf(znMegacoPackageItemGetPackage(&event->name),
                               znMegacoPackageItemGetItem(&event->name)) != ZN_MEGACO_HOOK_UNKNOWN &&
           znMegacoParameterListGetByName(parameters, "init") != nullptr;
}

int isStateReportNode(ZnMegacoObservedEvent* event)
{
    return isStateReport(event) ? 1 : 0;
}

bool isSignalCompletion(const ZnMegacoObservedEvent* event)
{
    return znMegacoIsSignalCompletion(&event->name);
}

// What the line heard (keys, tones, flashes): neither a hook change, a state
// report nor a signal's completion.
bool isHeard(const ZnMegacoObservedEvent* event)
{
    return event->hookNumber == 0 && !isStateReport(event) && !isSignalCompletion(event);
}

int isHeardNode(ZnMegacoObservedEvent* event)
{
    return isHeard(event) ? 1 : 0;
}

// Whether an event held back in lock step is something the line heard: those
// carry no hook number, and only a hook event tells the line's state; a
// signal's completion is the termination's, not heard.
int isHeardBufferedNode(ZnMegacoObservedEvent* event)
{
    const uint32_t hook =
        znMegacoHookStateOf(znMegacoPackageItemGetPackage(&event->name), znMegacoPackageItemGetItem(&event->name));
    return hook == ZN_MEGACO_HOOK_UNKNOWN && !isSignalCompletion(event) ? 1 : 0;
}

// Whether the event thread hands a taken event on (under the termination
// lock). A state report queued before the Events descriptor it was made for
// was replaced is dropped: it belongs to no installed descriptor; so is one
// behind a later hook change, queued while the command still ran: the change
// was reported, and the report would tell the line as it was before. A hook
// event whose change a state report already covered (the check read that
// change or a later one), or that repeats a change taken before, was told
// and is not told again. What the line heard before it left its call is
// dropped; a signal's completion is always handed on.
bool takeEvent(ZnMegacoTerm* term, const ZnMegacoObservedEvent* event, uint32_t generation, uint32_t calls)
{
    if (isHeard(event)) {
        return term->callsLeft == calls;
    }
    if (isStateReport(event)) {
        return term->eventsGeneration == generation && term->hookCovered <= term->hookReported;
    }
    if (event->hookNumber == 0) {
        return true;
    }
    if (event->hookNumber <= term->hookCovered) {
        return false;
    }
    term->hookCovered = event->hookNumber;
    return true;
}

int queueMdmEvent(ZnMdmTerm* mdmTerm, const char* package, const char* eventId, ZnMdmMediaStream* stream,
                  ZnMegacoParameterList* parameters, uint32_t hookNumber)
{
    ZnMegacoTerm* term = znMegacoTermFromMdm(mdmTerm);
    if (term == nullptr || term->outOfService.load()) {
        return 1;
    }
    // Built, queued and its temporaries gone before the event mutex is
    // released, so the queued copy's texts are the event thread's alone.
    ZnMutexLock lock(&term->eventMutex);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, package, eventId, term->allocator);
    ZnMegacoTimeStamp none;
    znMegacoTimeStampConstruct(&none);
    ZnMegacoObservedEvent event;
    znMegacoObservedEventConstructA(&event, &name, &none, term->allocator);
    znMegacoEventSetStreamId(&event, stream == nullptr ? 0 : znMdmMediaStreamGetId(stream));
    event.hookNumber = hookNumber;
    if (parameters != nullptr) {
        // The queued event is the event thread's alone.
        znMegacoParameterListCopyFresh(znMegacoEventGetParameters(&event), parameters, term->allocator);
    }
    znMegacoTermQueueEvent(term, &event);
    znMegacoObservedEventDestruct(&event);
    znMegacoPackageItemDestruct(&name);
    return 1;
}

// On the timer thread, under the event mutex.
void retryExpired(ZnMegacoLongTimer*, void* datum)
{
    auto* term = static_cast<ZnMegacoTerm*>(datum);
    // The record goes with this expiry.
    term->retryTimer = nullptr;
    znMegacoTermScheduleEvents(term);
}

} // namespace

bool znMegacoIsSignalCompletion(const ZnMegacoPackageItem* name)
{
    return strcasecmp(znMegacoPackageItemGetPackage(name), "g") == 0 &&
           strcasecmp(znMegacoPackageItemGetItem(name), "sc") == 0;
}

uint32_t znMegacoHookStateOf(const char* package, const char* item)
{
    if (package == nullptr || item == nullptr || strcasecmp(package, "al") != 0) {
        return ZN_MEGACO_HOOK_UNKNOWN;
    }
    if (strcasecmp(item, "of") == 0) {
        return ZN_MEGACO_HOOK_OFF;
    }
    return strcasecmp(item, "on") == 0 ? ZN_MEGACO_HOOK_ON : ZN_MEGACO_HOOK_UNKNOWN;
}

void znMegacoTermEventsReplaced(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->eventMutex);
    ++term->eventsGeneration;
    _ZnListZnMegacoObservedEventImpl::removeIf(&term->pendingEvents, isStateReportNode);
}

void znMegacoTermHoldCall(ZnMegacoTerm* term, ZnMegacoContext* context)
{
    if (term->mdmTerm.termClass != nullptr) {
        znMdmTermHoldCall(&term->mdmTerm, context, 1);
    }
    ZnMutexLock lock(&term->lock);
    term->callHeld = ZN_MEGACO_CALL_HELD;
}

void znMegacoTermStayedInCall(ZnMegacoTerm* term, ZnMegacoContext* context)
{
    if (term->mdmTerm.termClass != nullptr) {
        znMdmTermHoldCall(&term->mdmTerm, context, 0);
    }
    ZnMutexLock lock(&term->lock);
    const bool passed = term->callHeld == ZN_MEGACO_CALL_PASSED;
    term->callHeld = ZN_MEGACO_CALL_OPEN;
    // The Move installed Events before it failed, and their drain stopped at
    // what the line heard in this call: that meets them now, in order.
    if (passed) {
        term->buffering = 1;
        znMegacoTermDrainEventBuffer(term);
    }
}

void znMegacoTermLeftCall(ZnMegacoTerm* term, ZnMegacoContext* context)
{
    if (term->mdmTerm.termClass != nullptr) {
        znMdmTermLeftContext(&term->mdmTerm, context);
    }
    ZnMutexLock lock(&term->lock);
    const bool passed = term->callHeld == ZN_MEGACO_CALL_PASSED;
    term->callHeld = ZN_MEGACO_CALL_OPEN;
    _ZnListZnMegacoObservedEventImpl::removeIf(&term->eventBuffer, isHeardBufferedNode);
    // The digits collected so far were dialled in the call left: a digit map
    // the Events keep collects the next call's digits afresh.
    if (term->digitMapActive && znStringLength(term->dialString) != 0) {
        znMegacoTermStopDigitMap(term);
        znStringAssign(&term->dialString, "");
        term->matchState = 1;
        term->dialStreamId = 0;
        znMegacoTermDigitTimerStart(term);
    }
    {
        ZnMutexLock events(&term->eventMutex);
        ++term->callsLeft;
        _ZnListZnMegacoObservedEventImpl::removeIf(&term->pendingEvents, isHeardNode);
    }
    // The Move's Events were installed while the call was held, and their
    // drain stopped at what the line heard there: that is gone now, and what
    // was held back behind it meets them.
    if (passed) {
        term->buffering = 1;
        znMegacoTermDrainEventBuffer(term);
    }
}

int znMegacoTermProcessMdmEvent(ZnMdmTerm* mdmTerm, const char* package, const char* eventId,
                                ZnMdmMediaStream* stream, ZnMegacoParameterList* parameters)
{
    return queueMdmEvent(mdmTerm, package, eventId, stream, parameters, 0);
}

int znMegacoTermProcessHookEvent(ZnMdmTerm* mdmTerm, const char* package, const char* eventId, uint32_t number)
{
    return queueMdmEvent(mdmTerm, package, eventId, nullptr, nullptr, number);
}

void znMegacoTermQueueEvent(ZnMegacoTerm* term, const ZnMegacoObservedEvent* event)
{
    ZnMutexLock lock(&term->eventMutex);
    _ZnListZnMegacoObservedEventPushBack(&term->pendingEvents, event);
    znMegacoTermScheduleEvents(term);
}

void znMegacoTermScheduleEvents(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->eventMutex);
    // A command holds the termination: its release restarts the retry.
    if (term->busy || term->queued || _ZnListZnMegacoObservedEventSize(&term->pendingEvents) == 0) {
        return;
    }
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    if (manager == nullptr) {
        return;
    }
    if (znQueueSize(&manager->eventQueue) >= ZN_MEGACO_EVENT_QUEUE_SIZE) {
        znMegacoTermRetryEvents(term);
        return;
    }
    if (znQueuePush(&manager->eventQueue, term) == 0) {
        term->queued = 1;
    }
}

void znMegacoTermRetryEvents(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->eventMutex);
    // A long timer under the event mutex: its record lives apart from the
    // termination, so a retry on its way as the termination goes finds it
    // cancelled and never reaches it, and the destructor waits for it there.
    znMegacoLongTimerCancel(term->retryTimer);
    term->retryTimer = znMegacoLongTimerStart(term->allocator, ZN_MEGACO_EVENT_RETRY_MS, term, retryExpired,
                                              &term->eventMutex);
}

void* znMegacoTermProcessEventQueue(void* manager)
{
    auto* m = static_cast<ZnMegacoTermMgr*>(manager);
    for (;;) {
        void* item = nullptr;
        const int rc = znQueuePop(&m->eventQueue, &item);
        if (rc == -1 && item != nullptr) {
            auto* term = static_cast<ZnMegacoTerm*>(item);
            ZnMutexLock lock(&term->eventMutex);
            term->queued = 0;
        }
        if (rc != 0) {
            return reinterpret_cast<void*>(static_cast<intptr_t>(rc));
        }
        if (item == nullptr) {
            return nullptr;
        }
        znMegacoTermProcessBlockedEvent(static_cast<ZnMegacoTerm*>(item));
    }
}

void znMegacoTermProcessBlockedEvent(ZnMegacoTerm* term)
{
    _ZnListZnMegacoObservedEvent events;
    _ZnListZnMegacoObservedEventConstruct(&events, term->allocator);
    ZnMegacoTermMgr* manager = nullptr;
    uint32_t generation = 0;
    uint32_t calls = 0;
    {
        ZnMutexLock lock(&term->eventMutex);
        term->queued = 0;
        if (term->busy) {
            _ZnListZnMegacoObservedEventDestruct(&events);
            return;
        }
        // A command may install new Events before this thread has the
        // termination: the taken events are checked against this count.
        generation = term->eventsGeneration;
        calls = term->callsLeft;
        // Read while no command holds the termination: a command moves it
        // between contexts and deletes the one it left.
        manager = znMegacoTermGetManager(term);
        _ZnListZnMegacoObservedEventSwap(&events, &term->pendingEvents);
        term->processing = 1;
    }
    if (manager != nullptr) {
        znMegacoTermMgrCheckStartMdm(manager);
    }
    {
        ZnMutexLock lock(&term->lock);
        for (auto* n = _ZnListZnMegacoObservedEventBegin(&events); n != _ZnListZnMegacoObservedEventEnd(&events);
             n = n->next) {
            ZnMegacoObservedEvent* event = &n->element;
            if (!takeEvent(term, event, generation, calls)) {
                continue;
            }
            const uint32_t streamId = znMegacoEventGetStreamId(event);
            ZnMdmMediaStream* stream = streamId == 0 ? nullptr : znMegacoTermGetStream(term, streamId);
            ZnMegacoParameterList* parameters = znMegacoEventGetParameters(event);
            znMegacoTermProcessObsEvent(&term->mdmTerm, znMegacoPackageItemGetPackage(&event->name),
                                        znMegacoPackageItemGetItem(&event->name), stream,
                                        znMegacoParameterListIsEmpty(parameters) ? nullptr : parameters);
        }
        // What was handed on shares its texts with the records the line
        // keeps (a held-back event's parameters), whose counts only the
        // holder of the termination's lock may move.
        _ZnListZnMegacoObservedEventDestruct(&events);
    }
    ZnMutexLock lock(&term->eventMutex);
    term->processing = 0;
}
