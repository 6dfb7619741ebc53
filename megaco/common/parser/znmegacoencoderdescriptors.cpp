/*
 * Turns Megaco descriptor objects other than the Media family into protocol text on a
 * ZnTextStream, one public writer per descriptor kind. Each writer reads the descriptor through
 * its accessors and emits tokens, numbers and names in grammar order. Enum values become tokens by
 * indexing the constant tables below. Optional items go through a ZnMegacoParts built with an
 * opening text and a list separator, and next() is called before each item. A value with no text
 * form is reported through znMegacoEncodeFail, and the writer returns at once without writing the
 * rest.
 */
#include "megaco/common/parser/znmegacoencoderdescriptors.h"

#include <cstring>

#include "megaco/common/parser/znmegacoencodervalues.h"

namespace {

// Audit mask bits in order, with the token each one names.
constexpr ZnMegacoToken kAuditTokens[] = {
    ZN_MEGACOTOKEN_MUX,         ZN_MEGACOTOKEN_MODEM,      ZN_MEGACOTOKEN_MEDIA,
    ZN_MEGACOTOKEN_SIGNALS,     ZN_MEGACOTOKEN_EVENT_BUFFER, ZN_MEGACOTOKEN_DIGIT_MAP,
    ZN_MEGACOTOKEN_STATISTICS,  ZN_MEGACOTOKEN_EVENTS,     ZN_MEGACOTOKEN_OBSERVED_EVENTS,
    ZN_MEGACOTOKEN_PACKAGES,
};

// Indexed by a topology entry's direction value, 0 to 2; any larger value has no text form.
constexpr ZnMegacoToken kDirectionTokens[] = {
    ZN_MEGACOTOKEN_BOTHWAY,
    ZN_MEGACOTOKEN_ONEWAY,
    ZN_MEGACOTOKEN_ISOLATE,
};

// Indexed by a ServiceChange method value below ZN_MEGACOSERVICECHANGEMETHOD_OTHER, so the order
// must follow that enum.
constexpr ZnMegacoToken kMethodTokens[] = {
    ZN_MEGACOTOKEN_FAILOVER, ZN_MEGACOTOKEN_FORCED,       ZN_MEGACOTOKEN_GRACEFUL,
    ZN_MEGACOTOKEN_RESTART,  ZN_MEGACOTOKEN_DISCONNECTED, ZN_MEGACOTOKEN_HAND_OFF,
};

// The texts the long form adds after the standard reason codes 900-915.
constexpr uint32_t kFirstReason = 900;
// Entry n belongs to reason kFirstReason + n, so 16 entries cover 900 to 915; for example, reason
// 901 takes "Cold Boot".
constexpr const char* kReasonTexts[] = {
    "Service Restored",
    "Cold Boot",
    "Warm Boot",
    "MGC Directed Change",
    "Termination malfunctioning",
    "Termination taken out of service",
    "Loss of lower layer connectivity",
    "Transmission Failure",
    "MG Impending Failure",
    "MGC Impending Failure",
    "Media Capability Failure",
    "Modem Capability Failure",
    "Mux Capability Failure",
    "Signal Capability Failure",
    "Event Capability Failure",
    "State Loss",
};

// -1 means the version is not given and writes nothing, not even a separator. Any other negative
// value is a failure, and a value of zero or more is written as an unsigned number.
void writeVersion(ZnTextStream* ts, ZnMegacoParts* parts, int32_t version)
{
    if (version != -1) {
        // The part is opened before the check, so a failing version still takes its separator and
        // token ahead of the failure.
        parts->next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_VERSION_EQ);
        if (version < 0) {
            znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
            return;
        }
        znTextStreamWriteUint(ts, static_cast<uint32_t>(version));
    }
}

// An empty address string means no address, and the part is skipped.
void writeAddress(ZnTextStream* ts, ZnMegacoParts* parts, const char* address)
{
    if (address[0] != '\0') {
        parts->next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_ADDRESS_EQ);
        znMegacoEncodeServiceChangeAddress(ts, address);
    }
}

void writeMgcId(ZnTextStream* ts, ZnMegacoParts* parts, const ZnMegacoEntityAddress* mId)
{
    if (znMegacoEntityAddressIsSet(mId)) {
        parts->next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_MGC_ID_EQ);
        znMegacoEncodeEntityAddress(ts, mId);
    }
}

