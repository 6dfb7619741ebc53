/*
 * Implements the Ethernet user-port handlers over the midware tables. Most getters and setters are
 * one PortColumn each (table, row size, field mask, column offset, width and value map) run
 * through portGet or portSet. Those key a zeroed row with the port at byte 4, read or update the
 * entry, and translate the column. Setting isolation rewrites the forwarding masks of several
 * ports together. The static MAC handlers keep a 255-index table and switch inner flooding when it
 * gains its first entry or empties. The rate, statistics and ability handlers build their rows or
 * answers directly.
 */
#include "management/src/kelto_api_eth.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "management/src/ctc_log.h"
#include "management/src/kelto_api_vendor.h"
#include "management/src/kelto_handler.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

// Source name carried by every trace line of these handlers.
const char* const SRC = KELTO_SRC_ETH;

// Byte sizes of a user-port, port-rate and port-VLAN row; portGet and portSet size their buffer by
// the largest, 300, so a row of any of the three tables fits.
constexpr uint32_t UNI_PORT_ROW = 40;
constexpr uint32_t UNI_PORT_RATE_ROW = 36;
constexpr uint32_t UNI_PORT_VLAN_ROW = 300;
// A static MAC row is 20 bytes: the port as a u32 at 4, the index as a u32 at 8, and the MAC in 6
// bytes at 12. Indexes run from 0 to 254.
constexpr uint32_t STATIC_MAC_ROW = 20;
constexpr uint32_t STATIC_MAC_INDEXES = 255;

// How a getter turns the stored column into its answer, and a setter the
// request's value into the column.
enum class Map : uint8_t {
    asIs,      // the value (narrowed to the column by a setter)
    flag,      // 1 gives 1, anything else 0
    admin,     // get: stored 1 gives 2 (active), else 1; set: 2 stores 1, else 0
    nonZero,   // 0 gives 0, anything else 1
    loopback,  // 0 to 3 as they are; get: another value leaves the output; set: stores 0
    isolated,  // get: forwarding mask 0x0ff0 gives 1, else 0
};

// One column of a user-port table: the table id and row size handed to the table service, the
// field mask of the get or update, the column's byte offset and width (1, 2, or any other value
// read as 4), and how its value maps.
struct PortColumn {
    int32_t table;
    uint32_t rowSize;
    uint32_t mask;
    uint16_t offset;
    uint8_t width;
    Map map;
    const char* exitFormat;  // getters: the EXIT line with the answer
};

// Any width other than 1 or 2 is read as a 32-bit value, so a width of 4 takes the default branch.
uint32_t loadColumn(const uint8_t* row, const PortColumn& c)
{
    switch (c.width) {
    case 1:
        return row[c.offset];
    case 2:
        return pfLoadU16(row + c.offset);
    default:
        return pfLoadU32(row + c.offset);
    }
}

// Writing narrows the value to the width: a 2-byte column given 70000 stores 4464 (70000 - 65536).
void storeColumn(uint8_t* row, const PortColumn& c, uint32_t value)
{
    switch (c.width) {
    case 1:
        row[c.offset] = static_cast<uint8_t>(value);
        break;
    case 2:
        pfStoreU16(row + c.offset, static_cast<uint16_t>(value));
        break;
    default:
        pfStoreU32(row + c.offset, value);
        break;
    }
}

// The result for a port that no row of the user-port tables can hold.
constexpr kelto_api_ret_code BAD_PORT = -1;

// Whether the port fits the one-byte key of the user-port tables. A larger
// number would be cut to another port's key and reach that port's row, so
// it is refused (with an error line) and the caller answers BAD_PORT before
// any table is read or written; within the key, the table service answers
// for a port it does not hold.
bool portFits(const char* function, uint32_t port)
{
    if (port <= UINT8_MAX) {
        return true;
    }
    sys_log(5, 3, 255, SRC, __LINE__, function, "EXIT invalid port[%u]\r\n", port);
    return false;
}

// Writes the port into the row's key column; false for a port that does
// not fit it.
bool keyRow(const char* function, uint8_t* row, uint32_t port)
{
    if (!portFits(function, port)) {
        return false;
    }
    // Byte 4 holds the port key in every user-port row this code builds, whatever its table.
    row[4] = static_cast<uint8_t>(port);
    return true;
}

