/*
 * Serves the WAN management API from midware tables. Each call checks its indexes against
 * inclusive maxima, builds a byte row whose keys sit at offsets 4, 8 and 12, runs keyed midware
 * reads, updates, inserts or removes, and copies payload words or bytes out to the caller. IP or
 * PPP connections sit under a connection device, which sits under a WAN device: adding a
 * connection needs the connection-device row, and deleting a connection device is refused while
 * any connection status row under it exists. Each added connection also gets a four-byte
 * save-index row, and the list calls read that table rather than the connection tables. Delete
 * calls come in pairs that differ only in using the plain or the _from_db midware read and remove
 * functions.
 */
#include "management/src/kelto_api_wan.h"

#include <cstdlib>
#include <cstring>

#include "management/src/kelto_api_wan_apply.h"
#include "management/src/kelto_wan_trace.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"
#include "platform/pfbytes.h"

namespace {

// Mask with every bit set, passed as the mask argument of most keyed reads here; some existence
// probes pass 0 instead.
constexpr uint32_t ALL = 0xFFFFFFFFu;
// Kind codes written to byte 0 of each save-index row; listConnections keeps only rows whose byte
// 0 equals the kind it was given.
constexpr uint32_t KIND_IP = 1;
constexpr uint32_t KIND_PPP = 2;

// Indexes are valid from 0 up to and including the maximum, so device == KELTO_WAN_DEVICE_MAX
// passes and only larger values are rejected; the pair and triple checks below add the same
// inclusive bound for each further index.
bool deviceBad(uint32_t device)
{
    return device > KELTO_WAN_DEVICE_MAX;
}

bool pairBad(uint32_t device, uint32_t con_device)
{
    return deviceBad(device) || con_device > KELTO_WAN_CON_DEVICE_MAX;
}

bool tripleBad(uint32_t device, uint32_t con_device, uint32_t index)
{
    return pairBad(device, con_device) || index > KELTO_WAN_CONNECTION_MAX;
}

// Writes up to three 32-bit keys with pfStoreU32 at offsets 4, 8 and 12, leaving bytes 0 to 3 as
// they are; keys says how many. For example putKeys(row, 2, 3, 0, 2) stores 2 at offset 4 and 3 at
// offset 8 and leaves offset 12 untouched, and the one-argument form writes only offset 4. Callers
// zero the row first, so unwritten key slots read as 0.
void putKeys(uint8_t* row, uint32_t a, uint32_t b = 0, uint32_t c = 0, unsigned keys = 1)
{
    pfStoreU32(row + 4, a);
    if (keys > 1) {
        pfStoreU32(row + 8, b);
    }
    if (keys > 2) {
        pfStoreU32(row + 12, c);
    }
}

// Copies n consecutive 32-bit words, decoded with pfLoadU32, from a row into out, which must hold
// n elements. With n = 4 and from = row + 16 it reads offsets 16, 20, 24 and 28.
void wordsOut(const uint8_t* from, uint32_t* out, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        out[i] = pfLoadU32(from + 4 * i);
    }
}

// One kind of connection: its tables, sizes and trace words.
struct ConnectionKind {
    // KIND_IP or KIND_PPP; also the byte written into a save-index row and matched by
    // listConnections.
    uint32_t kind;
    // Midware table ids for the kind's configuration, status and statistics rows; add and delete
    // act on all three in this order.
    int32_t config;
    int32_t status;
    int32_t stats;
    // Row sizes in bytes passed with the configuration and status tables; statistics rows use
    // STATS_ROW for both kinds.
    uint32_t configRow;
    uint32_t statusRow;
    int32_t other;  // the configuration table of the other kind
    // printf-style formats for sys_log: noRoot takes device and con_device, full takes none, added
    // takes the index, and listed takes device, con_device and index.
    const char* noRoot;
    const char* full;
    const char* added;
    const char* listed;
};

// Its other field names the PPP configuration table, so addConnection refuses an IP connection
// where a PPP one exists, and PPP below mirrors this. The status size 360 matches the buffer in
// kelto_api_get_ip_connection_status.
constexpr ConnectionKind IP = {KIND_IP,
                               MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W,
                               MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_R,
                               MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_STATS,
                               KELTO_IP_CONNECTION_ROW,
                               360,
                               MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W,
                               "IN  device index[%d],connection index[%d] the root of ipconnection doesn't exit\r\n",
                               "ip connection is full!\r\n",
                               "EXIT ip index[%d]\r\n",
                               "EXIT device[%d],con_device[%d],ip_index[%d]\r\n"};

// Mirror of IP over the PPP tables; its status size 324 matches the buffer in
// kelto_api_get_ppp_connection_status.
constexpr ConnectionKind PPP = {KIND_PPP,
                                MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W,
                                MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_R,
                                MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_STATS,
                                KELTO_PPP_CONNECTION_ROW,
                                324,
                                MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W,
                                "IN  device index[%d],connection index[%d] the root of pppconnection doesn't exit\r\n",
                                "ppp connection is full!\r\n",
                                "EXIT ppp index[%d]\r\n",
                                "EXIT device[%d],con_device[%d],ppp_index[%d]\r\n"};

