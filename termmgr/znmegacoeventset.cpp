#include <cstring>
#include <utility>
#include <vector>

#include "termmgr/znmegacodigitmapstore.h"
#include "termmgr/znmegacodigittimer.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

// Events descriptors from the controller: validated against the
// termination's packages and the package database, installed, and the event
// buffer drained.

namespace {

const char* packageOf(const ZnMegacoRequestedEvent* event)
{
    return znMegacoPackageItemGetPackage(znMegacoEventGetName(event));
}

const char* itemOf(const ZnMegacoRequestedEvent* event)
{
    return znMegacoPackageItemGetItem(znMegacoEventGetName(event));
}

// "al/*" and the events of "mfd" are taken as they are: no check, no
// enabling, no digit map.
bool takenAsGiven(const ZnMegacoRequestedEvent* event)
{
    return (std::strcmp(packageOf(event), "al") == 0 && std::strcmp(itemOf(event), "*") == 0) ||
           std::strcmp(packageOf(event), "mfd") == 0;
}

// 1 when the requested event may be installed, ZN_MDM_REQUEST_REPORT_INITIAL
// when it may and is to be reported at once once installed; 0 refuses the
// descriptor.
int checkRequestedEvent(ZnMegacoTerm* term, ZnMdmTermMgr* mdm, const ZnMegacoRequestedEvent* event,
                        const ZnMegacoDigitMapDescriptor* given, ZnMegacoCommandReply* reply)
{
    if (takenAsGiven(event)) {
        return 1;
    }
    const char* package = packageOf(event);
    const char* item = itemOf(event);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    if (!znMdmTermSupportsPackage(&term->mdmTerm, package)) {
        znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_EVENT, ZN_MDM_TEXT_TERM_EVENT, reply);
        return 0;
    }
    const ZnMdmEventInfo* info = mdm == nullptr ? nullptr : znMdmTermMgrGetEventInfo_(mdm, package, item, &error);
    if (info == nullptr) {
        znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_EVENT, ZN_MDM_TEXT_EVENT, reply);
        return 0;
    }
    int accepted = 1;
    if (info->requestCB != nullptr) {
        const uint32_t streamId = znMegacoEventGetStreamId(event);
        ZnMdmMediaStream* stream = streamId == 0 ? nullptr : znMegacoTermGetStream(term, streamId);
        znMdmErrorConstruct(&error);
        accepted = info->requestCB(&term->mdmTerm, package, item, stream, znMegacoEventGetParameters(event), &error);
        if (!accepted) {
            znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_EVENT, ZN_MDM_TEXT_EVENT, reply);
            return 0;
        }
    }
    return znMegacoTermCheckEventDigitMap(term, event, given, reply) ? accepted : 0;
}

// Detection on and the digit map applied, for an installed event that
// passed its check; 0 stops.
int enableRequestedEvent(ZnMegacoTerm* term, ZnMdmTermMgr* mdm, const ZnMegacoRequestedEvent* event,
                         ZnMegacoCommandReply* reply)
{
    if (takenAsGiven(event)) {
        return 1;
    }
    ZnMdmError unused;
    znMdmErrorConstruct(&unused);
    const ZnMdmEventInfo* info =
        mdm == nullptr ? nullptr : znMdmTermMgrGetEventInfo_(mdm, packageOf(event), itemOf(event), &unused);
    if (info != nullptr && info->enableCB != nullptr) {
        info->enableCB(&term->mdmTerm, packageOf(event), itemOf(event));
    }
    return znMegacoTermApplyEventDigitMap(term, event, reply);
}

// The first buffered event a drain takes, or the end when there is none to
// take now: while a Move holds the line's call, all that is held back waits
// (and the stop is noted) until it is known whether the Move holds or fails.
// What the line heard there is dropped if it holds, and the rest, a hang-up
// or a signal's completion too, is told from the context the line is then
// in: during the hold that is already the Move's, which may still be
// refused. Looked up afresh each time: an event's Notify may install
// embedded Events, whose drain takes from the same buffer.
_ZnListZnMegacoObservedEventNode* nextToDrain(ZnMegacoTerm* term)
{
    _ZnListZnMegacoObservedEvent* buffer = &term->eventBuffer;
    auto* node = _ZnListZnMegacoObservedEventBegin(buffer);
    if (term->callHeld != ZN_MEGACO_CALL_OPEN && node != _ZnListZnMegacoObservedEventEnd(buffer)) {
        term->callHeld = ZN_MEGACO_CALL_PASSED;
        return _ZnListZnMegacoObservedEventEnd(buffer);
    }
    return node;
}

} // namespace

void znMegacoTermDrainEventBuffer(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    if (!term->buffering) {
        return;
    }
    term->buffering = 0;
    _ZnListZnMegacoObservedEvent* buffer = &term->eventBuffer;
    for (auto* node = nextToDrain(term); node != _ZnListZnMegacoObservedEventEnd(buffer); node = nextToDrain(term)) {
        ZnMegacoObservedEvent event;
        znMegacoObservedEventConstructCopy(&event, &node->element, term->allocator);
        _ZnListZnMegacoObservedEventErase(buffer, node);
        const int result = znMegacoTermProcessHeldEvent(term, &event);
        znMegacoObservedEventDestruct(&event);
        // Reported: in lock step its Notify turned buffering on again, so
        // what is still held back, and all that comes after, waits for the
        // next Events descriptor. A digit map that ends on a key it refuses
        // reports without this result, and an event taken on while buffering
        // would only go back into the buffer.
        if (result == 1 || term->buffering) {
            break;
        }
    }
}

