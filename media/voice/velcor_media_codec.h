#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_CODEC_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_CODEC_H

#include "media/voice/velcor_media_config.h"

#include <cstdint>

// The codec table: one entry per enabled configured codec, plus one RFC 2198
// redundancy ("RED") entry ahead of each codec configured with a depth. A
// table is built whole from a configuration and put in force in one step
// (velcor_media_settings.h); an entry's name is a view of a text that lives
// as long as the process, so what copies the view keeps its name.

constexpr int VELCOR_MEDIA_CODECS = 32;
constexpr uint8_t VELCOR_MEDIA_PT_NONE = 255;

struct velcor_media_text_view {
    const char* ptr;
    uint32_t len;
};

// The description that media sessions copy into their stream records.
struct velcor_media_codec_info {
    uint32_t media_type;
    uint32_t payload_type;
    velcor_media_text_view encoding_name;
    uint32_t clock_rate;
    uint32_t channels;
    uint8_t rfc2198_pt;
    uint32_t rfc2198_depth;
    uint8_t rfc2198_use_primary_pt;
    uint8_t rfc2198_rfc2833;
};

struct velcor_media_codec {
    char id[32];
    velcor_media_codec_info info;
    uint16_t ptime;
    uint8_t attr_count;
    velcor_media_text_view attr_name;
    velcor_media_text_view attr_value;
    uint32_t codec_type;
    uint32_t bitrate;
    char bitrate_text[32];
    char red_fmtp[32];
    uint8_t in_use;
    velcor_media_codec* primary;
    velcor_media_codec* red;
};

struct velcor_media_vbd_params {
    uint32_t codec_type;
    uint8_t payload_type;
    uint32_t ptime;
};

struct velcor_media_codec_table;

// Builds the configuration's table and puts it in force.
int velcor_media_codec_init(const velcor_config* config);
// Puts an empty table in force.
void velcor_media_codec_shutdown();
int velcor_media_codec_reconfigure(const velcor_config* config);
// The first free entry of a table being built, now in use; null when full.
velcor_media_codec* velcor_media_codec_alloc(velcor_media_codec_table* table);
// The lookups read the table the thread reads (velcor_media_codecs_read).
// name may be null and pt VELCOR_MEDIA_PT_NONE, not both.
const velcor_media_codec* velcor_media_codec_get_description(const velcor_media_text_view* name, uint32_t pt);
// The entry an SDP format names: with the encoding name of the format's
// rtpmap (name may be null for a format without one), the entry of that
// name, case ignored, at that payload number, else the first codec (no
// redundancy entry) of that name at whatever number the table gives it, so
// a codec offered at a dynamic number is found; without a name, the first
// entry at that payload number. Null for none.
const velcor_media_codec* velcor_media_codec_find_format(const velcor_media_text_view* name, uint32_t pt);
// The packet time the codec's IP line takes for ms asked (0, none asked,
// gives 0): a whole number of the codec's frames (a redundancy entry's
// primary's), one frame at least and 60 ms at most.
uint32_t velcor_media_codec_fit_ptime(const velcor_media_codec* codec, uint32_t ms);
// The packet time the codec runs at when the far end asks for none: 30 ms
// for G.723.1, whose one frame is that long, 20 ms for the others (RFC 3551).
uint32_t velcor_media_codec_default_ptime(const velcor_media_codec* codec);
// The entry after codec in the table the thread reads (the first for null);
// null past the last one or for an entry of another table.
const velcor_media_codec* velcor_media_codec_get_next_codec(const velcor_media_codec* codec);
void velcor_media_codec_get_vbd_params(const char* name, velcor_media_vbd_params* out);
char* velcor_media_codec_info_to_id(const velcor_media_codec_info* info, char* buffer, uint32_t size);
uint32_t velcor_media_codec_name_to_type(const velcor_media_text_view* name, uint32_t bitrate);
uint32_t velcor_media_codec_type_to_pt(uint32_t codec_type);
// out holds 32 bytes; repetitions that would not fit are left out.
char* velcor_media_codec_red_fmtp(char* out, uint32_t pt, uint32_t depth);
velcor_media_text_view velcor_media_str_view(const char* text);

bool velcor_media_codec_is_red(const velcor_media_codec* codec);
const velcor_media_codec* velcor_media_codec_get_primary(const velcor_media_codec* codec);
const velcor_media_codec_info* velcor_media_codec_get_info(const velcor_media_codec* codec);
uint32_t velcor_media_codec_get_type(const velcor_media_codec* codec);
const velcor_media_codec* velcor_media_codec_get_red(const velcor_media_codec* codec);
uint8_t velcor_media_codec_get_pt(const velcor_media_codec* codec);

#endif
