/*
 * Builds the gateway's SDP answer from an offer message. RtpLinkPickCodec walks the offer's audio
 * descriptions for the first format whose codec the table knows and is not a redundancy entry, and
 * that the far description also lists when one is given; failing that, it falls back to T.38 when
 * the offer has an image description. RtpLinkWriteAnswer turns that pick into the answer: it
 * copies the offer's session-level content, rebuilds each audio or image description on the local
 * port and drops all others. RtpLinkAnswerAudio then reads the written answer back to find its
 * audio description and codec.
 */
#include "gateway/rtp/znrtplink_answer.h"

#include "gateway/log/velcor_log.h"
#include "gateway/rtp/znrtplink.h"
#include "media/voice/velcor_media_format.h"
#include "media/voice/velcor_media_session.h"
#include "unitstate/tavgw_line.h"

#include <cstring>
#include <string>

namespace {

// Code mode of an audio payload; false for payloads without one.
bool codeModeOf(uint32_t payload, uint32_t* mode)
{
    // The offer's payload number is matched as it stands; on the default case *mode is not
    // written, so the caller keeps whatever value it already held.
    switch (payload) {
    case 8:
        *mode = TAVGW_CODE_MODE_PCMA;
        return true;
    case 18:
        *mode = TAVGW_CODE_MODE_G729;
        return true;
    case 0:
        *mode = TAVGW_CODE_MODE_PCMU;
        return true;
    case 4:
        *mode = TAVGW_CODE_MODE_G723;
        return true;
    case 2:
        *mode = TAVGW_CODE_MODE_G726;
        return true;
    default:
        return false;
    }
}

// Any image-type description counts as a T.38 offer, whatever formats it lists.
bool offersT38(ZnSdpMsg* msg)
{
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(msg);
    for (uint32_t i = 0; i < n; ++i) {
        if (znSdpMsgGetMediaDescr(msg, i)->mediaType == znSdpKwImage)
            return true;
    }
    return false;
}

// Keeps the offered media type and protocol but uses the gateway's port; the other-protocol text
// is copied only when it is non-empty. A null return is treated as a refusal by the callers.
ZnSdpMediaDescr* addMedia(ZnSdpMsg* msg, ZnSdpMediaDescr* offered, uint16_t port)
{
    ZnSdpMediaDescr* media = znSdpMsgAddMediaDescr(msg, offered->mediaType, port, offered->protocol);
    const char* other = znSdpMediaDescrGetOtherProtocol(offered);
    if (media != nullptr && other != nullptr && *other != '\0')
        znSdpMediaDescrSetOtherProtocol(media, other);
    return media;
}

// The payload, and the offer description's own rtpmap of it when it has one
// (one the offer gives for the whole message stays in the answer's copy).
bool addPayload(ZnSdpMediaDescr* media, ZnSdpMediaDescr* offered, uint32_t payload)
{
    // Returns at the first rtpmap matching the payload, so only one is copied. With no matching
    // rtpmap the bare payload number still counts as success. Encoding parameters are set only
    // when non-empty.
    if (znSdpMediaDescrAddPayloadNumber(media, static_cast<int32_t>(payload)) == nullptr)
        return false;
    for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfRtpMaps(offered); ++i) {
        const ZnSdpRtpMap* map = znSdpMediaDescrGetRtpMap(offered, i);
        if (map->payload != payload)
            continue;
        ZnSdpRtpMap* copy = znSdpMediaDescrAddRtpMap(media, payload, znSdpStringGetText(&map->encodingName),
                                                     map->clockRate);
        const char* parameters = znSdpStringGetText(&map->encodingParameters);
        return copy != nullptr && (parameters == nullptr || *parameters == '\0' ||
                                   znSdpRtpMapSetEncodingParameters(copy, parameters) != nullptr);
    }
    return true;
}

bool addEvent(ZnSdpMediaDescr* media, ZnSdpMediaDescr* offered, uint32_t event)
{
    if (!addPayload(media, offered, event))
        return false;
    // The fmtp is looked up by the event number written in decimal, e.g. event 101 looks for an
    // fmtp tagged "101". A missing fmtp is not a failure.
    const ZnSdpAttribute* fmtp = velcor_media_sdp_find_attribute(offered, "fmtp", std::to_string(event).c_str());
    if (fmtp == nullptr)
        return true;
    const char* value = znSdpStringGetText(&fmtp->value);
    return znSdpMediaDescrAddAttribute(media, "fmtp", 4, value, static_cast<uint32_t>(std::strlen(value))) != nullptr;
}

