#ifndef ZN_MEDIA_SLIC_SLICDRV_H
#define ZN_MEDIA_SLIC_SLICDRV_H

#include <cstdint>

// The line chip driver's requests, one wrapper each. Records are built
// field by field at the driver's offsets (little-endian 32-bit fields unless
// noted), so they are the same on the unit and on a wider host.

enum {
    SI_CHANNEL_OP_RESET = 0,
    SI_CHANNEL_OP_RING_ON = 5,
    SI_CHANNEL_OP_RING_OFF = 6,
    SI_CHANNEL_OP_ENA_INT = 15,
    SI_CHANNEL_OP_PCM_START = 16,
};

enum {
    SI_CHANNEL_SETUP_RING = 0,
    SI_CHANNEL_SETUP_TONEGEN = 1,
    SI_CHANNEL_SETUP_ZSYNTH = 4,
    SI_CHANNEL_SETUP_DC_FEED = 9,
    SI_CHANNEL_SETUP_PCM = 11,
};

enum {
    SI_CHANNEL_ALL_INIT = 0,
    SI_CHANNEL_ALL_LBCAL = 2,
    SI_CHANNEL_CREATE = 0,
    SI_CHANNEL_SW_INIT = 3,
    SI_IF_CREATE = 0,
    SI_IF_SECOND_STEP = 2,
    SI_DEVICE_CREATE = 0,
};

enum {
    LF_FWD_ACTIVE = 1,
    LF_ON_HOOK_TRANSMISSION = 2,
};

// Event batch that the driver fills through GET_EVENT.
constexpr uint32_t SLICDRV_EVENT_BATCH_SIZE = 140;
constexpr uint32_t SLICDRV_EVENT_SLOTS = 32;
constexpr uint32_t SLICDRV_EVENT_HOOK_CHANGE = 11;

struct slicdrv_event_batch {
    uint8_t bytes[SLICDRV_EVENT_BATCH_SIZE];
};

uint32_t slicdrv_event_batch_line(const slicdrv_event_batch& batch);
uint8_t slicdrv_event_batch_count(const slicdrv_event_batch& batch);
uint32_t slicdrv_event_batch_code(const slicdrv_event_batch& batch, uint32_t slot);

int slicdrv_open_device();
int slicdrv_close_device();
int slicdrv_wait_event();

int slicdrv_control_interface(int chip, int operation);
int slicdrv_device_init(int device, int operation);
int slicdrv_channel_all(int operation);
int slicdrv_channel_init(int line, int operation);
int slicdrv_channel_setup(int line, int kind, int value);
int slicdrv_channel_operation(int line, int operation);
int slicdrv_PCM_TS_setup(int line, uint16_t rx_slot, uint16_t tx_slot);
int slicdrv_get_event(slicdrv_event_batch* batch);
int slicdrv_register_read(int channel, uint8_t address, uint8_t* value);
int slicdrv_channel_set_line_feed(int line, int line_feed);
int slicdrv_channel_hook_status(int line, uint8_t* off_hook);
int slicdrv_channel_loopback(int line, int mode);
int slicdrv_channel_set_phone_led(int line, int state);

#endif