// Writes the profile as name "/" version, for example a profile version of 1 ends in "/1". The
// version is written only when the name is not empty.
void writeProfile(ZnTextStream* ts, ZnMegacoParts* parts, const ZnMegacoServiceChangeDescriptor* d)
{
    const char* profile = znMegacoServiceChangeDescriptorGetProfile(d);
    if (profile[0] != '\0') {
        parts->next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_PROFILE_EQ);
        znMegacoEncodeProfileName(ts, profile);
        znTextStreamPutChar(ts, '/');
        znTextStreamWriteUint(ts, znMegacoServiceChangeDescriptorGetProfileVersion(d));
    }
}

} // namespace

// The opening token carries the brace, so only "}" is written at the end. With an empty mask the
// result is the bare braces.
void znMegacoEncodeAuditDescriptor(ZnTextStream* ts, const ZnMegacoAuditDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_AUDIT_OPEN);
    const uint32_t mask = znMegacoAuditDescriptorGetMask(d);
    ZnMegacoParts parts(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    // For example, a mask of 0b101 writes the Mux and Media tokens, separated by the list
    // separator.
    for (uint32_t bit = 0; bit < sizeof kAuditTokens / sizeof kAuditTokens[0]; ++bit) {
        if ((mask & (1u << bit)) != 0) {
            parts.next();
            znMegacoWriteToken(ts, kAuditTokens[bit]);
        }
    }
    znTextStreamPutChar(ts, '}');
}

void znMegacoEncodeErrorDescriptor(ZnTextStream* ts, const ZnMegacoErrorDescriptor* d)
{
    const int32_t code = znMegacoErrorDescriptorGetCode(d);
    // -1 stands for an unset error descriptor, and then nothing at all is written.
    if (code == -1) {
        return;
    }
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_ERROR_EQ);
    if (code < 0) {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    // The code is followed by braces, which always appear; the quoted text inside them is
    // optional.
    znTextStreamWriteUint(ts, static_cast<uint32_t>(code));
    znTextStreamPutChar(ts, '{');
    const char* text = znMegacoErrorDescriptorGetText(d);
    if (text[0] != '\0') {
        znTextStreamPutChar(ts, '"');
        // The text goes through the quoted-text encoder so that characters special inside quotes
        // are escaped; the surrounding quotes are written here.
        znMegacoEncodeQuotedText(ts, text, std::strlen(text));
        znTextStreamPutChar(ts, '"');
    }
    znTextStreamPutChar(ts, '}');
}

void znMegacoEncodeTopologyDescriptor(ZnTextStream* ts, const ZnMegacoTopologyDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_TOPOLOGY_OPEN);
    const uint32_t size = znMegacoTopologyDescriptorGetSize(d);
    // Each entry is written as from, to, direction, with the list separator both inside the triple
    // and between triples.
    for (uint32_t i = 0; i < size; ++i) {
        if (i > 0) {
            znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        }
        znMegacoEncodeTerminationId(ts, znMegacoTopologyDescriptorGetFrom(d, i));
        znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        znMegacoEncodeTerminationId(ts, znMegacoTopologyDescriptorGetTo(d, i));
        znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        const uint32_t direction = znMegacoTopologyDescriptorGetDirection(d, i);
        // A direction outside the table fails the whole descriptor at once.
        if (direction >= sizeof kDirectionTokens / sizeof kDirectionTokens[0]) {
            znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
            return;
        }
        znMegacoWriteToken(ts, kDirectionTokens[direction]);
    }
    znTextStreamPutChar(ts, '}');
}

// A statistic without a value (as an audit asks for one) is its name alone:
// the value is optional in the grammar and an empty one is not written.
void znMegacoEncodeStatisticsDescriptor(ZnTextStream* ts, const ZnMegacoStatisticsDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_STATISTICS);
    ZnMegacoParts parts(ts, "{", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    // The lambda passed to the C-style iterator cannot capture, so the stream and the parts are
    // passed through this struct as its data pointer.
    struct Writer {
        ZnTextStream* ts;
        ZnMegacoParts* parts;
    } writer{ts, &parts};
    znMegacoParameterListForEach(
        znMegacoStatisticsDescriptorGetParameters(d),
        [](const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data) {
            auto* w = static_cast<Writer*>(data);
            w->parts->next();
            znMegacoEncodePackageItem(w->ts, name);
            // The value is skipped only when it is an "=" relation with empty text. Any other
            // relation is written even with empty text.
            if (znMegacoParameterValueGetType(value) != ZN_RELATION_EQUAL ||
                znMegacoParameterValueGetValue(value)[0] != '\0') {
                znMegacoEncodeParameterValue(w->ts, value);
            }
            // Returning 1 keeps the iteration going over every parameter.
            return 1;
        },
        &writer);
    parts.close("}");
}

