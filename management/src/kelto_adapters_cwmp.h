#ifndef ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_CWMP_H
#define ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_CWMP_H

#include <cstdint>

#include "management/src/kelto_messages.h"

// Adapters of the CWMP and WAN messages: access by table id (60, 61,
// 63-66), the web-set WAN flag (62) and the WAN restore (73).

// 60 and 63 send back the first len bytes of the entry as the converter
// left it (len bounded to the entry's 4096 bytes), zeros after them.
int32_t kelto_adapter_cwmp_get(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_cwmp_set(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_cwmp_add(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_cwmp_delete(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_cwmp_delete_from_db(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_cwmp_list(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_web_set_wan_signal(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_restore_wan_cfg(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);

#endif
