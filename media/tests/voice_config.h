/*
 * Fills velcor_config records for the media tests. voiceDefaults zeroes the whole record, sets the
 * fields the media layer reads and puts PCMU in codec slot 0. voiceSetCodec fills one codec slot
 * with ptime 20, clock 8000, one channel and status 1, with RED depth and type 0 unless they are
 * given. voiceSetStr copies text into a config string's own buffer and points its view there.
 */
#ifndef ZN_MEDIA_TESTS_VOICE_CONFIG_H
#define ZN_MEDIA_TESTS_VOICE_CONFIG_H

#include "media/voice/velcor_media_config.h"

#include <cstdio>
#include <cstring>

// Builds configuration records for the media layer tests.
inline void voiceSetStr(velcor_config_str* field, const char* text)
{
    // snprintf cuts text longer than the buffer and always terminates it. The length is taken
    // after the copy, so it matches what was stored.
    std::snprintf(field->text, sizeof field->text, "%s", text);
    field->ptr = field->text;
    field->len = static_cast<uint32_t>(std::strlen(field->text));
}

inline void voiceSetCodec(velcor_config* config, int i, const char* name, uint8_t pt, int32_t bitrate = 0,
                          int32_t depth = 0, uint8_t redPt = 0)
{
    velcor_config_codec& c = config->codecs[i];
    voiceSetStr(&c.name, name);
    c.payload_type = pt;
    c.ptime = 20;
    c.bitrate = bitrate;
    c.clockrate = 8000;
    c.channelcount = 1;
    c.rfc2198_pt = redPt;
    c.rfc2198_depth = depth;
    // The codec tests replace this status with 2 to have a codec left out of the table.
    c.status = 1;
}

// The values a cleared record gets from the gateway's defaults, as far as
// the media layer reads them.
inline void voiceDefaults(velcor_config* config)
{
    // The memset runs first, so every field not set below is zero.
    std::memset(config, 0, sizeof *config);
    config->rtp_count = 8;
    std::snprintf(config->configuration_file, sizeof config->configuration_file, "./mmp_cfg.xml");
    config->cid_profile_type1 = 1;
    config->cid_profile_type2 = 2;
    config->rtcp_mode = 1;
    config->dial_tone_profile_id = 2;
    config->dial_tone_id = 101;
    config->ringback_tone_profile_id = 2;
    config->ringback_tone_id = 106;
    config->busy_tone_profile_id = 2;
    config->busy_tone_id = 109;
    config->callwaiting_tone_profile_id = 2;
    config->callwaiting_tone_id = 6;
    config->xcgspec_tone_profile_id = 2;
    config->xcgspec_tone_id = 7;
    voiceSetCodec(config, 0, "PCMU", 0);
    config->rtp_port = 4000;
    config->cid_time_switch = 1;
    config->ipc_server_port = 54546;
    config->ipc_client_port = 54547;
    config->slic.number_of_lines = 2;
    config->slic.bitmap_of_lines = 3;
    config->slic.sample_size = 1;
    config->min_delay_ms = 30;
    config->max_delay_ms = 120;
    config->adaptation_rate = 20000;
}

#endif
