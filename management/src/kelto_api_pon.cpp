/*
 * Implements the PON side of the management API. FEC, holdover and interface-active settings live
 * in the PON configuration row of midware, and LLID queue weights and service SLA live in the LLID
 * queue table. Active-LLID control goes through the EPON driver's sysfs, driver counters are
 * accumulated per group, and optional hooks installed in kelto_pon_hooks are dispatched by
 * callHook. The FEC and holdover setters apply the change to the driver first and persist the row
 * only on success. The LLID-queue path validates against the unit's capabilities, writes to
 * midware and then caches the record. Counter totals, the active LLID count and cached queue
 * records are process-wide, and all three are zeroed together by kelto_pon_reset.
 */
#include "management/src/kelto_api_pon.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "management/src/ctc_log.h"
#include "management/src/kelto_api_vendor.h"
#include "management/src/kelto_wan_trace.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"
#include "platform/pfbytes.h"
#include "platform/pon/hbepon.h"

// Indexed by slot. An empty slot makes callHook log and return KELTO_API_ERR_NO_IMPLEMENTATION;
// slots 0 and 12 to 16 are dispatched here.
kelto_pon_hook kelto_pon_hooks[KELTO_PON_HOOK_SLOTS] = {};

namespace {

constexpr const char* OAM = "OAM STACK";
// Log levels passed to ctc_log_print.
constexpr uint32_t TRACE = 4;
constexpr uint32_t ERROR = 1;
constexpr uint32_t DETAIL = 5;
// Size of a PON configuration row; readPonCfg and writePonCfg always move this many bytes.
constexpr uint32_t PON_CFG_ROW = 28;
constexpr uint32_t QUEUE_ROW = 20;
// The one slot whose hook kelto_api_pon_hooks_clear calls, with zeros, before emptying it.
constexpr uint32_t CLEANUP_SLOT = 25;

// Running totals of each counter group.
uint64_t totals[4][HB_EPON_PM_COUNTS];
// Last count accepted by kelto_api_pon_set_active_llid_num. It is reported only when the unit has
// two or more LLIDs.
uint32_t activeLlids;
// The last accepted queue configuration of each LLID.
uint8_t llidQueues[KELTO_PON_LLIDS][KELTO_LLID_QUEUE_RECORD];

// Byte indices into the capabilities record: LLID count and PON port count.
constexpr uint32_t CAPABILITY_LLIDS = 4;
constexpr uint32_t CAPABILITY_PON_PORTS = 9;

// The LLID must lie below the unit's LLID number, counted unsigned (a unit
// that reports 0 LLIDs bounds nothing); without the capabilities only LLID
// 0 passes.
bool llidAccepted(uint32_t llid)
{
    kelto_capabilities_plus caps{};
    if (kelto_api_get_capabilities_plus(&caps) != 0) {
        return llid == 0;
    }
    // For example, a unit reporting 4 LLIDs accepts 0 to 3.
    return llid <= static_cast<uint32_t>(caps.bytes[CAPABILITY_LLIDS]) - 1u;
}

// Slot plus the two messages callHook logs for an empty slot and for a nonzero hook result.
struct Hook {
    uint32_t slot;
    const char* empty;
    const char* failed;
};

// A nonzero hook result is logged and returned as the hook gave it, without
// kelto_api_ret_normalise or kelto_api_return.
kelto_api_ret_code callHook(const Hook& h, uint32_t a, uint32_t b, uint32_t c)
{
    kelto_pon_hook hook = kelto_pon_hooks[h.slot];
    if (hook == nullptr) {
        ctc_log_print(OAM, ERROR, "%s", h.empty);
        return KELTO_API_ERR_NO_IMPLEMENTATION;
    }
    int32_t ret = hook(a, b, c);
    if (ret != 0) {
        ctc_log_print(OAM, ERROR, "%s ,ret %d\r\n", h.failed, ret);
    }
    return ret;
}

// Zeroes the row first, so bytes midware does not fill read as 0. On failure the error has already
// been reported through kelto_api_exit_failure.
kelto_api_ret_code readPonCfg(const char* function, uint32_t mask, uint8_t* row)
{
    std::memset(row, 0, PON_CFG_ROW);
    int ret = midware_get_entry(MIDWARE_TABLE_PON_CFG, mask, row, PON_CFG_ROW);
    return ret == 0 ? 0 : kelto_api_exit_failure(function, ret);
}

// Callers pass a zeroed row holding only their own field, with the same mask their getter reads
// with: 0x8 for FEC, 0x30 for holdover, 0x40 for the active state.
kelto_api_ret_code writePonCfg(const char* function, uint32_t mask, uint8_t* row)
{
    int ret = midware_update_entry(MIDWARE_TABLE_PON_CFG, mask, row, PON_CFG_ROW);
    return ret == 0 ? 0 : kelto_api_exit_failure(function, ret);
}

// One queue row of table 26.
int writeQueue(uint16_t llid, uint16_t queue, uint16_t mode, uint16_t weight, uint32_t bandwidth, uint32_t last,
               uint32_t mask)
{
    // Layout: LLID u16 at 4, queue u16 at 6, mode u16 at 8, weight u16 at 10, bandwidth u32 at 12,
    // last u32 at 16. Bytes 0 to 3 stay zero.
    uint8_t row[QUEUE_ROW] = {};
    pfStoreU16(row + 4, llid);
    pfStoreU16(row + 6, queue);
    pfStoreU16(row + 8, mode);
    pfStoreU16(row + 10, weight);
    pfStoreU32(row + 12, bandwidth);
    pfStoreU32(row + 16, last);
    return midware_update_entry(MIDWARE_TABLE_LLID_QUEUE, mask, row, sizeof row);
}

// count is how many driver counters of the group are summed and stored. A null name suppresses
// only that counter's trace line.
struct CounterGroup {
    uint32_t count;
    const char* heading;
    const char* names[HB_EPON_PM_COUNTS];
};

// Indexed by request group minus 1. Group 4 sums 12 counters but traces 11, because its last name
// is null.
constexpr CounterGroup GROUPS[4] = {
    {7, "Rx counter:\n",
     {"fcsErrorFramesCnt", "shortFramesCnt", "longFramesCnt", "dataFramesCnt", "ctrlFramesCnt", "reportFramesCnt",
      "gateFramesCnt"}},
    {5, "Tx counter:\n",
     {"ctrlRegReqFramesCnt", "ctrlRegAckFramesCnt", "reportFramesCnt", "dataFramesCnt", "txAllowedBytesCnt"}},
    {8, "Sw counter:\n",
     {"swTxCnt[0]", "swTxCnt[1]", "swRxCnt[0]", "swRxCnt[1]", "swRxCnt[2]", "swRxCnt[3]", "swRxCnt[4]",
      "swRxCnt[5]"}},
    {12, "Gpm counter:\n",
     {"grantValidCnt", "grantMaxFutureTimeErrorCnt", "minProcTimeErrorCnt", "lengthErrorCnt", "discoveryAndRegCnt",
      "fifoFullErrorCnt", "opcDiscoveryNotRegBcastCnt", "opcRegisterNotDiscoveryCnt", "opcDiscoveryNotRegNotBcastCnt",
      "opcDropGrantCnt", "opcHiddenGrantCnt", nullptr}},
};

#define PON_TRACE(...) KELTO_TRACE(KELTO_SRC_PON, __VA_ARGS__)

}  // namespace

