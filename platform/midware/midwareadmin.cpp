/*
 * Each admin call opens one MidwareTxn (write for seeding and injection, read for listing), does a
 * single store operation and commits it. Any failure to open, begin, run or commit gives
 * MIDWARE_ERR_STORE, and the transaction's destructor rolls back whatever was not committed.
 */
#include "platform/midware/midwareadmin.h"

#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"

namespace {

// Commit runs only when the operation succeeded; otherwise nothing is committed and the destructor
// rolls back.
int commitOrFail(MidwareTxn& txn, bool done)
{
    return done && txn.commit() ? MIDWARE_OK : MIDWARE_ERR_STORE;
}

}  // namespace

int midwareAdminPutRow(MidwareView view, int32_t tableId, const void* row, uint32_t size)
{
    const MidwareTableSchema* schema = midwareSchemaFind(tableId);
    // An unknown table id has no layout, and the size must match the layout's row size exactly.
    if (schema == nullptr || row == nullptr || size != schema->rowSize) {
        return MIDWARE_ERR_INVALID;
    }
    MidwareTxn txn(true);
    const auto* bytes = static_cast<const uint8_t*>(row);
    // The key is taken from the row's own key columns, so an existing row with the same key is
    // replaced whole.
    return commitOrFail(txn, txn.ok() && txn.putRow(view, tableId, midwareRowKey(*schema, bytes),
                                                    std::string(reinterpret_cast<const char*>(bytes), size)));
}

int midwareAdminRows(MidwareView view, int32_t tableId, std::vector<std::string>* rows)
{
    // A read transaction still gets a connection when the store can only be read.
    MidwareTxn txn(false);
    return commitOrFail(txn, txn.ok() && txn.listRows(view, tableId, rows));
}

int midwareAdminTables(MidwareView view, std::vector<int32_t>* tables)
{
    MidwareTxn txn(false);
    return commitOrFail(txn, txn.ok() && txn.listTables(view, tables));
}

int midwareAdminInject(int32_t tableId, int32_t code)
{
    MidwareTxn txn(true);
    return commitOrFail(txn, txn.ok() && txn.inject(tableId, code));
}

int midwareAdminJournal(MidwareJournal kind, std::vector<MidwareJournalEntry>* entries)
{
    MidwareTxn txn(false);
    return commitOrFail(txn, txn.ok() && txn.journalRead(kind, entries));
}

int midwareAdminPutPortStat(uint32_t port, const void* block, uint32_t size)
{
    // The block must be exactly the 272 bytes of the port's counters.
    if (block == nullptr || size != MIDWARE_ETH_PORT_STAT_SIZE) {
        return MIDWARE_ERR_INVALID;
    }
    MidwareTxn txn(true);
    return commitOrFail(txn, txn.ok() && txn.portStatPut(port, std::string(static_cast<const char*>(block), size)));
}
