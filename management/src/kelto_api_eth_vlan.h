#ifndef ZN_MANAGEMENT_SRC_KELTO_API_ETH_VLAN_H
#define ZN_MANAGEMENT_SRC_KELTO_API_ETH_VLAN_H

#include <cstddef>
#include <cstdint>

#include "management/src/kelto_api.h"

// The OAM-stack side of the user ports: VLAN mode, classification and
// marking rules, multicast VLANs and their tag handling, the multicast
// protocol, fast leave and group limits. Classification, multicast VLAN
// and tag-handling records live in this process only, one per port below
// KELTO_ETH_STATE_PORTS; other ports are refused with -17004.

constexpr uint32_t KELTO_ETH_STATE_PORTS = 32;

constexpr size_t KELTO_VLAN_MODE_VIDS = 69;
struct kelto_vlan_mode {
    uint32_t mode;  // 0 transparent, 1 tag, 2 translation, 3 aggregation, 4 trunk
    uint32_t default_vid;
    uint32_t vids[KELTO_VLAN_MODE_VIDS];
    uint8_t count;
    uint8_t reserved[3];
};
static_assert(sizeof(kelto_vlan_mode) == 288 && offsetof(kelto_vlan_mode, count) == 284);

constexpr size_t KELTO_CLASS_RULES = 8;
constexpr size_t KELTO_CLASS_RULE_SIZE = 152;
// A rule is in use when its first u32 is not zero; its precedence is the
// byte at 4.
struct kelto_classification {
    uint8_t rules[KELTO_CLASS_RULES][KELTO_CLASS_RULE_SIZE];
    uint32_t operation;  // 0 delete rule, 1 add rule, 2 delete list, 3 list
};
static_assert(sizeof(kelto_classification) == 1220);

// u32 operation at 0 (0 delete, 1 add, 2 clear, 3 list), 32 u16 VIDs from
// 4, byte VID count at 68.
struct kelto_multicast_vlan {
    uint8_t bytes[69];
};

// u32 mode at 0 (0 keep, 1 strip, 2 translate), 32 pairs {u16 multicast
// VID, u16 user VID} from 4, byte pair count at 132.
struct kelto_multicast_tag {
    uint8_t bytes[133];
};

// u16 count at 0, then that many u32 mode codes from 2.
struct kelto_fast_leave_ability {
    uint8_t bytes[2 + 4 * 6];
};

// u32 type at 0, u16 entries from 4, u16 entry count at 1928 (low byte
// first).
struct kelto_mc_ctrl_list {
    uint8_t bytes[1930];
};

kelto_api_ret_code oam_tl_eth_set_port_vlan_mode(uint32_t slot, uint32_t port, const uint32_t* mode,
                                                 const kelto_vlan_mode* record);
kelto_api_ret_code oam_tl_eth_set_port_attribute(uint32_t port, uint8_t discard_untagged, uint8_t discard_tagged,
                                                 uint8_t vlan_filter);
kelto_api_ret_code oam_tl_eth_add_port_vid(uint32_t port, uint16_t vid, uint32_t type);
kelto_api_ret_code oam_tl_eth_del_port_vid(uint32_t port, uint16_t vid);
kelto_api_ret_code oam_tl_eth_save_vlan_modes(uint32_t unused, uint32_t port, const kelto_vlan_mode* record);
kelto_api_ret_code kelto_api_set_classification_and_marking(uint32_t slot, uint32_t port,
                                                            const kelto_classification* record);
kelto_api_ret_code kelto_api_get_classification_and_marking(uint32_t unused, uint32_t port,
                                                            kelto_classification* out);
// Operation 3 (list) writes the port's record over the request record.
kelto_api_ret_code kelto_api_set_multicast_vlan(uint32_t unused, uint32_t port, kelto_multicast_vlan* record);
kelto_api_ret_code kelto_api_get_multicast_vlan(uint32_t unused, uint32_t port, kelto_multicast_vlan* out);
kelto_api_ret_code kelto_mc_ctrl_check_type(const uint32_t* control);
kelto_api_ret_code kelto_mc_ctrl_build_list(kelto_mc_ctrl_list* out);
kelto_api_ret_code kelto_api_set_multicast_tag_strip(uint32_t unused, uint32_t port, const kelto_multicast_tag* record);
kelto_api_ret_code kelto_api_get_multicast_tag_strip(uint32_t unused, uint32_t port, kelto_multicast_tag* out);
kelto_api_ret_code kelto_api_set_multicast_switch(const uint32_t* protocol);
kelto_api_ret_code kelto_api_get_multicast_switch(uint32_t* protocol);
kelto_api_ret_code kelto_api_set_fast_leave_admin_control(const uint32_t* state);
kelto_api_ret_code kelto_api_get_fast_leave_admin_state(uint32_t* state);
kelto_api_ret_code kelto_api_get_fast_leave_ability(kelto_fast_leave_ability* out);
kelto_api_ret_code kelto_api_set_multicast_group_num(uint32_t unused, uint32_t port, const uint8_t* number);
kelto_api_ret_code kelto_api_get_multicast_group_num(uint32_t unused, uint32_t port, uint8_t* number);

#endif
