#include "gateway/call/velcor_call.h"
#include "gateway/call/velcor_call_lock.h"
#include "gateway/call/velcor_call_pair.h"
#include "gateway/call/velcor_call_ways.h"

#include "unitstate/tavgw_line.h"
#include "gateway/config/tavgw_text.h"
#include "gateway/log/velcor_log.h"
#include "media/mmp/mmp_cmd.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_port.h"
#include "media/voice/velcor_media_settings.h"
#include "sdp/znsdpmedia.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool isSavp(ZnSdpMediaDescr* media)
{
    const char* other = znSdpMediaDescrGetOtherProtocol(media);
    return other != nullptr && std::strcmp(other, "RTP/SAVP") == 0;
}

// Whether every stream is one a session can run: an audio stream with the
// codec it names (other streams build records without one).
bool runnable(const velcor_media_session_info& info)
{
    if (info.stream_count > VELCOR_MEDIA_SESSION_LINES)
        return false;
    for (uint32_t i = 0; i < info.stream_count; ++i) {
        const velcor_media_codec_info& codec = info.streams[i].codec;
        if (codec.encoding_name.ptr == nullptr ||
            velcor_media_codec_find_format(&codec.encoding_name, info.streams[i].rx_pt) == nullptr)
            return false;
    }
    return true;
}

// Whether a session opened from running has the IP line info asks for: the
// same streams, in the same direction, on the same local port. The streams
// compare byte for byte, so any difference, even in what no field reads,
// counts as one. The phone line's own settings reach the IP line when the
// line joins the call, whichever record it was opened from.
bool runs(const velcor_media_session_info& running, const velcor_media_session_info& info)
{
    return running.stream_count == info.stream_count && running.ip_direction == info.ip_direction &&
           running.rtp_index == info.rtp_index && running.local_call == info.local_call &&
           std::memcmp(running.streams, info.streams, sizeof info.streams) == 0;
}

// The call's session, with the IP line the media processor's event thread
// reads for it: that thread never reads the session, which a command
// worker closes and frees outside the line lock.
void setSession(velcor_call* call, velcor_media_session* session)
{
    call->session = session;
    std::atomic_ref<int32_t>(call->ip_line).store(session != nullptr ? velcor_media_session_get_line_id(session) : 0);
}

// The network jitter the controller set, on the call's IP line.
int setJitter(const velcor_call* call)
{
    if (call->has_nt_jit == 0 || call->session->info.local_call >= 0)
        return 0;
    const int32_t ipLine = velcor_media_session_get_line_id(call->session);
    return velcor_media_set_ntjit(ipLine, std::to_string(call->nt_jit).c_str()) == 0 ? 0 : -1;
}

// The call's session from info, running the call's network jitter, its IP
// line in the call's bridge while the call's ways pass any media; false
// when the media processor refuses any of it: an IP line outside the bridge
// would carry nothing of what was answered. The call is then left with no
// session, or, where the media processor refused to close the new line too,
// with that one.
bool startSession(velcor_call* call, const velcor_media_session_info* info)
{
    // Its codecs from the call's own table, on every path that opens it (a
    // request, its put-back, a new direction): a reread since the call was
    // made may have taken them out of the table in force.
    const velcor_media_hold hold(call->codecs.get());
    velcor_media_session* unclosed = nullptr;
    setSession(call, velcor_media_session_create(info, &unclosed));
    call->ip_bridged = 0;
    if (call->session == nullptr) {
        setSession(call, unclosed);
        return false;
    }
    if (setJitter(call) != 0) {
        velcor_call_media_session_close(call);
        return false;
    }
    if (velcor_call_ip_line_bridged(call) && velcor_call_ip_line_join(call) != 0) {
        velcor_call_media_session_close(call);
        return false;
    }
    return true;
}

