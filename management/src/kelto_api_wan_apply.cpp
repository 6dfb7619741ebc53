/*
 * Decides when WAN IP and PPP connection configuration changes reach the live midware tables. A
 * setter reads the connection's stored row, merges in the new record and ORs the change mask into
 * the row's first word. writeConfiguration then stores the row and lists the connection, writes it
 * live when the web-set flag is 1, or writes nothing. kelto_api_cwmp_update_wan later rewrites
 * each listed connection live from the stored database and empties both lists.
 * kelto_api_restore_wan_cfg re-runs the setters with the web-set flag raised for every saved
 * connection of one kind, sharing the same process-wide flags and lists.
 */
#include "management/src/kelto_api_wan_apply.h"

#include <cstdlib>
#include <cstring>

#include "management/src/kelto_wan_trace.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"
#include "platform/pfbytes.h"

// writeConfiguration clears this after one live write, so a value of 1 covers a single setter.
int32_t kelto_api_service = 0;
// Only read here: when this is nonzero and the web-set flag is not 1, a setter writes nothing.
int32_t kelto_api_comserv = 0;
uint32_t num[2] = {0, 0};
// Listed triples are unique and kept in the order they were first added, which is the order
// applyList writes them.
kelto_index_triple kelto_wan_pending_ip[KELTO_WAN_PENDING_MAX] = {};
kelto_index_triple kelto_wan_pending_ppp[KELTO_WAN_PENDING_MAX] = {};

namespace {

constexpr uint32_t ALL = 0xFFFFFFFFu;
constexpr int32_t IP_TABLE = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W;
constexpr int32_t PPP_TABLE = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W;

// Rows carry the mask word at offset 0, the triple at 4, 8 and 12, and the record from 16; the
// triple picks which row a read fills.
void putTriple(uint8_t* row, const kelto_index_triple& t)
{
    pfStoreU32(row + 4, t.device);
    pfStoreU32(row + 8, t.con_device);
    pfStoreU32(row + 12, t.index);
}

// The decision shared by the IP and PPP configuration setters, once the
// row holds the stored row merged with the change: deferred to the stored
// database and listed, live at once, or nothing written.
kelto_api_ret_code writeConfiguration(bool ppp, const char* function, const kelto_index_triple& t, uint8_t* row,
                                      uint32_t size, uint32_t mask, int stored)
{
    int32_t table = ppp ? PPP_TABLE : IP_TABLE;
    sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, " kelto_api_service:%d, kelto_api_comserv:%d\r\n",
            kelto_api_service, kelto_api_comserv);
    // When neither branch is taken, nothing is written and the reply is the stored-row read's
    // code, so a failed read still fails the call.
    int ret = stored;
    if (kelto_api_service == 0 && kelto_api_comserv == 0) {
        // The database write gets only this change's mask, while the row head holds the
        // accumulated mask that the later live write uses.
        ret = midware_update_entry_to_db(table, mask, row, size);
        if (ret != 0) {
            sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, " can't update entry to db\r\n");
        }
        if (!kelto_wan_pending_add(ppp, t)) {
            sys_log(5, 3, 255, KELTO_SRC_WAN, __LINE__, function, "pending list full, stored only\r\n");
        }
        sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, ppp ? "num[1]:%d \r\n" : "num[0]:%d \r\n",
                num[ppp ? 1 : 0]);
    } else if (kelto_api_service == 1) {
        ret = midware_update_entry(table, mask, row, size);
        // Cleared after one live write, so later setters fall back to the stored path.
        kelto_api_service = 0;
    }
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, "EXIT \r\n");
    return kelto_api_return(0);
}

// Reads the stored row of the triple; on failure the row keeps only the
// triple.
int readStored(const char* function, int32_t table, const kelto_index_triple& t, uint8_t* row, uint32_t size)
{
    std::memset(row, 0, size);
    putTriple(row, t);
    int stored = midware_get_entry_from_db(table, ALL, row, size);
    if (stored != 0) {
        sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, "Failed to get entry from db:%d \r\n", table);
        // Cleared again whatever the failed read left, so the merge starts from the triple alone.
        std::memset(row, 0, size);
        putTriple(row, t);
    }
    return stored;
}