kelto_api_ret_code kelto_api_pon_get_const_two(uint32_t* out)
{
    *out = 2;
    return 0;
}

kelto_api_ret_code kelto_api_pon_get_zero(uint32_t* out)
{
    *out = 0;
    return 0;
}

// Reads with mask 0x3e and copies from row offset 6. The trace shows five u16 readings at row 6 to
// 15: temperature, supply voltage, bias current, TX power and RX power.
kelto_api_ret_code kelto_api_get_optical_transceiver_diagnosis(uint8_t* out)
{
    ctc_log_print(OAM, TRACE, "IN %s()\r\n", __func__);
    uint8_t row[16] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_OPTICAL_DIAGNOSIS, 0x3e, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    std::memcpy(out, row + 6, KELTO_OPTICAL_DIAGNOSIS_RECORD);
    ctc_log_print(OAM, TRACE,
                  "EXIT %s(),opt_temp[%d],opt_sup_vol[%d],opt_tx_bias_cur[%d],opt_tx_power[%d],opt_rx_power[%d]\r\n",
                  __func__, pfLoadU16(row + 6), pfLoadU16(row + 8), pfLoadU16(row + 10), pfLoadU16(row + 12),
                  pfLoadU16(row + 14));
    return kelto_api_return(0);
}

// The FEC mode is byte 17 of the PON configuration row.
kelto_api_ret_code kelto_api_pon_get_fec_mode(uint32_t* mode)
{
    ctc_log_print(OAM, TRACE, "IN %s()\r\n", __func__);
    uint8_t row[PON_CFG_ROW];
    kelto_api_ret_code ret = readPonCfg(__func__, 0x8, row);
    if (ret != 0) {
        return ret;
    }
    *mode = row[17];
    ctc_log_print(OAM, TRACE, "EXIT %s(),fec mode[%d]\r\n", __func__, *mode);
    return kelto_api_return(0);
}

