#ifndef ZN_MANAGEMENT_SRC_KELTO_API_H
#define ZN_MANAGEMENT_SRC_KELTO_API_H

#include <cstdint>

// Management results, the return path every handler takes, and the
// one-way database-save request.

typedef int32_t kelto_api_ret_code;

constexpr kelto_api_ret_code KELTO_API_OK = 0;
constexpr kelto_api_ret_code KELTO_API_ERR_GENERAL = -17001;
constexpr kelto_api_ret_code KELTO_API_ERR_NO_IMPLEMENTATION = -17003;
constexpr kelto_api_ret_code KELTO_API_ERR_INVALID_PARAM = -17004;
constexpr kelto_api_ret_code KELTO_API_ERR_DRIVER = -17005;
constexpr kelto_api_ret_code KELTO_API_ERR_LLID_RANGE = -17007;
constexpr kelto_api_ret_code KELTO_API_ERR_NOT_INITIALISED = -17013;
constexpr kelto_api_ret_code KELTO_API_ERR_RULE_LIMIT = -17019;

// Source names the handlers give the platform trace.
constexpr const char* KELTO_SRC_API = "../src/kelto_api";
constexpr const char* KELTO_SRC_VENDOR = "../src/kelto_api_vendor";
constexpr const char* KELTO_SRC_ETH = "../src/kelto_api_eth";
constexpr const char* KELTO_SRC_VOIP = "../src/kelto_api_voip";
constexpr const char* KELTO_SRC_WAN = "../src/kelto_api_wan";
constexpr const char* KELTO_SRC_PON = "../src/kelto_api_pon";

// Every handler's exits pass their result through here, unchanged.
kelto_api_ret_code kelto_api_return(kelto_api_ret_code code);

// 0, -17002 to -17015 and -17019 pass; everything else becomes -17001.
kelto_api_ret_code kelto_api_ret_normalise(kelto_api_ret_code code);

// A handler's failure exit: prints "Exit <function>(), ret_code[0x<code>]"
// on standard output, whatever the trace settings, and returns the code
// through kelto_api_return.
kelto_api_ret_code kelto_api_exit_failure(const char* function, kelto_api_ret_code code);

// Message 89: marks the stored database for saving.
kelto_api_ret_code kelto_api_set_db_save_flag();

// Stubs no request reaches.
kelto_api_ret_code kelto_api_stub_not_supported(int32_t type);
uint32_t kelto_bit_count64(uint32_t low, uint32_t high);
kelto_api_ret_code kelto_api_get_const_pair_7_8(uint32_t unused, uint64_t* first, uint64_t* second);
kelto_api_ret_code kelto_api_get_const_pair_1_4(uint32_t unused, uint32_t* first, uint32_t* second);
int32_t kelto_api_stub_pair(uint32_t a, uint32_t b);
void kelto_api_stub_single(uint32_t a);
void kelto_api_stub_keep12(const void* twelveBytes);

#endif
