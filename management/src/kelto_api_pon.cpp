#include "management/src/kelto_api_pon.h"

kelto_api_ret_code kelto_api_pon_get_const_two(uint32_t* out)
{
    *out = 2;
    return 0;
}
