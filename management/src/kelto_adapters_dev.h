#ifndef ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_DEV_H
#define ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_DEV_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "management/src/kelto_api.h"
#include "management/src/kelto_messages.h"
#include "platform/pfbytes.h"

// Request adapters of the device and Ethernet handlers, shaped by what the
// handler takes. Each reads its arguments at the request fields of the
// message table, in order, and writes the handler's output at the first
// reply field; a record is copied at most as wide as the fields it spans.

namespace kelto_adapt {

inline uint32_t word(const KeltoMessage& m, const uint8_t* request, size_t field)
{
    return static_cast<uint32_t>(keltoFieldLoad(m.request[field], request));
}

// Bytes from the first field's start to the end of the last of fields.
inline size_t extent(std::span<const KeltoField> fields)
{
    size_t end = 0;
    for (const KeltoField& f : fields) {
        end = std::max<size_t>(end, f.offset + f.width);
    }
    return fields.empty() ? 0 : end - fields[0].offset;
}

// A record that spans the request fields from the given one on.
template <typename Record>
void recordIn(Record* record, const KeltoMessage& m, const uint8_t* request, size_t field = 0)
{
    std::span<const KeltoField> fields = m.request.subspan(field);
    std::memcpy(record, request + fields[0].offset, std::min(sizeof(Record), extent(fields)));
}

// A record that spans the reply fields.
template <typename Record>
void recordOut(const Record& record, const KeltoMessage& m, uint8_t* reply)
{
    std::memcpy(reply + m.reply[0].offset, &record, std::min(sizeof(Record), extent(m.reply)));
}

}  // namespace kelto_adapt

// handler(void): no request, no output.
template <kelto_api_ret_code (*Handler)()>
int32_t keltoAdaptCall(const KeltoMessage&, const uint8_t*, uint8_t*)
{
    return Handler();
}

// handler(out record).
template <typename Record, kelto_api_ret_code (*Handler)(Record*)>
int32_t keltoAdaptGetRecord(const KeltoMessage& m, const uint8_t*, uint8_t* reply)
{
    Record record{};
    int32_t result = Handler(&record);
    kelto_adapt::recordOut(record, m, reply);
    return result;
}

// handler(in record).
template <typename Record, kelto_api_ret_code (*Handler)(const Record*)>
int32_t keltoAdaptSetRecord(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    Record record{};
    kelto_adapt::recordIn(&record, m, request, 0);
    return Handler(&record);
}

// handler(out u32) and handler(out byte), answered as a u32.
template <typename Value, kelto_api_ret_code (*Handler)(Value*)>
int32_t keltoAdaptGetValue(const KeltoMessage& m, const uint8_t*, uint8_t* reply)
{
    Value value{};
    int32_t result = Handler(&value);
    pfStoreU32(reply + m.reply[0].offset, value);
    return result;
}

// handler(in u32 pointer).
template <kelto_api_ret_code (*Handler)(const uint32_t*)>
int32_t keltoAdaptSetWord(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    uint32_t value = kelto_adapt::word(m, request, 0);
    return Handler(&value);
}

// handler(value) for a value of the first request field's width.
template <typename Value, kelto_api_ret_code (*Handler)(Value)>
int32_t keltoAdaptSetValue(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    return Handler(static_cast<Value>(kelto_adapt::word(m, request, 0)));
}

// handler(out record, u32 index) with the index as the request.
template <typename Record, kelto_api_ret_code (*Handler)(Record*, uint32_t)>
int32_t keltoAdaptGetIndexed(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    Record record{};
    int32_t result = Handler(&record, kelto_adapt::word(m, request, 0));
    kelto_adapt::recordOut(record, m, reply);
    return result;
}

// The Ethernet family: handler(0, port, out u32).
template <kelto_api_ret_code (*Handler)(uint32_t, uint32_t, uint32_t*)>
int32_t keltoAdaptPortGet(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    uint32_t value = 0;
    int32_t result = Handler(0, kelto_adapt::word(m, request, 0), &value);
    pfStoreU32(reply + m.reply[0].offset, value);
    return result;
}

// handler(0, port, in u32 pointer).
template <kelto_api_ret_code (*Handler)(uint32_t, uint32_t, const uint32_t*)>
int32_t keltoAdaptPortSet(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    uint32_t value = kelto_adapt::word(m, request, 1);
    return Handler(0, kelto_adapt::word(m, request, 0), &value);
}

// handler(0, port, out record).
template <typename Record, kelto_api_ret_code (*Handler)(uint32_t, uint32_t, Record*)>
int32_t keltoAdaptPortGetRecord(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    Record record{};
    int32_t result = Handler(0, kelto_adapt::word(m, request, 0), &record);
    kelto_adapt::recordOut(record, m, reply);
    return result;
}

// handler(0, port, in record).
template <typename Record, kelto_api_ret_code (*Handler)(uint32_t, uint32_t, const Record*)>
int32_t keltoAdaptPortSetRecord(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    Record record{};
    kelto_adapt::recordIn(&record, m, request, 1);
    return Handler(0, kelto_adapt::word(m, request, 0), &record);
}

// Ids whose request layout fits none of the shapes above.
int32_t kelto_adapter_set_eth_interface(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_sw_update(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_get_web_account(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_get_mac_address(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
// Message 67: the entry count of any table id, straight from the count
// handler.
int32_t kelto_adapter_get_entry_count(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_restart_auto_config(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_add_static_mac(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_delete_static_mac(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_get_all_mac(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_get_eth_port_stat(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);

#endif