// Writes the pending rows of one list live from the stored database.
int applyList(bool ppp, int* last, bool* called)
{
    int32_t table = ppp ? PPP_TABLE : IP_TABLE;
    uint32_t size = ppp ? KELTO_PPP_CONNECTION_ROW : KELTO_IP_CONNECTION_ROW;
    const kelto_index_triple* list = ppp ? kelto_wan_pending_ppp : kelto_wan_pending_ip;
    uint8_t row[KELTO_PPP_CONNECTION_ROW];
    for (uint32_t i = 0; i < num[ppp ? 1 : 0]; ++i) {
        const kelto_index_triple& t = list[i];
        std::memset(row, 0, size);
        putTriple(row, t);
        // The deferred changes are in the stored row only: the live row
        // would write back what is already live.
        *last = midware_get_entry_from_db(table, ALL, row, size);
        *called = true;
        // -1 is logged as a bad index and other nonzero reads are skipped silently; either way
        // *last keeps the code, so a failed read on the final entry becomes the flush's result.
        if (*last == -1) {
            KELTO_API_TRACE(ppp ? " can't get entry, ppp_w.device_index = [%d], ppp_w.con_device_index = [%d], "
                                  "ppp_w.ppp_index = [%d]\r\n"
                                : " can't get entry,Invaild index:ip_w.device_index = [%d], ip_w.con_device_index = "
                                  "[%d], ip_w.ip_con_index = [%d]\r\n",
                            t.device, t.con_device, t.index);
            continue;
        }
        // The live write uses the stored mask word, into which every stored-path setter ORed its
        // change.
        if (*last != 0) {
            continue;
        }
        *last = midware_update_entry(table, pfLoadU32(row), row, size);
        if (*last == -1) {
            KELTO_API_TRACE(ppp ? " can't update entry, ppp_w.device_index = [%d], ppp_w.con_device_index = [%d], "
                                  "ppp_w.ppp_index = [%d]\r\n"
                                : " can't update entry, ip_w.device_index = [%d], ip_w.con_device_index = [%d], "
                                  "ip_w.ip_con_index = [%d]\r\n",
                            t.device, t.con_device, t.index);
        }
    }
    return *last;
}

void restoreKind(bool ppp, uint32_t listed)
{
    // One block split into three byte arrays of listed entries each, matching the byte-wide
    // outputs of the list call; listed is also the list's capacity.
    auto* devices = static_cast<uint8_t*>(std::calloc(listed, 3));
    if (devices == nullptr) {
        return;
    }
    uint8_t* con_devices = devices + listed;
    uint8_t* indexes = devices + 2 * listed;
    uint32_t count = 0;
    kelto_api_ret_code ret = ppp ? kelto_api_get_all_ppp_connection_status(devices, con_devices, indexes, &count, listed)
                                 : kelto_api_get_all_ip_connection_status(devices, con_devices, indexes, &count, listed);
    if (ret != 0) {
        std::free(devices);
        return;
    }
    int32_t table = ppp ? PPP_TABLE : IP_TABLE;
    uint32_t size = ppp ? KELTO_PPP_CONNECTION_ROW : KELTO_IP_CONNECTION_ROW;
    uint8_t row[KELTO_PPP_CONNECTION_ROW];
    uint8_t record[KELTO_PPP_CONNECTION_RECORD];
    for (uint32_t i = 0; i < count; ++i) {
        kelto_index_triple t = {devices[i], con_devices[i], indexes[i]};
        // Raised before each setter because a live write clears it; skipped reads and index
        // refusals leave it raised, which the clear after the loop covers.
        kelto_api_service = 1;
        std::memset(row, 0, size);
        putTriple(row, t);
        if (midware_get_entry_from_db(table, ALL, row, size) != 0) {
            KELTO_API_TRACE(ppp ? " can't get MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W ENTRY!\r\n"
                                : " can't get MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W ENTRY!\r\n");
            continue;
        }
        std::memset(record, 0, sizeof record);
        // The setter reads the same stored row again, merges this record over it and writes it
        // live with the stored mask.
        if (ppp) {
            kelto_ppp_row_to_record(row, record);
            kelto_api_set_ppp_connection_cfg(t.device, t.con_device, t.index, record, pfLoadU32(row));
        } else {
            std::memcpy(record, row + 16, KELTO_IP_CONNECTION_RECORD);
            kelto_api_set_ip_connection_cfg(t.device, t.con_device, t.index, record, pfLoadU32(row));
        }
    }
    kelto_api_service = 0;
    std::free(devices);
}

}  // namespace