// The call's IP line closed for an undo: out of the bridge first where the
// media processor lets it go, but never joined again, so a line it will not
// close stays the call's carrying nothing between its phone line and the
// far end it was refused for. 0, or -1 for that line.
int dropSession(velcor_call* call)
{
    if (call->session == nullptr)
        return 0;
    if (velcor_call_ip_line_leave(call) != 0)
        VELCOR_LOG_ERROR("call %s: the media processor keeps its IP line in the bridge", call->name);
    if (velcor_media_session_close(call->session) != 0) {
        VELCOR_LOG_ERROR("call %s: the media processor keeps an IP line the undo closes", call->name);
        return -1;
    }
    setSession(call, nullptr);
    call->ip_bridged = 0;
    return 0;
}

// The saved session opened in place of whatever the call runs, with nothing
// to fall back on: what the call runs is what a refused request left. 0, or
// -1 with the call on no IP line, or on one the media processor would not
// close (kept for the call's end).
int putBack(velcor_call* call, const velcor_call_saved& saved)
{
    if (dropSession(call) != 0)
        return -1;
    if (!startSession(call, saved.info.get())) {
        VELCOR_LOG_ERROR("call %s: the media processor refused its saved session: it has no IP line", call->name);
        return -1;
    }
    call->session->start_time = saved.started;
    return 0;
}

}  // namespace

int32_t velcor_call_select_media(ZnSdpMsg* remote)
{
    int32_t selected = -1;
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(remote);
    for (uint32_t i = 0; i < n; ++i) {
        ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(remote, i);
        if (media->mediaType != znSdpKwAudio || velcor_call_remote_of(remote, media) != VELCOR_CALL_REMOTE_USABLE)
            continue;
        const bool avp = media->protocol == znSdpKwRtpAvp;
        if (!avp && !isSavp(media))
            continue;
        if (selected < 0 || avp)
            selected = static_cast<int32_t>(i);
    }
    return selected;
}

velcor_call_remote velcor_call_remote_of(ZnSdpMsg* msg, ZnSdpMediaDescr* media)
{
    if (media->port == 0)
        return VELCOR_CALL_REMOTE_NO_MEDIA;
    if (media->port < 0 || media->port > 65535)
        return VELCOR_CALL_REMOTE_UNUSABLE;
    const ZnSdpConnection* connection =
        media->common.connection != nullptr ? media->common.connection : znSdpMsgGetConnection(msg);
    // The media processor sends only to IPv4 addresses: any other text would
    // leave its IP line sending to 0.0.0.0.
    if (connection == nullptr || connection->netType != znSdpKwIn || connection->addrType != znSdpKwIp4 ||
        !tavgw_text_is_ipv4(connection->address))
        return VELCOR_CALL_REMOTE_UNUSABLE;
    return std::strcmp(connection->address, "0.0.0.0") == 0 ? VELCOR_CALL_REMOTE_NO_MEDIA : VELCOR_CALL_REMOTE_USABLE;
}

int velcor_call_media_channel_deinit(velcor_call* call)
{
    VELCOR_LOG_DEBUG("%s", __func__);
    // Every step is tried whatever the one before it did; what the media
    // processor refuses stays in the record.
    int result = 0;
    if (call->conf_slot >= 0 && call->session != nullptr && call->ip_bridged != 0) {
        if (velcor_media_conf_bridge_leave(call->conf_slot, velcor_media_session_get_line_id(call->session)) == 0)
            call->ip_bridged = 0;
        else
            result = -1;
    }
    if (call->conf_slot >= 0) {
        if (velcor_media_conf_bridge_destroy(call->conf_slot) == 0) {
            call->conf_slot = -1;
            call->ip_bridged = 0;
        } else {
            result = -1;
        }
    }
    if (call->session != nullptr) {
        if (velcor_media_session_close(call->session) == 0) {
            setSession(call, nullptr);
            call->ip_bridged = 0;
        } else {
            result = -1;
        }
    }
    call->media_status = 0;
    if (result != 0)
        VELCOR_LOG_ERROR("call %d: the media processor keeps part of its media", static_cast<int>(call->index));
    return result;
}