// Every driver FEC flag becomes 1 only for mode 2; any other value clears them all. The row is
// written only after the driver accepts the flags, so a driver failure returns
// KELTO_API_ERR_DRIVER and the stored mode stays as it was. The mode is stored cut to one byte.
kelto_api_ret_code kelto_api_pon_set_fec_mode(uint32_t mode)
{
    ctc_log_print(OAM, TRACE, "IN %s(): fec mode %d (1-unkown 2-enabled 3-disabled) \r\n", __func__, mode);
    uint32_t flags[HB_EPON_FEC_FLAGS];
    for (uint32_t& f : flags) {
        f = mode == 2 ? 1 : 0;
    }
    kelto_api_ret_code ret = 0;
    if (hbEponFecConfig(flags) != 0) {
        ctc_log_print(OAM, ERROR, "Vorqa ioctl fec configure failed,error :%s\n", std::strerror(errno));
        ret = KELTO_API_ERR_DRIVER;
    } else {
        uint8_t row[PON_CFG_ROW] = {};
        row[17] = static_cast<uint8_t>(mode);
        ret = writePonCfg(__func__, 0x8, row);
        if (ret != 0) {
            return ret;
        }
    }
    ctc_log_print(OAM, TRACE, "EXIT %s(): return %d \r\n", __func__, ret);
    return kelto_api_return(ret);
}

// The state is a u16 at row 18, widened to a u32 at out 0; the time is a u32 from row 20 to out 4.
// This is the same 8-byte layout the setter reads.
kelto_api_ret_code kelto_api_pon_get_holdover_state(uint8_t* out)
{
    ctc_log_print(OAM, TRACE, "IN FUNCTION:%s()\r\n", __func__);
    uint8_t row[PON_CFG_ROW];
    kelto_api_ret_code ret = readPonCfg(__func__, 0x30, row);
    if (ret != 0) {
        return ret;
    }
    pfStoreU32(out, pfLoadU16(row + 18));
    pfStoreU32(out + 4, pfLoadU32(row + 20));
    ctc_log_print(OAM, TRACE, "EXIT FROM FUNCTION:%s(),holdover state[%d],holdover time[%d]\r\n", __func__,
                  pfLoadU16(row + 18), pfLoadU32(row + 20));
    return kelto_api_return(0);
}

// Only 1 (disable) and 2 (enable) pass. The driver receives 1 for enable and 0 for disable.
kelto_api_ret_code kelto_api_pon_holdover_apply(uint32_t time, uint32_t state)
{
    if (state != 1 && state != 2) {
        return KELTO_API_ERR_INVALID_PARAM;
    }
    return hbEponSetHoldover(time, state == 2 ? 1 : 0);
}

