/*
 * Describes each request id of the kelto endpoint as a table entry: its name, the request fields,
 * the fixed reply length, the reply fields and the adapter that serves it. Field lists give
 * offset, width and kind within the request buffer or the reply record. Compile-time checks tie
 * these layouts to the reply limit, the 8192-byte request and the handlers' record sizes.
 * keltoMessageFind turns an id into its entry for the dispatcher, and keltoMessageField and
 * keltoFieldLoad let other code look a field up by name and read its numeric value from a buffer.
 */
#include "management/src/kelto_messages.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "management/src/kelto_adapters.h"
#include "management/src/kelto_adapters_cwmp.h"
#include "management/src/kelto_adapters_pon.h"
#include "management/src/kelto_adapters_dev.h"
#include "management/src/kelto_api_eth.h"
#include "management/src/kelto_api_pon.h"
#include "management/src/kelto_api_vendor.h"
#include "platform/pfbytes.h"

namespace {

using K = KeltoFieldKind;

// Arrays cannot have zero length, so NONE holds one placeholder field only to give NO_FIELDS
// something to point at.
constexpr KeltoField NONE[] = {{"", 0, 0, K::bytes, false}};
// With a length of 0, loops over this span run no times, layoutsSound checks nothing for it, and
// keltoMessageField never finds a match in it.
constexpr std::span<const KeltoField> NO_FIELDS(NONE, 0);

// Requests.
constexpr KeltoField PORT[] = {{"port", 0, 4, K::u32, false}};
// Request offsets count from the start of the request buffer: the port word fills bytes 0-3 and
// the value word fills 4-7.
constexpr KeltoField PORT_VALUE[] = {{"port", 0, 4, K::u32, false}, {"value", 4, 4, K::u32, false}};
// The record follows the port word directly, and the spans check below starts at the second field,
// so these 12 bytes must equal sizeof(kelto_ds_rate_limit) exactly.
constexpr KeltoField PORT_DS_RATE[] = {{"port", 0, 4, K::u32, false}, {"ds_rate_limit", 4, 12, K::bytes, false}};
constexpr KeltoField PORT_US_POLICING[] = {{"port", 0, 4, K::u32, false},
                                           {"us_policing", 4, 16, K::bytes, false}};
constexpr KeltoField PORT_MAC[] = {{"port", 0, 4, K::u32, false}, {"mac", 4, 6, K::bytes, false}};
// Unlike PORT, the port here is a single byte at offset 0.
constexpr KeltoField PORT_BYTE[] = {{"port", 0, 1, K::u8, false}};
// The statistics record starts at 8, not 4, so bytes 4-7 belong to no field; measured from its own
// offset it covers 8 to 192, which is 184 bytes.
constexpr KeltoField PORT_STAT[] = {{"port", 0, 4, K::u32, false}, {"eth_port_stat", 8, 184, K::bytes, false}};
constexpr KeltoField UNUSED_WORD[] = {{"unused", 0, 4, K::u32, false}};
constexpr KeltoField IF_INDEX[] = {{"if_index", 0, 4, K::u32, false}};
// The record comes first and the index follows at 20. Only the first field's width is compared
// with the record size below, because the extent from field 0 would also count the index and give
// 24.
constexpr KeltoField IF_INFO_INDEX[] = {{"if_info", 0, 20, K::bytes, false}, {"if_index", 20, 4, K::u32, false}};
constexpr KeltoField SERIAL_NUMBER[] = {{"serial_number", 0, 44, K::bytes, false}};
constexpr KeltoField CTC_SERIAL_NUMBER[] = {{"ctc_serial_number", 0, 176, K::bytes, false}};
// Two text fields, at 0-23 and 24-35, together cover one 36-byte kelto_loid_auth. The password is
// marked secret by the last member, as every password field in these tables is.
constexpr KeltoField LOID_AUTH[] = {{"loid", 0, 24, K::text, false}, {"password", 24, 12, K::text, true}};
// A two-byte value read as u16, matching keltoAdaptSetValue<uint16_t> for kelto_api_restore_onu.
constexpr KeltoField U16_VALUE[] = {{"value", 0, 2, K::u16, false}};
constexpr KeltoField AGING_TIME[] = {{"aging_time", 0, 4, K::u32, false}};
// CWMP entries carry passwords (PPP, TR-069 parameters, telecom account):
// they never reach a trace.
constexpr KeltoField CWMP_ENTRY_REQ[] = {{"table_id", 0, 4, K::u32, false},
                                        {"arg", 4, 4, K::i32, false},
                                        {"entry", 8, 4096, K::bytes, true},
                                        {"len", 4104, 4, K::u32, false}};
// The same entry without the arg word: the entry starts at 4 and len at 4100, where CWMP_ENTRY_REQ
// has them at 8 and 4104.
constexpr KeltoField CWMP_ENTRY[] = {{"table_id", 0, 4, K::u32, false},
                                     {"entry", 4, 4096, K::bytes, true},
                                     {"len", 4100, 4, K::u32, false}};
// The first two fields of CWMP_ENTRY_REQ on their own: table_id, then a signed arg.
constexpr KeltoField TABLE_ARG[] = {{"table_id", 0, 4, K::u32, false}, {"arg", 4, 4, K::i32, false}};
constexpr KeltoField TABLE_ID[] = {{"table_id", 0, 4, K::u32, false}};
// Kind i32, so keltoFieldLoad sign-extends a negative value instead of reading it as a large
// unsigned one.
constexpr KeltoField SIGNAL_VALUE[] = {{"value", 0, 4, K::i32, false}};
constexpr KeltoField PON_STATISTICS[] = {{"pon_statistics", 0, 104, K::bytes, false}};
// One byte, matching the uint8_t that keltoAdaptSetValue passes to image_active and image_commit.
constexpr KeltoField IMAGE_ID[] = {{"image_id", 0, 1, K::u8, false}};
// The file name fills bytes 1-8191, ending exactly at the 8192-byte request limit that
// layoutsSound allows.
constexpr KeltoField IMAGE_FILE[] = {{"image_id", 0, 1, K::u8, false}, {"file_name", 1, 8191, K::text, false}};
// User name at 0-127, password at 128-255 and the type word at 256-259 give 260 bytes, the size of
// kelto_web_account. The get message uses this as its request too.
constexpr KeltoField WEB_ACCOUNT[] = {{"user_name", 0, 128, K::text, false},
                                      {"password", 128, 128, K::text, true},
                                      {"type", 256, 4, K::u32, false}};
constexpr KeltoField GPON_SN[] = {{"serial_number", 0, 32, K::text, false}, {"password", 32, 32, K::text, true}};
constexpr KeltoField OMCI_FLAG[] = {{"flag", 0, 4, K::u32, false}};
constexpr KeltoField POSITION[] = {{"position", 0, 128, K::text, false}};

// Replies: the result word at 0, then these.
constexpr KeltoField OUT_U32[] = {{"value", 4, 4, K::u32, false}};
// Reply offsets count from the start of the reply record, whose first four bytes carry the
// adapter's result, so every reply field starts at 4 or later. This one fills bytes 4-19 of the
// 20-byte reply.
constexpr KeltoField OUT_US_POLICING[] = {{"us_policing", 4, 16, K::bytes, false}};
constexpr KeltoField OUT_DS_RATE[] = {{"ds_rate_limit", 4, 12, K::bytes, false}};
constexpr KeltoField OUT_SERIAL_NUMBER[] = {{"serial_number", 4, 44, K::bytes, false}};
constexpr KeltoField OUT_FIRMWARE[] = {{"firmware_version", 4, 8, K::bytes, false}};
constexpr KeltoField OUT_CHIPSET[] = {{"chipset", 4, 12, K::bytes, false}};
constexpr KeltoField OUT_IF_INFO[] = {{"if_info", 4, 20, K::bytes, false}};
constexpr KeltoField OUT_MAC[] = {{"mac", 4, 6, K::bytes, false}};
constexpr KeltoField OUT_CTC_SERIAL_NUMBER[] = {{"ctc_serial_number", 4, 176, K::bytes, false}};
// LOID_AUTH moved past the result word: the loid sits at 4-27 and the password at 28-39, ending at
// the 40-byte reply length.
constexpr KeltoField OUT_LOID_AUTH[] = {{"loid", 4, 24, K::text, false}, {"password", 28, 12, K::text, true}};
constexpr KeltoField OUT_CAPABILITIES[] = {{"capabilities", 4, 32, K::bytes, false}};
constexpr KeltoField OUT_CAPABILITIES_PLUS[] = {{"capabilities_plus", 4, 136, K::bytes, false}};
constexpr KeltoField OUT_OPTICAL[] = {{"optical_diagnosis", 4, 10, K::bytes, false}};
constexpr KeltoField OUT_FLAG[] = {{"flag", 4, 1, K::u8, false}};
// The index sits at 6-7 and the MAC at 8-13, so bytes 4-5 and 14-15 of the 16-byte reply lie in no
// field.
constexpr KeltoField OUT_PORT_MAC[] = {{"index", 6, 2, K::u16, false}, {"mac", 8, 6, K::bytes, false}};
constexpr KeltoField OUT_ZERO_BLOCK[] = {{"zero_block", 4, 112, K::bytes, false}};
// The counter block starts at 8, leaving bytes 4-7 outside any field, and ends at 112, the reply
// length of its message.
constexpr KeltoField OUT_COUNTERS_13[] = {{"counters", 8, 104, K::bytes, false}};
constexpr KeltoField OUT_COUNTERS_10[] = {{"counters", 8, 80, K::bytes, false}};
// The two blocks abut, at 8-111 and 112-191, filling the 192-byte reply.
constexpr KeltoField OUT_COUNTERS_PAIR[] = {{"counters_13", 8, 104, K::bytes, false},
                                           {"counters_10", 112, 80, K::bytes, false}};
// The entry fills bytes 4-4099 of the 4100-byte reply and is secret, like the entry in the
// request.
constexpr KeltoField OUT_ENTRY[] = {{"entry", 4, 4096, K::bytes, true}};
constexpr KeltoField OUT_INSTANCES[] = {{"instances", 4, 4096, K::bytes, false}};
// The count fills bytes 4-7 of the 8-byte reply.
constexpr KeltoField OUT_COUNT[] = {{"count", 4, 4, K::u32, false}};
// The list ends at 4104, so the build passing layoutsSound for kelto_api_get_all_mac means
// KELTO_REPLY_MAX is at least 4104.
constexpr KeltoField OUT_MAC_LIST[] = {{"count", 4, 4, K::u32, false}, {"entries", 8, 4096, K::bytes, false}};
// The same 184-byte record as in PORT_STAT, at the same offset 8.
constexpr KeltoField OUT_ETH_PORT_STAT[] = {{"eth_port_stat", 8, 184, K::bytes, false}};
constexpr KeltoField OUT_PON_STATISTICS[] = {{"pon_statistics", 8, 104, K::bytes, false}};
// WEB_ACCOUNT moved by 4, so it ends at 264, the reply length of kelto_api_get_web_account.
constexpr KeltoField OUT_WEB_ACCOUNT[] = {{"user_name", 4, 128, K::text, false},
                                          {"password", 132, 128, K::text, true},
                                          {"type", 260, 4, K::u32, false}};
constexpr KeltoField OUT_GPON_SN[] = {{"serial_number", 4, 32, K::text, false},
                                      {"password", 36, 32, K::text, true}};
constexpr KeltoField OUT_POSITION[] = {{"position", 4, 128, K::text, false}};

// A reply length of 0: the dispatcher still runs the adapter but returns before storing the result
// or sending anything, so the caller gets no answer.
constexpr uint32_t ONE_WAY = 0;

// An entry's position in this table is its request id, so inserting, removing or reordering
// entries renumbers every later id. Several ids share one adapter, such as
// kelto_api_get_zero_output for four different reply lengths; the dispatcher passes each adapter
// its own entry, so the adapter can use that entry's replyLength. Where the reply length exceeds
// the reply fields, as in the 260-byte flag replies, bytes the adapter leaves alone go out as the
// dispatcher zeroed them.
constexpr std::array<KeltoMessage, KELTO_MESSAGE_COUNT> MESSAGES = {{
    {"kelto_api_set_ethernet_port_ds_rate_limiting", PORT_DS_RATE, 4, NO_FIELDS,
     keltoAdaptPortSetRecord<kelto_ds_rate_limit, kelto_api_set_ethernet_port_ds_rate_limiting>},
    {"kelto_api_set_auto_negotiation_restart_auto_config", PORT, 4, NO_FIELDS, kelto_adapter_restart_auto_config},
    {"kelto_api_get_phy_admin_state", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_phy_admin_state>},
    {"kelto_api_get_auto_negotiation_admin_state", PORT, 8, OUT_U32,
     keltoAdaptPortGet<kelto_api_get_auto_negotiation_admin_state>},
    {"kelto_api_get_ethernet_port_pause", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_ethernet_port_pause>},
    {"kelto_api_set_ethernet_port_up_policing", PORT_US_POLICING, 4, NO_FIELDS,
     keltoAdaptPortSetRecord<kelto_us_policing, kelto_api_set_ethernet_port_up_policing>},
    {"kelto_api_get_ethernet_port_up_policing", PORT, 20, OUT_US_POLICING,
     keltoAdaptPortGetRecord<kelto_us_policing, kelto_api_get_ethernet_port_up_policing>},
    {"kelto_api_get_ethernet_port_ds_rate_limiting", PORT, 16, OUT_DS_RATE,
     keltoAdaptPortGetRecord<kelto_ds_rate_limit, kelto_api_get_ethernet_port_ds_rate_limiting>},
    {"kelto_api_get_ethernet_link_state", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_ethernet_link_state>},
    {"kelto_api_set_phy_admin_control", PORT_VALUE, 4, NO_FIELDS, keltoAdaptPortSet<kelto_api_set_phy_admin_control>},
    {"kelto_api_set_auto_negotiation_admin_control", PORT_VALUE, 4, NO_FIELDS,
     keltoAdaptPortSet<kelto_api_set_auto_negotiation_admin_control>},
    {"kelto_api_set_ethernet_port_pause", PORT_VALUE, 4, NO_FIELDS,
     keltoAdaptPortSet<kelto_api_set_ethernet_port_pause>},
    {"kelto_api_get_serial_number", NO_FIELDS, 48, OUT_SERIAL_NUMBER,
     keltoAdaptGetRecord<kelto_serial_number, kelto_api_get_serial_number>},
    {"kelto_api_get_firmware_version", NO_FIELDS, 12, OUT_FIRMWARE,
     keltoAdaptGetRecord<kelto_firmware_version, kelto_api_get_firmware_version>},
    {"kelto_api_get_chipset_id", NO_FIELDS, 16, OUT_CHIPSET,
     keltoAdaptGetRecord<kelto_chipset, kelto_api_get_chipset_id>},
    {"kelto_api_get_if_info", IF_INDEX, 24, OUT_IF_INFO, keltoAdaptGetIndexed<kelto_if_info, kelto_api_get_if_info>},
    {"kelto_api_set_eth_interface", IF_INFO_INDEX, 4, NO_FIELDS, kelto_adapter_set_eth_interface},
    {"kelto_api_get_mac_address", IF_INDEX, 12, OUT_MAC, kelto_adapter_get_mac_address},
    {"kelto_api_get_onu_uptime", NO_FIELDS, 8, OUT_U32, keltoAdaptGetValue<uint32_t, kelto_api_get_onu_uptime>},
    {"kelto_api_set_serial_number", SERIAL_NUMBER, 4, NO_FIELDS,
     keltoAdaptSetRecord<kelto_serial_number, kelto_api_set_serial_number>},
    {"kelto_api_vendor_get_ctc_serial_number", NO_FIELDS, 180, OUT_CTC_SERIAL_NUMBER,
     keltoAdaptGetRecord<kelto_ctc_serial_number, kelto_api_vendor_get_ctc_serial_number>},
    {"kelto_api_vendor_set_ctc_serial_number", CTC_SERIAL_NUMBER, 4, NO_FIELDS,
     keltoAdaptSetRecord<kelto_ctc_serial_number, kelto_api_vendor_set_ctc_serial_number>},
    {"kelto_api_get_const_one", NO_FIELDS, 8, NO_FIELDS, kelto_api_get_const_one},
    {"kelto_api_add_auth_loid_data", LOID_AUTH, 4, NO_FIELDS,
     keltoAdaptSetRecord<kelto_loid_auth, kelto_api_add_auth_loid_data>},
    {"kelto_api_get_auth_loid", NO_FIELDS, 40, OUT_LOID_AUTH,
     keltoAdaptGetRecord<kelto_loid_auth, kelto_api_get_auth_loid>},
    {"kelto_api_get_capabilities", NO_FIELDS, 36, OUT_CAPABILITIES,
     keltoAdaptGetRecord<kelto_capabilities, kelto_api_get_capabilities>},
    {"kelto_api_get_capabilities_plus", NO_FIELDS, 140, OUT_CAPABILITIES_PLUS,
     keltoAdaptGetRecord<kelto_capabilities_plus, kelto_api_get_capabilities_plus>},
    {"kelto_api_get_optical_transceiver_diagnosis", NO_FIELDS, 16, OUT_OPTICAL, kelto_adapter_optical_diagnosis},
    {"kelto_api_pon_get_fec_mode", NO_FIELDS, 8, OUT_U32, kelto_adapter_pon_get_fec_mode},
    {"kelto_api_pon_get_const_two", NO_FIELDS, 8, OUT_U32, kelto_adapter_pon_get_const_two},
    {"kelto_api_reset_onu", NO_FIELDS, 4, NO_FIELDS, keltoAdaptCall<kelto_api_reset_onu>},
    {"kelto_api_restore_onu", U16_VALUE, 4, NO_FIELDS, keltoAdaptSetValue<uint16_t, kelto_api_restore_onu>},
    {"kelto_api_clear_dynamic_mac", NO_FIELDS, 4, NO_FIELDS, keltoAdaptCall<kelto_api_clear_dynamic_mac>},
    {"kelto_api_set_port_duplex_mode", PORT_VALUE, 4, NO_FIELDS, keltoAdaptPortSet<kelto_api_set_port_duplex_mode>},
    {"kelto_api_get_port_duplex_mode", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_port_duplex_mode>},
    {"kelto_api_port_speed_set", PORT_VALUE, 4, NO_FIELDS, keltoAdaptPortSet<kelto_api_port_speed_set>},
    {"kelto_api_get_port_speed_mode", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_port_speed_mode>},
    {"kelto_api_set_port_isolation_admin", PORT_VALUE, 4, NO_FIELDS,
     keltoAdaptPortSet<kelto_api_set_port_isolation_admin>},
    {"kelto_api_get_port_isolation", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_port_isolation>},
    {"kelto_api_get_port_const_flag_a", PORT, 260, OUT_FLAG, kelto_api_get_port_const_flag_a},
    {"kelto_api_get_port_const_flag_b", PORT, 260, OUT_FLAG, kelto_api_get_port_const_flag_b},
    {"kelto_api_set_port_learning_status", PORT_VALUE, 4, NO_FIELDS,
     keltoAdaptPortSet<kelto_api_set_port_learning_status>},
    {"kelto_api_get_port_learning_status", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_port_learning_status>},
    {"kelto_api_set_port_mac_learning_num", PORT_VALUE, 4, NO_FIELDS,
     keltoAdaptPortSet<kelto_api_set_port_mac_learning_num>},
    {"kelto_api_get_port_mac_learning_num", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_port_mac_learning_num>},
    {"kelto_api_get_port_const_index", PORT, 8, OUT_U32, kelto_api_get_port_const_index},
    {"kelto_api_set_port_vid", PORT_VALUE, 4, NO_FIELDS, keltoAdaptPortSet<kelto_api_set_port_vid>},
    {"kelto_api_get_port_vid", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_port_vid>},
    {"kelto_api_set_ethernet_port_loop_detect", PORT_VALUE, 4, NO_FIELDS,
     keltoAdaptPortSet<kelto_api_set_ethernet_port_loop_detect>},
    {"kelto_api_get_loop_detect_admin_state", PORT, 8, OUT_U32,
     keltoAdaptPortGet<kelto_api_get_loop_detect_admin_state>},
    {"kelto_api_get_loop_detect_admin_cfg", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_loop_detect_admin_cfg>},
    {"kelto_api_set_loopback_cfg", PORT_VALUE, 4, NO_FIELDS, keltoAdaptPortSet<kelto_api_set_loopback_cfg>},
    {"kelto_api_get_loopback_cfg", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_loopback_cfg>},
    {"kelto_api_set_mac_aging_time", AGING_TIME, 4, NO_FIELDS, keltoAdaptSetWord<kelto_api_set_mac_aging_time>},
    {"kelto_api_get_mac_aging_time", NO_FIELDS, 8, OUT_U32, keltoAdaptGetValue<uint32_t, kelto_api_get_mac_aging_time>},
    {"kelto_api_get_port_const_mac", PORT_BYTE, 16, OUT_PORT_MAC, kelto_api_get_port_const_mac},
    {"kelto_api_get_zero_block", UNUSED_WORD, 116, OUT_ZERO_BLOCK, kelto_api_get_zero_output},
    {"kelto_api_get_zero_counters_13", UNUSED_WORD, 112, OUT_COUNTERS_13, kelto_api_get_zero_output},
    {"kelto_api_get_zero_counters_10", UNUSED_WORD, 88, OUT_COUNTERS_10, kelto_api_get_zero_output},
    {"kelto_api_get_zero_counters_pair", UNUSED_WORD, 192, OUT_COUNTERS_PAIR, kelto_api_get_zero_output},
    {"cwmp_api_get_entry_para_info", CWMP_ENTRY_REQ, 4100, OUT_ENTRY, kelto_adapter_cwmp_get},
    {"cwmp_api_set_entry_para_info", CWMP_ENTRY_REQ, 4, NO_FIELDS, kelto_adapter_cwmp_set},
    {"cwmp_api_update_web_set_wan_signal", SIGNAL_VALUE, ONE_WAY, NO_FIELDS, kelto_adapter_web_set_wan_signal},
    {"cwmp_api_add_entry", CWMP_ENTRY, 4100, OUT_ENTRY, kelto_adapter_cwmp_add},
    {"cwmp_api_delete_entry", CWMP_ENTRY, 4, NO_FIELDS, kelto_adapter_cwmp_delete},
    {"cwmp_api_delete_entry_from_db", CWMP_ENTRY, 4, NO_FIELDS, kelto_adapter_cwmp_delete_from_db},
    {"cwmp_api_get_instance_list", TABLE_ARG, 4100, OUT_INSTANCES, kelto_adapter_cwmp_list},
    {"cwmp_api_get_entry_count", TABLE_ID, 8, OUT_COUNT, kelto_adapter_get_entry_count},
    {"kelto_api_add_static_mac", PORT_MAC, 4, NO_FIELDS, kelto_adapter_add_static_mac},
    {"kelto_api_delete_static_mac", PORT_MAC, 4, NO_FIELDS, kelto_adapter_delete_static_mac},
    {"kelto_api_get_all_mac", UNUSED_WORD, 4104, OUT_MAC_LIST, kelto_adapter_get_all_mac},
    {"kelto_api_get_eth_port_stat", PORT_STAT, 192, OUT_ETH_PORT_STAT, kelto_adapter_get_eth_port_stat},
    {"kelto_api_get_pon_statistics", PON_STATISTICS, 112, OUT_PON_STATISTICS, kelto_adapter_pon_statistics},
    {"kelto_api_restore_wan_cfg", TABLE_ID, ONE_WAY, NO_FIELDS, kelto_adapter_restore_wan_cfg},
    {"kelto_api_sw_update_state_get", NO_FIELDS, 8, OUT_U32,
     keltoAdaptGetValue<uint32_t, kelto_api_sw_update_state_get>},
    {"kelto_api_get_active_image", NO_FIELDS, 8, OUT_U32, keltoAdaptGetValue<uint8_t, kelto_api_get_active_image>},
    {"kelto_api_sw_update", IMAGE_FILE, 4, NO_FIELDS, kelto_adapter_sw_update},
    {"kelto_api_image_active", IMAGE_ID, 4, NO_FIELDS, keltoAdaptSetValue<uint8_t, kelto_api_image_active>},
    {"kelto_api_image_commit", IMAGE_ID, 4, NO_FIELDS, keltoAdaptSetValue<uint8_t, kelto_api_image_commit>},
    {"kelto_api_get_port_duplex_cfg", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_port_duplex_cfg>},
    {"kelto_api_get_port_speed_cfg", PORT, 8, OUT_U32, keltoAdaptPortGet<kelto_api_get_port_speed_cfg>},
    {"kelto_api_get_web_account", WEB_ACCOUNT, 264, OUT_WEB_ACCOUNT, kelto_adapter_get_web_account},
    {"kelto_api_set_web_account", WEB_ACCOUNT, 4, NO_FIELDS,
     keltoAdaptSetRecord<kelto_web_account, kelto_api_set_web_account>},
    {"kelto_api_get_gpon_sn_num", NO_FIELDS, 68, OUT_GPON_SN,
     keltoAdaptGetRecord<kelto_gpon_sn, kelto_api_get_gpon_sn_num>},
    {"kelto_api_set_gpon_sn_num", GPON_SN, 4, NO_FIELDS, keltoAdaptSetRecord<kelto_gpon_sn, kelto_api_set_gpon_sn_num>},
    {"kelto_api_get_gpon_omci_flag", NO_FIELDS, 8, OUT_U32, keltoAdaptGetValue<uint32_t, kelto_api_get_gpon_omci_flag>},
    {"kelto_api_set_gpon_omci_flag", OMCI_FLAG, 4, NO_FIELDS, keltoAdaptSetWord<kelto_api_set_gpon_omci_flag>},
    {"kelto_api_vendor_set_onu_position_info", POSITION, 4, NO_FIELDS,
     keltoAdaptSetRecord<kelto_onu_position, kelto_api_vendor_set_onu_position_info>},
    {"kelto_api_vendor_get_onu_position_info", NO_FIELDS, 132, OUT_POSITION,
     keltoAdaptGetRecord<kelto_onu_position, kelto_api_vendor_get_onu_position_info>},
    {"kelto_api_set_db_save_flag", NO_FIELDS, ONE_WAY, NO_FIELDS, kelto_adapter_set_db_save_flag},
}};

// Every field lies inside the 8192-byte request or inside its reply, and
// no reply is longer than the dispatcher's reply record.
constexpr bool layoutsSound()
{
    for (const KeltoMessage& m : MESSAGES) {
        // A reply is either one-way (0) or long enough for the 4-byte result word the dispatcher
        // stores at 0. A length of 1-3 could not hold that word, and a length over KELTO_REPLY_MAX
        // would send bytes from past the dispatcher's reply array.
        if (m.replyLength > KELTO_REPLY_MAX || (m.replyLength != ONE_WAY && m.replyLength < 4)) {
            return false;
        }
        for (const KeltoField& f : m.request) {
            // For example, IMAGE_FILE's file_name gives 1 + 8191 = 8192 and passes exactly.
            if (f.offset + f.width > 8192) {
                return false;
            }
        }
        for (const KeltoField& f : m.reply) {
            // A reply field below 4 would be overwritten, because the dispatcher stores the result
            // word after the adapter returns. A field ending past replyLength would never be sent.
            if (f.offset < 4 || f.offset + f.width > m.replyLength) {
                return false;
            }
        }
    }
    return true;
}
// A table entry that breaks these rules fails the build instead of misplacing bytes at run time.
static_assert(layoutsSound(), "every field lies inside its request or reply");

// Bytes that the fields from the given one on span, first to last.
template <size_t N>
constexpr size_t extentOf(const KeltoField (&fields)[N], size_t from = 0)
{
    // Takes the furthest end of any field from index from onward, not just the last field's end,
    // so fields listed out of order are still measured correctly. Gaps between fields count:
    // PORT_STAT from 0 gives 192, while from 1 gives 8 + 184 - 8 = 184. from must be below N,
    // since fields[from] is read.
    size_t end = 0;
    for (size_t i = from; i < N; ++i) {
        end = std::max<size_t>(end, fields[i].offset + fields[i].width);
    }
    // Subtracting fields[from].offset measures from that field's start, so leading bytes such as a
    // port word are not counted.
    return end - fields[from].offset;
}

// The adapters copy a handler's record whole into or out of the fields it
// spans: each record is exactly as wide as its fields on every build.
template <typename Record, size_t N>
constexpr bool spans(const KeltoField (&fields)[N], size_t from = 0)
{
    // Only the total width is compared, so fields split or ordered differently inside the record
    // would still pass.
    return extentOf(fields, from) == sizeof(Record);
}
// Starting at field 1 skips the port word that comes before the record in the request.
static_assert(spans<kelto_ds_rate_limit>(PORT_DS_RATE, 1) && spans<kelto_ds_rate_limit>(OUT_DS_RATE));
static_assert(spans<kelto_us_policing>(PORT_US_POLICING, 1) && spans<kelto_us_policing>(OUT_US_POLICING));
static_assert(spans<kelto_serial_number>(SERIAL_NUMBER) && spans<kelto_serial_number>(OUT_SERIAL_NUMBER));
static_assert(spans<kelto_firmware_version>(OUT_FIRMWARE) && spans<kelto_chipset>(OUT_CHIPSET));
// Only the request's record field is compared, because the index word follows the record.
static_assert(spans<kelto_if_info>(OUT_IF_INFO) && IF_INFO_INDEX[0].width == sizeof(kelto_if_info));
static_assert(spans<kelto_ctc_serial_number>(CTC_SERIAL_NUMBER) &&
              spans<kelto_ctc_serial_number>(OUT_CTC_SERIAL_NUMBER));
static_assert(spans<kelto_loid_auth>(LOID_AUTH) && spans<kelto_loid_auth>(OUT_LOID_AUTH));
static_assert(spans<kelto_capabilities>(OUT_CAPABILITIES) && spans<kelto_capabilities_plus>(OUT_CAPABILITIES_PLUS));
static_assert(spans<kelto_web_account>(WEB_ACCOUNT) && spans<kelto_web_account>(OUT_WEB_ACCOUNT));
static_assert(spans<kelto_gpon_sn>(GPON_SN) && spans<kelto_gpon_sn>(OUT_GPON_SN));
static_assert(spans<kelto_onu_position>(POSITION) && spans<kelto_onu_position>(OUT_POSITION));
static_assert(spans<kelto_eth_port_stat>(PORT_STAT, 1) && spans<kelto_eth_port_stat>(OUT_ETH_PORT_STAT));
// At most KELTO_STATIC_MAC_MAX kelto_static_mac_entry records must fit in the 4096-byte entries
// field. Shorter lists leave the rest unused.
static_assert(KELTO_STATIC_MAC_MAX * sizeof(kelto_static_mac_entry) <= OUT_MAC_LIST[1].width);
// The statistics fields are checked against a width constant rather than a sizeof.
static_assert(PON_STATISTICS[0].width == KELTO_PON_STATISTICS_RECORD &&
              OUT_PON_STATISTICS[0].width == KELTO_PON_STATISTICS_RECORD);

}  // namespace

