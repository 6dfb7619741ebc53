#include "unitstate/tavgw_line.h"
#include "gateway/call/velcor_call.h"
#include "gateway/call/velcor_call_ways.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/log/velcor_log.h"
#include "gateway/rtp/znrtplink.h"
#include "gateway/rtp/znrtplink_answer.h"
#include "mdm/znmdmerror.h"
#include "media/voice/velcor_media_format.h"
#include "media/voice/velcor_media_settings.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"
#include "media/voice/velcor_media.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kNoCodec = "No codec offered that the gateway takes";
constexpr const char* kNoSharedCodec = "No codec offered that the Remote lists too";

struct LineSearch {
    velcor_config_ref config;
    int line;
};

int matchLine(ZnMdmTerm* term, void* datum)
{
    auto* search = static_cast<LineSearch*>(datum);
    const char* name = znMdmTermGetId(term);
    if (name == nullptr)
        return 0;
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        const velcor_config_str& tid = search->config->accounts[line].user_tid_name;
        if (tid.ptr != nullptr && tid.len > 0 && strcasecmp(name, tid.ptr) == 0) {
            search->line = line;
            return 1;
        }
    }
    return 0;
}

// The phone line whose termination shares the context: -1 when the context
// holds none, or the termination is in no context. (Taking line 0 then would
// put another call on line 0; the phone class joins the right line when the
// phone termination arrives.)
int phoneLineOfContext(ZnMdmTerm* term)
{
    ZnMegacoTerm* owner = znMdmTermGetMegacoTerm(term);
    ZnMegacoContext* context = owner != nullptr ? owner->context : nullptr;
    if (context == nullptr || znMegacoContextIsNull(context))
        return -1;
    LineSearch search{velcor_config_get_active(), -1};
    znMegacoContextForEachTerm(context, matchLine, &search);
    if (tavgw_line_is_valid(search.line) && g_tavgw_pots_line[search.line].pots_state != MEGACO_PORT_ONHOOK)
        g_tavgw_pots_line[search.line].pots_state = MEGACO_PORT_CONNETING;
    return search.line;
}

// The Remote message and description the call's media come from: the first
// message with a description the call's media selection takes (a usable
// audio one, wherever it stands among refused or unusable streams); the
// session is built from that same description. Only a Remote without one is
// classed by the first description of its first message that has any:
// rejected or held, unusable, or media of another kind as before.
struct RemoteChoice {
    uint32_t index = 0;
    ZnSdpMsg* msg = nullptr;
    ZnSdpMediaDescr* media = nullptr;
    velcor_call_remote use = VELCOR_CALL_REMOTE_USABLE;
};

RemoteChoice chooseRemote(ZnSdpMsgList* remote)
{
    RemoteChoice first;
    const uint32_t n = znSdpMsgListGetSize(remote);
    for (uint32_t i = 0; i < n; ++i) {
        ZnSdpMsg* msg = znSdpMsgListGetElement(remote, i);
        if (znSdpMsgGetNumOfMediaDescr(msg) == 0)
            continue;
        const int32_t selected = velcor_call_select_media(msg);
        if (selected >= 0)
            return RemoteChoice{i, msg, znSdpMsgGetMediaDescr(msg, static_cast<uint32_t>(selected)),
                                VELCOR_CALL_REMOTE_USABLE};
        if (first.msg == nullptr) {
            ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(msg, 0);
            first = RemoteChoice{i, msg, media, velcor_call_remote_of(msg, media)};
        }
    }
    return first;
}

void keepOnly(ZnSdpMsgList* list, uint32_t kept)
{
    while (znSdpMsgListGetSize(list) > kept + 1)
        znSdpMsgListRemoveElement(list, kept + 1);
    for (uint32_t i = 0; i < kept; ++i)
        znSdpMsgListRemoveElement(list, 0);
}

// Where the chosen Remote sends the call's media: its description's
// connection, else its message's, and the description's port.
struct FarEnd {
    const char* address = nullptr;
    uint16_t port = 0;
};

