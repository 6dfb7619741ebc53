#include <strings.h>

#include <cerrno>
#include <cstdlib>

#include "core/memory/znalloc.h"
#include "gateway/call/velcor_call.h"
#include "gateway/call/velcor_call_pair.h"
#include "gateway/log/velcor_log.h"
#include "gateway/phone/znphonemgr.h"
#include "gateway/phone/znphonemgrline.h"
#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"

namespace {

// Both directions of the line's gain stages.
constexpr uint32_t GAIN_BOTH_DIRECTIONS = 3;

const char* parameterText(const ZnMegacoParameterList* list, const char* package, const char* name)
{
    if (list == nullptr) {
        return nullptr;
    }
    ZnMegacoPackageItem item;
    znMegacoPackageItemConstruct(&item, package, name);
    const ZnMegacoParameterValue* value = znMegacoParameterListGet(list, &item);
    znMegacoPackageItemDestruct(&item);
    return value != nullptr ? znMegacoParameterValueGetValue(value) : nullptr;
}

void applyEchoCanceller(int line, const char* value)
{
    int enable = 0;
    if (strcasecmp(value, "on") == 0) {
        enable = 1;
    } else if (strcasecmp(value, "off") != 0) {
        VELCOR_LOG_WARNING("error to set tdmc/ec to line_id %d ,illegal para %s \n", line, value);
        return;
    }
    const char* text = enable != 0 ? "on" : "off";
    if (velcor_media_lec_enable(line, enable) == 0) {
        VELCOR_LOG_DEBUG("success to set tdmc/ec %s to line_id %d \n", text, line);
    } else {
        VELCOR_LOG_WARNING("error to set tdmc/ec %s to line_id %d \n", text, line);
    }
}

void applyGain(int line, const char* value)
{
    if (strcasecmp(value, "automatic") == 0) {
        if (mmp_agc_enable(line, GAIN_BOTH_DIRECTIONS, 1) == 0) {
            VELCOR_LOG_DEBUG("success to set tdmc/gain automatic to line_id %d \n", line);
        } else {
            VELCOR_LOG_WARNING("error to set tdmc/gain automatic to line_id %d \n", line);
        }
        return;
    }
    // A gain in dB; what is no 16-bit decimal number is not sent.
    char* end = nullptr;
    errno = 0;
    long gain = strtol(value, &end, 10);
    if (end == value || *end != '\0' || errno != 0 || gain < INT16_MIN || gain > INT16_MAX) {
        VELCOR_LOG_WARNING("error to set tdmc/gain to line_id %d ,illegal para %s \n", line, value);
        return;
    }
    if (mmp_set_gain(line, GAIN_BOTH_DIRECTIONS, static_cast<int16_t>(gain)) != 0) {
        VELCOR_LOG_WARNING("error to set tdmc/gain off to line_id %d \n", line);
    }
}

// The TDM settings of a stream's LocalControl; a failed one is logged and
// does not fail the media request.
void applyTdmSettings(int line, const ZnMdmMediaStreamInfo* info)
{
    const ZnMegacoParameterList* parameters = znMdmMediaStreamInfoGetParameters(info);
    if (parameters == nullptr || !tavgw_line_is_valid(line)) {
        return;
    }
    if (const char* ec = parameterText(parameters, "tdmc", "ec")) {
        applyEchoCanceller(line, ec);
    }
    if (const char* gain = parameterText(parameters, "tdmc", "gain")) {
        applyGain(line, gain);
    }
}

} // namespace

ZnPhoneLink* znPhoneLinkConstruct(ZnPhoneLink* link, ZnMmpClient* client, ZnEppClientEndpoint* endpoint,
                                  ZnSocketEngine* rtpSocketEngine)
{
    link->client = client;
    link->endpoint = endpoint;
    link->rtpSocketEngine = rtpSocketEngine;
    // The line's state is left as it is: the link is made once the line's
    // ServiceChange has left, and its acceptance may have recorded the hook.
    return link;
}

// The line is left active, not registered, unless it is out of use.
void znPhoneLinkDestruct(ZnPhoneLink* link)
{
    tavgw_line_set_state(znPhoneLinkGetLine(link), MEGACO_PORT_ACTIVE);
}

ZnPhoneMedia* znPhoneMediaConstruct(ZnPhoneMedia* media, ZnPhoneLink* link)
{
    VELCOR_LOG_DEBUG("znPhoneMediaConstruct");
    int line = znPhoneLinkGetLine(link);
    tavgw_line_set_state(line, MEGACO_PORT_CONNETING, tavgw_line_state_bit(MEGACO_PORT_ONHOOK));
    RtpLinkTermConstruct(&media->rtpLink, 0, "");
    media->line = static_cast<uint32_t>(line);
    media->phone_link = link;
    return media;
}

