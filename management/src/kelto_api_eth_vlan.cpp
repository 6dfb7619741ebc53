/*
 * Applies per-port VLAN and multicast settings, writing some into midware tables as fixed-size
 * byte rows and keeping others only in process memory. Each table call builds a zeroed row, stores
 * its key (port or VID) at a fixed offset, fills the fields and passes a mask chosen per call; in
 * oam_tl_eth_save_vlan_modes the mask grows as more fields are filled. Classification, multicast
 * VLAN and tag-strip records live only in portState, indexed by port once statePort has checked
 * the range. The multicast protocol and fast-leave setters compare against a cached value and skip
 * the table write when it is unchanged, while their getters read the table itself.
 */
#include "management/src/kelto_api_eth_vlan.h"

#include <algorithm>
#include <cstring>

#include "management/src/ctc_log.h"
#include "management/src/kelto_handler.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

constexpr const char* TAG = "OAM STACK";
constexpr uint32_t TRACE = 4;
constexpr uint32_t NOTE = 3;

constexpr uint32_t UNI_PORT_ROW = 40;
constexpr uint32_t PORT_VID_ROW = 16;
constexpr uint32_t UNI_PORT_VLAN_ROW = 300;
// Room for VIDs after the 12-byte header: (300 - 12) / 4 = 72 u32 entries, which fill the row
// exactly.
constexpr uint32_t VLAN_ROW_VIDS = (UNI_PORT_VLAN_ROW - 12) / 4;
constexpr uint32_t MULTICAST_CONTROL_ROW = 16;
constexpr uint32_t GROUP_NUM_ROW = 48;
constexpr uint16_t VID_MAX = 4095;
// A multicast VLAN record holds 32 u16 VIDs from offset 4, ending just at its count byte at 68 (4
// + 2 * 32).
constexpr size_t MC_VLAN_VIDS = 32;
// fastLeaveState starts at this value, so a first set to 2 writes nothing.
constexpr uint32_t FAST_LEAVE_ENABLED = 2;

// What the process keeps per port and for the unit.
struct PortState {
    kelto_classification classification;
    kelto_multicast_vlan multicastVlan;
    kelto_multicast_tag tag;
};
// Being in the unnamed namespace, only this file's functions read or write it; every entry starts
// zeroed.
PortState portState[KELTO_ETH_STATE_PORTS];
// Caches of the last values written to the multicast control table; they start at 0 and 2 whatever
// the table holds.
uint32_t multicastProtocol = 0;
uint32_t fastLeaveState = FAST_LEAVE_ENABLED;

// Group slots of the controllable multicast list: {u32 at 4 flags, u32 at
// 12 in use}. Nothing fills them.
constexpr size_t MC_GROUP_SLOTS = 255;
constexpr size_t MC_GROUP_SLOT_SIZE = 16;
const uint8_t mcGroups[MC_GROUP_SLOTS][MC_GROUP_SLOT_SIZE] = {};

// Callers turn false into KELTO_API_ERR_INVALID_PARAM before touching portState, so no index
// beyond the array is used.
bool statePort(const char* function, uint32_t port)
{
    if (port < KELTO_ETH_STATE_PORTS) {
        return true;
    }
    ctc_log_print(TAG, 1, "%s(): port %u out of range\r\n", function, port);
    return false;
}

// Ports 1 to 32 map to bits 0 to 31, e.g. port 3 gives 0x4; port 0 or above 32 gives 0, so bitmap
// updates for it change nothing.
uint32_t portBit(uint32_t port)
{
    return port >= 1 && port <= 32 ? 1u << (port - 1) : 0;
}

// Any nonzero protocol is logged as the controllable one, not only 1.
const char* protocolName(uint32_t protocol)
{
    return protocol != 0 ? "CTC controllable multicast" : "IGMP snooping";
}

}  // namespace

