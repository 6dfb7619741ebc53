/*
 * Implements the application-facing media calls on top of the libslic and media-processor calls.
 * Ringer and lamp go straight to libslic, and so does the hook state. Tones and line settings go
 * through the port layer, bridges and jitter buffers through media-processor calls, and files
 * through the playback layer. Each tone start reads its profile and tone identifiers from the
 * configuration in force. Bridge membership is never kept here: each bridge call asks the media
 * processor which bridge holds the line.
 */
#include "media/voice/velcor_media.h"

#include "media/slic/libslic.h"
#include "media/voice/velcor_media_active.h"
#include "media/voice/velcor_media_app.h"
#include "media/voice/velcor_media_log.h"
#include "media/voice/velcor_media_playback.h"
#include "media/voice/velcor_media_port.h"

namespace {

// The bridge that holds the line, or -1.
int32_t bridgeHolding(int line)
{
    // Any failure of the query reads as no bridge, so callers treat an error like a line in no
    // bridge.
    int32_t bridge = -1;
    if (mmp_get_line_conf_bridge(line, &bridge) != 0)
        return -1;
    return bridge;
}

} // namespace

int velcor_media_ring_start(int line, int)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Start ring on line %d", line);
    // The lamp blinks before the ringer starts; the result returned is the ringer's.
    libslic_set_phone_led(line, LIBSLIC_PHONE_LED_BLINK);
    return libslic_set_ring_status(line, 1);
}

int velcor_media_ring_stop(int line)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Stop ring on line %d", line);
    // After ringing, the lamp goes back to steady on for a registered line and off otherwise.
    libslic_set_phone_led(line, tavgw_line_is_registered(line) != 0 ? LIBSLIC_PHONE_LED_ON : LIBSLIC_PHONE_LED_OFF);
    return libslic_set_ring_status(line, 0);
}

int32_t velcor_media_dialtone_start(int line)
{
    // The holder keeps this configuration alive while both identifiers are read, so a reload in
    // between cannot pair a profile of one configuration with a tone of another.
    const auto held = velcor_media_active_config();
    const velcor_config& c = *held;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): line_id=%d profile_id: %d tone_id: %d", line, c.dial_tone_profile_id,
                     c.dial_tone_id);
    velcor_media_port_tone_start(line, static_cast<uint32_t>(c.dial_tone_profile_id),
                                 static_cast<uint32_t>(c.dial_tone_id));
    // Returns 0 whatever the port layer answered, as the special and call-waiting starts do. The
    // ringback, busy, warning and howler starts pass the port's result on.
    return 0;
}

int32_t velcor_media_ringback_start(int line)
{
    const auto held = velcor_media_active_config();
    const velcor_config& c = *held;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): line_id=%d profile_id: %d tone_id: %d", line, c.ringback_tone_profile_id,
                     c.ringback_tone_id);
    return velcor_media_port_tone_start(line, static_cast<uint32_t>(c.ringback_tone_profile_id),
                                        static_cast<uint32_t>(c.ringback_tone_id));
}

int32_t velcor_media_busytone_start(int line)
{
    const auto held = velcor_media_active_config();
    const velcor_config& c = *held;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    return velcor_media_port_tone_start(line, static_cast<uint32_t>(c.busy_tone_profile_id),
                                        static_cast<uint32_t>(c.busy_tone_id));
}

int32_t velcor_media_warningtone_start(int line)
{
    const auto held = velcor_media_active_config();
    const velcor_config& c = *held;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    return velcor_media_port_tone_start(line, static_cast<uint32_t>(c.wan_tone_profile_id),
                                        static_cast<uint32_t>(c.wan_tone_id));
}

int32_t velcor_media_howlertone_start(int line)
{
    const auto held = velcor_media_active_config();
    const velcor_config& c = *held;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    return velcor_media_port_tone_start(line, static_cast<uint32_t>(c.howler_tone_profile_id),
                                        static_cast<uint32_t>(c.howler_tone));
}

// The special dial tone plays the call-waiting pair of the configuration,
// and the call-waiting tone the special pair.
int32_t velcor_media_xcgspec_tone_start(int line)
{
    const auto held = velcor_media_active_config();
    const velcor_config& c = *held;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): line_id=%d profile_id: %d tone_id: %d", line,
                     c.callwaiting_tone_profile_id, c.callwaiting_tone_id);
    velcor_media_port_tone_start(line, static_cast<uint32_t>(c.callwaiting_tone_profile_id),
                                 static_cast<uint32_t>(c.callwaiting_tone_id));
    return 0;
}

int32_t velcor_media_callwaiting_tone_start(int line)
{
    const auto held = velcor_media_active_config();
    const velcor_config& c = *held;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): line_id=%d profile_id: %d tone_id: %d", line, c.xcgspec_tone_profile_id,
                     c.xcgspec_tone_id);
    velcor_media_port_tone_start(line, static_cast<uint32_t>(c.xcgspec_tone_profile_id),
                                 static_cast<uint32_t>(c.xcgspec_tone_id));
    return 0;
}

int32_t velcor_media_stop_tone(int line)
{
    return velcor_media_port_tone_stop(line);
}

int32_t velcor_media_conf_bridge_create()
{
    int32_t bridge = -1;
    // A successful call that still yields a negative identifier counts as failure.
    if (mmp_create_conf_bridge(&bridge) == 0 && bridge >= 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): conf_bridge: %d", bridge);
        return bridge;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): unable to create conf bridge");
    return -1;
}