kelto_api_ret_code kelto_api_pon_set_holdover_configure(const uint8_t* in)
{
    uint32_t state = pfLoadU32(in);
    uint32_t time = pfLoadU32(in + 4);
    ctc_log_print(OAM, TRACE, "IN %s(): holdover enable[%d](1-disable 2-enable ), time[%d] \r\n", __func__, state,
                  time);
    // The row is persisted only when the driver applied the holdover. For example, state 3 yields
    // KELTO_API_ERR_INVALID_PARAM and nothing is written.
    kelto_api_ret_code ret = kelto_api_ret_normalise(kelto_api_pon_holdover_apply(time, state));
    if (ret == 0) {
        uint8_t row[PON_CFG_ROW] = {};
        pfStoreU16(row + 18, static_cast<uint16_t>(state));
        pfStoreU32(row + 20, time);
        kelto_api_ret_code written = writePonCfg(__func__, 0x30, row);
        if (written != 0) {
            return written;
        }
    }
    ctc_log_print(OAM, TRACE, "EXIT %s(): return %d \r\n", __func__, ret);
    return kelto_api_return(ret);
}

kelto_api_ret_code kelto_api_pon_get_active_pon_if_state(uint8_t* state)
{
    ctc_log_print(OAM, TRACE, "IN FUNCTION:%s()\r\n", __func__);
    uint8_t row[PON_CFG_ROW];
    kelto_api_ret_code ret = readPonCfg(__func__, 0x40, row);
    if (ret != 0) {
        return ret;
    }
    *state = row[24];
    ctc_log_print(OAM, TRACE, "EXIT FROM FUNCTION:%s(),pon state[%d]\r\n", __func__, *state);
    return kelto_api_return(0);
}

