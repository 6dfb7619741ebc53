#include "platform/midware/midwareschema.h"

#include <array>
#include <vector>

namespace {

constexpr MidwareColumn ONU_INFO_COLUMNS[] = {
    {1, 4, 4},     // vendor id
    {2, 12, 4},    // ONU model
    {3, 20, 12},   // hardware version
    {4, 32, 16},   // software version
    {5, 52, 4},    // firmware version
    {6, 56, 2},    // chip id
    {7, 58, 2},    // chip model
    {8, 60, 4},    // chip revision
    {9, 64, 3},    // chip date
    {11, 88, 4},   // GE port count
    {12, 92, 4},   // GE port bitmap
    {13, 96, 4},   // FE port count
    {14, 100, 4},  // FE port bitmap
    {15, 104, 1},  // POTS count
    {16, 105, 1},  // E1 count
    {17, 106, 1},  // WIFI port count
    {18, 107, 1},  // USB port count
    {19, 108, 1},  // upstream queue count
    {20, 109, 1},  // upstream queues per port
    {21, 110, 1},  // downstream queue count
    {22, 111, 1},  // downstream queues per port
    {23, 112, 1},  // battery backup
    {24, 113, 1},  // ONU type
    {25, 114, 1},  // LLID count
    {27, 116, 1},  // IPv6 support
    {28, 117, 1},  // power control
    {29, 120, 4},  // up time in seconds
};

constexpr MidwareColumn UNI_PORT_COLUMNS[] = {
    {0, 4, 1},    // port (key)
    {2, 6, 1},    // PHY administration
    {3, 7, 1},    // link state
    {4, 8, 1},    // auto-negotiation administration
    {6, 10, 1},   // auto-negotiation restart request
    {7, 11, 1},   // current speed
    {8, 12, 1},   // current duplex
    {9, 13, 1},   // loopback mode
    {10, 14, 2},  // forwarding mask
    {11, 16, 1},  // inner flooding
    {12, 17, 1},  // MAC learning
    {15, 21, 1},  // discard tagged frames
    {16, 22, 1},  // discard untagged frames
    {17, 23, 1},  // VLAN filter
    {18, 24, 1},  // loop-detection administration
    {19, 25, 1},  // loop-detection state
    {27, 36, 1},  // configured speed
    {28, 37, 1},  // configured duplex
    {29, 38, 2},  // MAC learning limit
};

constexpr MidwareColumn UNI_PORT_RATE_COLUMNS[] = {
    {0, 4, 1},    // port (key)
    {1, 5, 1},    // flow-control administration
    {2, 6, 2},    // flow-control state
    {4, 10, 1},   // upstream policing enable
    {5, 11, 1},   // upstream policing mode
    {6, 12, 4},   // upstream CIR
    {7, 16, 4},   // bucket depth
    {8, 20, 4},   // extra burst size
    {9, 24, 2},   // downstream rate-limit enable
    {10, 26, 2},  // downstream mode
    {11, 28, 4},  // downstream CIR
    {12, 32, 4},  // downstream PIR
};

constexpr MidwareColumn STATIC_MAC_COLUMNS[] = {
    {0, 4, 4},   // port
    {1, 8, 4},   // index (key)
    {2, 12, 6},  // MAC address
};

// User ports of the largest model, with room for the CPU and PON sides.
constexpr uint32_t PORT_ROWS = 8;

constexpr std::array SCHEMAS = {
    MidwareTableSchema{MIDWARE_TABLE_ONU_INFO, "MIDWARE_TABLE_ONU_INFO", 128, 4, 0, 1, ONU_INFO_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_UNI_PORT, "MIDWARE_TABLE_UNI_PORT", 40, 4, 0x1, PORT_ROWS, UNI_PORT_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_UNI_PORT_RATE, "MIDWARE_TABLE_UNI_PORT_RATE", 36, 4, 0x1, PORT_ROWS,
                       UNI_PORT_RATE_COLUMNS},
    MidwareTableSchema{MIDWARE_TABLE_STATIC_MAC, "MIDWARE_TABLE_STATIC_MAC", 20, 4, 0x2, 255, STATIC_MAC_COLUMNS},
};

static_assert(midwareSchemaSetValid(SCHEMAS), "every table layout is sound and each table id has one");

}  // namespace

std::span<const MidwareTableSchema> midwareSchemasBase()
{
    return SCHEMAS;
}

std::span<const MidwareTableSchema> midwareSchemas()
{
    static const std::vector<MidwareTableSchema> all = [] {
        std::vector<MidwareTableSchema> gathered;
        for (auto set : {midwareSchemasBase, midwareSchemasDev, midwareSchemasNet}) {
            std::span<const MidwareTableSchema> part = set();
            gathered.insert(gathered.end(), part.begin(), part.end());
        }
        return gathered;
    }();
    return all;
}

const MidwareTableSchema* midwareSchemaFind(int32_t tableId)
{
    for (const MidwareTableSchema& s : midwareSchemas()) {
        if (s.tableId == tableId) {
            return &s;
        }
    }
    return nullptr;
}

const MidwareColumn* midwareSchemaColumn(const MidwareTableSchema& schema, unsigned bit)
{
    for (const MidwareColumn& c : schema.columns) {
        if (c.bit == bit) {
            return &c;
        }
    }
    return nullptr;
}

std::string midwareRowKey(const MidwareTableSchema& schema, const uint8_t* row)
{
    std::string key;
    for (const MidwareColumn& c : schema.columns) {
        if ((schema.keyMask & (1u << c.bit)) == 0) {
            continue;
        }
        std::string bytes(reinterpret_cast<const char*>(row + c.offset), c.width);
        if (c.width == 2 || c.width == 4 || c.width == 8) {
            bytes.assign(bytes.rbegin(), bytes.rend());
        }
        key += bytes;
    }
    return key;
}
