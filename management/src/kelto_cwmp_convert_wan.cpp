/*
 * Converts WAN device, connection and EPON objects between the CWMP agent's flat entry buffers and
 * the handler API's records. Most converters read one, two or three leading key words of the
 * entry, call one handler, and on a get copy the result after the keys. The IP and PPP connection
 * configurations go through the ConnectionField tables: connectionToCwmp fills an entry from a
 * handler record, and connectionFromCwmp walks the set bitmap, using bit k to pick table row k and
 * building the handler's own mask. Gets return -1 when the handler fails and leave the entry
 * untouched.
 */
#include <cstdio>
#include <cstring>

#include "management/src/kelto_api_wan.h"
#include "management/src/kelto_api_wan_apply.h"
#include "management/src/kelto_cwmp_convert.h"
#include "management/src/kelto_wan_trace.h"
#include "platform/pfbytes.h"

namespace {

// Reads a 32-bit field of the entry through the platform loader; every key in this file is taken
// this way.
uint32_t word(const uint8_t* entry, uint32_t at)
{
    return pfLoadU32(entry + at);
}

// Raw byte copy of n words: unlike word(), values skip the platform loader, so their byte layout
// stays as the handler wrote it.
void copyWords(uint8_t* to, const uint8_t* from, unsigned n)
{
    std::memcpy(to, from, 4 * n);
}

// How a field's value changes between the CWMP record and the handler's.
enum class Map : uint8_t { none, addressing, offByOne3, offByOne4, serviceList, vlan };

// One row of a connection table: cwmp and handler are byte offsets into the CWMP entry and the
// handler record, mask is the bit raised in the handler's mask when the row is written, and map
// picks any value change. A row's index in its table is the bit it answers to in the CWMP bitmap,
// so rows must not be reordered.
struct ConnectionField {
    uint16_t cwmp;
    uint16_t handler;
    uint16_t width;  // 2: 16-bit in the handler, 4: word, more: bytes
    uint32_t mask;
    Map map;
};

// WANIPConnection configuration, in CWMP bit order.
constexpr ConnectionField IP_FIELDS[] = {
    {12, 16, 4, 0x80, Map::none},           {24, 20, 4, 0x100, Map::none},
    {28, 24, 256, 0x200, Map::none},        {292, 280, 4, 0x400, Map::none},
    {296, 284, 4, 0x800, Map::none},        {300, 288, 4, 0x1000, Map::none},
    {308, 292, 4, 0x2000, Map::none},       {312, 296, 4, 0x4000, Map::addressing},
    {316, 300, 64, 0x8000, Map::none},      {380, 364, 64, 0x10000, Map::none},
    {444, 428, 64, 0x20000, Map::none},     {508, 492, 4, 0x40000, Map::none},
    {512, 496, 4, 0x80000, Map::none},      {516, 500, 64, 0x100000, Map::none},
    {772, 564, 4, 0x200000, Map::none},     {776, 568, 64, 0x400000, Map::none},
    {840, 632, 4, 0x800000, Map::none},     {844, 636, 4, 0x1000000, Map::offByOne3},
    {848, 640, 4, 0x2000000, Map::offByOne4}, {852, 644, 4, 0x4000000, Map::none},
    {856, 648, 4, 0x8000000, Map::none},    {860, 0, 4, 0x8, Map::none},
    {864, 4, 4, 0x10, Map::serviceList},    {868, 8, 4, 0x20, Map::none},
    {872, 12, 2, 0x40, Map::vlan},          {880, 652, 64, 0x10000000, Map::none},
};

// WANPPPConnection configuration, in CWMP bit order.
constexpr ConnectionField PPP_FIELDS[] = {
    {12, 24, 4, 0x200, Map::none},           {24, 28, 4, 0x400, Map::none},
    {28, 32, 256, 0x800, Map::none},         {292, 288, 4, 0x1000, Map::none},
    {296, 292, 4, 0x2000, Map::none},        {300, 296, 4, 0x4000, Map::none},
    {308, 300, 4, 0x8000, Map::none},        {312, 304, 64, 0x10000, Map::none},
    {376, 368, 64, 0x20000, Map::none},      {580, 432, 4, 0x40000, Map::none},
    {588, 436, 4, 0x80000, Map::none},       {592, 440, 4, 0x100000, Map::none},
    {596, 444, 64, 0x200000, Map::none},     {852, 572, 64, 0x400000, Map::none},
    {916, 636, 4, 0x800000, Map::none},      {924, 640, 256, 0x1000000, Map::none},
    {1180, 896, 256, 0x2000000, Map::none},  {1436, 1152, 4, 0x4000000, Map::offByOne3},
    {1440, 1156, 4, 0x8000000, Map::offByOne4}, {1452, 1160, 4, 0x10000000, Map::none},
    {1456, 1164, 4, 0x20000000, Map::none},  {1476, 12, 4, 0x40, Map::none},
    {1480, 16, 4, 0x80, Map::none},          {1464, 0, 4, 0x8, Map::none},
    {1468, 4, 4, 0x10, Map::serviceList},    {1472, 8, 4, 0x20, Map::none},
    {1484, 20, 2, 0x100, Map::vlan},
};

// The CWMP service list (bits 1, 2, 4, 8) as the handler keeps it.
uint32_t serviceListToHandler(uint32_t v)
{
    // Bit 1 wins over all others, so any list holding it maps to 8, e.g. 3 or 15.
    if ((v & 1) != 0) {
        return 8;
    }
    struct Rule {
        uint32_t bits;
        uint32_t value;
    };
    // Rules are tried in order with wider combinations first, so 10 (bits 2 and 8) misses {14, 7}
    // and {12, 5} and matches {10, 3} before the single-bit rules; a value with none of bits 1, 2,
    // 4, 8 gives 0.
    constexpr Rule rules[] = {{14, 7}, {12, 5}, {10, 3}, {6, 6}, {2, 2}, {4, 4}, {8, 1}};
    for (const Rule& r : rules) {
        if ((v & r.bits) == r.bits) {
            return r.value;
        }
    }
    return 0;
}

// The handler's service list as CWMP bits; false for a value with none.
bool serviceListToCwmp(uint32_t v, uint32_t* out)
{
    struct Pair {
        uint32_t handler;
        uint32_t cwmp;
    };
    // Exact match only, and each pair inverts a rule of serviceListToHandler, e.g. handler 3 gives
    // 10 and 10 maps back to 3; 0 or anything above 8 returns false and the caller leaves the CWMP
    // word as it was.
    constexpr Pair pairs[] = {{8, 1}, {2, 2}, {4, 4}, {1, 8}, {5, 12}, {3, 10}, {6, 6}, {7, 14}};
    for (const Pair& p : pairs) {
        if (p.handler == v) {
            *out = p.cwmp;
            return true;
        }
    }
    return false;
}

// Fills the entry from a handler record for every row, whatever any bitmap says: text rows are
// copied as bytes, and numeric rows are loaded as 16 or 32 bits and always stored as a 32-bit
// word.
template <size_t n>
void connectionToCwmp(const ConnectionField (&fields)[n], const uint8_t* record, uint8_t* entry)
{
    for (const ConnectionField& f : fields) {
        if (f.width > 4) {
            std::memcpy(entry + f.cwmp, record + f.handler, f.width);
            continue;
        }
        // Two-byte handler fields are the VLAN rows in both tables; they widen to a full CWMP
        // word, and the vlan map needs no change on the way out, so it takes the default case.
        uint32_t v = f.width == 2 ? pfLoadU16(record + f.handler) : pfLoadU32(record + f.handler);
        switch (f.map) {
        case Map::addressing:
            // Handler 2 becomes CWMP 1 and any other value 2; connectionFromCwmp reverses it, 1 to
            // 2 and anything else to 1.
            pfStoreU32(entry + f.cwmp, v == 2 ? 1 : 2);
            break;
        case Map::offByOne3:
        case Map::offByOne4:
            // Handler 1..3 (or 1..4) becomes 0..2 (0..3), e.g. 3 under offByOne3 gives 2; a value
            // out of range, such as 0, writes nothing, so the entry keeps whatever the caller put
            // there.
            if (v >= 1 && v <= (f.map == Map::offByOne3 ? 3u : 4u)) {
                pfStoreU32(entry + f.cwmp, v - 1);
            }
            break;
        case Map::serviceList: {
            uint32_t bits;
            if (serviceListToCwmp(v, &bits)) {
                pfStoreU32(entry + f.cwmp, bits);
            }
            break;
        }
        default:
            pfStoreU32(entry + f.cwmp, v);
            break;
        }
    }
}

// Copies the fields whose CWMP bits are set and builds the handler mask;
// false for a VLAN id outside 2..4094.
template <size_t n>
bool connectionFromCwmp(const ConnectionField (&fields)[n], const uint8_t* entry, uint32_t bitmap, uint8_t* record,
                        uint32_t* mask)
{
    // Only the first n bits count, so with 26 IP rows bits 26..31 are ignored. Example: IP bit 24
    // (0x1000000) selects {872, 12, 2, 0x40, vlan}, so a word 100 at entry+872 is stored as a
    // 16-bit 100 at record+12 and 0x40 joins the mask.
    for (size_t bit = 0; bit < n; ++bit) {
        if ((bitmap & (1u << bit)) == 0) {
            continue;
        }
        const ConnectionField& f = fields[bit];
        // Byte rows load nothing here; their bytes are copied below.
        uint32_t v = f.width <= 4 ? word(entry, f.cwmp) : 0;
        switch (f.map) {
        case Map::addressing:
            v = v == 1 ? 2 : 1;
            break;
        case Map::offByOne3:
            // CWMP 0..2 becomes handler 1..3; anything larger becomes 0 rather than an error and
            // is still written with its mask bit.
            v = v <= 2 ? v + 1 : 0;
            break;
        case Map::offByOne4:
            v = v <= 3 ? v + 1 : 0;
            break;
        case Map::serviceList:
            v = serviceListToHandler(v);
            break;
        case Map::vlan:
            // This returns at once with the record and mask only partly built; both set converters
            // then return -1 without calling the handler, so nothing is applied.
            if (v < 2 || v > 4094) {
                return false;
            }
            break;
        default:
            break;
        }
        if (f.width > 4) {
            std::memcpy(record + f.handler, entry + f.cwmp, f.width);
        } else if (f.width == 2) {
            // The 32-bit CWMP word is cut to 16 bits; only VLAN rows have width 2, and the range
            // check above keeps them within 4094.
            pfStoreU16(record + f.handler, static_cast<uint16_t>(v));
        } else {
            pfStoreU32(record + f.handler, v);
        }
        *mask |= f.mask;
    }
    return true;
}

// 1..7 of a connection status as 0..6; other values leave the word.
void statusToCwmp(uint32_t v, uint8_t* at, uint32_t low, uint32_t high)
{
    // low..high is chosen per field: the PPP status also passes 1..2, 1..3 and 1..4, so under 1..2
    // a value 2 is stored as 1 and 3 is dropped.
    if (v >= low && v <= high) {
        pfStoreU32(at, v - low);
    }
}

int32_t listConnections(bool ppp, uint8_t* out)
{
    // Asks the handler for at most 12 connections and packs each as three bytes at out[3k]; unlike
    // kelto_cwmp_list_con_device, these keys are single bytes with no padding.
    constexpr uint32_t capacity = 12;
    uint8_t devices[capacity];
    uint8_t conDevices[capacity];
    uint8_t indexes[capacity];
    uint32_t count = 0;
    kelto_api_ret_code ret = ppp ? kelto_api_get_all_ppp_connection_status(devices, conDevices, indexes, &count,
                                                                          capacity)
                                 : kelto_api_get_all_ip_connection_status(devices, conDevices, indexes, &count,
                                                                         capacity);
    // Any nonzero handler code becomes -1, and nothing is written to out.
    if (ret != 0) {
        return -1;
    }
    for (uint32_t k = 0; k < count; ++k) {
        out[3 * k] = devices[k];
        out[3 * k + 1] = conDevices[k];
        out[3 * k + 2] = indexes[k];
    }
    return 0;
}

}  // namespace

