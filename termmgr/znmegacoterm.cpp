#include "termmgr/znmegacoterm.h"

#include <cstring>

#include "core/kernel/znthread.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacodigittimer.h"
#include "termmgr/znmegacoevent.h"

// Life cycle of a termination: construction, the contents that
// re-initialisation rebuilds, the initial state it returns to, its two locks
// and its destruction.

namespace {

constexpr uint32_t kDestructPollMs = 40;

// The descriptors, streams and event, digit and signal state that a
// re-initialisation rebuilds.
void constructContents(ZnMegacoTerm* term)
{
    ZnAlloc* alloc = term->allocator;
    znMegacoMediaDescriptorConstructA(&term->media, alloc);
    znMegacoObservedEventsDescriptorConstructA(&term->observedEvents, 0, alloc);
    _ZnVectorZnMdmMediaStreamConstruct(&term->mediaStreams, alloc);
    znMegacoEventsDescriptorConstructA(&term->events, 0, alloc);
    znMegacoEventBufferDescriptorConstructA(&term->eventBufferDescriptor, alloc);
    term->eventBufferControl = ZN_MEGACO_EVENT_BUFFER_OFF;
    term->buffering = 0;
    term->digitMapActive = 0;
    _ZnListZnMegacoObservedEventConstruct(&term->eventBuffer, alloc);
    znMegacoDigitMapConstructA(&term->digitMap, alloc);
    znStringConstructN(&term->dialString, "", 0, alloc);
    term->digitMapRecord = nullptr;
    term->matchState = 0;
    term->dialStreamId = 0;
    term->digitMapEvent = nullptr;
    znMegacoDigitMapStoreConstruct(&term->namedDigitMaps, alloc);
    _ZnListZnMegacoCurSignalConstruct(&term->currentSignals, alloc);
    _ZnListZnMegacoCurSignalListConstruct(&term->currentSignalLists, alloc);
}

void destructContents(ZnMegacoTerm* term)
{
    znMegacoTermStopDigitMap(term);
    _ZnListZnMegacoCurSignalListDestruct(&term->currentSignalLists);
    _ZnListZnMegacoCurSignalDestruct(&term->currentSignals);
    znMegacoDigitMapStoreDestruct(&term->namedDigitMaps);
    znStringDestruct(&term->dialString);
    znMegacoDigitMapDestruct(&term->digitMap);
    _ZnListZnMegacoObservedEventDestruct(&term->eventBuffer);
    znMegacoEventBufferDescriptorDestruct(&term->eventBufferDescriptor);
    znMegacoEventsDescriptorDestruct(&term->events);
    _ZnVectorZnMdmMediaStreamDestruct(&term->mediaStreams);
    znMegacoObservedEventsDescriptorDestruct(&term->observedEvents);
    znMegacoMediaDescriptorDestruct(&term->media);
}

} // namespace

ZnMegacoTerm* znMegacoTermConstruct(ZnMegacoTerm* term, const char* name, ZnMegacoContext* context, ZnAlloc* alloc)
{
    znMutexConstruct(&term->lock);
    term->allocator = alloc;
    znStringConstructN(&term->name, name, static_cast<uint32_t>(std::strlen(name)), alloc);
    term->context = context;
    term->previousContext = context;
    term->type = ZN_MEGACO_TERM_CHOOSE;
    term->mdmTerm = ZnMdmTerm{nullptr, nullptr, nullptr, term, 0};
    constructContents(term);
    term->digitTimer = nullptr;
    term->completionsHeld = nullptr;
    znMutexConstruct(&term->eventMutex);
    term->busy = 0;
    _ZnListZnMegacoObservedEventConstruct(&term->pendingEvents, alloc);
    term->queued = 0;
    term->processing = 0;
    term->eventsGeneration = 0;
    term->callsLeft = 0;
    term->callHeld = ZN_MEGACO_CALL_OPEN;
    term->hookCovered = 0;
    term->hookReported = 0;
    term->retryTimer = nullptr;
    term->orderIndex = 0;
    term->inNullContext = 0;
    znMdmTermInitialStateConstructA(&term->initialState, alloc);
    term->outOfService = 0;
    return term;
}

