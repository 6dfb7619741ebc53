#include <strings.h>

#include <cstring>

#include "mdm/znmdmmediastream.h"
#include "termmgr/znmegacodigittimer.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacosignal.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"

// What the event thread does with one event of a termination: buffer it,
// feed it to digit collection, or match it against the requested events and
// report it. Everything here runs with the termination lock held.

namespace {

bool streamMatches(uint32_t requestedStreamId, ZnMdmMediaStream* stream)
{
    return stream != nullptr ? requestedStreamId == znMdmMediaStreamGetId(stream) : requestedStreamId == 0;
}

bool bufferListsEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name, uint32_t streamId)
{
    const ZnMegacoEventBufferDescriptor* d = &term->eventBufferDescriptor;
    for (uint32_t i = 0; i < znMegacoEventBufferDescriptorGetNumEvents(d); ++i) {
        const ZnMegacoEvent* e = znMegacoEventBufferDescriptorGetEvent(d, i);
        if (znMegacoEventGetStreamId(e) != streamId) {
            return false;
        }
        if (znMegacoPackageItemEqual(znMegacoEventGetName(e), name)) {
            return true;
        }
    }
    return false;
}

void constructObserved(ZnMegacoObservedEvent* o, ZnMegacoTerm* term, const ZnMegacoPackageItem* name,
                       ZnMdmMediaStream* stream, const ZnMegacoParameterList* parameters)
{
    ZnMegacoTimeStamp none;
    znMegacoTimeStampConstruct(&none);
    znMegacoObservedEventConstructA(o, name, &none, term->allocator);
    znMegacoEventSetStreamId(o, stream == nullptr ? 0 : znMdmMediaStreamGetId(stream));
    if (parameters != nullptr) {
        znMegacoParameterListCopy(znMegacoEventGetParameters(o), parameters);
    }
}

// The embedded Signals and Events descriptors of a requested event, applied
// from copies: installing the events replaces the descriptor they live in.
// Embedded events that cannot be installed are reported to the controller
// with the observed events that triggered them (a Notify carries at least
// one), under their RequestID.
void applyEmbedded(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* requested,
                   const ZnMegacoObservedEventsDescriptor* trigger)
{
    if (requested == nullptr) {
        return;
    }
    ZnMegacoSignalsDescriptor signals;
    znMegacoSignalsDescriptorConstructCopy(&signals, znMegacoRequestedEventGetEmbeddedSignals(requested),
                                           term->allocator);
    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstructCopy(&events, znMegacoRequestedEventGetEmbeddedEvents(requested),
                                          term->allocator);
    if (znMegacoSignalsDescriptorIsSet(&signals)) {
        znMegacoTermProcessSignals(term, &signals, nullptr);
    }
    if (znMegacoEventsDescriptorIsSet(&events)) {
        ZnMegacoTermScratchReply outcome(term, ZN_MEGACOCOMMANDTYPE_NOTIFY, term->allocator);
        if (!znMegacoTermSetEvents(term, &events, outcome.get())) {
            znMegacoContextSendNotify(term->context, term->name, trigger,
                                      znMegacoCommandReplyGetError(outcome.get()));
        }
    }
    znMegacoEventsDescriptorDestruct(&events);
    znMegacoSignalsDescriptorDestruct(&signals);
}

// The observed events as they are now, for the embedded descriptors their
// requested event brings.
class Trigger {
public:
    explicit Trigger(ZnMegacoTerm* term)
    {
        znMegacoObservedEventsDescriptorConstructCopy(&observed_, &term->observedEvents, term->allocator);
    }
    ~Trigger() { znMegacoObservedEventsDescriptorDestruct(&observed_); }
    Trigger(const Trigger&) = delete;
    Trigger& operator=(const Trigger&) = delete;

    const ZnMegacoObservedEventsDescriptor* get() const { return &observed_; }

private:
    ZnMegacoObservedEventsDescriptor observed_;
};

