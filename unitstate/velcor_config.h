#ifndef ZN_UNITSTATE_VELCOR_CONFIG_H
#define ZN_UNITSTATE_VELCOR_CONFIG_H

#include <cstdint>

// The SLIC library's event record, named rather than included so that the
// record stays below the device libraries.
struct libslic_event;

// The gateway configuration record: every setting of the gateway program.
// The application fills it from its configuration file and keeps two copies,
// one active. This header holds the record alone and no code, so that the
// media layer below the application reads the same record (and fills the
// SLIC event callback slot) without depending on the application.

// A text field: a 128-byte text area and a view onto it. A field never set
// has a null pointer and length 0.
struct velcor_config_str {
    char text[128];
    const char* ptr;
    uint32_t len;
};

struct velcor_config_codec {
    velcor_config_str name;
    uint8_t payload_type;
    int32_t ptime;
    int32_t bitrate;
    int32_t clockrate;
    int32_t channelcount;
    uint8_t rfc2198_pt;
    int32_t rfc2198_depth;
    uint8_t rfc2198_use_primary_pt;
    uint8_t rfc2198_rfc2833;
    uint8_t status;
};

struct velcor_config_account {
    uint8_t active;
    int32_t port_id;
    velcor_config_str user_tid_name;
    velcor_config_str spare_name;
};

struct velcor_config_voice {
    int32_t line_id;
    int32_t transmit_Gain;
    int32_t receive_Gain;
    int32_t echo_equalizer;
    int32_t silence_compression;
    int32_t rfc2833;
};


struct velcor_config_slic {
    int32_t number_of_lines;
    int32_t bitmap_of_lines;
    int32_t sample_size;
    int32_t codec;
    int (*event_cb)(libslic_event* event);  // a libslic_event_handler
};

constexpr int VELCOR_CONFIG_CODECS = 6;
constexpr int VELCOR_CONFIG_LINES = 2;

struct velcor_config {
    int32_t rtp_count;
    velcor_config_str prefix_name;
    int32_t digit_begin;
    int32_t digit_length;
    int32_t digit_if_aligned;
    char configuration_file[128];
    int32_t cid_profile_type1;
    int32_t cid_profile_type2;
    int32_t lec_echo_tail;
    int32_t rtcp_mode;
    int32_t rfc2833_mode;
    int32_t dial_tone_profile_id, dial_tone_id;
    int32_t ring_tone_profile_id, ring_tone_id;
    int32_t ringback_tone_profile_id, ringback_tone_id;
    int32_t busy_tone_profile_id, busy_tone_id;
    int32_t wan_tone_profile_id, wan_tone_id;
    int32_t howler_tone_profile_id, howler_tone;
    int32_t callwaiting_tone_profile_id, callwaiting_tone_id;
    int32_t xcgspec_tone_profile_id, xcgspec_tone_id;
    velcor_config_codec codecs[VELCOR_CONFIG_CODECS];
    velcor_config_str device_to_bind;
    velcor_config_account accounts[VELCOR_CONFIG_LINES];
    uint16_t mg_port;
    uint16_t rtp_port;
    velcor_config_str host_addr;
    uint8_t local_call_mode;
    velcor_config_str host_name;
    velcor_config_str host_media_addr;
    velcor_config_str mgc_ip;
    uint16_t mgc_port;
    velcor_config_str bak_mgc_ip;
    uint16_t bak_mgc_port;
    int32_t reg_mode;
    int32_t reg_interval;
    velcor_config_str mid;
    int32_t heart_beat_type;
    int32_t heart_beat_cycle;
    int32_t heart_beat_count;
    uint8_t t38_enable;
    int32_t fax_control;
    int32_t transmit_gain;
    int32_t receive_gain;
    uint8_t echo_equalizer;
    uint8_t enable_sip;
    int32_t log_level;
    int32_t faxdtmf;
    int32_t cid_time_switch;
    int32_t cid_delay_time;
    int32_t fhook_min_time;
    int32_t fhook_max_time;
    int32_t generate_ring_time;
    int32_t dial_between_time;
    int32_t ring_back_time;
    int32_t busy_tone_time;
    int32_t waning_tone_time;
    int32_t howler_tone_time;
    int32_t dial_between_long_time;
    int32_t digitmap_short_time;
    velcor_config_voice voice[VELCOR_CONFIG_LINES];
    int32_t ipc_server_port;
    int32_t ipc_client_port;
    velcor_config_slic slic;
    int32_t reserved;
    int32_t jitter_mode;
    int32_t min_delay_ms;
    int32_t max_delay_ms;
    int32_t adaptation_rate;
};

#endif