// Save-index rows are four single bytes: kind, device, con_device, index.
constexpr uint32_t STATS_ROW = 32;
constexpr uint32_t CON_DEVICE_ROW = 20;
constexpr uint32_t EPON_LINK_ROW = 32;
constexpr uint32_t SAVEINDEX_ROW = 4;
// Buffer size used for connection rows of either kind; each midware call still passes the table's
// own row size.
constexpr uint32_t CONNECTION_ROW_MAX = KELTO_PPP_CONNECTION_ROW;

// Adds a connection of kind k under an existing connection device and always hands back index 1,
// so through this function a connection device holds at most one connection of either kind. The
// order is fixed: the connection-device row must exist, no configuration row of the other kind may
// sit at index 1, none of this kind may sit there either, and only then are the configuration,
// status, statistics and save-index rows inserted. Each refusal returns -1.
kelto_api_ret_code addConnection(const ConnectionKind& k, const char* function, uint32_t device,
                                 uint32_t con_device, uint32_t* index)
{
    // The probe carries only device and con_device; any nonzero result from midware_get_entry
    // counts as a missing parent and is logged with k.noRoot.
    uint8_t probe[CON_DEVICE_ROW] = {};
    putKeys(probe, device, con_device, 0, 2);
    if (midware_get_entry(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE, ALL, probe, sizeof probe) != 0) {
        sys_log(5, 3, 255, KELTO_SRC_WAN, __LINE__, function, k.noRoot, device, con_device);
        return -1;
    }
    uint8_t row[CONNECTION_ROW_MAX] = {};
    putKeys(row, device, con_device, 1, 3);
    // Reads the other kind's table with that kind's row size; success means the connection device
    // already holds the other kind, and this refusal is not logged.
    uint32_t otherSize = k.kind == KIND_IP ? KELTO_PPP_CONNECTION_ROW : KELTO_IP_CONNECTION_ROW;
    if (midware_get_entry(k.other, 0, row, otherSize) == 0) {
        return -1;
    }
    // Rezeroed and rekeyed because the previous read may have written into the buffer.
    std::memset(row, 0, sizeof row);
    putKeys(row, device, con_device, 1, 3);
    // Only MIDWARE_ERR_NO_ENTRY lets the add go on; success, meaning index 1 is taken, and any
    // other error are both reported as full.
    if (midware_get_entry(k.config, 0, row, k.configRow) != MIDWARE_ERR_NO_ENTRY) {
        sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, "%s", k.full);
        return -1;
    }
    // Each insert starts from a zeroed row carrying only the three keys, so a new connection's
    // configuration, status and counters begin as zeros; the first failing insert ends the call
    // through kelto_api_exit_failure.
    const struct {
        int32_t table;
        uint32_t size;
    } inserts[] = {{k.config, k.configRow}, {k.status, k.statusRow}, {k.stats, STATS_ROW}};
    for (const auto& insert : inserts) {
        std::memset(row, 0, sizeof row);
        putKeys(row, device, con_device, 1, 3);
        int ret = midware_insert_entry(insert.table, row, insert.size);
        if (ret != 0) {
            return kelto_api_exit_failure(function, ret);
        }
    }
    // Kind, device, con_device and index 1, each narrowed to one byte; listConnections reads these
    // bytes back as the connection's address.
    uint8_t saved[SAVEINDEX_ROW] = {static_cast<uint8_t>(k.kind), static_cast<uint8_t>(device),
                                    static_cast<uint8_t>(con_device), 1};
    // *index is set only after this last insert succeeds; every earlier return leaves it
    // untouched.
    int ret = midware_insert_entry(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX, saved, sizeof saved);
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    *index = 1;
    sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, k.added, 1);
    return kelto_api_return(0);
}

// Removes a connection's configuration, status and statistics rows, then its save-index row,
// stopping at the first failing removal. fromDb picks midware_remove_entry_from_db instead of
// midware_remove_entry; the _from_db public wrappers are the callers that set it.
kelto_api_ret_code deleteConnection(const ConnectionKind& k, const char* function, bool fromDb, uint32_t device,
                                    uint32_t con_device, uint32_t index)
{
    auto remove = fromDb ? midware_remove_entry_from_db : midware_remove_entry;
    // Same three tables and sizes as the inserts in addConnection, keyed by the given index
    // instead of 1.
    const struct {
        int32_t table;
        uint32_t size;
    } removals[] = {{k.config, k.configRow}, {k.status, k.statusRow}, {k.stats, STATS_ROW}};
    for (const auto& removal : removals) {
        uint8_t row[CONNECTION_ROW_MAX] = {};
        putKeys(row, device, con_device, index, 3);
        int ret = remove(removal.table, row, removal.size);
        if (ret != 0) {
            return kelto_api_exit_failure(function, ret);
        }
    }
    // Save-index removal key with device, con_device and index each narrowed to one byte.
    uint8_t saved[SAVEINDEX_ROW] = {0, static_cast<uint8_t>(device), static_cast<uint8_t>(con_device),
                                    static_cast<uint8_t>(index)};
    int ret = remove(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX, saved, sizeof saved);
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, "EXIT \r\n");
    return kelto_api_return(0);
}

