#ifndef ZN_MANAGEMENT_SRC_KELTO_API_PON_H
#define ZN_MANAGEMENT_SRC_KELTO_API_PON_H

#include <cstdint>

#include "management/src/kelto_api.h"

// Message 29: writes 2.
kelto_api_ret_code kelto_api_pon_get_const_two(uint32_t* out);

#endif