// Reads one column for a port and maps it into out. The row is zeroed before keying, so only the
// port key is set when the table service is asked. On any failure out is left as it was; under
// Map::loopback, a stored value above 3 also leaves it.
kelto_api_ret_code portGet(const char* function, const PortColumn& c, uint32_t port, uint32_t* out)
{
    sys_log(5, 7, 255, SRC, __LINE__, function, "IN port[%d] \r\n", port);
    uint8_t row[UNI_PORT_VLAN_ROW] = {};
    if (!keyRow(function, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    int ret = midware_get_entry(c.table, c.mask, row, c.rowSize);
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    // Example: LOOP_CFG stored as 1 is answered as 2 and stored as 0 as 1; ISOLATION stored as
    // 0x0ff0 is answered 1, and any other mask 0.
    uint32_t stored = loadColumn(row, c);
    switch (c.map) {
    case Map::asIs:
        *out = stored;
        break;
    case Map::flag:
        *out = stored == 1 ? 1 : 0;
        break;
    case Map::admin:
        *out = stored == 1 ? 2 : 1;
        break;
    case Map::nonZero:
        *out = stored != 0 ? 1 : 0;
        break;
    case Map::loopback:
        if (stored <= 3) {
            *out = stored;
        }
        break;
    case Map::isolated:
        *out = stored == 0x0ff0 ? 1 : 0;
        break;
    }
    // exitFormat is non-null for every column passed here; the three *_SET columns that carry
    // nullptr reach only portSet.
    sys_log(5, 7, 255, SRC, __LINE__, function, c.exitFormat, *out);
    return kelto_api_return(0);
}

// Maps the request value into the column, then sends a zeroed row that holds only the key and that
// column. Example under Map::admin: a request of 2 stores 1, and 1 or any other value stores 0, so
// a later get answers 2 or 1.
kelto_api_ret_code portSet(const char* function, const PortColumn& c, uint32_t port, uint32_t value)
{
    sys_log(5, 7, 255, SRC, __LINE__, function, "IN port[%d], value[%d]\r\n", port, value);
    // A map with no case below stores the value unchanged, apart from the narrowing in
    // storeColumn.
    uint32_t column = value;
    switch (c.map) {
    case Map::flag:
        column = value == 1 ? 1 : 0;
        break;
    case Map::admin:
        column = value == 2 ? 1 : 0;
        break;
    case Map::nonZero:
        column = value != 0 ? 1 : 0;
        break;
    case Map::loopback:
        // Loopback values 0 to 3 are stored as given; 4 or more becomes 0.
        column = value >= 1 && value <= 3 ? value : 0;
        break;
    default:
        break;
    }
    uint8_t row[UNI_PORT_VLAN_ROW] = {};
    if (!keyRow(function, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    storeColumn(row, c, column);
    int ret = midware_update_entry(c.table, c.mask, row, c.rowSize);
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    sys_log(5, 7, 255, SRC, __LINE__, function, "EXIT ret_code[%d]\r\n", ret);
    return kelto_api_return(0);
}

// Short names for the three user-port tables that the columns below use.
constexpr int32_t PORT = MIDWARE_TABLE_UNI_PORT;
constexpr int32_t RATE = MIDWARE_TABLE_UNI_PORT_RATE;
constexpr int32_t VLAN = MIDWARE_TABLE_UNI_PORT_VLAN;

// Getter and setter of the same column may differ in mask. PAUSE and PAUSE_SET, LOOP_CFG and
// LOOP_SET, and PHY_ADMIN and PHY_SET each share offset and width but not mask, so a change to one
// of a pair must be matched in the other.
constexpr PortColumn PAUSE = {RATE, UNI_PORT_RATE_ROW, 0x3, 5, 1, Map::flag, "EXIT flow control admin[%d]\r\n"};
constexpr PortColumn PAUSE_SET = {RATE, UNI_PORT_RATE_ROW, 0x2, 5, 1, Map::flag, nullptr};
constexpr PortColumn PAUSE_STATE = {RATE, UNI_PORT_RATE_ROW, 0x5, 6, 2, Map::flag, "EXIT flow control state[%d]\r\n"};
constexpr PortColumn LOOP_STATE = {PORT, UNI_PORT_ROW, 0x80000, 25, 1, Map::admin,
                                   "EXIT loop detect state[%d](1->deactive,2->active)\r\n"};
constexpr PortColumn LOOP_CFG = {PORT, UNI_PORT_ROW, 0x40000, 24, 1, Map::admin,
                                 "EXIT loop detect admin[%d](1->deactive,2->active)\r\n"};
constexpr PortColumn LOOP_SET = {PORT, UNI_PORT_ROW, 0x40001, 24, 1, Map::admin, nullptr};
constexpr PortColumn DUPLEX_CFG = {PORT, UNI_PORT_ROW, 0x10000001, 37, 1, Map::nonZero,
                                   "EXIT  duplex cfg [%d](0->half,1->full)\r\n"};
constexpr PortColumn DUPLEX_MODE = {PORT, UNI_PORT_ROW, 0x101, 12, 1, Map::nonZero,
                                    "EXIT  duplex state [%d](0->half,1->full)\r\n"};
constexpr PortColumn LOOPBACK = {PORT, UNI_PORT_ROW, 0x201, 13, 1, Map::loopback, "EXIT loopback mode[%d]\r\n"};
constexpr PortColumn SPEED_MODE = {PORT, UNI_PORT_ROW, 0x81, 11, 1, Map::asIs,
                                   "EXIT speed mode[%d](0->10,1->100,2->1000)\r\n"};
constexpr PortColumn SPEED_CFG = {PORT, UNI_PORT_ROW, 0x8000001, 36, 1, Map::asIs,
                                  "EXIT speed cfg[%d](0->10,1->100,2->1000)\r\n"};
// ISOLATION reads the same 2-byte column at offset 14, with mask 0x401, that writeForwarding
// writes; the two must stay in step for the getter to see what the isolation setter wrote.
constexpr PortColumn ISOLATION = {PORT, UNI_PORT_ROW, 0x401, 14, 2, Map::isolated,
                                  "EXIT isolation[%d](0->open,1->isolated)\r\n"};
constexpr PortColumn LEARNING = {PORT, UNI_PORT_ROW, 0x1001, 17, 1, Map::asIs, "EXIT mac learning[%d]\r\n"};
constexpr PortColumn LEARNING_NUM = {PORT, UNI_PORT_ROW, 0x20000001, 38, 2, Map::asIs,
                                     "EXIT mac learning num[%d]\r\n"};
constexpr PortColumn PHY_ADMIN = {PORT, UNI_PORT_ROW, 0x4, 6, 1, Map::admin,
                                  "EXIT phy admin[%d](1->deactive,2->active)\r\n"};
constexpr PortColumn PHY_SET = {PORT, UNI_PORT_ROW, 0x5, 6, 1, Map::admin, nullptr};
constexpr PortColumn LINK = {PORT, UNI_PORT_ROW, 0x9, 7, 1, Map::flag, "EXIT link state[%d](0->down,1->up)\r\n"};
constexpr PortColumn AUTONEG = {PORT, UNI_PORT_ROW, 0x10, 8, 1, Map::admin,
                                "EXIT autoneg admin[%d](1->deactive,2->active)\r\n"};
constexpr PortColumn PORT_VID = {VLAN, UNI_PORT_VLAN_ROW, 0x8, 8, 4, Map::asIs, "EXIT default vid[%d]\r\n"};
constexpr PortColumn VLAN_MODE = {VLAN, UNI_PORT_VLAN_ROW, 0x2, 5, 1, Map::asIs, "EXIT vlan mode[%d]\r\n"};

// Forwarding masks: bit n lets the port reach port n.
constexpr uint16_t FORWARD_ALL = 0x0fff;
// The isolation getter answers 1 only for exactly this mask, so a port with any other mask counts
// as open.
constexpr uint16_t FORWARD_ISOLATED = 0x0ff0;

// Writes one port's forwarding mask and nothing else. A failure has already gone through the
// failure exit, so callers return it as it is.
kelto_api_ret_code writeForwarding(const char* function, uint32_t port, uint16_t mask)
{
    uint8_t row[UNI_PORT_ROW] = {};
    if (!keyRow(function, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    pfStoreU16(row + 14, mask);
    int ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0x401, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    return 0;
}

// A static MAC entry names a user port that the port table holds: its
// inner flooding follows the entries. 0, or the result that refuses the
// port (BAD_PORT for a number no key holds, the table's for one it has no
// row of).
kelto_api_ret_code heldPort(const char* function, uint32_t port)
{
    uint8_t row[UNI_PORT_ROW] = {};
    if (!keyRow(function, row, port)) {
        return BAD_PORT;
    }
    // Only the result matters here; the row read is discarded.
    int ret = midware_get_entry(MIDWARE_TABLE_UNI_PORT, 0x1, row, sizeof row);
    return ret == 0 ? 0 : kelto_api_exit_failure(function, ret);
}

uint16_t bit(uint32_t port)
{
    // Ports from 16 on have no bit in the 16-bit masks and get 0, so they are never cut out of a
    // mask and never cut others out.
    return port < 16 ? static_cast<uint16_t>(1u << port) : 0;
}

bool sameMac(const uint8_t* a, const uint8_t* b)
{
    return std::memcmp(a, b, 6) == 0;
}

// Reads the static MAC row at one index into row. The row is zeroed first so only the index key is
// set; a nonzero result means no entry holds that index.
int readStaticMac(uint32_t index, uint8_t* row)
{
    std::memset(row, 0, STATIC_MAC_ROW);
    pfStoreU32(row + 8, index);
    return midware_get_entry(MIDWARE_TABLE_STATIC_MAC, 0, row, STATIC_MAC_ROW);
}

// A heap buffer for count rows, freed on every path.
std::unique_ptr<uint8_t[]> rowBuffer(uint32_t count)
{
    // The array is value-initialised to zeros, and nothrow turns a failed allocation into a null
    // pointer rather than an exception. A count of 0 still yields a non-null empty array, so an
    // empty table passes the caller's null check.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[static_cast<size_t>(count) * STATIC_MAC_ROW]());
}

// The step rule both directions share above 999 kbit/s; false past the
// largest rate.
bool stepAbove999(uint32_t v, uint32_t* out)
{
    // Example: 12345 gives 12000, 123456 gives 120000, 1000000 stays, and 1000001 is refused.
    if (v <= 100000) {
        *out = v - v % 1000;
    } else if (v <= 1000000) {
        *out = v - v % 10000;
    } else {
        return false;
    }
    return true;
}

// Trace names, in the order of the counters of kelto_eth_port_stat.
const char* const COUNTER_NAMES[KELTO_ETH_COUNTERS] = {
    "packet_rx",          "unicast_packet_rx",   "multicast_packet_rx",  "broadcast_packet_rx",
    "packet_64B_rx",      "packet_65_127B_rx",   "packet_128_255B_rx",   "packet_256_511B_rx",
    "packet_512_1023B_rx", "packet_1024_1518B_rx", "packet_1519B_rx",     "packet_tx",
    "unicast_packet_tx",  "multicast_packet_tx", "broadcast_packet_tx",  "packet_64B_tx",
    "packet_65_127B_tx",  "packet_128_255B_tx",  "packet_256_511B_tx",   "packet_512_1023B_tx",
    "packet_1024_1518B_tx", "packet_1519B_tx",
};

// Statistics ports run from 0 to 6; ports 0 to 2 have their counters derived from the raw block,
// and the rest are copied.
constexpr uint32_t STAT_PORTS = 7;
constexpr uint32_t STAT_DERIVED_PORTS = 3;

bool markerModel()
{
    struct stat st;
    // True if either marker file exists at the root; only existence is checked.
    return stat("/force_onu_type_w810", &st) == 0 || stat("/force_onu_type_w813", &st) == 0;
}

// Fills a count byte followed by 32-bit codes at bytes 1, 5, 9 and so on, and port one appends two
// more. Example: four codes with portOne give a count of 6 and codes in bytes 1 to 24.
void writeAbility(kelto_technology_ability* out, std::initializer_list<uint32_t> codes, bool portOne)
{
    uint8_t n = 0;
    auto add = [&](uint32_t code) {
        pfStoreU32(out->bytes + 1 + 4 * n, code);
        ++n;
    };
    for (uint32_t code : codes) {
        add(code);
    }
    if (portOne) {
        add(40);
        add(402);
    }
    out->bytes[0] = n;
}

}  // namespace

// Each of these passes its column and the port to portGet or portSet; the first argument is
// unused.
kelto_api_ret_code kelto_api_get_ethernet_port_pause(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, PAUSE, port, out);
}

kelto_api_ret_code kelto_api_get_ethernet_port_pause_state(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, PAUSE_STATE, port, out);
}

kelto_api_ret_code kelto_api_set_ethernet_port_pause(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, PAUSE_SET, port, *in);
}

kelto_api_ret_code kelto_api_get_loop_detect_admin_state(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, LOOP_STATE, port, out);
}

kelto_api_ret_code kelto_api_get_loop_detect_admin_cfg(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, LOOP_CFG, port, out);
}

