/*
 * Copies the configuration document's elements into the record, one reader per section, in the
 * order velcor_config_parse_sections calls them. The small readers store a value only when its
 * element exists, so a missing element or section keeps whatever the field held, while an empty
 * element stores 0 or an empty text. Repeated sections (account, h248_user_tid_name,
 * voip_call_voice) are matched to lines by position, and codec elements to codec slots the same
 * way. Most numbers go in through atoi without a check; the tone times and the line names are
 * validated, then replaced or refused.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gateway/config/velcor_config_file.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/config/tavgw_text.h"
#include "gateway/log/velcor_log.h"
#include "media/slic/libslic.h"

namespace {

// The content of a named child element, or null when there is none. Found
// elements are logged on the detail road unless the caller asks otherwise.
const char* found(velcor_xml_node* parent, const char* name, bool quiet = false)
{
    // A null parent gives null, so every read from a missing section leaves its field alone.
    velcor_xml_node* node = parent != nullptr ? velcor_xml_child(parent, name) : nullptr;
    if (node == nullptr)
        return nullptr;
    if (!quiet)
        VELCOR_LOG_DETAIL("found tag %s", name);
    // An element with no content gives "" rather than null, which tells "present but empty" apart
    // from "absent".
    return node->txt != nullptr ? node->txt : "";
}

void readNumber(velcor_xml_node* parent, const char* name, int32_t* field)
{
    // atoi applies no range check, and text that is not a number stores 0.
    if (const char* value = found(parent, name))
        *field = std::atoi(value);
}

void readPort(velcor_xml_node* parent, const char* name, uint16_t* field)
{
    // The cast keeps the low 16 bits, so a content of 70000 stores 4464.
    if (const char* value = found(parent, name))
        *field = static_cast<uint16_t>(std::atoi(value));
}

void readFlag(velcor_xml_node* parent, const char* name, uint8_t* field)
{
    if (const char* value = found(parent, name))
        *field = std::atoi(value) != 0 ? 1 : 0;
}

bool readText(velcor_xml_node* parent, const char* name, velcor_config_str* field, bool quiet = false)
{
    const char* value = found(parent, name, quiet);
    if (value == nullptr)
        return false;
    // The content is the argument of "%s", so a '%' in it is copied literally.
    velcor_config_set_str(field, "%s", value);
    return true;
}

velcor_xml_node* section(velcor_xml_node* root, const char* name, int index = 0)
{
    // Picks the index-th element of that name; 0 is the first.
    return velcor_xml_index(velcor_xml_child(root, name), index);
}

// A checked tone time: a valid content is stored, an invalid one replaced.
void readChecked(velcor_xml_node* parent, const char* name, int32_t minimum, int32_t replacement, int32_t* field,
                 const char* what)
{
    velcor_xml_node* node = parent != nullptr ? velcor_xml_child(parent, name) : nullptr;
    if (node == nullptr)
        return;
    // Unlike readNumber, an empty element reaches the check and is replaced. For example, minimum
    // 5 with content "3" or "4000" stores the replacement, because check_number's upper bound here
    // is 3600.
    if (velcor_config_check_number(node->txt, minimum, 3600)) {
        *field = std::atoi(node->txt);
        return;
    }
    *field = replacement;
    VELCOR_LOG_ERROR("Configuration --->Set default value tone_ring->%s %d", what, replacement);
}

}  // namespace

int velcor_config_parse_logging(velcor_xml_node* root, velcor_config* config)
{
    // Logging comes first, so velcor_config_parse_sections can apply the log level before the
    // other sections log.
    velcor_xml_node* logging = section(root, "logging");
    readFlag(logging, "enable_sip", &config->enable_sip);
    readNumber(logging, "log_level", &config->log_level);
    return 0;
}

int velcor_config_parse_mg(velcor_xml_node* root, velcor_config* config)
{
    // These elements sit directly under the root, not in a section.
    readPort(root, "rtp_port", &config->rtp_port);
    readText(root, "host_addr", &config->host_addr);
    // host_addr must already be read: a missing host_name takes its text, whether from the file or
    // the value held before.
    if (!readText(root, "host_name", &config->host_name))
        velcor_config_set_str(&config->host_name, "%s", config->host_addr.text);
    const char* media = found(root, "host_media_addr", true);
    if (media == nullptr || std::strcmp(media, "0.0.0.0") == 0)
        velcor_config_set_str(&config->host_media_addr, "%s", config->host_addr.text);
    else
        velcor_config_set_str(&config->host_media_addr, "%s", media);
    readNumber(root, "ipc_server_port", &config->ipc_server_port);
    readNumber(root, "ipc_client_port", &config->ipc_client_port);

    velcor_xml_node* h248 = section(root, "h248_parameter");
    readPort(h248, "mg_port", &config->mg_port);
    readText(h248, "mgc_ip", &config->mgc_ip);
    readPort(h248, "mgc_port", &config->mgc_port);
    readText(h248, "bak_mgc_ip", &config->bak_mgc_ip);
    readPort(h248, "bak_mgc_port", &config->bak_mgc_port);
    readNumber(h248, "reg_mode", &config->reg_mode);
    readNumber(h248, "reg_interval", &config->reg_interval);
    readText(h248, "mid", &config->mid);
    readNumber(h248, "heart_beat_type", &config->heart_beat_type);
    readNumber(h248, "heart_beat_cycle", &config->heart_beat_cycle);
    readNumber(h248, "heart_beat_count", &config->heart_beat_count);

    velcor_xml_node* rtp = section(root, "h248_rtp_parameter");
    readNumber(rtp, "rtp_count", &config->rtp_count);
    readText(rtp, "prefix_name", &config->prefix_name);
    readNumber(rtp, "digit_begin", &config->digit_begin);
    readNumber(rtp, "digit_length", &config->digit_length);
    readNumber(rtp, "digit_if_aligned", &config->digit_if_aligned);
    return 0;
}

int velcor_config_parse_media(velcor_xml_node* root, velcor_config* config)
{
    velcor_xml_node* media = section(root, "media");
    // snprintf cuts a longer path to the field's size, leaving it terminated.
    if (const char* file = found(media, "configuration_file"))
        std::snprintf(config->configuration_file, sizeof config->configuration_file, "%s", file);
    struct NumberField {
        const char* name;
        int32_t* field;
    };
    // Each row pairs an element name with its field; a new numeric media setting needs only a row
    // here.
    const NumberField numbers[] = {
        {"cid_profile_type1", &config->cid_profile_type1},
        {"cid_profile_type2", &config->cid_profile_type2},
        {"lec_echo_tail", &config->lec_echo_tail},
        {"dial_tone_profile_id", &config->dial_tone_profile_id},
        {"dial_tone_id", &config->dial_tone_id},
        {"ring_tone_profile_id", &config->ring_tone_profile_id},
        {"ring_tone_id", &config->ring_tone_id},
        {"ringback_tone_profile_id", &config->ringback_tone_profile_id},
        {"ringback_tone_id", &config->ringback_tone_id},
        {"busy_tone_profile_id", &config->busy_tone_profile_id},
        {"busy_tone_id", &config->busy_tone_id},
        {"wan_tone_profile_id", &config->wan_tone_profile_id},
        {"wan_tone_id", &config->wan_tone_id},
        {"howler_tone_profile_id", &config->howler_tone_profile_id},
        {"howler_tone", &config->howler_tone},
        {"callwaiting_tone_profile_id", &config->callwaiting_tone_profile_id},
        {"callwaiting_tone_id", &config->callwaiting_tone_id},
        {"xcgspec_tone_profile_id", &config->xcgspec_tone_profile_id},
        {"xcgspec_tone_id", &config->xcgspec_tone_id},
        {"rtcp_mode", &config->rtcp_mode},
        {"rfc2833_mode", &config->rfc2833_mode},
    };
    for (const NumberField& n : numbers)
        readNumber(media, n.name, n.field);
    velcor_config_parse_codecs(media, config);
    readText(media, "device_to_bind", &config->device_to_bind);
    return 0;
}

namespace {

// A codec element's number: logged with its value; missing keeps the field
// or, when a fallback is given, stores it.
int32_t codecNumber(velcor_xml_node* parent, const char* name, int32_t current, const int32_t* fallback)
{
    // With no element, a given fallback wins over the current value. A codec slot the file does
    // not list therefore gets ptime 20, bitrate 0, clockrate 8000 and channelcount 1, but keeps
    // its other fields.
    velcor_xml_node* node = parent != nullptr ? velcor_xml_child(parent, name) : nullptr;
    if (node == nullptr)
        return fallback != nullptr ? *fallback : current;
    int32_t value = std::atoi(node->txt != nullptr ? node->txt : "");
    VELCOR_LOG_DETAIL("found tag %s is %d", name, value);
    return value;
}

}  // namespace

int velcor_config_parse_codecs(velcor_xml_node* media, velcor_config* config)
{
    velcor_xml_node* codecs = media != nullptr ? velcor_xml_child(media, "codecs") : nullptr;
    velcor_xml_node* first = codecs != nullptr ? velcor_xml_child(codecs, "codec") : nullptr;
    const int32_t ptime = 20, zero = 0, clockrate = 8000, one = 1;
    for (int i = 0; i < VELCOR_CONFIG_CODECS; ++i) {
        velcor_config_codec& c = config->codecs[i];
        // Slot i takes the i-th codec element after the first one found; slots beyond the file's
        // list see a null codec.
        velcor_xml_node* codec = first != nullptr ? velcor_xml_index(first, i) : nullptr;
        // A missing name element keeps the slot's previous name.
        if (velcor_xml_node* name = codec != nullptr ? velcor_xml_child(codec, "name") : nullptr) {
            const char* text = name->txt != nullptr ? name->txt : "";
            VELCOR_LOG_DETAIL("found tag %s is %s", "name", text);
            velcor_config_set_str(&c.name, "%s", text);
        }
        // The payload type keeps only the low 8 bits of the number.
        c.payload_type = static_cast<uint8_t>(codecNumber(codec, "payload_type", c.payload_type, nullptr));
        c.ptime = codecNumber(codec, "ptime", c.ptime, &ptime);
        c.status = codecNumber(codec, "status", c.status, nullptr) != 0 ? 1 : 0;
        c.bitrate = codecNumber(codec, "bitrate", c.bitrate, &zero);
        c.clockrate = codecNumber(codec, "clockrate", c.clockrate, &clockrate);
        c.channelcount = codecNumber(codec, "channelcount", c.channelcount, &one);
        // Without an rfc2198 element every redundancy field below keeps its value, since none of
        // them has a fallback.
        velcor_xml_node* red = codec != nullptr ? velcor_xml_child(codec, "rfc2198") : nullptr;
        c.rfc2198_pt = static_cast<uint8_t>(codecNumber(red, "pt", c.rfc2198_pt, nullptr));
        c.rfc2198_depth = codecNumber(red, "depth", c.rfc2198_depth, nullptr);
        c.rfc2198_use_primary_pt = codecNumber(red, "use_primary_pt", c.rfc2198_use_primary_pt, nullptr) != 0 ? 1 : 0;
        c.rfc2198_rfc2833 = codecNumber(red, "rfc2833", c.rfc2198_rfc2833, nullptr) != 0 ? 1 : 0;
        // A codec without a name or with ptime 0 is disabled whatever its status says. For
        // example, an unlisted slot whose name was empty ends with status 0.
        if (c.name.text[0] == '\0' || c.ptime == 0)
            c.status = 0;
    }
    return 0;
}

int velcor_config_parse_slic_config(velcor_xml_node* root, velcor_config* config)
{
    velcor_xml_node* slic = section(root, "slic");
    readNumber(slic, "codec", &config->slic.codec);
    readNumber(slic, "number_of_lines", &config->slic.number_of_lines);
    readNumber(slic, "bitmap_of_lines", &config->slic.bitmap_of_lines);
    readNumber(slic, "sample_size", &config->slic.sample_size);
    // The voltages go to the line driver, not into the record, and are applied on every parse. An
    // absent status applies 0, and an absent ring voltage applies 2.
    const char* status = found(slic, "slic_voltage_status", true);
    int voltageStatus = status != nullptr ? std::atoi(status) : 0;
    if (status != nullptr)
        VELCOR_LOG_DETAIL("slic_voltage_status:%d", voltageStatus);
    libslic_set_voltage_status(voltageStatus);
    const char* ring = found(slic, "slic_ring_voltage", true);
    int ringVoltage = ring != nullptr ? std::atoi(ring) : 2;
    if (ring != nullptr)
        VELCOR_LOG_DETAIL("slic_ring_voltage:%d", ringVoltage);
    libslic_set_ring_voltage(ringVoltage);
    return 0;
}

int velcor_config_parse_jitter_buffer_config(velcor_xml_node* root, velcor_config* config)
{
    velcor_xml_node* jitter = section(root, "jitterbuffer");
    readNumber(jitter, "mode", &config->jitter_mode);
    readNumber(jitter, "min_delay_ms", &config->min_delay_ms);
    readNumber(jitter, "max_delay_ms", &config->max_delay_ms);
    readNumber(jitter, "adaptation_rate", &config->adaptation_rate);
    return 0;
}

int velcor_config_parse_accounts(velcor_xml_node* root, velcor_config* config)
{
    for (int i = 0; i < VELCOR_CONFIG_LINES; ++i) {
        velcor_config_account& account = config->accounts[i];
        // Line i reads the i-th account element. Only a status of exactly 1 activates the line,
        // and an absent status keeps the flag.
        if (const char* status = found(section(root, "account", i), "status"))
            account.active = std::atoi(status) == 1 ? 1 : 0;
        velcor_xml_node* names = section(root, "h248_user_tid_name", i);
        // port_id is taken even when the line's name is refused below.
        readNumber(names, "port_id", &account.port_id);
        const char* name = found(names, "user_tid_name");
        if (name == nullptr)
            continue;
        // The name goes into every command of the line: one the encoder
        // cannot write, ROOT or a wildcard would send the line's commands
        // nowhere or to the whole gateway.
        if (!tavgw_text_is_line_name(name)) {
            // Said on stderr too: at start-up the log may have no listener
            // yet, and the line will not register under that name.
            VELCOR_LOG_ERROR("Configuration: line %d user_tid_name \"%.40s\" refused (not a line's H.248 name), "
                             "default kept", i, name);
            std::fprintf(stderr, "configuration: line %d user_tid_name \"%.40s\" refused: not a line's H.248 name\n",
                         i, name);
            // The refused name is not stored, so the line keeps the name it had.
            continue;
        }
        velcor_config_set_str(&account.user_tid_name, "%s", name);
        VELCOR_LOG_DETAIL("config->utidnames[id].user_tid_name.str.ptr %s", account.user_tid_name.text);
    }
    return 0;
}

int velcor_config_parse_fax(velcor_xml_node* root, velcor_config* config)
{
    velcor_xml_node* fax = section(root, "fax");
    readFlag(fax, "t38_enable", &config->t38_enable);
    readNumber(fax, "fax_control", &config->fax_control);
    return 0;
}

int velcor_config_parse_voip_call_voice(velcor_xml_node* root, velcor_config* config)
{
    for (int i = 0; i < VELCOR_CONFIG_LINES; ++i) {
        // A line without its own voip_call_voice element keeps all its voice values.
        velcor_xml_node* voice = section(root, "voip_call_voice", i);
        if (voice == nullptr)
            continue;
        velcor_config_voice& v = config->voice[i];
        const struct {
            const char* name;
            int32_t* field;
        } fields[] = {{"line_id", &v.line_id},
                      {"transmit_Gain", &v.transmit_Gain},
                      {"receive_Gain", &v.receive_Gain},
                      {"echo_equalizer", &v.echo_equalizer},
                      {"silence_compression", &v.silence_compression},
                      {"rfc2833", &v.rfc2833}};
        for (const auto& f : fields)
            if (velcor_xml_node* node = velcor_xml_child(voice, f.name))
                *f.field = std::atoi(node->txt != nullptr ? node->txt : "");
    }
    return 0;
}

int velcor_config_parse_advanced_params(velcor_xml_node* root, velcor_config* config)
{
    velcor_xml_node* advanced = section(root, "voip_advanced");
    // faxdtmf is logged with its content, which found does not do, so it is read by hand.
    if (velcor_xml_node* node = advanced != nullptr ? velcor_xml_child(advanced, "faxdtmf") : nullptr) {
        const char* text = node->txt != nullptr ? node->txt : "";
        VELCOR_LOG_DETAIL("found tag %s, value %s", "faxdtmf", text);
        config->faxdtmf = std::atoi(text);
    }
    readNumber(advanced, "cid_time_switch", &config->cid_time_switch);
    readNumber(advanced, "cid_delay_time", &config->cid_delay_time);
    readNumber(advanced, "fhook_min_time", &config->fhook_min_time);
    readNumber(advanced, "fhook_max_time", &config->fhook_max_time);
    return 0;
}

int velcor_config_parse_tone_time(velcor_xml_node* root, velcor_config* config)
{
    velcor_xml_node* tones = section(root, "ring_tone_time");
    readChecked(tones, "generate_ring_time", 5, 15, &config->generate_ring_time, "generate_ring_time");
    readChecked(tones, "dial_between_time", 2, 5, &config->dial_between_time, "dial_between_time");
    // The minimum is the dial_between_time just stored, so this line must follow that one. With
    // dial_between_time 8, a long time of "6" is replaced by 20.
    readChecked(tones, "dial_between_long_time", config->dial_between_time, 20, &config->dial_between_long_time,
                "long_time");
    readChecked(tones, "ring_back_time", 5, 60, &config->ring_back_time, "ring_back_time");
    readChecked(tones, "busy_tone_time", 5, 40, &config->busy_tone_time, "busy_tone_time");
    readChecked(tones, "waning_tone_time", 5, 20, &config->waning_tone_time, "waning_tone_time");
    readChecked(tones, "howler_tone_time", 5, 60, &config->howler_tone_time, "howler_tone_time");
    return 0;
}