int32_t kelto_cwmp_get_wan_voip_bind(uint8_t* entry, int32_t arg)
{
    uint32_t binds[2] = {};
    // arg goes to the handler unchanged, as an unsigned value; the two bind words land at entry
    // offsets 0 and 4.
    if (kelto_api_get_wan_voip_bind(binds, static_cast<uint32_t>(arg)) != 0) {
        return -1;
    }
    pfStoreU32(entry, binds[0]);
    pfStoreU32(entry + 4, binds[1]);
    return 0;
}

int32_t kelto_cwmp_set_wan_voip_bind(const uint8_t* entry, uint32_t bitmap)
{
    uint32_t binds[2] = {};
    uint32_t mask = 0;
    // CWMP bits 0 and 1 select handler mask bits 0x2 and 0x4; an unselected bind stays 0 with its
    // mask bit clear, e.g. bitmap 2 sends {0, word at 4} with mask 0x4.
    if ((bitmap & 1) != 0) {
        binds[0] = word(entry, 0);
        mask |= 0x2;
    }
    if ((bitmap & 2) != 0) {
        binds[1] = word(entry, 4);
        mask |= 0x4;
    }
    return kelto_api_set_wan_voip_bind(binds, mask);
}

int32_t kelto_cwmp_get_com_if_cfg(uint8_t* entry, int32_t)
{
    uint8_t record[KELTO_WAN_COMMON_IF_RECORD] = {};
    if (kelto_api_get_wandevice_com_if_cfg(word(entry, 0), record) != 0) {
        return -1;
    }
    // The key at entry 0 goes through word(), but record values are copied raw: words 0..4 to
    // entry 4, 256 bytes from record 20 to entry 24, and six words from record 276 to entry 280.
    copyWords(entry + 4, record, 5);
    std::memcpy(entry + 24, record + 20, 256);
    copyWords(entry + 280, record + 276, 6);
    return 0;
}