kelto_api_ret_code kelto_api_set_ethernet_port_loop_detect(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, LOOP_SET, port, *in);
}

kelto_api_ret_code kelto_api_set_port_duplex_mode(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, DUPLEX_CFG, port, *in);
}

kelto_api_ret_code kelto_api_get_port_duplex_cfg(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, DUPLEX_CFG, port, out);
}

kelto_api_ret_code kelto_api_get_port_duplex_mode(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, DUPLEX_MODE, port, out);
}

kelto_api_ret_code kelto_api_set_loopback_cfg(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, LOOPBACK, port, *in);
}

kelto_api_ret_code kelto_api_get_loopback_cfg(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, LOOPBACK, port, out);
}

kelto_api_ret_code kelto_api_get_port_speed_mode(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, SPEED_MODE, port, out);
}

kelto_api_ret_code kelto_api_get_port_speed_cfg(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, SPEED_CFG, port, out);
}

kelto_api_ret_code kelto_api_port_speed_set(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, SPEED_CFG, port, *in);
}

kelto_api_ret_code kelto_api_get_port_isolation(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, ISOLATION, port, out);
}

kelto_api_ret_code kelto_api_set_port_learning_status(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, LEARNING, port, *in);
}

kelto_api_ret_code kelto_api_get_port_learning_status(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, LEARNING, port, out);
}

