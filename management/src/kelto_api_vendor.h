#ifndef ZN_MANAGEMENT_SRC_KELTO_API_VENDOR_H
#define ZN_MANAGEMENT_SRC_KELTO_API_VENDOR_H

#include <cstddef>
#include <cstdint>

#include "management/src/kelto_api.h"

// The unit itself: identity, capabilities, up time, restore and reset, MAC
// aging, management interfaces, TR-069 start-up parameters, LOID data,
// software images, accounts, serial numbers, OMCI flag and position text.
// Records are the handlers' own; texts are NUL-padded and need not be
// terminated at full width. Byte-packed records are byte arrays with the
// offsets below (integers little-endian).

struct kelto_serial_number {
    char vendor_id[4];
    char model[4];
    uint8_t pon_mac[6];
    char hw_version[12];
    char sw_version[16];
    uint8_t reserved[2];
};
static_assert(sizeof(kelto_serial_number) == 44 && offsetof(kelto_serial_number, model) == 4 &&
              offsetof(kelto_serial_number, pon_mac) == 8 && offsetof(kelto_serial_number, hw_version) == 14 &&
              offsetof(kelto_serial_number, sw_version) == 26);

// Length byte (4) at 0, the version most significant byte first at 1-4.
struct kelto_firmware_version {
    uint8_t bytes[8];
};
static_assert(sizeof(kelto_firmware_version) == 8);

struct kelto_chipset {
    char chip_id[2];
    uint16_t chip_model;
    uint32_t chip_revision;
    uint8_t year;  // year - 2000
    uint8_t month;
    uint8_t day;
    uint8_t reserved;
};
static_assert(sizeof(kelto_chipset) == 12 && offsetof(kelto_chipset, chip_model) == 2 &&
              offsetof(kelto_chipset, chip_revision) == 4 && offsetof(kelto_chipset, year) == 8 &&
              offsetof(kelto_chipset, month) == 9 && offsetof(kelto_chipset, day) == 10);

// Service flags at 0, GE count at 1, GE bitmap at 9 (5-8 zero), FE count at
// 13, FE bitmap at 21 (17-20 zero), then one byte each from 25: POTS, E1,
// upstream queues, per port, downstream queues, per port, battery backup.
struct kelto_capabilities {
    uint8_t bytes[32];
};
static_assert(sizeof(kelto_capabilities) == 32);

// ONU type u32 at 0, LLID count at 4, optical protection u32 at 5, PON port
// count at 9, slot at 10, port-type count at 11, port-type entries {u32
// type, u16 count} from 12, battery backup at 132.
struct kelto_capabilities_plus {
    uint8_t bytes[136];
};
static_assert(sizeof(kelto_capabilities_plus) == 136);

struct kelto_capabilities_plus_3 {
    uint32_t ipv6_support;
    uint32_t power_control;
};

struct kelto_if_info {
    uint32_t address;
    uint32_t netmask;
    uint32_t gateway;
    uint8_t mac[6];
    uint8_t reserved[2];
};
static_assert(sizeof(kelto_if_info) == 20 && offsetof(kelto_if_info, netmask) == 4 &&
              offsetof(kelto_if_info, gateway) == 8 && offsetof(kelto_if_info, mac) == 12);

struct kelto_loid_auth {
    char loid[24];
    char password[12];
};
static_assert(sizeof(kelto_loid_auth) == 36 && offsetof(kelto_loid_auth, password) == 24);

// Operation flag at 0, the serial-number fields from 4 (vendor id 4, model
// 8, PON MAC 12, hardware version 18, software version 30); the MAC-set
// command text after them is not used here.
struct kelto_ctc_serial_number {
    uint8_t bytes[176];
};
static_assert(sizeof(kelto_ctc_serial_number) == 176);

struct kelto_web_account {
    char user_name[128];
    char password[128];
    uint32_t type;
};
static_assert(sizeof(kelto_web_account) == 260 && offsetof(kelto_web_account, password) == 128 &&
              offsetof(kelto_web_account, type) == 256);

struct kelto_telecom_account {
    uint32_t flag;
    char password[256];
    char user_name[256];
};
static_assert(sizeof(kelto_telecom_account) == 516);

struct kelto_gpon_sn {
    char serial_number[32];
    char password[32];
};
static_assert(sizeof(kelto_gpon_sn) == 64 && offsetof(kelto_gpon_sn, password) == 32);

