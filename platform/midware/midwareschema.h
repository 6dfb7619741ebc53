#ifndef ZN_PLATFORM_MIDWARE_MIDWARESCHEMA_H
#define ZN_PLATFORM_MIDWARE_MIDWARESCHEMA_H

#include <cstdint>
#include <span>
#include <string>

// One layout per midware table, written once as data: the store uses it to
// find a row's key and the bytes an update mask selects, and handlers use it
// for column places.

struct MidwareColumn {
    uint8_t bit;  // mask bit that selects the column
    uint16_t offset;
    uint16_t width;
};

struct MidwareTableSchema {
    int32_t tableId;
    const char* name;
    uint32_t rowSize;
    uint32_t headBytes;  // 4: the row starts with its mask word; 0: it has none
    uint32_t keyMask;    // bits of the key columns; 0: the table has one row
    uint32_t maxRows;
    std::span<const MidwareColumn> columns;  // in bit order
};

constexpr int32_t MIDWARE_TABLE_ONU_INFO = 0;
constexpr int32_t MIDWARE_TABLE_UNI_PORT = 3;
constexpr int32_t MIDWARE_TABLE_UNI_PORT_RATE = 4;
constexpr int32_t MIDWARE_TABLE_STATIC_MAC = 123;

// Network tables (midwareschemas_net.cpp).
constexpr int32_t MIDWARE_TABLE_LLID_QUEUE = 26;
constexpr int32_t MIDWARE_TABLE_PON_CFG = 27;
constexpr int32_t MIDWARE_TABLE_OPTICAL_DIAGNOSIS = 30;
constexpr int32_t MIDWARE_TABLE_LANDEVICE = 98;
constexpr int32_t MIDWARE_TABLE_LANDEVICE_WLAN_R = 99;
constexpr int32_t MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_1 = 100;
constexpr int32_t MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_2 = 101;
constexpr int32_t MIDWARE_TABLE_INTERNETGATEWAYDEVICE = 102;
constexpr int32_t MIDWARE_TABLE_DEVICEINFO = 103;
constexpr int32_t MIDWARE_TABLE_WAN_VOIP_BIND = 104;
constexpr int32_t MIDWARE_TABLE_WANDEVICE = 105;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG = 106;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG_CONNECTION = 107;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE = 108;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_EPONLINKCONFIG = 109;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W = 110;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_R = 111;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_STATS = 113;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W = 115;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_R = 116;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_STATS = 118;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX = 120;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_EPONINTERFACECONFIG = 121;
constexpr int32_t MIDWARE_TABLE_WANDEVICE_EPONINTERFACECONFIG_STATS = 122;
constexpr int32_t MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV = 127;
constexpr int32_t MIDWARE_TABLE_DEVICEINFO_USERINFO = 151;

// The table's layout, or nullptr for an id without one.
const MidwareTableSchema* midwareSchemaFind(int32_t tableId);

// The column of that bit, or nullptr.
const MidwareColumn* midwareSchemaColumn(const MidwareTableSchema& schema, unsigned bit);

// The row's key as the store files it: the key columns in bit order,
// numbers most significant byte first so that keys sort as the numbers do.
std::string midwareRowKey(const MidwareTableSchema& schema, const uint8_t* row);

// Every layout, for tools that walk the tables: the sets of all layout
// files, in the order of midwareSchemaSets.
std::span<const MidwareTableSchema> midwareSchemas();

// The layouts are written in several files, one set each; the registry
// gathers the sets named here.
std::span<const MidwareTableSchema> midwareSchemasBase();  // midwareschemas.cpp
std::span<const MidwareTableSchema> midwareSchemasDev();   // midwareschemas_dev.cpp
std::span<const MidwareTableSchema> midwareSchemasNet();   // midwareschemas_net.cpp

// A layout is sound when its columns lie inside the row after the head, in
// strictly rising bit order, the key bits name columns, and a table without
// key holds one row.
constexpr bool midwareSchemaValid(const MidwareTableSchema& s)
{
    if (s.rowSize < s.headBytes || (s.headBytes != 0 && s.headBytes != 4) || s.maxRows == 0 ||
        (s.keyMask == 0 && s.maxRows != 1)) {
        return false;
    }
    uint32_t seen = 0;
    int previous = -1;
    for (const MidwareColumn& c : s.columns) {
        if (c.bit >= 32 || static_cast<int>(c.bit) <= previous || c.width == 0 || c.offset < s.headBytes ||
            c.offset + c.width > s.rowSize) {
            return false;
        }
        previous = c.bit;
        seen |= 1u << c.bit;
    }
    return (s.keyMask & ~seen) == 0;
}

// A set of layouts is sound when each is and no table id comes twice.
constexpr bool midwareSchemaSetValid(std::span<const MidwareTableSchema> set)
{
    for (size_t i = 0; i < set.size(); ++i) {
        if (!midwareSchemaValid(set[i])) {
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (set[j].tableId == set[i].tableId) {
                return false;
            }
        }
    }
    return true;
}

#endif