int velcor_call_media_channel_init(velcor_call* call, uint32_t, ZnSdpMsg* remote, int* status)
{
    VELCOR_LOG_DEBUG("%s", __func__);
    call->media_index = remote == nullptr ? 0 : velcor_call_select_media(remote);
    if (call->media_index >= 0) {
        VELCOR_LOG_DEBUG("Media index %d selected for call %d", call->media_index, static_cast<int>(call->index));
        return 0;
    }
    if (status != nullptr)
        *status = VELCOR_CALL_NOT_ACCEPTABLE;
    velcor_call_media_channel_deinit(call);
    return VELCOR_CALL_NOT_ACCEPTABLE;
}

int tavgw_call_media_channel_update(velcor_call* call, ZnSdpMsgList* remote, ZnSdpMediaDescr* answer)
{
    VELCOR_LOG_DEBUG("%s", __func__);
    if (call == nullptr) {
        VELCOR_LOG_ERROR("call=NULL");
        return -1;
    }
    // The codecs checked are those the session opens with: the call's own.
    const velcor_media_hold hold(call->codecs.get());
    // The records are large (32 stream records): not on the worker's stack.
    auto info = std::make_unique<velcor_media_session_info>();
    std::memset(info.get(), 0, sizeof *info);
    // The session sends to the description the classification of the Remote
    // looked at, wherever it stands in its message. Everything the new
    // session needs is checked before the old one goes.
    if (velcor_media_session_info_from_sdp_choosing(info.get(), remote, velcor_call_select_media, answer) < 0 ||
        !runnable(*info)) {
        VELCOR_LOG_ERROR("unable to create session info from sdp");
        return -1;
    }
    VELCOR_LOG_DEBUG("remote_acc_id: %d", call->remote_acc_id);
    info->phone_line = call->acc_id;
    info->local_call = call->remote_acc_id;
    info->spare = static_cast<uint32_t>(call->acc_id);
    info->rtp_index = static_cast<int32_t>(call->rtp_idx);
    info->local = call->local;
    info->jitter = call->jitter;
    info->config = call->config.get();
    info->ip_direction = velcor_call_ip_direction(call);
    VELCOR_LOG_DEBUG("phy_line acc_id: %d", call->acc_id);
    // A session that runs these streams already goes on: opening its IP line
    // anew would cut the call's audio, start its packet counts again and end
    // what the media processor set on it alone (a fax's mode).
    if (call->session != nullptr && runs(call->session->info, *info))
        return 0;
    return velcor_call_media_session_replace(call, info.get());
}

int velcor_call_media_session_replace(velcor_call* call, const velcor_media_session_info* info)
{
    std::unique_ptr<velcor_media_session_info> old;
    timeval started{};
    if (call->session != nullptr) {
        old = std::make_unique<velcor_media_session_info>(call->session->info);
        old->phone_line = call->acc_id;
        started = call->session->start_time;
        // Closed first: the new line takes its local port.
        if (velcor_call_media_session_close(call) != 0)
            return -1;
    }
    if (startSession(call, info))
        return 0;
    VELCOR_LOG_ERROR("unable to create media session");
    // The call goes on with the media it had, unless the media processor
    // would not close the new line either: the call keeps that one for the
    // caller's undo to close, as one opened beside it would hold it open
    // with nothing left to close it.
    if (old == nullptr || call->session != nullptr)
        return -1;
    if (startSession(call, old.get()))
        call->session->start_time = started;
    else
        VELCOR_LOG_ERROR("unable to restore the media session of call %s: it is left without an IP line", call->name);
    return -1;
}

int velcor_call_media_session_close(velcor_call* call)
{
    if (call == nullptr || call->session == nullptr)
        return 0;
    const bool bridged = call->ip_bridged != 0;
    if (velcor_call_ip_line_leave(call) != 0)
        return -1;
    if (velcor_media_session_close(call->session) != 0) {
        if (bridged)
            velcor_call_ip_line_join(call);
        return -1;
    }
    setSession(call, nullptr);
    return 0;
}

int velcor_call_set_network_jitter(velcor_call* call, int32_t ms)
{
    const uint8_t had = call->has_nt_jit;
    const int32_t before = call->nt_jit;
    call->has_nt_jit = 1;
    call->nt_jit = ms;
    if (call->session == nullptr || setJitter(call) == 0)
        return 0;
    VELCOR_LOG_WARNING("call %s: the media processor refused nt/jit %d", call->name, static_cast<int>(ms));
    call->has_nt_jit = had;
    call->nt_jit = before;
    return -1;
}

