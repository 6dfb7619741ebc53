/*
 * Writes a Media descriptor as text. Each set stream is written, then the TerminationState if it
 * is set, joined by the stream separator and closed with the media-close separator and a brace. A
 * stream holds its Local and Remote session descriptions, then LocalControl only when that has
 * something to say. Each SDP body is encoded into a scratch stream and copied with every '}'
 * escaped. needsWrap settles once, before any stream is written, whether streams go inside
 * "Stream=id{...}". An unknown mode or service state ends the write through znMegacoEncodeFail.
 */
#include "megaco/common/parser/znmegacoencodermedia.h"

#include "megaco/common/parser/znmegacoencodervalues.h"
#include "sdp/znsdpencode.h"

namespace {

// Each SDP body of a Local or Remote descriptor is written apart, so that
// every "}" in it can be escaped.
constexpr uint32_t kSdpStreamSize = 2048;

// Encodes the message into a scratch stream that uses ts's allocator, then copies it across in
// runs cut at each '}', writing "\}" in its place. For the text "a}b": at i=1 it writes "a" then
// "\}" and sets start to 2, and the tail "b" follows the loop.
void writeSdpBody(ZnTextStream* ts, const ZnSdpMsg* msg)
{
    ZnTextStream body;
    znTextStreamConstruct(&body, kSdpStreamSize, znTextStreamGetAlloc(ts));
    // Only a nonzero result from the SDP encoder copies anything; on zero this session description
    // adds nothing to ts.
    if (znSdpMsgEncode(msg, &body) != 0) {
        const char* text = znTextStreamGetBuffer(&body);
        const uint32_t length = znTextStreamGetLength(&body);
        uint32_t start = 0;
        for (uint32_t i = 0; i < length; ++i) {
            if (text[i] == '}') {
                znTextStreamWrite(ts, text + start, i - start);
                znTextStreamWriteStr(ts, "\\}");
                start = i + 1;
            }
        }
        // The tail after the last '}', or the whole text when there is none.
        znTextStreamWrite(ts, text + start, length - start);
    }
    // Runs on both paths, so the scratch buffer is released even when encoding gave zero.
    znTextStreamDestruct(&body);
}

// Local (or Remote) with its session descriptions.
void writeSessionDescriptions(ZnTextStream* ts, const ZnMegacoStreamDescriptor* stream, bool local)
{
    // Both spellings of these tokens end in "\n", so the first body starts on its own line.
    znMegacoWriteToken(ts, local ? ZN_MEGACOTOKEN_LOCAL_OPEN : ZN_MEGACOTOKEN_REMOTE_OPEN);
    // With a count of zero the descriptor is still written, as an empty "L{\n}" or "R{\n}".
    const uint32_t count =
        local ? znMegacoStreamDescriptorGetNumLocal(stream) : znMegacoStreamDescriptorGetNumRemote(stream);
    for (uint32_t i = 0; i < count; ++i) {
        writeSdpBody(ts, local ? znMegacoStreamDescriptorGetLocal(stream, i) : znMegacoStreamDescriptorGetRemote(stream, i));
    }
    znTextStreamPutChar(ts, '}');
}

constexpr ZnMegacoToken kModeTokens[] = {
    ZN_MEGACOTOKEN_INACTIVE,     ZN_MEGACOTOKEN_SEND_ONLY, ZN_MEGACOTOKEN_RECEIVE_ONLY,
    ZN_MEGACOTOKEN_SEND_RECEIVE, ZN_MEGACOTOKEN_LOOPBACK,
};

// Everything that decides whether LocalControl is written is read before streamParts->next(), so
// an empty LocalControl adds no stray separator to the stream.
void writeLocalControl(ZnTextStream* ts, const ZnMegacoStreamDescriptor* stream, ZnMegacoParts* streamParts)
{
    const ZnMegacoParameterList* parameters = znMegacoStreamDescriptorGetLocalControlParameters(stream);
    const uint32_t mode = znMegacoStreamDescriptorGetMode(stream);
    const bool reserveValue = znMegacoStreamDescriptorGetReserveValue(stream) != 0;
    const bool reserveGroup = znMegacoStreamDescriptorGetReserveGroup(stream) != 0;
    const uint32_t given = znMegacoStreamDescriptorGetGiven(stream);
    // A reserve flag is written when it is on, or when it is off but marked given, so an explicit
    // OFF is kept; off and not given writes nothing.
    const bool writeValue = reserveValue || (given & ZN_MEGACOSTREAM_GIVEN_RESERVEVALUE) != 0;
    const bool writeGroup = reserveGroup || (given & ZN_MEGACOSTREAM_GIVEN_RESERVEGROUP) != 0;
    if (mode == 0 && !writeValue && !writeGroup && znMegacoParameterListIsEmpty(parameters)) {
        return;
    }
    streamParts->next();
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_LOCAL_CONTROL_OPEN);
    ZnMegacoParts parts(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    if (mode != 0) {
        // Modes 1 to 5 index kModeTokens at mode-1, e.g. mode 2 gives SendOnly; mode 0 means no
        // mode is written.
        if (mode > 5) {
            znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
            return;
        }
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_MODE_EQ);
        znMegacoWriteToken(ts, kModeTokens[mode - 1]);
    }
    if (writeValue) {
        parts.next();
        znMegacoWriteToken(ts, reserveValue ? ZN_MEGACOTOKEN_RESERVED_VALUE_ON : ZN_MEGACOTOKEN_RESERVED_VALUE_OFF);
    }
    if (writeGroup) {
        parts.next();
        znMegacoWriteToken(ts, reserveGroup ? ZN_MEGACOTOKEN_RESERVED_GROUP_ON : ZN_MEGACOTOKEN_RESERVED_GROUP_OFF);
    }
    // Parameters share parts with the items above, so the list separators carry on after them.
    znMegacoEncodeParameters(ts, parameters, &parts);
    znTextStreamPutChar(ts, '}');
}