int32_t kelto_cwmp_set_com_if_cfg(const uint8_t* entry, uint32_t bitmap)
{
    // Only a bitmap of exactly 1 is accepted; 0, or bit 0 with any other bit, is refused with -2
    // before the handler runs.
    if (bitmap != 1) {
        std::printf("Invalid bitmap[%x]\r\n", bitmap);
        return -2;
    }
    uint8_t record[KELTO_WAN_COMMON_IF_RECORD] = {};
    // The one writable value is the four bytes after the key, put at the start of a zeroed record
    // and flagged with handler mask 0x2.
    std::memcpy(record, entry + 4, 4);
    return kelto_api_set_wandevice_com_if_cfg(word(entry, 0), record, 0x2);
}

int32_t kelto_cwmp_get_com_if_cfg_connection(uint8_t* entry, int32_t)
{
    uint8_t record[KELTO_WAN_COMMON_IF_CONNECTION_RECORD] = {};
    if (kelto_api_get_wandevice_com_if_cfg_connection(word(entry, 0), word(entry, 4), record) != 0) {
        return -1;
    }
    // The whole handler record lands after the two keys at offsets 0 and 4.
    std::memcpy(entry + 8, record, sizeof record);
    return 0;
}

int32_t kelto_cwmp_get_con_device(uint8_t* entry, int32_t)
{
    uint32_t counts[2] = {};
    if (kelto_api_get_wandevice_con_device(word(entry, 0), word(entry, 4), counts) != 0) {
        return -1;
    }
    pfStoreU32(entry + 8, counts[0]);
    pfStoreU32(entry + 12, counts[1]);
    return 0;
}

