/*
 * Builds the media processor's configuration, playback, statistics and list commands, and starts
 * and ends the library. Buffers handed to the driver, such as the configuration text and playback
 * data, travel as a PfDevAddress token plus a length rather than being copied into the block. List
 * replies come back through runList, which bounds what it copies. mmp_init_with_configuration
 * pairs library start with the configuration command and undoes the start on failure.
 */
#include "media/mmp/mmp_block.h"
#include "media/mmp/mmp_cmd.h"
#include "platform/devices/pfdevice.h"

#include <algorithm>
#include <cstdio>

// Configuration, playback data, statistics, lists and the library's start
// and end.

namespace {

// A list reply: at most the caller's capacity, the driver's count and the
// room of the block; count in is the capacity, count out the ids copied.
int32_t runList(MmpBlock& b, size_t entriesAt, size_t countAt, void* entries, uint32_t* count)
{
    bool issued = false;
    const int32_t result = mmp_issue_cmd(b.cmd(), &issued);
    // A command that never reached the driver gives -1 and leaves entries and count untouched.
    if (!issued) {
        return -1;
    }
    // The list area runs from entriesAt up to the count word, so for bridges 264 - 8 = 256 bytes
    // give room for 64 ids, which matches MMP_LIST_CAPACITY.
    const uint32_t room = static_cast<uint32_t>((countAt - entriesAt) / 4);
    // Taking the smallest of the three keeps the copy inside both the caller's array and the
    // block: asking for 100 ids when the driver reports 10 copies 10.
    const uint32_t n = std::min({*count, pfLoadU32(b.at(countAt)), room});
    std::memcpy(entries, b.at(entriesAt), n * 4);
    *count = n;
    return result;
}

} // namespace

int32_t mmp_set_configuration(const char* text)
{
    if (text == nullptr) {
        return -1;
    }
    // The length counts the terminating zero, so "ab" is sent as 3 bytes.
    const size_t length = std::strlen(text) + 1;
    PfDevAddress address(text, length);
    return MmpBlock(27).u32(8, address.token()).u32(12, static_cast<uint32_t>(length)).run();
}

int32_t mmp_end()
{
    // The end command needs an open device; the library is shut down either way.
    if (mmp_device_open()) {
        MmpBlock(28).run();
    }
    mmp_shutdown_library();
    return 0;
}

int32_t mmp_playback_line_write(int32_t line, const void* data, uint32_t length, uint32_t* taken)
{
    PfDevAddress address(data, length);
    MmpBlock b(29);
    b.i32(8, line).u32(12, address.token()).u32(16, length);
    uint32_t reply = 0;
    const int32_t result = b.run(&reply, 20, sizeof reply);
    if (taken != nullptr) {
        *taken = std::min(reply, length);
    }
    return result;
}

int32_t mmp_playback_line_read(int32_t line, void* buffer, uint32_t size, uint32_t* delivered)
{
    PfDevAddress address(buffer, size);
    MmpBlock b(30);
    b.i32(8, line).u32(12, address.token()).u32(16, size);
    uint32_t reply = 0;
    const int32_t result = b.run(&reply, 20, sizeof reply);
    if (delivered != nullptr) {
        // The driver's count is bounded by the buffer it was given.
        *delivered = std::min(reply, size);
    }
    return result;
}

const char* mmp_command_31()
{
    static MmpBlock block(31);
    if (mmp_init_library() != 0) {
        return "";
    }
    // Reassigning clears whatever the last call left in the block, so a stale reply never shows
    // through; the static storage keeps the returned text readable after the function returns.
    block = MmpBlock(31);
    if (block.run() != 0) {
        return "";
    }
    // The driver's text ends inside the block whatever it wrote.
    block.cmd()->args[sizeof block.cmd()->args - 1] = 0;
    return reinterpret_cast<const char*>(block.at(8));
}

int32_t mmp_rtcpxr_enable(int32_t line, uint32_t setting, uint16_t local_port, uint16_t remote_port, const char* name)
{
    return MmpBlock(32).i32(12, line).u32(16, setting).u16(20, local_port).u16(22, remote_port).text(24, name, 256).run();
}

int32_t mmp_command_33() { return MmpBlock(33).run(); }

int32_t mmp_get_conf_bridges(int32_t* bridges, uint32_t* count)
{
    if (bridges == nullptr || count == nullptr) {
        return -1;
    }
    MmpBlock b(34);
    // The caller's capacity goes to the driver in the count word before the command is issued.
    b.u32(264, *count);
    return runList(b, 8, 264, bridges, count);
}

int32_t mmp_get_line_stats(int32_t line, mmp_line_stats* stats)
{
    return MmpBlock(35).i32(8, line).run(stats, 12, sizeof *stats);
}

int32_t mmp_get_line_info(int32_t line, mmp_line_info* info)
{
    return MmpBlock(36).i32(8, line).run(info, 12, sizeof *info);
}

int32_t mmp_agc_enable(int32_t line, uint32_t direction, uint32_t enable)
{
    return MmpBlock(37).i32(8, line).u32(12, direction).u32(16, enable).run();
}

int32_t mmp_set_lec_params(int32_t line, const mmp_lec_params* params)
{
    // The presence byte at 24 sits right after the 12-byte record at offsets 12 to 23.
    return MmpBlock(47).i32(8, line).optional(12, 24, params, sizeof *params).run();
}

int32_t mmp_get_lec_params(int32_t line, mmp_lec_params* params)
{
    return MmpBlock(48).i32(8, line).run(params, 12, sizeof *params);
}

int32_t mmp_set_rfc2198_params(int32_t line, const mmp_rfc2198_params* params)
{
    return MmpBlock(52).i32(8, line).optional(12, 24, params, sizeof *params).run();
}

int32_t mmp_bind_line_to_device(int32_t line, const char* device)
{
    return MmpBlock(54).i32(8, line).text(12, device, 16).run();
}

int32_t mmp_command_63(uint32_t id, uint32_t* entries, uint32_t* count)
{
    if (entries == nullptr || count == nullptr) {
        return -1;
    }
    MmpBlock b(63);
    b.u32(8, id).u32(268, *count);
    return runList(b, 12, 268, entries, count);
}

int32_t mmp_init_with_configuration(const char* text)
{
    int32_t result = mmp_init_library();
    if (result == 0) {
        result = mmp_set_configuration(text);
    }
    // Any failure, whether of start or of configuration, is followed by mmp_end, so the library is
    // not left started; the first failure's result is returned.
    if (result != 0) {
        mmp_end();
    }
    return result;
}