// Fills devices, con_devices and indexes with the address of each connection of kind k in the
// save-index table, up to capacity entries, and sets *count. An empty table or no row of the kind
// returns KELTO_API_ERR_GENERAL and leaves *count unchanged. For example, rows {1,0,1,1},
// {2,0,2,1}, {1,0,3,1} with the IP kind give devices {0,0}, con_devices {1,3}, indexes {1,1} and
// *count 2; capacity 1 would stop after the first.
kelto_api_ret_code listConnections(const ConnectionKind& k, const char* function, uint8_t* devices,
                                   uint8_t* con_devices, uint8_t* indexes, uint32_t* count, uint32_t capacity)
{
    uint32_t n = 0;
    if (midware_get_entry_count(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX, &n) != 0) {
        sys_log(5, 3, 255, KELTO_SRC_WAN, __LINE__, function, "@Failed to midware_get_entry_count.\r\n");
        return KELTO_API_ERR_GENERAL;
    }
    if (n == 0) {
        sys_log(5, 3, 255, KELTO_SRC_WAN, __LINE__, function, "IN entry_num is 0.\r\n");
        return KELTO_API_ERR_GENERAL;
    }
    // Room for n zeroed four-byte rows; freed on every path below once allocated.
    auto* table = static_cast<uint8_t*>(std::calloc(n, SAVEINDEX_ROW));
    if (table == nullptr) {
        sys_log(5, 3, 255, KELTO_SRC_WAN, __LINE__, function, "IN failed to malloc mid_table.\r\n");
        return -1;
    }
    // n is passed by address and the loop bound uses whatever value the call leaves in it, while
    // the buffer size argument is fixed at n rows as counted above.
    int ret = midware_get_all_entry(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX, &n, table,
                                    n * SAVEINDEX_ROW);
    if (ret != 0) {
        std::free(table);
        return kelto_api_exit_failure(function, ret);
    }
    uint32_t found = 0;
    // Stops at capacity even when more matching rows remain; further matches are dropped without a
    // log.
    for (uint32_t i = 0; i < n && found < capacity; ++i) {
        const uint8_t* row = table + i * SAVEINDEX_ROW;
        if (row[0] != k.kind) {
            continue;
        }
        devices[found] = row[1];
        con_devices[found] = row[2];
        indexes[found] = row[3];
        sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, k.listed, row[1], row[2], row[3]);
        ++found;
    }
    std::free(table);
    // found counts only rows of kind k, so a table holding only the other kind still fails here.
    if (found == 0) {
        sys_log(5, 3, 255, KELTO_SRC_WAN, __LINE__, function, "IN entry_num is 0.\r\n");
        return KELTO_API_ERR_GENERAL;
    }
    *count = found;
    sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, "EXIT entry number[%d]\r\n", found);
    return kelto_api_return(0);
}

// A keyed read of the whole row; the failure exit on error.
kelto_api_ret_code readRow(const char* function, int32_t table, uint32_t mask, uint8_t* row, uint32_t size)
{
    int ret = midware_get_entry(table, mask, row, size);
    return ret == 0 ? 0 : kelto_api_exit_failure(function, ret);
}

// Deletes a connection-device row and then its EPON link row, returning -1 while any connection
// remains under it.
kelto_api_ret_code deleteConDevice(const char* function, bool fromDb, uint32_t device, uint32_t con_device)
{
    if (pairBad(device, con_device)) {
        sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, "IN Invalid device index[%d],connection index[%d]\r\n",
                device, con_device);
        return KELTO_WAN_ERR_INDEX;
    }
    sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, "IN device index[%d],connection index[%d]\r\n", device,
            con_device);
    // A connection device that still holds a connection, in the view this
    // delete acts on, stays.
    auto read = fromDb ? midware_get_entry_from_db : midware_get_entry;
    // Scans every index from 0 to KELTO_WAN_CONNECTION_MAX for both kinds, not just index 1; a
    // successful status read at any index blocks the delete.
    for (const ConnectionKind* k : {&IP, &PPP}) {
        for (uint32_t index = 0; index <= KELTO_WAN_CONNECTION_MAX; ++index) {
            uint8_t row[CONNECTION_ROW_MAX] = {};
            putKeys(row, device, con_device, index, 3);
            if (read(k->status, ALL, row, k->statusRow) == 0) {
                sys_log(5, 3, 255, KELTO_SRC_WAN, __LINE__, function,
                        "IN device index[%d],connection index[%d]:the leaf of wanconnectiondevice exist,can't "
                        "delete the node!\r\n",
                        device, con_device);
                return -1;
            }
        }
    }
    auto remove = fromDb ? midware_remove_entry_from_db : midware_remove_entry;
    // One zeroed 32-byte buffer keyed by device and con_device serves both removals; the
    // connection-device removal passes only its 20-byte size.
    uint8_t row[EPON_LINK_ROW] = {};
    putKeys(row, device, con_device, 0, 2);
    int ret = remove(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE, row, CON_DEVICE_ROW);
    // The EPON link row is removed only after the connection-device row is gone; if the first
    // removal fails the second is skipped.
    if (ret == 0) {
        ret = remove(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_EPONLINKCONFIG, row, EPON_LINK_ROW);
    }
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    sys_log(5, 7, 255, KELTO_SRC_WAN, __LINE__, function, "EXIT \r\n");
    return kelto_api_return(0);
}

}  // namespace

