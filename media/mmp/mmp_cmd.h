/*
 * Declares the media processor's command interface: one function per driver command, the
 * fixed-size records those commands carry, and a few constants shared with callers. The
 * definitions build each command in an MmpBlock, so every argument lands at a fixed byte offset of
 * the command block. Optional records arrive with a presence byte that stays zero when the pointer
 * is null. Callers first start the library with mmp_init_with_configuration, then open lines,
 * bridges and modes, and finish with mmp_end, which shuts the library down even when the device
 * was never opened.
 */
#ifndef ZN_MEDIA_MMP_MMP_CMD_H
#define ZN_MEDIA_MMP_MMP_CMD_H

#include "media/mmp/mmp_lib.h"

#include <cstddef>
#include <cstdint>

// One function per media processor command: each clears a block, stores
// its arguments at the command's offsets, issues it and copies the reply
// only when the ioctl succeeded. Results: the driver's result word (0 =
// success) or -1.

// Records the driver defines, carried as fixed-size words or bytes; the
// media layer fills their fields.
template <size_t N>
struct mmp_words {
    // Sized in 32-bit words, so a record of N words fills 4*N bytes of the block; mmp_foip_params,
    // for example, is 9 words or 36 bytes.
    uint32_t words[N];
};
template <size_t N>
struct mmp_bytes {
    // Sized in bytes and copied byte for byte, so it keeps whatever layout the driver gives it.
    uint8_t bytes[N];
};

using mmp_foip_params = mmp_words<9>;
using mmp_vbd_params = mmp_words<4>;
using mmp_caller_id_data = mmp_bytes<224>;
using mmp_ip_line_params = mmp_words<15>;
using mmp_voip_mode_params = mmp_bytes<248>;
using mmp_cmd22_params = mmp_words<4>;
using mmp_jitter_buffer_params = mmp_words<4>;
using mmp_line_stats = mmp_bytes<748>;
using mmp_line_info = mmp_bytes<744>;
using mmp_cmd41_params = mmp_words<15>;
using mmp_cmd42_reply = mmp_bytes<364>;
using mmp_cmd44_reply = mmp_bytes<60>;
using mmp_lec_params = mmp_bytes<12>;
using mmp_cmd49_params = mmp_bytes<1420>;
using mmp_rfc2198_params = mmp_words<3>;
using mmp_cmd53_reply = mmp_bytes<12>;
using mmp_cmd55_params = mmp_words<8>;
using mmp_cmd56_reply = mmp_bytes<32>;
using mmp_cmd57_params = mmp_words<10>;
using mmp_cmd58_reply = mmp_bytes<40>;
using mmp_cmd61_params = mmp_bytes<188>;
using mmp_cmd64_params = mmp_bytes<20>;
using mmp_cmd67_reply = mmp_bytes<16>;
using mmp_cmd71_params = mmp_bytes<12>;

enum {
    MMP_MEDIA_PATH_FORWARD = 2,
};

enum {
    MMP_LINE_MODE_VOIP = 1,
    MMP_LINE_MODE_VBD = 2,
    MMP_LINE_MODE_FOIP = 3,
};

// Length of the event mask that mmp_register_events copies into the block, one byte per event
// type, starting at offset 8.
constexpr size_t MMP_EVENT_TYPES = 14;
// Most ids a list reply has room for in the block.
constexpr uint32_t MMP_LIST_CAPACITY = 64;

