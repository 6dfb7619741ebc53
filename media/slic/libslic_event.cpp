#include "media/slic/libslic.h"

#include "media/slic/libslic_state.h"
#include "media/slic/slicdrv.h"

#include <algorithm>
#include <cstdio>

namespace {

// Reads the line's hook state now, keeps it for lines 0 and 1, and reports
// it; a failed read counts as on hook.
void reportHookChange(uint32_t line)
{
    uint8_t offHook = 0;
    slicdrv_channel_hook_status(static_cast<int>(line), &offHook);
    if (line < 2) {
        std::printf("%s(%d): DEBUG  Setting hook state of line %u to %s\n", __func__, __LINE__, line,
                    offHook != 0 ? "OFF_HOOK" : "ON_HOOK");
        libslic_state_get().hook_state[line].store(offHook != 0 ? 1 : 0);
    }
    libslic_event event{};
    event.line_id = line;
    if (offHook != 0) {
        std::printf("%s(%d): DEBUG  LINE %u OFF HOOK\n", __func__, __LINE__, line);
        event.event = LIBSLIC_EVENT_OFF_HOOK;
    } else {
        std::printf("%s(%d): DEBUG  FXS LINE %u ON HOOK\n", __func__, __LINE__, line);
        event.event = LIBSLIC_EVENT_ON_HOOK;
    }
    libslic_call_event_handler(&event);
}

} // namespace

int libslic_handle_event(int fd)
{
    const int libFd = libslic_settings_get().lib_fd;
    if (fd != libFd) {
        std::fprintf(stderr, "%s(%d): ERROR  fd: %d libslic_dev_fd: %d\n", __func__, __LINE__, fd, libFd);
        return -1;
    }
    slicdrv_event_batch batch;
    while (slicdrv_get_event(&batch) != 0) {
        // The count comes from the driver: never past the batch's slots.
        const uint32_t count = std::min<uint32_t>(slicdrv_event_batch_count(batch), SLICDRV_EVENT_SLOTS);
        const uint32_t line = slicdrv_event_batch_line(batch);
        for (uint32_t slot = count; slot-- > 0;) {
            if (slicdrv_event_batch_code(batch, slot) == SLICDRV_EVENT_HOOK_CHANGE) {
                reportHookChange(line);
            }
        }
    }
    return 0;
}