void setLocalConnection(ZnSdpMsg* msg, const char* address)
{
    // Reuses the session-level connection copied from the offer and overwrites only its address;
    // otherwise it creates an IN IP4 connection.
    ZnSdpConnection* connection = znSdpMsgGetConnection(msg);
    if (connection == nullptr)
        znSdpMsgSetConnection(msg, znSdpKwIn, znSdpKwIp4, address);
    else
        znStringAssign(&connection->address, address);
}

} // namespace

bool RtpLinkPickCodec(ZnSdpMsg* offer, ZnSdpMediaDescr* far, RtpLinkPick* pick)
{
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(offer);
    for (uint32_t m = 0; m < n; ++m) {
        ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(offer, m);
        if (media->mediaType != znSdpKwAudio)
            continue;
        // Format order is the offer's preference. The event is taken from the same description
        // that supplied the codec.
        for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfFormats(media); ++i) {
            uint32_t payload = 0;
            const velcor_media_codec* codec = velcor_media_format_codec(media, i, &payload);
            if (codec == nullptr || velcor_media_codec_is_red(codec) ||
                (far != nullptr && !velcor_media_format_find(far, codec, nullptr)))
                continue;
            *pick = RtpLinkPick{codec, static_cast<int32_t>(payload), velcor_media_format_event(media)};
            return true;
        }
    }
    // Reached only when no audio format qualified; T.38 is then accepted with a null codec and
    // payload 0.
    if (!offersT38(offer))
        return false;
    *pick = RtpLinkPick{nullptr, 0, 0};
    return true;
}

int RtpLinkWriteAnswer(ZnSdpMsg* offer, const RtpLinkPick& pick, const char* localAddr, uint16_t localPort,
                       const velcor_config& config, ZnSdpMsg* answer, uint32_t* codeMode)
{
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(offer);
    // Both refusals happen before the answer is touched, so a refused offer leaves the answer as
    // it was.
    if (n > ZN_RTP_LINK_MAX_MEDIA) {
        VELCOR_LOG_ERROR("offer with %u media descriptions refused", n);
        return 0;
    }
    if (offersT38(offer) && config.t38_enable == 0) {
        VELCOR_LOG_ERROR("T.38 fax not enabled yet !");
        return 0;
    }
    if (znSdpMsgCopy(answer, offer) == nullptr)
        return 0;
    // The copy keeps the offer's session-level fields; clearing the media leaves only the
    // descriptions rebuilt below.
    znSdpMsgClearMediaDescr(answer);
    for (uint32_t i = 0; i < n; ++i) {
        ZnSdpMediaDescr* offered = znSdpMsgGetMediaDescr(offer, i);
        if (offered->mediaType == znSdpKwAudio) {
            ZnSdpMediaDescr* media = addMedia(answer, offered, localPort);
            const uint32_t payload = static_cast<uint32_t>(pick.payload);
            if (media == nullptr || !addPayload(media, offered, payload) ||
                (pick.event != 0 && !addEvent(media, offered, pick.event)))
                return 0;
            // With a codec, the mode comes from the codec's table payload type rather than the
            // offer's number. An unknown payload leaves *codeMode unchanged. Descriptions are
            // handled in offer order, so the last audio or image one handled sets the mode.
            codeModeOf(pick.codec != nullptr ? pick.codec->info.payload_type : payload, codeMode);
        } else if (offered->mediaType == znSdpKwImage) {
            ZnSdpMediaDescr* media = addMedia(answer, offered, localPort);
            if (media == nullptr || znSdpMediaDescrAddFormat(media, "t38") == nullptr)
                return 0;
            *codeMode = TAVGW_CODE_MODE_T38;
        }
    }
    setLocalConnection(answer, localAddr);
    return 1;
}

ZnSdpMediaDescr* RtpLinkAnswerAudio(ZnSdpMsg* answer, const velcor_media_codec** codec)
{
    *codec = nullptr;
    // Only the first audio description is examined. It is returned even when none of its formats
    // names a known codec, in which case *codec stays null.
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(answer);
    for (uint32_t m = 0; m < n; ++m) {
        ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(answer, m);
        if (media->mediaType != znSdpKwAudio)
            continue;
        for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfFormats(media) && *codec == nullptr; ++i) {
            uint32_t payload = 0;
            *codec = velcor_media_format_codec(media, i, &payload);
        }
        return media;
    }
    return nullptr;
}