// Only the stored row changes here; no driver call is made. The state goes in as a u16 at bytes 24
// and 25.
kelto_api_ret_code kelto_api_pon_set_if_active_config(uint8_t state)
{
    ctc_log_print(OAM, TRACE, "IN %s(),pon state[%d]\r\n", __func__, state);
    uint8_t row[PON_CFG_ROW] = {};
    pfStoreU16(row + 24, state);
    kelto_api_ret_code ret = writePonCfg(__func__, 0x40, row);
    if (ret != 0) {
        return ret;
    }
    ctc_log_print(OAM, TRACE, "EXIT %s()\r\n", __func__);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_pon_llid_queue_config(uint32_t llid, const uint8_t* record)
{
    ctc_log_print(OAM, DETAIL, "%s(), Line[%d] entered, quque number[%d]!\n", __func__, __LINE__, record[0]);
    ctc_log_print(OAM, DETAIL, " ---------------------------\r\n");
    ctc_log_print(OAM, DETAIL, "llid :%d\r\n", llid);
    for (uint32_t k = 0; k < KELTO_PON_QUEUES; ++k) {
        ctc_log_print(OAM, DETAIL, "queueid[%d], wrr_weight[%d]\r\n", pfLoadU16(record + 1 + 4 * k),
                      pfLoadU16(record + 3 + 4 * k));
    }
    // Uses the first record[0] entries, capped at KELTO_PON_QUEUES. Each entry is 4 bytes from
    // record 1: a u16 queue id, then a u16 WRR weight. The trace loop above prints every slot
    // regardless of count.
    uint32_t count = record[0] < KELTO_PON_QUEUES ? record[0] : KELTO_PON_QUEUES;
    for (uint32_t k = 0; k < count; ++k) {
        // The weight is scaled by 255 and cut to 16 bits. Weight 3 gives 765; weight 300 gives
        // 76500 − 65536 = 10964.
        uint16_t weight = static_cast<uint16_t>(pfLoadU16(record + 3 + 4 * k) * 255u);
        int ret = writeQueue(static_cast<uint16_t>(llid), pfLoadU16(record + 1 + 4 * k), 2, weight, 0, 0, 0xf);
        if (ret != 0) {
            // A failed row stops the loop, and queues written before it stay written.
            return kelto_api_exit_failure(__func__, ret);
        }
    }
    ctc_log_print(OAM, TRACE, "EXIT %s()\r\n", __func__);
    return kelto_api_return(0);
}

kelto_api_ret_code oam_tl_pon_set_llid_queue(uint8_t llid, const uint8_t* record)
{
    // The LLID is narrowed to 8 bits by this wrapper's parameter type.
    return kelto_api_set_pon_llid_queue_config(llid, record);
}

// Reports all KELTO_PON_QUEUES queues whatever was configured, with the queue id from row 6 and
// the weight from row 10, read with mask 0xb.
kelto_api_ret_code kelto_api_pon_get_llid_queue_config(uint32_t llid, uint8_t* out)
{
    if (!llidAccepted(llid)) {
        return KELTO_API_ERR_LLID_RANGE;
    }
    out[0] = KELTO_PON_QUEUES;
    for (uint16_t queue = 0; queue < KELTO_PON_QUEUES; ++queue) {
        uint8_t row[QUEUE_ROW] = {};
        pfStoreU16(row + 4, static_cast<uint16_t>(llid));
        pfStoreU16(row + 6, queue);
        int ret = midware_get_entry(MIDWARE_TABLE_LLID_QUEUE, 0xb, row, sizeof row);
        if (ret != 0) {
            return kelto_api_exit_failure(__func__, ret);
        }
        pfStoreU16(out + 1 + 4 * queue, pfLoadU16(row + 6));
        pfStoreU16(out + 3 + 4 * queue, pfLoadU16(row + 10));
        ctc_log_print(OAM, TRACE, "EXIT %s(),queue id %d,weight %d\r\n", __func__, pfLoadU16(row + 6),
                      pfLoadU16(row + 10));
    }
    return kelto_api_return(0);
}

kelto_api_ret_code oam_tl_pon_set_llid_queue_congfigure(uint32_t llid, const uint8_t* record)
{
    ctc_log_print(OAM, TRACE, "IN %s(): llid %d num_of_queue %d \r\n", __func__, llid, record[0]);
    // The store keeps one record per LLID the unit can have.
    if (!llidAccepted(llid) || llid >= KELTO_PON_LLIDS) {
        return KELTO_API_ERR_LLID_RANGE;
    }
    // Every active queue id must be below KELTO_PON_QUEUES. One bad id refuses the whole record
    // before any row is written.
    uint32_t count = record[0] < KELTO_PON_QUEUES ? record[0] : KELTO_PON_QUEUES;
    for (uint32_t k = 0; k < count; ++k) {
        uint16_t queue = pfLoadU16(record + 1 + 4 * k);
        if (queue > KELTO_PON_QUEUES - 1) {
            ctc_log_print(OAM, ERROR, "Unexpected llid queue id %d (actived %d),max-queue %d\n", queue, record[0],
                          KELTO_PON_QUEUES);
            return KELTO_API_ERR_LLID_RANGE;
        }
    }
    // The record is cached only when every queue row was written.
    kelto_api_ret_code ret = kelto_api_ret_normalise(oam_tl_pon_set_llid_queue(static_cast<uint8_t>(llid), record));
    if (ret == 0) {
        std::memcpy(llidQueues[llid], record, KELTO_LLID_QUEUE_RECORD);
    }
    ctc_log_print(OAM, TRACE, "EXIT %s(): return %d \r\n", __func__, ret);
    return ret;
}

const uint8_t* kelto_pon_llid_queue_store(uint32_t llid)
{
    // Returns null past the store. Otherwise it returns the last accepted record, which is all
    // zero until one is accepted or after kelto_pon_reset.
    return llid < KELTO_PON_LLIDS ? llidQueues[llid] : nullptr;
}

kelto_api_ret_code oam_tl_pon_set_service_sla(const uint8_t* record)
{
    // Layout: u32 at 0, u32 at 4, boundary byte at 8, u32 at 9, service count byte at 13, then
    // 10-byte services from 14. Each service holds a byte, four u16 at 1, 3, 5 and 7, and a byte
    // at 9. A zero first word sends count 0, which resets every queue.
    if (pfLoadU32(record) == 0) {
        return oam_tl_pon_set_sla(1, 0, 0, 0, nullptr);
    }
    uint8_t boundary = record[8];
    uint32_t count = record[13] < KELTO_PON_QUEUES ? record[13] : KELTO_PON_QUEUES;
    kelto_pon_sla_service services[KELTO_PON_QUEUES] = {};
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* s = record + 14 + 10 * k;
        services[k] = {boundary,          s[0], pfLoadU16(s + 1), pfLoadU16(s + 3), pfLoadU16(s + 5),
                       pfLoadU16(s + 7), s[9]};
    }
    return oam_tl_pon_set_sla(pfLoadU32(record + 4), boundary, pfLoadU32(record + 9), count, services);
}

