#include "management/src/kelto_adapters_cwmp.h"

#include "management/src/kelto_api_wan_apply.h"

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