// Mode 0 turns VLAN filtering off; mode 1 discards tagged frames, filters and adds the default VID
// with the port untagged; modes 2 and 4 filter without discarding and add the default VID
// untagged. Mode 3 and any other value return success without touching a table.
kelto_api_ret_code oam_tl_eth_set_port_vlan_mode(uint32_t slot, uint32_t port, const uint32_t* mode,
                                                 const kelto_vlan_mode* record)
{
    ctc_log_print(TAG, TRACE,
                  "IN %s(): slot[%d], port[%d], mode[%d](0-asis,1-tag,2-translation,3-aggregation,4-trunk)\r\n",
                  __func__, slot, port, *mode);
    // Only the low 12 bits are kept, e.g. 0x1064 becomes 100.
    uint16_t vid = static_cast<uint16_t>(record->default_vid & 0xfff);
    switch (*mode) {
    case 0:
        return oam_tl_eth_set_port_attribute(port, 0, 0, 0);
    case 1: {
        kelto_api_ret_code ret = oam_tl_eth_set_port_attribute(port, 0, 1, 1);
        // The VID is added only after the attribute write succeeds; otherwise that failure code is
        // returned.
        return ret != 0 ? ret : oam_tl_eth_add_port_vid(port, vid, 1);
    }
    case 2:
    case 4: {
        kelto_api_ret_code ret = oam_tl_eth_set_port_attribute(port, 0, 0, 1);
        return ret != 0 ? ret : oam_tl_eth_add_port_vid(port, vid, 1);
    }
    default:
        return 0;
    }
}

kelto_api_ret_code oam_tl_eth_set_port_attribute(uint32_t port, uint8_t discard_untagged, uint8_t discard_tagged,
                                                 uint8_t vlan_filter)
{
    ctc_log_print(TAG, TRACE, "IN %s(), port[%d], discard_untag[%d], discard_tag[%d], vlan_filter[%d]\r\n", __func__,
                  port, discard_untagged, discard_tagged, vlan_filter);
    // Fields not set stay zero; the port is truncated to its low byte at offset 4.
    uint8_t row[UNI_PORT_ROW] = {};
    row[4] = static_cast<uint8_t>(port);
    row[21] = discard_tagged;
    row[22] = discard_untagged;
    row[23] = vlan_filter;
    int ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0x38001, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    ctc_log_print(TAG, TRACE, "EXIT %s()\r\n", __func__);
    return kelto_api_return(0);
}

kelto_api_ret_code oam_tl_eth_add_port_vid(uint32_t port, uint16_t vid, uint32_t type)
{
    ctc_log_print(TAG, TRACE, "IN %s(), port[%d], vid[%d], type[%d](0:tag, 1:untag) \r\n", __func__, port, vid, type);
    // Any type above 1 returns success without reading or writing the table.
    if (type > 1) {
        return kelto_api_return(0);
    }
    // Offsets of the bitmap the port joins and of the one it leaves.
    const size_t join = type == 0 ? 12 : 8;
    const size_t leave = type == 0 ? 8 : 12;
    uint8_t row[PORT_VID_ROW] = {};
    pfStoreU32(row + 4, vid);
    int ret = midware_get_entry(MIDWARE_TABLE_UNI_PORT_VID, type == 0 ? 0x5 : 0x7, row, sizeof row);
    // A VID without a row gets a new one holding only this port in the join bitmap; whatever the
    // lookup left in the buffer is cleared first.
    if (ret == MIDWARE_ERR_NO_ENTRY) {
        std::memset(row, 0, sizeof row);
        pfStoreU32(row + 4, vid);
        pfStoreU32(row + join, portBit(port));
        ret = midware_insert_entry(MIDWARE_TABLE_UNI_PORT_VID, row, sizeof row);
    } else if (ret == 0) {
        pfStoreU32(row + join, pfLoadU32(row + join) | portBit(port));
        pfStoreU32(row + leave, pfLoadU32(row + leave) & ~portBit(port));
        ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT_VID, 0x7, row, sizeof row);
    }
    // Any other lookup error, or a failed insert or update, ends here with the midware code.
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    ctc_log_print(TAG, TRACE, "EXIT %s()\r\n", __func__);
    return kelto_api_return(0);
}

