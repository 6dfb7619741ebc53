/*
 * Implements the midware table calls over a transactional row store with two views, running and
 * stored. Each call opens a MidwareTxn, lets a failure injected for the table answer first, finds
 * the table's schema, checks the row size, then reads or writes rows by the key midwareRowKey
 * derives from the row, and commits through finish, so a failed commit gives MIDWARE_ERR_STORE.
 * Live updates and removes act on the running view and then on the stored one, the db variants
 * only on the stored view, and inserts write both. Calls that only read go through readCall and
 * start in a read transaction.
 */
#include "platform/midware/midware.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/midware/midwaredb.h"
#include "platform/midware/midwareschema.h"

namespace {

// The mask word and the columns the mask selects go from source into target;
// the whole row for a mask of all ones.
void applyUpdate(const MidwareTableSchema& schema, uint32_t mask, const uint8_t* source, std::string* target)
{
    // Example: with mask 0x5 only the columns whose bit is 0 or 2 follow the head; target must
    // already be a full row, since the copies write into its bytes.
    if (mask == 0xFFFFFFFFu) {
        target->assign(reinterpret_cast<const char*>(source), schema.rowSize);
        return;
    }
    // The head bytes are copied whatever the mask, before the selected columns.
    std::memcpy(target->data(), source, schema.headBytes);
    for (const MidwareColumn& c : schema.columns) {
        if ((mask & (1u << c.bit)) != 0) {
            std::memcpy(target->data() + c.offset, source + c.offset, c.width);
        }
    }
}

// A failure injected for the table answers the call in its place (and is
// used up). True when the call goes on. A read transaction is only begun
// once no failure waits (readCall), so it has nothing to use up.
bool notInjected(MidwareTxn& txn, int32_t tableId, int* result)
{
    // A transaction that failed to open reports a store error.
    if (!txn.ok()) {
        *result = MIDWARE_ERR_STORE;
        return false;
    }
    // A read transaction skips the hook: readCall opens one only when nothing waits for the table.
    if (!txn.writable()) {
        return true;
    }
    int32_t code;
    // Nonzero means a failure is queued; on 1 its code answers the call once the use is committed
    // so it is not served again, and any other value or a failed commit gives a store error.
    int injected = txn.takeInjected(tableId, &code);
    if (injected != 0) {
        *result = injected == 1 && txn.commit() ? code : MIDWARE_ERR_STORE;
        return false;
    }
    return true;
}

// Checks the table after the injection hook. True when the call goes on.
bool admit(MidwareTxn& txn, int32_t tableId, const MidwareTableSchema** schema, int* result)
{
    if (!notInjected(txn, tableId, result)) {
        return false;
    }
    *schema = midwareSchemaFind(tableId);
    if (*schema == nullptr) {
        *result = MIDWARE_ERR_INVALID;
        return false;
    }
    return true;
}

// As admit, for calls that hand over one row of the table.
bool admitRow(MidwareTxn& txn, int32_t tableId, const void* row, uint32_t size, const MidwareTableSchema** schema,
              int* result)
{
    if (!admit(txn, tableId, schema, result)) {
        return false;
    }
    // The caller's buffer must be exactly one row of the table; a null row or any other size is
    // invalid.
    if (row == nullptr || size != (*schema)->rowSize) {
        *result = MIDWARE_ERR_INVALID;
        return false;
    }
    return true;
}

int finish(MidwareTxn& txn, int result)
{
    // A failed commit turns even a success into a store error.
    return txn.commit() ? result : MIDWARE_ERR_STORE;
}

// A call that only reads runs in a read transaction, which never waits for
// the write lock; a failure injected for the table is used up, which is a
// write, so then the call runs in a write transaction instead.
template <typename Body>
int readCall(int32_t tableId, Body body)
{
    {
        // The read transaction lives in its own block so it is gone before the write transaction
        // opens; a read transaction that failed to open also falls through to the write path,
        // whose body then reports the error.
        MidwareTxn txn(false);
        if (txn.ok() && txn.injectedWaiting(tableId) == 0) {
            return body(txn);
        }
    }
    MidwareTxn txn(true);
    return body(txn);
}

int getEntryIn(MidwareTxn& txn, MidwareView view, int32_t tableId, void* row, uint32_t size)
{
    const MidwareTableSchema* schema;
    int result;
    if (!admitRow(txn, tableId, row, size, &schema, &result)) {
        return result;
    }
    std::string stored;
    // row is both input and output: its key columns pick the stored row, which then overwrites the
    // whole buffer.
    int found = txn.getRow(view, tableId, midwareRowKey(*schema, static_cast<const uint8_t*>(row)), &stored);
    if (found != 1) {
        // Not found is no entry; a negative answer from getRow is a store error.
        return found == 0 ? MIDWARE_ERR_NO_ENTRY : MIDWARE_ERR_STORE;
    }
    std::memcpy(row, stored.data(), size);
    return finish(txn, MIDWARE_OK);
}

int getEntry(MidwareView view, int32_t tableId, void* row, uint32_t size)
{
    return readCall(tableId, [&](MidwareTxn& txn) { return getEntryIn(txn, view, tableId, row, size); });
}

// Updates one view's row; 1 done, 0 no such row, -1 failure.
int updateView(MidwareTxn& txn, MidwareView view, const MidwareTableSchema& schema, uint32_t mask,
               const uint8_t* row, const std::string& key, const std::string* whenMissing)
{
    std::string current;
    int found = txn.getRow(view, schema.tableId, key, &current);
    if (found < 0) {
        return -1;
    }
    // In a write-through the missing stored row is created as a copy of whenMissing; without one,
    // a missing row gives 0.
    if (found == 0) {
        if (whenMissing == nullptr) {
            return 0;
        }
        current = *whenMissing;
    } else {
        applyUpdate(schema, mask, row, &current);
    }
    return txn.putRow(view, schema.tableId, key, current) ? 1 : -1;
}

int updateEntry(bool live, int32_t tableId, uint32_t mask, void* row, uint32_t size)
{
    MidwareTxn txn(true);
    const MidwareTableSchema* schema;
    int result;
    if (!admitRow(txn, tableId, row, size, &schema, &result)) {
        return result;
    }
    const auto* bytes = static_cast<const uint8_t*>(row);
    std::string key = midwareRowKey(*schema, bytes);
    int done = updateView(txn, live ? MidwareView::running : MidwareView::stored, *schema, mask, bytes, key, nullptr);
    if (done == 1 && live) {
        // Written through: the stored row takes the same columns, or the
        // whole running row when it had none.
        std::string running;
        // The running row is read again after its update, so a missing stored row is filled with
        // the updated running row rather than the caller's partial row.
        done = txn.getRow(MidwareView::running, tableId, key, &running) == 1
                   ? updateView(txn, MidwareView::stored, *schema, mask, bytes, key, &running)
                   : -1;
    }
    if (done != 1) {
        return done == 0 ? MIDWARE_ERR_NO_ENTRY : MIDWARE_ERR_STORE;
    }
    return finish(txn, MIDWARE_OK);
}

int removeEntry(bool live, int32_t tableId, void* row, uint32_t size)
{
    MidwareTxn txn(true);
    const MidwareTableSchema* schema;
    int result;
    if (!admitRow(txn, tableId, row, size, &schema, &result)) {
        return result;
    }
    std::string key = midwareRowKey(*schema, static_cast<const uint8_t*>(row));
    int removed = txn.deleteRow(live ? MidwareView::running : MidwareView::stored, tableId, key);
    // After a live remove, a stored row already absent is accepted; only a store failure counts.
    if (removed == 1 && live && txn.deleteRow(MidwareView::stored, tableId, key) < 0) {
        removed = -1;
    }
    if (removed != 1) {
        return removed == 0 ? MIDWARE_ERR_NO_ENTRY : MIDWARE_ERR_STORE;
    }
    return finish(txn, MIDWARE_OK);
}

int journal(MidwareJournal kind, int32_t tableId)
{
    MidwareTxn txn(true);
    int result;
    if (!notInjected(txn, tableId, &result)) {
        return result;
    }
    return txn.journalAdd(kind, tableId) ? finish(txn, MIDWARE_OK) : MIDWARE_ERR_STORE;
}

}  // namespace