int znMegacoTermCheckEvents(ZnMegacoTerm* term, const ZnMegacoEventsDescriptor* events,
                            const ZnMegacoDigitMapDescriptor* given, ZnMegacoEventsChecked* checked,
                            ZnMegacoCommandReply* reply)
{
    if (events == nullptr || !znMegacoEventsDescriptorIsSet(events)) {
        return 1;
    }
    ZnMutexLock lock(&term->lock);
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    ZnMdmTermMgr* mdm = manager == nullptr ? nullptr : manager->mdmTermMgr;
    // Every event is checked, its digit map too, before anything changes: a
    // refused descriptor leaves the termination with the events it had and
    // reports nothing, so nothing goes out under a request id the controller
    // was told failed, nor under the old one for a check of the refused one.
    // Each with the number of the hook change its check read.
    for (uint32_t i = 0; i < znMegacoEventsDescriptorGetNumEvents(events); ++i) {
        const int accepted =
            checkRequestedEvent(term, mdm, znMegacoEventsDescriptorGetEvent(events, i), given, reply);
        if (!accepted) {
            return 0;
        }
        if (accepted == ZN_MDM_REQUEST_REPORT_INITIAL) {
            checked->emplace_back(i, term->mdmTerm.hookNumber);
        }
    }
    return 1;
}

int znMegacoTermSetEvents(ZnMegacoTerm* term, const ZnMegacoEventsDescriptor* events, ZnMegacoCommandReply* reply)
{
    ZnMegacoEventsChecked checked;
    return znMegacoTermCheckEvents(term, events, nullptr, &checked, reply) &&
           znMegacoTermInstallEvents(term, events, checked, reply);
}

int znMegacoTermInstallEvents(ZnMegacoTerm* term, const ZnMegacoEventsDescriptor* events,
                              const ZnMegacoEventsChecked& reportAtOnce, ZnMegacoCommandReply* reply)
{
    if (events == nullptr || !znMegacoEventsDescriptorIsSet(events)) {
        return 1;
    }
    ZnMutexLock lock(&term->lock);
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    ZnMdmTermMgr* mdm = manager == nullptr ? nullptr : manager->mdmTermMgr;
    znMegacoTermStopDigitMap(term);
    term->digitMapEvent = nullptr;
    if (term->mdmTerm.termClass != nullptr) {
        znMdmTermNewEvents(&term->mdmTerm);
    }
    if (events != &term->events) {
        znMegacoEventsDescriptorCopy(&term->events, events);
    }
    znMegacoTermEventsReplaced(term);
    znMegacoObservedEventsDescriptorClear(&term->observedEvents);
    znMegacoObservedEventsDescriptorSetRequestId(&term->observedEvents, znMegacoEventsDescriptorGetRequestId(events));
    int result = 1;
    for (uint32_t i = 0; i < znMegacoEventsDescriptorGetNumEvents(&term->events); ++i) {
        if (!enableRequestedEvent(term, mdm, znMegacoEventsDescriptorGetEvent(&term->events, i), reply)) {
            result = 0;
            break;
        }
    }
    if (result) {
        for (const auto& [i, number] : reportAtOnce) {
            const ZnMegacoRequestedEvent* event = znMegacoEventsDescriptorGetEvent(&term->events, i);
            // The controller is told this state now: the hook events up to the
            // change the check read, queued or still on their way, are in it.
            if (number > term->hookCovered) {
                term->hookCovered = number;
            }
            term->hookReported = number;
            znMdmTermReportInitialHookState(&term->mdmTerm, packageOf(event), itemOf(event));
        }
    }
    znMegacoTermDrainEventBuffer(term);
    return result;
}

void znMegacoTermSetEventBuffer(ZnMegacoTerm* term, const ZnMegacoEventBufferDescriptor* buffer,
                                ZnMegacoCommandReply*)
{
    // A command without an EventBuffer descriptor keeps the stored one; a
    // bare one empties it.
    if (buffer == nullptr || !znMegacoEventBufferDescriptorIsSet(buffer)) {
        return;
    }
    ZnMutexLock lock(&term->lock);
    znMegacoEventBufferDescriptorCopy(&term->eventBufferDescriptor, buffer);
}

void znMegacoTermSetEventBufferControl(ZnMegacoTerm* term, uint32_t control)
{
    ZnMutexLock lock(&term->lock);
    if (control == ZN_MEGACO_EVENT_BUFFER_OFF && term->eventBufferControl == ZN_MEGACO_EVENT_BUFFER_LOCKSTEP) {
        term->buffering = 1;
        _ZnListZnMegacoObservedEventClear(&term->eventBuffer);
    }
    term->eventBufferControl = control;
}
