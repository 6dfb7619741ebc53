/*
 * Converts between the agent's flat 4096-byte entry and the handlers' records for the LAN, WLAN,
 * device-info, IPTV, user-info, TR-069 initialisation and telecom-account objects. Each get
 * converter reads its keys from the leading words of the entry, calls a handler into a zeroed
 * local record and copies chosen byte ranges back into the entry. Each set converter does the
 * reverse. Tables of Place triples drive most copies, and bitmap-driven setters turn CWMP bit i
 * into the handler's own mask bit, which sits one or two places higher. A handler failure on get
 * returns -1 before the entry is touched.
 */
#include <cstring>

#include <cstdio>

#include "management/src/kelto_api_lan.h"
#include "management/src/kelto_api_vendor.h"
#include "management/src/kelto_api_wan_apply.h"
#include "management/src/kelto_cwmp_convert.h"
#include "management/src/kelto_wan_trace.h"
#include "platform/pfbytes.h"

namespace {

// Loads the 32-bit word at byte offset at through pfLoadU32. The leading words of an entry are the
// instance keys, e.g. the LAN device at 0 and the WLAN at 4.
uint32_t word(const uint8_t* entry, uint32_t at)
{
    return pfLoadU32(entry + at);
}

// One CWMP place and its handler place, width bytes copied as they are.
struct Place {
    // Byte offset in the 4096-byte CWMP entry.
    uint16_t cwmp;
    // Byte offset in the handler's record.
    uint16_t handler;
    // Number of bytes copied, with no conversion of byte order or width.
    uint16_t width;
};

// Taking the table by array reference lets n be deduced, so the whole table is always walked. Only
// the listed bytes of entry change; every other byte keeps what the requester sent.
template <size_t n>
void toCwmp(const Place (&places)[n], const uint8_t* record, uint8_t* entry)
{
    for (const Place& p : places) {
        std::memcpy(entry + p.cwmp, record + p.handler, p.width);
    }
}

// Every caller starts record zeroed, so handler bytes that no Place names reach the handler as 0.
template <size_t n>
void toHandler(const Place (&places)[n], const uint8_t* entry, uint8_t* record)
{
    for (const Place& p : places) {
        std::memcpy(record + p.handler, entry + p.cwmp, p.width);
    }
}

// Read-only WLAN view, used only by the get converter. The handler record has bytes the agent does
// not carry: handler 129 to 131 and 138 to 155 are skipped, so from CWMP 137 on the CWMP place
// runs behind the handler place.
constexpr Place WLAN_R[] = {{8, 0, 128},  {136, 128, 1}, {137, 132, 6},  {143, 156, 128}, {271, 284, 32},
                            {304, 316, 4}, {308, 320, 4}, {312, 324, 4},  {316, 328, 4},   {320, 332, 4},
                            {324, 336, 4}, {328, 340, 4}};

// Places of WLAN part 1 that go both ways; one CWMP byte also feeds a
// second handler byte on set.
constexpr Place WLAN_W_1[] = {{8, 0, 1},    {12, 4, 4},   {16, 8, 4},   {20, 12, 4},   {24, 16, 4},  {28, 24, 4},
                              {32, 20, 4},  {36, 28, 1},  {40, 32, 4},  {44, 36, 1},   {48, 40, 4},  {52, 44, 1},
                              {53, 48, 1},  {54, 52, 1},  {56, 53, 1},  {57, 55, 1},   {58, 56, 4},  {62, 60, 32},
                              {94, 92, 1},  {96, 96, 4},  {100, 100, 63}, {163, 163, 1}, {165, 164, 1}};
// Applied only on set, after WLAN_W_1. CWMP byte 56, already copied to handler byte 53, is also
// written to handler 54, and CWMP 165 goes to handler 165 as well as 164. Get never reads handler
// bytes 54 or 165 back.
constexpr Place WLAN_W_1_SET_ONLY[] = {{56, 54, 1}, {165, 165, 1}};

// The entry {73, 327, 1} makes get fill CWMP byte 73 from handler byte 327, so on this object CWMP
// order does not follow handler order.
constexpr Place WLAN_W_2[] = {{8, 0, 32},    {40, 32, 32},   {72, 64, 1},   {74, 66, 1},   {75, 67, 1},
                              {73, 327, 1},  {76, 68, 256},  {332, 324, 3}, {336, 328, 1}, {337, 332, 6},
                              {343, 340, 1}};
// On set, CWMP byte 73 goes both to handler 327 (through WLAN_W_2) and to handler 65 here.
constexpr Place WLAN_W_2_SET_ONLY[] = {{73, 65, 1}};

// DeviceInfo: the sixteen settable fields in CWMP bit order (handler mask
// bits 1 to 16), at the same place in both records.
constexpr Place DEVICEINFO_FIELDS[] = {{0, 0, 64},       {64, 64, 6},      {70, 70, 64},     {134, 134, 256},
                                       {390, 390, 64},   {454, 454, 64},   {518, 518, 64},   {582, 582, 64},
                                       {646, 646, 64},   {710, 710, 1024}, {1734, 1734, 64}, {1798, 1798, 64},
                                       {1862, 1862, 16}, {1878, 1878, 64}, {1944, 1944, 4},  {1948, 1948, 4}};
// Get only. CWMP 1952 takes 64 bytes from handler 1956, and CWMP 2976 takes the word at handler
// 1952. No bitmap bit of the setter reaches either of them.
constexpr Place DEVICEINFO_READ_ONLY[] = {{1952, 1956, 64}, {2976, 1952, 4}};
// CWMP bits 18 to 22, handler mask bits 19 to 23.
constexpr Place DEVICEINFO_WORDS[] = {{2980, 2020, 4}, {2984, 2024, 4}, {2988, 2028, 4}, {2992, 2032, 4},
                                      {2996, 2036, 4}};

// TR-069 initialisation parameters: the handler fields from offset 1895 on
// sit 32 bytes further on in the agent's record.
constexpr uint32_t TR069_SHIFT_FROM = 1895;
constexpr uint32_t TR069_SHIFT = 32;
// Each CWMP place here is its handler place plus TR069_SHIFT, e.g. handler 2316 goes to CWMP 2348.
// The static_assert below checks only the first pair.
constexpr Place TR069_SHIFTED[] = {{1927, 1895, 1},  {1928, 1896, 33}, {1961, 1929, 256}, {2217, 2185, 64},
                                   {2281, 2249, 64}, {2348, 2316, 4},  {2352, 2320, 32},  {2384, 2352, 1}};
// The settable fields in bit order; bit i is handler mask bit i + 2.
constexpr Place TR069_SETTABLE[] = {{1796, 1796, 33}, {1928, 1896, 33}, {1746, 1746, 33}, {1780, 1780, 4},
                                    {1784, 1784, 4},  {1788, 1788, 4},  {1792, 1792, 4},  {64, 64, 256},
                                    {576, 576, 256},  {832, 832, 256},  {1088, 1088, 1},  {1092, 1092, 4},
                                    {1096, 1096, 4},  {1100, 1100, 256}, {1356, 1356, 256}, {1612, 1612, 1},
                                    {320, 320, 256},  {1829, 1829, 33}};
static_assert(TR069_SHIFTED[0].handler == TR069_SHIFT_FROM && TR069_SHIFTED[0].cwmp == TR069_SHIFT_FROM + TR069_SHIFT);

}  // namespace