int midware_get_entry(int32_t table_id, uint32_t, void* row, uint32_t size)
{
    return getEntry(MidwareView::running, table_id, row, size);
}

int midware_get_entry_from_db(int32_t table_id, uint32_t, void* row, uint32_t size)
{
    return getEntry(MidwareView::stored, table_id, row, size);
}

int midware_update_entry(int32_t table_id, uint32_t mask, void* row, uint32_t size)
{
    return updateEntry(true, table_id, mask, row, size);
}

int midware_update_entry_to_db(int32_t table_id, uint32_t mask, void* row, uint32_t size)
{
    return updateEntry(false, table_id, mask, row, size);
}

int midware_insert_entry(int32_t table_id, void* row, uint32_t size)
{
    MidwareTxn txn(true);
    const MidwareTableSchema* schema;
    int result;
    if (!admitRow(txn, table_id, row, size, &schema, &result)) {
        return result;
    }
    std::string bytes(static_cast<const char*>(row), size);
    std::string key = midwareRowKey(*schema, static_cast<const uint8_t*>(row));
    std::string existing;
    int found = txn.getRow(MidwareView::running, table_id, key, &existing);
    // Duplicates are looked for in the running view only; a key present only in the stored view is
    // not checked.
    if (found != 0) {
        return found == 1 ? MIDWARE_ERR_EXISTS : MIDWARE_ERR_STORE;
    }
    int64_t count = txn.countRows(MidwareView::running, table_id);
    if (count < 0) {
        return MIDWARE_ERR_STORE;
    }
    // maxRows bounds the running view: with maxRows 8 and 8 rows present, a ninth is refused as
    // full.
    if (count >= schema->maxRows) {
        return MIDWARE_ERR_FULL;
    }
    // The new row goes into both views in the same transaction.
    if (!txn.putRow(MidwareView::running, table_id, key, bytes) ||
        !txn.putRow(MidwareView::stored, table_id, key, bytes)) {
        return MIDWARE_ERR_STORE;
    }
    return finish(txn, MIDWARE_OK);
}

