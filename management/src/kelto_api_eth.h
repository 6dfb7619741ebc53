#ifndef ZN_MANAGEMENT_SRC_KELTO_API_ETH_H
#define ZN_MANAGEMENT_SRC_KELTO_API_ETH_H

#include <cstddef>
#include <cstdint>

#include "management/src/kelto_api.h"

// The Ethernet user ports: flow control, loop detection, duplex, loopback,
// speed, PHY and auto-negotiation administration, isolation, MAC learning,
// static MAC entries, policing and rate limiting, default VID and counters.
// Port handlers take (unused 0, port, value or record). A port the tables'
// one-byte key cannot hold, or a static MAC entry's port that the port table
// has no row of, is refused with -1 before any table is read or written.

struct kelto_us_policing {
    uint32_t enable;
    uint32_t cir;
    uint32_t bucket_depth;
    uint32_t extra_burst_size;
};
static_assert(sizeof(kelto_us_policing) == 16 && offsetof(kelto_us_policing, cir) == 4 &&
              offsetof(kelto_us_policing, bucket_depth) == 8 && offsetof(kelto_us_policing, extra_burst_size) == 12);

struct kelto_ds_rate_limit {
    uint32_t enable;
    uint32_t cir;
    uint32_t pir;
};
static_assert(sizeof(kelto_ds_rate_limit) == 12 && offsetof(kelto_ds_rate_limit, cir) == 4 &&
              offsetof(kelto_ds_rate_limit, pir) == 8);

struct kelto_static_mac_entry {
    uint32_t port;
    uint8_t mac[6];
    uint8_t reserved[2];
};
static_assert(sizeof(kelto_static_mac_entry) == 12 && offsetof(kelto_static_mac_entry, mac) == 4);
// The static MAC table holds at most this many rows; a list needs room for
// as many entries.
constexpr uint32_t KELTO_STATIC_MAC_MAX = 255;

constexpr size_t KELTO_ETH_COUNTERS = 22;
struct kelto_eth_port_stat {
    uint32_t operation;  // 0 get, 1 clear
    uint32_t reserved;
    uint64_t counters[KELTO_ETH_COUNTERS];  // packet_rx .. packet_1519B_rx, then the same for tx
};
static_assert(sizeof(kelto_eth_port_stat) == 184 && offsetof(kelto_eth_port_stat, counters) == 8);

// Count byte at 0, then that many u32 codes packed from offset 1.
struct kelto_technology_ability {
    uint8_t bytes[1 + 4 * 11];
};

kelto_api_ret_code kelto_api_get_ethernet_port_pause(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_get_ethernet_port_pause_state(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_set_ethernet_port_pause(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_get_loop_detect_admin_state(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_get_loop_detect_admin_cfg(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_set_ethernet_port_loop_detect(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_set_port_duplex_mode(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_get_port_duplex_cfg(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_get_port_duplex_mode(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_set_loopback_cfg(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_get_loopback_cfg(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_get_port_speed_mode(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_get_port_speed_cfg(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_port_speed_set(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_get_port_isolation(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_set_port_learning_status(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_get_port_learning_status(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_set_port_mac_learning_num(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_get_port_mac_learning_num(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_get_phy_admin_state(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_set_phy_admin_control(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_get_ethernet_link_state(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_get_auto_negotiation_admin_state(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_set_auto_negotiation_admin_control(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_set_auto_negotiation_restart_auto_config(uint32_t unused, uint32_t port);
kelto_api_ret_code kelto_api_get_port_vid(uint32_t unused, uint32_t port, uint32_t* out);
kelto_api_ret_code kelto_api_set_port_vid(uint32_t unused, uint32_t port, const uint32_t* in);
kelto_api_ret_code kelto_api_get_port_vlan_mode(uint32_t unused, uint32_t port, uint32_t* out);

kelto_api_ret_code kelto_api_set_port_isolation_admin(uint32_t unused, uint32_t port, const uint32_t* state);
kelto_api_ret_code kelto_api_inner_flood(uint32_t port, uint8_t value);
kelto_api_ret_code kelto_api_add_static_mac(uint32_t unused, uint32_t port, const uint8_t* mac);
kelto_api_ret_code kelto_api_delete_static_mac(uint32_t unused, uint32_t port, const uint8_t* mac);
// entries must hold KELTO_STATIC_MAC_MAX entries.
kelto_api_ret_code kelto_api_get_all_mac(kelto_static_mac_entry* entries, uint32_t* count);
kelto_api_ret_code kelto_api_set_ethernet_port_up_policing(uint32_t unused, uint32_t port, const kelto_us_policing* in);
kelto_api_ret_code kelto_api_get_ethernet_port_up_policing(uint32_t unused, uint32_t port, kelto_us_policing* out);
kelto_api_ret_code kelto_api_set_ethernet_port_ds_rate_limiting(uint32_t unused, uint32_t port,
                                                              const kelto_ds_rate_limit* in);
kelto_api_ret_code kelto_api_get_ethernet_port_ds_rate_limiting(uint32_t unused, uint32_t port,
                                                              kelto_ds_rate_limit* out);
// Rates the switch can apply: 0 and the mapped value, or a failure with
// the output untouched (-17001 ingress, -17000 egress).
kelto_api_ret_code oam_tl_eth_adjust_ingress_cir(uint32_t cir, uint32_t* out);
kelto_api_ret_code oam_tl_eth_adjust_egress_cir(uint32_t cir, uint32_t* out);
constexpr kelto_api_ret_code KELTO_ETH_ERR_EGRESS_RATE = -17000;
kelto_api_ret_code kelto_api_get_eth_port_stat(uint32_t unused, uint32_t port, kelto_eth_port_stat* stat);
kelto_api_ret_code kelto_api_get_auto_negotiation_local_technology_ability(uint32_t unused, uint32_t port,
                                                                          kelto_technology_ability* out);
kelto_api_ret_code kelto_eth_get_technology_ability_ext(uint32_t unused, uint32_t port, kelto_technology_ability* out);

#endif
