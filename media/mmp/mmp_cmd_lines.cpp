/*
 * Builds the line-level commands: event registration, conference bridges, opening and closing
 * lines, caller ID, tones, LEC, gains and the VoIP, VBD and FOIP modes. Each function is a single
 * MmpBlock chain, so a command is cleared, filled at its offsets and run in one expression.
 * Getters and openers receive their reply word from a fixed offset through run.
 */
#include "media/mmp/mmp_block.h"
#include "media/mmp/mmp_cmd.h"
#include "platform/devices/pfdevice.h"

// Events, conference bridges, lines, tones, gains and line modes.

int32_t mmp_register_events(const uint8_t mask[MMP_EVENT_TYPES], mmp_event_callback callback)
{
    // Set before the command is issued, so the library holds the callback even when the command
    // fails.
    mmp_set_event_callback(callback);
    MmpBlock b(1);
    // A null mask leaves all 14 mask bytes at zero.
    if (mask != nullptr) {
        std::memcpy(b.at(8), mask, MMP_EVENT_TYPES);
    }
    // The driver sees the callback's address as a 32-bit word.
    PfDevAddress address(reinterpret_cast<const void*>(callback), 0);
    b.u32(24, address.token());
    return b.run();
}

int32_t mmp_set_foip_mode(int32_t line, const mmp_foip_params* params)
{
    // Here the presence byte at 12 comes before the record, which fills 36 bytes from 16 to 51.
    return MmpBlock(2).i32(8, line).optional(16, 12, params, sizeof *params).run();
}

int32_t mmp_get_line_conf_bridge(int32_t line, int32_t* bridge)
{
    return MmpBlock(3).i32(8, line).run(bridge, 12, sizeof *bridge);
}

int32_t mmp_destroy_conf_bridge(int32_t bridge) { return MmpBlock(4).i32(8, bridge).run(); }

int32_t mmp_leave_call(int32_t bridge, int32_t line) { return MmpBlock(5).i32(8, bridge).i32(12, line).run(); }

int32_t mmp_join_call(int32_t bridge, int32_t line) { return MmpBlock(6).i32(8, bridge).i32(12, line).run(); }

int32_t mmp_create_conf_bridge(int32_t* bridge) { return MmpBlock(7).run(bridge, 8, sizeof *bridge); }

int32_t mmp_open_line(int32_t line) { return MmpBlock(8).i32(8, line).run(); }

int32_t mmp_caller_id_start(int32_t line, uint32_t type, const mmp_caller_id_data* data)
{
    MmpBlock b(9);
    b.i32(8, line).u32(12, type);
    if (data != nullptr) {
        // The caller ID record is copied whole, all 224 bytes at offset 16, with no presence byte;
        // a null data leaves that area zero.
        std::memcpy(b.at(16), data, sizeof *data);
    }
    return b.run();
}

int32_t mmp_caller_id_stop(int32_t line) { return MmpBlock(10).i32(8, line).run(); }

int32_t mmp_set_vbd_mode(int32_t line, const mmp_vbd_params* params)
{
    return MmpBlock(11).i32(8, line).optional(12, 28, params, sizeof *params).run();
}

int32_t mmp_tone_start(int32_t line, uint32_t profile, uint32_t tone)
{
    return MmpBlock(12).i32(8, line).u32(12, 1).u32(16, profile).u32(20, tone).run();
}

int32_t mmp_tone_stop(int32_t line) { return MmpBlock(13).i32(8, line).run(); }

int32_t mmp_tone_detection_enable(int32_t line, uint32_t media_path, uint32_t profile, uint8_t enable)
{
    return MmpBlock(14).i32(8, line).u32(12, media_path).u32(16, profile).u8(20, enable).run();
}

int32_t mmp_lec_enable(int32_t line, uint8_t enable) { return MmpBlock(15).i32(8, line).u8(12, enable).run(); }

int32_t mmp_close_line(int32_t line) { return MmpBlock(16).i32(8, line).run(); }

int32_t mmp_set_gain(int32_t line, uint32_t direction, int16_t gain)
{
    // The cast keeps the bit pattern of a negative gain.
    return MmpBlock(17).i32(8, line).u32(12, direction).u16(16, static_cast<uint16_t>(gain)).run();
}

int32_t mmp_open_ip_line(const mmp_ip_line_params* params, int32_t* ip_line)
{
    // The 60-byte record fills offsets 8 to 67 and its presence byte is 68; the new line comes
    // back from offset 72.
    return MmpBlock(19).optional(8, 68, params, sizeof *params).run(ip_line, 72, sizeof *ip_line);
}

int32_t mmp_open_playback_line(int32_t line, uint32_t value, int32_t* playback_line)
{
    return MmpBlock(20).i32(8, line).u32(12, value).run(playback_line, 16, sizeof *playback_line);
}

int32_t mmp_set_voip_mode(int32_t line, const mmp_voip_mode_params* params)
{
    // The 248-byte record fills offsets 12 to 259, so its presence byte is at 260.
    return MmpBlock(21).i32(8, line).optional(12, 260, params, sizeof *params).run();
}

int32_t mmp_command_22(int32_t line, const mmp_cmd22_params* params)
{
    return MmpBlock(22).i32(8, line).optional(12, 28, params, sizeof *params).run();
}

int32_t mmp_set_jitter_buffer(int32_t line, const mmp_jitter_buffer_params* params)
{
    return MmpBlock(23).i32(8, line).optional(12, 28, params, sizeof *params).run();
}

int32_t mmp_get_jitter_buffer(int32_t line, mmp_jitter_buffer_params* params)
{
    return MmpBlock(24).i32(8, line).run(params, 12, sizeof *params);
}

int32_t mmp_rfc2833_enable(int32_t line, uint32_t mode, uint8_t rx_event_pt, uint8_t tx_event_pt)
{
    // The two payload types take one byte each, at offsets 16 and 17.
    return MmpBlock(25).i32(8, line).u32(12, mode).u8(16, rx_event_pt).u8(17, tx_event_pt).run();
}

int32_t mmp_silence_suppression_enable(int32_t line, uint32_t enable)
{
    return MmpBlock(26).i32(8, line).u32(12, enable).run();
}