kelto_api_ret_code kelto_api_set_port_mac_learning_num(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, LEARNING_NUM, port, *in);
}

kelto_api_ret_code kelto_api_get_port_mac_learning_num(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, LEARNING_NUM, port, out);
}

kelto_api_ret_code kelto_api_get_phy_admin_state(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, PHY_ADMIN, port, out);
}

kelto_api_ret_code kelto_api_set_phy_admin_control(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, PHY_SET, port, *in);
}

kelto_api_ret_code kelto_api_get_ethernet_link_state(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, LINK, port, out);
}

kelto_api_ret_code kelto_api_get_auto_negotiation_admin_state(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, AUTONEG, port, out);
}

kelto_api_ret_code kelto_api_set_auto_negotiation_admin_control(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, AUTONEG, port, *in);
}

kelto_api_ret_code kelto_api_set_auto_negotiation_restart_auto_config(uint32_t, uint32_t port)
{
    // This trace is written before the update, whatever its outcome.
    KELTO_TRACE(SRC, "EXIT port[%d] reset autoneg admin\r\n", port);
    uint8_t row[UNI_PORT_ROW] = {};
    if (!keyRow(__func__, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    // Besides the key, only byte 10 of the row is set; the update carries mask 0x40.
    row[10] = 1;
    int ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0x40, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT ret_code[%d]\r\n", ret);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_port_vid(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, PORT_VID, port, out);
}

kelto_api_ret_code kelto_api_set_port_vid(uint32_t, uint32_t port, const uint32_t* in)
{
    return portSet(__func__, PORT_VID, port, *in);
}

kelto_api_ret_code kelto_api_get_port_vlan_mode(uint32_t, uint32_t port, uint32_t* out)
{
    return portGet(__func__, VLAN_MODE, port, out);
}

kelto_api_ret_code kelto_api_set_port_isolation_admin(uint32_t, uint32_t port, const uint32_t* state)
{
    KELTO_TRACE(SRC, "IN port[%d], isolation[%d](0->open,1->isolated)\r\n", port, *state);
    // Only 0 and 1 are accepted. The port is checked next, before any table is touched.
    if (*state != 0 && *state != 1) {
        KELTO_TRACE_ERROR(SRC, "EXIT invalid isolation state[%u]\r\n", *state);
        return kelto_api_return(KELTO_API_ERR_INVALID_PARAM);
    }
    if (!portFits(__func__, port)) {
        return kelto_api_return(BAD_PORT);
    }
    kelto_capabilities caps{};
    kelto_api_get_capabilities(&caps);
    // The port count is the sum of two 32-bit capability values, at bytes 1 and 13; every port
    // below it is examined.
    uint32_t ports = pfLoadU32(caps.bytes + 1) + pfLoadU32(caps.bytes + 13);

    // Every port's mask keeps it from itself and from every isolated port,
    // so that a change to one port never opens a way to another that is
    // isolated.
    uint16_t isolatedBits = *state == 1 ? bit(port) : 0;
    // Example: with port 1 already isolated and port 2 being opened, isolatedBits is 0x0002, and
    // port 2 gets 0x0fff & ~0x0004 & ~0x0002, which is 0x0ff9. A port whose isolation cannot be
    // read counts as open.
    for (uint32_t i = 0; i < ports; ++i) {
        uint32_t isolated = 0;
        if (i != port && kelto_api_get_port_isolation(0, i, &isolated) == 0 && isolated == 1) {
            isolatedBits = static_cast<uint16_t>(isolatedBits | bit(i));
        }
    }
    auto openMask = [&](uint32_t p) { return static_cast<uint16_t>(FORWARD_ALL & ~bit(p) & ~isolatedBits); };
    kelto_api_ret_code ret = writeForwarding(__func__, port, *state == 1 ? FORWARD_ISOLATED : openMask(port));
    // Every other open port is rewritten so that it drops the isolated ports, or regains one that
    // was just opened. The first failure stops the loop and leaves the earlier writes in place.
    for (uint32_t i = 0; i < ports && ret == 0; ++i) {
        if (i != port && (isolatedBits & bit(i)) == 0) {
            ret = writeForwarding(__func__, i, openMask(i));
        }
    }
    if (ret != 0) {
        return ret;
    }
    KELTO_TRACE(SRC, "EXIT ret_code[%d]\r\n", ret);
    return kelto_api_return(ret);
}

kelto_api_ret_code kelto_api_inner_flood(uint32_t port, uint8_t value)
{
    uint8_t row[UNI_PORT_ROW] = {};
    if (!keyRow(__func__, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    // Byte 16 holds the inner-flood value: add_static_mac writes 0 when the table gets its first
    // entry, and delete_static_mac writes 1 when it empties.
    row[16] = value;
    int ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0x801, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_add_static_mac(uint32_t, uint32_t port, const uint8_t* mac)
{
    KELTO_TRACE(SRC, "IN port[%d],mac[%02x:%02x:%02x:%02x:%02x:%02x] \r\n", port, mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
    // The port must have a user-port row before the static MAC table is touched.
    if (kelto_api_ret_code refused = heldPort(__func__, port); refused != 0) {
        return kelto_api_return(refused);
    }
    uint32_t count = 0;
    // count is taken before the insert. It sizes the buffer for the duplicate check and, when it
    // is 0, marks this entry as the first.
    if (midware_get_entry_count(MIDWARE_TABLE_STATIC_MAC, &count) == -1) {
        KELTO_TRACE_ERROR(SRC, "@Failed to midware_get_entry_count.\r\n");
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    std::unique_ptr<uint8_t[]> rows = rowBuffer(count);
    if (rows == nullptr) {
        KELTO_TRACE_ERROR(SRC, "IN failed to malloc mid_table1.\r\n");
        return kelto_api_return(-1);
    }
    uint8_t row[STATIC_MAC_ROW];
    uint32_t index = 0;
    // The new entry takes the lowest index with no row, since the loop stops at the first index
    // whose read fails. With all 255 indexes taken the answer is -1.
    while (index < STATIC_MAC_INDEXES && readStaticMac(index, row) == 0) {
        ++index;
    }
    if (index == STATIC_MAC_INDEXES) {
        return kelto_api_return(-1);
    }
    if (count != 0) {
        uint32_t n = 0;
        int ret = midware_get_all_entry(MIDWARE_TABLE_STATIC_MAC, &n, rows.get(), count * STATIC_MAC_ROW);
        if (ret != 0) {
            return kelto_api_exit_failure(__func__, ret);
        }
        // A duplicate is the same port with the same MAC; the same MAC on another port is
        // accepted.
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* existing = rows.get() + i * STATIC_MAC_ROW;
            if (pfLoadU32(existing + 4) == port && sameMac(existing + 12, mac)) {
                KELTO_TRACE_ERROR(SRC, "port id:%d,mac[%02x:%02x:%02x:%02x:%02x:%02x] has already existed\r\n", port,
                                  mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
                return kelto_api_return(-1);
            }
        }
    }
    std::memset(row, 0, sizeof row);
    pfStoreU32(row + 4, port);
    pfStoreU32(row + 8, index);
    std::memcpy(row + 12, mac, 6);
    int ret = midware_insert_entry(MIDWARE_TABLE_STATIC_MAC, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    // The result of the inner-flood update does not change the answer.
    if (count == 0) {
        kelto_api_inner_flood(port, 0);
    }
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_delete_static_mac(uint32_t, uint32_t port, const uint8_t* mac)
{
    KELTO_TRACE(SRC, "IN port[%d],mac[%02x:%02x:%02x:%02x:%02x:%02x] \r\n", port, mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
    if (kelto_api_ret_code refused = heldPort(__func__, port); refused != 0) {
        return kelto_api_return(refused);
    }
    uint8_t row[STATIC_MAC_ROW];
    uint32_t index = 0;
    // Searches the indexes in order and takes the first whose MAC matches. The row's port is not
    // compared with the requested one, which is only checked for having a user-port row.
    for (; index < STATIC_MAC_INDEXES; ++index) {
        if (readStaticMac(index, row) == 0 && sameMac(row + 12, mac)) {
            break;
        }
    }
    if (index == STATIC_MAC_INDEXES) {
        KELTO_TRACE(SRC, "Mac operated does not exist \n");
        return kelto_api_return(-1);
    }
    // row holds the full entry read at the matching index, so the removal names that entry.
    int ret = midware_remove_entry(MIDWARE_TABLE_STATIC_MAC, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    uint32_t count = 0;
    if (midware_get_entry_count(MIDWARE_TABLE_STATIC_MAC, &count) == -1) {
        KELTO_TRACE_ERROR(SRC, "@Failed to midware_get_entry_count.\n");
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    // A count of 0 after the removal means the table has emptied, so inner flooding is set back to
    // 1 for the requested port.
    if (count == 0) {
        kelto_api_inner_flood(port, 1);
    }
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_all_mac(kelto_static_mac_entry* entries, uint32_t* count)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint32_t total = 0;
    if (midware_get_entry_count(MIDWARE_TABLE_STATIC_MAC, &total) == -1) {
        KELTO_TRACE_ERROR(SRC, "@Failed to midware_get_entry_count.\r\n");
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    // An empty table answers -1, not 0 with a count of 0.
    if (total == 0) {
        KELTO_TRACE_ERROR(SRC, "IN entry_num is 0.\r\n");
        return kelto_api_return(-1);
    }
    std::unique_ptr<uint8_t[]> rows = rowBuffer(total);
    if (rows == nullptr) {
        KELTO_TRACE_ERROR(SRC, "IN failed to malloc mid_table\r\n");
        return kelto_api_return(-1);
    }
    uint32_t n = 0;
    int ret = midware_get_all_entry(MIDWARE_TABLE_STATIC_MAC, &n, rows.get(), total * STATIC_MAC_ROW);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // At most KELTO_STATIC_MAC_MAX entries are copied, so entries must hold that many; count
    // reports how many were written.
    n = std::min(n, KELTO_STATIC_MAC_MAX);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* row = rows.get() + i * STATIC_MAC_ROW;
        entries[i].port = pfLoadU32(row + 4);
        std::memcpy(entries[i].mac, row + 12, 6);
        const uint8_t* m = entries[i].mac;
        KELTO_TRACE(SRC, "EXIT port id[%d],mac[%02x:%02x:%02x:%02x:%02x:%02x]\r\n", entries[i].port, m[0], m[1], m[2],
                    m[3], m[4], m[5]);
    }
    *count = n;
    KELTO_TRACE(SRC, "EXIT entry num[%d]\r\n", n);
    return kelto_api_return(0);
}

// Rounds an ingress rate in kbit/s to a supported value. Examples: 10 gives 64, 700 gives 640 (a
// multiple of 64), 12345 gives 12000, and a rate above 1000000 is refused with -17001. A raise
// from below 64 is not logged.
kelto_api_ret_code oam_tl_eth_adjust_ingress_cir(uint32_t cir, uint32_t* out)
{
    uint32_t adjusted;
    if (cir <= 63) {
        adjusted = 64;
    } else if (cir <= 999) {
        adjusted = cir - cir % 64;
    } else if (!stepAbove999(cir, &adjusted)) {
        ctc_log_print("OAM STACK", 1, "Not suport ingress rate limit value[%dkbps] \r\n", cir);
        return KELTO_API_ERR_GENERAL;
    }
    if (adjusted != cir && cir >= 64) {
        ctc_log_print("OAM STACK", 5, "adjust ingress rate limit value[%d kbps] to [%d kbps]\r\n", cir, adjusted);
    }
    *out = adjusted;
    ctc_log_print("OAM STACK", 4, "EXIT new_cir[%d]\r\n", *out);
    return 0;
}

kelto_api_ret_code oam_tl_eth_adjust_egress_cir(uint32_t cir, uint32_t* out)
{
    uint32_t adjusted;
    // Unlike ingress there is no floor here: 50 gives 0 and 700 gives 640, and a rate above
    // 1000000 answers KELTO_ETH_ERR_EGRESS_RATE.
    if (cir <= 999) {
        adjusted = cir - cir % 64;
    } else if (!stepAbove999(cir, &adjusted)) {
        ctc_log_print("OAM STACK", 1, "Not suport egress rate limit value[%dkbps] \r\n", cir);
        return KELTO_ETH_ERR_EGRESS_RATE;
    }
    if (adjusted != cir) {
        ctc_log_print("OAM STACK", 5, "adjust egress rate limit value[%d kbps] to [%d kbps]\r\n", cir, adjusted);
    }
    *out = adjusted;
    return 0;
}

kelto_api_ret_code kelto_api_set_ethernet_port_up_policing(uint32_t, uint32_t port, const kelto_us_policing* in)
{
    KELTO_TRACE(SRC, "IN port id[%d], US policing[%d], cir[%d], bucket_depth[%d], extra_burst_size[%d]\r\n", port,
                in->enable, in->cir, in->bucket_depth, in->extra_burst_size);
    uint8_t row[UNI_PORT_RATE_ROW] = {};
    if (!keyRow(__func__, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    // When disabled, the update sends mask 0x11 with a row that is zero apart from the key. When
    // enabled, it sends 0x1f1 with bytes 10 and 11 set, the adjusted cir at 12 and the bucket
    // depth at 16; extra_burst_size is not written.
    uint32_t mask = 0x11;
    if (in->enable == 1) {
        mask = 0x1f1;
        row[10] = 1;
        row[11] = 2;
        uint32_t cir = 0;
        // The adjuster's result is not checked, so a refused rate leaves cir at its initial 0, and
        // 0 is stored.
        oam_tl_eth_adjust_ingress_cir(in->cir, &cir);
        pfStoreU32(row + 12, cir);
        pfStoreU32(row + 16, in->bucket_depth);
    }
    int ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT_RATE, mask, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT ret_code[%d]\r\n", ret);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_ethernet_port_up_policing(uint32_t, uint32_t port, kelto_us_policing* out)
{
    KELTO_TRACE(SRC, "IN port[%d] \r\n", port);
    uint8_t row[UNI_PORT_RATE_ROW] = {};
    if (!keyRow(__func__, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    int ret = midware_get_entry(MIDWARE_TABLE_UNI_PORT_RATE, 0x1f1, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // Enabled is reported only when byte 10 equals 1. The extra burst size comes from byte 20,
    // which the setter never fills.
    out->enable = row[10] == 1 ? 1 : 0;
    out->cir = pfLoadU32(row + 12);
    out->bucket_depth = pfLoadU32(row + 16);
    out->extra_burst_size = pfLoadU32(row + 20);
    if (out->enable == 1) {
        KELTO_TRACE(SRC, "EXIT  US policing[Enabled], cir[%d], bucket_depth[%d], extra_burst_size[%d]\r\n", out->cir,
                    out->bucket_depth, out->extra_burst_size);
    } else {
        KELTO_TRACE(SRC, "EXIT  US policing[disabled], cir[%d], bucket_depth[%d], extra_burst_size[%d]\r\n", out->cir,
                    out->bucket_depth, out->extra_burst_size);
    }
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_ethernet_port_ds_rate_limiting(uint32_t, uint32_t port, const kelto_ds_rate_limit* in)
{
    KELTO_TRACE(SRC, "IN port[%d], DS rate limiting[%d], cir[%d], pir[%d]\r\n", port, in->enable, in->cir, in->pir);
    uint8_t row[UNI_PORT_RATE_ROW] = {};
    if (!keyRow(__func__, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    // Same pattern as upstream. When disabled, mask 0x201 goes with a zeroed row. When enabled,
    // 0x1e01 goes with the u16 values 1 and 2 at 24 and 26, the adjusted cir at 28 and pir at 32;
    // pir is stored unadjusted.
    uint32_t mask = 0x201;
    if (in->enable == 1) {
        mask = 0x1e01;
        pfStoreU16(row + 24, 1);
        pfStoreU16(row + 26, 2);
        uint32_t cir = 0;
        oam_tl_eth_adjust_egress_cir(in->cir, &cir);
        pfStoreU32(row + 28, cir);
        pfStoreU32(row + 32, in->pir);
    }
    int ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT_RATE, mask, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT ret_code[%d]\r\n", ret);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_ethernet_port_ds_rate_limiting(uint32_t, uint32_t port, kelto_ds_rate_limit* out)
{
    KELTO_TRACE(SRC, "IN port[%d] \r\n", port);
    uint8_t row[UNI_PORT_RATE_ROW] = {};
    if (!keyRow(__func__, row, port)) {
        return kelto_api_return(BAD_PORT);
    }
    int ret = midware_get_entry(MIDWARE_TABLE_UNI_PORT_RATE, 0x1e01, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // Enabled is reported only when the u16 at byte 24 equals 1.
    out->enable = pfLoadU16(row + 24) == 1 ? 1 : 0;
    out->cir = pfLoadU32(row + 28);
    out->pir = pfLoadU32(row + 32);
    if (out->enable == 1) {
        KELTO_TRACE(SRC, "EXIT DS rate limit[Enabled], cir[%d], pir[%d] \r\n", out->cir, out->pir);
    } else {
        KELTO_TRACE(SRC, "EXIT DS rate limit[Disabled], cir[%d], pir[%d] \r\n", out->cir, out->pir);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_eth_port_stat(uint32_t, uint32_t port, kelto_eth_port_stat* stat)
{
    // The trace guards against a null stat itself, because the null check comes only after the
    // port check.
    KELTO_TRACE(SRC, "In  port :%d,oper:%#x[0-get,1-clear]\n", port, stat != nullptr ? stat->operation : 0);
    if (port >= STAT_PORTS) {
        KELTO_TRACE(SRC, "Exit :invalid port id(%d) \n", port);
        return kelto_api_return(-1);
    }
    if (stat == nullptr) {
        KELTO_TRACE(SRC, "Exit : NULL pointer(para)\n");
        return kelto_api_return(-1);
    }
    // When either marker file exists, ports 3 to 6 are refused as well.
    if (port >= STAT_DERIVED_PORTS && markerModel()) {
        KELTO_TRACE(SRC, "Invalid port:%d \n", port);
        return kelto_api_return(-1);
    }
    uint8_t block[MIDWARE_ETH_PORT_STAT_SIZE] = {};
    // operation is passed through to the statistics service. Its result is not checked, so a
    // failed read leaves the zeroed block and answers zero counters.
    midware_get_eth_port_stat(port, stat->operation, block, sizeof block);
    // The block is read as consecutive 64-bit counters.
    uint64_t c[MIDWARE_ETH_PORT_STAT_SIZE / 8];
    for (size_t i = 0; i < std::size(c); ++i) {
        c[i] = pfLoadU64(block + 8 * i);
    }
    uint64_t* out = stat->counters;
    // For ports 0 to 2 the answer is built from raw counters. The receive total is c[0] + c[1],
    // receive unicast is that total less c[2] and c[3], and transmit unicast is c[14] less c[15]
    // and c[16]. Several size buckets have no source and answer 0. The subtractions are unsigned,
    // so they wrap if the parts exceed the total.
    if (port < STAT_DERIVED_PORTS) {
        const uint64_t derived[KELTO_ETH_COUNTERS] = {
            c[0] + c[1], c[0] + c[1] - c[2] - c[3], c[3], c[2], c[28], c[29], c[30], c[31], c[32], c[33], 0,
            c[14], c[14] - c[16] - c[15], c[16], c[15], c[4], 0, c[5], 0, c[17], 0, 0,
        };
        std::memcpy(out, derived, sizeof derived);
    } else {
        // Ports 3 to 6 answer the first KELTO_ETH_COUNTERS raw counters as they are.
        std::memcpy(out, c, sizeof(uint64_t) * KELTO_ETH_COUNTERS);
    }
    KELTO_TRACE(SRC, "port id :%d\n", port);
    for (size_t i = 0; i < KELTO_ETH_COUNTERS; ++i) {
        KELTO_TRACE(SRC, "%s:%lld\n", COUNTER_NAMES[i], static_cast<long long>(out[i]));
    }
    KELTO_TRACE(SRC, "EXIT \n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_auto_negotiation_local_technology_ability(uint32_t, uint32_t port,
                                                                          kelto_technology_ability* out)
{
    ctc_log_print("OAM STACK", 4, "IN %s(),  port %d \r\n", __func__, port);
    // No table is read: the answer is four fixed codes, plus two for port 1.
    writeAbility(out, {14, 142, 25, 252}, port == 1);
    return 0;
}

kelto_api_ret_code kelto_eth_get_technology_ability_ext(uint32_t, uint32_t port, kelto_technology_ability* out)
{
    // The extended answer lists nine fixed codes, plus the same two for port 1.
    writeAbility(out, {14, 142, 25, 252, 314, 313, 315, 8029, 312}, port == 1);
    return 0;
}
