/*
 * Writes the Events, ObservedEvents, Signals and EventBuffer descriptors as Megaco text. The
 * descriptor writers loop over their entries and hand each one to a helper: writeRequestedEvent,
 * writeObservedEvent or writeEvent for events, and writeSignal for signals. Each helper writes the
 * package item name and then its optional parameters through a ZnMegacoParts with "{" as its
 * opening. Requested events can embed a Signals and an Events descriptor, which calls back into
 * the public writers here, so the two recurse. An empty or unset descriptor writes only its token.
 */
#include "megaco/common/parser/znmegacoencoderevents.h"

#include "megaco/common/parser/znmegacoencodervalues.h"

namespace {

void writeRequestId(ZnTextStream* ts, uint32_t id)
{
    // The all-requests id is written as "*"; any other id is written as its number.
    if (id == ZN_MEGACO_REQUESTID_ALL) {
        znTextStreamPutChar(ts, '*');
    } else {
        znTextStreamWriteUint(ts, id);
    }
}


void writeStreamPart(ZnTextStream* ts, ZnMegacoParts* parts, uint32_t streamId)
{
    // A stream id of 0 means no stream, and the part is skipped.
    if (streamId != 0) {
        parts->next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_STREAM_EQ);
        znTextStreamWriteUint(ts, streamId);
    }
}

// An event of an ObservedEvents or EventBuffer descriptor.
void writeEvent(ZnTextStream* ts, const ZnMegacoEvent* event)
{
    znMegacoEncodePackageItem(ts, znMegacoEventGetName(event));
    ZnMegacoParts parts(ts, "{", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    writeStreamPart(ts, &parts, znMegacoEventGetStreamId(event));
    znMegacoEncodeParameters(ts, znMegacoEventGetParameters(event), &parts);
    parts.close("}");
}

void writeObservedEvent(ZnTextStream* ts, const ZnMegacoObservedEvent* event)
{
    // A set time stamp comes before the event name, followed by ":".
    const ZnMegacoTimeStamp* stamp = znMegacoObservedEventGetTimeStamp(event);
    if (znMegacoTimeStampIsSet(stamp)) {
        znMegacoEncodeTimeStamp(ts, stamp);
        znTextStreamPutChar(ts, ':');
    }
    writeEvent(ts, event);
}

void writeRequestedEvent(ZnTextStream* ts, const ZnMegacoRequestedEvent* event)
{
    znMegacoEncodePackageItem(ts, znMegacoEventGetName(event));
    ZnMegacoParts parts(ts, "{", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    writeStreamPart(ts, &parts, znMegacoEventGetStreamId(event));
    const ZnMegacoSignalsDescriptor* signals = znMegacoRequestedEventGetEmbeddedSignals(event);
    const ZnMegacoEventsDescriptor* events = znMegacoRequestedEventGetEmbeddedEvents(event);
    const bool signalsSet = znMegacoSignalsDescriptorIsSet(signals) != 0;
    const bool eventsSet = znMegacoEventsDescriptorIsSet(events) != 0;
    // Embedded signals and events share one embed block: signals first, then events, with a
    // separator only when both are present.
    if (signalsSet || eventsSet) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_EMBED_OPEN);
        if (signalsSet) {
            znMegacoEncodeSignalsDescriptor(ts, signals);
        }
        if (eventsSet) {
            if (signalsSet) {
                znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
            }
            znMegacoEncodeEventsDescriptor(ts, events);
        }
        znTextStreamPutChar(ts, '}');
    }
    const ZnMegacoDigitMapDescriptor* digitMap = znMegacoRequestedEventGetDigitMap(event);
    if (znMegacoDigitMapDescriptorIsSet(digitMap)) {
        parts.next();
        znMegacoEncodeEmbeddedDigitMap(ts, digitMap);
    }
    if (znMegacoRequestedEventGetKeepActive(event) != 0) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_KEEP_ACTIVE);
    }
    znMegacoEncodeParameters(ts, znMegacoEventGetParameters(event), &parts);
    parts.close("}");
}

// Bit n of the notify-completion mask names token n, bits 0 to 3.
constexpr ZnMegacoToken kCompletionTokens[] = {
    ZN_MEGACOTOKEN_TIME_OUT,
    ZN_MEGACOTOKEN_INT_BY_EVENT,
    ZN_MEGACOTOKEN_INT_BY_SIG_DESCR,
    ZN_MEGACOTOKEN_OTHER_REASON,
};

void writeDuration(ZnTextStream* ts, ZnMegacoParts* parts, const ZnMegacoSignal* signal)
{
    if (znMegacoSignalGetDuration(signal) != 0) {
        parts->next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_DURATION_EQ);
        znTextStreamWriteUint(ts, znMegacoSignalGetDuration(signal));
    }
}