void znPhoneMediaDestruct(ZnPhoneMedia* media)
{
    ZnPhoneLink* link = media->phone_link;
    tavgw_line_set_state(znPhoneLinkGetLine(link), MEGACO_PORT_RELEASED);
    VELCOR_LOG_DEBUG("znPhoneMediaDestruct");
    RtpLinkTermDestruct(&media->rtpLink);
    if (link != nullptr) {
        znMmpClientClose(link->client, link->endpoint, nullptr);
    }
}

int znPhoneMgrCreateMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError*)
{
    VELCOR_LOG_INFO(" --- znPhoneMgrCreateMedia start---");
    if (term == nullptr) {
        VELCOR_LOG_ERROR("-- term is NULL ---\n");
        return 0;
    }
    // The link is checked before anything is built, so nothing is left
    // behind when it is missing.
    ZnPhoneLink* link = znPhoneMgrTermLink(term);
    if (link == nullptr) {
        VELCOR_LOG_WARNING("--- phoneLink is null ---\n");
        return 0;
    }
    int line = znPhoneLinkGetLine(link);
    if (info == nullptr) {
        VELCOR_LOG_WARNING(" --- streamDsecr is null ---\n");
    } else {
        applyTdmSettings(line, info);
    }
    // The phone media lives as the stream's application data; without a
    // stream nothing would own it.
    if (stream == nullptr) {
        return 1;
    }
    auto* media = static_cast<ZnPhoneMedia*>(znAllocAllocate(&znDefaultAlloc, sizeof(ZnPhoneMedia)));
    if (media == nullptr) {
        return 0;
    }
    znPhoneMediaConstruct(media, link);
    if (info != nullptr && info->mode != ZN_MDMSTREAMMODE_NOTSET) {
        VELCOR_LOG_DEBUG("znPhoneMgrCreateMedia - RtpLinkSetMode(%d) \n", static_cast<int>(info->mode));
        RtpLinkSetMode(&media->rtpLink, info->mode);
    }
    znMdmMediaStreamSetUserData(stream, media);
    return 1;
}

int znPhoneMgrModifyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError*)
{
    VELCOR_LOG_DEBUG("znPhoneMgrModifyMedia \n");
    if (term == nullptr) {
        VELCOR_LOG_ERROR("--term is NULL -- \n");
        return 0;
    }
    int line = znPhoneLinkGetLine(znPhoneMgrTermLink(term));
    auto* media = stream != nullptr ? static_cast<ZnPhoneMedia*>(znMdmMediaStreamGetUserData(stream)) : nullptr;
    if (info == nullptr || line == TAVGW_NO_LINE) {
        VELCOR_LOG_WARNING(" --- streamDsecr is null --- \n");
    } else {
        applyTdmSettings(line, info);
    }
    if (info != nullptr && info->mode != ZN_MDMSTREAMMODE_NOTSET && media != nullptr) {
        VELCOR_LOG_DEBUG("znPhoneMgrModifyMedia - RtpLinkSetMode :%d \n", static_cast<int>(info->mode));
        RtpLinkSetMode(&media->rtpLink, info->mode);
    }
    return 1;
}

int znPhoneMgrDestroyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmError*)
{
    VELCOR_LOG_DEBUG("znPhoneMgrDestroyMedia\n");
    auto* media = stream != nullptr ? static_cast<ZnPhoneMedia*>(znMdmMediaStreamGetUserData(stream)) : nullptr;
    int line = znPhoneLinkGetLine(znPhoneMgrTermLink(term));
    tavgw_line_set_state(line, MEGACO_PORT_RELEASED);
    if (media != nullptr) {
        znPhoneMediaDestruct(media);
        znAllocDeallocate(&znDefaultAlloc, sizeof(ZnPhoneMedia), media);
        znMdmMediaStreamSetUserData(stream, nullptr);
    }
    velcor_call_line_released(line);
    return 1;
}

int znPhoneMgrsettermState(ZnMdmTerm* term, ZnMegacoParameterList* properties, ZnMdmError*)
{
    VELCOR_LOG_DEBUG("[MG][INFO]: znPhoneMgrsettermState Update here  \n");
    // The root and fax properties a controller may send here are accepted
    // and change nothing; only the call type is kept.
    if (properties != nullptr && znMegacoParameterListIsEmpty(properties) == 0) {
        if (const char* callType = parameterText(properties, "ctyp", "calltyp")) {
            CALLFAXTYPE = 1;
            VELCOR_LOG_DEBUG("[MG][INFO]: Update phoneline %d media type to %s \n",
                             znPhoneLinkGetLine(znPhoneMgrTermLink(term)), callType);
        }
    }
    VELCOR_LOG_INFO("[MG][INFO]: znPhoneMgrsettermState Update OK  \n");
    return 1;
}

