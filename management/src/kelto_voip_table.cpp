/*
 * Moves voice records between caller structs and the middleware table store through a zeroed row
 * buffer. keyedRow sizes the row from the schema that midwareSchemaFind returns and writes the
 * keys into it. voipGet reads that row and copies each mapped column into the record, while
 * voipSet and voipSetAll copy record fields into the row before the update. A column's offset and
 * width in the row come from the schema by mask bit, not from VoipColumn, and columns the schema
 * lacks are skipped. voipList, voipFreeIndex and the insert and remove helpers use the same key
 * layout.
 */
#include "management/src/kelto_voip_table.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "management/src/kelto_handler.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"
#include "platform/pfbytes.h"

namespace {

// Key k sits at KEY_AT + 4k: keys {7, 2} land at bytes 4 and 8, after the mask word at byte 0.
constexpr uint32_t KEY_AT = 4;

// Starts from 0 and copies at most 8 bytes, so a narrower width leaves the upper bytes of value at
// zero.
uint64_t loadNumber(const uint8_t* at, size_t width)
{
    uint64_t value = 0;
    std::memcpy(&value, at, std::min<size_t>(width, sizeof value));
    return value;
}

// Numbers narrow to their low bytes or widen with zeros; texts copy at the
// narrower width.
void copyField(uint8_t* to, size_t toWidth, const uint8_t* from, size_t fromWidth, VoipKind kind)
{
    if (kind == VoipKind::number) {
        uint64_t value = loadNumber(from, fromWidth);
        std::memcpy(to, &value, std::min<size_t>(toWidth, sizeof value));
    } else {
        std::memcpy(to, from, std::min(toWidth, fromWidth));
    }
}

// Secret columns go to keltoTraceSecret without their bytes; every kind other than secret and text
// prints the loaded number in decimal.
const char* traceValue(KeltoTraceText* out, const VoipColumn& c, const uint8_t* at, size_t width)
{
    switch (c.kind) {
    case VoipKind::secret:
        return keltoTraceSecret(out);
    case VoipKind::text:
        return keltoTraceText(out, at, width);
    default:
        std::snprintf(out->text, sizeof out->text, "%" PRIu64, loadNumber(at, width));
        return out->text;
    }
}

// Where a column lies in the row: nullptr for a bit the layout lacks.
const MidwareColumn* place(const VoipTable& table, const VoipColumn& c)
{
    const MidwareTableSchema* schema = midwareSchemaFind(table.id);
    return schema != nullptr ? midwareSchemaColumn(*schema, c.maskBit) : nullptr;
}

// The row is value-initialised to zeros; keys past keyCount are ignored and missing ones stay 0.
// For keyCount 3 and keys {5, 1}, bytes 4 and 8 hold 5 and 1 and byte 12 holds 0. A failed
// allocation and a missing layout both return nullptr, which callers report through noRow.
std::unique_ptr<uint8_t[]> keyedRow(const VoipTable& table, std::span<const uint32_t> keys)
{
    uint32_t size = voipRowSize(table);
    if (size == 0) {
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[size]());
    if (row != nullptr) {
        for (size_t k = 0; k < keys.size() && k < table.keyCount; ++k) {
            pfStoreU32(row.get() + KEY_AT + 4 * k, keys[k]);
        }
    }
    return row;
}

// Every path without a row returns -1 through kelto_api_return after an error trace.
kelto_api_ret_code noRow(const char* function)
{
    KELTO_VOIP_TRACE_ERROR(function, "no row for the table\r\n");
    return kelto_api_return(-1);
}

}  // namespace

// Looks the schema up on every call; the store calls below ask for the size again instead of
// keeping the one keyedRow used.
uint32_t voipRowSize(const VoipTable& table)
{
    const MidwareTableSchema* schema = midwareSchemaFind(table.id);
    return schema != nullptr ? schema->rowSize : 0;
}