// In lock step each Notify holds back what comes after it until the
// controller's next Events descriptor.
void sendNotify(ZnMegacoTerm* term)
{
    if (term->eventBufferControl == ZN_MEGACO_EVENT_BUFFER_LOCKSTEP) {
        term->buffering = 1;
    }
    znMegacoTermSendNotify(term);
}

// The Notify of the observed events, then the embedded descriptors of the
// requested event that led to it.
void notifyAndApplyEmbedded(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* requested)
{
    const Trigger trigger(term);
    sendNotify(term);
    applyEmbedded(term, requested, trigger.get());
}

// Whether what the termination would report now waits instead: while it
// buffers, whichever path reports it (a line event, a key a digit map
// refused, a map's completion), it is kept for the controller's next Events
// descriptor when the EventBuffer descriptor lists it by the name the line
// heard, and dropped when not. Kept as it is to be told (one kept as heard
// meets the next Events as if heard then), behind what the buffer holds, or
// ahead of it for the key being taken, heard before all that is held.
bool heldBack(ZnMegacoTerm* term, const ZnMegacoPackageItem* heard, const ZnMegacoObservedEvent* report, bool ahead)
{
    if (!term->buffering) {
        return false;
    }
    if (!bufferListsEvent(term, heard, znMegacoEventGetStreamId(report))) {
        return true;
    }
    if (ahead) {
        _ZnListZnMegacoObservedEventImpl::pushFront(&term->eventBuffer, report);
    } else {
        _ZnListZnMegacoObservedEventPushBack(&term->eventBuffer, report);
    }
    return true;
}

// Reported against the requested events as it stands; 1 when a Notify went
// out.
int reportEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name, ZnMdmMediaStream* stream,
                const ZnMegacoParameterList* parameters)
{
    ZnMegacoRequestedEvent* requested = znMegacoTermRecordEvent(term, name, stream, parameters);
    if (requested == nullptr) {
        return 0;
    }
    notifyAndApplyEmbedded(term, requested);
    return 1;
}

// The map's completion, reported or held back, then the key the map refused
// when one ended it. In lock step that key waits behind the completion's
// Notify for the next Events, embedded ones too: it is held back before they
// are installed, and their drain takes it first. A completion itself is held
// back only when the map's timer ends it, as keys reach a map only while the
// line does not buffer.
void finishDigitMap(ZnMegacoTerm* term, const ZnMegacoPackageItem* refused, ZnMdmMediaStream* stream,
                    const ZnMegacoParameterList* parameters)
{
    ZnMutexLock lock(&term->lock);
    znMegacoTermStopDigitMap(term);
    ZnMegacoObservedEvent completion;
    if (znMegacoTermBuildDigitMapCompletion(term, term->matchState, &completion)) {
        znStringAssign(&term->dialString, "");
        const ZnMegacoRequestedEvent* requested = term->digitMapEvent;
        term->digitMapEvent = nullptr;
        completion.asReported = 1;
        if (!heldBack(term, znMegacoEventGetName(&completion), &completion, false)) {
            znMegacoObservedEventsDescriptorAddEvent(&term->observedEvents, &completion);
            const Trigger trigger(term);
            sendNotify(term);
            if (refused != nullptr && term->buffering) {
                znMegacoTermNotifyEvent(term, refused, stream, parameters);
                refused = nullptr;
            }
            applyEmbedded(term, requested, trigger.get());
        }
        znMegacoObservedEventDestruct(&completion);
    }
    if (refused != nullptr) {
        znMegacoTermNotifyEvent(term, refused, stream, parameters);
    }
}

} // namespace