// The key is the word at 0, and the handler's whole record is copied right after it at 4, so the
// record must fit in the 4092 bytes that remain. arg is not used.
int32_t kelto_get_landevice(uint8_t* entry, int32_t)
{
    KELTO_API_TRACE("IN \r\n");
    uint8_t record[KELTO_LANDEVICE_RECORD] = {};
    int32_t ret = kelto_api_get_landevice(word(entry, 0), record);
    if (ret != 0) {
        return -1;
    }
    std::memcpy(entry + 4, record, sizeof record);
    KELTO_API_TRACE("EXIT ret:%#x \r\n", ret);
    return 0;
}

int32_t kelto_get_landevice_wlan_r(uint8_t* entry, int32_t arg)
{
    KELTO_API_TRACE("IN \r\n");
    uint8_t record[KELTO_WLAN_R_RECORD] = {};
    // Two keys, the words at 0 and 4. arg is handed to the handler reinterpreted as unsigned.
    int32_t ret = kelto_api_get_landevice_wlan_r(word(entry, 0), word(entry, 4), record, static_cast<uint32_t>(arg));
    if (ret != 0) {
        return -1;
    }
    toCwmp(WLAN_R, record, entry);
    KELTO_API_TRACE("EXIT ret:%#x \r\n", ret);
    return 0;
}

