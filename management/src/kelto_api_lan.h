#ifndef ZN_MANAGEMENT_SRC_KELTO_API_LAN_H
#define ZN_MANAGEMENT_SRC_KELTO_API_LAN_H

#include <cstdint>

#include "management/src/kelto_api.h"

// LAN device, WLAN configuration, gateway summary, DeviceInfo, the IPTV
// service and the DeviceInfo user information (tied to the LOID table 33).
// Records are byte arrays of these sizes, little-endian fields; masks as the
// rows' column bits. No handler checks an index.

constexpr uint32_t KELTO_LANDEVICE_RECORD = 12;
constexpr uint32_t KELTO_WLAN_R_RECORD = 344;
constexpr uint32_t KELTO_WLAN_W_1_RECORD = 168;
constexpr uint32_t KELTO_WLAN_W_2_RECORD = 344;
constexpr uint32_t KELTO_IGD_RECORD = 1032;
constexpr uint32_t KELTO_DEVICEINFO_RECORD = 2040;
constexpr uint32_t KELTO_IPTV_RECORD = 8;
constexpr uint32_t KELTO_USERINFO_RECORD = 528;

kelto_api_ret_code kelto_api_get_landevice(uint32_t lan, uint8_t* record);
kelto_api_ret_code kelto_api_get_landevice_wlan_r(uint32_t lan, uint32_t wlan, uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_get_landevice_wlancfg_w_1(uint32_t lan, uint32_t wlan, uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_set_landevice_wlancfg_w_1(uint32_t lan, uint32_t wlan, const uint8_t* record,
                                                       uint32_t mask);
kelto_api_ret_code kelto_api_get_landevice_wlancfg_w_2(uint32_t lan, uint32_t wlan, uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_set_landevice_wlancfg_w_2(uint32_t lan, uint32_t wlan, const uint8_t* record,
                                                       uint32_t mask);
kelto_api_ret_code kelto_api_get_internetgatewaydevice_info(uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_get_internetgatewaydevice_deviceinfo(uint8_t* record, uint32_t mask);
// Writes live; with formatHgu 0 under its bit, marks the database for
// saving.
kelto_api_ret_code kelto_api_set_internetgatewaydevice_deviceinfo(const uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_get_service_x_ctcom_iptv(uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_set_service_x_ctcom_iptv(const uint8_t* record, uint32_t mask);
// The username and userId fields carry the LOID and its password.
kelto_api_ret_code kelto_api_get_deviceinfo_userinfo(uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_set_deviceinfo_userinfo(const uint8_t* record, uint32_t mask);

#endif