kelto_api_ret_code oam_tl_eth_del_port_vid(uint32_t port, uint16_t vid)
{
    ctc_log_print(TAG, TRACE, "IN %s(), port[%d], vid[%d]\r\n", __func__, port, vid);
    // Unlike the add path, the VID is checked here: 0 and anything above 4095 are refused.
    if (vid == 0 || vid > VID_MAX) {
        return kelto_api_return(KELTO_API_ERR_INVALID_PARAM);
    }
    uint8_t row[PORT_VID_ROW] = {};
    pfStoreU32(row + 4, vid);
    // Any lookup failure, a missing row included, is reported as KELTO_API_ERR_GENERAL rather than
    // the midware code.
    if (midware_get_entry(MIDWARE_TABLE_UNI_PORT_VID, 0x7, row, sizeof row) != 0) {
        return kelto_api_exit_failure(__func__, KELTO_API_ERR_GENERAL);
    }
    // The port leaves both bitmaps; the row stays even when both become empty.
    pfStoreU32(row + 8, pfLoadU32(row + 8) & ~portBit(port));
    pfStoreU32(row + 12, pfLoadU32(row + 12) & ~portBit(port));
    int ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT_VID, 0x7, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    ctc_log_print(TAG, TRACE, "EXIT %s()\r\n", __func__);
    return kelto_api_return(0);
}

// Mode 1 stores the default VID; modes 2 and 4 add the VID count and list; other modes write only
// port and mode. The midware result goes straight to kelto_api_return, failure included, without
// kelto_api_exit_failure.
kelto_api_ret_code oam_tl_eth_save_vlan_modes(uint32_t, uint32_t port, const kelto_vlan_mode* record)
{
    ctc_log_print(TAG, TRACE, "IN %s(), port[%d], VLAN mode[%d]\r\n", __func__, port, record->mode);
    uint8_t row[UNI_PORT_VLAN_ROW] = {};
    row[4] = static_cast<uint8_t>(port);
    row[5] = static_cast<uint8_t>(record->mode);
    uint32_t mask = 0x3;
    if (record->mode == 1) {
        pfStoreU32(row + 8, record->default_vid);
        mask = 0xb;
    } else if (record->mode == 2 || record->mode == 4) {
        // A record never carries more VIDs than it has room for.
        uint32_t count = std::min<uint32_t>({record->count, KELTO_VLAN_MODE_VIDS, VLAN_ROW_VIDS});
        pfStoreU32(row + 8, record->default_vid);
        // Example: a record with count 100 stores at most 72 VIDs, each as a u32 from offset 12,
        // and the stored count says how many.
        pfStoreU16(row + 6, static_cast<uint16_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            pfStoreU32(row + 12 + 4 * i, record->vids[i]);
        }
        mask = 0x1f;
    }
    int ret = midware_update_entry(MIDWARE_TABLE_UNI_PORT_VLAN, mask, row, sizeof row);
    ctc_log_print(TAG, TRACE, "EXIT %s(), ret_code[%d]\r\n", __func__, ret);
    return kelto_api_return(ret);
}

