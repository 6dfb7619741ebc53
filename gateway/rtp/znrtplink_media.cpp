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
#include <cstdlib>
#include <cstring>
#include <memory>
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
// holds none, or the termination is in no context. Its call state is the
// request's to change once the join holds. (Taking line 0 then would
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

// The configuration the link's call was made with, which every step of the
// call follows whatever a reread put in force since; the one the thread
// reads for a link without a call.
velcor_config_ref configOf(const ZnRtpLink* link)
{
    const velcor_call* call = velcor_call_find_by_name(link->rtp_mame);
    return call != nullptr ? call->config : velcor_config_get_active();
}

int writeAnswer(Answer* answer, ZnSdpMsg* offer, const RtpLinkPick& pick, const ZnRtpLink* link)
{
    if (RtpLinkWriteAnswer(offer, pick, link->localAddr, link->localPort, *configOf(link), &answer->written,
                           &answer->codeMode) == 0)
        return 0;
    answer->wrote = true;
    answer->offer = offer;
    const velcor_media_codec* codec = nullptr;
    answer->audio = RtpLinkAnswerAudio(&answer->written, &codec);
    return 1;
}

// Why no answer could be planned: no codec the gateway takes, none far
// lists too, or a refusal already said.
enum class Unplanned { None, NoCodec, NoSharedCodec, Refused };

// The answer of the request, decided before anything changes. A Local offer
// is answered from its first message with a codec the gateway takes that
// far (the Remote given or in place) lists too. With no Local, the answer
// kept stays while far lists its codec; otherwise another codec of the
// offer last answered that far lists is answered instead.
Unplanned planAnswer(ZnRtpLink* link, ZnSdpMsgList* local, ZnSdpMsgList* kept, ZnSdpMediaDescr* far,
                     bool remoteGiven, Answer* answer)
{
    if (local != nullptr) {
        VELCOR_LOG_DEBUG("Update local SDP infomation");
        bool takeable = false;
        for (uint32_t i = 0; i < znSdpMsgListGetSize(local); ++i) {
            ZnSdpMsg* offer = znSdpMsgListGetElement(local, i);
            RtpLinkPick pick;
            if (RtpLinkPickCodec(offer, far, &pick))
                return writeAnswer(answer, offer, pick, link) != 0 ? Unplanned::None : Unplanned::Refused;
            VELCOR_LOG_WARNING("local SDP offers no supported payload");
            takeable = takeable || (far != nullptr && RtpLinkPickCodec(offer, nullptr, &pick));
        }
        return takeable ? Unplanned::NoSharedCodec : Unplanned::NoCodec;
    }
    if (kept == nullptr || znSdpMsgListGetSize(kept) == 0)
        return Unplanned::None;
    const velcor_media_codec* answered = nullptr;
    answer->audio = RtpLinkAnswerAudio(znSdpMsgListGetElement(kept, 0), &answered);
    if (!remoteGiven || far == nullptr || answered == nullptr || velcor_media_format_find(far, answered, nullptr))
        return Unplanned::None;
    RtpLinkPick pick;
    if (link->hasOffer == 0 || !RtpLinkPickCodec(&link->offer, far, &pick) || pick.codec == nullptr)
        return Unplanned::NoSharedCodec;
    VELCOR_LOG_INFO("the remote moves the call to payload %d", static_cast<int>(pick.payload));
    return writeAnswer(answer, &link->offer, pick, link) != 0 ? Unplanned::None : Unplanned::Refused;
}

// Whether the description lists a codec the gateway takes: what a far end
// needs when there is no Local to share one with.
bool listsCodec(ZnSdpMediaDescr* media)
{
    for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfFormats(media); ++i) {
        uint32_t payload = 0;
        if (velcor_media_format_codec(media, i, &payload) != nullptr)
            return true;
    }
    return false;
}

