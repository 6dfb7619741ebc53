#ifndef ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_PON_H
#define ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_PON_H

#include <cstdint>

#include "management/src/kelto_messages.h"

// Adapters of the PON messages 27 (optical diagnosis), 28 (FEC mode) and
// 72 (PON statistics).

int32_t kelto_adapter_optical_diagnosis(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_pon_get_fec_mode(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_pon_statistics(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);

#endif