// A triple already listed returns true even when the list is full, so re-setting one connection
// never takes a second slot.
bool kelto_wan_pending_add(bool ppp, const kelto_index_triple& triple)
{
    kelto_index_triple* list = ppp ? kelto_wan_pending_ppp : kelto_wan_pending_ip;
    uint32_t& count = num[ppp ? 1 : 0];
    for (uint32_t i = 0; i < count; ++i) {
        if (list[i].device == triple.device && list[i].con_device == triple.con_device &&
            list[i].index == triple.index) {
            return true;
        }
    }
    if (count >= KELTO_WAN_PENDING_MAX) {
        return false;
    }
    list[count++] = triple;
    return true;
}

kelto_api_ret_code kelto_api_set_ip_connection_cfg(uint32_t device, uint32_t con_device, uint32_t index,
                                                   const uint8_t* record, uint32_t mask)
{
    KELTO_WAN_TRACE("\r\n");
    // The bounds are inclusive and checked before any midware call: con_device 12 passes, 13 gives
    // -2.
    if (device > KELTO_WAN_DEVICE_MAX || con_device > KELTO_WAN_CON_DEVICE_MAX || index > KELTO_WAN_CONNECTION_MAX) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d],IP index[%d],bitmap[%#x]\r\n", device,
                        con_device, index, mask);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN  device index[%d],connection index[%d],IP index[%d],bitmap[%#x]\r\n", device, con_device,
                    index, mask);
    KELTO_WAN_TRACE("IN  IPAddr[%.64s]\r\n", record + 300);
    KELTO_WAN_TRACE("IN  Netmask[%.64s]\r\n", record + 364);
    KELTO_WAN_TRACE("IN  Gateway[%.64s]\r\n", record + 428);
    KELTO_WAN_TRACE("IN  DNS[%.64s]\r\n", record + 500);
    KELTO_WAN_TRACE("IN  MAC[%.64s]\r\n", record + 568);
    KELTO_WAN_TRACE("IN  enable[%d]\n", pfLoadU32(record + 16));
    KELTO_WAN_TRACE("IN  DHCP enable[%d]\n", pfLoadU32(record + 8));
    kelto_index_triple t = {device, con_device, index};
    uint8_t row[KELTO_IP_CONNECTION_ROW];
    int stored = readStored(__func__, IP_TABLE, t, row, sizeof row);
    std::memcpy(row + 16, record, KELTO_IP_CONNECTION_RECORD);
    // Example: a stored mask of 0x3 and a change mask of 0x4 leave 0x7 at the row head, so the
    // later live write covers both changes.
    pfStoreU32(row, pfLoadU32(row) | mask);
    return writeConfiguration(false, __func__, t, row, sizeof row, mask, stored);
}

