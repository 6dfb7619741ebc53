#ifndef ZN_PLATFORM_MIDWARE_MIDWARE_H
#define ZN_PLATFORM_MIDWARE_MIDWARE_H

#include <cstdint>

// The unit's configuration tables (midware tables), as the programs call
// them. Each table id has one row layout (midwareschema.h); a row starts with
// its 32-bit mask word, then key and data columns. Every table exists in a
// running view and a stored view, both kept in one SQLite database
// "midware.db" in the state folder (PLATFORM_STATE_DIR), so they outlive the
// programs that use them.
//
// Views: the plain calls act on the running view and write through to the
// stored view; the _to_db and _from_db calls act on the stored view only.
// Updates write the row's mask word and the columns the mask selects; a mask
// of 0xFFFFFFFF writes the whole row. Gets return the whole keyed row.

constexpr int MIDWARE_OK = 0;
constexpr int MIDWARE_ERR_NO_ENTRY = -1;  // no row with that key
constexpr int MIDWARE_ERR_EXISTS = -3;    // insert of a key that is there
constexpr int MIDWARE_ERR_FULL = -4;      // insert into a table at its row limit
constexpr int MIDWARE_ERR_INVALID = -5;   // unknown table id, wrong row size, null pointer
constexpr int MIDWARE_ERR_STORE = -6;     // the database failed

constexpr uint32_t MIDWARE_ETH_PORT_STAT_SIZE = 272;

int midware_get_entry(int32_t table_id, uint32_t mask, void* row, uint32_t size);
int midware_get_entry_from_db(int32_t table_id, uint32_t mask, void* row, uint32_t size);
int midware_update_entry(int32_t table_id, uint32_t mask, void* row, uint32_t size);
int midware_update_entry_to_db(int32_t table_id, uint32_t mask, void* row, uint32_t size);
int midware_insert_entry(int32_t table_id, void* row, uint32_t size);
int midware_remove_entry(int32_t table_id, void* row, uint32_t size);
int midware_remove_entry_from_db(int32_t table_id, void* row, uint32_t size);
// Rows of the running view; 0, or -1 for any failure.
int midware_get_entry_count(int32_t table_id, uint32_t* count);
// Copies the running view's rows, in key order, as many as size holds;
// count tells how many were copied.
int midware_get_all_entry(int32_t table_id, uint32_t* count, void* buffer, uint32_t size);
// The port's 34 64-bit counters (operation 0 reads, 1 reads and clears).
int midware_get_eth_port_stat(uint32_t port, uint32_t operation, void* buffer, uint32_t size);
// Journals the change of a table for the CWMP agent.
int midware_notify_cwmp(int32_t table_id);
// Journals that the stored database is to be saved.
int midware_set_db_save_flg();

#endif
