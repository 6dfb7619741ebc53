/*
 * Writes H.248 commands and command replies as text into a stream. Each starts with the token
 * picked by the command type, then the termination ID, then a body chosen by type. Add, Modify and
 * Move share one body built from the same eight descriptors fetched through ammPayload, while
 * Subtract, the audits, Notify and ServiceChange each have their own. Replies use a
 * termination-list form, a Notify or ServiceChange form, or a list of the descriptors an audit
 * reply holds or was asked for. Checks that reject input run before any text is written and report
 * through znMegacoEncodeFail.
 */
#include "megaco/common/parser/znmegacoencodercommands.h"

#include "megaco/common/parser/znmegacoencoderdescriptors.h"
#include "megaco/common/parser/znmegacoencoderevents.h"
#include "megaco/common/parser/znmegacoencodermedia.h"
#include "megaco/common/parser/znmegacoencodervalues.h"

namespace {

// Indexed directly by command type, so the tokens must stay in the order of the type values.
constexpr ZnMegacoToken kCommandTokens[] = {
    ZN_MEGACOTOKEN_ADD,         ZN_MEGACOTOKEN_MODIFY,           ZN_MEGACOTOKEN_SUBTRACT,
    ZN_MEGACOTOKEN_MOVE,        ZN_MEGACOTOKEN_AUDIT_VALUE,      ZN_MEGACOTOKEN_AUDIT_CAPABILITY,
    ZN_MEGACOTOKEN_NOTIFY,      ZN_MEGACOTOKEN_SERVICE_CHANGE,
};
// Derived from the array, so any type at or beyond this count has no token and is rejected.
constexpr uint32_t kCommandTypes = sizeof kCommandTokens / sizeof kCommandTokens[0];

// The audit mask with which a Subtract asks for nothing but the default.
constexpr uint32_t kSubtractDefaultAudit = 64;

// The descriptors an Add, Modify or Move carries, whichever of the three.
struct AmmPayload {
    const ZnMegacoAuditDescriptor* audit;
    const ZnMegacoMediaDescriptor* media;
    const ZnMegacoModemDescriptor* modem;
    const ZnMegacoMuxDescriptor* mux;
    const ZnMegacoEventsDescriptor* events;
    const ZnMegacoSignalsDescriptor* signals;
    const ZnMegacoDigitMapDescriptor* digitMap;
    const ZnMegacoEventBufferDescriptor* eventBuffer;
};

// The default branch serves Move, since writeAmmBody is only reached for Add, Modify and Move.
AmmPayload ammPayload(const ZnMegacoCommand* c)
{
    switch (znMegacoCommandGetType(c)) {
    case ZN_MEGACOCOMMANDTYPE_ADD:
        return {znMegacoAddCommandGetAudit(c),    znMegacoAddCommandGetMedia(c),    znMegacoAddCommandGetModem(c),
                znMegacoAddCommandGetMux(c),      znMegacoAddCommandGetEvents(c),   znMegacoAddCommandGetSignals(c),
                znMegacoAddCommandGetDigitMap(c), znMegacoAddCommandGetEventBuffer(c)};
    case ZN_MEGACOCOMMANDTYPE_MODIFY:
        return {znMegacoModifyCommandGetAudit(c),    znMegacoModifyCommandGetMedia(c),
                znMegacoModifyCommandGetModem(c),    znMegacoModifyCommandGetMux(c),
                znMegacoModifyCommandGetEvents(c),   znMegacoModifyCommandGetSignals(c),
                znMegacoModifyCommandGetDigitMap(c), znMegacoModifyCommandGetEventBuffer(c)};
    default:
        return {znMegacoMoveCommandGetAudit(c),    znMegacoMoveCommandGetMedia(c),    znMegacoMoveCommandGetModem(c),
                znMegacoMoveCommandGetMux(c),      znMegacoMoveCommandGetEvents(c),   znMegacoMoveCommandGetSignals(c),
                znMegacoMoveCommandGetDigitMap(c), znMegacoMoveCommandGetEventBuffer(c)};
    }
}

void writeAmmBody(ZnTextStream* ts, const ZnMegacoCommand* c)
{
    const AmmPayload p = ammPayload(c);
    // parts.next() runs before each descriptor written, with BODY_OPEN and DESCRIPTOR_NEXT as its
    // separators; a command with no descriptors gets no braces.
    ZnMegacoParts parts(ts, znMegacoSeparator(ts, ZN_MEGACOSEP_BODY_OPEN),
                        znMegacoSeparator(ts, ZN_MEGACOSEP_DESCRIPTOR_NEXT));
    if (znMegacoMediaDescriptorIsSet(p.media)) {
        parts.next();
        znMegacoEncodeMediaDescriptor(ts, p.media);
    }
    if (znMegacoModemDescriptorIsSet(p.modem)) {
        parts.next();
        znMegacoEncodeModemDescriptor(ts, p.modem);
    }
    if (znMegacoMuxDescriptorIsSet(p.mux)) {
        parts.next();
        znMegacoEncodeMuxDescriptor(ts, p.mux);
    }
    if (znMegacoEventsDescriptorIsSet(p.events)) {
        parts.next();
        znMegacoEncodeEventsDescriptor(ts, p.events);
    }
    if (znMegacoSignalsDescriptorIsSet(p.signals)) {
        parts.next();
        znMegacoEncodeSignalsDescriptor(ts, p.signals);
    }
    if (znMegacoDigitMapDescriptorIsSet(p.digitMap)) {
        parts.next();
        znMegacoEncodeDigitMapDescriptor(ts, p.digitMap);
    }
    if (znMegacoEventBufferDescriptorIsSet(p.eventBuffer)) {
        parts.next();
        znMegacoEncodeEventBufferDescriptor(ts, p.eventBuffer);
    }
    // The audit descriptor is judged by its mask rather than an IsSet call, so a zero mask writes
    // nothing.
    if (znMegacoAuditDescriptorGetMask(p.audit) != 0) {
        parts.next();
        znMegacoEncodeAuditDescriptor(ts, p.audit);
    }
    // Closes only when something was opened, keeping the braces balanced.
    if (parts.any()) {
        znMegacoWriteSep(ts, ZN_MEGACOSEP_ACTION_ITEM);
        znMegacoPutChar(ts, '}');
    }
}

void writeBracedAudit(ZnTextStream* ts, const ZnMegacoAuditDescriptor* audit)
{
    znMegacoPutChar(ts, '{');
    znMegacoEncodeAuditDescriptor(ts, audit);
    znMegacoPutChar(ts, '}');
}

// The descriptors a termination-audit reply returns: those that are set and
// those the audit mask asked for (bare when empty).
void writeTerminationAudit(ZnTextStream* ts, const ZnMegacoCommandReply* r)
{
    // Mask bits: 0 mux, 1 modem, 2 media, 3 signals, 4 event buffer, 5 digit map, 6 statistics, 7
    // events, 8 observed events, 9 packages. The write order below differs from this bit order.
    const uint32_t mask = znMegacoAuditDescriptorGetMask(znMegacoCommandReplyGetAuditDescriptor(r));
    ZnMegacoParts parts(ts, znMegacoSeparator(ts, ZN_MEGACOSEP_BODY_OPEN),
                        znMegacoSeparator(ts, ZN_MEGACOSEP_DESCRIPTOR_NEXT));
    auto asked = [mask](uint32_t bit) { return (mask & (1u << bit)) != 0; };
    // An asked-for descriptor is written even when unset, so the reply still names it.
    if (znMegacoMediaDescriptorIsSet(znMegacoCommandReplyGetMedia(r)) || asked(2)) {
        parts.next();
        znMegacoEncodeMediaDescriptor(ts, znMegacoCommandReplyGetMedia(r));
    }
    if (znMegacoModemDescriptorIsSet(znMegacoCommandReplyGetModem(r)) || asked(1)) {
        parts.next();
        znMegacoEncodeModemDescriptor(ts, znMegacoCommandReplyGetModem(r));
    }
    if (znMegacoMuxDescriptorIsSet(znMegacoCommandReplyGetMux(r)) || asked(0)) {
        parts.next();
        znMegacoEncodeMuxDescriptor(ts, znMegacoCommandReplyGetMux(r));
    }
    if (znMegacoEventsDescriptorIsSet(znMegacoCommandReplyGetEvents(r)) || asked(7)) {
        parts.next();
        znMegacoEncodeEventsDescriptor(ts, znMegacoCommandReplyGetEvents(r));
    }
    const ZnMegacoSignalsDescriptor* signals = znMegacoCommandReplyGetSignals(r);
    if (znMegacoSignalsDescriptorIsSet(signals) || asked(3)) {
        parts.next();
        // A line that plays nothing answers with the bare token: "Signals{}"
        // is a request's "stop all signals", and version-1 decoders refuse it.
        if (znMegacoSignalsDescriptorGetNumSignals(signals) == 0 &&
            znMegacoSignalsDescriptorGetNumSignalLists(signals) == 0) {
            znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SIGNALS);
        } else {
            znMegacoEncodeSignalsDescriptor(ts, signals);
        }
    }
    if (znMegacoDigitMapDescriptorIsSet(znMegacoCommandReplyGetDigitMap(r)) || asked(5)) {
        parts.next();
        znMegacoEncodeDigitMapDescriptor(ts, znMegacoCommandReplyGetDigitMap(r));
    }
    if (znMegacoObservedEventsDescriptorIsSet(znMegacoCommandReplyGetObservedEvents(r)) || asked(8)) {
        parts.next();
        znMegacoEncodeObservedEventsDescriptor(ts, znMegacoCommandReplyGetObservedEvents(r));
    }
    if (znMegacoEventBufferDescriptorIsSet(znMegacoCommandReplyGetEventBuffer(r)) || asked(4)) {
        parts.next();
        znMegacoEncodeEventBufferDescriptor(ts, znMegacoCommandReplyGetEventBuffer(r));
    }
    if (znMegacoStatisticsDescriptorIsSet(znMegacoCommandReplyGetStatistics(r)) || asked(6)) {
        parts.next();
        znMegacoEncodeStatisticsDescriptor(ts, znMegacoCommandReplyGetStatistics(r));
    }
    if (znMegacoPackagesDescriptorIsSet(znMegacoCommandReplyGetPackages(r)) || asked(9)) {
        parts.next();
        znMegacoEncodePackagesDescriptor(ts, znMegacoCommandReplyGetPackages(r));
    }
    // The error follows its IsSet only, since no mask bit asks for it, and it comes last.
    if (znMegacoErrorDescriptorIsSet(znMegacoCommandReplyGetError(r))) {
        parts.next();
        znMegacoEncodeErrorDescriptor(ts, znMegacoCommandReplyGetError(r));
    }
    if (parts.any()) {
        znMegacoWriteSep(ts, ZN_MEGACOSEP_ACTION_ITEM);
        znMegacoPutChar(ts, '}');
    }
}

