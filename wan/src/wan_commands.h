#ifndef ZN_WAN_SRC_WAN_COMMANDS_H
#define ZN_WAN_SRC_WAN_COMMANDS_H

#include <cstdint>

#include "wan/src/wan_records.h"

// The operations behind API commands 1 to 19: the common interface, object
// paths, the EPON link, IP and PPP connections, and the search for the
// connection that carries TR-069 or VoIP. Callers hold the semaphore.

uint32_t wan_dev_commif_cfg_set(const wan_commif_cfg* cfg);
uint32_t wan_dev_commif_cfg_get(wan_commif_cfg* out);
uint32_t wan_dev_commif_info_query(wan_commif_info* out);
uint32_t wan_dev_cnctdev_path_query(int N, wan_cnctdev_path* out);
uint32_t wan_dev_cnctdev_eponlink_cfg_set(int N, const wan_eponlink_cfg* cfg);
uint32_t wan_dev_cnctdev_eponlink_cfg_get(int N, wan_eponlink_cfg* out);
uint32_t wan_dev_cnctdev_eponlink_cfg_clr(int N);
uint32_t wan_dev_cnctdev_ipcnct_cfg_set(int N, const wan_ipcnct_cfg* cfg);
uint32_t wan_dev_cnctdev_ipcnct_cfg_get(int N, wan_ipcnct_cfg* out);
uint32_t wan_dev_cnctdev_ipcnct_cfg_clr(int N);
uint32_t wan_dev_cnctdev_ipcnct_info_query(int N, wan_ipcnct_info* out);
uint32_t wan_dev_cnctdev_ipcnct_stat_query(int N, wan_xxcnct_stats* out);
uint32_t wan_dev_cnctdev_pppcnct_cfg_set(int N, const wan_pppcnct_cfg* cfg);
uint32_t wan_dev_cnctdev_pppcnct_cfg_get(int N, wan_pppcnct_cfg* out);
uint32_t wan_dev_cnctdev_pppcnct_cfg_clr(int N);
uint32_t wan_dev_cnctdev_pppcnct_info_query(int N, wan_pppcnct_info* out);
uint32_t wan_dev_cnctdev_pppcnct_stat_query(int N, wan_xxcnct_stats* out);
uint32_t wan_dev_cnctdev_svc_query(uint32_t command, wan_cnct_info* out);

#endif