// Reads the single VoIP bind row with a fixed mask and returns the words at offsets 8 and 12:
// binds[0] is traced as the signalling bind and binds[1] as the media bind, so binds must hold two
// elements.
kelto_api_ret_code kelto_api_get_wan_voip_bind(uint32_t* binds, uint32_t mask)
{
    KELTO_WAN_TRACE("IN bitmap[%#x]\r\n", mask);
    uint8_t row[16] = {};
    kelto_api_ret_code ret = readRow(__func__, MIDWARE_TABLE_WAN_VOIP_BIND, 0xffff, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    wordsOut(row + 8, binds, 2);
    KELTO_WAN_TRACE("EXIT signaBind[%#x],mediaBind[%#x]\r\n", binds[0], binds[1]);
    return kelto_api_return(0);
}

// Writes both bind words into a zeroed 16-byte row whose first eight bytes stay zero, and hands
// the caller's mask to midware_update_entry.
kelto_api_ret_code kelto_api_set_wan_voip_bind(const uint32_t* binds, uint32_t mask)
{
    KELTO_WAN_TRACE("IN signaBind[%#x],mediaBind[%#x],bitmap[%#x]\r\n", binds[0], binds[1], mask);
    uint8_t row[16] = {};
    pfStoreU32(row + 8, binds[0]);
    pfStoreU32(row + 12, binds[1]);
    int ret = midware_update_entry(MIDWARE_TABLE_WAN_VOIP_BIND, mask, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_WAN_TRACE("EXIT \r\n");
    return kelto_api_return(0);
}

// The 12-byte row holds the device key at offset 4 and the returned word at offset 8.
kelto_api_ret_code kelto_api_get_wandevice_info(uint32_t device, uint32_t* value)
{
    if (deviceBad(device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d]\r\n", device);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device_index[%d]\r\n", device);
    uint8_t row[12] = {};
    putKeys(row, device);
    kelto_api_ret_code ret = readRow(__func__, MIDWARE_TABLE_WANDEVICE, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    *value = pfLoadU32(row + 8);
    KELTO_WAN_TRACE("EXIT value[%d]\r\n", *value);
    return kelto_api_return(0);
}

// Copies KELTO_WAN_COMMON_IF_RECORD bytes from offset 8 of the 308-byte row, so record must have
// that much room.
kelto_api_ret_code kelto_api_get_wandevice_com_if_cfg(uint32_t device, uint8_t* record)
{
    if (deviceBad(device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d]\r\n", device);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device_index[%d]\r\n", device);
    uint8_t row[308] = {};
    putKeys(row, device);
    kelto_api_ret_code ret = readRow(__func__, MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    std::memcpy(record, row + 8, KELTO_WAN_COMMON_IF_RECORD);
    KELTO_WAN_TRACE("EXIT \r\n");
    return kelto_api_return(0);
}

// Starts from the row stored in the database so bytes the caller does not send keep their stored
// values; if that read fails the row is rebuilt as zeros plus the device key. Only the first 4
// bytes of record are copied in, at offset 8, and mask goes to midware_update_entry unchanged.
kelto_api_ret_code kelto_api_set_wandevice_com_if_cfg(uint32_t device, const uint8_t* record, uint32_t mask)
{
    if (deviceBad(device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],bitmap[%#x]\r\n", device, mask);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device_index[%d],bitmap[%#x]\r\n", device, mask);
    uint8_t row[308] = {};
    putKeys(row, device);
    if (midware_get_entry_from_db(MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG, ALL, row, sizeof row) != 0) {
        KELTO_WAN_TRACE("Failed to get entry from db:%d \r\n", MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG);
        std::memset(row, 0, sizeof row);
        putKeys(row, device);
    }
    std::memcpy(row + 8, record, 4);
    int ret = midware_update_entry(MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG, mask, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_WAN_TRACE("EXIT \r\n");
    return kelto_api_return(0);
}

// Keyed by device and connection at offsets 4 and 8; the payload starts at offset 12 and
// KELTO_WAN_COMMON_IF_CONNECTION_RECORD bytes are copied out.
kelto_api_ret_code kelto_api_get_wandevice_com_if_cfg_connection(uint32_t device, uint32_t connection,
                                                                 uint8_t* record)
{
    if (pairBad(device, connection)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]\r\n", device, connection);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d]\r\n", device, connection);
    uint8_t row[524] = {};
    putKeys(row, device, connection, 0, 2);
    kelto_api_ret_code ret =
        readRow(__func__, MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG_CONNECTION, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    std::memcpy(record, row + 12, KELTO_WAN_COMMON_IF_CONNECTION_RECORD);
    // The %.256s precision caps each printed field at 256 characters, so the two text fields at
    // record and record + 256 print even without a terminating zero.
    KELTO_WAN_TRACE("EXIT ActiveConnectionDeviceContainer[%.256s],ActiveConnectionServiceID[%.256s]\r\n", record,
                    record + 256);
    return kelto_api_return(0);
}

// Returns the words at offsets 12 and 16 of the connection-device row, traced as the IP and PPP
// connection numbers.
kelto_api_ret_code kelto_api_get_wandevice_con_device(uint32_t device, uint32_t con_device, uint32_t* counts)
{
    if (pairBad(device, con_device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]\r\n", device, con_device);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d]\r\n", device, con_device);
    uint8_t row[CON_DEVICE_ROW] = {};
    putKeys(row, device, con_device, 0, 2);
    kelto_api_ret_code ret = readRow(__func__, MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    wordsOut(row + 12, counts, 2);
    KELTO_WAN_TRACE("EXIT IPConnectionNumber[%d],PPPConnectionNumber[%d]\r\n", counts[0], counts[1]);
    return kelto_api_return(0);
}

// Lists the device and con_device keys of connection-device rows, at most capacity of them, and
// sets *count. An empty table returns KELTO_API_ERR_GENERAL.
kelto_api_ret_code kelto_api_get_all_wandevice_con_device(uint32_t* devices, uint32_t* con_devices,
                                                          uint32_t* count, uint32_t capacity)
{
    uint32_t n = 0;
    if (midware_get_entry_count(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE, &n) == -1) {
        KELTO_WAN_ERROR("@Failed to midware_get_entry_count.\r\n");
        return -1;
    }
    if (n == 0) {
        KELTO_WAN_ERROR("@wan device number is 0.\r\n");
        return KELTO_API_ERR_GENERAL;
    }
    auto* table = static_cast<uint8_t*>(std::calloc(n, CON_DEVICE_ROW));
    if (table == nullptr) {
        KELTO_WAN_ERROR("IN failed to malloc mid_table.\r\n");
        return -1;
    }
    int ret = midware_get_all_entry(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE, &n, table, n * CON_DEVICE_ROW);
    if (ret != 0) {
        std::free(table);
        return kelto_api_exit_failure(__func__, ret);
    }
    // listed is the smaller of n and capacity; with n = 3 and capacity = 2, rows 0 and 1 are
    // copied and *count becomes 2. Each 20-byte row holds device at offset 4 and con_device at
    // offset 8.
    uint32_t listed = n < capacity ? n : capacity;
    for (uint32_t i = 0; i < listed; ++i) {
        devices[i] = pfLoadU32(table + i * CON_DEVICE_ROW + 4);
        con_devices[i] = pfLoadU32(table + i * CON_DEVICE_ROW + 8);
    }
    *count = listed;
    KELTO_WAN_TRACE("EXIT entry number\r\n");
    std::free(table);
    return kelto_api_return(0);
}

// Allocates the lowest free connection-device index from 1 to KELTO_WAN_CON_DEVICE_MAX, so index 0
// is never handed out. With indexes 1 and 2 present and 3 absent, the loop stops with free = 3. A
// probe result other than MIDWARE_ERR_NO_ENTRY, success or error, counts as taken; when nothing is
// free the call returns -1.
kelto_api_ret_code kelto_api_add_wandevice_con_device(uint32_t device, uint32_t* con_device)
{
    if (deviceBad(device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]\r\n", device, 0);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d]\r\n", device);
    uint32_t free = 0;
    for (uint32_t i = 1; i <= KELTO_WAN_CON_DEVICE_MAX && free == 0; ++i) {
        uint8_t probe[CON_DEVICE_ROW] = {};
        putKeys(probe, device, i, 0, 2);
        if (midware_get_entry(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE, 0, probe, sizeof probe) ==
            MIDWARE_ERR_NO_ENTRY) {
            free = i;
        }
    }
    if (free == 0) {
        KELTO_WAN_TRACE("all wan connection were created!\r\n");
        return -1;
    }
    // One zeroed 32-byte row keyed by device and the new index creates the connection-device row
    // (20-byte size) and then the EPON link row, the second only if the first insert succeeds;
    // *con_device is written only when both succeed.
    uint8_t row[EPON_LINK_ROW] = {};
    putKeys(row, device, free, 0, 2);
    int ret = midware_insert_entry(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE, row, CON_DEVICE_ROW);
    if (ret == 0) {
        ret = midware_insert_entry(MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_EPONLINKCONFIG, row, EPON_LINK_ROW);
    }
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    *con_device = free;
    KELTO_WAN_TRACE("EXIT con_index[%d]\r\n", free);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_delete_wandevice_con_device(uint32_t device, uint32_t con_device)
{
    // Acts on the live midware view.
    return deleteConDevice(__func__, false, device, con_device);
}

kelto_api_ret_code kelto_api_delete_wandevice_con_device_from_db(uint32_t device, uint32_t con_device)
{
    // Same check and removals through the _from_db read and remove functions.
    return deleteConDevice(__func__, true, device, con_device);
}

// The configuration payload begins at offset 16, after the keys at 4, 8 and 12;
// KELTO_IP_CONNECTION_RECORD bytes are copied out.
kelto_api_ret_code kelto_api_get_ip_connection_cfg(uint32_t device, uint32_t con_device, uint32_t index,
                                                   uint8_t* record)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN  device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device, index);
    uint8_t row[KELTO_IP_CONNECTION_ROW] = {};
    putKeys(row, device, con_device, index, 3);
    kelto_api_ret_code ret = readRow(__func__, IP.config, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    std::memcpy(record, row + 16, KELTO_IP_CONNECTION_RECORD);
    // Trace offsets point into the copied record, and %.64s caps each printed field at 64
    // characters.
    KELTO_WAN_TRACE("EXIT  IPAddr[%.64s]\r\n", record + 300);
    KELTO_WAN_TRACE("EXIT  Netmask[%.64s]\r\n", record + 364);
    KELTO_WAN_TRACE("EXIT  Gateway[%.64s]\r\n", record + 428);
    KELTO_WAN_TRACE("EXIT  DNS[%.64s]\r\n", record + 500);
    KELTO_WAN_TRACE("IEXIT  MAC[%.64s]\r\n", record + 568);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_ip_connection_status(uint32_t device, uint32_t con_device, uint32_t index,
                                                      uint8_t* record)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN  device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device, index);
    // 360 bytes, the IP status row size that addConnection inserts with.
    uint8_t row[360] = {};
    putKeys(row, device, con_device, index, 3);
    kelto_api_ret_code ret = readRow(__func__, IP.status, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    std::memcpy(record, row + 16, KELTO_IP_CONNECTION_STATUS_RECORD);
    KELTO_WAN_TRACE("EXIT  IPAddr[%.64s]\r\n", record + 20);
    KELTO_WAN_TRACE("EXIT  Netmask[%.64s]\r\n", record + 84);
    KELTO_WAN_TRACE("EXIT  Gateway[%.64s]\r\n", record + 148);
    KELTO_WAN_TRACE("EXIT  DNS[%.64s]\r\n", record + 212);
    KELTO_WAN_TRACE("EXIT  MAC[%.64s]\r\n", record + 276);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_all_ip_connection_status(uint8_t* devices, uint8_t* con_devices, uint8_t* indexes,
                                                          uint32_t* count, uint32_t capacity)
{
    // Lists IP connections from the save-index table, not from the connection tables.
    return listConnections(IP, __func__, devices, con_devices, indexes, count, capacity);
}

kelto_api_ret_code kelto_api_add_ip_connection(uint32_t device, uint32_t con_device, uint32_t* index)
{
    if (pairBad(device, con_device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]\r\n", device, con_device);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN  device index[%d],connection index[%d]\r\n", device, con_device);
    // After the pair check, addConnection decides the rest; on success *index is always 1.
    return addConnection(IP, __func__, device, con_device, index);
}

kelto_api_ret_code kelto_api_delete_ip_connection(uint32_t device, uint32_t con_device, uint32_t index)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN  device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device, index);
    // Removes the configuration, status, statistics and save-index rows of the live view.
    return deleteConnection(IP, __func__, false, device, con_device, index);
}

kelto_api_ret_code kelto_api_delete_ip_connection_from_db(uint32_t device, uint32_t con_device, uint32_t index)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN  device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device, index);
    return deleteConnection(IP, __func__, true, device, con_device, index);
}

kelto_api_ret_code kelto_api_get_ip_connection_stats(uint32_t device, uint32_t con_device, uint32_t index,
                                                     uint32_t* counters)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN  device index[%d],connection index[%d]IP index[%d]\r\n", device, con_device, index);
    uint8_t row[STATS_ROW] = {};
    putKeys(row, device, con_device, index, 3);
    kelto_api_ret_code ret = readRow(__func__, IP.stats, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    // Four counters from offsets 16 through 28, traced as bytes and packets sent and received.
    wordsOut(row + 16, counters, 4);
    KELTO_WAN_TRACE("EXIT BytesSent[%d],BytesReceived[%d],PacketsSent[%d],PacketsReceived[%d]\r\n", counters[0],
                    counters[1], counters[2], counters[3]);
    return kelto_api_return(0);
}

// Packs a caller record into a row by leaving out the KELTO_PPP_UNSTORED_TEXT_SIZE bytes that
// start at offset KELTO_PPP_UNSTORED_TEXT: the bytes before them go to row + 16 and the bytes
// after them follow directly. With a text offset of 100, a span of 64 and a 400-byte record,
// record[0..100) lands at row[16..116) and record[164..400) at row[116..352).
void kelto_ppp_record_to_row(const uint8_t* record, uint8_t* row)
{
    std::memcpy(row + 16, record, KELTO_PPP_UNSTORED_TEXT);
    constexpr uint32_t after = KELTO_PPP_UNSTORED_TEXT + KELTO_PPP_UNSTORED_TEXT_SIZE;
    std::memcpy(row + 16 + KELTO_PPP_UNSTORED_TEXT, record + after, KELTO_PPP_CONNECTION_RECORD - after);
}

// Inverse of kelto_ppp_record_to_row that zero-fills the left-out span, so text written there
// never survives a trip through the row.
void kelto_ppp_row_to_record(const uint8_t* row, uint8_t* record)
{
    std::memcpy(record, row + 16, KELTO_PPP_UNSTORED_TEXT);
    std::memset(record + KELTO_PPP_UNSTORED_TEXT, 0, KELTO_PPP_UNSTORED_TEXT_SIZE);
    constexpr uint32_t after = KELTO_PPP_UNSTORED_TEXT + KELTO_PPP_UNSTORED_TEXT_SIZE;
    std::memcpy(record + after, row + 16 + KELTO_PPP_UNSTORED_TEXT, KELTO_PPP_CONNECTION_RECORD - after);
}

kelto_api_ret_code kelto_api_get_ppp_connection_cfg(uint32_t device, uint32_t con_device, uint32_t index,
                                                    uint8_t* record)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device, index);
    uint8_t row[KELTO_PPP_CONNECTION_ROW] = {};
    putKeys(row, device, con_device, index, 3);
    kelto_api_ret_code ret = readRow(__func__, PPP.config, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    // The configuration row never holds the unstored span, so that part of record comes back as
    // zeros.
    kelto_ppp_row_to_record(row, record);
    KELTO_WAN_TRACE("EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_ppp_connection_status(uint32_t device, uint32_t con_device, uint32_t index,
                                                       uint8_t* record)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device, index);
    // 324 bytes, the PPP status row size that addConnection inserts with.
    uint8_t row[324] = {};
    putKeys(row, device, con_device, index, 3);
    kelto_api_ret_code ret = readRow(__func__, PPP.status, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    // Status payload starts at offset 16, after the three keys.
    std::memcpy(record, row + 16, KELTO_PPP_CONNECTION_STATUS_RECORD);
    KELTO_WAN_TRACE("EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_all_ppp_connection_status(uint8_t* devices, uint8_t* con_devices, uint8_t* indexes,
                                                           uint32_t* count, uint32_t capacity)
{
    // Lists PPP connections from the save-index table, filtered by KIND_PPP.
    return listConnections(PPP, __func__, devices, con_devices, indexes, count, capacity);
}

kelto_api_ret_code kelto_api_add_ppp_connection(uint32_t device, uint32_t con_device, uint32_t* index)
{
    if (pairBad(device, con_device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]\r\n", device, con_device);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d]\r\n", device, con_device);
    // After the pair check, addConnection decides the rest; on success *index is always 1.
    return addConnection(PPP, __func__, device, con_device, index);
}

kelto_api_ret_code kelto_api_delete_ppp_connection(uint32_t device, uint32_t con_device, uint32_t index)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device, index);
    return deleteConnection(PPP, __func__, false, device, con_device, index);
}

kelto_api_ret_code kelto_api_delete_ppp_connection_from_db(uint32_t device, uint32_t con_device, uint32_t index)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device, index);
    return deleteConnection(PPP, __func__, true, device, con_device, index);
}

kelto_api_ret_code kelto_api_get_ppp_connection_stats(uint32_t device, uint32_t con_device, uint32_t index,
                                                      uint32_t* counters)
{
    if (tripleBad(device, con_device, index)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device,
                        index);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d],PPP index[%d]\r\n", device, con_device, index);
    uint8_t row[STATS_ROW] = {};
    putKeys(row, device, con_device, index, 3);
    kelto_api_ret_code ret = readRow(__func__, PPP.stats, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    wordsOut(row + 16, counters, 4);
    KELTO_WAN_TRACE("EXIT BytesSent[%d],BytesReceived[%d],PacketsSent[%d],PacketsReceived[%d]\r\n", counters[0],
                    counters[1], counters[2], counters[3]);
    return kelto_api_return(0);
}

// Connection-device keys at offsets 4 and 8; the four words at offsets 12 to 24 are returned as
// link[0..3], traced as Enable, Mode, VLANIDMark and 802_1pMark.
kelto_api_ret_code kelto_api_get_epon_link_cfg(uint32_t device, uint32_t con_device, uint32_t* link)
{
    if (pairBad(device, con_device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d],connection index[%d]\r\n", device, con_device);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device index[%d],connection index[%d]\r\n", device, con_device);
    uint8_t row[EPON_LINK_ROW] = {};
    putKeys(row, device, con_device, 0, 2);
    kelto_api_ret_code ret =
        readRow(__func__, MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_EPONLINKCONFIG, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    wordsOut(row + 12, link, 4);
    KELTO_WAN_TRACE("EXIT Enable[%d],Mode[%d],VLANIDMark[%d],802_1pMark[%d]\r\n", link[0], link[1], link[2], link[3]);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_epon_link_cfg(uint32_t device, uint32_t con_device, const uint32_t* link,
                                               uint32_t mask)
{
    if (pairBad(device, con_device)) {
        KELTO_WAN_TRACE(":IN Invalid device index[%d],connection index[%d],bitmap[%#x]\r\n", device, con_device, mask);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device_index[%d],con_index[%d],bitmap[%#x],Enable[%d],Mode[%d],VLANIDMark[%d],"
                    "802_1pMark[%d]\r\n",
                    device, con_device, mask, link[0], link[1], link[2], link[3]);
    constexpr int32_t table = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_EPONLINKCONFIG;
    uint8_t row[EPON_LINK_ROW] = {};
    putKeys(row, device, con_device, 0, 2);
    // Starting from the stored row keeps fields outside this update; a failed read leaves stored
    // nonzero, which decides the write below.
    int stored = midware_get_entry_from_db(table, ALL, row, sizeof row);
    if (stored != 0) {
        KELTO_WAN_TRACE("Failed to get entry from db:%d\r\n", table);
        std::memset(row, 0, sizeof row);
        putKeys(row, device, con_device, 0, 2);
    }
    // The word at offset 12, which the getter returns as link[0], is derived from link[2]: 1 when
    // link[2] is nonzero, else 0. For example link = {0, 1, 100, 5} stores 1, 1, 100 and 5 at
    // offsets 12, 16, 20 and 24.
    pfStoreU32(row + 12, link[2] != 0 ? 1 : 0);
    pfStoreU32(row + 16, link[1]);
    pfStoreU32(row + 20, link[2]);
    pfStoreU32(row + 24, link[3]);
    // mask is ORed into the first word, keeping bits already set in a stored row, and also stored
    // whole at offset 28.
    pfStoreU32(row, pfLoadU32(row) | mask);
    pfStoreU32(row + 28, mask);
    // With kelto_api_service 1 the row is written to the database whatever stored was; with
    // service 0 and kelto_api_comserv 0 it is written only if the stored row was read; otherwise
    // nothing is written and ret keeps the read result. So service 0 with comserv 1 and a stored
    // row returns success without writing, while any unwritten case with a failed read returns
    // that failure.
    int ret = stored;
    if (kelto_api_service == 1) {
        ret = midware_update_entry_to_db(table, mask | 0x40, row, sizeof row);
    } else if (kelto_api_service == 0 && kelto_api_comserv == 0 && stored == 0) {
        ret = midware_update_entry_to_db(table, mask | 0x40, row, sizeof row);
        if (ret != 0) {
            KELTO_WAN_TRACE(" can't update entry to db\r\n");
        }
    }
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_WAN_TRACE("EXIT  \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_epon_if_cfg(uint32_t device, uint32_t* values)
{
    if (deviceBad(device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d]\r\n", device);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device_index[%d]\r\n", device);
    uint8_t row[32] = {};
    putKeys(row, device);
    kelto_api_ret_code ret = readRow(__func__, MIDWARE_TABLE_WANDEVICE_EPONINTERFACECONFIG, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    // Six words at offsets 8 to 28 of the 32-byte row, traced as status, transmit and receive
    // power, temperature, supply voltage and bias current.
    wordsOut(row + 8, values, 6);
    KELTO_WAN_TRACE("EXIT Status[%d],TXPower[%d],RXPower [%d],Temperature[%d],\t\tSupplyVottage[%d],"
                    "BiasCurrent[%d]\r\n",
                    values[0], values[1], values[2], values[3], values[4], values[5]);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_epon_if_cfg_stats(uint32_t device, uint32_t* counters)
{
    if (deviceBad(device)) {
        KELTO_WAN_TRACE("IN Invalid device index[%d]\r\n", device);
        return KELTO_WAN_ERR_INDEX;
    }
    KELTO_WAN_TRACE("IN device_index[%d]\r\n", device);
    uint8_t row[68] = {};
    putKeys(row, device);
    kelto_api_ret_code ret =
        readRow(__func__, MIDWARE_TABLE_WANDEVICE_EPONINTERFACECONFIG_STATS, ALL, row, sizeof row);
    if (ret != 0) {
        return ret;
    }
    // Fifteen counters from offset 8 fill the 68-byte row to its end, since 8 + 15 × 4 = 68.
    wordsOut(row + 8, counters, 15);
    sys_log(5, 7, 1, KELTO_SRC_WAN, __LINE__, __func__,
            "EXIT BytesSent[%d],BytesReceived[%d],PacketsSent[%d],PacketsReceived[%d],SUnicastPackets[%d],"
            "RUnicastPackets[%d],SMulticastPackets[%d],RMulticastPackets[%d],SBroadcastPackets[%d],"
            "RBroadcastPackets[%d],FECError[%d],HECError[%d],DropPackets[%d],SPausePackets[%d],"
            "RPausePackets[%d]\r\n",
            counters[0], counters[1], counters[2], counters[3], counters[4], counters[5], counters[6], counters[7],
            counters[8], counters[9], counters[10], counters[11], counters[12], counters[13], counters[14]);
    return kelto_api_return(0);
}
