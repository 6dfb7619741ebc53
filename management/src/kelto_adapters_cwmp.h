#ifndef ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_CWMP_H
#define ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_CWMP_H

#include <cstdint>

#include "management/src/kelto_messages.h"

// Adapters of the CWMP and WAN messages: access by table id (60, 61,
// 63-66), the web-set WAN flag (62) and the WAN restore (73).

int32_t kelto_adapter_web_set_wan_signal(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_restore_wan_cfg(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);

#endif
