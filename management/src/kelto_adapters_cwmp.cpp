/*
 * Adapts the CWMP table requests. Each reads table_id, arg, entry and len by name from the request
 * and hands a local copy of the entry to the cwmp_api call. For get and add, the entry as the call
 * left it is then copied into the reply at offset 4. The WAN signal and restore adapters pass the
 * first field to their handler and return 0 whatever it does.
 */
#include "management/src/kelto_adapters_cwmp.h"

#include <cstring>

#include "management/src/kelto_api_wan_apply.h"
#include "management/src/kelto_cwmp.h"
#include "management/src/kelto_cwmp_convert.h"

namespace {

constexpr uint32_t OUTPUT = 4;

uint32_t field(const KeltoMessage& m, const uint8_t* request, const char* name)
{
    // Finds the named request field and loads its value as an unsigned 32-bit number.
    return static_cast<uint32_t>(keltoFieldLoad(*keltoMessageField(m.request, name), request));
}

// The request's entry, in a place the converter may write.
struct Entry {
    Entry(const KeltoMessage& m, const uint8_t* request)
    {
        // Copies the whole entry whatever len says, so the converter may write to any part of it.
        std::memcpy(bytes, request + keltoMessageField(m.request, "entry")->offset, sizeof bytes);
        // len reaches the handlers as sent, and only the copy into the reply bounds it.
        len = field(m, request, "len");
    }
    void reply(uint8_t* reply) const
    {
        // A len larger than the entry still copies only the full entry, and a smaller len leaves
        // the rest of the reply as it was.
        std::memcpy(reply + OUTPUT, bytes, len < sizeof bytes ? len : sizeof bytes);
    }
    uint8_t bytes[KELTO_CWMP_ENTRY_SIZE];
    uint32_t len;
};

}  // namespace

int32_t kelto_adapter_cwmp_get(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    Entry e(m, request);
    // arg is loaded unsigned and handed on as signed, here and in the list adapter.
    int32_t ret = cwmp_api_get_entry_para_info(field(m, request, "table_id"),
                                               static_cast<int32_t>(field(m, request, "arg")), e.bytes, e.len);
    e.reply(reply);
    return ret;
}

int32_t kelto_adapter_cwmp_set(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    Entry e(m, request);
    // Set, delete and delete_from_db send nothing back, and their result is the handler's.
    return cwmp_api_set_entry_para_info(field(m, request, "table_id"), field(m, request, "arg"), e.bytes, e.len);
}

int32_t kelto_adapter_cwmp_add(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    Entry e(m, request);
    int32_t ret = cwmp_api_add_entry(field(m, request, "table_id"), e.bytes, e.len);
    e.reply(reply);
    return ret;
}

int32_t kelto_adapter_cwmp_delete(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    Entry e(m, request);
    return cwmp_api_delete_entry(field(m, request, "table_id"), e.bytes, e.len);
}

int32_t kelto_adapter_cwmp_delete_from_db(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    Entry e(m, request);
    return cwmp_api_delete_entry_from_db(field(m, request, "table_id"), e.bytes, e.len);
}

int32_t kelto_adapter_cwmp_list(const KeltoMessage& m, const uint8_t* request, uint8_t* reply)
{
    // The instance list is written straight into the reply from offset 4.
    return cwmp_api_get_instance_list(field(m, request, "table_id"), reply + OUTPUT,
                                      static_cast<int32_t>(field(m, request, "arg")));
}

int32_t kelto_adapter_web_set_wan_signal(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    cwmp_api_update_web_set_wan_signal(static_cast<int32_t>(keltoFieldLoad(m.request[0], request)));
    return 0;
}

int32_t kelto_adapter_restore_wan_cfg(const KeltoMessage& m, const uint8_t* request, uint8_t*)
{
    kelto_api_restore_wan_cfg(static_cast<uint32_t>(keltoFieldLoad(m.request[0], request)));
    return 0;
}
