#include "unitstate/tavgw_line.h"
#include "gateway/call/velcor_call.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/log/velcor_log.h"
#include "gateway/rtp/znrtplink.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"
#include "media/voice/velcor_media.h"

#include <cstring>
#include <strings.h>
#include <string>

namespace {

struct LineSearch {
    const velcor_config* config;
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

void setCodeMode(int line, uint32_t mode)
{
    if (tavgw_line_is_valid(line))
        g_tavgw_port_code_mode[line] = mode;
}

// Code mode of an audio payload; false for payloads without one.
bool codeModeOf(int32_t payload, uint32_t* mode)
{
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

bool offersT38(ZnSdpMsg* msg)
{
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(msg);
    for (uint32_t i = 0; i < n; ++i) {
        if (znSdpMsgGetMediaDescr(msg, i)->mediaType == znSdpKwImage)
            return true;
    }
    return false;
}

// The first offered payload, in the offer's order, that an enabled codec of
// the configuration carries; -1 for none.
int32_t choosePayload(ZnSdpMsg* msg, const velcor_config* config)
{
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(msg);
    for (uint32_t m = 0; m < n; ++m) {
        ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(msg, m);
        const uint32_t formats = znSdpMediaDescrGetNumOfFormats(media);
        for (uint32_t i = 0; i < formats; ++i) {
            int32_t payload = 0;
            if (RtpLinkPayloadAt(media, i, &payload) == 0)
                continue;
            for (const velcor_config_codec& codec : config->codecs) {
                if (codec.status == 1 && codec.payload_type == payload)
                    return payload;
            }
        }
    }
    return -1;
}

struct RememberedMedia {
    ZnSdpKeywordCode type;
    ZnSdpKeywordCode protocol;
    std::string otherProtocol;
};

ZnSdpMediaDescr* addMedia(ZnSdpMsg* msg, const RememberedMedia& m, uint16_t port)
{
    ZnSdpMediaDescr* media = znSdpMsgAddMediaDescr(msg, m.type, port, m.protocol);
    if (media != nullptr && !m.otherProtocol.empty())
        znSdpMediaDescrSetOtherProtocol(media, m.otherProtocol.c_str());
    return media;
}

enum class Rewrite { Done, Failed };

// Every media description rewritten onto the link's local port with only the
// chosen payload (audio) or "t38" (image); other descriptions are dropped.
Rewrite rewriteOffer(ZnSdpMsg* msg, int32_t payload, const ZnRtpLink* link, int line, const velcor_config* config)
{
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(msg);
    if (n > ZN_RTP_LINK_MAX_MEDIA) {
        VELCOR_LOG_ERROR("offer with %u media descriptions refused", n);
        return Rewrite::Failed;
    }
    RememberedMedia remembered[ZN_RTP_LINK_MAX_MEDIA];
    for (uint32_t i = 0; i < n; ++i) {
        ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(msg, i);
        remembered[i].type = media->mediaType;
        remembered[i].protocol = media->protocol;
        const char* other = znSdpMediaDescrGetOtherProtocol(media);
        remembered[i].otherProtocol = other != nullptr ? other : "";
    }
    // T.38 refused before anything is changed.
    for (uint32_t i = 0; i < n; ++i) {
        if (remembered[i].type == znSdpKwImage && config->t38_enable == 0) {
            VELCOR_LOG_ERROR("T.38 fax not enabled yet !");
            return Rewrite::Failed;
        }
    }
    znSdpMsgClearMediaDescr(msg);
    for (uint32_t i = 0; i < n; ++i) {
        if (remembered[i].type == znSdpKwAudio) {
            ZnSdpMediaDescr* media = addMedia(msg, remembered[i], link->localPort);
            if (media == nullptr)
                return Rewrite::Failed;
            znSdpMediaDescrAddPayloadNumber(media, payload);
            uint32_t mode = 0;
            if (codeModeOf(payload, &mode))
                setCodeMode(line, mode);
        } else if (remembered[i].type == znSdpKwImage) {
            ZnSdpMediaDescr* media = addMedia(msg, remembered[i], link->localPort);
            if (media == nullptr)
                return Rewrite::Failed;
            znSdpMediaDescrAddFormat(media, "t38");
            setCodeMode(line, TAVGW_CODE_MODE_T38);
        }
    }
    return Rewrite::Done;
}

void setLocalConnection(ZnSdpMsg* msg)
{
    const char* address = RtpLinkGetLocalIpAddr();
    ZnSdpConnection* connection = znSdpMsgGetConnection(msg);
    if (connection == nullptr)
        znSdpMsgSetConnection(msg, znSdpKwIn, znSdpKwIp4, address);
    else
        znStringAssign(&connection->address, address);
}

void keepOnly(ZnSdpMsgList* list, uint32_t kept)
{
    while (znSdpMsgListGetSize(list) > kept + 1)
        znSdpMsgListRemoveElement(list, kept + 1);
    for (uint32_t i = 0; i < kept; ++i)
        znSdpMsgListRemoveElement(list, 0);
}

// 1 done, 0 refused.
int processLocal(ZnMdmMediaStreamInfo* info, ZnSdpMsgList* local, const ZnRtpLink* link, int line)
{
    VELCOR_LOG_DEBUG("Update local SDP infomation");
    const velcor_config* config = velcor_config_get_active();
    while (znSdpMsgListGetSize(local) > 0) {
        ZnSdpMsg* msg = znSdpMsgListGetElement(local, 0);
        const bool t38 = offersT38(msg);
        int32_t payload = choosePayload(msg, config);
        if (payload < 0 && !t38) {
            VELCOR_LOG_WARNING("local SDP offers no supported payload");
            znSdpMsgListRemoveElement(local, 0);
            continue;
        }
        if (payload < 0)
            payload = 0;
        if (rewriteOffer(msg, payload, link, line, config) != Rewrite::Done)
            return 0;
        setLocalConnection(msg);
        znMdmMediaStreamInfoSetReportLocalDescr(info);
        keepOnly(local, 0);
        break;
    }
    return 1;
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

// The chosen message's address and port go to the link, and it becomes the
// list's only message. 0 when the address does not fit the link.
int takeRemote(ZnSdpMsgList* remote, const RemoteChoice& choice, ZnRtpLink* link)
{
    if (choice.msg == nullptr)
        return 1;
    const char* address = znSdpMediaDescrGetConnectionAddress(choice.media);
    if (address == nullptr || *address == '\0')
        address = znSdpMsgGetConnectionAddress(choice.msg);
    const uint16_t port = static_cast<uint16_t>(choice.media->port);
    if (RtpLinkSetRemote(link, address, port) == 0) {
        VELCOR_LOG_ERROR("remote address does not fit: %s", address != nullptr ? address : "");
        return 0;
    }
    keepOnly(remote, choice.index);
    return 1;
}

int processRemote(ZnMdmTerm* term, ZnMdmMediaStreamInfo* info, ZnSdpMsgList* remote, const RemoteChoice& choice,
                  ZnRtpLink* link, int line, bool hadLocal)
{
    VELCOR_LOG_DEBUG("Update remote SDP infomation");
    if (takeRemote(remote, choice, link) == 0)
        return 0;
    if (!hadLocal && CALLFAXTYPE.load() != 0) {
        const velcor_config_str& bind = velcor_config_get_active()->device_to_bind;
        if (bind.ptr != nullptr && std::strcmp(bind.ptr, "disable") == 0) {
            VELCOR_LOG_INFO("do not set local stream descriptor report flag");
        } else {
            VELCOR_LOG_INFO("set local stream descriptor report flag");
            znMdmMediaStreamInfoSetReportLocalDescr(info);
        }
    }
    velcor_call* call = velcor_call_find_by_name(znMdmTermGetId(term));
    if (choice.use == VELCOR_CALL_REMOTE_NO_MEDIA) {
        // A rejected or held stream: nothing may be sent, so the call keeps
        // no IP line until a Remote it can send to comes.
        VELCOR_LOG_INFO("remote %s:%u takes no media: the call's media session closes", link->remoteAddr,
                        static_cast<unsigned>(link->remotePort));
        velcor_call_media_session_close(call);
        return 1;
    }
    if (tavgw_call_media_channel_update(call, remote) != 0) {
        VELCOR_LOG_ERROR("Create Call Failed!");
        return 0;
    }
    if (!tavgw_line_is_valid(line)) {
        VELCOR_LOG_DEBUG("no phone line in the context yet");
        return 1;
    }
    if (velcor_call_join_locall_call(call, line) != 0) {
        VELCOR_LOG_ERROR("Add phy line %d Failed!", line);
        return 0;
    }
    VELCOR_LOG_DEBUG("Add phy line %d Success!", line);
    return 1;
}

}  // namespace

void znRtpLinkApplyNetworkJitter(const ZnRtpLink* link, const ZnMegacoParameterList* parameters)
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

int znRtpLinkProcessMedia(ZnMdmTerm* term, ZnMdmMediaStreamInfo* info)
{
    ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (info == nullptr || link == nullptr)
        return 0;
    ZnSdpMsgList* local = znMdmMediaStreamInfoGetLocalDescr(info);
    ZnSdpMsgList* remote = znMdmMediaStreamInfoGetRemoteDescr(info);
    const RemoteChoice choice = remote != nullptr ? chooseRemote(remote) : RemoteChoice{};
    if (choice.use == VELCOR_CALL_REMOTE_UNUSABLE) {
        // Refused before anything changes: a call in progress keeps its
        // media as they were.
        const char* address = znSdpMediaDescrGetConnectionAddress(choice.media);
        VELCOR_LOG_ERROR("remote address %s port %d is not one media can be sent to",
                         address != nullptr ? address : "", static_cast<int>(choice.media->port));
        return 0;
    }
    const int line = phoneLineOfContext(term);
    RtpLinkSetMode(link, znMdmMediaStreamInfoGetMode(info));
    if (local != nullptr && processLocal(info, local, link, line) == 0)
        return 0;
    if (remote != nullptr && processRemote(term, info, remote, choice, link, line, local != nullptr) == 0)
        return 0;
    if (tavgw_line_is_valid(line))
        g_tavgw_pots_line[line].pots_state = MEGACO_PORT_CONNECTED;
    znRtpLinkApplyNetworkJitter(link, znMdmMediaStreamInfoGetParameters(info));
    return 1;
}