kelto_api_ret_code oam_tl_pon_set_sla(uint32_t, uint8_t, uint32_t, uint32_t count,
                                      const kelto_pon_sla_service* services)
{
    // The first three parameters are ignored. Rows are addressed by position k, not by the
    // service's queue_id, and always for LLID 0 since row 4 is written as 0.
    ctc_log_print(OAM, DETAIL, "service number :%d\r\n", count);
    if (count == 0) {
        for (uint16_t queue = 0; queue < KELTO_PON_QUEUES; ++queue) {
            // Default for count 0: mode 1, weight 0, bandwidth 1000000, last 4096.
            int ret = writeQueue(0, queue, 1, 0, 1000000, 4096, 0x3f);
            if (ret != 0) {
                return kelto_api_exit_failure(__func__, ret);
            }
        }
    }
    for (uint32_t k = 0; k < count && k < KELTO_PON_QUEUES; ++k) {
        const kelto_pon_sla_service& s = services[k];
        ctc_log_print(OAM, DETAIL, "queue_id :%d\r\n", s.queue_id);
        ctc_log_print(OAM, DETAIL, "high_priority_boundary :%d\r\n", s.high_priority_boundary);
        ctc_log_print(OAM, DETAIL, "fixed_packet_size :%d\r\n", s.fixed_packet_size);
        ctc_log_print(OAM, DETAIL, "fixed_bandwidth :%d\r\n", s.fixed_bandwidth);
        ctc_log_print(OAM, DETAIL, "guaranteed_bandwidth :%d\r\n", s.guaranteed_bandwidth);
        ctc_log_print(OAM, DETAIL, "best_effort_bandwidth :%d\r\n", s.best_effort_bandwidth);
        ctc_log_print(OAM, DETAIL, "wrr_weight :%d\r\n", s.wrr_weight);
        // Mode 2 when the boundary is below the WRR weight, else 1. The bandwidth written is best
        // effort shifted left by 8, so 100 becomes 25600.
        uint16_t mode = s.high_priority_boundary < s.wrr_weight ? 2 : 1;
        int ret = writeQueue(0, static_cast<uint16_t>(k), mode, static_cast<uint16_t>(s.wrr_weight * 255u),
                             static_cast<uint32_t>(s.best_effort_bandwidth) << 8, 4096, 0x3f);
        if (ret != 0) {
            return kelto_api_exit_failure(__func__, ret);
        }
    }
    ctc_log_print(OAM, TRACE, "EXIT %s()\r\n", __func__);
    return kelto_api_return(0);
}

// Fills only the byte at s+9 and the u16 at s+7 of each 10-byte service slot, inverting the set
// path: the weight is divided by 255 and the bandwidth shifted right by 8 (25600 becomes 100). The
// record must reach 14 + 10 × KELTO_PON_QUEUES bytes, and other bytes are left untouched.
kelto_api_ret_code kelto_api_get_service_sla(uint8_t* record)
{
    for (uint16_t queue = 0; queue < KELTO_PON_QUEUES; ++queue) {
        uint8_t row[QUEUE_ROW] = {};
        pfStoreU16(row + 6, queue);
        int ret = midware_get_entry(MIDWARE_TABLE_LLID_QUEUE, 0x3f, row, sizeof row);
        if (ret != 0) {
            return kelto_api_exit_failure(__func__, ret);
        }
        uint8_t* s = record + 14 + 10 * queue;
        s[9] = static_cast<uint8_t>(pfLoadU16(row + 10) / 255);
        pfStoreU16(s + 7, static_cast<uint16_t>(pfLoadU32(row + 12) >> 8));
        ctc_log_print(OAM, TRACE, " wrr_weight[%d],cir[%d]\r\n", s[9], pfLoadU16(s + 7));
    }
    return kelto_api_return(0);
}