int znMegacoTermProcessObsEvent(ZnMdmTerm* mdmTerm, const char* package, const char* item, ZnMdmMediaStream* stream,
                                ZnMegacoParameterList* parameters)
{
    ZnMegacoTerm* term = znMegacoTermFromMdm(mdmTerm);
    if (term == nullptr || term->outOfService.load()) {
        return 1;
    }
    ZnMutexLock lock(&term->lock);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, package, item, term->allocator);
    int result;
    if (term->buffering) {
        ZnMegacoObservedEvent o;
        constructObserved(&o, term, &name, stream, parameters);
        heldBack(term, &name, &o, false);
        znMegacoObservedEventDestruct(&o);
        result = 0;
    } else if (term->digitMapActive && term->digitMapRecord != nullptr &&
               strcasecmp(package, znMegacoPackageItemGetPackage(&term->digitMapRecord->item)) == 0) {
        result = znMegacoTermProcessDigitMapEvent(term, &name, stream, parameters);
    } else {
        result = znMegacoTermNotifyEvent(term, &name, stream, parameters);
    }
    znMegacoPackageItemDestruct(&name);
    return result;
}

ZnMegacoRequestedEvent* znMegacoTermFindRequestedEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name,
                                                       ZnMdmMediaStream* stream)
{
    const ZnMegacoEventsDescriptor* events = &term->events;
    for (uint32_t i = 0; i < znMegacoEventsDescriptorGetNumEvents(events); ++i) {
        ZnMegacoRequestedEvent* r = znMegacoEventsDescriptorGetEvent(events, i);
        if (!streamMatches(znMegacoEventGetStreamId(r), stream)) {
            return nullptr;
        }
        const ZnMegacoPackageItem* requested = znMegacoEventGetName(r);
        if (znMegacoPackageItemEqual(requested, name) ||
            (strcasecmp(znMegacoPackageItemGetPackage(requested), znMegacoPackageItemGetPackage(name)) == 0 &&
             std::strcmp(znMegacoPackageItemGetItem(requested), "*") == 0)) {
            return r;
        }
    }
    return nullptr;
}

ZnMegacoRequestedEvent* znMegacoTermRecordEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name,
                                                ZnMdmMediaStream* stream, const ZnMegacoParameterList* parameters)
{
    ZnMegacoRequestedEvent* requested = znMegacoTermFindRequestedEvent(term, name, stream);
    if (requested == nullptr) {
        return nullptr;
    }
    // A signal's completion tells of its own moment: the signals running
    // when it is taken were started after it, by a later Signals descriptor
    // or an event's embedded one, and it ends none of them.
    if (!znMegacoRequestedEventGetKeepActive(requested) && !znMegacoIsSignalCompletion(name)) {
        znMegacoTermStopSignalsOnEvent(term);
    }
    ZnMegacoObservedEvent o;
    constructObserved(&o, term, name, stream, parameters);
    znMegacoObservedEventsDescriptorAddEvent(&term->observedEvents, &o);
    znMegacoObservedEventDestruct(&o);
    return requested;
}

int znMegacoTermNotifyEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name, ZnMdmMediaStream* stream,
                            const ZnMegacoParameterList* parameters)
{
    ZnMegacoObservedEvent o;
    if (strcasecmp(znMegacoPackageItemGetPackage(name), "dd") != 0) {
        constructObserved(&o, term, name, stream, parameters);
    } else {
        // A digit outside a digit map is reported as a detected tone.
        ZnMegacoPackageItem tone;
        znMegacoPackageItemConstructA(&tone, "tonedet", "std", term->allocator);
        ZnMegacoParameterList toneParameters;
        znMegacoParameterListConstructA(&toneParameters, term->allocator);
        ZnMegacoParameterValue tid;
        znMegacoParameterValueConstructA(&tid, znMegacoPackageItemGetItem(name), term->allocator);
        znMegacoParameterListSetByName(&toneParameters, "tid", &tid);
        constructObserved(&o, term, &tone, stream, &toneParameters);
        znMegacoParameterValueDestruct(&tid);
        znMegacoParameterListDestruct(&toneParameters);
        znMegacoPackageItemDestruct(&tone);
    }
    // Only a key a digit map refused gets here while the line buffers: it
    // waits as the tone it is told as.
    o.asReported = 1;
    const int result =
        heldBack(term, name, &o, true)
            ? 0
            : reportEvent(term, znMegacoEventGetName(&o), stream, znMegacoEventGetParameters(&o));
    znMegacoObservedEventDestruct(&o);
    return result;
}