velcor_call_saved velcor_call_save(const velcor_call* call)
{
    velcor_call_saved saved{};
    if (call == nullptr)
        return saved;
    if (call->session != nullptr) {
        saved.info = std::make_unique<velcor_media_session_info>(call->session->info);
        // The line the call holds now, which may have joined after the
        // session opened: a session opened again from this runs its
        // settings, as one the call reopens does.
        saved.info->phone_line = call->acc_id;
        saved.started = call->session->start_time;
    }
    saved.ways = call->ways;
    saved.has_nt_jit = call->has_nt_jit;
    saved.nt_jit = call->nt_jit;
    return saved;
}

int velcor_call_restore(velcor_call* call, const velcor_call_saved& saved)
{
    if (call == nullptr)
        return 0;
    const bool jitterMoved =
        call->has_nt_jit != saved.has_nt_jit || (saved.has_nt_jit != 0 && call->nt_jit != saved.nt_jit);
    call->has_nt_jit = saved.has_nt_jit;
    call->nt_jit = saved.nt_jit;
    call->ways = saved.ways;
    if (saved.info == nullptr)
        return dropSession(call);
    if (call->session == nullptr || !runs(call->session->info, *saved.info))
        return putBack(call, saved);
    // The IP line runs the saved streams: what the request may have set on
    // it is set back (the jitter the call was made with where the controller
    // set none), and it goes where the saved ways want it. A step of that
    // refused, the line is opened anew as saved instead, which sets both.
    if (jitterMoved) {
        const int32_t ipLine = velcor_media_session_get_line_id(call->session);
        if ((call->has_nt_jit != 0 ? setJitter(call) : velcor_media_set_jitter(ipLine, call->session->info.jitter)) != 0)
            return putBack(call, saved);
    }
    return velcor_call_set_ways(call, saved.ways) < 0 ? putBack(call, saved) : 0;
}

int velcor_call_create_call(uint32_t rtp_idx, const char* name)
{
    VELCOR_LOG_DEBUG("%s", __func__);
    velcor_call* call = velcor_call_alloc(rtp_idx);
    if (call == nullptr) {
        VELCOR_LOG_ERROR("Unable to allocate call for rtp termination index %d  name %s ", static_cast<int>(rtp_idx),
                         name != nullptr ? name : "");
        return -1;
    }
    std::snprintf(call->name, sizeof call->name, "%s", name != nullptr ? name : "");
    const int result = velcor_call_media_channel_init(call, 0, nullptr, nullptr);
    if (result != 0) {
        VELCOR_LOG_ERROR("Error initializing media channel");
        VELCOR_LOG_ERROR("unable to make call");
        if (call->conf_slot >= 0) {
            velcor_call_reset(call);
            velcor_call_media_channel_deinit(call);
        }
    }
    return result;
}

namespace {

// The call's IP line set to the silence suppression of the phone line
// joining it; the media processor's result.
int32_t setSilenceSuppression(const velcor_call* call, int line)
{
    const int32_t ipLine = velcor_media_session_get_line_id(call->session);
    const uint32_t enable = tavgw_line_is_valid(line) && call->config->voice[line].silence_compression != 0 ? 1 : 0;
    const int32_t result = mmp_silence_suppression_enable(ipLine, enable);
    if (result != 0)
        VELCOR_LOG_ERROR("the media processor refused silence suppression %u on ip line %d", enable, ipLine);
    return result;
}

}  // namespace