kelto_api_ret_code kelto_api_set_classification_and_marking(uint32_t slot, uint32_t port,
                                                            const kelto_classification* record)
{
    ctc_log_print(TAG, TRACE, "IN %s()\n", __func__);
    if (!statePort(__func__, port)) {
        return kelto_api_exit_failure(__func__, KELTO_API_ERR_INVALID_PARAM);
    }
    // Rules are slotted by precedence, which is 1-based, so precedence 1 lands in working[0].
    const uint8_t* working[KELTO_CLASS_RULES] = {};
    // A rule whose first u32 is 0 is skipped. Precedence 0 or above KELTO_CLASS_RULES aborts the
    // whole call before any operation runs, even a list delete. A later rule with the same
    // precedence replaces the earlier one.
    for (const auto& rule : record->rules) {
        if (pfLoadU32(rule) == 0) {
            continue;
        }
        uint8_t precedence = rule[4];
        if (precedence > KELTO_CLASS_RULES) {
            return kelto_api_exit_failure(__func__, KELTO_API_ERR_RULE_LIMIT);
        }
        if (precedence == 0) {
            return kelto_api_exit_failure(__func__, KELTO_API_ERR_INVALID_PARAM);
        }
        working[precedence - 1] = rule;
    }
    // Operations 0, 1 and 3 only log; 2 is the only one that changes portState, clearing the
    // stored classification.
    switch (record->operation) {
    case 0:
        for (const uint8_t* rule : working) {
            if (rule != nullptr) {
                ctc_log_print(TAG, TRACE, "Delete Rule: slot %d, port %d, procedence %d. \r\n", slot, port, rule[4]);
            }
        }
        break;
    case 1:
        for (const uint8_t* rule : working) {
            if (rule != nullptr) {
                ctc_log_print(TAG, TRACE, "Add Rule: slot %d, port %d. \r\n", slot, port);
            }
        }
        break;
    case 2:
        ctc_log_print(TAG, TRACE, "Delete List: slot %d, port %d. \r\n", slot, port);
        portState[port].classification = {};
        break;
    case 3:
        ctc_log_print(TAG, TRACE, "List: slot %d, port %d. \r\n", slot, port);
        break;
    default:
        break;
    }
    ctc_log_print(TAG, TRACE, "EXIT %s(), return %d\r\n", __func__, 0);
    return kelto_api_return(0);
}