kelto_api_ret_code voipGet(const char* function, const VoipTable& table, std::span<const uint32_t> keys,
                           void* record, VoipTrace trace)
{
    std::unique_ptr<uint8_t[]> row = keyedRow(table, keys);
    if (row == nullptr) {
        return noRow(function);
    }
    // The keys that keyedRow wrote pick the row to read, and the same buffer then receives it.
    int ret = midware_get_entry(table.id, table.getMask, row.get(), voipRowSize(table));
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    auto* out = static_cast<uint8_t*>(record);
    for (const VoipColumn& c : table.columns) {
        const MidwareColumn* at = place(table, c);
        // Columns with recordWidth 0 never reach the record. The trace reads the record copy, so
        // it shows the value after narrowing or widening.
        if (c.recordWidth == 0 || at == nullptr) {
            continue;
        }
        copyField(out + c.record, c.recordWidth, row.get() + at->offset, at->width, c.kind);
        if (trace == VoipTrace::fields && (c.trace & VOIP_TRACE_GET) != 0) {
            KeltoTraceText t;
            KELTO_VOIP_TRACE(function, "EXIT %s[%s]\r\n", c.name, traceValue(&t, c, out + c.record, c.recordWidth));
        }
    }
    return kelto_api_return(0);
}

kelto_api_ret_code voipSet(const char* function, const VoipTable& table, std::span<const uint32_t> keys,
                           const void* record, uint32_t bitmap, VoipTrace trace)
{
    std::unique_ptr<uint8_t[]> row = keyedRow(table, keys);
    if (row == nullptr) {
        return noRow(function);
    }
    const auto* in = static_cast<const uint8_t*>(record);
    uint32_t mask = 0;
    for (const VoipColumn& c : table.columns) {
        // Bit n of bitmap selects the column whose bitmapBit is n; a bitmapBit of -1 is rejected
        // before any shift.
        if (c.bitmapBit < 0 || ((bitmap >> c.bitmapBit) & 1) == 0) {
            continue;
        }
        // The mask bit is set even when the column has recordWidth 0, so the store is told to
        // write a column whose row bytes stay zero. For bitmap 0x3 on VOIP_PROFILE the mask
        // becomes (1 << 2) | (1 << 3) = 0xC.
        mask |= 1u << c.maskBit;
        const MidwareColumn* at = place(table, c);
        if (c.recordWidth != 0 && at != nullptr) {
            copyField(row.get() + at->offset, at->width, in + c.record, c.recordWidth, c.kind);
            if (trace == VoipTrace::fields && (c.trace & VOIP_TRACE_SET) != 0) {
                KeltoTraceText t;
                KELTO_VOIP_TRACE(function, "IN %s[%s]\r\n", c.name, traceValue(&t, c, in + c.record, c.recordWidth));
            }
        }
    }
    // Word 0 of the row carries the same mask that goes to midware_update_entry as its argument.
    pfStoreU32(row.get(), mask);
    int ret = midware_update_entry(table.id, mask, row.get(), voipRowSize(table));
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    KELTO_VOIP_TRACE(function, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code voipSetAll(const char* function, const VoipTable& table, std::span<const uint32_t> keys,
                              const void* record)
{
    std::unique_ptr<uint8_t[]> row = keyedRow(table, keys);
    if (row == nullptr) {
        return noRow(function);
    }
    const auto* in = static_cast<const uint8_t*>(record);
    for (const VoipColumn& c : table.columns) {
        const MidwareColumn* at = place(table, c);
        if (c.recordWidth != 0 && at != nullptr) {
            copyField(row.get() + at->offset, at->width, in + c.record, c.recordWidth, c.kind);
        }
    }
    // The copies ignore bitmap and bitmapBit, so columns that voipSet never writes are written
    // here too; mask 0 goes to the store and word 0 keeps its zero.
    int ret = midware_update_entry(table.id, 0, row.get(), voipRowSize(table));
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    KELTO_VOIP_TRACE(function, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code voipList(const char* function, const VoipTable& table, uint32_t capacity,
                            std::span<uint32_t* const> arrays, uint32_t* count, const char* rowFormat,
                            const char* countFormat, bool allRows)
{
    // The buffer is zeroed, so a row the store leaves unfilled reads back as all-zero keys.
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[static_cast<size_t>(capacity) * voipRowSize(table)]());
    if (rows == nullptr) {
        KELTO_VOIP_TRACE_ERROR(function, "IN failed to malloc mid_table\r\n");
        return kelto_api_return(-1);
    }
    uint32_t n = 0;
    int ret = midware_get_all_entry(table.id, &n, rows.get(), capacity * voipRowSize(table));
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    // With allRows, handed is capacity even when fewer rows came back: for n 2 and capacity 5,
    // rows 2 to 4 hand out zero keys.
    uint32_t handed = allRows ? capacity : std::min(n, capacity);
    for (uint32_t i = 0; i < handed; ++i) {
        const uint8_t* row = rows.get() + static_cast<size_t>(i) * voipRowSize(table);
        uint32_t key[4] = {};
        // Only as many key columns as there are arrays are read, at most 4; unread positions of
        // key stay 0 for the trace.
        for (size_t k = 0; k < arrays.size() && k < 4; ++k) {
            key[k] = pfLoadU32(row + KEY_AT + 4 * k);
            arrays[k][i] = key[k];
        }
        // Rows past n are handed out but never traced.
        if (rowFormat != nullptr && i < n) {
            KELTO_VOIP_TRACE(function, rowFormat, key[0], key[1], key[2], key[3]);
        }
    }
    *count = n;
    KELTO_VOIP_TRACE(function, countFormat, n);
    return kelto_api_return(0);
}

uint32_t voipFreeIndex(const VoipTable& table, std::span<const uint32_t> keys, uint32_t first, uint32_t last)
{
    uint32_t withIndex[4] = {};
    // At most three keys are kept and the candidate index goes right after them: keys {1, 2} with
    // first 1 try {1, 2, 1}, then {1, 2, 2}, and so on up to last.
    size_t at = std::min<size_t>(keys.size(), 3);
    std::copy_n(keys.begin(), at, withIndex);
    for (uint32_t i = first; i <= last; ++i) {
        withIndex[at] = i;
        std::unique_ptr<uint8_t[]> row = keyedRow(table, std::span<const uint32_t>(withIndex, at + 1));
        // Only MIDWARE_ERR_NO_ENTRY counts as free; success and any other error count as taken,
        // and an index whose row cannot be allocated is skipped.
        if (row != nullptr && midware_get_entry(table.id, 0, row.get(), voipRowSize(table)) == MIDWARE_ERR_NO_ENTRY) {
            return i;
        }
    }
    return 0;
}

kelto_api_ret_code voipInsertRows(const char* function, std::span<const VoipTable* const> tables,
                                  std::span<const uint32_t> keys)
{
    // Tables earlier in the span stay inserted when a later one fails; nothing is undone.
    for (const VoipTable* table : tables) {
        std::unique_ptr<uint8_t[]> row = keyedRow(*table, keys);
        if (row == nullptr) {
            return noRow(function);
        }
        int ret = midware_insert_entry(table->id, row.get(), voipRowSize(*table));
        if (ret != 0) {
            return kelto_api_exit_failure(function, ret);
        }
    }
    return 0;
}

kelto_api_ret_code voipRemoveRows(const char* function, std::span<const VoipTable* const> tables,
                                  std::span<const uint32_t> keys)
{
    // Same order and stop rule as voipInsertRows: removals already done stay done when a later
    // table fails.
    for (const VoipTable* table : tables) {
        std::unique_ptr<uint8_t[]> row = keyedRow(*table, keys);
        if (row == nullptr) {
            return noRow(function);
        }
        int ret = midware_remove_entry(table->id, row.get(), voipRowSize(*table));
        if (ret != 0) {
            return kelto_api_exit_failure(function, ret);
        }
    }
    return 0;
}