int znMegacoTermProcessHeldEvent(ZnMegacoTerm* term, const ZnMegacoObservedEvent* held)
{
    const uint32_t streamId = znMegacoEventGetStreamId(held);
    ZnMdmMediaStream* stream = streamId == 0 ? nullptr : znMegacoTermGetStream(term, streamId);
    const ZnMegacoPackageItem* name = znMegacoEventGetName(held);
    if (!held->asReported) {
        ZnMegacoParameterList parameters;
        znMegacoParameterListConstructCopy(&parameters, znMegacoEventGetParameters(held), term->allocator);
        const int result = znMegacoTermProcessObsEvent(
            &term->mdmTerm, znMegacoPackageItemGetPackage(name), znMegacoPackageItemGetItem(name), stream,
            znMegacoParameterListIsEmpty(&parameters) ? nullptr : &parameters);
        znMegacoParameterListDestruct(&parameters);
        return result;
    }
    if (term->outOfService.load()) {
        return 1;
    }
    return reportEvent(term, name, stream, znMegacoEventGetParameters(held));
}

int znMegacoTermProcessDigitMapEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name, ZnMdmMediaStream* stream,
                                     const ZnMegacoParameterList* parameters)
{
    const ZnMdmPackageItemCodec* record = term->digitMapRecord;
    const char digit = record->eventDigit(znMegacoPackageItemGetItem(name), parameters);
    if (digit == 0) {
        finishDigitMap(term, name, stream, parameters);
        return 1;
    }
    znStringAppendChar(&term->dialString, digit);
    uint32_t timer = 0;
    const int match = znMegacoDigitMapMatch(&term->digitMap, term->dialString, &timer);
    if (match == 0) {
        znStringResize(&term->dialString, znStringLength(term->dialString) - 1);
        finishDigitMap(term, name, stream, parameters);
        return 0;
    }
    if (znStringLength(term->dialString) == 1 && term->digitMapEvent != nullptr &&
        !znMegacoRequestedEventGetKeepActive(term->digitMapEvent)) {
        znMegacoTermStopSignalsOnEvent(term);
    }
    term->matchState = static_cast<uint32_t>(match);
    if (match == 1 || match == 2) {
        term->dialStreamId = stream == nullptr ? 0 : znMdmMediaStreamGetId(stream);
        znMegacoTermDigitTimerRestart(term, timer * 1000);
        znMegacoTermRecordEvent(term, name, stream, parameters);
        return 0;
    }
    const ZnMegacoRequestedEvent* requested = znMegacoTermRecordEvent(term, name, stream, parameters);
    applyEmbedded(term, requested, Trigger(term).get());
    znMegacoTermFinishDigitMap(term);
    return 1;
}

void znMegacoTermFinishDigitMap(ZnMegacoTerm* term)
{
    finishDigitMap(term, nullptr, nullptr, nullptr);
}

int znMegacoTermBuildDigitMapCompletion(ZnMegacoTerm* term, uint32_t matchState, ZnMegacoObservedEvent* out)
{
    const ZnMdmPackageItemCodec* record = term->digitMapRecord;
    if (record == nullptr) {
        return 0;
    }
    ZnMegacoParameterList parameters;
    znMegacoParameterListConstructA(&parameters, term->allocator);
    record->completionParameters(&parameters, term->dialString, matchState, record);
    // The record is the package's, shared by every line, and lines complete
    // their maps on the event thread and the timer thread at once: the name
    // is built again from its characters, as a copy would share the record's
    // texts, whose sharers are counted without atomics.
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, znMegacoPackageItemGetPackage(&record->item),
                                  znMegacoPackageItemGetItem(&record->item), term->allocator);
    constructObserved(out, term, &name, nullptr, &parameters);
    znMegacoPackageItemDestruct(&name);
    znMegacoEventSetStreamId(out, term->dialStreamId);
    znMegacoParameterListDestruct(&parameters);
    return 1;
}
