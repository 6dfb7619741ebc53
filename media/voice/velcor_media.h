#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_H

#include "media/mmp/mmp_cmd.h"

#include <cstdint>

// What the application calls to ring a line, play the call-progress tones,
// send caller ID, tie lines together in conference bridges, program an IP
// line's jitter buffer, play and record files and read a line's hook state.
// Settings come from the configuration in force.

constexpr uint32_t VELCOR_MEDIA_CID_SIZE = 224;
// The calling number ends before the 'P' marker of the caller-ID record.
constexpr uint32_t VELCOR_MEDIA_CID_NUMBER_MAX = 185;

int32_t velcor_media_dialtone_start(int line);
int32_t velcor_media_ringback_start(int line);
int32_t velcor_media_busytone_start(int line);
int32_t velcor_media_warningtone_start(int line);
int32_t velcor_media_howlertone_start(int line);
int32_t velcor_media_xcgspec_tone_start(int line);
int32_t velcor_media_callwaiting_tone_start(int line);
int32_t velcor_media_stop_tone(int line);
// The bare ringer of a line, with its lamp: the ring's owner
// (velcor_media_ring.h) drives it for every holder of the line's ring.
int velcor_media_ring_start(int line, int unused);
int velcor_media_ring_stop(int line);
// The caller-ID display plays on a thread of the line's own, never on the
// caller's: ring; 1 s; ring off; 1 s; caller ID; 1 s; ring again, which goes
// on until the caller stops it. This long from its start to the last ring.
// It holds the line's ring from its start until it is stopped.
constexpr uint32_t VELCOR_MEDIA_CALLERID_SEQUENCE_MS = 3000;
// 0 once the line's display is under way, -1 for no such line, no thread to
// play it, or a display shutdown not followed by an init (it then opens
// nothing). A display still under way on the line ends first.
int velcor_media_callerid_start(int line, const char* number, const char* time);
// Ends the line's display and lets go of its hold on the line's ring: once it
// returns, no step of it acts on the line any more. It waits at most for a
// step under way, never for a pause. 1 when a display was under way, else 0.
int velcor_media_callerid_stop(int line);
// Lets displays start (the media layer's start calls it).
void velcor_media_callerid_init();
// Ends every line's display and joins the lines' threads; no display starts
// from then until the next init.
void velcor_media_callerid_shutdown();
// The caller-ID record for the number and date-time text (either may be null).
void velcor_media_callerid_record(mmp_caller_id_data* record, const char* number, const char* time);
int32_t velcor_media_conf_bridge_create();
// 0, or -1 when the media processor refused: the bridge stays.
int velcor_media_conf_bridge_destroy(int32_t bridge);
int velcor_media_conf_bridge_join(int32_t bridge, int line);
// The line out of the bridge when the bridge holds it; 0, or -1 when the
// media processor refused: the line stays in it.
int velcor_media_conf_bridge_leave(int32_t bridge, int line);
int32_t velcor_media_conf_bridge_of_line(int line);
int velcor_media_conf_bridge_has_line(int32_t bridge, int line);
int velcor_media_conf_bridge_exists(int32_t bridge);
// An IP line's jitter buffer settings.
struct velcor_media_jitter {
    uint32_t mode;
    uint32_t min_delay_ms;
    uint32_t max_delay_ms;
    uint32_t adaptation_rate;
};
// Those of the configuration in force.
velcor_media_jitter velcor_media_jitter_in_force();
// Programs the IP line's jitter buffer with them; the media processor's
// result.
int32_t velcor_media_set_jitter(int ip_line, const velcor_media_jitter& jitter);
// With those in force.
int32_t velcor_media_set_jitter_buffer(int ip_line);
int32_t velcor_media_player_create(const char* file);
int32_t velcor_media_recorder_create(const char* file);
int velcor_media_player_destroy(int32_t line);
int velcor_media_recorder_destroy(int32_t line);
uint8_t velcor_media_get_hook_status(int line);
int velcor_media_set_ntjit(int line, const char* ntjit);
int velcor_media_lec_enable(int line, int enable);
int velcor_media_get_line_stats(int line, mmp_line_stats* stats);

#endif