kelto_api_ret_code oam_tl_pon_set_actived_llid(uint32_t count)
{
    ctc_log_print(OAM, TRACE, "IN %s(): llid_actived[%d] \r\n", __func__, count);
    // A count equal to KELTO_PON_LLIDS is allowed.
    if (count > KELTO_PON_LLIDS) {
        ctc_log_print(OAM, ERROR, "EXIT %s(), llid_actived[%d] is too big\r\n", __func__, count);
        return KELTO_API_ERR_INVALID_PARAM;
    }
    // LLID 0 always transmits; the others from 1 up to count - 1 do.
    for (uint32_t llid = 1; llid < KELTO_PON_LLIDS; ++llid) {
        bool on = count != 0 && llid < count;
        // Writes lines such as "1 3\n" or "0 3\n" to the txEn sysfs entry, one per LLID. The
        // results are not checked, so this function returns 0 after the range check.
        hbEponSysfsWrite("txEn", std::string(on ? "1 " : "0 ") + std::to_string(llid) + "\n");
    }
    ctc_log_print(OAM, TRACE, "EXIT %s()\r\n", __func__);
    return 0;
}

kelto_api_ret_code kelto_api_pon_set_active_llid_num(uint32_t count)
{
    kelto_capabilities_plus caps{};
    // Counts above the unit's LLID capability, or an unreadable capability, give
    // KELTO_API_ERR_GENERAL.
    if (kelto_api_get_capabilities_plus(&caps) != 0 || count > caps.bytes[CAPABILITY_LLIDS]) {
        return KELTO_API_ERR_GENERAL;
    }
    kelto_api_ret_code ret = kelto_api_ret_normalise(oam_tl_pon_set_actived_llid(count));
    if (ret == 0) {
        activeLlids = count;
    }
    return ret;
}

// *out stays untouched, while 0 is still returned, when the capabilities cannot be read or the
// unit has fewer than two LLIDs.
kelto_api_ret_code kelto_api_pon_get_active_llid_num(uint32_t* out)
{
    kelto_capabilities_plus caps{};
    if (kelto_api_get_capabilities_plus(&caps) == 0 && caps.bytes[CAPABILITY_LLIDS] >= 2) {
        *out = activeLlids;
    }
    return 0;
}

kelto_api_ret_code kelto_api_pon_get_llid_num(uint32_t* out)
{
    kelto_capabilities_plus caps{};
    // Returns the capability call's own result; *out is written only on success.
    kelto_api_ret_code ret = kelto_api_get_capabilities_plus(&caps);
    if (ret == 0) {
        *out = caps.bytes[CAPABILITY_LLIDS];
    }
    return ret;
}

kelto_api_ret_code kelto_api_pon_get_pon_port_num(uint32_t* out)
{
    kelto_capabilities_plus caps{};
    kelto_api_ret_code ret = kelto_api_get_capabilities_plus(&caps);
    if (ret == 0) {
        *out = caps.bytes[CAPABILITY_PON_PORTS];
    }
    return ret;
}

kelto_api_ret_code kelto_api_loopback_config(uint32_t loopback)
{
    // Logs the low byte only. Nothing is configured, and 0 is returned.
    ctc_log_print(OAM, TRACE, "Enter %s(): loopback %d \r\n", __func__, loopback & 0xff);
    ctc_log_print(OAM, TRACE, "Exit %s(): return %d \r\n", __func__, 0);
    return 0;
}

uint32_t kelto_api_pon_new_enc_key()
{
    // Masked to 24 bits, so the key is below 0x1000000. The sequence follows whatever seed
    // random() has.
    uint32_t key = static_cast<uint32_t>(random()) & 0xFFFFFFu;
    ctc_log_print(OAM, TRACE, "New Enc kye 0x%x \r\n", key);
    return key;
}