// A signal given without its type has the type its package defines, which
// may be TimeOut: its duration is written as well as a TimeOut signal's.
void writeSignal(ZnTextStream* ts, const ZnMegacoSignal* signal)
{
    znMegacoEncodePackageItem(ts, znMegacoEventGetName(signal));
    ZnMegacoParts parts(ts, "{", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    writeStreamPart(ts, &parts, znMegacoEventGetStreamId(signal));
    // Type 0 means no type is given. Only the duration is written then, with no SignalType part.
    switch (static_cast<uint32_t>(znMegacoSignalGetType(signal))) {
    case 0:
        writeDuration(ts, &parts, signal);
        break;
    case ZN_MEGACOSIGNALTYPE_ONOFF:
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SIGNAL_TYPE_EQ);
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_ON_OFF);
        break;
    case ZN_MEGACOSIGNALTYPE_TIMEOUT:
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SIGNAL_TYPE_EQ);
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_TIME_OUT);
        writeDuration(ts, &parts, signal);
        break;
    case ZN_MEGACOSIGNALTYPE_BRIEF:
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SIGNAL_TYPE_EQ);
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_BRIEF);
        break;
    // Any other type has no text form and fails before any parameters are written.
    default:
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    znMegacoEncodeParameters(ts, znMegacoEventGetParameters(signal), &parts);
    const uint32_t completion = znMegacoSignalGetNotifyCompletion(signal);
    // Only the low four bits count. For example, 0b0101 writes the TimeOut and IntBySigDescr
    // tokens inside the block.
    if ((completion & 15u) != 0) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_NOTIFY_COMPLETION_OPEN);
        ZnMegacoParts reasons(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
        for (uint32_t bit = 0; bit < 4; ++bit) {
            if ((completion & (1u << bit)) != 0) {
                reasons.next();
                znMegacoWriteToken(ts, kCompletionTokens[bit]);
            }
        }
        znTextStreamPutChar(ts, '}');
    }
    if (znMegacoSignalGetKeepActive(signal) != 0) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_KEEP_ACTIVE);
    }
    parts.close("}");
}

} // namespace

void znMegacoEncodeObservedEventsDescriptor(ZnTextStream* ts, const ZnMegacoObservedEventsDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_OBSERVED_EVENTS);
    const uint32_t size = znMegacoObservedEventsDescriptorGetNumEvents(d);
    // With no events, only the token is written: no "=", no request id and no braces.
    if (size == 0) {
        return;
    }
    znTextStreamPutChar(ts, '=');
    writeRequestId(ts, znMegacoObservedEventsDescriptorGetRequestId(d));
    znTextStreamPutChar(ts, '{');
    for (uint32_t i = 0; i < size; ++i) {
        if (i > 0) {
            znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        }
        writeObservedEvent(ts, znMegacoObservedEventsDescriptorGetEvent(d, i));
    }
    znTextStreamPutChar(ts, '}');
}

void znMegacoEncodeEventsDescriptor(ZnTextStream* ts, const ZnMegacoEventsDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_EVENTS);
    const uint32_t size = znMegacoEventsDescriptorGetNumEvents(d);
    if (size == 0) {
        return;
    }
    znTextStreamPutChar(ts, '=');
    writeRequestId(ts, znMegacoEventsDescriptorGetRequestId(d));
    znTextStreamPutChar(ts, '{');
    for (uint32_t i = 0; i < size; ++i) {
        if (i > 0) {
            znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        }
        writeRequestedEvent(ts, znMegacoEventsDescriptorGetEvent(d, i));
    }
    znTextStreamPutChar(ts, '}');
}

void znMegacoEncodeSignalsDescriptor(ZnTextStream* ts, const ZnMegacoSignalsDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SIGNALS);
    if (!znMegacoSignalsDescriptorIsSet(d)) {
        return;
    }
    // Signal lists come first, then the plain signals, all in one separated sequence inside the
    // braces.
    znTextStreamPutChar(ts, '{');
    ZnMegacoParts parts(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    const uint32_t lists = znMegacoSignalsDescriptorGetNumSignalLists(d);
    for (uint32_t i = 0; i < lists; ++i) {
        const ZnMegacoSignalList* list = znMegacoSignalsDescriptorGetSignalList(d, i);
        parts.next();
        // Each list is written as its id followed by its signals in braces, separated by the list
        // separator.
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SIGNAL_LIST_EQ);
        znTextStreamWriteUint(ts, znMegacoSignalListGetId(list));
        znTextStreamPutChar(ts, '{');
        const uint32_t size = znMegacoSignalListGetSize(list);
        for (uint32_t j = 0; j < size; ++j) {
            if (j > 0) {
                znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
            }
            writeSignal(ts, znMegacoSignalListGetSignal(list, j));
        }
        znTextStreamPutChar(ts, '}');
    }
    const uint32_t signals = znMegacoSignalsDescriptorGetNumSignals(d);
    for (uint32_t i = 0; i < signals; ++i) {
        parts.next();
        writeSignal(ts, znMegacoSignalsDescriptorGetSignal(d, i));
    }
    znTextStreamPutChar(ts, '}');
}

// Unlike the Events descriptors, the buffer has no request id, so the braces follow the token
// directly.
void znMegacoEncodeEventBufferDescriptor(ZnTextStream* ts, const ZnMegacoEventBufferDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_EVENT_BUFFER);
    const uint32_t size = znMegacoEventBufferDescriptorGetNumEvents(d);
    if (size == 0) {
        return;
    }
    znTextStreamPutChar(ts, '{');
    for (uint32_t i = 0; i < size; ++i) {
        if (i > 0) {
            znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        }
        writeEvent(ts, znMegacoEventBufferDescriptorGetEvent(d, i));
    }
    znTextStreamPutChar(ts, '}');
}