FarEnd farEndOf(const RemoteChoice& choice)
{
    if (choice.msg == nullptr)
        return {};
    const char* address = znSdpMediaDescrGetConnectionAddress(choice.media);
    if (address == nullptr || *address == '\0')
        address = znSdpMsgGetConnectionAddress(choice.msg);
    return {address != nullptr ? address : "", static_cast<uint16_t>(choice.media->port)};
}

// The audio description of a Remote the call's media can be sent to: the
// one the codec of the answer must agree with. Null for none.
ZnSdpMediaDescr* farAudio(const RemoteChoice& choice)
{
    return choice.use == VELCOR_CALL_REMOTE_USABLE && choice.media != nullptr &&
                   choice.media->mediaType == znSdpKwAudio
               ? choice.media
               : nullptr;
}

void refuse(ZnMdmError* error, const char* text)
{
    VELCOR_LOG_ERROR("%s", text);
    if (error != nullptr)
        znMdmErrorSet(error, 0, text);
}

// The Local the call's media follow: a new answer written from an offer, or
// the one the stream keeps.
struct Answer {
    Answer() { znSdpMsgConstructA(&written, &znDefaultAlloc); }
    ~Answer() { znSdpMsgDestruct(&written); }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;

    ZnSdpMsg written;
    bool wrote = false;
    ZnSdpMsg* offer = nullptr;        // the offer written from
    uint32_t codeMode = UINT32_MAX;   // of what it answers; UINT32_MAX for none
    ZnSdpMediaDescr* audio = nullptr; // its audio description, which the IP line's codec follows
};

int writeAnswer(Answer* answer, ZnSdpMsg* offer, const RtpLinkPick& pick, const ZnRtpLink* link)
{
    if (RtpLinkWriteAnswer(offer, pick, link->localAddr, link->localPort, &answer->written, &answer->codeMode) == 0)
        return 0;
    answer->wrote = true;
    answer->offer = offer;
    const velcor_media_codec* codec = nullptr;
    answer->audio = RtpLinkAnswerAudio(&answer->written, &codec);
    return 1;
}

// The answer of the request, decided before anything changes. A Local offer
// is answered from its first message with a codec the gateway takes that
// far (the Remote given or in place) lists too. With no Local, the answer
// kept stays while far lists its codec; otherwise another codec of the
// offer last answered that far lists is answered instead. 1, or 0 refused.
int planAnswer(ZnRtpLink* link, ZnSdpMsgList* local, ZnSdpMsgList* kept, ZnSdpMediaDescr* far, bool remoteGiven,
               Answer* answer, ZnMdmError* error)
{
    if (local != nullptr) {
        VELCOR_LOG_DEBUG("Update local SDP infomation");
        bool takeable = false;
        for (uint32_t i = 0; i < znSdpMsgListGetSize(local); ++i) {
            ZnSdpMsg* offer = znSdpMsgListGetElement(local, i);
            RtpLinkPick pick;
            if (RtpLinkPickCodec(offer, far, &pick))
                return writeAnswer(answer, offer, pick, link);
            VELCOR_LOG_WARNING("local SDP offers no supported payload");
            takeable = takeable || (far != nullptr && RtpLinkPickCodec(offer, nullptr, &pick));
        }
        refuse(error, takeable ? kNoSharedCodec : kNoCodec);
        return 0;
    }
    if (kept == nullptr || znSdpMsgListGetSize(kept) == 0)
        return 1;
    const velcor_media_codec* answered = nullptr;
    answer->audio = RtpLinkAnswerAudio(znSdpMsgListGetElement(kept, 0), &answered);
    if (!remoteGiven || far == nullptr || answered == nullptr || velcor_media_format_find(far, answered, nullptr))
        return 1;
    RtpLinkPick pick;
    if (link->hasOffer == 0 || !RtpLinkPickCodec(&link->offer, far, &pick) || pick.codec == nullptr) {
        refuse(error, kNoSharedCodec);
        return 0;
    }
    VELCOR_LOG_INFO("the remote moves the call to payload %d", static_cast<int>(pick.payload));
    return writeAnswer(answer, &link->offer, pick, link);
}

