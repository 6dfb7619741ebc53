/*
 * Moves fixed-size byte records of the management API to and from midware rows for the LAN device,
 * WLAN configuration, gateway summary, DeviceInfo, IPTV service and user information. Each getter
 * zeroes a local row, writes the key words where the table is keyed, reads it with
 * midware_get_entry and copies or converts fields into the caller's record. Each setter builds the
 * row from the record and writes it with the caller's column mask. Layouts that differ between row
 * and record go through FieldPair tables, so one table serves both directions. Any midware failure
 * leaves through kelto_api_exit_failure with the function name and the midware code.
 */
#include "management/src/kelto_api_lan.h"

#include <cstring>

#include "management/src/kelto_api_vendor.h"
#include "management/src/kelto_trace.h"
#include "management/src/kelto_wan_trace.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

// Passed as the column mask on reads that want the whole row; the getters ignore their own
// trailing mask argument and use this instead.
constexpr uint32_t ALL = 0xFFFFFFFFu;

// One field between a row and a record: numbers (num) are widened or cut
// to the other side's width; bytes copy the record's width.
struct FieldPair {
    uint16_t row;
    uint16_t rowWidth;
    // Offsets count bytes from the start of the row and of the record. loadWidth and storeWidth
    // treat any width other than 1 or 2 as 4.
    uint16_t record;
    uint16_t recordWidth;
    bool num;
};

// Numeric pair. For example, N(60, 1, 48, 4) turns a 1-byte row column into a 4-byte record word
// on read (zero-extended), and keeps only the low byte of that word on write.
constexpr FieldPair N(uint16_t row, uint16_t rw, uint16_t rec, uint16_t cw)
{
    return {row, rw, rec, cw, true};
}
// Byte pair with one width for both sides: copied raw with memcpy, so texts and address arrays
// keep their byte order.
constexpr FieldPair B(uint16_t row, uint16_t rec, uint16_t width)
{
    return {row, width, rec, width, false};
}

// Width 1 reads a single byte; width 2 uses pfLoadU16, and every other width falls through to
// pfLoadU32.
uint32_t loadWidth(const uint8_t* at, unsigned width)
{
    return width == 1 ? at[0] : width == 2 ? pfLoadU16(at) : pfLoadU32(at);
}

// Narrows by cast to match the target width, so storing 0x1234 at width 1 leaves 0x34.
void storeWidth(uint8_t* at, unsigned width, uint32_t v)
{
    if (width == 1) {
        at[0] = static_cast<uint8_t>(v);
    } else if (width == 2) {
        pfStoreU16(at, static_cast<uint16_t>(v));
    } else {
        pfStoreU32(at, v);
    }
}

// Applies the pairs in table order. Record bytes not named by any pair keep whatever the caller
// had there, and the record must reach the largest record offset plus its width.
template <size_t n>
void rowToRecord(const FieldPair (&pairs)[n], const uint8_t* row, uint8_t* record)
{
    for (const FieldPair& p : pairs) {
        if (p.num) {
            storeWidth(record + p.record, p.recordWidth, loadWidth(row + p.row, p.rowWidth));
        } else {
            std::memcpy(record + p.record, row + p.row, p.recordWidth);
        }
    }
}

// Inverse of rowToRecord for the setters. Row bytes not named by a pair stay zero or keep the key
// words written by keys().
template <size_t n>
void recordToRow(const FieldPair (&pairs)[n], const uint8_t* record, uint8_t* row)
{
    for (const FieldPair& p : pairs) {
        if (p.num) {
            storeWidth(row + p.row, p.rowWidth, loadWidth(record + p.record, p.recordWidth));
        } else {
            std::memcpy(row + p.row, record + p.record, p.recordWidth);
        }
    }
}

// Record offsets equal the row offsets minus 12 up to the 6-byte field at record 132. From row 152
// on, each record offset is 4 past the row offset (row 312 lands at record 316). Record bytes 138
// to 155 are not written by this table.
constexpr FieldPair WLAN_R[] = {B(12, 0, 128),    N(140, 4, 128, 4), B(144, 132, 6),    B(152, 156, 128),
                                B(280, 284, 32),  N(312, 4, 316, 4), N(316, 4, 320, 4), N(320, 4, 324, 4),
                                N(324, 4, 328, 4), N(328, 4, 332, 4), N(332, 4, 336, 4), N(336, 4, 340, 4)};