kelto_api_ret_code kelto_api_get_pon_statistics(uint8_t* record)
{
    PON_TRACE("In:\n");
    // Layout: u32 MAC id at 0 (only 0 passes), u32 group 1 to 4 at 4, then one u64 running total
    // per counter from 8. Failures return -1 rather than an API code.
    uint32_t mac = pfLoadU32(record);
    uint32_t group = pfLoadU32(record + 4);
    if (mac != 0) {
        PON_TRACE("Exit: macId:%d\n", mac);
        return -1;
    }
    if (group == 0 || group > 4) {
        PON_TRACE("Exit:%d\n", group);
        return -1;
    }
    HbEponPmRequest request = {};
    request.macId = mac;
    request.group = group;
    if (hbEponGetPmCnt(&request) != 0) {
        PON_TRACE("Exit: Failed to hbEponGetPmCnt\n");
        return -1;
    }
    const CounterGroup& g = GROUPS[group - 1];
    uint64_t* total = totals[group - 1];
    PON_TRACE("%s", g.heading);
    for (uint32_t i = 0; i < g.count; ++i) {
        // Each call adds the driver's counts to totals, so values keep growing until
        // kelto_pon_reset. For example, reads of 5 and then 3 frames report 8.
        total[i] += request.counts[i];
        pfStoreU64(record + 8 + 8 * i, total[i]);
        if (g.names[i] != nullptr) {
            PON_TRACE("%s:%d\n", g.names[i], static_cast<int>(total[i]));
        }
    }
    PON_TRACE("Exit\n");
    return 0;
}

kelto_api_ret_code kelto_api_pon_get_dba_threshold(uint32_t a, uint32_t b, uint32_t)
{
    // The hook receives a, the low 16 bits of b, and 0; the third argument is ignored.
    return callHook({0, "No implementation for PON DBA threshold Get\r\n", "Get ONU PON DBA threshold hook failed"}, a,
                    b & 0xffff, 0);
}

kelto_api_ret_code kelto_api_pon_get_enc_active_key(uint32_t a, uint32_t b, uint32_t c)
{
    return callHook({12, "No implementation for PON Enc active key Get\r\n", "Get ONU PON Enc active key hook failed"},
                    a, b, c);
}

kelto_api_ret_code kelto_api_pon_set_enc_active_key(uint32_t a, uint32_t b, uint32_t c)
{
    return callHook({13, "No implementation for PON Enc active key Set\r\n", "Set ONU PON Enc active key hook failed"},
                    a, b, c);
}

kelto_api_ret_code kelto_api_pon_update_enc_key(uint32_t a, uint32_t b, uint32_t c)
{
    // The third argument is cut to 16 bits before the hook sees it.
    return callHook({14, "No implementation for PON key update\r\n", "Update ONU Enc key hook failed"}, a, b,
                    c & 0xffff);
}

kelto_api_ret_code kelto_api_pon_set_enc_mode(uint32_t a, uint32_t b, uint32_t c)
{
    return callHook({15, "No implementation for PON encryption mode Set\r\n", "Set ONU Enc mode hook failed"}, a, b, c);
}

kelto_api_ret_code kelto_api_pon_get_enc_mode(uint32_t a, uint32_t b, uint32_t c)
{
    return callHook({16, "No implementation for PON encryption mode Get\r\n", "Get ONU Enc mode hook failed"}, a, b, c);
}

kelto_api_ret_code kelto_api_pon_hooks_clear()
{
    // Slot 11 keeps its hook. The CLEANUP_SLOT hook runs once with zeros, and every other slot is
    // emptied.
    for (uint32_t slot = 0; slot < KELTO_PON_HOOK_SLOTS; ++slot) {
        if (slot == 11) {
            continue;
        }
        if (slot == CLEANUP_SLOT && kelto_pon_hooks[slot] != nullptr) {
            kelto_pon_hooks[slot](0, 0, 0);
        }
        kelto_pon_hooks[slot] = nullptr;
    }
    return 0;
}

void kelto_pon_reset()
{
    // Zeroes counter totals, the active LLID count and cached queue records; hooks are left as
    // they are.
    std::memset(totals, 0, sizeof totals);
    activeLlids = 0;
    std::memset(llidQueues, 0, sizeof llidQueues);
}