int velcor_media_conf_bridge_destroy(int32_t bridge)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    return mmp_destroy_conf_bridge(bridge) == 0 ? 0 : -1;
}

// Unlike bridgeHolding, a failing query returns the media processor's own nonzero code, not -1.
int32_t velcor_media_conf_bridge_of_line(int line)
{
    int32_t bridge = -1;
    const int32_t ret = mmp_get_line_conf_bridge(line, &bridge);
    return ret != 0 ? ret : bridge;
}

int velcor_media_conf_bridge_join(int32_t bridge, int line)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): conf_bridge: %d line_id=%d", bridge, line);
    // When the line is already in this bridge, the call returns 0 without asking the media
    // processor anything. When the line is in another bridge, it first leaves that one, and the
    // result of that leave is not checked before the join.
    const int32_t current = bridgeHolding(line);
    if (current >= 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): conf_bridge: %d line_id=%d allready in call %d", bridge, line, current);
        if (current == bridge) {
            VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): conf_bridge :%d call_id:%d", bridge, current);
            return 0;
        }
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): mmp_leave_call conf_bridge :%d call_id:%d", bridge, current);
        mmp_leave_call(current, line);
    }
    if (mmp_join_call(bridge, line) == 0)
        return 0;
    VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): conf_bridge: %d line_id=%d", bridge, line);
    return -1;
}

int velcor_media_conf_bridge_leave(int32_t bridge, int line)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): conf_bridge: %d line_id=%d", bridge, line);
    // Membership is checked first, so leaving a bridge the line is not in succeeds without
    // touching the media processor.
    if (bridge >= 0 && bridgeHolding(line) == bridge && mmp_leave_call(bridge, line) != 0)
        return -1;
    return 0;
}

int velcor_media_conf_bridge_has_line(int32_t bridge, int line)
{
    return bridge >= 0 && bridgeHolding(line) == bridge ? 1 : 0;
}

int velcor_media_conf_bridge_exists(int32_t bridge)
{
    // count goes in as the array's capacity and comes back as how many bridges were listed. The
    // loop is bounded by both, so a reported count above the capacity never reads past the array.
    // A failed listing reads as no such bridge.
    int32_t bridges[MMP_LIST_CAPACITY];
    uint32_t count = MMP_LIST_CAPACITY;
    if (mmp_get_conf_bridges(bridges, &count) != 0)
        return 0;
    for (uint32_t i = 0; i < count && i < MMP_LIST_CAPACITY; ++i) {
        if (bridges[i] == bridge)
            return 1;
    }
    return 0;
}

velcor_media_jitter velcor_media_jitter_in_force()
{
    // One held record, so all four values come from the same configuration.
    const auto held = velcor_media_active_config();
    const velcor_config& c = *held;
    return {static_cast<uint32_t>(c.jitter_mode), static_cast<uint32_t>(c.min_delay_ms),
            static_cast<uint32_t>(c.max_delay_ms), static_cast<uint32_t>(c.adaptation_rate)};
}

int32_t velcor_media_set_jitter_buffer(int ip_line)
{
    return velcor_media_set_jitter(ip_line, velcor_media_jitter_in_force());
}

int32_t velcor_media_set_jitter(int ip_line, const velcor_media_jitter& jitter)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    // The current parameters are read first, so any words beyond the four set here keep their
    // values. params starts zeroed, and the read's result is not checked.
    mmp_jitter_buffer_params params{};
    mmp_get_jitter_buffer(ip_line, &params);
    params.words[0] = jitter.mode;
    params.words[1] = jitter.min_delay_ms;
    params.words[2] = jitter.max_delay_ms;
    params.words[3] = jitter.adaptation_rate;
    const int32_t ret = mmp_set_jitter_buffer(ip_line, &params);
    if (ret != 0)
        VELCOR_MEDIA_LOG(ZN_LOG_WARNING, "%s(%d): Set jitter buffer failed on ip_line : %d", ip_line);
    else
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): success Set jitter buffer failed on ip_line : %d", ip_line);
    return ret;
}

int32_t velcor_media_player_create(const char* file)
{
    // A player passes the file first and no recording file, while the recorder passes its file
    // second. Both are destroyed through the same playback call.
    return velcor_media_playback_create(file, nullptr);
}

int32_t velcor_media_recorder_create(const char* file)
{
    return velcor_media_playback_create(nullptr, file);
}

int velcor_media_player_destroy(int32_t line)
{
    return velcor_media_playback_destroy(line);
}

int velcor_media_recorder_destroy(int32_t line)
{
    return velcor_media_playback_destroy(line);
}

uint8_t velcor_media_get_hook_status(int line)
{
    uint8_t state = 0;
    // A failed read returns 0, the same as a state of 0, so callers cannot tell the two apart.
    if (libslic_get_hook_state(line, &state) != 0)
        return 0;
    return state;
}

int velcor_media_set_ntjit(int line, const char* ntjit)
{
    return velcor_media_port_set_ntjit(line, ntjit);
}

int velcor_media_lec_enable(int line, int enable)
{
    // Only the low byte of enable reaches the port: 256 becomes 0, and 257 becomes 1.
    return velcor_media_port_lec_enable(line, static_cast<uint8_t>(enable & 0xff));
}

int velcor_media_get_line_stats(int line, mmp_line_stats* stats)
{
    return velcor_media_port_get_line_stats(line, stats);
}