// Record words 0 to 44 sit 12 bytes later in the row. From record 48 the record packs tighter than
// the row: the 4-byte row word at 64 becomes the single byte at record 55, so on read only its low
// byte survives. The SSID text lands at record 60, which the getter traces.
constexpr FieldPair WLAN_W_1[] = {
    N(12, 4, 0, 4),   N(16, 4, 4, 4),   N(20, 4, 8, 4),   N(24, 4, 12, 4),  N(28, 4, 16, 4),  N(32, 4, 20, 4),
    N(36, 4, 24, 4),  N(40, 4, 28, 4),  N(44, 4, 32, 4),  N(48, 4, 36, 4),  N(52, 4, 40, 4),  N(56, 4, 44, 4),
    N(60, 1, 48, 4),  N(61, 1, 52, 1),  N(62, 1, 53, 1),  N(63, 1, 54, 1),  N(64, 4, 55, 1),  B(68, 56, 4),
    B(72, 60, 32),    N(104, 4, 92, 4), N(108, 4, 96, 4), B(112, 100, 63),  N(176, 2, 163, 1), N(178, 2, 164, 1),
    N(180, 4, 165, 1)};

// Record offsets run 12 below row offsets through the 3-byte RegulatoryDomain text at record 324.
// The row word at 340 then shrinks to one byte at record 327, and later fields sit 16 below their
// row offset (row 344 goes to record 328).
constexpr FieldPair WLAN_W_2[] = {B(12, 0, 32),     B(44, 32, 32),     N(76, 1, 64, 1),   N(77, 1, 65, 1),
                                  N(78, 1, 66, 1),  N(79, 1, 67, 1),   B(80, 68, 256),    B(336, 324, 3),
                                  N(340, 4, 327, 1), N(344, 4, 328, 4), B(348, 332, 6),   N(356, 4, 340, 4)};

// The record packs the row from offset 8, ManufacturerOUI taking 6 bytes
// and the words after the texts aligned again.
constexpr FieldPair DEVICEINFO[] = {B(8, 0, 64), B(72, 64, 6), B(80, 70, 1872), B(1952, 1944, 96)};

// Sets the LAN and WLAN indices in row words 4 and 8. Every pair in the WLAN tables starts at row
// 12 or later, so recordToRow never overwrites these keys.
void keys(uint8_t* row, uint32_t lan, uint32_t wlan)
{
    pfStoreU32(row + 4, lan);
    pfStoreU32(row + 8, wlan);
}

kelto_api_ret_code failed(const char* function, int ret)
{
    return kelto_api_exit_failure(function, ret);
}

}  // namespace

