#ifndef ZN_GATEWAY_CONFIG_VELCOR_CONFIG_FILE_H
#define ZN_GATEWAY_CONFIG_VELCOR_CONFIG_FILE_H

#include <cstdint>

#include "unitstate/velcor_config.h"
#include "gateway/xml/velcor_xml.h"

// The gateway's XML configuration file and its sections.

// Clears the record and reads the file into it; tries again after a random
// pause until a read succeeds and returns 0, or gives up with -1 once the
// reads are stopped.
int velcor_config_init_configuration(const char* name, velcor_config* config);

// The longest pause in milliseconds before each try of a read (1 to this
// many); 5000 unless changed.
void velcor_config_set_retry_pause_max(uint32_t milliseconds);

// Called on the reading thread as each try begins, its pause over: what
// asked for the read before then is served by the file as this try finds
// it. Null for none.
typedef void (*velcor_config_try_hook)();
void velcor_config_set_try_hook(velcor_config_try_hook hook);

// Stopped (non-zero): a pause under way ends at once and every read gives
// up before its next try, so the thread that reads can be joined; 0: the
// reads go on again.
void velcor_config_set_reads_stopped(int stopped);

// Reads every section in order into the record; applies the file's log
// level first so that the other readers log at it. Returns 0.
int velcor_config_parse_sections(velcor_xml_node* root, velcor_config* config);

int velcor_config_parse_logging(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_mg(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_media(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_codecs(velcor_xml_node* media, velcor_config* config);
int velcor_config_parse_slic_config(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_jitter_buffer_config(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_accounts(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_fax(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_voip_call_voice(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_advanced_params(velcor_xml_node* root, velcor_config* config);
int velcor_config_parse_tone_time(velcor_xml_node* root, velcor_config* config);

// 1 to n for a positive n; a plain rand() value for 0.
int velcor_random(int n);

#endif
