/*
 * Writes the parts of a configuration record to the log, one function per part, each as a heading
 * followed by name and value lines. Every function only reads the record. Text fields are printed
 * from their inline text buffers, and unsigned fields are cast to unsigned to match %u. Empty
 * lines separate the codec section and each account.
 */
#include "gateway/config/velcor_config_ops.h"
#include "gateway/log/velcor_log.h"

// Every dump line goes out at message level 1 with an empty tag.
#define VELCOR_CONFIG_DUMP(format, ...) VELCOR_LOG_AT(1, "", format, ##__VA_ARGS__)

// The labels do not always repeat the field names: cid_time_switch is printed as Call_time_switch.
void velcor_config_dump_advanced(const velcor_config* c)
{
    VELCOR_CONFIG_DUMP("Call Advanced Configuration:");
    VELCOR_CONFIG_DUMP("\tCall_time_switch: %d", c->cid_time_switch);
    VELCOR_CONFIG_DUMP("\tCid_delay_time: %d", c->cid_delay_time);
    VELCOR_CONFIG_DUMP("\tFhook_min_time: %d", c->fhook_min_time);
    VELCOR_CONFIG_DUMP("\tFhook_max_time: %d", c->fhook_max_time);
}

void velcor_config_dump_codecs(const velcor_config* c)
{
    VELCOR_CONFIG_DUMP("Codec Configuration:");
    // Walks every codec slot and skips each one whose status is 0, so with the defaults only the
    // single codec in slot 0 prints. The blank line after the loop is written even when no codec
    // is active.
    for (const velcor_config_codec& codec : c->codecs) {
        if (!codec.status)
            continue;
        VELCOR_CONFIG_DUMP("\tCodec: %s ", codec.name.text);
        VELCOR_CONFIG_DUMP("\tPT:    %u ", static_cast<unsigned>(codec.payload_type));
        VELCOR_CONFIG_DUMP("\tPtime: %u ", static_cast<unsigned>(codec.ptime));
        VELCOR_CONFIG_DUMP("\tBitrate:      %u ", static_cast<unsigned>(codec.bitrate));
        VELCOR_CONFIG_DUMP("\tClockrate:    %u ", static_cast<unsigned>(codec.clockrate));
        VELCOR_CONFIG_DUMP("\tChannelCount: %u ", static_cast<unsigned>(codec.channelcount));
        VELCOR_CONFIG_DUMP("\trfc2198: pt=%u depth: %u use_primary_pt: %u rfc2833: %u",
                           static_cast<unsigned>(codec.rfc2198_pt), static_cast<unsigned>(codec.rfc2198_depth),
                           static_cast<unsigned>(codec.rfc2198_use_primary_pt),
                           static_cast<unsigned>(codec.rfc2198_rfc2833));
    }
    VELCOR_CONFIG_DUMP("");
}

void velcor_config_dump_fax(const velcor_config* c)
{
    VELCOR_CONFIG_DUMP("Fax Configuration:");
    VELCOR_CONFIG_DUMP("\tt38_enable: %d", c->t38_enable);
    VELCOR_CONFIG_DUMP("\tfax_control: %d", c->fax_control);
}

void velcor_config_dump_echo(const velcor_config* c)
{
    VELCOR_CONFIG_DUMP("Call Echo Configuration:");
    VELCOR_CONFIG_DUMP("\ttransmit gain: %d", c->transmit_gain);
    VELCOR_CONFIG_DUMP("\treceive gain: %d", c->receive_gain);
    VELCOR_CONFIG_DUMP("\techo equalizer: %d", c->echo_equalizer);
}

void velcor_config_dump_logging(const velcor_config* c)
{
    VELCOR_CONFIG_DUMP("Logging Configuration:");
    VELCOR_CONFIG_DUMP("\tenable_sip: %d", c->enable_sip);
    VELCOR_CONFIG_DUMP("\tlog_level: %d", c->log_level);
}

// One account gives four lines: a blank line, its port_id under the label local_line_id, its
// user_tid_name text indented, and another blank line.
void velcor_config_dump_account(const velcor_config_account* account)
{
    VELCOR_CONFIG_DUMP("");
    VELCOR_CONFIG_DUMP("local_line_id: %d", account->port_id);
    VELCOR_CONFIG_DUMP("\tname: %s", account->user_tid_name.text);
    VELCOR_CONFIG_DUMP("");
}