int32_t kelto_cwmp_get_epon_link_cfg(uint8_t* entry, int32_t)
{
    uint32_t link[4] = {};
    if (kelto_api_get_epon_link_cfg(word(entry, 0), word(entry, 4), link) != 0) {
        return -1;
    }
    // Link values 0..3 go to entry 8..23; the setter reads back only 1..3, from 12, 16 and 20.
    for (unsigned i = 0; i < 4; ++i) {
        pfStoreU32(entry + 8 + 4 * i, link[i]);
    }
    return 0;
}

int32_t kelto_epon_link_cfg_set(const uint8_t* entry, uint32_t bitmap)
{
    KELTO_API_TRACE(" IN\r\n");
    // link[0] stays 0 in every call. Example: bitmap 0x6 fills link[1] and link[2] and sends mask
    // 0x8 | 0x4 | 0x10 = 0x1C.
    uint32_t link[4] = {};
    uint32_t mask = 0;
    // Enable follows the VLAN mark (the handler derives it), so the mark's
    // bit selects both columns and Enable's own bit selects nothing.
    if ((bitmap & 0x2) != 0) {
        link[1] = word(entry, 12);
        mask |= 0x8;
    }
    if ((bitmap & 0x4) != 0) {
        link[2] = word(entry, 16);
        mask |= 0x4 | 0x10;
    }
    if ((bitmap & 0x8) != 0) {
        link[3] = word(entry, 20);
        mask |= 0x20;
    }
    KELTO_API_TRACE(" EXIT\r\n");
    // The keys are read only here, after the trace; an all-zero mask still reaches the handler.
    return kelto_api_set_epon_link_cfg(word(entry, 0), word(entry, 4), link, mask);
}

