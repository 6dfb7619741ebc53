#ifndef ZN_MANAGEMENT_SRC_KELTO_VOIP_TABLE_H
#define ZN_MANAGEMENT_SRC_KELTO_VOIP_TABLE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "management/src/kelto_api.h"
#include "platform/trace/systrace.h"

// The one shape every voice table shares: a row of the mask word, up to
// four 32-bit keys (service, profile, line, entry) from offset 4 and data
// columns, each mapped to a record field. The voice handlers are this
// engine with their table, keys and trace lines.

enum class VoipKind : uint8_t { number, text, secret };

// Which of the generic field traces show a column.
constexpr uint8_t VOIP_TRACE_GET = 1;
constexpr uint8_t VOIP_TRACE_SET = 2;
constexpr uint8_t VOIP_TRACE_BOTH = VOIP_TRACE_GET | VOIP_TRACE_SET;

// A column, named by its mask bit: its place in the row is the table
// layout's (midwareschema.h).
struct VoipColumn {
    const char* name;
    uint16_t record;       // offset of the record field
    uint16_t recordWidth;  // 0: no record field, the column goes out as 0
    uint8_t maskBit;
    int8_t bitmapBit;  // -1: the setter never writes it
    VoipKind kind;
    uint8_t trace;
};

struct VoipTable {
    int32_t id;
    uint32_t keyCount;
    uint32_t getMask;
    std::span<const VoipColumn> columns;
};

// The table's row size; 0 when the table service has no layout for it.
uint32_t voipRowSize(const VoipTable& table);

// A column of a record field: KELTO_VOIP_COLUMN(Record, field, kind, mask
// bit, bitmap bit, traces).
#define KELTO_VOIP_COLUMN(Record, field, kind, maskBit, bitmapBit, trace)                                     \
    VoipColumn                                                                                                \
    {                                                                                                         \
        #field, static_cast<uint16_t>(offsetof(Record, field)), static_cast<uint16_t>(sizeof(Record::field)), \
            maskBit, bitmapBit, kind, trace                                                                   \
    }

// Generic traces: "EXIT <name>[<value>]" per column after a get,
// "IN <name>[<value>]" per written column in a set.
enum class VoipTrace : uint8_t { fields, none };

// Reads the keyed row with the table's get mask and copies every column
// that has a record field. A failure prints the exit line and returns the
// store's code with the record untouched.
kelto_api_ret_code voipGet(const char* function, const VoipTable& table, std::span<const uint32_t> keys,
                           void* record, VoipTrace trace);

// Writes the columns whose bitmap bit is set, storing the field mask in
// the row's word 0 as well; "EXIT \r\n" on success.
kelto_api_ret_code voipSet(const char* function, const VoipTable& table, std::span<const uint32_t> keys,
                           const void* record, uint32_t bitmap, VoipTrace trace);

// Writes every column that has a record field, with field mask 0.
kelto_api_ret_code voipSetAll(const char* function, const VoipTable& table, std::span<const uint32_t> keys,
                              const void* record);

// Reads up to capacity rows and hands out the first keyCount key columns
// of each row into arrays[k][i]; count is the number of rows read. With
// allRows, the key columns of every buffer row are handed out (rows past
// the count as zeros). Traces each row with rowFormat (one %d per key).
kelto_api_ret_code voipList(const char* function, const VoipTable& table, uint32_t capacity,
                            std::span<uint32_t* const> arrays, uint32_t* count, const char* rowFormat,
                            const char* countFormat, bool allRows = false);

// The first index from first to last that the table does not hold under
// the given keys (a read answered -1); 0 when all are taken.
uint32_t voipFreeIndex(const VoipTable& table, std::span<const uint32_t> keys, uint32_t first, uint32_t last);

// Inserts or removes the zeroed row with these keys in each table, in
// order; stops at the first failure with the exit line and its code.
kelto_api_ret_code voipInsertRows(const char* function, std::span<const VoipTable* const> tables,
                                  std::span<const uint32_t> keys);
kelto_api_ret_code voipRemoveRows(const char* function, std::span<const VoipTable* const> tables,
                                  std::span<const uint32_t> keys);

// Trace lines of the voice handlers.
#define KELTO_VOIP_TRACE(function, ...) sys_log(5, 7, 255, KELTO_SRC_VOIP, __LINE__, function, __VA_ARGS__)
#define KELTO_VOIP_TRACE_ERROR(function, ...) sys_log(5, 3, 255, KELTO_SRC_VOIP, __LINE__, function, __VA_ARGS__)

#endif