int velcor_call_join_locall_call(velcor_call* call, int line)
{
    if (call == nullptr) {
        VELCOR_LOG_WARNING("call not find! LINEID: %d\n", line);
        return 0;
    }
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    // A line speaks in one call: it is not taken from its call here; the
    // connect of the line with this call's termination refuses the pair.
    // What a refused leave left over, though, is let go of first, and the
    // line joins only once it is: else the join is refused, as a call that
    // went on without it would be answered as holding it.
    velcor_call* holding = velcor_call_find_by_line(line);
    if (holding != nullptr && velcor_call_left_over(holding) && velcor_call_leave_local_call_locked(holding, line) != 0)
        return -1;
    if (velcor_call_pair_holds(line) != 0 && velcor_call_pair_release_left_over_locked() != 0 &&
        velcor_call_pair_holds(line) != 0)
        return -1;
    if (holding = velcor_call_find_by_line(line); holding != nullptr && holding != call) {
        VELCOR_LOG_WARNING("line %d stays in call %s; %s goes on without it", line, holding->name, call->name);
        return 0;
    }
    // Nor from the other line it speaks with: their bridge would be left
    // with one line.
    if (velcor_call_pair_holds(line) != 0) {
        VELCOR_LOG_WARNING("line %d speaks with the other line; %s goes on without it", line, call->name);
        return 0;
    }
    // Through the line's port, whose record the call's leave reads to close
    // the line: a line opened beside it would stay open after the call. A
    // line this join opened and could not bring into the call is closed
    // again; one open before (a tone, an off-hook) stays so.
    uint8_t opened = 0;
    if (velcor_media_port_open_line(line, &opened) != 0)
        VELCOR_LOG_WARNING("unable to open local line %d", line);
    // A refused join leaves the call as it was, its bridge and session
    // going on for the line's next try.
    const int joined = velcor_media_conf_bridge_join(call->conf_slot, line);
    if (joined != 0) {
        VELCOR_LOG_ERROR("Join local call failed! conf_slot = %d  Line ID = %d", call->conf_slot, line);
        if (opened != 0)
            velcor_media_port_close_line(line);
        return joined;
    }
    // The IP line runs the silence suppression of the line that speaks with
    // it; refused, the line goes out of the bridge again, and one the bridge
    // keeps stays the call's, as a refused leave leaves it.
    if (call->session != nullptr && setSilenceSuppression(call, line) != 0) {
        if (velcor_media_conf_bridge_leave(call->conf_slot, line) != 0) {
            VELCOR_LOG_ERROR("the media processor keeps line %d in call %d", line, static_cast<int>(call->index));
            call->role = 0;
            call->acc_id = line;
        } else if (opened != 0) {
            velcor_media_port_close_line(line);
        }
        return -1;
    }
    call->role = 0;
    call->acc_id = line;
    return 0;
}

int velcor_call_leave_local_call(velcor_call* call, int line)
{
    if (call == nullptr || !tavgw_line_is_valid(line) || call->acc_id != line)
        return 0;
    std::lock_guard<std::mutex> lock(velcor_call_line_mutex());
    return velcor_call_leave_local_call_locked(call, line);
}

int velcor_call_leave_local_call_locked(velcor_call* call, int line)
{
    if (call == nullptr || !tavgw_line_is_valid(line) || call->acc_id != line)
        return 0;
    VELCOR_LOG_DEBUG("line %d leaves call %d", line, static_cast<int>(call->index));
    // A line the bridge keeps still speaks in the call: it stays the call's,
    // open, until a leave holds.
    if (velcor_media_conf_bridge_leave(call->conf_slot, line) != 0) {
        VELCOR_LOG_ERROR("the media processor keeps line %d in call %d", line, static_cast<int>(call->index));
        return -1;
    }
    velcor_media_port_close_line(line);
    call->acc_id = -1;
    call->role = 1;
    velcor_call_line_released(line);
    return 0;
}

void velcor_call_line_released(int line)
{
    if (!tavgw_line_is_valid(line))
        return;
    tavgw_line_set_state(line, MEGACO_PORT_RELEASED);
    // The hook as the line's events tell it, not as the SLIC library reads
    // it: an on-hook awaiting its confirmation may still turn out a flash,
    // which sends no "of" to set the state again. Read after the release is
    // stored, and stored only over it: a hook change the line handling (or a
    // new call) stores meanwhile is newer than this reading and stays.
    tavgw_line_state_to_hook(line, MEGACO_PORT_RELEASED);
}