// Copies out the record kept for the port.
kelto_api_ret_code kelto_api_get_classification_and_marking(uint32_t, uint32_t port, kelto_classification* out)
{
    ctc_log_print(TAG, TRACE, "IN %s(),  port %d \r\n", __func__, port);
    if (!statePort(__func__, port)) {
        return kelto_api_exit_failure(__func__, KELTO_API_ERR_INVALID_PARAM);
    }
    *out = portState[port].classification;
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_multicast_vlan(uint32_t, uint32_t port, kelto_multicast_vlan* record)
{
    // The operation is the u32 at offset 0; VIDs are u16 from offset 4, and their count is the
    // byte at 68, clamped to 32.
    uint32_t operation = pfLoadU32(record->bytes);
    ctc_log_print(TAG, TRACE, "IN %s(),  port %d vlan_oper %d (0-delete, 1-add, 2-clear, 3-list) \r\n", __func__, port,
                  operation);
    if (!statePort(__func__, port)) {
        return kelto_api_exit_failure(__func__, KELTO_API_ERR_INVALID_PARAM);
    }
    size_t count = std::min<size_t>(record->bytes[68], MC_VLAN_VIDS);
    switch (operation) {
    case 0:
        for (size_t i = 0; i < count; ++i) {
            ctc_log_print(TAG, TRACE, "%s(),  port %d  del  vid %d\r\n", __func__, port,
                          pfLoadU16(record->bytes + 4 + 2 * i));
        }
        break;
    case 1:
        // For add, all 32 slots are logged, whatever the count byte says.
        for (size_t i = 0; i < MC_VLAN_VIDS; ++i) {
            ctc_log_print(TAG, TRACE, "%s(),  port %d  add vid %d\r\n", __func__, port,
                          pfLoadU16(record->bytes + 4 + 2 * i));
        }
        break;
    case 2:
        ctc_log_print(TAG, TRACE, " %s(),  port %d  clear\r\n", __func__, port);
        portState[port].multicastVlan = {};
        break;
    // List copies the stored record back into the caller's record, which is why record is not
    // const.
    case 3:
        *record = portState[port].multicastVlan;
        break;
    default:
        break;
    }
    ctc_log_print(TAG, TRACE, "EXIT %s(),  return %d\r\n", __func__, 0);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_multicast_vlan(uint32_t, uint32_t port, kelto_multicast_vlan* out)
{
    ctc_log_print(TAG, TRACE, "IN %s(),  port %d \r\n", __func__, port);
    if (!statePort(__func__, port)) {
        return kelto_api_exit_failure(__func__, KELTO_API_ERR_INVALID_PARAM);
    }
    *out = portState[port].multicastVlan;
    return kelto_api_return(0);
}

// Accepts control types 0 to 3 only.
kelto_api_ret_code kelto_mc_ctrl_check_type(const uint32_t* control)
{
    return *control <= 3 ? 0 : KELTO_API_ERR_INVALID_PARAM;
}

// Writes 3 as the u32 at offset 0, then one u16 code for each set flag bit of every slot whose u32
// at 12 is 1. Bits 0 to 2 give codes 1 to 3, e.g. flags 0x5 gives 1 and 3.
kelto_api_ret_code kelto_mc_ctrl_build_list(kelto_mc_ctrl_list* out)
{
    constexpr size_t COUNT_AT = 1928;
    constexpr size_t ENTRIES_AT = 4;
    // (1928 - 4) / 2 = 962 entries, the most that fit before the count bytes.
    constexpr uint16_t ENTRIES_MAX = (COUNT_AT - ENTRIES_AT) / 2;
    pfStoreU32(out->bytes, 3);
    uint16_t count = 0;
    for (const auto& slot : mcGroups) {
        if (pfLoadU32(slot + 12) != 1) {
            continue;
        }
        uint32_t flags = pfLoadU32(slot + 4);
        for (uint16_t bit = 0; bit < 3 && count < ENTRIES_MAX; ++bit) {
            if ((flags & (1u << bit)) != 0) {
                pfStoreU16(out->bytes + ENTRIES_AT + 2 * count, static_cast<uint16_t>(bit + 1));
                ++count;
            }
        }
    }
    // The count is written low byte first at 1928, independent of pfStoreU16's byte order.
    out->bytes[COUNT_AT] = static_cast<uint8_t>(count);
    out->bytes[COUNT_AT + 1] = static_cast<uint8_t>(count >> 8);
    return 0;
}

// The mode is logged before the port check, so an out-of-range port is still logged; an unknown
// mode is stored like a known one.
kelto_api_ret_code kelto_api_set_multicast_tag_strip(uint32_t, uint32_t port, const kelto_multicast_tag* record)
{
    switch (pfLoadU32(record->bytes)) {
    case 0:
        ctc_log_print(TAG, NOTE, "%s: Port%d - Multicast VID AS_IS.\r\n", __func__, port);
        break;
    case 1:
        ctc_log_print(TAG, NOTE, "%s: Port%d - Multicast VID Stripe.\r\n", __func__, port);
        break;
    case 2:
        ctc_log_print(TAG, NOTE, "%s: Port%d - Multicast VID Translation.\r\n", __func__, port);
        break;
    default:
        break;
    }
    if (!statePort(__func__, port)) {
        return kelto_api_exit_failure(__func__, KELTO_API_ERR_INVALID_PARAM);
    }
    portState[port].tag = *record;
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_multicast_tag_strip(uint32_t, uint32_t port, kelto_multicast_tag* out)
{
    ctc_log_print(TAG, TRACE, "IN %s(),  port %d \r\n", __func__, port);
    if (!statePort(__func__, port)) {
        return kelto_api_exit_failure(__func__, KELTO_API_ERR_INVALID_PARAM);
    }
    *out = portState[port].tag;
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_multicast_switch(const uint32_t* protocol)
{
    ctc_log_print(TAG, TRACE, "IN %s(), multicast protocol[%s]\r\n", __func__, protocolName(*protocol));
    // The comparison is with the cached value, not the table.
    if (*protocol == multicastProtocol) {
        ctc_log_print(TAG, TRACE, "EXIT %s(), multicast protocol is same as before, need not to set\r\n", __func__);
        return kelto_api_return(0);
    }
    uint8_t row[MULTICAST_CONTROL_ROW] = {};
    // Only the low byte of the protocol is stored, at offset 9.
    row[9] = static_cast<uint8_t>(*protocol);
    int ret = midware_update_entry(MIDWARE_TABLE_MULTICAST_CONTROL, 0x4, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // The cache changes only after a successful write, so after a failure the same value is
    // written again on the next call.
    multicastProtocol = *protocol;
    ctc_log_print(TAG, TRACE, "EXIT %s()\r\n", __func__);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_multicast_switch(uint32_t* protocol)
{
    uint8_t row[MULTICAST_CONTROL_ROW] = {};
    // Reads the table, not the cache kept by the setter.
    int ret = midware_get_entry(MIDWARE_TABLE_MULTICAST_CONTROL, 0x4, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    *protocol = row[9];
    ctc_log_print(TAG, TRACE, "EXIT %s(), multicast protocol[%s]\r\n", __func__, protocolName(*protocol));
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_fast_leave_admin_control(const uint32_t* state)
{
    ctc_log_print(TAG, TRACE, "IN %s(), fast leave state[%s]\r\n", __func__,
                  *state == FAST_LEAVE_ENABLED ? "Enabled" : "Disabled");
    // As with the multicast switch, a state equal to the cache writes nothing.
    if (*state == fastLeaveState) {
        ctc_log_print(TAG, TRACE, "EXIT %s(), multicast fast leave is same as before, need not to set\r\n", __func__);
        return kelto_api_return(0);
    }
    uint8_t row[MULTICAST_CONTROL_ROW] = {};
    pfStoreU32(row + 12, *state);
    int ret = midware_update_entry(MIDWARE_TABLE_MULTICAST_CONTROL, 0x20, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    fastLeaveState = *state;
    ctc_log_print(TAG, TRACE, "EXIT %s()\r\n", __func__);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_fast_leave_admin_state(uint32_t* state)
{
    uint8_t row[MULTICAST_CONTROL_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_MULTICAST_CONTROL, 0x20, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    *state = pfLoadU32(row + 12);
    ctc_log_print(TAG, TRACE, "Exit %s(), fast leave state[%s]\r\n", __func__,
                  *state == FAST_LEAVE_ENABLED ? "Enabled" : "Disabled");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_fast_leave_ability(kelto_fast_leave_ability* out)
{
    uint8_t row[MULTICAST_CONTROL_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_MULTICAST_CONTROL, 0x10, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    struct FlagCode {
        uint8_t flag;
        uint32_t code;
    };
    // Flag bits map to codes in this order, not bit order: flags 0x24 yield 17 then 2. At most six
    // codes result.
    constexpr FlagCode ORDER[] = {{0x01, 0}, {0x02, 1}, {0x10, 16}, {0x20, 17}, {0x04, 2}, {0x08, 3}};
    uint8_t flags = row[11];
    uint16_t count = 0;
    for (const FlagCode& f : ORDER) {
        if ((flags & f.flag) != 0) {
            pfStoreU32(out->bytes + 2 + 4 * count, f.code);
            ++count;
        }
    }
    // The count goes as a u16 at offset 0, the codes as u32 from offset 2.
    pfStoreU16(out->bytes, count);
    ctc_log_print(TAG, TRACE, "Exit %s(), fast leave ability[%0x2x], num of mode[%d]\r\n", __func__, flags, count);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_multicast_group_num(uint32_t, uint32_t port, const uint8_t* number)
{
    ctc_log_print(TAG, TRACE, "IN %s(), port[%d], MAX multicast group numberl[%d]\r\n", __func__, port, *number);
    uint8_t row[GROUP_NUM_ROW] = {};
    // The port is the u16 key at 4 and the limit the u16 at 6.
    pfStoreU16(row + 4, static_cast<uint16_t>(port));
    pfStoreU16(row + 6, *number);
    int ret = midware_update_entry(MIDWARE_TABLE_MULTICAST_GROUP_NUM, 0x3, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    ctc_log_print(TAG, TRACE, "Exit %s()\r\n", __func__);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_multicast_group_num(uint32_t, uint32_t port, uint8_t* number)
{
    uint8_t row[GROUP_NUM_ROW] = {};
    pfStoreU16(row + 4, static_cast<uint16_t>(port));
    int ret = midware_get_entry(MIDWARE_TABLE_MULTICAST_GROUP_NUM, 0x3, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    *number = row[6];
    ctc_log_print(TAG, TRACE, "Exit %s(), MAX multicast group numberl[%d]\r\n", __func__, *number);
    return kelto_api_return(0);
}
