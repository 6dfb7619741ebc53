#ifndef ZN_MEDIA_MMP_MMP_LIB_H
#define ZN_MEDIA_MMP_MMP_LIB_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The media processor library: every command is one ioctl on the command
// device carrying a fixed 1440-byte block; events are read whole (240
// bytes) from the event device by a library thread and handed to one
// callback. Plain functions over process-wide state; diagnostics go to
// standard output.

constexpr uint32_t MMP_CMD_SIZE = 1440;
constexpr uint32_t MMP_EVENT_SIZE = 240;

// The command block as the driver reads it: little-endian fields, arguments
// and the reply area from byte 8.
struct mmp_cmd {
    uint32_t code;
    int32_t result;
    uint8_t args[MMP_CMD_SIZE - 8];
};
static_assert(sizeof(mmp_cmd) == MMP_CMD_SIZE && std::is_standard_layout_v<mmp_cmd>);
static_assert(offsetof(mmp_cmd, result) == 4 && offsetof(mmp_cmd, args) == 8);

struct mmp_event {
    uint32_t type;
    uint32_t line_id;
    uint8_t data[MMP_EVENT_SIZE - 8];
};
static_assert(sizeof(mmp_event) == MMP_EVENT_SIZE && std::is_standard_layout_v<mmp_event>);
static_assert(offsetof(mmp_event, line_id) == 4 && offsetof(mmp_event, data) == 8);

using mmp_event_callback = int (*)(mmp_event* event);

// Issues the block; on success copies length reply bytes from src (inside
// the block) to dst when both are given, and returns the driver's result
// word; -1 when the ioctl fails or the reply lies outside the block.
int32_t mmp_run_cmd(mmp_cmd* cmd, void* dst, const void* src, uint32_t length);

// The same without a reply; issued tells whether the ioctl succeeded, for
// commands whose reply is copied by rules of their own.
int32_t mmp_issue_cmd(mmp_cmd* cmd, bool* issued);

int mmp_init_library();
void mmp_shutdown_library();
void* mmp_event_thread_function(void* arg);

// The callback that the event thread calls (set by mmp_register_events).
void mmp_set_event_callback(mmp_event_callback callback);

// Whether the command device is open.
bool mmp_device_open();

#endif
