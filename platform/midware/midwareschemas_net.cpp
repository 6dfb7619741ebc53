/*
 * Describes the layouts of the PON, optical, LAN and WLAN, device information, IPTV, user and WAN
 * tables as MidwareTableSchema entries, each with a column list of {bit, offset, width} triples.
 * midwareSchemasNet exposes the array, and midwareSchemas appends it after the base and dev sets,
 * so midwareSchemaFind and midwareSchemaColumn reach these tables by table id and then by bit.
 * midwareRowKey builds a row's identity by concatenating, in column-list order, the bytes of each
 * column whose bit is set in the key mask, reversing 2, 4 and 8-byte fields. The array is checked
 * at compile time by midwareSchemaSetValid.
 */
#include "platform/midware/midwareschema.h"

#include <array>

// Layouts of the network tables: PON settings, LAN and WLAN, device
// information and the WAN device with its connections.

namespace {

// Two WAN devices, thirteen connection devices each, two connections each.
constexpr uint32_t WAN_CONNECTION_ROWS = 2 * 13 * 2;
// 26 rows, one per connection device; the tables sized by it key on bits 0 and 1 (mask 0x3), while
// those sized by WAN_CONNECTION_ROWS (52) use 0x7 and add a third key column.
constexpr uint32_t WAN_DEVICE_ROWS = 2 * 13;

// Key mask 0x3 makes bits 0 and 1 the key: midwareRowKey reverses each 2-byte field, so bytes 01
// 00 at offset 4 and 03 00 at offset 6 give the key 00 01 00 03. The table holds 8 * 8 = 64 rows.
constexpr MidwareColumn LLID_QUEUE_COLUMNS[] = {
    {0, 4, 2},   // LLID (key)
    {1, 6, 2},   // queue id (key)
    {2, 8, 2},   // scheduling mode
    {3, 10, 2},  // weight, WRR weight times 255
    {4, 12, 4},  // bandwidth, shifted left by 8
    {5, 16, 4},  // burst
};

// Byte 16 lies in no column, since the third column ends at 16 and the fourth starts at 17; the
// table's byte count of 28 also runs two bytes past the last column's end at 26.
constexpr MidwareColumn PON_CFG_COLUMNS[] = {
    {0, 4, 4}, {1, 8, 4}, {2, 12, 4},
    {3, 17, 1},  // FEC mode
    {4, 18, 2},  // holdover state
    {5, 20, 4},  // holdover time
    {6, 24, 2},  // active PON interface
};

// Bit 0 is an ordinary column here, not a key, because this table's key mask is 0.
constexpr MidwareColumn OPTICAL_DIAGNOSIS_COLUMNS[] = {
    {0, 4, 2},
    {1, 6, 2},   // temperature
    {2, 8, 2},   // supply voltage
    {3, 10, 2},  // transmit bias current
    {4, 12, 2},  // transmit power
    {5, 14, 2},  // receive power
};

constexpr MidwareColumn LANDEVICE_COLUMNS[] = {{0, 4, 4}, {1, 8, 4}, {2, 12, 4}, {3, 16, 4}};

// Rows are keyed on the first two 4-byte columns; the byte count 340 equals the last column's end,
// 336 + 4.
constexpr MidwareColumn WLAN_R_COLUMNS[] = {
    {0, 4, 4},    {1, 8, 4},    {2, 12, 128}, {3, 140, 4},  {4, 144, 8},  {5, 152, 128}, {6, 280, 32},
    {7, 312, 4},  {8, 316, 4},  {9, 320, 4},  {10, 324, 4}, {11, 328, 4}, {12, 332, 4},  {13, 336, 4},
};

// Bits here run up to 26; midwareRowKey tests 1u << bit, so every bit must stay below 32.
constexpr MidwareColumn WLAN_W_1_COLUMNS[] = {
    {0, 4, 4},    {1, 8, 4},    {2, 12, 4},   {3, 16, 4},   {4, 20, 4},   {5, 24, 4},    {6, 28, 4},
    {7, 32, 4},   {8, 36, 4},   {9, 40, 4},   {10, 44, 4},  {11, 48, 4},  {12, 52, 4},   {13, 56, 4},
    {14, 60, 1},  {15, 61, 1},  {16, 62, 1},  {17, 63, 1},  {18, 64, 4},  {19, 68, 4},   {20, 72, 32},
    {21, 104, 4}, {22, 108, 4}, {23, 112, 64}, {24, 176, 2}, {25, 178, 2}, {26, 180, 4},
};

// The four 1-byte columns at 76 to 79 would be copied unreversed if keyed, while the 8-byte column
// at 348 would be reversed.
constexpr MidwareColumn WLAN_W_2_COLUMNS[] = {
    {0, 4, 4},   {1, 8, 4},   {2, 12, 32},   {3, 44, 32},   {4, 76, 1},    {5, 77, 1},   {6, 78, 1},
    {7, 79, 1},  {8, 80, 256}, {9, 336, 4},  {10, 340, 4},  {11, 344, 4},  {12, 348, 8}, {13, 356, 4},
};

// The 1024-byte column spans 8 to 1032, so the row ends at 1036 + 4 = 1040, the byte count given
// below.
constexpr MidwareColumn IGD_COLUMNS[] = {{0, 4, 4}, {1, 8, 1024}, {2, 1032, 4}, {3, 1036, 4}};

// The columns are contiguous from offset 4 to 2048, the table's byte count, with no gap between
// fields.
constexpr MidwareColumn DEVICEINFO_COLUMNS[] = {
    {0, 4, 4},      {1, 8, 64},     {2, 72, 8},     {3, 80, 64},    {4, 144, 256},  {5, 400, 64},
    {6, 464, 64},   {7, 528, 64},   {8, 592, 64},   {9, 656, 64},   {10, 720, 1024}, {11, 1744, 64},
    {12, 1808, 64}, {13, 1872, 16}, {14, 1888, 64}, {15, 1952, 4},  {16, 1956, 4},  {17, 1960, 4},
    {18, 1964, 64}, {19, 2028, 4},  {20, 2032, 4},  {21, 2036, 4},  {22, 2040, 4},  {23, 2044, 4},
};

// Only bit 3 is 2 bytes wide; the 1-byte bits 1 and 2 fill offsets 8 and 9 before it.
constexpr MidwareColumn IPTV_COLUMNS[] = {{0, 4, 4}, {1, 8, 1}, {2, 9, 1}, {3, 10, 2}, {4, 12, 4}};

constexpr MidwareColumn USERINFO_COLUMNS[] = {{0, 4, 4},   {1, 8, 256},  {2, 264, 256}, {3, 520, 4},
                                              {4, 524, 4}, {5, 528, 4},  {6, 532, 4}};

constexpr MidwareColumn WAN_VOIP_BIND_COLUMNS[] = {{0, 4, 4}, {1, 8, 4}, {2, 12, 4}};

constexpr MidwareColumn WANDEVICE_COLUMNS[] = {{0, 4, 4}, {1, 8, 4}};

// Keyed on bit 0 alone, with two rows.
constexpr MidwareColumn COMMON_IF_COLUMNS[] = {
    {0, 4, 4},    {1, 8, 4},    {2, 12, 4},   {3, 16, 4},   {4, 20, 4},  {5, 24, 4},   {6, 28, 256},
    {7, 284, 4},  {8, 288, 4},  {9, 292, 4},  {10, 296, 4}, {11, 300, 4}, {12, 304, 4},
};

// The two 256-byte columns end at 524, the byte count; rows are keyed on bits 0 and 1 and sized by
// WAN_DEVICE_ROWS.
constexpr MidwareColumn COMMON_IF_CONNECTION_COLUMNS[] = {{0, 4, 4}, {1, 8, 4}, {2, 12, 256}, {3, 268, 256}};

constexpr MidwareColumn CON_DEVICE_COLUMNS[] = {{0, 4, 4}, {1, 8, 4}, {2, 12, 4}, {3, 16, 4}};

constexpr MidwareColumn EPON_LINK_COLUMNS[] = {
    {0, 4, 4}, {1, 8, 4}, {2, 12, 4}, {3, 16, 4}, {4, 20, 4}, {5, 24, 4},
    {6, 28, 4},  // mask of the last set
};

// The IP connection record sits at row offset 16; one column per field.
constexpr MidwareColumn IP_CONNECTION_W_COLUMNS[] = {
    {0, 4, 4},     {1, 8, 4},     {2, 12, 4},    {3, 16, 4},    {4, 20, 4},    {5, 24, 4},   {6, 28, 2},
    {7, 32, 4},    {8, 36, 4},    {9, 40, 256},  {10, 296, 4},  {11, 300, 4},  {12, 304, 4}, {13, 308, 4},
    {14, 312, 4},  {15, 316, 64}, {16, 380, 64}, {17, 444, 64}, {18, 508, 4},  {19, 512, 4}, {20, 516, 64},
    {21, 580, 4},  {22, 584, 64}, {23, 648, 4},  {24, 652, 4},  {25, 656, 4},  {26, 660, 4}, {27, 664, 4},
    {28, 668, 64},
};

// The read layout is contiguous from 4 to 360, unlike the write layout above, whose 2-byte bit 6
// leaves bytes 30 and 31 in no column; both key on bits 0 to 2.
constexpr MidwareColumn IP_CONNECTION_R_COLUMNS[] = {
    {0, 4, 4},   {1, 8, 4},    {2, 12, 4},    {3, 16, 4},    {4, 20, 4},    {5, 24, 4},    {6, 28, 4},
    {7, 32, 4},  {8, 36, 64},  {9, 100, 64},  {10, 164, 64}, {11, 228, 64}, {12, 292, 64}, {13, 356, 4},
};

// Shared by the IP and PPP statistics tables, both 32 bytes long and keyed on bits 0 to 2.
constexpr MidwareColumn CONNECTION_STATS_COLUMNS[] = {{0, 4, 4},  {1, 8, 4},  {2, 12, 4}, {3, 16, 4},
                                                      {4, 20, 4}, {5, 24, 4}, {6, 28, 4}};

// The stored part of the PPP connection record from row offset 16.
constexpr MidwareColumn PPP_CONNECTION_W_COLUMNS[] = {
    {0, 4, 4},     {1, 8, 4},     {2, 12, 4},    {3, 16, 4},    {4, 20, 4},     {5, 24, 4},     {6, 28, 4},
    {7, 32, 4},    {8, 36, 2},    {9, 40, 4},    {10, 44, 4},   {11, 48, 256},  {12, 304, 4},   {13, 308, 4},
    {14, 312, 4},  {15, 316, 4},  {16, 320, 64}, {17, 384, 64}, {18, 448, 4},   {19, 452, 4},   {20, 456, 4},
    {21, 460, 64}, {22, 524, 64}, {23, 588, 4},  {24, 592, 256}, {25, 848, 256}, {26, 1104, 4}, {27, 1108, 4},
    {28, 1112, 4}, {29, 1116, 4},
};

// Contiguous from 4 to 324; the PPP write layout above instead leaves bytes 38 and 39 uncovered
// after its 2-byte bit 8.
constexpr MidwareColumn PPP_CONNECTION_R_COLUMNS[] = {
    {0, 4, 4},    {1, 8, 4},     {2, 12, 4},    {3, 16, 4},    {4, 20, 4},    {5, 24, 4},    {6, 28, 4},
    {7, 32, 4},   {8, 36, 4},    {9, 40, 4},    {10, 44, 4},   {11, 48, 64},  {12, 112, 64}, {13, 176, 4},
    {14, 180, 64}, {15, 244, 64}, {16, 308, 4}, {17, 312, 4},  {18, 316, 4},  {19, 320, 4},
};

// Kind, then the connection's three indexes as the key.
constexpr MidwareColumn SAVEINDEX_COLUMNS[] = {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}};

