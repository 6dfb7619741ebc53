/*
 * Adapts device requests to their handlers: the Ethernet interface, software update, web account,
 * MAC table and port statistics. Each adapter reads words or raw records from fields found through
 * the message layout and calls the handler. It then copies what the handler filled into the reply,
 * at the first reply field or a named one, and returns the handler's result. Several pass 0 as the
 * handler's first argument.
 */
#include "management/src/kelto_adapters_dev.h"

#include "management/src/kelto_api_eth.h"
#include "management/src/kelto_api_vendor.h"

int32_t kelto_adapter_set_eth_interface(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    kelto_if_info info{};
    // Copies no more than both the record and the field hold, so a shorter field leaves the rest
    // zero.
    std::memcpy(&info, request + m.request[0].offset, std::min<size_t>(sizeof info, m.request[0].width));
    // The second request field is the handler's second argument.
    return kelto_api_set_eth_interface(&info, kelto_adapt::word(m, request, 1));
}

int32_t kelto_adapter_sw_update(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    // The name runs to its terminator or to the end of the request buffer,
    // whichever comes first.
    const KeltoField& name = m.request[1];
    char text[8192];
    size_t length = strnlen(reinterpret_cast<const char*>(request + name.offset), name.width);
    // Capped at 8191 bytes so the terminator always fits.
    length = std::min(length, sizeof text - 1);
    std::memcpy(text, request + name.offset, length);
    text[length] = '\0';
    // The first field is narrowed to 8 bits.
    return kelto_api_sw_update(static_cast<uint8_t>(kelto_adapt::word(m, request, 0)), text);
}

int32_t kelto_adapter_get_web_account(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    // The handler fills the record the requester sent; what it leaves alone
    // goes back as it came.
    kelto_web_account account{};
    // The record is read from the very start of the request, not from a field offset.
    std::memcpy(&account, request, sizeof account);
    int32_t result = kelto_api_get_web_account(&account);
    std::memcpy(reply + m.reply[0].offset, &account, sizeof account);
    return result;
}

int32_t kelto_adapter_get_mac_address(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    uint8_t mac[6] = {};
    // The six bytes go back as zeros if the handler leaves them alone.
    int32_t result = kelto_api_get_mac_address(mac, kelto_adapt::word(m, request, 0));
    std::memcpy(reply + m.reply[0].offset, mac, sizeof mac);
    return result;
}

int32_t kelto_adapter_get_entry_count(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    uint32_t count = 0;
    int32_t result = kelto_api_get_entry_count(static_cast<int32_t>(kelto_adapt::word(m, request, 0)), &count);
    pfStoreU32(reply + m.reply[0].offset, count);
    return result;
}

int32_t kelto_adapter_restart_auto_config(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    return kelto_api_set_auto_negotiation_restart_auto_config(0, kelto_adapt::word(m, request, 0));
}

int32_t kelto_adapter_add_static_mac(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    // The handler gets a pointer into the request at the second field, not a copy.
    return kelto_api_add_static_mac(0, kelto_adapt::word(m, request, 0), request + m.request[1].offset);
}

int32_t kelto_adapter_delete_static_mac(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    return kelto_api_delete_static_mac(0, kelto_adapt::word(m, request, 0), request + m.request[1].offset);
}

int32_t kelto_adapter_get_all_mac(const KeltoMessage& m, const uint8_t*, uint8_t* reply)
{
    kelto_static_mac_entry entries[KELTO_STATIC_MAC_MAX] = {};
    uint32_t count = 0;
    int32_t result = kelto_api_get_all_mac(entries, &count);
    const KeltoField& area = *keltoMessageField(m.reply, "entries");
    // The full count is stored, but only the entries that fit the reply area are copied: an area
    // for 8 entries with a count of 10 stores 10 and copies 8.
    uint32_t fit = std::min<uint32_t>(count, area.width / sizeof entries[0]);
    pfStoreU32(reply + keltoMessageField(m.reply, "count")->offset, count);
    std::memcpy(reply + area.offset, entries, fit * sizeof entries[0]);
    return result;
}

int32_t kelto_adapter_get_eth_port_stat(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    // The handler works on the record the request carries (its operation
    // word first) and the reply returns that record.
    kelto_eth_port_stat stat{};
    kelto_adapt::recordIn(&stat, m, request, 1);
    // The operation word comes from the first field, and the record from the second.
    int32_t result = kelto_api_get_eth_port_stat(0, kelto_adapt::word(m, request, 0), &stat);
    kelto_adapt::recordOut(stat, m, reply);
    return result;
}
