#ifndef ZN_GATEWAY_CONFIG_VELCOR_CONFIG_ACTIVE_H
#define ZN_GATEWAY_CONFIG_VELCOR_CONFIG_ACTIVE_H

#include <functional>
#include <memory>

#include "unitstate/velcor_config.h"

// One configuration in force, a record nobody writes once it is in force.
// A reread or a change builds the next record aside (from the file, or from
// a copy of the record in force with the change) and puts it in force in one
// step with the media layer's settings built from it (codec table, address
// record: velcor_media_settings.h), so a reader holding a record, or a media
// hold, reads one whole configuration however long it holds it, and every
// reader after the step reads the new one.

// The configuration file the start-up reads unless told otherwise.
constexpr const char* VELCOR_CONFIG_DEFAULT_FILE = "/tmp/velcor.xml";

// A configuration held: it stays as it is while the holder keeps it.
using velcor_config_ref = std::shared_ptr<const velcor_config>;

// The record the thread reads: its media hold's while it holds one, else
// the one in force; never null (a cleared record before the file is read).
velcor_config_ref velcor_config_get_active();

// Copies a record; the copy's text fields point into its own texts.
void velcor_config_copy(velcor_config* to, const velcor_config& from);

// What follows a record put in force, before the next writer may start: the
// parts of the gateway set from the record (the log level) follow the
// records in the order they were put in force.
using velcor_config_apply = std::function<void(const velcor_config_ref&)>;

// Puts in force a copy of the record in force (not the one the thread may
// hold) that change has changed, runs apply (when given) with it and
// returns it. Writers are taken one at a time, so no change is lost to
// another; change runs under the writers' lock.
velcor_config_ref velcor_config_change(const std::function<void(velcor_config&)>& change,
                                       const velcor_config_apply& apply = nullptr);

// Between the two, every other writer waits: what the holder builds from
// the record in force stays built from the record in force, its own changes
// included (the media start, on a thread whose stack has no room to spare).
void velcor_config_writers_hold();
void velcor_config_writers_release();
// A copy of the record in force, whatever the thread holds.
std::unique_ptr<velcor_config> velcor_config_copy_in_force();

// Clears the record in force, keeps the name and reads the file into a new
// record put in force; -1 without a name.
int tavgw_config_init(const char* name);
// Reads the kept file into a new record aside (after the reader's pause),
// puts it in force, runs apply (when given) with it and returns it; null,
// with nothing changed, when the read is given up.
velcor_config_ref velcor_config_reread(const velcor_config_apply& apply = nullptr);
// Rereads and applies the log level.
void tavgw_config_do_reconfigure();
// Rereads without applying anything.
void tavgw_config_do_reconfig_file();
void tavgw_config_print();
void tavgw_config_shutdown();

#endif
