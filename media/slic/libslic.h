#ifndef ZN_MEDIA_SLIC_LIBSLIC_H
#define ZN_MEDIA_SLIC_LIBSLIC_H

#include <cstdint>

// The line library: the two analogue telephone lines behind the line chip
// driver. Plain functions over one process-wide state, no locks; results are
// 0, -1 or a driver status word, diagnostics go to stdout and stderr.

enum {
    LIBSLIC_EVENT_OFF_HOOK = 0,
    LIBSLIC_EVENT_ON_HOOK = 1,
};

enum {
    LIBSLIC_PHONE_LED_ON = 0,
    LIBSLIC_PHONE_LED_OFF = 1,
    LIBSLIC_PHONE_LED_BLINK = 2,
};

struct libslic_event {
    uint32_t event;
    uint32_t line_id;
    uint32_t arg;
};

using libslic_event_handler = int (*)(libslic_event* event);

struct libslic_params {
    uint32_t number_of_lines;
    uint32_t bitmap_of_lines;
    uint32_t sample_size;
    int32_t codec;
    libslic_event_handler event_handler;
};

int libslic_init(const libslic_params* params, uint32_t* failed_lines);
int libslic_shutdown();
int libslic_open_device();
int libslic_close_device();
int libslic_get_file_descriptor();
int libslic_handle_event(int fd);
int libslic_call_event_handler(libslic_event* event);
int libslic_get_hook_state(int line_id, uint8_t* out);
int libslic_set_line_state(int line_id, int state);
int libslic_set_ring_status(int line_id, int status);
int libslic_enable_on_hook_transmisson(int line_id);
int libslic_set_phone_led(int line_id, int state);
int libslic_set_ring_voltage(int value);
int libslic_set_voltage_status(int value);
int libslic_get_hardware_version();
int libslic_mmap_gpio(volatile uint32_t** out, uint32_t physical_address);

#endif
