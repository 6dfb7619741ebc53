/*
 * Holds the shared return path of the management handlers: the unchanged return every exit takes,
 * the failure exit that prints before returning, a code filter, the database-save request, and
 * stubs that give fixed answers.
 */
#include "management/src/kelto_api.h"

#include <cstdio>
#include <cstring>

#include "platform/midware/midware.h"

kelto_api_ret_code kelto_api_return(kelto_api_ret_code code)
{
    return code;
}

kelto_api_ret_code kelto_api_ret_normalise(kelto_api_ret_code code)
{
    // -17001 itself fails the range test and maps to itself, while -1 or -17016 also become
    // -17001.
    bool passed = code == 0 || (code <= -17002 && code >= -17015) || code == KELTO_API_ERR_RULE_LIMIT;
    return passed ? code : KELTO_API_ERR_GENERAL;
}

kelto_api_ret_code kelto_api_exit_failure(const char* function, kelto_api_ret_code code)
{
    std::printf("Exit %s(), ret_code[0x%x]\r\n", function, static_cast<uint32_t>(code));
    return kelto_api_return(code);
}

kelto_api_ret_code kelto_api_set_db_save_flag()
{
    // A nonzero midware result is printed with this function's name and handed back unchanged.
    kelto_api_ret_code ret = midware_set_db_save_flg();
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    return kelto_api_return(ret);
}

kelto_api_ret_code kelto_api_stub_not_supported(int32_t)
{
    // Whatever type is asked, the answer is -17013.
    kelto_api_stub_single(0);
    return KELTO_API_ERR_NOT_INITIALISED;
}

uint32_t kelto_bit_count64(uint32_t low, uint32_t high)
{
    // Example: low 0xff and high 1 give 8 bits plus 1, so 9.
    uint64_t value = (static_cast<uint64_t>(high) << 32) | low;
    uint32_t count = 0;
    for (unsigned bit = 0; bit < 64; ++bit) {
        count += static_cast<uint32_t>((value >> bit) & 1);
    }
    return count;
}

kelto_api_ret_code kelto_api_get_const_pair_7_8(uint32_t, uint64_t* first, uint64_t* second)
{
    *first = 7;
    *second = 8;
    return 0;
}

kelto_api_ret_code kelto_api_get_const_pair_1_4(uint32_t, uint32_t* first, uint32_t* second)
{
    *first = 1;
    *second = 4;
    return 0;
}

int32_t kelto_api_stub_pair(uint32_t, uint32_t)
{
    return 0;
}

void kelto_api_stub_single(uint32_t) {}

void kelto_api_stub_keep12(const void* twelveBytes)
{
    // One buffer serves all calls, so each call overwrites the previous twelve bytes, and the
    // source must hold at least twelve readable bytes.
    static unsigned char kept[12];
    std::memcpy(kept, twelveBytes, sizeof kept);
}