// With wrap the items sit inside "Stream=" id braces, otherwise they are written bare.
void writeStream(ZnTextStream* ts, const ZnMegacoStreamDescriptor* stream, bool wrap)
{
    if (wrap) {
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_STREAM_EQ);
        znTextStreamWriteUint(ts, znMegacoStreamDescriptorGetId(stream));
        znTextStreamPutChar(ts, '{');
    }
    ZnMegacoParts parts(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    if (znMegacoStreamDescriptorIsLocalSet(stream)) {
        parts.next();
        writeSessionDescriptions(ts, stream, true);
    }
    if (znMegacoStreamDescriptorIsRemoteSet(stream)) {
        parts.next();
        writeSessionDescriptions(ts, stream, false);
    }
    writeLocalControl(ts, stream, &parts);
    if (wrap) {
        znTextStreamPutChar(ts, '}');
    }
}

void writeTerminationState(ZnTextStream* ts, const ZnMegacoTerminationStateDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_TERMINATION_STATE_OPEN);
    ZnMegacoParts parts(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
    const uint32_t given = znMegacoTerminationStateDescriptorGetGiven(d);
    // InService (0) is written only when marked given; OutOfService (1) and Test (2) are always
    // written; any other value fails.
    switch (znMegacoTerminationStateDescriptorGetServiceState(d)) {
    case 0:
        if ((given & ZN_MEGACOTERMSTATE_GIVEN_SERVICESTATE) != 0) {
            parts.next();
            znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SERVICE_STATES_EQ);
            znMegacoWriteToken(ts, ZN_MEGACOTOKEN_IN_SERVICE);
        }
        break;
    case 1:
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SERVICE_STATES_EQ);
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_OUT_OF_SERVICE);
        break;
    case 2:
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_SERVICE_STATES_EQ);
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_TEST);
        break;
    default:
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    // Buffer control 1 gives LockStep; any other value gives OFF, and only when marked given.
    if (znMegacoTerminationStateDescriptorGetEventBufferControl(d) == 1) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_BUFFER_LOCKSTEP);
    } else if ((given & ZN_MEGACOTERMSTATE_GIVEN_EVENTBUFFERCONTROL) != 0) {
        parts.next();
        znMegacoWriteToken(ts, ZN_MEGACOTOKEN_BUFFER_OFF);
    }
    znMegacoEncodeParameters(ts, znMegacoTerminationStateDescriptorGetParameters(d), &parts);
    znTextStreamPutChar(ts, '}');
}

// Streams written without the "Stream=" wrapper all land in stream 1 at the
// peer, so a descriptor that holds any other stream, or several, is wrapped
// whatever the flag says.
bool needsWrap(const ZnMegacoMediaDescriptor* d)
{
    // Counts set streams with id 1. Ids {1} fall through to the flag. Ids {1,1} return true at the
    // second, when written reaches 2. Ids {1,3} return true at 3. The increment only runs when the
    // id is 1.
    uint32_t written = 0;
    const uint32_t size = znMegacoMediaDescriptorGetNumStreams(d);
    for (uint32_t i = 0; i < size; ++i) {
        const ZnMegacoStreamDescriptor* stream = znMegacoMediaDescriptorGetStream(d, i);
        if (znMegacoStreamDescriptorIsSet(stream)) {
            if (znMegacoStreamDescriptorGetId(stream) != 1 || ++written > 1) {
                return true;
            }
        }
    }
    // Reached only with no set stream, or one set stream whose id is 1.
    return znMegacoEncoderGetStreamWrap() != 0;
}

} // namespace

void znMegacoEncodeMediaDescriptor(ZnTextStream* ts, const ZnMegacoMediaDescriptor* d)
{
    // "Media" is written even when the descriptor is unset; it then has no braces at all.
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_MEDIA);
    if (!znMegacoMediaDescriptorIsSet(d)) {
        return;
    }
    znMegacoWriteSep(ts, ZN_MEGACOSEP_MEDIA_OPEN);
    ZnMegacoParts parts(ts, "", znMegacoSeparator(ts, ZN_MEGACOSEP_STREAM));
    // Decided once for the whole descriptor, so every stream in it is written in the same form.
    const bool wrap = needsWrap(d);
    const uint32_t size = znMegacoMediaDescriptorGetNumStreams(d);
    for (uint32_t i = 0; i < size; ++i) {
        const ZnMegacoStreamDescriptor* stream = znMegacoMediaDescriptorGetStream(d, i);
        if (znMegacoStreamDescriptorIsSet(stream)) {
            parts.next();
            writeStream(ts, stream, wrap);
        }
    }
    const ZnMegacoTerminationStateDescriptor* state = znMegacoMediaDescriptorGetTerminationState(d);
    if (znMegacoTerminationStateDescriptorIsSet(state)) {
        parts.next();
        writeTerminationState(ts, state);
    }
    znMegacoWriteSep(ts, ZN_MEGACOSEP_MEDIA_CLOSE);
    znTextStreamPutChar(ts, '}');
}
