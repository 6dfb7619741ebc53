#ifndef ZN_MANAGEMENT_SRC_KELTO_CWMP_CONVERT_H
#define ZN_MANAGEMENT_SRC_KELTO_CWMP_CONVERT_H

#include <cstdint>

// Converters between the flat CWMP record of an object (the 4096-byte
// entry of the access by table id) and the handlers' keys and records.
// A get converter fills the entry's data fields in place (0) or leaves the
// entry as it came (-1, the handler failed); a set converter gives the set
// handler's result, -1 for a value out of range and -2 for a bitmap it
// refuses; list converters write the instances' keys from the start of the
// 4096-byte output area.

constexpr uint32_t KELTO_CWMP_ENTRY_SIZE = 4096;

typedef int32_t (*KeltoCwmpGet)(uint8_t* entry, int32_t arg);
typedef int32_t (*KeltoCwmpSet)(const uint8_t* entry, uint32_t bitmap);
typedef int32_t (*KeltoCwmpList)(uint8_t* out);
typedef int32_t (*KeltoCwmpEntryOp)(uint8_t* entry);

// Get converters.
int32_t kelto_get_landevice(uint8_t* entry, int32_t arg);
int32_t kelto_get_landevice_wlan_r(uint8_t* entry, int32_t arg);
int32_t kelto_get_landevice_wlancfg_w_1(uint8_t* entry, int32_t arg);
int32_t kelto_get_landevice_wlancfg_w_2(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_igd_info(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_deviceinfo(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_wan_voip_bind(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_com_if_cfg(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_com_if_cfg_connection(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_con_device(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_epon_link_cfg(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_ip_connection_cfg(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_ip_connection_status(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_ip_connection_stats(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_ppp_connection_cfg(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_ppp_connection_status(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_ppp_connection_stats(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_epon_if_cfg(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_epon_if_cfg_stats(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_iptv(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_userinfo(uint8_t* entry, int32_t arg);
int32_t kelto_cwmp_get_tr069_init_para(uint8_t* entry, int32_t arg);
// Prints "Failed to kelto_api_get_igd_deviceinfo_telecomact." on failure.
int32_t kelto_cwmp_get_telecom_account(uint8_t* entry, int32_t arg);

// Set converters.
int32_t kelto_set_landevice_wlancfg_w_1(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_set_landevice_wlancfg_w_2(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_set_deviceinfo(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_set_wan_voip_bind(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_set_com_if_cfg(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_epon_link_cfg_set(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_set_ip_connection_cfg(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_set_ppp_connection_cfg(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_set_iptv(const uint8_t* entry, uint32_t bitmap);
// Also applies the pending WAN changes when the result field is set to 1.
int32_t kelto_cwmp_set_userinfo(const uint8_t* entry, uint32_t bitmap);
// Its result goes back to the requester as it is.
int32_t kelto_cwmp_set_tr069_init_para(const uint8_t* entry, uint32_t bitmap);
int32_t kelto_cwmp_set_telecom_account(const uint8_t* entry, uint32_t bitmap);

// List converters.
int32_t kelto_cwmp_list_con_device(uint8_t* out);
int32_t kelto_cwmp_list_ip_connection(uint8_t* out);
int32_t kelto_cwmp_list_ppp_connection(uint8_t* out);

// Add, delete and delete-from-database converters.
int32_t kelto_cwmp_add_con_device(uint8_t* entry);
int32_t kelto_cwmp_delete_con_device(uint8_t* entry);
int32_t kelto_cwmp_delete_con_device_from_db(uint8_t* entry);
int32_t kelto_cwmp_add_ip_connection(uint8_t* entry);
int32_t kelto_cwmp_delete_ip_connection(uint8_t* entry);
int32_t kelto_cwmp_delete_ip_connection_from_db(uint8_t* entry);
int32_t kelto_cwmp_add_ppp_connection(uint8_t* entry);
int32_t kelto_cwmp_delete_ppp_connection(uint8_t* entry);
int32_t kelto_cwmp_delete_ppp_connection_from_db(uint8_t* entry);

#endif
