#ifndef ZN_MEDIA_SLIC_LIBSLIC_STATE_H
#define ZN_MEDIA_SLIC_LIBSLIC_STATE_H

#include "media/slic/libslic.h"

#include <atomic>
#include <cstdint>

// The line library's process-wide state, shared by its files.
struct libslic_state {
    uint8_t initialized;
    uint32_t number_of_lines;
    uint32_t bitmap_of_lines;
    uint32_t sample_size;
    int32_t codec;
    libslic_event_handler event_handler;
    uint32_t voltage_status;
    uint8_t onu_type_forced;
    uint32_t onu_type;
    uint32_t board_id;
    uint32_t hardware_version;
    volatile uint32_t* gpio_board;    // 0xF1018110
    volatile uint32_t* gpio_control;  // 0xF1018104
    volatile uint32_t* gpio_strap;    // 0xF1018150
    // Written by the event thread, read by any thread.
    std::atomic<uint8_t> hook_state[2];
    uint8_t pcm_slot_index[2];
};

// The driver-side settings.
struct libslic_device_settings {
    int dev_fd;         // the wrappers' descriptor of the line chip device
    int mem_fd;         // the register page, opened on first use
    int lib_fd;         // the library's copy, handed to the event loop
    int ring_voltage;
    uint32_t line_bitmap;
    uint32_t sample_size;
    uint32_t number_of_lines;
    int chip_codec;
};

libslic_state& libslic_state_get();
libslic_device_settings& libslic_settings_get();

// Whether a line id names a line present in the bitmap.
bool libslic_line_valid(int line_id);

#endif