// id is signed, so both ends are checked before indexing. The returned pointer is into the static
// table and stays valid for the whole run. Callers still check the entry's adapter, as the
// dispatcher does.
const KeltoMessage* keltoMessageFind(int32_t id)
{
    if (id < 0 || id >= KELTO_MESSAGE_COUNT) {
        return nullptr;
    }
    // id is non-negative here, so the cast to size_t keeps its value.
    return &MESSAGES[static_cast<size_t>(id)];
}

// A linear search by exact name. With duplicate names the first match wins; nullptr comes back
// when nothing matches, which is always the case for NO_FIELDS. name must be a terminated string,
// since strcmp reads it to its end.
const KeltoField* keltoMessageField(std::span<const KeltoField> fields, const char* name)
{
    for (const KeltoField& f : fields) {
        if (std::strcmp(f.name, name) == 0) {
            return &f;
        }
    }
    return nullptr;
}

// Reads numeric kinds at base + offset with the size their kind implies; the field's width member
// is not consulted. base must cover the field, and the result is widened to 64 bits.
uint64_t keltoFieldLoad(const KeltoField& field, const uint8_t* base)
{
    const uint8_t* at = base + field.offset;
    switch (field.kind) {
    case K::u8:
        // A single byte needs no byte-order handling.
        return at[0];
    case K::u16:
        return pfLoadU16(at);
    case K::u32:
        return pfLoadU32(at);
    case K::i32:
        // Sign-extended through int64_t, so casting the result back to int64_t recovers the value:
        // -1 becomes all ones here and returns to -1.
        return static_cast<uint64_t>(static_cast<int64_t>(pfLoadI32(at)));
    case K::u64:
        return pfLoadU64(at);
    // Text, bytes and any other kind have no numeric value and yield 0, so a 0 result cannot tell
    // such a field from a numeric zero.
    default:
        return 0;
    }
}
