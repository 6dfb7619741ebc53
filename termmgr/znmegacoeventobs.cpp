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

bool bufferListsEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name, ZnMdmMediaStream* stream)
{
    const ZnMegacoEventBufferDescriptor* d = &term->eventBufferDescriptor;
    for (uint32_t i = 0; i < znMegacoEventBufferDescriptorGetNumEvents(d); ++i) {
        const ZnMegacoEvent* e = znMegacoEventBufferDescriptorGetEvent(d, i);
        if (!streamMatches(znMegacoEventGetStreamId(e), stream)) {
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

// In lock step each Notify holds back what the line reports after it until
// the controller's next Events descriptor, a digit map's completion too.
void bufferInLockStep(ZnMegacoTerm* term)
{
    if (term->eventBufferControl == ZN_MEGACO_EVENT_BUFFER_LOCKSTEP) {
        term->buffering = 1;
    }
}

// The Notify of the observed events, then the embedded descriptors of the
// requested event that led to it.
void notifyAndApplyEmbedded(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* requested)
{
    const Trigger trigger(term);
    znMegacoTermSendNotify(term);
    applyEmbedded(term, requested, trigger.get());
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
        if (bufferListsEvent(term, &name, stream)) {
            ZnMegacoObservedEvent o;
            constructObserved(&o, term, &name, stream, parameters);
            _ZnListZnMegacoObservedEventPushBack(&term->eventBuffer, &o);
            znMegacoObservedEventDestruct(&o);
        }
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
    bufferInLockStep(term);
    if (!znMegacoRequestedEventGetKeepActive(requested)) {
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
    ZnMegacoRequestedEvent* requested;
    if (strcasecmp(znMegacoPackageItemGetPackage(name), "dd") != 0) {
        requested = znMegacoTermRecordEvent(term, name, stream, parameters);
    } else {
        // A digit outside a digit map is reported as a detected tone.
        ZnMegacoPackageItem tone;
        znMegacoPackageItemConstructA(&tone, "tonedet", "std", term->allocator);
        ZnMegacoParameterList toneParameters;
        znMegacoParameterListConstructA(&toneParameters, term->allocator);
        ZnMegacoParameterValue tid;
        znMegacoParameterValueConstructA(&tid, znMegacoPackageItemGetItem(name), term->allocator);
        znMegacoParameterListSetByName(&toneParameters, "tid", &tid);
        requested = znMegacoTermRecordEvent(term, &tone, stream, &toneParameters);
        znMegacoParameterValueDestruct(&tid);
        znMegacoParameterListDestruct(&toneParameters);
        znMegacoPackageItemDestruct(&tone);
    }
    if (requested == nullptr) {
        return 0;
    }
    notifyAndApplyEmbedded(term, requested);
    return 1;
}

int znMegacoTermProcessDigitMapEvent(ZnMegacoTerm* term, const ZnMegacoPackageItem* name, ZnMdmMediaStream* stream,
                                     const ZnMegacoParameterList* parameters)
{
    const ZnMdmPackageItemCodec* record = term->digitMapRecord;
    const char digit = record->eventDigit(znMegacoPackageItemGetItem(name), parameters);
    if (digit == 0) {
        znMegacoTermFinishDigitMap(term);
        znMegacoTermNotifyEvent(term, name, stream, parameters);
        return 1;
    }
    znStringAppendChar(&term->dialString, digit);
    uint32_t timer = 0;
    const int match = znMegacoDigitMapMatch(&term->digitMap, term->dialString, &timer);
    if (match == 0) {
        znStringResize(&term->dialString, znStringLength(term->dialString) - 1);
        znMegacoTermFinishDigitMap(term);
        znMegacoTermNotifyEvent(term, name, stream, parameters);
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
    ZnMutexLock lock(&term->lock);
    znMegacoTermStopDigitMap(term);
    const ZnMdmPackageItemCodec* record = term->digitMapRecord;
    if (record == nullptr) {
        return;
    }
    ZnMegacoObservedEvent completion;
    znMegacoTermBuildDigitMapCompletion(term, term->matchState, &completion);
    znMegacoObservedEventsDescriptorAddEvent(&term->observedEvents, &completion);
    znMegacoObservedEventDestruct(&completion);
    znStringAssign(&term->dialString, "");
    const ZnMegacoRequestedEvent* requested = term->digitMapEvent;
    term->digitMapEvent = nullptr;
    bufferInLockStep(term);
    notifyAndApplyEmbedded(term, requested);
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