// A null mask sends all-zero mask bytes; the callback is stored in the library before the command
// is issued.
int32_t mmp_register_events(const uint8_t mask[MMP_EVENT_TYPES], mmp_event_callback callback);
// For this and the other setters with a params pointer, a null pointer leaves the record zero and
// its presence byte unset.
int32_t mmp_set_foip_mode(int32_t line, const mmp_foip_params* params);
int32_t mmp_get_line_conf_bridge(int32_t line, int32_t* bridge);
int32_t mmp_destroy_conf_bridge(int32_t bridge);
int32_t mmp_leave_call(int32_t bridge, int32_t line);
int32_t mmp_join_call(int32_t bridge, int32_t line);
int32_t mmp_create_conf_bridge(int32_t* bridge);
int32_t mmp_open_line(int32_t line);
int32_t mmp_caller_id_start(int32_t line, uint32_t type, const mmp_caller_id_data* data);
int32_t mmp_caller_id_stop(int32_t line);
int32_t mmp_set_vbd_mode(int32_t line, const mmp_vbd_params* params);
int32_t mmp_tone_start(int32_t line, uint32_t profile, uint32_t tone);
int32_t mmp_tone_stop(int32_t line);
int32_t mmp_tone_detection_enable(int32_t line, uint32_t media_path, uint32_t profile, uint8_t enable);
int32_t mmp_lec_enable(int32_t line, uint8_t enable);
int32_t mmp_close_line(int32_t line);
// The gain is sent as its 16-bit pattern, so -6 goes out as 0xFFFA.
int32_t mmp_set_gain(int32_t line, uint32_t direction, int16_t gain);
// ip_line receives the line the driver opens.
int32_t mmp_open_ip_line(const mmp_ip_line_params* params, int32_t* ip_line);
int32_t mmp_open_playback_line(int32_t line, uint32_t value, int32_t* playback_line);
int32_t mmp_set_voip_mode(int32_t line, const mmp_voip_mode_params* params);
int32_t mmp_command_22(int32_t line, const mmp_cmd22_params* params);
int32_t mmp_set_jitter_buffer(int32_t line, const mmp_jitter_buffer_params* params);
int32_t mmp_get_jitter_buffer(int32_t line, mmp_jitter_buffer_params* params);
int32_t mmp_rfc2833_enable(int32_t line, uint32_t mode, uint8_t rx_event_pt, uint8_t tx_event_pt);
int32_t mmp_silence_suppression_enable(int32_t line, uint32_t enable);
int32_t mmp_set_configuration(const char* text);
// Always returns 0; the end command is sent only while the device is open, but the library is shut
// down in every case.
int32_t mmp_end();
// taken gets at most length bytes, even if the driver reports more; delivered in the read below is
// likewise at most size.
int32_t mmp_playback_line_write(int32_t line, const void* data, uint32_t length, uint32_t* taken);
int32_t mmp_playback_line_read(int32_t line, void* buffer, uint32_t size, uint32_t* delivered);
// Returns text kept in a static block that the next call overwrites, or an empty string when the
// library fails to start or the command fails.
const char* mmp_command_31();
int32_t mmp_rtcpxr_enable(int32_t line, uint32_t setting, uint16_t local_port, uint16_t remote_port, const char* name);
int32_t mmp_command_33();
// count is the capacity of bridges on the way in and the number of ids copied on the way out,
// never more than MMP_LIST_CAPACITY; a null bridges or count returns -1 without issuing anything.
int32_t mmp_get_conf_bridges(int32_t* bridges, uint32_t* count);
int32_t mmp_get_line_stats(int32_t line, mmp_line_stats* stats);
int32_t mmp_get_line_info(int32_t line, mmp_line_info* info);
int32_t mmp_agc_enable(int32_t line, uint32_t direction, uint32_t enable);
int32_t mmp_command_38(uint32_t value1, uint32_t value2);
int32_t mmp_command_39(uint32_t value1, uint32_t value2);
int32_t mmp_command_40(uint32_t value, uint32_t* reply);
int32_t mmp_command_41(const mmp_cmd41_params* params, int32_t line);
int32_t mmp_command_42(int32_t line, mmp_cmd42_reply* reply);
int32_t mmp_command_43(uint32_t value1, uint32_t value2, uint32_t value3, uint8_t byte);
int32_t mmp_command_44(mmp_cmd44_reply* reply);
int32_t mmp_command_45(uint32_t value);
int32_t mmp_command_46(uint8_t* reply);
int32_t mmp_set_lec_params(int32_t line, const mmp_lec_params* params);
int32_t mmp_get_lec_params(int32_t line, mmp_lec_params* params);
int32_t mmp_command_49(uint32_t value1, uint32_t value2, const mmp_cmd49_params* params);
int32_t mmp_command_50(uint32_t value1, uint32_t value2);
int32_t mmp_command_51(uint32_t value, uint32_t* reply);
int32_t mmp_set_rfc2198_params(int32_t line, const mmp_rfc2198_params* params);
int32_t mmp_command_53(int32_t line, mmp_cmd53_reply* reply);
// device is copied as at most 16 bytes of text; a null device leaves those bytes zero.
int32_t mmp_bind_line_to_device(int32_t line, const char* device);
int32_t mmp_command_55(const mmp_cmd55_params* params);
int32_t mmp_command_56(mmp_cmd56_reply* reply);
int32_t mmp_command_57(const mmp_cmd57_params* params);
int32_t mmp_command_58(mmp_cmd58_reply* reply);
int32_t mmp_command_59(uint32_t value, uint8_t byte);
int32_t mmp_command_60(uint32_t value, uint8_t* reply);
int32_t mmp_command_61(int32_t line, const mmp_cmd61_params* params);
int32_t mmp_command_62(int32_t line, mmp_cmd61_params* reply);
// Uses the same in-out count as mmp_get_conf_bridges, with id sent ahead of the list.
int32_t mmp_command_63(uint32_t id, uint32_t* entries, uint32_t* count);
int32_t mmp_command_64(int32_t line, const mmp_cmd64_params* params);
int32_t mmp_command_65(int32_t line, const uint32_t* value);
int32_t mmp_command_66(int32_t line, uint32_t* reply);
int32_t mmp_command_67(int32_t line, mmp_cmd67_reply* reply);
int32_t mmp_command_68(int32_t line, uint8_t byte);
int32_t mmp_command_69(int32_t line, uint8_t* reply);
int32_t mmp_command_70(int32_t line);
int32_t mmp_command_71(int32_t line, const mmp_cmd71_params* params);

// Starts the library and hands it the media configuration text.
int32_t mmp_init_with_configuration(const char* text);

#endif
