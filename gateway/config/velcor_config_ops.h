#ifndef ZN_GATEWAY_CONFIG_VELCOR_CONFIG_OPS_H
#define ZN_GATEWAY_CONFIG_VELCOR_CONFIG_OPS_H

#include "unitstate/velcor_config.h"

// Small operations on a configuration record: its text fields, its
// defaults, the number check of the file reader and the dumps to the log.

// A view onto a text: pointer and length.
struct velcor_config_view {
    const char* ptr;
    uint32_t len;
};

// Formats into the field's text area (at most 127 characters, cut beyond)
// and points the view at it. A text stored unchanged is passed as the
// argument of "%s", never as the format.
void velcor_config_set_str(velcor_config_str* field, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes every default into a cleared record.
void velcor_config_set_defaults(velcor_config* config);
void velcor_config_clear_strings(velcor_config* config);
void velcor_config_clear_codecs(velcor_config* config);

// 1 when the text is all decimal digits (at most 32), at least the minimum
// and, when the maximum is above the minimum and at least 1, at most the
// maximum; otherwise 0.
int velcor_config_check_number(const char* text, int32_t minimum, int32_t maximum);

// {text, its length less its last character}; {null, 0} for no text or an
// empty one.
velcor_config_view velcor_config_text_view(const char* text);

void velcor_config_dump_advanced(const velcor_config* config);
void velcor_config_dump_codecs(const velcor_config* config);
void velcor_config_dump_fax(const velcor_config* config);
void velcor_config_dump_echo(const velcor_config* config);
void velcor_config_dump_logging(const velcor_config* config);
void velcor_config_dump_account(const velcor_config_account* account);
void velcor_config_dump_accounts(const velcor_config* config);
void velcor_config_dump_mg(const velcor_config* config);
void velcor_config_dump_media(const velcor_config* config);
void velcor_config_dump_slic(const velcor_config* config);
void velcor_config_dump_jitter(const velcor_config* config);

#endif
