#ifndef ZN_MANAGEMENT_SRC_KELTO_API_WAN_H
#define ZN_MANAGEMENT_SRC_KELTO_API_WAN_H

#include <cstdint>

#include "management/src/kelto_api.h"

// The WAN side of the gateway data model, LAN/WLAN and device information,
// over the midware tables 98 to 151. Records are byte arrays of the sizes
// below with little-endian fields at fixed offsets; the caller owns them.
//
// Indexes: WAN device 0-1, connection device 0-12, connection 0-1; any
// other gives -2 before a midware call.

constexpr uint32_t KELTO_WAN_COMMON_IF_RECORD = 300;
constexpr uint32_t KELTO_WAN_COMMON_IF_CONNECTION_RECORD = 512;
constexpr uint32_t KELTO_IP_CONNECTION_RECORD = 716;
constexpr uint32_t KELTO_IP_CONNECTION_STATUS_RECORD = 344;
constexpr uint32_t KELTO_PPP_CONNECTION_RECORD = 1168;
constexpr uint32_t KELTO_PPP_CONNECTION_STATUS_RECORD = 308;
// The PPP record's text that the table does not keep.
constexpr uint32_t KELTO_PPP_UNSTORED_TEXT = 508;
constexpr uint32_t KELTO_PPP_UNSTORED_TEXT_SIZE = 64;

constexpr uint32_t KELTO_WAN_DEVICE_MAX = 1;
constexpr uint32_t KELTO_WAN_CON_DEVICE_MAX = 12;
constexpr uint32_t KELTO_WAN_CONNECTION_MAX = 1;
constexpr kelto_api_ret_code KELTO_WAN_ERR_INDEX = -2;

// Row sizes of the IP and PPP configuration tables, the record at row
// offset 16.
constexpr uint32_t KELTO_IP_CONNECTION_ROW = 732;
constexpr uint32_t KELTO_PPP_CONNECTION_ROW = 1120;

// {device, connection device, connection index}.
struct kelto_index_triple {
    uint32_t device;
    uint32_t con_device;
    uint32_t index;
};

kelto_api_ret_code kelto_api_get_wan_voip_bind(uint32_t* binds, uint32_t mask);
kelto_api_ret_code kelto_api_set_wan_voip_bind(const uint32_t* binds, uint32_t mask);
kelto_api_ret_code kelto_api_get_wandevice_info(uint32_t device, uint32_t* value);
kelto_api_ret_code kelto_api_get_wandevice_com_if_cfg(uint32_t device, uint8_t* record);
kelto_api_ret_code kelto_api_set_wandevice_com_if_cfg(uint32_t device, const uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_get_wandevice_com_if_cfg_connection(uint32_t device, uint32_t connection,
                                                                 uint8_t* record);
kelto_api_ret_code kelto_api_get_wandevice_con_device(uint32_t device, uint32_t con_device, uint32_t* counts);
// Lists at most capacity entries; count says how many were written.
kelto_api_ret_code kelto_api_get_all_wandevice_con_device(uint32_t* devices, uint32_t* con_devices,
                                                          uint32_t* count, uint32_t capacity);
kelto_api_ret_code kelto_api_add_wandevice_con_device(uint32_t device, uint32_t* con_device);
kelto_api_ret_code kelto_api_delete_wandevice_con_device(uint32_t device, uint32_t con_device);
kelto_api_ret_code kelto_api_delete_wandevice_con_device_from_db(uint32_t device, uint32_t con_device);

kelto_api_ret_code kelto_api_get_ip_connection_cfg(uint32_t device, uint32_t con_device, uint32_t index,
                                                   uint8_t* record);
kelto_api_ret_code kelto_api_set_ip_connection_cfg(uint32_t device, uint32_t con_device, uint32_t index,
                                                   const uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_get_ip_connection_status(uint32_t device, uint32_t con_device, uint32_t index,
                                                      uint8_t* record);
// Lists at most capacity IP (PPP) connections from the saved-index table.
kelto_api_ret_code kelto_api_get_all_ip_connection_status(uint8_t* devices, uint8_t* con_devices, uint8_t* indexes,
                                                          uint32_t* count, uint32_t capacity);
kelto_api_ret_code kelto_api_add_ip_connection(uint32_t device, uint32_t con_device, uint32_t* index);
kelto_api_ret_code kelto_api_delete_ip_connection(uint32_t device, uint32_t con_device, uint32_t index);
kelto_api_ret_code kelto_api_delete_ip_connection_from_db(uint32_t device, uint32_t con_device, uint32_t index);
kelto_api_ret_code kelto_api_get_ip_connection_stats(uint32_t device, uint32_t con_device, uint32_t index,
                                                     uint32_t* counters);

kelto_api_ret_code kelto_api_get_ppp_connection_cfg(uint32_t device, uint32_t con_device, uint32_t index,
                                                    uint8_t* record);
kelto_api_ret_code kelto_api_set_ppp_connection_cfg(uint32_t device, uint32_t con_device, uint32_t index,
                                                    const uint8_t* record, uint32_t mask);
kelto_api_ret_code kelto_api_get_ppp_connection_status(uint32_t device, uint32_t con_device, uint32_t index,
                                                       uint8_t* record);
kelto_api_ret_code kelto_api_get_all_ppp_connection_status(uint8_t* devices, uint8_t* con_devices, uint8_t* indexes,
                                                           uint32_t* count, uint32_t capacity);
kelto_api_ret_code kelto_api_add_ppp_connection(uint32_t device, uint32_t con_device, uint32_t* index);
kelto_api_ret_code kelto_api_delete_ppp_connection(uint32_t device, uint32_t con_device, uint32_t index);
kelto_api_ret_code kelto_api_delete_ppp_connection_from_db(uint32_t device, uint32_t con_device, uint32_t index);
kelto_api_ret_code kelto_api_get_ppp_connection_stats(uint32_t device, uint32_t con_device, uint32_t index,
                                                      uint32_t* counters);

kelto_api_ret_code kelto_api_get_epon_link_cfg(uint32_t device, uint32_t con_device, uint32_t* link);
kelto_api_ret_code kelto_api_set_epon_link_cfg(uint32_t device, uint32_t con_device, const uint32_t* link,
                                               uint32_t mask);
kelto_api_ret_code kelto_api_get_epon_if_cfg(uint32_t device, uint32_t* values);
kelto_api_ret_code kelto_api_get_epon_if_cfg_stats(uint32_t device, uint32_t* counters);

// Between a PPP record and the stored part of its row (the row's head
// untouched).
void kelto_ppp_record_to_row(const uint8_t* record, uint8_t* row);
void kelto_ppp_row_to_record(const uint8_t* row, uint8_t* record);

#endif