// Seven contiguous 4-byte columns, keyed on bit 0 only.
constexpr MidwareColumn EPON_IF_COLUMNS[] = {{0, 4, 4},  {1, 8, 4},  {2, 12, 4}, {3, 16, 4},
                                             {4, 20, 4}, {5, 24, 4}, {6, 28, 4}};

// Sixteen 4-byte columns ending at 68, the byte count, with only bit 0 as key.
constexpr MidwareColumn EPON_IF_STATS_COLUMNS[] = {
    {0, 4, 4},   {1, 8, 4},   {2, 12, 4},  {3, 16, 4},  {4, 20, 4},  {5, 24, 4},  {6, 28, 4},  {7, 32, 4},
    {8, 36, 4},  {9, 40, 4},  {10, 44, 4}, {11, 48, 4}, {12, 52, 4}, {13, 56, 4}, {14, 60, 4}, {15, 64, 4},
};

using S = MidwareTableSchema;

// Each entry lists table id, name, a byte count that equals the last column's end in every entry
// but PON_CFG, a value that is 4 except for SAVEINDEX, key mask, row count and columns. SAVEINDEX
// is the one whose columns start at offset 0; its mask 0xe keys on bits 1 to 3, three 1-byte
// fields copied unreversed, so the kind byte at offset 0 stays out of the key.
constexpr std::array SCHEMAS = {
    S{MIDWARE_TABLE_LLID_QUEUE, "MIDWARE_TABLE_LLID_QUEUE", 20, 4, 0x3, 8 * 8, LLID_QUEUE_COLUMNS},
    S{MIDWARE_TABLE_PON_CFG, "MIDWARE_TABLE_PON_CFG", 28, 4, 0, 1, PON_CFG_COLUMNS},
    S{MIDWARE_TABLE_OPTICAL_DIAGNOSIS, "MIDWARE_TABLE_OPTICAL_DIAGNOSIS", 16, 4, 0, 1, OPTICAL_DIAGNOSIS_COLUMNS},
    S{MIDWARE_TABLE_LANDEVICE, "MIDWARE_TABLE_LANDEVICE", 20, 4, 0x1, 4, LANDEVICE_COLUMNS},
    S{MIDWARE_TABLE_LANDEVICE_WLAN_R, "MIDWARE_TABLE_LANDEVICE_WLAN_R", 340, 4, 0x3, 16, WLAN_R_COLUMNS},
    S{MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_1, "MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_1", 184, 4, 0x3, 16,
      WLAN_W_1_COLUMNS},
    S{MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_2, "MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_2", 360, 4, 0x3, 16,
      WLAN_W_2_COLUMNS},
    S{MIDWARE_TABLE_INTERNETGATEWAYDEVICE, "MIDWARE_TABLE_INTERNETGATEWAYDEVICE", 1040, 4, 0, 1, IGD_COLUMNS},
    S{MIDWARE_TABLE_DEVICEINFO, "MIDWARE_TABLE_DEVICEINFO", 2048, 4, 0, 1, DEVICEINFO_COLUMNS},
    S{MIDWARE_TABLE_WAN_VOIP_BIND, "MIDWARE_TABLE_WAN_VOIP_BIND", 16, 4, 0, 1, WAN_VOIP_BIND_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE, "MIDWARE_TABLE_WANDEVICE", 12, 4, 0x1, 2, WANDEVICE_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG, "MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG", 308, 4,
      0x1, 2, COMMON_IF_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG_CONNECTION,
      "MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG_CONNECTION", 524, 4, 0x3, WAN_DEVICE_ROWS,
      COMMON_IF_CONNECTION_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE, "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE", 20, 4, 0x3,
      WAN_DEVICE_ROWS, CON_DEVICE_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_EPONLINKCONFIG,
      "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_EPONLINKCONFIG", 32, 4, 0x3, WAN_DEVICE_ROWS, EPON_LINK_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W,
      "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W", 732, 4, 0x7, WAN_CONNECTION_ROWS,
      IP_CONNECTION_W_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_R,
      "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_R", 360, 4, 0x7, WAN_CONNECTION_ROWS,
      IP_CONNECTION_R_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_STATS,
      "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_STATS", 32, 4, 0x7, WAN_CONNECTION_ROWS,
      CONNECTION_STATS_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W,
      "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W", 1120, 4, 0x7, WAN_CONNECTION_ROWS,
      PPP_CONNECTION_W_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_R,
      "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_R", 324, 4, 0x7, WAN_CONNECTION_ROWS,
      PPP_CONNECTION_R_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_STATS,
      "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_STATS", 32, 4, 0x7, WAN_CONNECTION_ROWS,
      CONNECTION_STATS_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX, "MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX",
      4, 0, 0xe, WAN_CONNECTION_ROWS, SAVEINDEX_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_EPONINTERFACECONFIG, "MIDWARE_TABLE_WANDEVICE_EPONINTERFACECONFIG", 32, 4, 0x1, 2,
      EPON_IF_COLUMNS},
    S{MIDWARE_TABLE_WANDEVICE_EPONINTERFACECONFIG_STATS, "MIDWARE_TABLE_WANDEVICE_EPONINTERFACECONFIG_STATS", 68, 4,
      0x1, 2, EPON_IF_STATS_COLUMNS},
    S{MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV, "MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV", 16, 4, 0, 1, IPTV_COLUMNS},
    S{MIDWARE_TABLE_DEVICEINFO_USERINFO, "MIDWARE_TABLE_DEVICEINFO_USERINFO", 536, 4, 0, 1, USERINFO_COLUMNS},
};

// The assertion covers only this array; across sets, midwareSchemaFind returns the first entry
// with a given id, searching base, then dev, then net.
static_assert(midwareSchemaSetValid(SCHEMAS), "every network table layout is sound and each table id has one");

}  // namespace

// The span points at constexpr storage with static lifetime, and midwareSchemas copies its entries
// once into its own vector on first use.
std::span<const MidwareTableSchema> midwareSchemasNet()
{
    return SCHEMAS;
}