int32_t kelto_cwmp_get_ip_connection_cfg(uint8_t* entry, int32_t)
{
    uint8_t record[KELTO_IP_CONNECTION_RECORD] = {};
    if (kelto_api_get_ip_connection_cfg(word(entry, 0), word(entry, 4), word(entry, 8), record) != 0) {
        return -1;
    }
    // Every row is written regardless of any bitmap; rows whose mapping fails leave their entry
    // bytes as they were.
    connectionToCwmp(IP_FIELDS, record, entry);
    return 0;
}

int32_t kelto_cwmp_set_ip_connection_cfg(const uint8_t* entry, uint32_t bitmap)
{
    uint8_t record[KELTO_IP_CONNECTION_RECORD] = {};
    uint32_t mask = 0;
    // The record starts zeroed, so unselected fields reach the handler as 0 with their mask bits
    // clear.
    if (!connectionFromCwmp(IP_FIELDS, entry, bitmap, record, &mask)) {
        return -1;
    }
    return kelto_api_set_ip_connection_cfg(word(entry, 0), word(entry, 4), word(entry, 8), record, mask);
}

int32_t kelto_cwmp_get_ip_connection_status(uint8_t* entry, int32_t)
{
    uint8_t record[KELTO_IP_CONNECTION_STATUS_RECORD] = {};
    if (kelto_api_get_ip_connection_status(word(entry, 0), word(entry, 4), word(entry, 8), record) != 0) {
        return -1;
    }
    // Status 1..7 is stored 0-based at 16; the five text offsets below are ones IP_FIELDS also
    // uses for its 64-byte rows, filled from consecutive 64-byte blocks at record 20 up to 340.
    statusToCwmp(pfLoadU32(record), entry + 16, 1, 7);
    std::memcpy(entry + 20, record + 4, 4);
    std::memcpy(entry + 284, record + 8, 4);
    // Only one byte is taken from record 12 into entry 288; the rest of that word in the entry is
    // left alone.
    entry[288] = record[12];
    std::memcpy(entry + 304, record + 16, 4);
    constexpr uint16_t texts[5] = {316, 380, 444, 516, 776};
    for (unsigned i = 0; i < 5; ++i) {
        std::memcpy(entry + texts[i], record + 20 + 64 * i, 64);
    }
    std::memcpy(entry + 876, record + 340, 4);
    return 0;
}