struct kelto_onu_position {
    char position[128];
};
static_assert(sizeof(kelto_onu_position) == 128);

constexpr size_t KELTO_TR069_INIT_PARA_SIZE = 2356;
struct kelto_tr069_init_para {
    uint8_t bytes[KELTO_TR069_INIT_PARA_SIZE];
};

kelto_api_ret_code kelto_api_get_serial_number(kelto_serial_number* out);
kelto_api_ret_code kelto_api_set_serial_number(const kelto_serial_number* in);
kelto_api_ret_code kelto_api_get_firmware_version(kelto_firmware_version* out);
kelto_api_ret_code kelto_api_get_chipset_id(kelto_chipset* out);
kelto_api_ret_code kelto_api_get_capabilities(kelto_capabilities* out);
kelto_api_ret_code kelto_api_get_capabilities_plus(kelto_capabilities_plus* out);
kelto_api_ret_code kelto_api_get_capabilities_plus_3(kelto_capabilities_plus_3* out);
kelto_api_ret_code kelto_api_get_onu_uptime(uint32_t* out);
kelto_api_ret_code kelto_api_restore_onu(uint16_t value);
kelto_api_ret_code kelto_api_reset_onu();
kelto_api_ret_code kelto_api_get_mac_aging_time(uint32_t* out);
kelto_api_ret_code kelto_api_set_mac_aging_time(const uint32_t* in);
kelto_api_ret_code kelto_api_clear_dynamic_mac();
kelto_api_ret_code kelto_api_get_mac_address(uint8_t* mac, uint32_t if_index);
kelto_api_ret_code kelto_api_get_if_info(kelto_if_info* out, uint32_t if_index);
kelto_api_ret_code kelto_api_set_eth_interface(const kelto_if_info* in, uint32_t if_index);
kelto_api_ret_code kelto_api_tr069_initialization_para_set(const kelto_tr069_init_para* in, uint32_t mask);
kelto_api_ret_code kelto_api_tr069_initialization_para_get(kelto_tr069_init_para* out);
kelto_api_ret_code kelto_api_get_entry_count(int32_t table_id, uint32_t* count);
kelto_api_ret_code kelto_api_get_auth_loid(kelto_loid_auth* out);
kelto_api_ret_code kelto_api_add_auth_loid_data(const kelto_loid_auth* in);
kelto_api_ret_code kelto_api_sw_update(uint8_t image_id, const char* file_name);
kelto_api_ret_code kelto_api_sw_update_state_get(uint32_t* out);
kelto_api_ret_code kelto_api_image_active(uint8_t image_id);
kelto_api_ret_code kelto_api_get_active_image(uint8_t* out);
kelto_api_ret_code kelto_api_image_commit(uint8_t image_id);
kelto_api_ret_code kelto_api_get_image_number(uint8_t* out);
kelto_api_ret_code kelto_api_set_igd_deviceinfo_telecomact(const kelto_telecom_account* in);
kelto_api_ret_code kelto_api_get_igd_deviceinfo_telecomact(kelto_telecom_account* out);
kelto_api_ret_code kelto_api_set_web_account(const kelto_web_account* in);
kelto_api_ret_code kelto_api_get_web_account(kelto_web_account* inout);
kelto_api_ret_code kelto_api_vendor_get_ctc_serial_number(kelto_ctc_serial_number* out);
kelto_api_ret_code kelto_api_vendor_set_ctc_serial_number(const kelto_ctc_serial_number* in);
kelto_api_ret_code kelto_api_get_gpon_sn_num(kelto_gpon_sn* out);
kelto_api_ret_code kelto_api_set_gpon_sn_num(const kelto_gpon_sn* in);
kelto_api_ret_code kelto_api_get_gpon_omci_flag(uint32_t* out);
kelto_api_ret_code kelto_api_set_gpon_omci_flag(const uint32_t* in);
kelto_api_ret_code kelto_api_vendor_get_onu_position_info(kelto_onu_position* out);
kelto_api_ret_code kelto_api_vendor_set_onu_position_info(const kelto_onu_position* in);

// Three operations of the file that take nothing, do nothing and return 0.
kelto_api_ret_code kelto_api_vendor_noop_a();
kelto_api_ret_code kelto_api_vendor_noop_b();
kelto_api_ret_code kelto_api_vendor_noop_c();

#endif
