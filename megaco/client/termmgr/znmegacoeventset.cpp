/*
 * Installs an Events descriptor on a termination and replays buffered events afterwards. Under the
 * termination's lock, znMegacoTermSetEvents stops any running digit map and clears the
 * observed-events record, giving it the new request id. It then checks each requested event in
 * order and stops at the first failure. Each check does four things: it tests package support,
 * looks the event up in the package database, asks its request callback, and applies the event's
 * digit map. After that loop, whatever the loop's result, the event buffer is replayed if
 * buffering was on. The two event-buffer setters only store the descriptor or the control value,
 * each under the same lock.
 */
#include <cstring>

#include "megaco/client/termmgr/znmegacodigitmapstore.h"
#include "megaco/client/termmgr/znmegacodigittimer.h"
#include "megaco/client/termmgr/znmegacoevent.h"
#include "megaco/client/termmgr/znmegacoterm.h"
#include "megaco/client/termmgr/znmegacotermerr.h"
#include "megaco/client/termmgr/znmegacotermmgr.h"

// Events descriptors from the controller: validated against the
// termination's packages and the package database, installed, and the event
// buffer drained.

namespace {

// 1 when the requested event may be installed; 0 stops the descriptor.
int checkRequestedEvent(ZnMegacoTerm* term, ZnMdmTermMgr* mdm, const ZnMegacoRequestedEvent* event,
                        ZnMegacoCommandReply* reply)
{
    const char* package = znMegacoPackageItemGetPackage(znMegacoEventGetName(event));
    const char* item = znMegacoPackageItemGetItem(znMegacoEventGetName(event));
    if ((std::strcmp(package, "al") == 0 && std::strcmp(item, "*") == 0) || std::strcmp(package, "mfd") == 0) {
        return 1;
    }
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    // The package test comes before the database lookup. An unsupported package is therefore
    // reported with the termination text, not the database text.
    if (!znMdmTermSupportsPackage(&term->mdmTerm, package)) {
        znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_EVENT, ZN_MDM_TEXT_TERM_EVENT, reply);
        return 0;
    }
    // With no manager, or no database behind it, info stays null and the event is rejected with
    // the event text.
    const ZnMdmEventInfo* info = mdm == nullptr ? nullptr : znMdmTermMgrGetEventInfo_(mdm, package, item, &error);
    if (info == nullptr) {
        znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_EVENT, ZN_MDM_TEXT_EVENT, reply);
        return 0;
    }
    if (info->requestCB != nullptr) {
        const uint32_t streamId = znMegacoEventGetStreamId(event);
        // Stream id 0 means no stream, and the callback then receives null.
        ZnMdmMediaStream* stream = streamId == 0 ? nullptr : znMegacoTermGetStream(term, streamId);
        // The error is constructed again so the callback starts from a fresh error, not from what
        // the lookup may have written.
        znMdmErrorConstruct(&error);
        if (!info->requestCB(&term->mdmTerm, package, item, stream, znMegacoEventGetParameters(event), &error)) {
            znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_EVENT, ZN_MDM_TEXT_EVENT, reply);
            return 0;
        }
    }
    // Enabling happens before the digit-map step. An event whose digit map then fails has still
    // had its enable callback run.
    if (info->enableCB != nullptr) {
        info->enableCB(&term->mdmTerm, package, item);
    }
    // The digit-map result decides the event: 0 there stops the whole descriptor, just like a
    // failed check.
    return znMegacoTermApplyEventDigitMap(term, event, reply);
}

void drainEventBuffer(ZnMegacoTerm* term)
{
    // Replay runs only when buffering was on. The flag is cleared before the first buffered event
    // is processed.
    if (!term->buffering) {
        return;
    }
    term->buffering = 0;
    _ZnListZnMegacoObservedEvent* buffer = &term->eventBuffer;
    while (_ZnListZnMegacoObservedEventSize(buffer) != 0) {
        ZnMegacoObservedEvent* event = &_ZnListZnMegacoObservedEventBegin(buffer)->element;
        const uint32_t streamId = znMegacoEventGetStreamId(event);
        ZnMdmMediaStream* stream = streamId == 0 ? nullptr : znMegacoTermGetStream(term, streamId);
        ZnMegacoPackageItem name;
        // The name is copied before the pop, because the pop removes the list element that event
        // points into.
        znMegacoPackageItemConstructCopy(&name, &event->name, term->allocator);
        _ZnListZnMegacoObservedEventPopFront(buffer);
        const int result = znMegacoTermProcessObsEvent(&term->mdmTerm, znMegacoPackageItemGetPackage(&name),
                                                       znMegacoPackageItemGetItem(&name), stream, nullptr);
        znMegacoPackageItemDestruct(&name);
        // A processing result of 1 ends the replay and leaves the remaining buffered events in the
        // list.
        if (result == 1) {
            term->buffering = 0;
            break;
        }
    }
}

} // namespace

int znMegacoTermSetEvents(ZnMegacoTerm* term, const ZnMegacoEventsDescriptor* events, ZnMegacoCommandReply* reply)
{
    // An absent or unset descriptor leaves the current events alone and counts as success.
    if (events == nullptr || !znMegacoEventsDescriptorIsSet(events)) {
        return 1;
    }
    ZnMutexLock lock(&term->lock);
    // The running digit map and its event are dropped before the events they came from are
    // replaced.
    znMegacoTermStopDigitMap(term);
    term->digitMapEvent = nullptr;
    if (term->mdmTerm.termClass != nullptr) {
        znMdmTermNewEvents(&term->mdmTerm);
    }
    // When the caller passes the termination's own descriptor, the copy is skipped, since it would
    // copy onto itself.
    if (events != &term->events) {
        znMegacoEventsDescriptorCopy(&term->events, events);
    }
    znMegacoObservedEventsDescriptorClear(&term->observedEvents);
    znMegacoObservedEventsDescriptorSetRequestId(&term->observedEvents, znMegacoEventsDescriptorGetRequestId(events));
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    ZnMdmTermMgr* mdm = manager == nullptr ? nullptr : manager->mdmTermMgr;
    int result = 1;
    // The events are read from the stored copy. When a later event fails, the earlier ones stay
    // installed and enabled.
    for (uint32_t i = 0; i < znMegacoEventsDescriptorGetNumEvents(&term->events); ++i) {
        if (!checkRequestedEvent(term, mdm, znMegacoEventsDescriptorGetEvent(&term->events, i), reply)) {
            result = 0;
            break;
        }
    }
    // Replay also runs after a failed check, so buffered events are processed against whichever
    // events were installed before the failure.
    drainEventBuffer(term);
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
    // Switching from lockstep to off turns buffering on and empties the buffer. Any other change
    // only stores the new control value.
    if (control == ZN_MEGACO_EVENT_BUFFER_OFF && term->eventBufferControl == ZN_MEGACO_EVENT_BUFFER_LOCKSTEP) {
        term->buffering = 1;
        _ZnListZnMegacoObservedEventClear(&term->eventBuffer);
    }
    term->eventBufferControl = control;
}