void znMegacoEncodePackagesDescriptor(ZnTextStream* ts, const ZnMegacoPackagesDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_PACKAGES);
    ZnMegacoParts parts(ts, "{", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    const uint32_t size = znMegacoPackagesDescriptorGetSize(d);
    for (uint32_t i = 0; i < size; ++i) {
        parts.next();
        znMegacoEncodeName(ts, znMegacoPackagesDescriptorGetPackageName(d, i));
        // Each package is written as name "-" version, for example a version of 1 ends in "-1". A
        // negative version fails.
        znTextStreamPutChar(ts, '-');
        const int32_t version = znMegacoPackagesDescriptorGetPackageVersion(d, i);
        if (version < 0) {
            znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
            return;
        }
        znTextStreamWriteUint(ts, static_cast<uint32_t>(version));
    }
    parts.close("}");
}

void znMegacoEncodeServiceChangeParameters(ZnTextStream* ts, const ZnMegacoServiceChangeDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SERVICES_METHOD_EQ);
    const uint32_t method = znMegacoServiceChangeDescriptorGetMethod(d);
    // Methods below OTHER map straight to tokens; OTHER writes the extension method name kept in
    // the descriptor; anything above it fails.
    if (method < ZN_MEGACOSERVICECHANGEMETHOD_OTHER) {
        znMegacoWriteToken(ts, kMethodTokens[method]);
    } else if (method == ZN_MEGACOSERVICECHANGEMETHOD_OTHER) {
        znMegacoEncodeName(ts, znMegacoServiceChangeDescriptorGetOtherMethod(d));
    } else {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    // The method is always present, so the separator is given as the opening text too, and each
    // optional parameter after the method is preceded by it.
    ZnMegacoParts parts(ts, znMegacoSeparator(ts, ZN_MEGACOSEP_LIST), znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    const uint32_t reason = znMegacoServiceChangeDescriptorGetReason(d);
    // A reason of 0 means none is given.
    if (reason != 0) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_REASON_EQ);
        znTextStreamWriteUint(ts, reason);
        // The descriptive text is added only in the long form, and only for reasons 900 to 915
        // that have an entry in kReasonTexts.
        if (znMegacoEncodeOptionsOf(ts)->compact == 0) {
            if (reason >= kFirstReason && reason - kFirstReason < sizeof kReasonTexts / sizeof kReasonTexts[0]) {
                znTextStreamPutChar(ts, ' ');
                znTextStreamWriteStr(ts, kReasonTexts[reason - kFirstReason]);
            }
            znTextStreamPutChar(ts, '"');
        }
    }
    const uint32_t delay = znMegacoServiceChangeDescriptorGetDelay(d);
    if (delay != 0) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_DELAY_EQ);
        znTextStreamWriteUint(ts, delay);
    }
    // The optional parameters follow a fixed order: reason, delay, address, profile, time stamp,
    // MGC id to try, extension parameters, then version.
    writeAddress(ts, &parts, znMegacoServiceChangeDescriptorGetAddress(d));
    writeProfile(ts, &parts, d);
    const ZnMegacoTimeStamp* stamp = znMegacoServiceChangeDescriptorGetTimeStamp(d);
    if (znMegacoTimeStampIsSet(stamp)) {
        parts.next();
        znMegacoEncodeTimeStamp(ts, stamp);
    }
    writeMgcId(ts, &parts, znMegacoServiceChangeDescriptorGetMgcIdToTry(d));
    znMegacoEncodeParameters(ts, znMegacoServiceChangeDescriptorGetParameters(d), &parts);
    writeVersion(ts, &parts, znMegacoServiceChangeDescriptorGetVersion(d));
    znTextStreamPutChar(ts, '}');
}

