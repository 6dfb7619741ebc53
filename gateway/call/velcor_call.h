#ifndef ZN_GATEWAY_CALL_VELCOR_CALL_H
#define ZN_GATEWAY_CALL_VELCOR_CALL_H

#include "media/voice/velcor_media_session.h"
#include "media/voice/velcor_media_settings.h"
#include "sdp/znsdpmsg.h"

#include <cstdint>
#include <memory>

// Call records: each ties one RTP (ephemeral) termination to its media: a
// conference bridge of the media processor, the media session built from
// the controller's SDP, the phone line joined to the bridge and an optional
// player. Four records in one process-wide table: a record is changed only
// by the H.248 command that owns its termination. Which line a call holds,
// and whether a record is in use, change under the line lock
// (velcor_call_lock.h), under which the on-hook confirmation looks for the
// line's call from the timer thread.

constexpr uint32_t VELCOR_CALL_MAX = 4;
constexpr uint32_t VELCOR_CALL_NAME_SIZE = 64;
// Status of a media channel selection that found no usable description.
constexpr int VELCOR_CALL_NOT_ACCEPTABLE = 488;

// The ways a call's media pass between its phone line and its far end
// (velcor_call_ways.h): none, to the far end, from it, or both.
constexpr uint32_t VELCOR_CALL_NO_WAY = 0;
constexpr uint32_t VELCOR_CALL_TO_FAR_END = 1;
constexpr uint32_t VELCOR_CALL_FROM_FAR_END = 2;
constexpr uint32_t VELCOR_CALL_BOTH_WAYS = 3;

struct velcor_call {
    uint8_t valid;
    uint32_t index;
    uint32_t rtp_idx;
    char name[VELCOR_CALL_NAME_SIZE];
    int32_t acc_id;                  // phone line joined, -1 for none
    uint32_t media_status;
    velcor_media_session* session;
    int32_t ip_line;                 // its session's IP line, 0 for none: what other threads read, atomically,
                                     // under the line lock (a close frees the session they would read)
    int32_t media_index;
    int32_t conf_slot;
    uint32_t role;                   // 1 after a reset, 0 once a line is joined
    int32_t player;
    int32_t remote_acc_id;
    uint32_t ways;                   // VELCOR_CALL_*: both ways when the record is reset
    uint8_t ip_bridged;              // 1 while the session's IP line sits in the bridge
    uint8_t has_nt_jit;              // 1 when the controller set the network jitter of the call's IP lines:
    int32_t nt_jit;                  // nt/jit, which every IP line the call opens runs
    velcor_media_sockaddr local;     // where its IP line listens, for the call's life
    velcor_media_jitter jitter;      // its IP line's jitter buffer, for the call's life
    velcor_media_vbd_params vbd;     // its voice-band data settings, from its own codec table
    std::shared_ptr<const velcor_config> config;  // the configuration it was made with, for its life
    std::shared_ptr<velcor_media_codecs_kept> codecs;  // the codec table it was made with, which every opening
                                                       // of its session reads, for its life
};

struct velcor_call_manager_t {
    velcor_call calls[VELCOR_CALL_MAX];
    uint32_t count;
};

extern velcor_call_manager_t velcor_call_manager;

velcor_call* velcor_call_alloc(uint32_t rtp_idx);
velcor_call* tavgw_call_find(int id);
// The record let go of with all it holds: 0, or -1 when the media processor
// refused to let go of some of it (velcor_call_reset): the record then stays
// in use with no name, holding that, and each later allocation tries again
// until it is free.
int tavgw_call_free(velcor_call* call);
// Whether the record is one tavgw_call_free kept for what the media
// processor would not let go of.
bool velcor_call_left_over(const velcor_call* call);
// The record's media (IP line, bridge, player) let go of, every step tried;
// 0, or -1 with what the media processor refused kept in the record.
int velcor_call_reset(velcor_call* call);
void velcor_call_reset_all();
uint32_t velcor_call_get_index(const velcor_call* call);
velcor_call* velcor_call_next(const velcor_call* call);
velcor_call* velcor_call_find_by_line(int line);
velcor_call* velcor_call_find_by_name(const char* name);
// 255 when the line has no call, the call no session or the session no IP line.
int velcor_call_get_ip_line_from_line_id(int line);
// The voice-band data settings of the call holding the phone line, read
// under the line lock: 0, or -1 when no call holds it.
int velcor_call_get_vbd_params(int line, velcor_media_vbd_params* out);
// The phone line of the call whose session runs this IP line; 255 when none.
int velcor_call_get_line_from_ip_line(int ip_line);

uint32_t tavgw_call_get_role(int id);
int32_t tavgw_call_get_acc_id(int id);
uint32_t tavgw_call_get_media_status(int id);