// Only the LAN index at row 4 keys this lookup. The 12-byte record is the three u32 entry counts
// at row 8, 12 and 16, traced one by one afterwards.
kelto_api_ret_code kelto_api_get_landevice(uint32_t lan, uint8_t* record)
{
    KELTO_WAN_TRACE("IN \r\n");
    uint8_t row[20] = {};
    pfStoreU32(row + 4, lan);
    int ret = midware_get_entry(MIDWARE_TABLE_LANDEVICE, ALL, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    std::memcpy(record, row + 8, KELTO_LANDEVICE_RECORD);
    KELTO_WAN_TRACE("EXIT LANEthernetInterfaceNumberOfEntries[%d]\r\n", pfLoadU32(row + 8));
    KELTO_WAN_TRACE("EXIT LANUSBInterfaceNumberOfEntries[%d]\r\n", pfLoadU32(row + 12));
    KELTO_WAN_TRACE("EXIT LANWLANConfigurationNumberOfEntries[%d]\r\n", pfLoadU32(row + 16));
    KELTO_WAN_TRACE("EXIT:ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

// Fills the 344-byte record through WLAN_R. The trace shows ChannelsInUse at record 0 and Status
// at record 128.
kelto_api_ret_code kelto_api_get_landevice_wlan_r(uint32_t lan, uint32_t wlan, uint8_t* record, uint32_t)
{
    KELTO_WAN_TRACE("IN \r\n");
    uint8_t row[340] = {};
    keys(row, lan, wlan);
    int ret = midware_get_entry(MIDWARE_TABLE_LANDEVICE_WLAN_R, ALL, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    rowToRecord(WLAN_R, row, record);
    KELTO_WAN_TRACE("EXIT ChannelsInUse[%.128s]\r\n", record);
    KELTO_WAN_TRACE("EXIT Status[%d]\r\n", pfLoadU32(record + 128));
    KELTO_WAN_TRACE("EXIT ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_landevice_wlancfg_w_1(uint32_t lan, uint32_t wlan, uint8_t* record, uint32_t)
{
    KELTO_WAN_TRACE("IN \r\n");
    uint8_t row[184] = {};
    keys(row, lan, wlan);
    int ret = midware_get_entry(MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_1, ALL, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    rowToRecord(WLAN_W_1, row, record);
    KELTO_WAN_TRACE("EXIT SSIDHide[%d]\r\n", pfLoadU32(record));
    KELTO_WAN_TRACE("EXIT SSID[%.32s]\r\n", record + 60);
    // The passphrase is replaced by KELTO_TRACE_SECRET in the trace rather than printed.
    KELTO_WAN_TRACE("EXIT KeyPassphrase[%s]\r\n", KELTO_TRACE_SECRET);
    KELTO_WAN_TRACE("EXIT ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

// The row is built from every WLAN_W_1 pair. The caller's mask goes unchanged to
// midware_update_entry_to_db as the column bitmap.
kelto_api_ret_code kelto_api_set_landevice_wlancfg_w_1(uint32_t lan, uint32_t wlan, const uint8_t* record,
                                                       uint32_t mask)
{
    KELTO_WAN_TRACE("IN bitmap[%#x]\r\n", mask);
    uint8_t row[184] = {};
    keys(row, lan, wlan);
    recordToRow(WLAN_W_1, record, row);
    int ret = midware_update_entry_to_db(MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_1, mask, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    KELTO_WAN_TRACE("EXIT ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

// Same pattern as w_1 with the 360-byte row and the WLAN_W_2 table.
kelto_api_ret_code kelto_api_get_landevice_wlancfg_w_2(uint32_t lan, uint32_t wlan, uint8_t* record, uint32_t)
{
    KELTO_WAN_TRACE("IN \r\n");
    uint8_t row[360] = {};
    keys(row, lan, wlan);
    int ret = midware_get_entry(MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_2, ALL, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    rowToRecord(WLAN_W_2, row, record);
    KELTO_WAN_TRACE("EXIT BasicDataTransmitRates[%.32s]\r\n", record);
    KELTO_WAN_TRACE("EXIT RegulatoryDomain[%.3s]\r\n", record + 324);
    KELTO_WAN_TRACE("EXIT ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

// Mirrors the w_1 setter: the keys are written first, then every WLAN_W_2 field, then the caller's
// mask is passed as given.
kelto_api_ret_code kelto_api_set_landevice_wlancfg_w_2(uint32_t lan, uint32_t wlan, const uint8_t* record,
                                                       uint32_t mask)
{
    KELTO_WAN_TRACE("IN bitmap[%#x]\r\n", mask);
    uint8_t row[360] = {};
    keys(row, lan, wlan);
    recordToRow(WLAN_W_2, record, row);
    int ret = midware_update_entry_to_db(MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_2, mask, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    KELTO_WAN_TRACE("EXIT ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

// Copies 1032 bytes from row offset 8, which ends exactly at the 1040-byte row end. The record
// holds the 1024-byte summary text, then two u32 counts at record 1024 and 1028.
kelto_api_ret_code kelto_api_get_internetgatewaydevice_info(uint8_t* record, uint32_t)
{
    KELTO_WAN_TRACE("IN \r\n");
    uint8_t row[1040] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_INTERNETGATEWAYDEVICE, ALL, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    std::memcpy(record, row + 8, KELTO_IGD_RECORD);
    KELTO_WAN_TRACE("EXIT summary[%.1024s],LanNumOfEntry[%d],WANNumOfEntry[%d]\r\n", record, pfLoadU32(record + 1024),
                    pfLoadU32(record + 1028));
    KELTO_WAN_TRACE("EXIT: ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

// No trace here. The DEVICEINFO table shifts the 64-byte text and the 6-byte OUI by 8, then the
// rest by 10 and 8.
kelto_api_ret_code kelto_api_get_internetgatewaydevice_deviceinfo(uint8_t* record, uint32_t)
{
    uint8_t row[2048] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_DEVICEINFO, ALL, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    rowToRecord(DEVICEINFO, row, record);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_internetgatewaydevice_deviceinfo(const uint8_t* record, uint32_t mask)
{
    KELTO_WAN_TRACE("IN bitmap[%#x]\r\n", mask);
    // Fields are traced by record offset. ProductClass at 390 lies inside the 1872-byte block that
    // DEVICEINFO moves from record 70 to row 80.
    KELTO_WAN_TRACE("formatHgu:%d\n", pfLoadU32(record + 2036));
    KELTO_WAN_TRACE("Manufacturer:%.64s\n", record);
    KELTO_WAN_TRACE("ManufacturerOUI:%.6s\n", record + 64);
    KELTO_WAN_TRACE("ProductClass:%.64s\n", record + 390);
    KELTO_WAN_TRACE("SerialNumber:%.64s\n", record + 454);
    KELTO_WAN_TRACE("HardwareVersion:%.64s\n", record + 518);
    KELTO_WAN_TRACE("SoftwareVersion:%.64s\n", record + 582);
    KELTO_WAN_TRACE("SpecVersion:%.16s\n", record + 1862);
    KELTO_WAN_TRACE("ProvisioningCode:%.64s\n", record + 1878);
    KELTO_WAN_TRACE("snBindMacEable:%d\n", pfLoadU32(record + 2032));
    KELTO_WAN_TRACE("enable:%d\n", pfLoadU32(record + 2020));
    KELTO_WAN_TRACE("lan_port:%d\n", pfLoadU32(record + 2024));
    KELTO_WAN_TRACE("pots_port:%d\n", pfLoadU32(record + 2028));
    uint8_t row[2048] = {};
    recordToRow(DEVICEINFO, record, row);
    int ret = midware_update_entry(MIDWARE_TABLE_DEVICEINFO, mask, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    // Checked only after midware_update_entry succeeded, so a failed write marks nothing for
    // saving.
    if ((mask & 0x800000) != 0 && pfLoadU32(record + 2036) == 0) {
        midware_set_db_save_flg();
    }
    // A serial number bound to the MAC address takes effect on a restart.
    if ((mask & 0x40) != 0 && (mask & 0x400000) != 0 && pfLoadU32(record + 2032) != 0) {
        // Needs both bits 0x40 and 0x400000 in the mask and a nonzero snBindMacEable at record
        // 2032. The save flag is set before kelto_api_reset_onu is called.
        midware_set_db_save_flg();
        kelto_api_reset_onu();
    }
    KELTO_WAN_TRACE("EXIT ret=[%d]\r\n", ret);
    return kelto_api_return(0);
}

// The 8-byte record comes from row offset 8: igmp and proxy flags as single bytes, snooping as a
// u16 at 2, and the STB number as a u32 at 4.
kelto_api_ret_code kelto_api_get_service_x_ctcom_iptv(uint8_t* record, uint32_t)
{
    KELTO_WAN_TRACE("In\n");
    uint8_t row[16] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV, ALL, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    std::memcpy(record, row + 8, KELTO_IPTV_RECORD);
    KELTO_WAN_TRACE("Exit igmp_enable:%d\r\n", record[0]);
    KELTO_WAN_TRACE("Exit proxy_enable:%d\r\n", record[1]);
    KELTO_WAN_TRACE("Exit snooping_enable:%d\r\n", pfLoadU16(record + 2));
    KELTO_WAN_TRACE("Exit STB number:%d\r\n", pfLoadU32(record + 4));
    KELTO_WAN_TRACE("EXIT ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

// The record goes to row offset 8 and row bytes 0 to 7 stay zero. The mask is passed through
// unchanged.
kelto_api_ret_code kelto_api_set_service_x_ctcom_iptv(const uint8_t* record, uint32_t mask)
{
    KELTO_WAN_TRACE("In\n");
    uint8_t row[16] = {};
    std::memcpy(row + 8, record, KELTO_IPTV_RECORD);
    int ret = midware_update_entry(MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV, mask, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    KELTO_WAN_TRACE("EXIT ret_code:%#x \r\n", ret);
    return kelto_api_return(0);
}

// Reads two tables. The user-info row supplies only the four counters, copied from row 520 to
// record 512. The username and userId texts come from the LOID table, read with mask 255: 24 bytes
// from loid 8 to record 0 and 12 bytes from loid 36 to record 256. Other record bytes are left as
// the caller had them.
kelto_api_ret_code kelto_api_get_deviceinfo_userinfo(uint8_t* record, uint32_t)
{
    KELTO_WAN_TRACE("In\n");
    uint8_t row[536] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_DEVICEINFO_USERINFO, ALL, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    KELTO_WAN_TRACE("IN %s()\r\n", __func__);
    uint8_t loid[52] = {};
    ret = midware_get_entry(MIDWARE_TABLE_LOID_AUTH, 255, loid, sizeof loid);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    std::memcpy(record, loid + 8, 24);
    std::memcpy(record + 256, loid + 36, 12);
    std::memcpy(record + 512, row + 520, 16);
    // The password travels in the userId field: neither reaches a trace.
    KELTO_WAN_TRACE("LOID[%.24s]\r\n", record);
    KELTO_WAN_TRACE("Password[%s]\r\n", KELTO_TRACE_SECRET);
    KELTO_WAN_TRACE("status[%d]\n", pfLoadU32(record + 512));
    KELTO_WAN_TRACE("limit[%d]\n", pfLoadU32(record + 516));
    KELTO_WAN_TRACE("times[%d]\n", pfLoadU32(record + 520));
    KELTO_WAN_TRACE("result[%d]\n", pfLoadU32(record + 524));
    KELTO_WAN_TRACE("Exit\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_deviceinfo_userinfo(const uint8_t* record, uint32_t mask)
{
    KELTO_WAN_TRACE("In\n");
    KELTO_WAN_TRACE("username[%.256s]\n", record);
    KELTO_WAN_TRACE("userId[%s]\n", KELTO_TRACE_SECRET);
    KELTO_WAN_TRACE("status[%d]\n", pfLoadU32(record + 512));
    KELTO_WAN_TRACE("limit[%d]\n", pfLoadU32(record + 516));
    KELTO_WAN_TRACE("times[%d]\n", pfLoadU32(record + 520));
    KELTO_WAN_TRACE("result[%d]\n", pfLoadU32(record + 524));
    // When bit 0x2 or 0x4 is set, the LOID table is updated first. If that update fails, the
    // function returns before the user-info row is written.
    if ((mask & 0x6) != 0) {
        uint8_t loid[52] = {};
        std::memcpy(loid + 8, record, 24);
        std::memcpy(loid + 36, record + 256, 12);
        int ret = midware_update_entry(MIDWARE_TABLE_LOID_AUTH, 255, loid, sizeof loid);
        if (ret != 0) {
            return failed(__func__, ret);
        }
    }
    uint8_t row[536] = {};
    // The whole 528-byte record goes to row offset 8, so the user-info table also receives the
    // username and userId texts.
    std::memcpy(row + 8, record, KELTO_USERINFO_RECORD);
    int ret = midware_update_entry(MIDWARE_TABLE_DEVICEINFO_USERINFO, mask, row, sizeof row);
    if (ret != 0) {
        return failed(__func__, ret);
    }
    KELTO_WAN_TRACE("Exit\n");
    return kelto_api_return(0);
}
