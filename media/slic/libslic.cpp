/*
 * Holds the line library's two process-wide records, each created on first use by its getter. The
 * per-line calls check a line against the configured bitmap before passing the request to the line
 * chip driver. Events reach the registered handler only after libslic_init has marked the library
 * initialized; before that libslic_call_event_handler returns -1. Ring voltage and voltage status
 * are only stored here, for the line setup done during init.
 */
#include "media/slic/libslic.h"

#include "media/slic/libslic_state.h"
#include "media/slic/slicdrv.h"

#include <cstdio>

libslic_state& libslic_state_get()
{
    static libslic_state state{};
    return state;
}

libslic_device_settings& libslic_settings_get()
{
    static libslic_device_settings settings{-1, -1, -1, 2, 3, 2, 2, 1};
    return settings;
}

bool libslic_line_valid(int line_id)
{
    return line_id >= 0 && line_id < 32 && (libslic_settings_get().line_bitmap & (1u << line_id)) != 0;
}

int libslic_shutdown()
{
    libslic_state& state = libslic_state_get();
    if (state.initialized == 0) {
        std::printf("%s(%d): DEBUG  not initialized\n", __func__, __LINE__);
        // Shutting down twice is harmless: the second call only logs and returns 0.
        return 0;
    }
    libslic_close_device();
    state.initialized = 0;
    return 0;
}

int libslic_open_device()
{
    const int fd = slicdrv_open_device();
    // The descriptor is stored even when negative, so a failed open leaves no earlier descriptor
    // behind in settings.
    libslic_settings_get().lib_fd = fd;
    return fd < 0 ? -1 : fd;
}

int libslic_close_device()
{
    libslic_device_settings& settings = libslic_settings_get();
    if (settings.lib_fd >= 0) {
        slicdrv_close_device();
        settings.lib_fd = -1;
    }
    return 0;
}

int libslic_get_file_descriptor() { return libslic_settings_get().lib_fd; }

int libslic_call_event_handler(libslic_event* event)
{
    const libslic_state& state = libslic_state_get();
    if (state.initialized != 0 && state.event_handler != nullptr) {
        std::puts("*** libslic_call_event_handler --- event_handler ***");
        return state.event_handler(event);
    }
    std::printf("*** libslic_call_event_handler --- else *** libslic_initialized=%d\n", state.initialized);
    return -1;
}

int libslic_get_hook_state(int line_id, uint8_t* out)
{
    const libslic_state& state = libslic_state_get();
    if (state.initialized == 0 || line_id < 0 || line_id > 1) {
        return -1;
    }
    if (out != nullptr) {
        *out = state.hook_state[line_id].load();
    }
    return 0;
}

int libslic_set_line_state(int line_id, int state)
{
    std::printf("%s(%d): DEBUG  line_id: %d state: %d\n", __func__, __LINE__, line_id, state);
    if (!libslic_line_valid(line_id)) {
        std::fprintf(stderr, "%s(%d): ERROR  Unsupported line_id %d\n", __func__, __LINE__, line_id);
        return -1;
    }
    // Indexed by the requested state, and the range check below keeps index 0 unused. For example,
    // state 3 sends line feed 1 and state 5 sends 4.
    static constexpr int kLineFeed[] = {0, 2, 6, 1, 5, 4};
    if (state < 1 || state > 5) {
        std::fprintf(stderr, "%s(%d): ERROR  Unsupported line state %d\n", __func__, __LINE__, state);
        return -1;
    }
    const int status = slicdrv_channel_set_line_feed(line_id, kLineFeed[state]);
    if (status != 0) {
        std::fprintf(stderr, "%s(%d): ERROR  unable to set line state %d for line: %d (status=%d)\n", __func__,
                     __LINE__, state, line_id, status);
    }
    return status;
}

int libslic_set_ring_status(int line_id, int status)
{
    std::printf("%s(%d): DEBUG  line_id: %d status: %d\n", __func__, __LINE__, line_id, status);
    if (!libslic_line_valid(line_id)) {
        std::fprintf(stderr, "%s(%d): ERROR  Unsupported line_id %d\n", __func__, __LINE__, line_id);
        return -1;
    }
    // Ringing is best effort: the caller goes on whatever the chip answers.
    slicdrv_channel_operation(line_id, status != 0 ? SI_CHANNEL_OP_RING_ON : SI_CHANNEL_OP_RING_OFF);
    return 0;
}

int libslic_enable_on_hook_transmisson(int line_id)
{
    std::printf("%s(%d): DEBUG  line_id: %d\n", __func__, __LINE__, line_id);
    if (!libslic_line_valid(line_id)) {
        std::fprintf(stderr, "%s(%d): ERROR  Unsupported line_id %d\n", __func__, __LINE__, line_id);
        return -1;
    }
    const int status = slicdrv_channel_set_line_feed(line_id, LF_ON_HOOK_TRANSMISSION);
    if (status != 0) {
        std::fprintf(stderr, "%s(%d): ERROR  unable to enable on hook transmission for line: %d\n", __func__,
                     __LINE__, line_id);
    }
    return status;
}

int libslic_set_phone_led(int line_id, int state)
{
    std::printf("%s(%d): DEBUG  line_id: %d state: %d\n", __func__, __LINE__, line_id, state);
    if (!libslic_line_valid(line_id)) {
        return -1;
    }
    // Accepts exactly the three LED states 0 to 2. An invalid line above returns -1 without a
    // message.
    if (state < LIBSLIC_PHONE_LED_ON || state > LIBSLIC_PHONE_LED_BLINK) {
        std::fprintf(stderr, "%s(%d): ERROR  Unsupported phone_led state %d\n", __func__, __LINE__, state);
        return -1;
    }
    const int status = slicdrv_channel_set_phone_led(line_id, state);
    if (status != 0) {
        std::fprintf(stderr, "%s(%d): ERROR  unable to set_phone_led for line: %d\n", __func__, __LINE__, line_id);
    }
    return status;
}

int libslic_set_ring_voltage(int value)
{
    // Only 0, 1 and 3 are kept; anything else, such as 7 or -1, becomes 2. setupLine uses this
    // value only while voltage_status is nonzero.
    libslic_settings_get().ring_voltage = value == 0 || value == 1 || value == 3 ? value : 2;
    return 0;
}

int libslic_set_voltage_status(int value)
{
    libslic_state_get().voltage_status = static_cast<uint32_t>(value);
    return 0;
}
