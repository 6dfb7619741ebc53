#ifndef ZN_WAN_SRC_WAN_CONNECT_H
#define ZN_WAN_SRC_WAN_CONNECT_H

#include <cstddef>
#include <cstdint>

#include "wan/src/wan_records.h"
#include "wan/src/wan_state.h"

// Bringing connections up and down, polling them, and the per-field changes
// of a connection that is up. Callers hold the manager's semaphore.

// The blocks the DHCP client and the dialler are started with.
wan_dhcpc_param wan_dhcpc_block(const wan_ipcnct_cfg& cfg);
wan_pppoe_param wan_pppoe_block(const wan_pppcnct_cfg& cfg, int N);

// Set-up and tear-down of the link and the two connection kinds, and the
// readers of a slot.
uint32_t wan_dev_save_cnctdev_eponlink_cfg(int N, const wan_eponlink_cfg* cfg);
uint32_t wan_dev_clr_cnctdev_eponlink_cfg(int N);
uint32_t wan_dev_get_cnctdev_eponlink_cfg(int N, wan_eponlink_cfg* cfg);
uint32_t wan_dev_save_cnctdev_ipcnct_cfg(int N, const wan_ipcnct_cfg* cfg);
uint32_t wan_dev_clr_cnctdev_ipcnct_cfg(int N);
uint32_t wan_dev_get_cnctdev_ipcnct_cfg(int N, wan_ipcnct_cfg* cfg);
uint32_t wan_dev_query_cnctdev_ipcnct_info(int N, wan_ipcnct_info* info);
uint32_t wan_dev_query_cnctdev_ipcnct_stat(int N, wan_xxcnct_stats* stats);
uint32_t wan_dev_save_cnctdev_pppcnct_cfg(int N, const wan_pppcnct_cfg* cfg);
uint32_t wan_dev_clr_cnctdev_pppcnct_cfg(int N);
uint32_t wan_dev_get_cnctdev_pppcnct_cfg(int N, wan_pppcnct_cfg* cfg);
uint32_t wan_dev_query_cnctdev_pppcnct_info(int N, wan_pppcnct_info* info);
uint32_t wan_dev_query_cnctdev_pppcnct_stat(int N, wan_xxcnct_stats* stats);

// Polling and the change event.
int wan_if_scan(int N);
int wan_dev_cnctdev_state_update(int N, uint32_t* changes);
int wan_dev_cnctdev_state_update_notify(int N);

// Changes of single fields of a connection that is up.
uint32_t wan_xxcnct_enable_changed(int N, uint32_t Enable);
uint32_t wan_xxcnct_ipaddr_changed(int N, uint32_t ExternalIPAddress);
uint32_t wan_xxcnct_netmask_changed(int N, uint32_t SubnetMask);
uint32_t wan_xxcnct_gw_changed(int N, uint32_t DefaultGateway);
uint32_t wan_xxcnct_dns_changed(int N, uint32_t server, uint32_t which);
uint32_t wan_xxcnct_macaddr_changed(int N, const uint8_t* MACAddress);
uint32_t wan_xxcnct_username_changed(int N, const char* Username);
uint32_t wan_xxcnct_password_changed(int N, const char* Password);
uint32_t wan_xxcnct_vendorClassId_changed(int N, const char* VendorClassID);

// Copies a NUL-terminated text into a fixed field, bounded by its width.
template <size_t n>
void wan_copy_field(char (&dst)[n], const char* src)
{
    size_t i = 0;
    for (; src != nullptr && i + 1 < n && src[i] != '\0'; ++i) {
        dst[i] = src[i];
    }
    for (; i < n; ++i) {
        dst[i] = '\0';
    }
}

// Whether gateway is in address's subnet under mask.
inline bool wan_same_subnet(uint32_t address, uint32_t gateway, uint32_t mask)
{
    return ((address ^ gateway) & mask) == 0;
}

#endif