void znMegacoEncodeServiceChangeReplyParameters(ZnTextStream* ts, const ZnMegacoServiceChangeDescriptor* d)
{
    // The opening token is picked here, compact or full form by the stream's options, because
    // ZnMegacoParts takes its opening as plain text.
    const ZnMegacoTokenForms& open = znMegacoTokens[ZN_MEGACOTOKEN_SERVICES_REPLY_OPEN];
    ZnMegacoParts parts(ts, znMegacoEncodeOptionsOf(ts)->compact != 0 ? open.compact : open.full,
                        znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    // The reply writes a different set of parameters in a different order: address, MGC id,
    // profile, version, then time stamp.
    writeAddress(ts, &parts, znMegacoServiceChangeDescriptorGetAddress(d));
    writeMgcId(ts, &parts, znMegacoServiceChangeDescriptorGetMgcIdToTry(d));
    writeProfile(ts, &parts, d);
    writeVersion(ts, &parts, znMegacoServiceChangeDescriptorGetVersion(d));
    // A controller may date its answer; the stamp is part of what it said.
    const ZnMegacoTimeStamp* stamp = znMegacoServiceChangeDescriptorGetTimeStamp(d);
    if (znMegacoTimeStampIsSet(stamp)) {
        parts.next();
        znMegacoEncodeTimeStamp(ts, stamp);
    }
    // The two closing braces end both the parameter block and the opening that the token brings.
    parts.close("}}");
}

namespace {

// Entry n names modem type bit n for bits 0 to 7; bit kSynchIsdnBit has a token of its own instead
// of a name.
constexpr const char* kModemTypes[] = {"V32b", "V22b", "V18", "V22", "V32", "V34", "V90", "V91"};
constexpr uint32_t kSynchIsdnBit = 8;

constexpr const char* kMuxTypes[] = {"H221", "H223", "H226", "V76"};

} // namespace

void znMegacoEncodeModemDescriptor(ZnTextStream* ts, const ZnMegacoModemDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_MODEM);
    if (!znMegacoModemDescriptorIsSet(d)) {
        return;
    }
    // Types are counted first, mask bits 0 to 8 plus the extension types, because the count
    // decides the shape. Two or more are written as a bracketed list, fewer after "=". For
    // example, bits 0 and 8 give "[" then V32b and the SynchISDN token, separated, then "]".
    const uint32_t types = znMegacoModemDescriptorGetTypes(d);
    const uint32_t others = znMegacoModemDescriptorGetNumOtherTypes(d);
    uint32_t count = others;
    for (uint32_t bit = 0; bit <= kSynchIsdnBit; ++bit) {
        count += (types >> bit) & 1u;
    }
    znTextStreamPutChar(ts, count >= 2 ? '[' : '=');
    ZnMegacoParts names(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    // Mask bits above kSynchIsdnBit are not counted and not written.
    for (uint32_t bit = 0; bit <= kSynchIsdnBit; ++bit) {
        if ((types & (1u << bit)) != 0) {
            names.next();
            if (bit == kSynchIsdnBit) {
                znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SYNCH_ISDN);
            } else {
                znTextStreamWriteStr(ts, kModemTypes[bit]);
            }
        }
    }
    for (uint32_t i = 0; i < others; ++i) {
        names.next();
        znMegacoEncodeName(ts, znMegacoModemDescriptorGetOtherType(d, i));
    }
    if (count >= 2) {
        znTextStreamPutChar(ts, ']');
    }
    // The modem parameters follow the type or types, in their own braced part.
    ZnMegacoParts parameters(ts, "{", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    znMegacoEncodeParameters(ts, znMegacoModemDescriptorGetParameters(d), &parameters);
    parameters.close("}");
}

void znMegacoEncodeMuxDescriptor(ZnTextStream* ts, const ZnMegacoMuxDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_MUX);
    if (!znMegacoMuxDescriptorIsSet(d)) {
        return;
    }
    znTextStreamPutChar(ts, '=');
    const uint32_t type = znMegacoMuxDescriptorGetType(d);
    // Types below OTHER index kMuxTypes, OTHER writes the extension name, and larger values fail.
    if (type < ZN_MEGACOMUXTYPE_OTHER) {
        znTextStreamWriteStr(ts, kMuxTypes[type]);
    } else if (type == ZN_MEGACOMUXTYPE_OTHER) {
        znMegacoEncodeName(ts, znMegacoMuxDescriptorGetOtherType(d));
    } else {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    // The termination ids follow in braces, separated by the list separator, and the braces are
    // written even when there are none.
    znTextStreamPutChar(ts, '{');
    const uint32_t size = znMegacoMuxDescriptorGetNumTerminationIds(d);
    for (uint32_t i = 0; i < size; ++i) {
        if (i > 0) {
            znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
        }
        znMegacoEncodeTerminationId(ts, znMegacoMuxDescriptorGetTerminationId(d, i));
    }
    znTextStreamPutChar(ts, '}');
}