int32_t kelto_get_landevice_wlancfg_w_1(uint8_t* entry, int32_t arg)
{
    KELTO_API_TRACE("IN \r\n");
    uint8_t record[KELTO_WLAN_W_1_RECORD] = {};
    int32_t ret =
        kelto_api_get_landevice_wlancfg_w_1(word(entry, 0), word(entry, 4), record, static_cast<uint32_t>(arg));
    if (ret != 0) {
        return -1;
    }
    toCwmp(WLAN_W_1, record, entry);
    KELTO_API_TRACE("EXIT:ret:%#x \r\n", ret);
    return 0;
}

// Any nonzero handler result becomes -1, so the agent never sees the handler's own error codes.
// The bitmap reaches the handler unchanged.
int32_t kelto_set_landevice_wlancfg_w_1(const uint8_t* entry, uint32_t bitmap)
{
    KELTO_API_TRACE(" IN\r\n");
    uint8_t record[KELTO_WLAN_W_1_RECORD] = {};
    toHandler(WLAN_W_1, entry, record);
    toHandler(WLAN_W_1_SET_ONLY, entry, record);
    int32_t ret = kelto_api_set_landevice_wlancfg_w_1(word(entry, 0), word(entry, 4), record, bitmap);
    KELTO_API_TRACE(" EXIT:ret:%#x\r\n", ret);
    return ret == 0 ? 0 : -1;
}

int32_t kelto_get_landevice_wlancfg_w_2(uint8_t* entry, int32_t arg)
{
    KELTO_API_TRACE("IN \r\n");
    uint8_t record[KELTO_WLAN_W_2_RECORD] = {};
    int32_t ret =
        kelto_api_get_landevice_wlancfg_w_2(word(entry, 0), word(entry, 4), record, static_cast<uint32_t>(arg));
    if (ret != 0) {
        return -1;
    }
    toCwmp(WLAN_W_2, record, entry);
    KELTO_API_TRACE(" EXIT:ret:%#x\r\n", ret);
    return 0;
}

int32_t kelto_set_landevice_wlancfg_w_2(const uint8_t* entry, uint32_t bitmap)
{
    KELTO_API_TRACE(" IN\r\n");
    uint8_t record[KELTO_WLAN_W_2_RECORD] = {};
    toHandler(WLAN_W_2, entry, record);
    toHandler(WLAN_W_2_SET_ONLY, entry, record);
    int32_t ret = kelto_api_set_landevice_wlancfg_w_2(word(entry, 0), word(entry, 4), record, bitmap);
    KELTO_API_TRACE(" EXIT:ret:%#x\r\n", ret);
    return ret == 0 ? 0 : -1;
}