namespace {

// The phone termination and the RTP termination of a pair, in that order;
// false for any other pair (two RTP terminations, two lines, ROOT), whose
// application data the phone class cannot read.
bool phoneAndRtp(ZnMdmTerm* term1, ZnMdmTerm* term2, ZnMdmTerm** phone, ZnMdmTerm** rtp)
{
    if (znPhoneMgrTermLink(term1) != nullptr && znRtpLinkIsTermOfClass(term2) != 0) {
        *phone = term1;
        *rtp = term2;
        return true;
    }
    if (znPhoneMgrTermLink(term2) != nullptr && znRtpLinkIsTermOfClass(term1) != 0) {
        *phone = term2;
        *rtp = term1;
        return true;
    }
    return false;
}

// The lines of two distinct phone terminations; false for any other pair.
bool twoLines(ZnMdmTerm* term1, ZnMdmTerm* term2, int* line1, int* line2)
{
    if (term1 == term2) {
        return false;
    }
    *line1 = znPhoneLinkGetLine(znPhoneMgrTermLink(term1));
    *line2 = znPhoneLinkGetLine(znPhoneMgrTermLink(term2));
    return tavgw_line_is_valid(*line1) && tavgw_line_is_valid(*line2) && *line1 != *line2;
}

// Whether the termination named name shares the phone termination's
// context.
bool sharesContext(ZnMdmTerm* phone, const char* name)
{
    ZnMegacoTerm* owner = znMdmTermGetMegacoTerm(phone);
    ZnMegacoContext* context = owner != nullptr ? owner->context : nullptr;
    return context != nullptr && !znMegacoContextIsNull(context) && znMegacoContextFindTerm(context, name) != nullptr;
}

// Whether the line may leave the call that holds it, if any, for another
// join: not when that call's termination shares the phone termination's
// context (the pair is refused rather than left unjoined behind a
// success); a call whose context the line has left is left first.
bool freeForJoin(ZnMdmTerm* phone, int line, const velcor_call* joining)
{
    velcor_call* holding = velcor_call_find_by_line(line);
    if (holding == nullptr || holding == joining) {
        return true;
    }
    if (sharesContext(phone, holding->name)) {
        VELCOR_LOG_WARNING("line %d is in call %s of its context: it cannot join %s", line, holding->name,
                           joining != nullptr ? joining->name : "the other line");
        return false;
    }
    // A line the media processor keeps in its old call stays there.
    return velcor_call_leave_local_call(holding, line) == 0;
}

// Two lines in one context speak with each other through a bridge of their
// own; 1, or 0 when that cannot be, so that the controller never hears of a
// success the subscribers cannot hear. The lines' call states change once
// the join holds: a refused one leaves them as they were.
int joinLines(ZnMdmTerm* term1, int line1, ZnMdmTerm* term2, int line2)
{
    if (!freeForJoin(term1, line1, nullptr) || !freeForJoin(term2, line2, nullptr)) {
        return 0;
    }
    if (velcor_call_pair_join(line1, line2) != 0) {
        return 0;
    }
    tavgw_line_set_state(line1, MEGACO_PORT_CONNECTED);
    tavgw_line_set_state(line2, MEGACO_PORT_CONNECTED);
    return 1;
}

} // namespace

