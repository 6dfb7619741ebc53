#ifndef ZN_PLATFORM_MIDWARE_MIDWAREADMIN_H
#define ZN_PLATFORM_MIDWARE_MIDWAREADMIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/midware/midwaredb.h"

// The table service's side that programs never see: seeding and reading
// rows of either view, the journals, and the failure-injection hook. Used by
// tests and by midware-tool. Results are the MIDWARE_ codes of midware.h.

// Calls that take no table id (midware_set_db_save_flg) answer to this id
// in the failure-injection hook.
constexpr int32_t MIDWARE_INJECT_NO_TABLE = -1;

// Puts a whole row into one view, replacing the row of the same key.
int midwareAdminPutRow(MidwareView view, int32_t tableId, const void* row, uint32_t size);
// Every row of a table in one view, in key order.
int midwareAdminRows(MidwareView view, int32_t tableId, std::vector<std::string>* rows);
// Table ids that hold rows in the view.
int midwareAdminTables(MidwareView view, std::vector<int32_t>* tables);
// The next midware call on that table id returns code and does nothing else.
int midwareAdminInject(int32_t tableId, int32_t code);
int midwareAdminJournal(MidwareJournal kind, std::vector<MidwareJournalEntry>* entries);
// Sets a port's 272-byte counter block.
int midwareAdminPutPortStat(uint32_t port, const void* block, uint32_t size);

#endif