// The new answer goes to the stream's Local (the list the request gave, else
// the one it keeps) and into the reply; its offer is remembered.
void storeAnswer(ZnRtpLink* link, ZnMdmMediaStreamInfo* info, ZnSdpMsgList* local, ZnSdpMsgList* kept,
                 const Answer& answer, int line)
{
    if (answer.offer != &link->offer && znSdpMsgCopy(&link->offer, answer.offer) != nullptr)
        link->hasOffer = 1;
    ZnSdpMsgList* target = local != nullptr ? local : kept;
    znSdpMsgListClear(target);
    znSdpMsgListAddElement(target, &answer.written);
    // A Local the request did not give is answered all the same: it changed.
    info->localDescr = target;
    znMdmMediaStreamInfoSetReportLocalDescr(info);
    if (answer.codeMode != UINT32_MAX && tavgw_line_is_valid(line))
        g_tavgw_port_code_mode[line] = answer.codeMode;
}

// The call's session from sessionRemote, when given, opened in the ways,
// then the call's IP line put where the ways want it. -1 when the media
// processor refused a step: the call's session and ways are as they were;
// else velcor_call_set_ways's answer (1: the IP line was opened anew).
int carryOut(velcor_call* call, ZnSdpMsgList* sessionRemote, ZnSdpMediaDescr* answer, uint32_t ways)
{
    if (call == nullptr)
        return sessionRemote != nullptr ? -1 : 0;
    const uint32_t before = call->ways;
    call->ways = ways;
    if (sessionRemote != nullptr && tavgw_call_media_channel_update(call, sessionRemote, answer) != 0) {
        VELCOR_LOG_ERROR("Create Call Failed!");
        // The session the call had came back in the bridge the new ways
        // want: back to where its own ways had it.
        velcor_call_set_ways(call, before);
        call->ways = before;
        return -1;
    }
    call->ways = before;
    return velcor_call_set_ways(call, ways);
}

// What the fax call type asks of a Remote given without a Local.
void reportFaxOffer(ZnMdmMediaStreamInfo* info)
{
    if (CALLFAXTYPE.load() == 0)
        return;
    const velcor_config_ref config = velcor_config_get_active();
    const velcor_config_str& bind = config->device_to_bind;
    if (bind.ptr != nullptr && std::strcmp(bind.ptr, "disable") == 0) {
        VELCOR_LOG_INFO("do not set local stream descriptor report flag");
    } else {
        VELCOR_LOG_INFO("set local stream descriptor report flag");
        znMdmMediaStreamInfoSetReportLocalDescr(info);
    }
}

// The network jitter (nt/jit) of these LocalControl parameters, when they
// carry one, set on the IP line of the link's call.
void applyNetworkJitter(const ZnRtpLink* link, const ZnMegacoParameterList* parameters)
{
    const velcor_call* call = velcor_call_find_by_name(link->rtp_mame);
    if (call == nullptr || call->session == nullptr || parameters == nullptr)
        return;
    const int32_t ipLine = velcor_media_session_get_line_id(call->session);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstruct(&name, "nt", "jit");
    const ZnMegacoParameterValue* value = znMegacoParameterListGet(parameters, &name);
    znMegacoPackageItemDestruct(&name);
    const char* text = value != nullptr ? znMegacoParameterValueGetValue(value) : nullptr;
    if (text == nullptr || ipLine == TAVGW_NO_LINE)
        return;
    if (velcor_media_set_ntjit(ipLine, text) == 0)
        VELCOR_LOG_DEBUG("success set nt/jit to ip_line_id %d ,ntjit is %s\n", ipLine, text);
    else
        VELCOR_LOG_WARNING("error to set nt/jit to ip_line_id %d ,ntjit is %s\n", ipLine, text);
}

}  // namespace

int znRtpLinkProcessMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, uint32_t ways,
                          ZnMdmError* error)
{
    ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (info == nullptr || link == nullptr)
        return 0;
    // The codec the answer picks is the one the session opens.
    const velcor_media_hold hold;
    ZnSdpMsgList* local = znMdmMediaStreamInfoGetLocalDescr(info);
    ZnSdpMsgList* remote = znMdmMediaStreamInfoGetRemoteDescr(info);
    const RemoteChoice choice = remote != nullptr ? chooseRemote(remote) : RemoteChoice{};
    // Refused before anything changes: a call in progress keeps its media as
    // they were.
    if (choice.use == VELCOR_CALL_REMOTE_UNUSABLE) {
        const char* address = znSdpMediaDescrGetConnectionAddress(choice.media);
        VELCOR_LOG_ERROR("remote address %s port %d is not one media can be sent to",
                         address != nullptr ? address : "", static_cast<int>(choice.media->port));
        return 0;
    }
    const FarEnd farEnd = farEndOf(choice);
    if (farEnd.address != nullptr && std::strlen(farEnd.address) >= sizeof link->remoteAddr) {
        VELCOR_LOG_ERROR("remote address does not fit: %s", farEnd.address);
        return 0;
    }
    // What the stream keeps, for a request that gives only one side.
    const ZnMegacoStreamDescriptor* stored = stream != nullptr ? znMdmMediaStreamGetDescriptor(stream) : nullptr;
    ZnSdpMsgList* kept = stored != nullptr && local == nullptr && znMegacoStreamDescriptorIsLocalSet(stored)
                             ? znMegacoStreamDescriptorGetLocalList(stored)
                             : nullptr;
    ZnSdpMsgList* inPlace = stored != nullptr && remote == nullptr && znMegacoStreamDescriptorIsRemoteSet(stored)
                                ? znMegacoStreamDescriptorGetRemoteList(stored)
                                : nullptr;
    const RemoteChoice placed = inPlace != nullptr ? chooseRemote(inPlace) : RemoteChoice{};
    Answer answer;
    if (planAnswer(link, local, kept, farAudio(remote != nullptr ? choice : placed), remote != nullptr, &answer,
                   error) == 0)
        return 0;

    // The steps on the devices, each changing nothing when it fails, and
    // all of them before anything the request keeps: the call's session
    // follows a usable Remote, or a new answer to the Remote in place, and
    // the call's IP line passes the ways asked for.
    velcor_call* call = velcor_call_find_by_name(znMdmTermGetId(term));
    ZnSdpMsgList* sessionRemote = nullptr;
    if (remote != nullptr && choice.msg != nullptr && choice.use == VELCOR_CALL_REMOTE_USABLE) {
        keepOnly(remote, choice.index);
        sessionRemote = remote;
    } else if (answer.wrote && placed.use == VELCOR_CALL_REMOTE_USABLE && placed.msg != nullptr && call != nullptr &&
               call->session != nullptr) {
        sessionRemote = inPlace;
    }
    const int carried = carryOut(call, sessionRemote, answer.audio, ways);
    if (carried < 0)
        return 0;

    const int line = phoneLineOfContext(term);
    if (answer.wrote)
        storeAnswer(link, info, local, kept, answer, line);
    if (remote != nullptr) {
        VELCOR_LOG_DEBUG("Update remote SDP infomation");
        if (choice.msg != nullptr)
            RtpLinkSetRemote(link, farEnd.address, farEnd.port);
        if (local == nullptr && !answer.wrote)
            reportFaxOffer(info);
        if (choice.use == VELCOR_CALL_REMOTE_NO_MEDIA) {
            // A rejected or held stream: nothing may be sent, so the call
            // keeps no IP line until a Remote it can send to comes.
            VELCOR_LOG_INFO("remote %s:%u takes no media: the call's media session closes", link->remoteAddr,
                            static_cast<unsigned>(link->remotePort));
            velcor_call_media_session_close(call);
        }
    }
    if (sessionRemote != nullptr && tavgw_line_is_valid(line)) {
        if (velcor_call_join_locall_call(call, line) != 0) {
            VELCOR_LOG_ERROR("Add phy line %d Failed!", line);
            return 0;
        }
        VELCOR_LOG_DEBUG("Add phy line %d Success!", line);
    }
    if (tavgw_line_is_valid(line))
        g_tavgw_pots_line[line].pots_state = MEGACO_PORT_CONNECTED;
    // An IP line opened anew for the ways is programmed from the
    // configuration: the stream's own jitter is set on it again.
    const ZnMegacoParameterList* jitter = znMdmMediaStreamInfoGetParameters(info);
    if (jitter == nullptr && carried == 1 && stream != nullptr)
        jitter = znMegacoStreamDescriptorGetLocalControlParameters(stream->descriptor);
    applyNetworkJitter(link, jitter);
    return 1;
}