// What a Remote media description gives the call's media to send to.
enum velcor_call_remote : uint32_t {
    VELCOR_CALL_REMOTE_USABLE = 0,   // an IPv4 address and a port
    VELCOR_CALL_REMOTE_NO_MEDIA = 1, // port 0 (the stream is rejected) or address 0.0.0.0 (held)
    VELCOR_CALL_REMOTE_UNUSABLE = 2, // no connection, another network or address type, an address that is
                                     // not a dotted IPv4 one, or a port out of range
};
// media is one of msg's descriptions; its own connection wins over msg's.
velcor_call_remote velcor_call_remote_of(ZnSdpMsg* msg, ZnSdpMediaDescr* media);
// The one description of a Remote message that the call's media use: the
// last RTP/AVP audio description with an address and port media can be sent
// to (velcor_call_remote_of gives usable); an RTP/SAVP one only when no
// RTP/AVP one follows it. A refused or unusable stream before or after it
// does not count. -1 for none.
int32_t velcor_call_select_media(ZnSdpMsg* remote);

int velcor_call_create_call(uint32_t rtp_idx, const char* name);
int velcor_call_media_channel_init(velcor_call* call, uint32_t unused, ZnSdpMsg* remote, int* status);
// The call's media session from the Remote (and the codec of the gateway's
// Local answer, when given: see velcor_media_session_info_from_sdp_choosing),
// its IP line opened in the call's ways (velcor_call_ways.h). What the new
// session needs is checked before the old one closes; a Remote it cannot be
// built from changes nothing, and a device step that fails brings the old
// session back. 0, or -1 when the call goes on with the media it had.
int tavgw_call_media_channel_update(velcor_call* call, ZnSdpMsgList* remote, ZnSdpMediaDescr* answer);
// The call's session opened from info in place of the one it has, its IP
// line in the call's bridge while the call's ways pass any media. When the
// media processor refuses it, the session the call had is opened again as it
// was (its start kept). 0, or -1 when the call goes on with the media it had,
// or, where the media processor refused to close the new IP line too, with
// that one for the caller to undo (velcor_call_restore).
int velcor_call_media_session_replace(velcor_call* call, const velcor_media_session_info* info);
// The call's media session, if any, ends: its IP line leaves the bridge and
// closes. The bridge and a phone line in it stay for the next usable Remote.
// 0, or -1 when the media processor refused a step: the session goes on as
// it was.
int velcor_call_media_session_close(velcor_call* call);
// The network jitter (nt/jit, in ms) of the call's IP line: set on the one
// it has (0, or -1 when the media processor refuses it) and run by every one
// it opens from then on.
int velcor_call_set_network_jitter(velcor_call* call, int32_t ms);

// A call's media as they stood before a request: its session, the ways they
// pass and the network jitter.
struct velcor_call_saved {
    std::unique_ptr<velcor_media_session_info> info;  // null when the call had no session
    timeval started;
    uint32_t ways;
    uint8_t has_nt_jit;
    int32_t nt_jit;
};
velcor_call_saved velcor_call_save(const velcor_call* call);
// Puts back the media of a call that a later step of a request changed: the
// session as saved (opened anew, its start kept, unless its IP line still
// runs the saved streams), its IP line's place in the bridge, the ways and
// the jitter; a step of setting back the line it runs refused, it is opened
// anew as saved instead. Never falls back on what the call runs: that is
// what the request left. 0, or -1 when the media processor refused that
// too: the call is then on no IP line, or on one it would not close, kept
// out of the bridge where it let it go, for the call's end to close.
int velcor_call_restore(velcor_call* call, const velcor_call_saved& saved);
// The call's IP line and bridge let go of, each step tried; 0, or -1 with
// what the media processor refused kept in the record.
int velcor_call_media_channel_deinit(velcor_call* call);
int velcor_call_join_locall_call(velcor_call* call, int line);
// Undoes the join of the phone line: the line leaves the call's bridge and
// is closed in the media processor, and its call state is released
// (velcor_call_line_released); the call keeps its bridge and session.
// Nothing happens (0) when the call is null or the line is not the call's;
// -1 when the media processor refused the leave: the line stays the call's,
// in its bridge and open.
int velcor_call_leave_local_call(velcor_call* call, int line);
// The same, under the line lock (velcor_call_lock.h).
int velcor_call_leave_local_call_locked(velcor_call* call, int line);
// A phone line out of its call, however it left: its call state goes
// through released (8) to what its hook says as the line's events tell it
// (tavgw_mg_line_is_off_hook), off hook (2) or on hook (1), so that the
// state reported for it is the line's own until its next call.
// Nothing happens for a line outside 0..1.
void velcor_call_line_released(int line);
// The call's player made from its line's account and put in its bridge:
// the player, or -1 for none made (no line or source, a player already, or
// a step the media processor refused: a player its bridge refused is
// destroyed again, or, kept open, stays the call's for the call's end).
int velcor_call_start_player(velcor_call* call);
// The call's player out of its bridge and destroyed: 0, or -1 for a null
// call or a step the media processor refused, the player then kept.
int velcor_call_stop_player(velcor_call* call);
int tavgw_call_hangup(velcor_call* call);
void tavgw_call_hangup_all();
int tavgw_call_init();
void tavgw_call_shutdown();

#endif