kelto_api_ret_code kelto_api_set_ppp_connection_cfg(uint32_t device, uint32_t con_device, uint32_t index,
                                                    const uint8_t* record, uint32_t mask)
{
    KELTO_WAN_TRACE("IN \r\n");
    if (device > KELTO_WAN_DEVICE_MAX || con_device > KELTO_WAN_CON_DEVICE_MAX || index > KELTO_WAN_CONNECTION_MAX) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d],PPP index[%d],bitmap[%#x]\r\n", device,
                        con_device, index, mask);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d],PPP index[%d],bitmap[%#x]\r\n", device, con_device,
                    index, mask);
    kelto_index_triple t = {device, con_device, index};
    uint8_t row[KELTO_PPP_CONNECTION_ROW];
    int stored = readStored(__func__, PPP_TABLE, t, row, sizeof row);
    kelto_ppp_record_to_row(record, row);
    pfStoreU32(row, pfLoadU32(row) | mask);
    return writeConfiguration(true, __func__, t, row, sizeof row, mask, stored);
}

void cwmp_api_update_web_set_wan_signal(int32_t value)
{
    KELTO_API_TRACE(" kelto_api_service = [%d]\r\n", kelto_api_service);
    // Any value is kept; only 1 sends the next setter live.
    kelto_api_service = value;
}

kelto_api_ret_code kelto_api_cwmp_update_wan()
{
    KELTO_API_TRACE("IN kelto_api_comserv:%d, kelto_api_service:%d, num[0]:%d, num[1]:%d\r\n", kelto_api_comserv,
                    kelto_api_service, num[0], num[1]);
    int last = 0;
    bool called = false;
    // IP goes before PPP and both share last and called, so the reply is the final midware call
    // across both lists.
    applyList(false, &last, &called);
    applyList(true, &last, &called);
    // The lists are emptied even after failures, so a failed entry is not retried here; its change
    // stays in the stored database.
    num[0] = 0;
    num[1] = 0;
    std::memset(kelto_wan_pending_ip, 0, sizeof kelto_wan_pending_ip);
    std::memset(kelto_wan_pending_ppp, 0, sizeof kelto_wan_pending_ppp);
    KELTO_API_TRACE("EXIT:num[0]:%d, num[1]:%d \r\n", num[0], num[1]);
    return called ? last : 0;
}

void kelto_api_restore_wan_cfg(uint32_t table_id)
{
    if (table_id != IP_TABLE && table_id != PPP_TABLE) {
        return;
    }
    constexpr int32_t saved = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX;
    uint32_t count = 0;
    if (midware_get_entry_count(saved, &count) != 0) {
        KELTO_API_TRACE(" can't get MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX COUNT!\r\n");
        return;
    }
    // At least one 4-byte slot is allocated, so an empty table still gets a buffer.
    auto* rows = static_cast<uint8_t*>(std::calloc(count == 0 ? 1 : count, 4));
    if (rows == nullptr) {
        return;
    }
    uint32_t delivered = 0;
    if (midware_get_all_entry(saved, &delivered, rows, count * 4) != 0) {
        KELTO_API_TRACE(" can't get MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX ENTRY!\r\n");
        std::free(rows);
        return;
    }
    // Each saved row is 4 bytes with its kind in the first byte: 1 counts an IP connection, 2 a
    // PPP one, and any other value counts nothing. Example: kinds 1, 2, 1 give kinds[1] = 2, so
    // restoring table 110 lists up to 2 connections.
    uint32_t kinds[3] = {0, 0, 0};
    for (uint32_t i = 0; i < delivered; ++i) {
        uint8_t kind = rows[i * 4];
        if (kind == 1 || kind == 2) {
            ++kinds[kind];
        }
    }
    std::free(rows);
    bool ppp = table_id == PPP_TABLE;
    uint32_t listed = kinds[ppp ? 2 : 1];
    if (listed != 0) {
        restoreKind(ppp, listed);
    }
}

void kelto_wan_apply_reset()
{
    kelto_api_service = 0;
    kelto_api_comserv = 0;
    num[0] = 0;
    num[1] = 0;
    std::memset(kelto_wan_pending_ip, 0, sizeof kelto_wan_pending_ip);
    std::memset(kelto_wan_pending_ppp, 0, sizeof kelto_wan_pending_ppp);
}
