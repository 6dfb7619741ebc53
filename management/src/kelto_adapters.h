#ifndef ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_H
#define ZN_MANAGEMENT_SRC_KELTO_ADAPTERS_H

#include <cstdint>

#include "management/src/kelto_messages.h"

// The request adapters between the dispatcher and the handlers; those
// named after a fixed answer give it themselves, with no handler behind.

int32_t kelto_api_get_const_one(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_pon_get_const_two(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_api_get_port_const_flag_a(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_api_get_port_const_flag_b(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_api_get_port_const_index(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_api_get_port_const_mac(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
// Ids 56-59: the output stays the zeros the reply starts with.
int32_t kelto_api_get_zero_output(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);
int32_t kelto_adapter_set_db_save_flag(const KeltoMessage& m, const uint8_t* request, uint8_t* reply);

#endif