int32_t kelto_cwmp_get_ip_connection_stats(uint8_t* entry, int32_t)
{
    uint32_t counters[4] = {};
    if (kelto_api_get_ip_connection_stats(word(entry, 0), word(entry, 4), word(entry, 8), counters) != 0) {
        return -1;
    }
    // Four counters follow the three keys, at entry 12..27.
    for (unsigned i = 0; i < 4; ++i) {
        pfStoreU32(entry + 12 + 4 * i, counters[i]);
    }
    return 0;
}

int32_t kelto_cwmp_get_ppp_connection_cfg(uint8_t* entry, int32_t)
{
    uint8_t record[KELTO_PPP_CONNECTION_RECORD] = {};
    if (kelto_api_get_ppp_connection_cfg(word(entry, 0), word(entry, 4), word(entry, 8), record) != 0) {
        return -1;
    }
    connectionToCwmp(PPP_FIELDS, record, entry);
    return 0;
}

int32_t kelto_cwmp_set_ppp_connection_cfg(const uint8_t* entry, uint32_t bitmap)
{
    uint8_t record[KELTO_PPP_CONNECTION_RECORD] = {};
    uint32_t mask = 0;
    // In PPP_FIELDS the VLAN row is bit 26 (0x4000000), read from entry 1484 and checked the same
    // way.
    if (!connectionFromCwmp(PPP_FIELDS, entry, bitmap, record, &mask)) {
        return -1;
    }
    return kelto_api_set_ppp_connection_cfg(word(entry, 0), word(entry, 4), word(entry, 8), record, mask);
}

int32_t kelto_cwmp_get_ppp_connection_status(uint8_t* entry, int32_t)
{
    uint8_t r[KELTO_PPP_CONNECTION_STATUS_RECORD] = {};
    if (kelto_api_get_ppp_connection_status(word(entry, 0), word(entry, 4), word(entry, 8), r) != 0) {
        return -1;
    }
    // Writes the same first offsets as the IP status, then maps four small enumerations 0-based at
    // 440, 444, 448 and 920, each with its own upper bound; everything else is copied raw.
    statusToCwmp(pfLoadU32(r), entry + 16, 1, 7);
    std::memcpy(entry + 20, r + 4, 4);
    std::memcpy(entry + 284, r + 8, 4);
    entry[288] = r[12];
    std::memcpy(entry + 304, r + 16, 4);
    statusToCwmp(pfLoadU32(r + 20), entry + 440, 1, 2);
    statusToCwmp(pfLoadU32(r + 24), entry + 444, 1, 3);
    statusToCwmp(pfLoadU32(r + 28), entry + 448, 1, 3);
    std::memcpy(entry + 452, r + 32, 64);
    std::memcpy(entry + 516, r + 96, 64);
    std::memcpy(entry + 584, r + 160, 4);
    std::memcpy(entry + 596, r + 164, 64);
    std::memcpy(entry + 852, r + 228, 64);
    statusToCwmp(pfLoadU32(r + 292), entry + 920, 1, 4);
    std::memcpy(entry + 1444, r + 296, 4);
    std::memcpy(entry + 1448, r + 300, 4);
    std::memcpy(entry + 1460, r + 304, 4);
    return 0;
}

int32_t kelto_cwmp_get_ppp_connection_stats(uint8_t* entry, int32_t)
{
    uint32_t counters[4] = {};
    if (kelto_api_get_ppp_connection_stats(word(entry, 0), word(entry, 4), word(entry, 8), counters) != 0) {
        return -1;
    }
    for (unsigned i = 0; i < 4; ++i) {
        pfStoreU32(entry + 12 + 4 * i, counters[i]);
    }
    return 0;
}

int32_t kelto_cwmp_get_epon_if_cfg(uint8_t* entry, int32_t)
{
    uint32_t values[6] = {};
    if (kelto_api_get_epon_if_cfg(word(entry, 0), values) != 0) {
        return -1;
    }
    // Six values follow the device key, at entry 4..27.
    for (unsigned i = 0; i < 6; ++i) {
        pfStoreU32(entry + 4 + 4 * i, values[i]);
    }
    return 0;
}