void writeBracedError(ZnTextStream* ts, const ZnMegacoErrorDescriptor* error)
{
    znMegacoPutChar(ts, '{');
    znMegacoEncodeErrorDescriptor(ts, error);
    znMegacoPutChar(ts, '}');
}

} // namespace

void znMegacoEncodeCommand(ZnTextStream* ts, const ZnMegacoCommand* c)
{
    const uint32_t type = znMegacoCommandGetType(c);
    // This check and the Notify check come before any output, so a rejected command adds nothing
    // to the stream.
    if (type >= kCommandTypes) {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    if (type == ZN_MEGACOCOMMANDTYPE_NOTIFY &&
        !znMegacoObservedEventsDescriptorIsSet(znMegacoNotifyCommandGetObservedEvents(c))) {
        znMegacoEncodeFail(ts, znMegacoEncodeEmptyNotify);
        return;
    }
    // "O-" precedes "W-" when both flags are set.
    if (znMegacoCommandIsOptional(c) != 0) {
        znMegacoPutStr(ts, "O-");
    }
    if (znMegacoCommandIsWildcardResponse(c) != 0) {
        znMegacoPutStr(ts, "W-");
    }
    znMegacoWriteToken(ts, kCommandTokens[type]);
    znMegacoEncodeTerminationId(ts, znMegacoCommandGetTerminationId(c));
    switch (type) {
    case ZN_MEGACOCOMMANDTYPE_ADD:
    case ZN_MEGACOCOMMANDTYPE_MODIFY:
    case ZN_MEGACOCOMMANDTYPE_MOVE:
        writeAmmBody(ts, c);
        break;
    case ZN_MEGACOCOMMANDTYPE_SUBTRACT: {
        const ZnMegacoAuditDescriptor* audit = znMegacoSubtractCommandGetAudit(c);
        // A Subtract whose mask is exactly 64 writes no body; any other mask, including 0, writes
        // a braced audit descriptor.
        if (znMegacoAuditDescriptorGetMask(audit) != kSubtractDefaultAudit) {
            writeBracedAudit(ts, audit);
        }
        break;
    }
    case ZN_MEGACOCOMMANDTYPE_AUDITVAL:
        writeBracedAudit(ts, znMegacoAuditValCommandGetAudit(c));
        break;
    case ZN_MEGACOCOMMANDTYPE_AUDITCAP:
        writeBracedAudit(ts, znMegacoAuditCapCommandGetAudit(c));
        break;
    case ZN_MEGACOCOMMANDTYPE_NOTIFY: {
        znMegacoPutChar(ts, '{');
        // Written unconditionally because the check at the top already required the observed
        // events to be set; an error, if set, follows after a list separator.
        znMegacoEncodeObservedEventsDescriptor(ts, znMegacoNotifyCommandGetObservedEvents(c));
        const ZnMegacoErrorDescriptor* error = znMegacoNotifyCommandGetError(c);
        if (znMegacoErrorDescriptorIsSet(error)) {
            znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
            znMegacoEncodeErrorDescriptor(ts, error);
        }
        znMegacoPutChar(ts, '}');
        break;
    }
    // Reached by the one type no case above names, which writes the ServiceChange parameters in
    // braces.
    default:
        znMegacoPutChar(ts, '{');
        znMegacoEncodeServiceChangeParameters(ts, znMegacoServiceChangeCommandGetServiceChange(c));
        znMegacoPutChar(ts, '}');
        break;
    }
}

void znMegacoEncodeCommandReply(ZnTextStream* ts, const ZnMegacoCommandReply* r)
{
    const uint32_t type = znMegacoCommandReplyGetType(r);
    // Unlike commands, replies take no "O-" or "W-" prefix and need no observed events.
    if (type >= kCommandTypes) {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    znMegacoWriteToken(ts, kCommandTokens[type]);
    const ZnMegacoErrorDescriptor* error = znMegacoCommandReplyGetError(r);
    // A termination-list reply writes the Context token and no termination ID. The braces hold
    // either the error or the list-separated termination IDs, with the error replacing the list.
    if (znMegacoCommandReplyIsTermList(r)) {
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_CONTEXT);
        znMegacoPutChar(ts, '{');
        if (znMegacoErrorDescriptorIsSet(error)) {
            znMegacoEncodeErrorDescriptor(ts, error);
        } else {
            const uint32_t size = znMegacoCommandReplyGetTerminationListSize(r);
            for (uint32_t i = 0; i < size; ++i) {
                if (i > 0) {
                    znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
                }
                znMegacoEncodeTerminationId(ts, znMegacoCommandReplyGetTerminationListElem(r, i));
            }
        }
        znMegacoPutChar(ts, '}');
        return;
    }
    znMegacoEncodeTerminationId(ts, znMegacoCommandReplyGetTerminationId(r));
    // A Notify reply with no error is just its token and termination ID.
    if (type == ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        if (znMegacoErrorDescriptorIsSet(error)) {
            writeBracedError(ts, error);
        }
    } else if (type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        // An error replaces the ServiceChange reply parameters.
        if (znMegacoErrorDescriptorIsSet(error)) {
            writeBracedError(ts, error);
        } else {
            znMegacoEncodeServiceChangeReplyParameters(ts, znMegacoCommandReplyGetServiceChange(r));
        }
    } else {
        // Every remaining type, such as Add, Subtract or the audits, answers with the audit-style
        // descriptor list.
        writeTerminationAudit(ts, r);
    }
}