int znPhoneMgrMediaConnect(ZnMdmTermMgr*, ZnMdmTerm* term1, ZnMdmMediaStream*, ZnMdmTerm* term2, ZnMdmMediaStream*,
                           uint32_t, ZnMdmError*)
{
    VELCOR_LOG_DEBUG("znPhoneMgrMediaConnect");
    int line1 = TAVGW_NO_LINE;
    int line2 = TAVGW_NO_LINE;
    if (twoLines(term1, term2, &line1, &line2)) {
        return joinLines(term1, line1, term2, line2);
    }
    ZnMdmTerm* phone = nullptr;
    ZnMdmTerm* rtp = nullptr;
    if (!phoneAndRtp(term1, term2, &phone, &rtp)) {
        VELCOR_LOG_DEBUG("no phone line and RTP termination to connect");
        return 1;
    }
    ZnPhoneLink* link = znPhoneMgrTermLink(phone);
    if (link->endpoint == nullptr) {
        VELCOR_LOG_ERROR("phoneLink == NULL");
        return 1;
    }
    int line = znPhoneLinkGetLine(link);
    const char* rtpName = znMdmTermGetId(rtp);
    VELCOR_LOG_DEBUG("endpoint->line_id:%d", line);
    VELCOR_LOG_DEBUG("rtptermstr:%s", rtpName != nullptr ? rtpName : "");
    if (!tavgw_line_is_valid(line)) {
        return 1;
    }
    velcor_call* call = velcor_call_find_by_name(rtpName);
    if (call == nullptr) {
        VELCOR_LOG_DEBUG("call is NULL");
        return 1;
    }
    // A call holds one line: a second one would hear it without the call
    // knowing, and be left behind when the call ends.
    if (call->acc_id >= 0 && call->acc_id != line) {
        VELCOR_LOG_WARNING("call %s holds line %d: line %d cannot join it", rtpName, static_cast<int>(call->acc_id),
                           line);
        return 0;
    }
    // A line speaks in one call, or with the other line of its context:
    // either way it cannot join this call as well. A bridge of the two
    // lines left over from a refused leave is let go of first, and a line
    // it still keeps is refused likewise.
    velcor_call_pair_release_left_over();
    if (velcor_call_pair_holds(line) != 0) {
        VELCOR_LOG_WARNING("line %d speaks with the other line of its context: %s cannot join it", line, rtpName);
        return 0;
    }
    if (!freeForJoin(phone, line, call)) {
        return 0;
    }
    // The line's call state changes once the join holds: a refused one
    // leaves it as it was.
    VELCOR_LOG_DEBUG("znPhoneMgrMediaConnect - velcor_call_join_locall_call(mmp_join_call), line :%d \n", line);
    if (velcor_call_join_locall_call(call, line) != 0) {
        VELCOR_LOG_ERROR("status != MGC_SUCCESS");
        return 0;
    }
    tavgw_line_set_state(line, MEGACO_PORT_CONNECTED);
    return 1;
}

int znPhoneMgrMediaDisconnect(ZnMdmTermMgr*, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                              ZnMdmMediaStream* stream2, ZnMdmError*)
{
    VELCOR_LOG_DEBUG("znPhoneMgrMediaDisconnect");
    int line1 = TAVGW_NO_LINE;
    int line2 = TAVGW_NO_LINE;
    if (twoLines(term1, term2, &line1, &line2)) {
        // A leave the media processor refuses keeps the lines it kept in
        // their bridge.
        return velcor_call_pair_leave(line1, line2) == 0 ? 1 : 0;
    }
    ZnMdmTerm* phone = nullptr;
    ZnMdmTerm* rtp = nullptr;
    if (!phoneAndRtp(term1, term2, &phone, &rtp)) {
        return 1;
    }
    ZnMdmMediaStream* phoneStream = phone == term1 ? stream1 : stream2;
    auto* media = phoneStream != nullptr ? static_cast<ZnPhoneMedia*>(znMdmMediaStreamGetUserData(phoneStream)) : nullptr;
    ZnRtpLink* rtpLink = znRtpLinkOfTerm(rtp);
    if (media != nullptr && rtpLink != nullptr) {
        RtpLinkDisconnect(&media->rtpLink, rtpLink);
    }
    // Only the line's place in the call ends here: the call's bridge, media
    // session and statistics stay until the RTP termination's own stream is
    // released, whichever of the two leaves the context first. A leave the
    // media processor refuses keeps the line in the call.
    return velcor_call_leave_local_call(velcor_call_find_by_name(znMdmTermGetId(rtp)),
                                        znPhoneLinkGetLine(znPhoneMgrTermLink(phone))) == 0
               ? 1
               : 0;
}

void znPhoneMgrstatisticsfunc(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor* statistics)
{
    // A phone line's own termination is physical: its call's statistics are
    // the RTP termination's.
    if (term == nullptr || znMdmTermGetType(term) == ZN_MDM_TERM_TYPE_PHYSICAL) {
        return;
    }
    int line = znPhoneLinkGetLine(znPhoneMgrTermLink(term));
    int ipLine = velcor_call_get_ip_line_from_line_id(line);
    VELCOR_LOG_DEBUG("znPhoneMgrstatisticsfunc - velcor_media_get_line_stats,line_ip: %d \n", ipLine);
    mmp_line_stats record{};
    if (velcor_media_get_line_stats(ipLine, &record) != 0) {
        VELCOR_LOG_WARNING("error to get ip line stats to line_id %d \n", line);
        return;
    }
    znRtpLinkSetStatistics(statistics, 0, &record);
}