int32_t kelto_cwmp_get_epon_if_cfg_stats(uint8_t* entry, int32_t)
{
    uint32_t counters[15] = {};
    if (kelto_api_get_epon_if_cfg_stats(word(entry, 0), counters) != 0) {
        return -1;
    }
    // Fifteen counters fill entry 4..63.
    for (unsigned i = 0; i < 15; ++i) {
        pfStoreU32(entry + 4 + 4 * i, counters[i]);
    }
    return 0;
}

int32_t kelto_cwmp_list_con_device(uint8_t* out)
{
    constexpr uint32_t capacity = 12;
    uint32_t devices[capacity];
    uint32_t conDevices[capacity];
    uint32_t count = 0;
    if (kelto_api_get_all_wandevice_con_device(devices, conDevices, &count, capacity) != 0) {
        return -1;
    }
    // Each instance takes a 16-byte slot holding two words; bytes 8..15 of every slot are not
    // written.
    for (uint32_t k = 0; k < count; ++k) {
        pfStoreU32(out + 16 * k, devices[k]);
        pfStoreU32(out + 16 * k + 4, conDevices[k]);
    }
    return 0;
}

int32_t kelto_cwmp_list_ip_connection(uint8_t* out)
{
    return listConnections(false, out);
}

int32_t kelto_cwmp_list_ppp_connection(uint8_t* out)
{
    return listConnections(true, out);
}

int32_t kelto_cwmp_add_con_device(uint8_t* entry)
{
    uint32_t index = 0;
    int32_t ret = kelto_api_add_wandevice_con_device(word(entry, 0), &index);
    // The new index is written after the key only on success; on failure the entry is unchanged
    // and the handler's code is returned.
    if (ret == 0) {
        pfStoreU32(entry + 4, index);
    }
    return ret;
}

int32_t kelto_cwmp_delete_con_device(uint8_t* entry)
{
    return kelto_api_delete_wandevice_con_device(word(entry, 0), word(entry, 4));
}

int32_t kelto_cwmp_delete_con_device_from_db(uint8_t* entry)
{
    return kelto_api_delete_wandevice_con_device_from_db(word(entry, 0), word(entry, 4));
}

int32_t kelto_cwmp_add_ip_connection(uint8_t* entry)
{
    uint32_t index = 0;
    int32_t ret = kelto_api_add_ip_connection(word(entry, 0), word(entry, 4), &index);
    // The new index goes to offset 8, after the two keys, and only when the handler succeeds.
    if (ret == 0) {
        pfStoreU32(entry + 8, index);
    }
    return ret;
}

int32_t kelto_cwmp_delete_ip_connection(uint8_t* entry)
{
    // The three keys are passed as read, and the handler's code is returned unchanged.
    return kelto_api_delete_ip_connection(word(entry, 0), word(entry, 4), word(entry, 8));
}

int32_t kelto_cwmp_delete_ip_connection_from_db(uint8_t* entry)
{
    return kelto_api_delete_ip_connection_from_db(word(entry, 0), word(entry, 4), word(entry, 8));
}

int32_t kelto_cwmp_add_ppp_connection(uint8_t* entry)
{
    uint32_t index = 0;
    int32_t ret = kelto_api_add_ppp_connection(word(entry, 0), word(entry, 4), &index);
    if (ret == 0) {
        pfStoreU32(entry + 8, index);
    }
    return ret;
}

int32_t kelto_cwmp_delete_ppp_connection(uint8_t* entry)
{
    return kelto_api_delete_ppp_connection(word(entry, 0), word(entry, 4), word(entry, 8));
}

int32_t kelto_cwmp_delete_ppp_connection_from_db(uint8_t* entry)
{
    return kelto_api_delete_ppp_connection_from_db(word(entry, 0), word(entry, 4), word(entry, 8));
}
