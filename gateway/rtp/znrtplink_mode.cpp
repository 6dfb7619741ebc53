#include "gateway/call/velcor_call.h"
#include "gateway/log/velcor_log.h"
#include "gateway/rtp/znrtplink.h"
#include "mdm/znmdmerror.h"

// A stream's mode is what the call's media do: send-receive both ways,
// send-only from the phone line to the far end alone, receive-only from the
// far end alone, inactive neither. The media processor has no means to
// return the far end's media to it, so loopback is refused.

namespace {

constexpr uint32_t kUnsupportedValue = 449;
constexpr const char* kUnsupportedValueText = "Unsupported or Unknown Parameter or Property Value";

// The ways the mode lets the call's media pass; false for a mode the media
// processor cannot carry out.
bool waysOf(uint32_t mode, uint32_t* ways)
{
    switch (mode) {
    case ZN_MDMSTREAMMODE_SENDRECV:
        *ways = VELCOR_CALL_BOTH_WAYS;
        return true;
    case ZN_MDMSTREAMMODE_SENDONLY:
        *ways = VELCOR_CALL_TO_FAR_END;
        return true;
    case ZN_MDMSTREAMMODE_RECVONLY:
        *ways = VELCOR_CALL_FROM_FAR_END;
        return true;
    case ZN_MDMSTREAMMODE_INACTIVE:
        *ways = VELCOR_CALL_NO_WAY;
        return true;
    default:
        return false;
    }
}

}  // namespace

int znRtpLinkProcessStream(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error)
{
    ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (info == nullptr || link == nullptr)
        return znRtpLinkProcessMedia(term, stream, info, VELCOR_CALL_BOTH_WAYS, error);
    // A request without a mode keeps the stream's. A refused one leaves the
    // stored mode to the stream operations, which put back the whole stored
    // stream.
    const uint32_t given = znMdmMediaStreamInfoGetMode(info);
    const uint32_t mode = given != ZN_MDMSTREAMMODE_NOTSET ? given : link->mode;
    uint32_t ways = VELCOR_CALL_BOTH_WAYS;
    if (!waysOf(mode, &ways)) {
        VELCOR_LOG_WARNING("%s: stream mode %u refused: the media processor cannot carry it out", link->rtp_mame,
                           mode);
        znMdmErrorSet(error, kUnsupportedValue, kUnsupportedValueText);
        return 0;
    }
    if (znRtpLinkProcessMedia(term, stream, info, ways, error) == 0)
        return 0;
    link->mode = mode;
    return 1;
}
