/*
 * Fills a configuration record with starting values: counters, tone choices, one codec in the
 * first slot, ports, timers, and line, gain and jitter settings. Only the fields named here are
 * written; the other codec slots, the accounts and the host, controller and mId texts keep
 * whatever the record held before the call.
 */
#include <cstdio>

#include "gateway/config/velcor_config_ops.h"

void velcor_config_set_defaults(velcor_config* c)
{
    c->rtp_count = 8;
    velcor_config_set_str(&c->prefix_name, "%s", "RTP");
    c->digit_begin = 100;
    c->digit_length = 6;
    c->digit_if_aligned = 1;
    // configuration_file is a plain character array, so it is written with snprintf and cut to its
    // size, while the other text fields go through velcor_config_set_str.
    snprintf(c->configuration_file, sizeof c->configuration_file, "%s", "./mmp_cfg.xml");
    c->cid_profile_type1 = 1;
    c->cid_profile_type2 = 2;
    c->lec_echo_tail = 16;
    c->rtcp_mode = 1;
    c->rfc2833_mode = 0;
    c->dial_tone_profile_id = 2;
    c->dial_tone_id = 101;
    c->ring_tone_profile_id = 0;
    c->ring_tone_id = 0;
    c->ringback_tone_profile_id = 2;
    c->ringback_tone_id = 106;
    c->busy_tone_profile_id = 2;
    c->busy_tone_id = 109;
    c->wan_tone_profile_id = 0;
    c->wan_tone_id = 0;
    c->howler_tone_profile_id = 0;
    c->howler_tone = 0;
    c->callwaiting_tone_profile_id = 2;
    c->callwaiting_tone_id = 6;
    c->xcgspec_tone_profile_id = 2;
    c->xcgspec_tone_id = 7;

    // Only slot 0 gets a codec, and its status 1 is what the codec dump checks before it prints a
    // slot.
    velcor_config_codec& pcmu = c->codecs[0];
    velcor_config_set_str(&pcmu.name, "%s", "PCMU");
    pcmu.payload_type = 0;
    pcmu.ptime = 20;
    pcmu.bitrate = 0;
    pcmu.clockrate = 8000;
    pcmu.channelcount = 1;
    pcmu.rfc2198_pt = 0;
    pcmu.rfc2198_depth = 0;
    pcmu.rfc2198_use_primary_pt = 0;
    pcmu.rfc2198_rfc2833 = 0;
    pcmu.status = 1;

    c->mg_port = 2944;
    c->rtp_port = 4000;
    c->mgc_port = 2945;
    c->bak_mgc_port = 2945;
    c->reg_mode = 1;
    c->reg_interval = 300;
    c->heart_beat_type = 1;
    c->heart_beat_cycle = 5;
    c->heart_beat_count = 9;
    c->t38_enable = 1;
    c->fax_control = 0;
    c->transmit_gain = 30;
    c->receive_gain = 30;
    c->echo_equalizer = 1;
    c->enable_sip = 0;
    c->log_level = 0;
    c->faxdtmf = 0;
    c->cid_time_switch = 1;
    c->cid_delay_time = 1000;
    c->fhook_min_time = 50;
    c->fhook_max_time = 900;
    c->generate_ring_time = 20;
    c->dial_between_time = 15;
    c->ring_back_time = 60;
    c->busy_tone_time = 30;
    c->waning_tone_time = 30;
    c->howler_tone_time = 60;
    c->dial_between_long_time = 15;
    c->digitmap_short_time = 5;
    c->ipc_server_port = 54546;
    c->ipc_client_port = 54547;
    c->slic.number_of_lines = 2;
    // The bitmap 3 has its two low bits set, one for each of the two lines in number_of_lines.
    c->slic.bitmap_of_lines = 3;
    c->slic.sample_size = 1;
    c->slic.codec = 0;
    c->jitter_mode = 0;
    c->min_delay_ms = 30;
    c->max_delay_ms = 120;
    c->adaptation_rate = 20000;
}