void znMegacoTermDestruct(ZnMegacoTerm* term)
{
    znMegacoTermStopAllSignals(term);
    destructContents(term);
    // Events nobody will report any more go at once; then only the event
    // thread's own hold on the termination is waited for, which it gives
    // up as soon as it reaches the termination's queue entry. The retry is
    // cancelled once nothing is pending and the event thread has let go: a
    // retry that ran before then shows as queued.
    for (;;) {
        {
            ZnMutexLock lock(&term->eventMutex);
            _ZnListZnMegacoObservedEventClear(&term->pendingEvents);
            if (term->queued == 0 && term->processing == 0) {
                znMegacoLongTimerCancel(term->retryTimer);
                term->retryTimer = nullptr;
                break;
            }
        }
        znThreadSleep(kDestructPollMs);
    }
    _ZnListZnMegacoObservedEventDestruct(&term->pendingEvents);
    // A retry that fell due as it was cancelled may still be on its way to
    // the event mutex.
    znMegacoLongTimerWaitExpiries(&term->eventMutex);
    pthread_mutex_destroy(&term->eventMutex);
    // A digit the event thread took as the contents went may have started
    // the digit timer again.
    znMegacoTermDigitTimerStop(term);
    znMdmTermInitialStateDestruct(&term->initialState);
    znMdmTermDestruct(&term->mdmTerm);
    // A time-out (signal or digit timer) that fell due as its timer was
    // cancelled may still be on its way to the lock: it finds its timer
    // cancelled, but only after taking the lock.
    znMegacoLongTimerWaitExpiries(&term->lock);
    pthread_mutex_destroy(&term->lock);
    znStringDestruct(&term->name);
}

void znMegacoTermLock(ZnMegacoTerm* term)
{
    {
        ZnMutexLock lock(&term->eventMutex);
        term->busy = 1;
    }
    pthread_mutex_lock(&term->lock);
}

void znMegacoTermUnlock(ZnMegacoTerm* term)
{
    {
        ZnMutexLock lock(&term->eventMutex);
        term->busy = 0;
        if (_ZnListZnMegacoObservedEventSize(&term->pendingEvents) != 0) {
            znMegacoTermRetryEvents(term);
        }
    }
    pthread_mutex_unlock(&term->lock);
}

ZnMegacoTermMgr* znMegacoTermGetManager(const ZnMegacoTerm* term)
{
    return term->context != nullptr ? term->context->manager : nullptr;
}

void znMegacoTermReinit(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    znMegacoTermStopAllSignals(term);
    destructContents(term);
    constructContents(term);
}

void znMegacoTermApplyInitialState(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    ZnMdmTermInitialState* initial = &term->initialState;
    znMegacoMediaDescriptorSetTerminationState(&term->media, &initial->termState);
    znMegacoEventsDescriptorCopy(&term->events, &initial->events);
    znMegacoEventBufferDescriptorCopy(&term->eventBufferDescriptor, &initial->eventBuffer);
    znMegacoTermSetDigitMap(term, &initial->digitMap, nullptr);
}

void znMegacoTermSetInitialState(ZnMegacoTerm* term, const ZnMdmTermInitialState* initialState)
{
    if (initialState != nullptr) {
        znMdmTermInitialStateCopy(&term->initialState, initialState);
    }
    znMegacoTermApplyInitialState(term);
}

void znMegacoTermSetStateProperty(ZnMegacoTerm* term, const char* package, const char* item, const char* value)
{
    ZnMutexLock lock(&term->lock);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, package, item, term->allocator);
    ZnMegacoParameterValue text;
    znMegacoParameterValueConstructA(&text, value, term->allocator);
    znMegacoTerminationStateDescriptorSetParameter(&term->initialState.termState, &name, &text);
    znMegacoTerminationStateDescriptorSetParameter(znMegacoMediaDescriptorGetTerminationState(&term->media), &name,
                                                   &text);
    znMegacoParameterValueDestruct(&text);
    znMegacoPackageItemDestruct(&name);
}

void znMegacoTermResetServiceState(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    for (ZnMegacoTerminationStateDescriptor* state :
         {&term->initialState.termState, znMegacoMediaDescriptorGetTerminationState(&term->media)}) {
        znMegacoTerminationStateDescriptorSetServiceState(state, 0);
        znMegacoTerminationStateDescriptorSetEventBufferControl(state, ZN_MEGACO_EVENT_BUFFER_OFF);
    }
}

void znMegacoTermReturnToNull(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    znMegacoTermReinit(term);
    znMegacoTermApplyInitialState(term);
    if (term->mdmTerm.termClass == nullptr) {
        return;
    }
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    znMdmTermUpdateTermState(&term->mdmTerm, znMegacoTerminationStateDescriptorGetParameters(
                                                 znMegacoMediaDescriptorGetTerminationState(&term->media)),
                             &error);
}