// The answer of the request and the Remote alternative it is made against:
// the first message of far (the Remote given or in place) with a usable
// description that shares a codec with the Local (with no Local at all, that
// lists a codec the gateway takes); *choice becomes it. A Remote without a
// usable description is answered against *choice as classed. 1, or 0 refused (error
// set) when no alternative will do.
int planAgainst(ZnRtpLink* link, ZnSdpMsgList* local, ZnSdpMsgList* kept, ZnSdpMsgList* far, bool remoteGiven,
                RemoteChoice* choice, std::unique_ptr<Answer>* answer, ZnMdmError* error)
{
    Unplanned why = Unplanned::None;
    bool tried = false;
    const bool anyLocal = local != nullptr || (kept != nullptr && znSdpMsgListGetSize(kept) > 0);
    const uint32_t n = far != nullptr && choice->use == VELCOR_CALL_REMOTE_USABLE ? znSdpMsgListGetSize(far) : 0;
    for (uint32_t i = 0; i < n; ++i) {
        ZnSdpMsg* msg = znSdpMsgListGetElement(far, i);
        const int32_t selected = velcor_call_select_media(msg);
        if (selected < 0)
            continue;
        tried = true;
        const RemoteChoice alternative{i, msg, znSdpMsgGetMediaDescr(msg, static_cast<uint32_t>(selected)),
                                       VELCOR_CALL_REMOTE_USABLE};
        auto attempt = std::make_unique<Answer>();
        Unplanned result = planAnswer(link, local, kept, alternative.media, remoteGiven, attempt.get());
        if (result == Unplanned::None && !anyLocal && !listsCodec(alternative.media))
            result = Unplanned::NoCodec;
        if (result == Unplanned::None) {
            *choice = alternative;
            *answer = std::move(attempt);
            return 1;
        }
        VELCOR_LOG_INFO("remote alternative %u is not taken", i);
        why = why == Unplanned::None || result == Unplanned::NoSharedCodec ? result : why;
    }
    if (!tried) {
        *answer = std::make_unique<Answer>();
        why = planAnswer(link, local, kept, farAudio(*choice), remoteGiven, answer->get());
        if (why == Unplanned::None)
            return 1;
    }
    if (why == Unplanned::NoCodec || why == Unplanned::NoSharedCodec)
        refuse(error, why == Unplanned::NoCodec ? kNoCodec : kNoSharedCodec);
    return 0;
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

// The network jitter (nt/jit) these LocalControl parameters carry; null for
// none.
const char* networkJitterOf(const ZnMegacoParameterList* parameters)
{
    if (parameters == nullptr)
        return nullptr;
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstruct(&name, "nt", "jit");
    const ZnMegacoParameterValue* value = znMegacoParameterListGet(parameters, &name);
    znMegacoPackageItemDestruct(&name);
    return value != nullptr ? znMegacoParameterValueGetValue(value) : nullptr;
}

// The steps of a request on the media processor, each one the call can
// undo: the jitter the request sets, the call's session from sessionRemote
// (when given) opened in the ways, the call's IP line put where the ways
// want it, and the session closed for a Remote that takes no media. -1 when
// the media processor refused one.
int deviceSteps(velcor_call* call, const char* jitter, ZnSdpMsgList* sessionRemote, ZnSdpMediaDescr* answer,
                uint32_t ways, bool closeSession)
{
    if (call == nullptr)
        return sessionRemote != nullptr ? -1 : 0;
    if (jitter != nullptr && velcor_call_set_network_jitter(call, std::atoi(jitter)) != 0)
        return -1;
    if (sessionRemote != nullptr) {
        // Opened in the ways asked for, from the start.
        call->ways = ways;
        if (tavgw_call_media_channel_update(call, sessionRemote, answer) != 0) {
            VELCOR_LOG_ERROR("Create Call Failed!");
            return -1;
        }
    }
    if (velcor_call_set_ways(call, ways) < 0)
        return -1;
    if (closeSession) {
        // A rejected or held stream: nothing may be sent, so the call keeps
        // no IP line until a Remote it can send to comes.
        VELCOR_LOG_INFO("the remote takes no media: the call's media session closes");
        return velcor_call_media_session_close(call);
    }
    return 0;
}

// A refused request's undo. When the media processor refuses that too, the
// call is on no IP line (or on one it would not close, carrying nothing)
// rather than on what was refused, and the controller is told: the answer's
// error, and the termination's network failure (nt/netfail), which it hears
// where it asked for that event.
// 1 when the call was put back.
int undo(ZnMdmTerm* term, velcor_call* call, const velcor_call_saved& saved, ZnMdmError* error)
{
    if (velcor_call_restore(call, saved) == 0)
        return 1;
    VELCOR_LOG_ERROR("%s: the media processor refused the undo of a refused request", znMdmTermGetId(term));
    if (error != nullptr)
        znMdmErrorSet(error, ZN_MDM_ERR_NOT_PUT_BACK, ZN_MDM_TEXT_NOT_PUT_BACK);
    ZnMegacoParameterList parameters;
    znMegacoParameterListConstruct(&parameters);
    ZnMegacoParameterValue cause;
    znMegacoParameterValueConstruct(&cause, "media processor refused the undo");
    znMegacoParameterListSetByName(&parameters, "cs", &cause);
    znMegacoParameterValueDestruct(&cause);
    znMdmTermProcessEvent(term, "nt", "netfail", nullptr, &parameters);
    znMegacoParameterListDestruct(&parameters);
    return 0;
}

// What a later step of a request that may still be refused needs to put
// the call back: its media, and what the link keeps of the stream.
struct SavedMedia {
    velcor_call_saved call;
    char remoteAddr[ZN_RTP_LINK_ADDR_SIZE];
    uint16_t remotePort;
    uint32_t hasRemote;
    uint32_t mode;
    ZnSdpMsg offer;
    uint32_t hasOffer;
};

// What the fax call type asks of a Remote given without a Local.
void reportFaxOffer(ZnMdmMediaStreamInfo* info, const ZnRtpLink* link)
{
    if (CALLFAXTYPE.load() == 0)
        return;
    const velcor_config_ref config = configOf(link);
    const velcor_config_str& bind = config->device_to_bind;
    if (bind.ptr != nullptr && std::strcmp(bind.ptr, "disable") == 0) {
        VELCOR_LOG_INFO("do not set local stream descriptor report flag");
    } else {
        VELCOR_LOG_INFO("set local stream descriptor report flag");
        znMdmMediaStreamInfoSetReportLocalDescr(info);
    }
}

}  // namespace

int znRtpLinkProcessMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, uint32_t ways,
                          ZnMdmError* error)
{
    ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (info == nullptr || link == nullptr)
        return 0;
    // The codec the answer picks is the one the session opens, both from
    // the table the call was made with.
    const velcor_media_hold hold(link->codecs);
    ZnSdpMsgList* local = znMdmMediaStreamInfoGetLocalDescr(info);
    ZnSdpMsgList* remote = znMdmMediaStreamInfoGetRemoteDescr(info);
    RemoteChoice choice = remote != nullptr ? chooseRemote(remote) : RemoteChoice{};
    // Refused before anything changes: a call in progress keeps its media as
    // they were.
    if (choice.use == VELCOR_CALL_REMOTE_UNUSABLE) {
        const char* address = znSdpMediaDescrGetConnectionAddress(choice.media);
        VELCOR_LOG_ERROR("remote address %s port %d is not one media can be sent to",
                         address != nullptr ? address : "", static_cast<int>(choice.media->port));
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
    RemoteChoice placed = inPlace != nullptr ? chooseRemote(inPlace) : RemoteChoice{};
    std::unique_ptr<Answer> answer;
    if (planAgainst(link, local, kept, remote != nullptr ? remote : inPlace, remote != nullptr,
                    remote != nullptr ? &choice : &placed, &answer, error) == 0)
        return 0;
    const FarEnd farEnd = farEndOf(choice);
    if (farEnd.address != nullptr && std::strlen(farEnd.address) >= sizeof link->remoteAddr) {
        VELCOR_LOG_ERROR("remote address does not fit: %s", farEnd.address);
        return 0;
    }

    // The steps on the devices, each changing nothing when it fails, and
    // all of them before anything the request keeps: the call's session
    // follows a usable Remote, or a new answer to the Remote in place, and
    // the call's IP line passes the ways asked for.
    velcor_call* call = velcor_call_find_by_name(znMdmTermGetId(term));
    ZnSdpMsgList* sessionRemote = nullptr;
    if (remote != nullptr && choice.msg != nullptr && choice.use == VELCOR_CALL_REMOTE_USABLE) {
        keepOnly(remote, choice.index);
        sessionRemote = remote;
    } else if (answer->wrote && placed.use == VELCOR_CALL_REMOTE_USABLE && placed.msg != nullptr && call != nullptr &&
               call->session != nullptr) {
        sessionRemote = inPlace;
    }
    const velcor_call_saved saved = velcor_call_save(call);
    const bool closeSession = remote != nullptr && choice.use == VELCOR_CALL_REMOTE_NO_MEDIA;
    if (deviceSteps(call, networkJitterOf(znMdmMediaStreamInfoGetParameters(info)), sessionRemote, answer->audio,
                    ways, closeSession) != 0) {
        undo(term, call, saved, error);
        return 0;
    }
    // A line of the context that is not in the call yet joins it: the last
    // step that can be refused.
    const int line = phoneLineOfContext(term);
    if (sessionRemote != nullptr && tavgw_line_is_valid(line) && call->acc_id != line) {
        if (velcor_call_join_locall_call(call, line) != 0) {
            VELCOR_LOG_ERROR("Add phy line %d Failed!", line);
            undo(term, call, saved, error);
            return 0;
        }
        VELCOR_LOG_DEBUG("Add phy line %d Success!", line);
    }

    if (answer->wrote)
        storeAnswer(link, info, local, kept, *answer, line);
    if (remote != nullptr) {
        VELCOR_LOG_DEBUG("Update remote SDP infomation");
        if (choice.msg != nullptr)
            RtpLinkSetRemote(link, farEnd.address, farEnd.port);
        if (local == nullptr && !answer->wrote)
            reportFaxOffer(info, link);
    }
    tavgw_line_set_state(line, MEGACO_PORT_CONNECTED);
    return 1;
}

void* znRtpLinkSaveMedia(ZnMdmTerm* term)
{
    const ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (link == nullptr)
        return nullptr;
    auto* saved = new SavedMedia{velcor_call_save(velcor_call_find_by_name(znMdmTermGetId(term))), {}, link->remotePort,
                                 link->hasRemote, link->mode, {}, link->hasOffer};
    std::memcpy(saved->remoteAddr, link->remoteAddr, sizeof saved->remoteAddr);
    znSdpMsgConstructA(&saved->offer, &znDefaultAlloc);
    if (link->hasOffer != 0 && znSdpMsgCopy(&saved->offer, &link->offer) == nullptr)
        saved->hasOffer = 0;
    return saved;
}

int znRtpLinkRestoreMedia(ZnMdmTerm* term, void* data, uint32_t restore, ZnMdmError* error)
{
    const std::unique_ptr<SavedMedia> saved(static_cast<SavedMedia*>(data));
    ZnRtpLink* link = znRtpLinkOfTerm(term);
    int result = 1;
    if (saved != nullptr && link != nullptr && restore != 0) {
        velcor_call* call = velcor_call_find_by_name(znMdmTermGetId(term));
        result = undo(term, call, saved->call, error);
        // The request's media told the context's line it is connected; a
        // line the call does not hold reads its hook again.
        const int line = phoneLineOfContext(term);
        if (tavgw_line_is_valid(line) && (call == nullptr || call->acc_id != line))
            tavgw_line_state_to_hook(line, MEGACO_PORT_CONNECTED);
        std::memcpy(link->remoteAddr, saved->remoteAddr, sizeof link->remoteAddr);
        link->remotePort = saved->remotePort;
        link->hasRemote = saved->hasRemote;
        link->mode = saved->mode;
        if (saved->hasOffer != 0 && znSdpMsgCopy(&link->offer, &saved->offer) != nullptr)
            link->hasOffer = 1;
    }
    if (saved != nullptr)
        znSdpMsgDestruct(&saved->offer);
    return result;
}
