#ifndef ZN_GATEWAY_CONFIG_VELCOR_CONFIG_ACTIVE_H
#define ZN_GATEWAY_CONFIG_VELCOR_CONFIG_ACTIVE_H

#include "unitstate/velcor_config.h"

// Two configuration records, one active. A reconfiguration reads the file
// into the spare record under the configuration mutex and then switches, so
// no reader ever sees a record half-filled by the file reader.

// The configuration file the start-up reads unless told otherwise.
constexpr const char* VELCOR_CONFIG_DEFAULT_FILE = "/tmp/velcor.xml";

// The active record; never null.
velcor_config* velcor_config_get_active_record();
const velcor_config* velcor_config_get_active();
velcor_config* velcor_config_get_spare();
// Makes one of the two records active; any other pointer ends the process.
int velcor_config_activate(velcor_config* config);

// Clears both records, keeps the name and reads the file into the active
// record; -1 without a name.
int tavgw_config_init(const char* name);
// Reads the kept file into the spare record under the mutex; returns it.
velcor_config* velcor_config_read_spare();
// Rereads, activates and applies the log level and the media settings.
void tavgw_config_do_reconfigure();
// Rereads and activates without applying anything.
void tavgw_config_do_reconfig_file();
void tavgw_config_print();
void tavgw_config_shutdown();

#endif