// No key is read. The record is copied from the very start of the entry, over whatever the request
// held there.
int32_t kelto_cwmp_get_igd_info(uint8_t* entry, int32_t arg)
{
    uint8_t record[KELTO_IGD_RECORD] = {};
    if (kelto_api_get_internetgatewaydevice_info(record, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    std::memcpy(entry, record, sizeof record);
    return 0;
}

int32_t kelto_cwmp_get_deviceinfo(uint8_t* entry, int32_t arg)
{
    uint8_t record[KELTO_DEVICEINFO_RECORD] = {};
    if (kelto_api_get_internetgatewaydevice_deviceinfo(record, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    toCwmp(DEVICEINFO_FIELDS, record, entry);
    toCwmp(DEVICEINFO_READ_ONLY, record, entry);
    toCwmp(DEVICEINFO_WORDS, record, entry);
    return 0;
}

// Example: bitmap 0x1 copies the 64 bytes at 0 and sends handler mask 0x2. Bitmap 1 << 18 copies
// the word at CWMP 2980 to handler 2020 and sends mask 1 << 19.
int32_t kelto_cwmp_set_deviceinfo(const uint8_t* entry, uint32_t bitmap)
{
    uint8_t record[KELTO_DEVICEINFO_RECORD] = {};
    uint32_t mask = 0;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if ((bitmap & (1u << bit)) != 0) {
            const Place& p = DEVICEINFO_FIELDS[bit];
            std::memcpy(record + p.handler, entry + p.cwmp, p.width);
            mask |= 1u << (bit + 1);
        }
    }
    // CWMP bits 16 and 17, and any bit above 22, select nothing and are dropped. A bitmap with no
    // known bit sends mask 0 with an all-zero record.
    for (unsigned i = 0; i < 5; ++i) {
        if ((bitmap & (1u << (18 + i))) != 0) {
            const Place& p = DEVICEINFO_WORDS[i];
            std::memcpy(record + p.handler, entry + p.cwmp, p.width);
            mask |= 1u << (19 + i);
        }
    }
    // The handler's result is returned unchanged.
    return kelto_api_set_internetgatewaydevice_deviceinfo(record, mask);
}

int32_t kelto_cwmp_get_iptv(uint8_t* entry, int32_t arg)
{
    uint8_t record[KELTO_IPTV_RECORD] = {};
    if (kelto_api_get_service_x_ctcom_iptv(record, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    std::memcpy(entry, record, sizeof record);
    return 0;
}

// Three flags: one byte at 0, one byte at 1 and a 16-bit field at 2. CWMP bit i gives handler mask
// bit i + 1.
int32_t kelto_cwmp_set_iptv(const uint8_t* entry, uint32_t bitmap)
{
    uint8_t record[KELTO_IPTV_RECORD] = {};
    uint32_t mask = 0;
    const struct {
        uint16_t at;
        uint16_t width;
    } flags[] = {{0, 1}, {1, 1}, {2, 2}};
    for (unsigned bit = 0; bit < 3; ++bit) {
        if ((bitmap & (1u << bit)) == 0) {
            continue;
        }
        uint32_t v = flags[bit].width == 1 ? entry[flags[bit].at] : pfLoadU16(entry + flags[bit].at);
        // Each selected flag must read as 0 or 1. Any other value returns -1 before the handler is
        // called, even when other bits were valid; e.g. byte 0 holding 2 with bitmap 0x1 fails.
        if (v > 1) {
            return -1;
        }
        std::memcpy(record + flags[bit].at, entry + flags[bit].at, flags[bit].width);
        mask |= 1u << (bit + 1);
    }
    return kelto_api_set_service_x_ctcom_iptv(record, mask);
}

int32_t kelto_cwmp_get_userinfo(uint8_t* entry, int32_t arg)
{
    uint8_t record[KELTO_USERINFO_RECORD] = {};
    // The record starts as a copy of the entry, so the handler sees the request's own fields (keys
    // or inputs) before it fills in the rest.
    std::memcpy(record, entry, sizeof record);
    if (kelto_api_get_deviceinfo_userinfo(record, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    std::memcpy(entry, record, sizeof record);
    return 0;
}

// Bits 0 to 5 copy the six fields and set handler mask bit i + 1. Bit 5 (0x20) is also the result
// word at 524, which drives the WAN apply step below.
int32_t kelto_cwmp_set_userinfo(const uint8_t* entry, uint32_t bitmap)
{
    KELTO_API_TRACE("In\n");
    uint8_t record[KELTO_USERINFO_RECORD] = {};
    constexpr Place fields[] = {{0, 0, 256}, {256, 256, 256}, {512, 512, 4},
                                {516, 516, 4}, {520, 520, 4},   {524, 524, 4}};
    uint32_t mask = 0;
    for (unsigned bit = 0; bit < 6; ++bit) {
        if ((bitmap & (1u << bit)) != 0) {
            std::memcpy(record + fields[bit].handler, entry + fields[bit].cwmp, fields[bit].width);
            mask |= 1u << (bit + 1);
        }
    }
    uint32_t result = word(entry, 524);
    bool resultSet = (bitmap & 0x20) != 0;
    if (resultSet) {
        // kelto_api_comserv carries the result only for this call. It is cleared to 0 on the way
        // out, whatever the handler returned.
        kelto_api_comserv = static_cast<int32_t>(result);
    }
    int32_t ret = kelto_api_set_deviceinfo_userinfo(record, mask);
    KELTO_API_TRACE("IN kelto_api_comserv:%d, kelto_api_service:%d, num[0]:%d, num[1]:%d, ulResult:%d\r\n",
                    kelto_api_comserv, kelto_api_service, num[0], num[1], result);
    // The pending WAN changes are applied only when kelto_api_service is 0, bit 0x20 was sent and
    // the result word was 1. A failed apply is only traced and does not change the returned value.
    if (kelto_api_service == 0 && resultSet && kelto_api_comserv == 1) {
        int32_t applied = kelto_api_cwmp_update_wan();
        if (applied != 0) {
            KELTO_API_TRACE(" tr069 set wan failed! ret_onu = %#x\r\n", applied);
        }
    }
    kelto_api_comserv = 0;
    KELTO_API_TRACE(" EXIT\r\n");
    return ret;
}

int32_t kelto_cwmp_get_tr069_init_para(uint8_t* entry, int32_t)
{
    kelto_tr069_init_para record{};
    if (kelto_api_tr069_initialization_para_get(&record) != 0) {
        return -1;
    }
    // Handler bytes below 1895 sit at the same CWMP offset. CWMP bytes 1895 to 1926 are never
    // written and keep what the requester sent.
    std::memcpy(entry, record.bytes, TR069_SHIFT_FROM);
    toCwmp(TR069_SHIFTED, record.bytes, entry);
    return 0;
}

int32_t kelto_cwmp_set_tr069_init_para(const uint8_t* entry, uint32_t bitmap)
{
    kelto_tr069_init_para record{};
    uint32_t mask = 0;
    // Bit i selects TR069_SETTABLE[i] and sets handler mask bit i + 2. Example: bitmap 0x2 copies
    // the 33 bytes at CWMP 1928 to handler 1896 and sends mask 0x8. Bits 18 and up are ignored.
    for (unsigned bit = 0; bit < std::size(TR069_SETTABLE); ++bit) {
        if ((bitmap & (1u << bit)) != 0) {
            const Place& p = TR069_SETTABLE[bit];
            std::memcpy(record.bytes + p.handler, entry + p.cwmp, p.width);
            mask |= 1u << (bit + 2);
        }
    }
    return kelto_api_tr069_initialization_para_set(&record, mask);
}

int32_t kelto_cwmp_get_telecom_account(uint8_t* entry, int32_t)
{
    kelto_telecom_account record{};
    if (kelto_api_get_igd_deviceinfo_telecomact(&record) != 0) {
        std::puts("Failed to kelto_api_get_igd_deviceinfo_telecomact.");
        return -1;
    }
    // Layout: the flag word at 0, the password at 4 and the user name at 260, each copied at the
    // handler array's full size.
    pfStoreU32(entry, record.flag);
    std::memcpy(entry + 4, record.password, sizeof record.password);
    std::memcpy(entry + 260, record.user_name, sizeof record.user_name);
    return 0;
}

// The handler decides what it writes; the password is only handed on,
// never traced here.
int32_t kelto_cwmp_set_telecom_account(const uint8_t* entry, uint32_t)
{
    // The bitmap is not used: the flag, password and user name are always all passed to the
    // handler.
    kelto_telecom_account record{};
    record.flag = word(entry, 0);
    std::memcpy(record.password, entry + 4, sizeof record.password);
    std::memcpy(record.user_name, entry + 260, sizeof record.user_name);
    return kelto_api_set_igd_deviceinfo_telecomact(&record);
}
