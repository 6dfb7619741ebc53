#ifndef ZN_MANAGEMENT_SRC_KELTO_API_PON_H
#define ZN_MANAGEMENT_SRC_KELTO_API_PON_H

#include <cstdint>

#include "management/src/kelto_api.h"

// PON settings and statistics: FEC, holdover, the active PON interface,
// LLID queues and service SLA, active LLIDs, optical diagnosis and the PON
// MAC counters, over the tables 26, 27 and 30 and the PON driver.

constexpr uint32_t KELTO_PON_QUEUES = 8;
constexpr uint32_t KELTO_PON_LLIDS = 8;
// {count byte, 8 x {queue id u16, WRR weight u16}}.
constexpr uint32_t KELTO_LLID_QUEUE_RECORD = 33;
// {operation u32, scheme u32, boundary byte, cycle u32, count byte,
//  8 x {queue byte, fixed packet size, fixed, guaranteed and best-effort
//  bandwidth u16, WRR weight byte}}.
constexpr uint32_t KELTO_SERVICE_SLA_RECORD = 14 + 10 * KELTO_PON_QUEUES;
// {MAC id u32, group u32, twelve u64 counters}.
constexpr uint32_t KELTO_PON_STATISTICS_RECORD = 104;
// Five u16: temperature, supply voltage, bias current, TX and RX power.
constexpr uint32_t KELTO_OPTICAL_DIAGNOSIS_RECORD = 10;
constexpr uint32_t KELTO_PON_HOOK_SLOTS = 27;

// One service of a service SLA, as the table writes take it.
struct kelto_pon_sla_service {
    uint8_t high_priority_boundary;
    uint8_t queue_id;
    uint16_t fixed_packet_size;
    uint16_t fixed_bandwidth;
    uint16_t guaranteed_bandwidth;
    uint16_t best_effort_bandwidth;
    uint8_t wrr_weight;
};

typedef int32_t (*kelto_pon_hook)(uint32_t a, uint32_t b, uint32_t c);
// Filled by no component of this program: every hook handler answers
// -17003 until one is installed.
extern kelto_pon_hook kelto_pon_hooks[KELTO_PON_HOOK_SLOTS];

// Message 29: writes 2.
kelto_api_ret_code kelto_api_pon_get_const_two(uint32_t* out);
// Message 27: the diagnosis record, little-endian, into out.
kelto_api_ret_code kelto_api_get_optical_transceiver_diagnosis(uint8_t* out);
// Message 28.
kelto_api_ret_code kelto_api_pon_get_fec_mode(uint32_t* mode);
kelto_api_ret_code kelto_api_pon_set_fec_mode(uint32_t mode);
// out: {state u32, time u32}; in likewise.
kelto_api_ret_code kelto_api_pon_get_holdover_state(uint8_t* out);
kelto_api_ret_code kelto_api_pon_set_holdover_configure(const uint8_t* in);
kelto_api_ret_code kelto_api_pon_holdover_apply(uint32_t time, uint32_t state);
kelto_api_ret_code kelto_api_pon_get_active_pon_if_state(uint8_t* state);
kelto_api_ret_code kelto_api_pon_set_if_active_config(uint8_t state);
kelto_api_ret_code kelto_api_set_pon_llid_queue_config(uint32_t llid, const uint8_t* record);
kelto_api_ret_code oam_tl_pon_set_llid_queue(uint8_t llid, const uint8_t* record);
// The LLID must lie below the unit's LLID number; -17007 otherwise.
kelto_api_ret_code kelto_api_pon_get_llid_queue_config(uint32_t llid, uint8_t* out);
// Also checks the queue ids and keeps the accepted record for the LLID;
// an LLID outside the store (8 LLIDs) is refused like one out of range.
kelto_api_ret_code oam_tl_pon_set_llid_queue_congfigure(uint32_t llid, const uint8_t* record);
kelto_api_ret_code oam_tl_pon_set_service_sla(const uint8_t* record);
kelto_api_ret_code oam_tl_pon_set_sla(uint32_t scheme, uint8_t boundary, uint32_t cycle, uint32_t count,
                                      const kelto_pon_sla_service* services);
kelto_api_ret_code kelto_api_get_service_sla(uint8_t* record);
kelto_api_ret_code oam_tl_pon_set_actived_llid(uint32_t count);
// Against the unit's LLID number (-17001), then the transmitters; the count
// is kept when they are set.
kelto_api_ret_code kelto_api_pon_set_active_llid_num(uint32_t count);
// The kept count, written only when the unit has at least 2 LLIDs; 0.
kelto_api_ret_code kelto_api_pon_get_active_llid_num(uint32_t* out);
// The unit's LLID number and PON port number from its capabilities.
kelto_api_ret_code kelto_api_pon_get_llid_num(uint32_t* out);
kelto_api_ret_code kelto_api_pon_get_pon_port_num(uint32_t* out);
// The last accepted queue configuration of the LLID (tests); nullptr for
// an LLID outside the store.
const uint8_t* kelto_pon_llid_queue_store(uint32_t llid);
kelto_api_ret_code kelto_api_pon_get_zero(uint32_t* out);
kelto_api_ret_code kelto_api_loopback_config(uint32_t loopback);
uint32_t kelto_api_pon_new_enc_key();
// Message 72: the record in and out; the group's counts are added to its
// running totals, which come back.
kelto_api_ret_code kelto_api_get_pon_statistics(uint8_t* record);

kelto_api_ret_code kelto_api_pon_get_dba_threshold(uint32_t a, uint32_t b, uint32_t c);
kelto_api_ret_code kelto_api_pon_get_enc_active_key(uint32_t a, uint32_t b, uint32_t c);
kelto_api_ret_code kelto_api_pon_set_enc_active_key(uint32_t a, uint32_t b, uint32_t c);
kelto_api_ret_code kelto_api_pon_update_enc_key(uint32_t a, uint32_t b, uint32_t c);
kelto_api_ret_code kelto_api_pon_set_enc_mode(uint32_t a, uint32_t b, uint32_t c);
kelto_api_ret_code kelto_api_pon_get_enc_mode(uint32_t a, uint32_t b, uint32_t c);
kelto_api_ret_code kelto_api_pon_hooks_clear();

// Totals, active LLID count and LLID store back to zero (tests).
void kelto_pon_reset();

#endif