int midware_remove_entry(int32_t table_id, void* row, uint32_t size)
{
    return removeEntry(true, table_id, row, size);
}

int midware_remove_entry_from_db(int32_t table_id, void* row, uint32_t size)
{
    return removeEntry(false, table_id, row, size);
}

int midware_get_entry_count(int32_t table_id, uint32_t* count)
{
    return readCall(table_id, [&](MidwareTxn& txn) {
        int result;
        if (!notInjected(txn, table_id, &result)) {
            // This call reports store failures as -1 but passes an injected code through
            // unchanged.
            return result == MIDWARE_ERR_STORE ? -1 : result;
        }
        if (count == nullptr) {
            return -1;
        }
        // An unknown table also gives -1, where the other calls answer MIDWARE_ERR_INVALID.
        int64_t n = midwareSchemaFind(table_id) != nullptr ? txn.countRows(MidwareView::running, table_id) : -1;
        if (n < 0 || !txn.commit()) {
            return -1;
        }
        *count = static_cast<uint32_t>(n);
        return 0;
    });
}

int midware_get_all_entry(int32_t table_id, uint32_t* count, void* buffer, uint32_t size)
{
    return readCall(table_id, [&](MidwareTxn& txn) {
        const MidwareTableSchema* schema;
        int result;
        if (!admit(txn, table_id, &schema, &result)) {
            return result;
        }
        // A null buffer is allowed only with size 0, which copies nothing and reports a count of
        // 0.
        if (count == nullptr || (buffer == nullptr && size != 0)) {
            return MIDWARE_ERR_INVALID;
        }
        std::vector<std::string> rows;
        if (!txn.listRows(MidwareView::running, table_id, &rows)) {
            return MIDWARE_ERR_STORE;
        }
        // Only whole rows fit: size 100 with 32-byte rows takes 3, and count reports the rows
        // copied, not the rows stored.
        uint32_t fit = size / schema->rowSize;
        uint32_t copied = 0;
        for (; copied < rows.size() && copied < fit; ++copied) {
            std::memcpy(static_cast<uint8_t*>(buffer) + copied * schema->rowSize, rows[copied].data(), schema->rowSize);
        }
        *count = copied;
        return finish(txn, MIDWARE_OK);
    });
}

int midware_get_eth_port_stat(uint32_t port, uint32_t operation, void* buffer, uint32_t size)
{
    if (buffer == nullptr || size != MIDWARE_ETH_PORT_STAT_SIZE) {
        return MIDWARE_ERR_INVALID;
    }
    // Only a clear writes: a plain read is served from a store that cannot
    // be written too.
    MidwareTxn txn(operation == 1);
    if (!txn.ok()) {
        return MIDWARE_ERR_STORE;
    }
    std::string block;
    int found = txn.portStatGet(port, &block);
    if (found < 0) {
        return MIDWARE_ERR_STORE;
    }
    // Zeroing first means a port with no block reads as all zeros and a shorter block leaves the
    // tail zero.
    std::memset(buffer, 0, size);
    if (found == 1) {
        std::memcpy(buffer, block.data(), std::min<size_t>(block.size(), size));
    }
    // Operation 1 hands back the counts just read, then stores a zeroed block for the port.
    if (operation == 1 && !txn.portStatPut(port, std::string(size, '\0'))) {
        return MIDWARE_ERR_STORE;
    }
    return finish(txn, MIDWARE_OK);
}

int midware_notify_cwmp(int32_t table_id)
{
    return journal(MidwareJournal::notify, table_id);
}

int midware_set_db_save_flg()
{
    // The save flag is journaled under table id -1, so a failure injected for -1 answers it.
    return journal(MidwareJournal::save, -1);
}
