/*
 * Serves the vendor, identity, software-image, account and TR-069 requests of the kelto API by
 * translating between fixed-layout request records and rows of the midware tables. Most functions
 * build a zeroed stack row, set any key and the fields involved, and call midware_get_entry or
 * midware_update_entry with a mask. A nonzero table result goes through kelto_api_exit_failure;
 * success goes through kelto_api_return(0). When the tables hold no identity, the serial-number
 * and GPON answers use the PON MAC from HbExtOamGetMac. No state is kept between calls, and
 * passwords are only ever traced through keltoTraceSecret.
 */
#include "management/src/kelto_api_vendor.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "management/src/ctc_log.h"
#include "management/src/kelto_handler.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"
#include "platform/ponmac/ponmac.h"
#include "platform/shell/pfrun.h"
#include "platform/webaccount/webaccount.h"

namespace {

const char* const SRC = KELTO_SRC_VENDOR;

// Mask passed where a request needs the whole row: the interface info read and both TR-069 reads.
constexpr uint32_t ALL_COLUMNS = 0xFFFFFFFFu;

// Table rows.
constexpr uint32_t ONU_INFO_ROW = 128;
// Row sizes in bytes. Each local row buffer is declared with one of these and passed as its
// length, so changing a value changes both the buffer and the length the midware call receives.
constexpr uint32_t ONU_CONTROL_ROW = 24;
constexpr uint32_t INTERFACE_ROW = 148;
constexpr uint32_t LOID_AUTH_ROW = 52;
constexpr uint32_t WEB_ACCOUNT_ROW = 268;
constexpr uint32_t SW_IMAGE_ROW = 92;
constexpr uint32_t CTC_SERIAL_NUMBER_ROW = 80;
constexpr uint32_t ONU_POSITION_ROW = 136;
constexpr uint32_t GPON_SN_ROW = 268;
constexpr uint32_t TR069_ROW = 1532;
constexpr uint32_t TR069_EXT_ROW = 476;

// Number of software-image rows the image functions scan, ids 0 and 1, taking the first row that
// matches.
constexpr uint32_t IMAGE_COUNT = 2;
// Upper bound for the web-account name and password, used both for copying and for tracing;
// GPON_FIELD is the width of the GPON serial number and password.
constexpr size_t TEXT_FIELD = 128;
constexpr size_t GPON_FIELD = 32;
// Size of the trace buffer shortText assumes: room for 32 characters and the terminator.
constexpr size_t TRACE_TEXT = 33;

// Where the four identity texts lie in a row: vendor id, model, hardware
// and software version.
struct IdentityPlaces {
    uint16_t vendor;
    uint16_t model;
    uint16_t hardware;
    uint16_t software;
};
// Offsets of the vendor id, model, hardware and software version in the ONU info row and in the
// CTC serial-number row; copyIdentity reads 4, 4, 12 and 16 bytes from them.
constexpr IdentityPlaces ONU_INFO_IDENTITY = {4, 12, 20, 32};
constexpr IdentityPlaces CTC_IDENTITY = {12, 20, 48, 60};

// The identity texts into a serial-number record.
void copyIdentity(uint8_t* record, const uint8_t* row, const IdentityPlaces& at)
{
    // The record takes the vendor id at 0, the model at 4, the hardware version at 14 and the
    // software version at 26. Bytes 8 to 13 are left for the PON MAC, which each caller fills on
    // its own.
    std::memcpy(record + 0, row + at.vendor, 4);
    std::memcpy(record + 4, row + at.model, 4);
    std::memcpy(record + 14, row + at.hardware, 12);
    std::memcpy(record + 26, row + at.software, 16);
}

// A text traced through a zeroed 33-byte buffer, as the identity traces do.
const char* shortText(KeltoTraceText* out, const void* field, size_t width)
{
    // Clamps the width to 32 so the text and its terminator fit: width 16 stays 16, while a width
    // of 64 is traced as its first 32 bytes.
    return keltoTraceText(out, field, width < TRACE_TEXT - 1 ? width : TRACE_TEXT - 1);
}

// The update is given a writable local copy, so callers can keep their row const; a failure is
// reported under the caller's function name.
kelto_api_ret_code writeOnuControl(const char* function, uint32_t mask, const uint8_t* row)
{
    uint8_t copy[ONU_CONTROL_ROW];
    std::memcpy(copy, row, sizeof copy);
    int ret = midware_update_entry(MIDWARE_TABLE_ONU_CONTROL, mask, copy, sizeof copy);
    if (ret != 0) {
        return kelto_api_exit_failure(function, ret);
    }
    return kelto_api_return(0);
}

// Clears the whole row and sets only byte 4 to the image id before the get, the same key-first
// pattern the interface reads use with their index at byte 4.
int readImage(uint8_t imageId, uint32_t mask, uint8_t* row)
{
    std::memset(row, 0, SW_IMAGE_ROW);
    row[4] = imageId;
    return midware_get_entry(MIDWARE_TABLE_SW_IMAGE, mask, row, SW_IMAGE_ROW);
}

// Record field and table-72 column of one TR-069 start-up parameter.
enum class Tr069Kind : uint8_t { bytes, byteInWord };
// One TR-069 field: its offset in the request record, its offset in the table row, its byte width
// in the row, and how it is converted.
struct Tr069Place {
    uint16_t record;
    uint16_t row;
    uint16_t width;
    Tr069Kind kind;
};

// Each entry is copied in both directions by the set and the get. A byteInWord entry takes one
// record byte but a full u32 in the row, so record offsets 1612 and 1613 are adjacent while row
// offsets 1296 and 1400 are not.
constexpr Tr069Place TR069_PLACES[] = {
    {0, 8, 64, Tr069Kind::bytes},          {64, 196, 64, Tr069Kind::bytes},
    {320, 1300, 64, Tr069Kind::bytes},     {576, 260, 256, Tr069Kind::bytes},
    {832, 516, 256, Tr069Kind::bytes},     {1088, 772, 4, Tr069Kind::byteInWord},
    {1092, 776, 4, Tr069Kind::bytes},      {1096, 780, 4, Tr069Kind::bytes},
    {1100, 784, 256, Tr069Kind::bytes},    {1356, 1040, 256, Tr069Kind::bytes},
    {1612, 1296, 4, Tr069Kind::byteInWord}, {1613, 1400, 64, Tr069Kind::bytes},
    {1677, 1464, 64, Tr069Kind::bytes},    {1741, 1528, 4, Tr069Kind::byteInWord},
    {1746, 144, 33, Tr069Kind::bytes},     {1780, 180, 4, Tr069Kind::bytes},
    {1784, 184, 4, Tr069Kind::bytes},      {1788, 188, 4, Tr069Kind::bytes},
    {1792, 192, 4, Tr069Kind::bytes},      {1796, 72, 33, Tr069Kind::bytes},
    {1896, 108, 33, Tr069Kind::bytes},
    // Read back by the get and settable through the CWMP side, so the set
    // carries it too.
    {1829, 1364, 33, Tr069Kind::bytes},
};

// Fields of the extension table that only the get reads.
constexpr Tr069Place TR069_EXT_PLACES[] = {
    {1742, 8, 4, Tr069Kind::bytes},    {1862, 12, 33, Tr069Kind::bytes},  {1895, 48, 4, Tr069Kind::byteInWord},
    {1929, 52, 256, Tr069Kind::bytes}, {2185, 308, 64, Tr069Kind::bytes}, {2249, 372, 64, Tr069Kind::bytes},
    {2316, 436, 4, Tr069Kind::bytes},  {2320, 440, 32, Tr069Kind::bytes}, {2352, 472, 4, Tr069Kind::byteInWord},
};

void tr069ToRecord(uint8_t* record, const uint8_t* row, const Tr069Place& p)
{
    // byteInWord keeps only the low byte of the row's u32: a stored 0x00000103 becomes record byte
    // 0x03. Other kinds copy width bytes unchanged.
    if (p.kind == Tr069Kind::byteInWord) {
        record[p.record] = static_cast<uint8_t>(pfLoadU32(row + p.row));
    } else {
        std::memcpy(record + p.record, row + p.row, p.width);
    }
}

}  // namespace