void velcor_config_dump_accounts(const velcor_config* c)
{
    // Inactive accounts print nothing, so a record with no active account writes no account lines
    // at all.
    for (const velcor_config_account& account : c->accounts)
        if (account.active)
            velcor_config_dump_account(&account);
}

void velcor_config_dump_mg(const velcor_config* c)
{
    VELCOR_CONFIG_DUMP("Media Gateway Configuration");
    VELCOR_CONFIG_DUMP("\tmg port: %d", c->mg_port);
    VELCOR_CONFIG_DUMP("\trtp port: %d", c->rtp_port);
    VELCOR_CONFIG_DUMP("\thost address: %s", c->host_addr.text);
    VELCOR_CONFIG_DUMP("\thost name: %s", c->host_name.text);
    VELCOR_CONFIG_DUMP("\tmgc address: %s", c->mgc_ip.text);
    VELCOR_CONFIG_DUMP("\tmgc port: %d", c->mgc_port);
    VELCOR_CONFIG_DUMP("\tmgc bak address: %s", c->bak_mgc_ip.text);
    VELCOR_CONFIG_DUMP("\tmgc bak port: %d", c->bak_mgc_port);
    VELCOR_CONFIG_DUMP("\tregister mode: %d", c->reg_mode);
    VELCOR_CONFIG_DUMP("\tregister timeout: %d", c->reg_interval);
    VELCOR_CONFIG_DUMP("\tmid: %s", c->mid.text);
    VELCOR_CONFIG_DUMP("\theart beat type: %d", c->heart_beat_type);
    VELCOR_CONFIG_DUMP("\theart beat cycle: %d", c->heart_beat_cycle);
    VELCOR_CONFIG_DUMP("\theart beat count: %d", c->heart_beat_count);
    VELCOR_CONFIG_DUMP("\tipc server port: %d", c->ipc_server_port);
    VELCOR_CONFIG_DUMP("\tipc client port: %d", c->ipc_client_port);
    // local_call_mode is cast for %u like the codec fields, whatever its stored width.
    VELCOR_CONFIG_DUMP("\tlocal_call_mode: %u", static_cast<unsigned>(c->local_call_mode));
}

void velcor_config_dump_media(const velcor_config* c)
{
    VELCOR_CONFIG_DUMP("Media Configuration");
    // configuration_file is a plain character array and is passed as it is, while device_to_bind
    // is printed through its text buffer.
    VELCOR_CONFIG_DUMP("media_configuration_file: %s", c->configuration_file);
    VELCOR_CONFIG_DUMP("rtcp_mode: %d", c->rtcp_mode);
    VELCOR_CONFIG_DUMP("rfc2833_mode: %d", c->rfc2833_mode);
    VELCOR_CONFIG_DUMP("device_to_bind: %s", c->device_to_bind.text);
}

void velcor_config_dump_slic(const velcor_config* c)
{
    // This section's lines carry no tab, unlike the codec, fax, echo, logging and gateway
    // sections.
    VELCOR_CONFIG_DUMP("Slic Configuration");
    VELCOR_CONFIG_DUMP("codec: %d", c->slic.codec);
    VELCOR_CONFIG_DUMP("sample size: %u", static_cast<unsigned>(c->slic.sample_size));
    VELCOR_CONFIG_DUMP("number of lines: %u", static_cast<unsigned>(c->slic.number_of_lines));
}

void velcor_config_dump_jitter(const velcor_config* c)
{
    // Like the slic and media sections, the jitter lines carry no tab, and each of the four fields
    // is cast to unsigned for %u.
    VELCOR_CONFIG_DUMP("Jitter Buffer Configuration");
    VELCOR_CONFIG_DUMP("mode: %u", static_cast<unsigned>(c->jitter_mode));
    VELCOR_CONFIG_DUMP("min_delay_ms: %u", static_cast<unsigned>(c->min_delay_ms));
    VELCOR_CONFIG_DUMP("max_delay_ms: %u", static_cast<unsigned>(c->max_delay_ms));
    VELCOR_CONFIG_DUMP("adaptation_rate: %u", static_cast<unsigned>(c->adaptation_rate));
}