kelto_api_ret_code kelto_api_get_serial_number(kelto_serial_number* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_INFO_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_INFO, 0x1e, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // copyIdentity writes through a byte view of out, and the trace lines then read the same bytes
    // back through out's named fields, so those fields must sit at the record offsets copyIdentity
    // uses.
    auto* record = reinterpret_cast<uint8_t*>(out);
    copyIdentity(record, row, ONU_INFO_IDENTITY);
    KeltoTraceText t;
    KELTO_TRACE(SRC, "EXIT vendor ID[%s]\r\n", shortText(&t, out->vendor_id, 4));
    KELTO_TRACE(SRC, "EXIT ONU moldel[%s]\r\n", shortText(&t, out->model, 4));
    KELTO_TRACE(SRC, "EXIT hardware version[%s] \r\n", shortText(&t, out->hw_version, 12));
    KELTO_TRACE(SRC, "EXIT oftware version[%s]\r\n", shortText(&t, out->sw_version, 16));
    // The PON MAC does not come from the table row; HbExtOamGetMac writes it into the record's
    // bytes 8 to 13.
    HbExtOamGetMac(out->pon_mac);
    KELTO_TRACE(SRC, "EXIT PON MAC[%s]\r\n", keltoTraceMac(&t, out->pon_mac));
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_serial_number(const kelto_serial_number* in)
{
    KeltoTraceText mac;
    keltoTraceMac(&mac, in->pon_mac);
    KELTO_TRACE(SRC, "IN PON MAC[%s]\r\n", mac.text);
    // The boot environment takes the address as one argument: no shell ever
    // sees it, and it is built from six bytes, never from request text.
    const char* const argv[] = {"fw_setenv", "hb_pon_addr", mac.text, nullptr};
    PfRunResult result{};
    // The run counts as successful only if pfRun returns 0, the process exited normally and its
    // exit code is 0. Anything else is only traced.
    if (pfRun(argv, &result) != 0 || !result.exited || result.exitCode != 0) {
        KELTO_TRACE_ERROR(SRC, "fw_setenv hb_pon_addr %s failed\r\n", mac.text);
    }
    ctc_log_print("OAM STACK", 4, "EXIT %s() \r\n", __func__);
    // Returns success even when fw_setenv failed, so a caller cannot detect that failure from the
    // result.
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_firmware_version(kelto_firmware_version* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_INFO_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_INFO, 0x20, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // The u32 is split most significant byte first after a leading 4: version 0x01020304 gives the
    // bytes 4, 1, 2, 3, 4.
    uint32_t version = pfLoadU32(row + 52);
    out->bytes[0] = 4;
    out->bytes[1] = static_cast<uint8_t>(version >> 24);
    out->bytes[2] = static_cast<uint8_t>(version >> 16);
    out->bytes[3] = static_cast<uint8_t>(version >> 8);
    out->bytes[4] = static_cast<uint8_t>(version);
    KELTO_TRACE(SRC, "EXIT  firmware version[%08x]\r\n", version);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_chipset_id(kelto_chipset* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_INFO_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_INFO, 0x3c0, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    std::memcpy(out->chip_id, row + 56, 2);
    out->chip_model = pfLoadU16(row + 58);
    out->chip_revision = pfLoadU32(row + 60);
    // The year is the raw stored byte; only the trace adds 2000 to it.
    out->year = row[64];
    out->month = row[65];
    out->day = row[66];
    KeltoTraceText t;
    KELTO_TRACE(SRC,
                "EXIT chip ID[%s], chip model[0x%x], chip revision[%d], chip time:year[%d], month[%d], day[%d]\r\n",
                shortText(&t, out->chip_id, 2), out->chip_model, out->chip_revision, out->year + 2000, out->month,
                out->day);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_capabilities(kelto_capabilities* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_INFO_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_INFO, 0xf9f800, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    uint8_t* r = out->bytes;
    // The record holds six u32 at offsets 1, 5, 9, 13, 17 and 21. The second and fifth are always
    // zero, and the others come from row offsets 88, 92, 96 and 100.
    uint32_t ge = pfLoadU32(row + 88);
    uint32_t fe = pfLoadU32(row + 96);
    pfStoreU32(r + 1, ge);
    pfStoreU32(r + 5, 0);
    pfStoreU32(r + 9, pfLoadU32(row + 92));
    pfStoreU32(r + 13, fe);
    pfStoreU32(r + 17, 0);
    pfStoreU32(r + 21, pfLoadU32(row + 100));
    std::memcpy(r + 25, row + 104, 2);   // POTS, E1
    std::memcpy(r + 27, row + 108, 5);   // queues and battery backup
    // Bit 1 is set for a nonzero GE count, 2 for FE, 4 for POTS and 8 for E1. For example, GE 4,
    // FE 0, POTS 2 and E1 0 give r[0] = 1 | 4 = 5.
    r[0] = static_cast<uint8_t>((ge != 0 ? 1 : 0) | (fe != 0 ? 2 : 0) | (row[104] != 0 ? 4 : 0) |
                                (row[105] != 0 ? 8 : 0));
    KELTO_TRACE(SRC, "EXIT service flags[%#x], GE[%u], FE[%u], POTS[%u], E1[%u]\r\n", r[0], ge, fe, row[104],
                row[105]);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_capabilities_plus(kelto_capabilities_plus* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_INFO_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_INFO, 0x387a800, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    uint8_t* r = out->bytes;
    // Fixed part of the record: the ONU type as a u32, the LLID number byte, a zero u32, then
    // bytes 9 and 10 set to 1 and 0, as the trace shows for PON ports and slots.
    pfStoreU32(r + 0, row[113]);
    r[4] = row[114];
    pfStoreU32(r + 5, 0);
    r[9] = 1;
    r[10] = 0;
    struct PortType {
        uint32_t type;
        uint32_t count;
    };
    const PortType types[] = {{0, pfLoadU32(row + 88)}, {1, pfLoadU32(row + 96)}, {2, row[104]},
                              {3, row[105]},            {6, row[106]},            {7, row[107]}};
    uint8_t entries = 0;
    for (const PortType& t : types) {
        if (t.count != 0) {
            // Only port kinds with a nonzero count get a 6-byte entry (u32 type, u16 count) packed
            // from byte 12. With GE 4, POTS 2 and all others 0 there are two entries: type 0 at 12
            // and type 2 at 18. A count above 65535 is cut to 16 bits.
            pfStoreU32(r + 12 + entries * 6, t.type);
            pfStoreU16(r + 12 + entries * 6 + 4, static_cast<uint16_t>(t.count));
            ++entries;
        }
    }
    // The entry count goes in byte 11 after the loop; with at most six entries, the list ends by
    // byte 47.
    r[11] = entries;
    // Battery backup sits at fixed byte 132, apart from the variable entry list.
    r[132] = row[112];
    KELTO_TRACE(SRC, "[ ONU Capabilities ] \r\n");
    KELTO_TRACE(SRC, "ONU Type           : %d \r\n", row[113]);
    KELTO_TRACE(SRC, "LLID Number        : %d \r\n", row[114]);
    KELTO_TRACE(SRC, "Optical Protection : %d \r\n", 0);
    KELTO_TRACE(SRC, "PON Ports Number   : %d \r\n", 1);
    KELTO_TRACE(SRC, "Slot Number        : %d \r\n", 0);
    KELTO_TRACE(SRC, "Battery Backup     : %d \r\n", row[112]);
    KELTO_TRACE(SRC, "Port Type Number   : %d \r\n", entries);
    KELTO_TRACE(SRC, "GE Port            : %d \r\n", pfLoadU32(row + 88));
    KELTO_TRACE(SRC, "FE Port            : %d \r\n", pfLoadU32(row + 96));
    KELTO_TRACE(SRC, "POTS Port          : %d \r\n", row[104]);
    KELTO_TRACE(SRC, "TDM Port           : %d \r\n", row[105]);
    KELTO_TRACE(SRC, "WIFI Port          : %d \r\n", row[106]);
    KELTO_TRACE(SRC, "USB Port           : %d \r\n", row[107]);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_capabilities_plus_3(kelto_capabilities_plus_3* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_INFO_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_INFO, 0x18000000, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    out->ipv6_support = row[116];
    out->power_control = row[117];
    KELTO_TRACE(SRC, "EXIT IPv6[%u], power control[%u]\r\n", out->ipv6_support, out->power_control);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_onu_uptime(uint32_t* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_INFO_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_INFO, 0x20000000, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    *out = pfLoadU32(row + 120);
    KELTO_TRACE(SRC, "EXIT up time[%u]\r\n", *out);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_restore_onu(uint16_t value)
{
    KELTO_TRACE(SRC, "IN para_in:%#x\r\n", value);
    uint8_t row[ONU_CONTROL_ROW] = {};
    // Only the u16 at offset 6 is set; the rest of the row stays zero and the update carries mask
    // 0x4.
    pfStoreU16(row + 6, value);
    kelto_api_ret_code ret = writeOnuControl(__func__, 0x4, row);
    if (ret == 0) {
        KELTO_TRACE(SRC, "EXIT \r\n");
    }
    return ret;
}

kelto_api_ret_code kelto_api_reset_onu()
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_CONTROL_ROW] = {};
    // Byte 5 set to 1 is the only content of the reset write.
    row[5] = 1;
    kelto_api_ret_code ret = writeOnuControl(__func__, 0x2, row);
    if (ret == 0) {
        KELTO_TRACE(SRC, "EXIT \r\n");
    }
    return ret;
}

kelto_api_ret_code kelto_api_get_mac_aging_time(uint32_t* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_CONTROL_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_CONTROL, 0x8, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    *out = pfLoadU32(row + 8);
    KELTO_TRACE(SRC, "EXIT aging time[%u]\r\n", *out);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_mac_aging_time(const uint32_t* in)
{
    KELTO_TRACE(SRC, "IN aging time[%u]\r\n", *in);
    uint8_t row[ONU_CONTROL_ROW] = {};
    pfStoreU32(row + 8, *in);
    kelto_api_ret_code ret = writeOnuControl(__func__, 0x8, row);
    if (ret == 0) {
        KELTO_TRACE(SRC, "EXIT \r\n");
    }
    return ret;
}

kelto_api_ret_code kelto_api_clear_dynamic_mac()
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_CONTROL_ROW] = {};
    // Byte 12 set to 1 is the only content of the write; it reads nothing back.
    row[12] = 1;
    kelto_api_ret_code ret = writeOnuControl(__func__, 0x10, row);
    if (ret == 0) {
        KELTO_TRACE(SRC, "EXIT \r\n");
    }
    return ret;
}

kelto_api_ret_code kelto_api_get_mac_address(uint8_t* mac, uint32_t if_index)
{
    KELTO_TRACE(SRC, "IN if_index[%u]\r\n", if_index);
    uint8_t row[INTERFACE_ROW] = {};
    // The interface index at offset 4 selects which interface's row the get returns.
    pfStoreU32(row + 4, if_index);
    int ret = midware_get_entry(MIDWARE_TABLE_INTERFACE, 0x10, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    std::memcpy(mac, row + 44, 6);
    KeltoTraceText t;
    KELTO_TRACE(SRC, "EXIT mac[%s]\r\n", keltoTraceMac(&t, mac));
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_if_info(kelto_if_info* out, uint32_t if_index)
{
    KELTO_TRACE(SRC, "IN if_index[%u]\r\n", if_index);
    uint8_t row[INTERFACE_ROW] = {};
    pfStoreU32(row + 4, if_index);
    int ret = midware_get_entry(MIDWARE_TABLE_INTERFACE, ALL_COLUMNS, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // The addresses are stored in network order and returned in host order; the set below converts
    // them back with htonl.
    out->address = ntohl(pfLoadU32(row + 72));
    out->netmask = ntohl(pfLoadU32(row + 76));
    out->gateway = ntohl(pfLoadU32(row + 80));
    std::memcpy(out->mac, row + 44, 6);
    KeltoTraceText t;
    KELTO_TRACE(SRC, "EXIT ip[0x%08x],netmask[0x%08x],gateway[0x%08x],mac[%s]\r\n", out->address, out->netmask,
                out->gateway, keltoTraceMac(&t, out->mac));
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_eth_interface(const kelto_if_info* in, uint32_t if_index)
{
    KELTO_TRACE(SRC, "IN ip[0x%08x],netmask[0x%08x],gateway[0x%08x]\r\n", in->address, in->netmask, in->gateway);
    uint8_t row[INTERFACE_ROW] = {};
    pfStoreU32(row + 4, if_index);
    // Only the address and netmask are written, at offsets 52 and 56, under mask 0x60; the gateway
    // in the request goes nowhere.
    pfStoreU32(row + 52, htonl(in->address));
    pfStoreU32(row + 56, htonl(in->netmask));
    int ret = midware_update_entry(MIDWARE_TABLE_INTERFACE, 0x60, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_tr069_initialization_para_set(const kelto_tr069_init_para* in, uint32_t mask)
{
    uint8_t row[TR069_ROW] = {};
    // Every field in TR069_PLACES is copied into the row whatever the mask is; the mask passed to
    // the update is what limits the request.
    for (const Tr069Place& p : TR069_PLACES) {
        if (p.kind == Tr069Kind::byteInWord) {
            pfStoreU32(row + p.row, in->bytes[p.record]);
        } else {
            std::memcpy(row + p.row, in->bytes + p.record, p.width);
        }
    }
    // The caller's mask is handed on unchanged and is not checked here.
    int ret = midware_update_entry(MIDWARE_TABLE_TR069_INIT_PARA, mask, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT mask[%#x]\r\n", mask);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_tr069_initialization_para_get(kelto_tr069_init_para* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[TR069_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_TR069_INIT_PARA, ALL_COLUMNS, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // The extension row is read only after the main row succeeds. If either read fails, out is
    // left untouched.
    uint8_t ext[TR069_EXT_ROW] = {};
    ret = midware_get_entry(MIDWARE_TABLE_TR069_INIT_PARA_EXT, ALL_COLUMNS, ext, sizeof ext);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    for (const Tr069Place& p : TR069_PLACES) {
        tr069ToRecord(out->bytes, row, p);
    }
    // The extension fields fill record ranges that none of the main entries touch, so the order of
    // the two loops does not change the result.
    for (const Tr069Place& p : TR069_EXT_PLACES) {
        tr069ToRecord(out->bytes, ext, p);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_entry_count(int32_t table_id, uint32_t* count)
{
    KELTO_TRACE(SRC, "IN table_id[%d]\r\n", table_id);
    uint32_t n = 0;
    // Only a -1 from the count call is treated as failure, and in that case count is not written.
    // Any other return value is taken as success.
    if (midware_get_entry_count(table_id, &n) == -1) {
        KELTO_TRACE_ERROR(SRC, "EXIT count[%d],return %d.\r\n", 0, KELTO_API_ERR_GENERAL);
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    *count = n;
    KELTO_TRACE(SRC, "EXIT count[%d]\r\n", n);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_auth_loid(kelto_loid_auth* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[LOID_AUTH_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_LOID_AUTH, 0xff, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // The loid and password are copied at the full size of their record fields from row offsets 8
    // and 36, without a terminator check.
    std::memcpy(out->loid, row + 8, sizeof out->loid);
    std::memcpy(out->password, row + 36, sizeof out->password);
    KeltoTraceText t;
    KeltoTraceText secret;
    // keltoTraceSecret is never given the password, so the trace cannot show it.
    KELTO_TRACE(SRC, "EXIT loid[%s],password[%s]\r\n", keltoTraceText(&t, out->loid, sizeof out->loid),
                keltoTraceSecret(&secret));
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_add_auth_loid_data(const kelto_loid_auth* in)
{
    KeltoTraceText t;
    KeltoTraceText secret;
    KELTO_TRACE(SRC, "IN loid[%s],password[%s]\r\n", keltoTraceText(&t, in->loid, sizeof in->loid),
                keltoTraceSecret(&secret));
    uint8_t row[LOID_AUTH_ROW] = {};
    std::memcpy(row + 8, in->loid, sizeof in->loid);
    std::memcpy(row + 36, in->password, sizeof in->password);
    int ret = midware_update_entry(MIDWARE_TABLE_LOID_AUTH, 0xff, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_sw_update(uint8_t image_id, const char* file_name)
{
    char name[65] = {};
    // Copied for the trace only, so the text is cut to 64 characters; file_name must still be a
    // NUL-terminated string.
    std::snprintf(name, sizeof name, "%s", file_name);
    KELTO_TRACE(SRC, "IN fileName[%s]\r\n", name);
    uint8_t row[SW_IMAGE_ROW] = {};
    row[4] = image_id;
    // The row holds the image id at 4 and a u32 of 1 at 28, sent under mask 0x21.
    pfStoreU32(row + 28, 1);
    int ret = midware_update_entry(MIDWARE_TABLE_SW_IMAGE, 0x21, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_sw_update_state_get(uint32_t* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[SW_IMAGE_ROW];
    for (uint8_t image = 0; image < IMAGE_COUNT; ++image) {
        int ret = readImage(image, 0x103, row);
        if (ret != 0) {
            return kelto_api_exit_failure(__func__, ret);
        }
        // The first image whose byte 5 is 0 supplies the state from offset 88. If both images have
        // nonzero byte 5, *out is not written and the call still succeeds.
        if (row[5] == 0) {
            *out = pfLoadU32(row + 88);
            KELTO_TRACE(SRC, "EXIT image[%d] update state[%u]\r\n", image, *out);
            break;
        }
    }
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_image_active(uint8_t image_id)
{
    uint8_t row[SW_IMAGE_ROW];
    for (uint8_t image = 0; image < IMAGE_COUNT; ++image) {
        int ret = readImage(image, 0x3, row);
        if (ret != 0) {
            return kelto_api_exit_failure(__func__, ret);
        }
        // The argument is replaced by the first image whose byte 5 is 0. Only when both images
        // have nonzero byte 5 does the caller's id reach the update.
        if (row[5] == 0) {
            image_id = image;
            break;
        }
    }
    KELTO_TRACE(SRC, "IN Active Image ID = %d\r\n", image_id);
    std::memset(row, 0, sizeof row);
    row[4] = image_id;
    // The update sends the chosen id with byte 5 set to 1 under mask 0x3, the same byte the scans
    // above test.
    row[5] = 1;
    int ret = midware_update_entry(MIDWARE_TABLE_SW_IMAGE, 0x3, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_active_image(uint8_t* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[SW_IMAGE_ROW];
    for (uint8_t image = 0; image < IMAGE_COUNT; ++image) {
        int ret = readImage(image, 0x3, row);
        if (ret != 0) {
            return kelto_api_exit_failure(__func__, ret);
        }
        // Reports the first image whose byte 5 is 1; if neither has it, *out stays as it was and
        // the result is still success.
        if (row[5] == 1) {
            *out = image;
            KELTO_TRACE(SRC, "EXIT Get Active Image ID = %d\r\n", image);
            break;
        }
    }
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_image_commit(uint8_t image_id)
{
    KELTO_TRACE(SRC, "IN Commit Image ID = %d\r\n", image_id);
    uint8_t row[SW_IMAGE_ROW] = {};
    row[4] = image_id;
    // Byte 6 set to 1 for the given id; unlike activation, no scan overrides the argument.
    row[6] = 1;
    int ret = midware_update_entry(MIDWARE_TABLE_SW_IMAGE, 0x5, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_image_number(uint8_t* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    *out = 1;
    KELTO_TRACE(SRC, "EXIT max image ID[%d]\r\n", *out);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_igd_deviceinfo_telecomact(const kelto_telecom_account* in)
{
    // Each buffer is one byte longer than its field, so the zero initializer leaves a terminator
    // even when the field is full.
    char user[sizeof in->user_name + 1] = {};
    char password[sizeof in->password + 1] = {};
    std::memcpy(user, in->user_name, sizeof in->user_name);
    std::memcpy(password, in->password, sizeof in->password);
    KeltoTraceText t;
    KELTO_TRACE(SRC, "username[%s]\r\n", keltoTraceText(&t, user, sizeof in->user_name));
    KELTO_TRACE(SRC, "password[%s]\r\n", keltoTraceSecret(&t));
    char reply[WEB_ACCOUNT_REPLY_FIELD] = {};
    formUpdatePasswordApi(user, password, reply);
    reply[sizeof reply - 1] = '\0';
    // The reply is forced to end inside its buffer, and only an exact "SUCCESS" counts as success;
    // any other text becomes a general error.
    if (std::strcmp(reply, "SUCCESS") != 0) {
        KELTO_TRACE(SRC, "EXIT %s,\r\n", reply);
        return kelto_api_return(KELTO_API_ERR_GENERAL);
    }
    KELTO_TRACE(SRC, "EXIT SUCCESS.\r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_igd_deviceinfo_telecomact(kelto_telecom_account* out)
{
    // The user name is always "root", and the password is whatever formGetUserPasswordApi returns
    // for it; flag is always set to 1.
    std::snprintf(out->user_name, sizeof out->user_name, "%s", "root");
    formGetUserPasswordApi("root", out->password);
    out->flag = 1;
    KeltoTraceText t;
    KELTO_TRACE(SRC, "username[%s]\r\n", keltoTraceText(&t, out->user_name, sizeof out->user_name));
    KELTO_TRACE(SRC, "password[%s]\r\n", keltoTraceSecret(&t));
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_web_account(const kelto_web_account* in)
{
    uint8_t row[WEB_ACCOUNT_ROW] = {};
    // strnlen stops the copy at the first NUL or at 128 bytes. The zeroed row pads the rest, so a
    // short name leaves zeros up to the next field.
    std::memcpy(row + 8, in->user_name, strnlen(in->user_name, TEXT_FIELD));
    std::memcpy(row + 136, in->password, strnlen(in->password, TEXT_FIELD));
    KeltoTraceText t;
    KeltoTraceText secret;
    KELTO_TRACE(SRC, "IN username[%s],password[%s]\r\n", keltoTraceText(&t, row + 8, TEXT_FIELD),
                keltoTraceSecret(&secret));
    int ret = midware_update_entry(MIDWARE_TABLE_WEB_ACCOUNT, 0x6, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_web_account(kelto_web_account* inout)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[WEB_ACCOUNT_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_WEB_ACCOUNT, 0xe, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    const char* user = reinterpret_cast<const char*>(row + 8);
    const char* password = reinterpret_cast<const char*>(row + 136);
    // Only the bytes before the stored NUL are copied. Any bytes past them in inout keep what the
    // caller put there, so callers should clear the buffers first.
    std::memcpy(inout->user_name, user, strnlen(user, TEXT_FIELD));
    std::memcpy(inout->password, password, strnlen(password, TEXT_FIELD));
    inout->type = pfLoadU32(row + 264);
    KeltoTraceText t;
    KELTO_TRACE(SRC, "username[%s]\r\n", keltoTraceText(&t, inout->user_name, TEXT_FIELD));
    KELTO_TRACE(SRC, "password[%s]\r\n", keltoTraceSecret(&t));
    KELTO_TRACE(SRC, "type[%#x]\r\n", inout->type);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_vendor_get_ctc_serial_number(kelto_ctc_serial_number* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[CTC_SERIAL_NUMBER_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_CTC_SERIAL_NUMBER, 0x7e, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    uint32_t flag = pfLoadU32(row + 8);
    pfStoreU32(out->bytes, flag);
    KELTO_TRACE(SRC, "oper_flag[%#x] \r\n", flag);
    uint8_t* serial = out->bytes + 4;
    KeltoTraceText t;
    // A low flag byte of 1 means the CTC table supplies the identity and its MAC at row offset 28.
    // In that case the whole flag word is echoed in the first four output bytes.
    if ((flag & 0xff) == 1) {
        copyIdentity(serial, row, CTC_IDENTITY);
        std::memcpy(serial + 8, row + 28, 6);
        KELTO_TRACE(SRC, "vendor ID[%s] \r\n", shortText(&t, serial + 0, 4));
        KELTO_TRACE(SRC, "ONU moldel[%s] \r\n", shortText(&t, serial + 4, 4));
        KELTO_TRACE(SRC, "hardware version[%s] \r\n", shortText(&t, serial + 14, 12));
        KELTO_TRACE(SRC, "software version[%s] \r\n", shortText(&t, serial + 26, 16));
        KELTO_TRACE(SRC, "PON MAC address[%s] \r\n", keltoTraceMac(&t, serial + 8));
        return kelto_api_return(0);
    }
    // Otherwise the record falls back to the ONU info row and the PON MAC, the same sources
    // kelto_api_get_serial_number uses.
    uint8_t info[ONU_INFO_ROW] = {};
    ret = midware_get_entry(MIDWARE_TABLE_ONU_INFO, 0x1e, info, sizeof info);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    copyIdentity(serial, info, ONU_INFO_IDENTITY);
    HbExtOamGetMac(serial + 8);
    KELTO_TRACE(SRC, "vendor ID[%s] \r\n", shortText(&t, serial + 0, 4));
    KELTO_TRACE(SRC, "ONU moldel[%s] \r\n", shortText(&t, serial + 4, 4));
    KELTO_TRACE(SRC, "hardware version[%s] \r\n", shortText(&t, serial + 14, 12));
    KELTO_TRACE(SRC, " software version[%s] \r\n", shortText(&t, serial + 26, 16));
    KELTO_TRACE(SRC, "PON MAC address[%s] \r\n", keltoTraceMac(&t, serial + 8));
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_vendor_set_ctc_serial_number(const kelto_ctc_serial_number* in)
{
    uint32_t flag = pfLoadU32(in->bytes);
    KELTO_TRACE(SRC, "IN oper_flag:%#x\r\n", flag);
    uint8_t row[CTC_SERIAL_NUMBER_ROW] = {};
    // The fields are placed only when the low flag byte is 1. For any other flag the row written
    // under mask 0x7e is all zeros, the flag word included.
    if ((flag & 0xff) == 1) {
        const uint8_t* serial = in->bytes + 4;
        pfStoreU32(row + 8, flag);
        std::memcpy(row + 12, serial + 0, 4);
        std::memcpy(row + 20, serial + 4, 4);
        std::memcpy(row + 28, serial + 8, 6);
        std::memcpy(row + 48, serial + 14, 12);
        std::memcpy(row + 60, serial + 26, 16);
        KeltoTraceText t;
        KELTO_TRACE(SRC, "vendor ID[%s] \r\n", shortText(&t, serial + 0, 4));
        KELTO_TRACE(SRC, "ONU moldel[%s] \r\n", shortText(&t, serial + 4, 4));
        KELTO_TRACE(SRC, "hardware version[%s] \r\n", shortText(&t, serial + 14, 12));
        KELTO_TRACE(SRC, "software version[%s] \r\n", shortText(&t, serial + 26, 16));
        KELTO_TRACE(SRC, "MAC set cmd[%s] \r\n", "");
    }
    // The record lays out the MAC at serial bytes 8 to 13 and the row takes it at offset 28, where
    // the get reads it back.
    int ret = midware_update_entry(MIDWARE_TABLE_CTC_SERIAL_NUMBER, 0x7e, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_gpon_sn_num(kelto_gpon_sn* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[GPON_SN_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_GPON_SN, 0x6, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // An empty stored serial number is replaced by "QEVN" and the last four MAC bytes in lowercase
    // hex: a MAC ending ab:cd:01:23 gives "QEVNabcd0123", zero-padded to 32 bytes.
    if (row[8] == '\0') {
        uint8_t mac[6];
        HbExtOamGetMac(mac);
        char built[GPON_FIELD] = {};
        std::snprintf(built, sizeof built, "QEVN%.2x%.2x%.2x%.2x", mac[2], mac[3], mac[4], mac[5]);
        // The built number only goes into the local row; it is not written back to the table, so
        // each get builds it again.
        std::memcpy(row + 8, built, sizeof built);
    }
    std::memcpy(out->serial_number, row + 8, GPON_FIELD);
    std::memcpy(out->password, row + 136, GPON_FIELD);
    KeltoTraceText t;
    KELTO_TRACE(SRC, "sn:%s \r\n", keltoTraceText(&t, out->serial_number, GPON_FIELD));
    KELTO_TRACE(SRC, "pwd:%s \r\n", keltoTraceSecret(&t));
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_gpon_sn_num(const kelto_gpon_sn* in)
{
    KeltoTraceText t;
    KeltoTraceText secret;
    KELTO_TRACE(SRC, "IN sn:%s,pwd:%s\r\n", keltoTraceText(&t, in->serial_number, GPON_FIELD),
                keltoTraceSecret(&secret));
    uint8_t row[GPON_SN_ROW] = {};
    std::memcpy(row + 8, in->serial_number, GPON_FIELD);
    std::memcpy(row + 136, in->password, GPON_FIELD);
    int ret = midware_update_entry(MIDWARE_TABLE_GPON_SN, 0x6, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_get_gpon_omci_flag(uint32_t* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[GPON_SN_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_GPON_SN, 0x8, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    *out = pfLoadU32(row + 264);
    KELTO_TRACE(SRC, "EXIT omci flag[%u]\r\n", *out);
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_set_gpon_omci_flag(const uint32_t* in)
{
    KELTO_TRACE(SRC, "IN omci flag[%u]\r\n", *in);
    uint8_t row[GPON_SN_ROW] = {};
    // The flag is stored as a u32 at offset 264, the same offset the get reads under the same mask
    // 0x8.
    pfStoreU32(row + 264, *in);
    int ret = midware_update_entry(MIDWARE_TABLE_GPON_SN, 0x8, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_vendor_get_onu_position_info(kelto_onu_position* out)
{
    KELTO_TRACE(SRC, "IN \r\n");
    uint8_t row[ONU_POSITION_ROW] = {};
    int ret = midware_get_entry(MIDWARE_TABLE_ONU_POSITION, 0x2, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    // The position text is copied at the full size of its field, without a terminator check.
    std::memcpy(out->position, row + 8, sizeof out->position);
    KeltoTraceText t;
    KELTO_TRACE(SRC, "position:%s\n", keltoTraceText(&t, out->position, sizeof out->position));
    return kelto_api_return(0);
}

kelto_api_ret_code kelto_api_vendor_set_onu_position_info(const kelto_onu_position* in)
{
    KeltoTraceText t;
    KELTO_TRACE(SRC, "IN position:%s\n", keltoTraceText(&t, in->position, sizeof in->position));
    uint8_t row[ONU_POSITION_ROW] = {};
    std::memcpy(row + 8, in->position, sizeof in->position);
    int ret = midware_update_entry(MIDWARE_TABLE_ONU_POSITION, 0x2, row, sizeof row);
    if (ret != 0) {
        return kelto_api_exit_failure(__func__, ret);
    }
    KELTO_TRACE(SRC, "EXIT \r\n");
    return kelto_api_return(0);
}

// The three noop entry points return 0 directly, with no tracing and no call to kelto_api_return.
kelto_api_ret_code kelto_api_vendor_noop_a()
{
    return 0;
}

kelto_api_ret_code kelto_api_vendor_noop_b()
{
    return 0;
}

kelto_api_ret_code kelto_api_vendor_noop_c()
{
    return 0;
}
