/*
 * Checks the vendor API over the device store fixture: identity, capabilities, serial numbers,
 * software images, accounts, ONU control, interfaces and TR-069 parameters. Each test puts a table
 * row, calls the API, and reads back either the stored row or the output record. The Vendor
 * fixture sets the PON MAC in the driver after the base SetUp, and several getters combine that
 * MAC with the ONU information row built by onuInfo. The tests also check that passwords stay out
 * of the trace, and that the serial number setter hands the MAC to the boot environment tool as
 * one argument.
 */
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "management/src/kelto_api_vendor.h"
#include "management/tests/kelto_dev_fixture.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"
#include "platform/ponmac/ponmac.h"
#include "platform/webaccount/webaccount.h"

namespace {

// The identity and GPON serial getters take this MAC from the driver, not from a table.
constexpr uint8_t PON_MAC[6] = {0x00, 0x1a, 0xa1, 0xb2, 0xc3, 0xd4};

class Vendor : public KeltoDevStore {
protected:
    void SetUp() override
    {
        KeltoDevStore::SetUp();
        ASSERT_EQ(ponMacSet(PON_MAC), 0);
    }

    // Row offsets: 4 vendor id, 12 model, 20 hardware and 32 software version, 52 firmware word,
    // 58 chip model, 60 chip revision, 64 year, month and day bytes, 88 to 100 four count words,
    // 104 capability tail bytes, 120 uptime.
    static std::vector<uint8_t> onuInfo()
    {
        return row(MIDWARE_TABLE_ONU_INFO, {{4, text("ZNVD")},
                                            {12, text("W810")},
                                            {20, text("HW-1.0.0")},
                                            {32, text("SW-2.3.4-abcdefg")},
                                            {52, le32(0x01020304)},
                                            {56, text("ZC")},
                                            {58, {0x34, 0x12}},
                                            {60, le32(7)},
                                            {64, {26, 3, 9}},
                                            {88, le32(0)},
                                            {92, le32(0)},
                                            {96, le32(4)},
                                            {100, le32(0xf)},
                                            {104, {2, 0, 1, 0, 8, 1, 8, 1, 1, 1, 1}},
                                            {116, {1, 1}},
                                            {120, le32(3600)}});
    }
};

TEST_F(Vendor, IdentityComesFromTheTableAndThePonMacFromTheDriver)
{
    put(MIDWARE_TABLE_ONU_INFO, onuInfo());
    kelto_serial_number sn{};
    ASSERT_EQ(kelto_api_get_serial_number(&sn), 0);
    EXPECT_EQ(std::string(sn.vendor_id, 4), "ZNVD");
    EXPECT_EQ(std::string(sn.model, 4), "W810");
    EXPECT_EQ(std::string(sn.hw_version, 8), "HW-1.0.0");
    EXPECT_EQ(std::string(sn.sw_version, 16), "SW-2.3.4-abcdefg");
    EXPECT_EQ(0, std::memcmp(sn.pon_mac, PON_MAC, 6));

    kelto_firmware_version fw{};
    ASSERT_EQ(kelto_api_get_firmware_version(&fw), 0);
    // The firmware record is a length byte of 4, then the word 0x01020304 in big-endian byte
    // order, although the row holds it little-endian.
    const uint8_t expectedFw[5] = {4, 1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(fw.bytes, expectedFw, 5));

    kelto_chipset chip{};
    ASSERT_EQ(kelto_api_get_chipset_id(&chip), 0);
    // The chip model comes from the little-endian bytes 0x34 0x12; year and day come from the
    // bytes at 64 and 66, and the trace shows the month from 65.
    EXPECT_EQ(chip.chip_model, 0x1234);
    EXPECT_EQ(chip.chip_revision, 7u);
    EXPECT_EQ(chip.year, 26);
    EXPECT_EQ(chip.day, 9);
    EXPECT_NE(trace().find("chip time:year[2026], month[3], day[9]"), std::string::npos);

    uint32_t uptime = 0;
    ASSERT_EQ(kelto_api_get_onu_uptime(&uptime), 0);
    EXPECT_EQ(uptime, 3600u);
}

TEST_F(Vendor, CapabilitiesFlagsAndPortTypesFollowTheNonZeroCounts)
{
    put(MIDWARE_TABLE_ONU_INFO, onuInfo());
    kelto_capabilities caps{};
    ASSERT_EQ(kelto_api_get_capabilities(&caps), 0);
    // Only two of the four count words are non-zero, so only two flag bits are set; the counts
    // themselves are copied to bytes 13, 17 and 21.
    EXPECT_EQ(caps.bytes[0], 0x2 | 0x4) << "FE and POTS, no GE, no E1";
    EXPECT_EQ(pfLoadU32(caps.bytes + 13), 4u);
    EXPECT_EQ(pfLoadU32(caps.bytes + 21), 0xfu);
    EXPECT_EQ(pfLoadU32(caps.bytes + 17), 0u);
    const uint8_t tail[7] = {2, 0, 8, 1, 8, 1, 1};
    // The first seven tail bytes from row offset 104 follow the counts.
    EXPECT_EQ(0, std::memcmp(caps.bytes + 25, tail, 7));

    kelto_capabilities_plus plus{};
    ASSERT_EQ(kelto_api_get_capabilities_plus(&plus), 0);
    EXPECT_EQ(plus.bytes[9], 1);
    // Byte 11 counts the entries that follow, three here, each a 32-bit type word and a 16-bit
    // count, at offsets 12 and 16, 18 and 22, and 24 and 28.
    EXPECT_EQ(plus.bytes[11], 3) << "FE, POTS and WIFI";
    EXPECT_EQ(pfLoadU32(plus.bytes + 12), 1u);
    EXPECT_EQ(pfLoadU16(plus.bytes + 16), 4u);
    EXPECT_EQ(pfLoadU32(plus.bytes + 18), 2u);
    EXPECT_EQ(pfLoadU16(plus.bytes + 22), 2u);
    EXPECT_EQ(pfLoadU32(plus.bytes + 24), 6u);
    EXPECT_EQ(pfLoadU16(plus.bytes + 28), 1u);
    EXPECT_EQ(plus.bytes[132], 1);
}

TEST_F(Vendor, FailedReadPrintsTheExitLineAndLeavesTheOutputAlone)
{
    kelto_firmware_version fw{};
    std::memset(&fw, 0x5a, sizeof fw);
    testing::internal::CaptureStdout();
    // With no ONU information row, the getter returns NO_ENTRY, prints the exit line, and leaves
    // the 0x5a fill in place.
    EXPECT_EQ(kelto_api_get_firmware_version(&fw), MIDWARE_ERR_NO_ENTRY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Exit kelto_api_get_firmware_version(), ret_code[0xffffffff]\r\n");
    EXPECT_EQ(fw.bytes[0], 0x5a);

    uint32_t count = 9;
    // The unknown table 200 gives KELTO_API_ERR_GENERAL and leaves count at 9.
    EXPECT_EQ(kelto_api_get_entry_count(200, &count), KELTO_API_ERR_GENERAL);
    EXPECT_EQ(count, 9u);
    put(MIDWARE_TABLE_ONU_INFO, onuInfo());
    EXPECT_EQ(kelto_api_get_entry_count(MIDWARE_TABLE_ONU_INFO, &count), 0);
    EXPECT_EQ(count, 1u);
}

TEST_F(Vendor, CtcSerialNumberComesFromItsTableOnlyWhenTheFlagSaysSo)
{
    put(MIDWARE_TABLE_ONU_INFO, onuInfo());
    put(MIDWARE_TABLE_CTC_SERIAL_NUMBER, row(MIDWARE_TABLE_CTC_SERIAL_NUMBER, {{12, text("OLD!")}}));

    kelto_ctc_serial_number in{};
    // Flag word 0x101, then vendor id at 4, model at 8, MAC at 12, hardware version at 18 and
    // software version at 30; with this flag the whole record round-trips through the table.
    pfStoreU32(in.bytes, 0x101);
    std::memcpy(in.bytes + 4, "CTCV", 4);
    std::memcpy(in.bytes + 8, "M123", 4);
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(in.bytes + 12, mac, 6);
    std::memcpy(in.bytes + 18, "HW-CTC", 6);
    std::memcpy(in.bytes + 30, "SW-CTC", 6);
    ASSERT_EQ(kelto_api_vendor_set_ctc_serial_number(&in), 0);
    kelto_ctc_serial_number out{};
    ASSERT_EQ(kelto_api_vendor_get_ctc_serial_number(&out), 0);
    EXPECT_EQ(0, std::memcmp(out.bytes, in.bytes, 48));

    // With flag 2, the setter stores an all-zero row, and the getter then builds the record from
    // the ONU information row and the driver's MAC, with flag 0.
    pfStoreU32(in.bytes, 2);
    ASSERT_EQ(kelto_api_vendor_set_ctc_serial_number(&in), 0);
    EXPECT_EQ(stored(MIDWARE_TABLE_CTC_SERIAL_NUMBER, row(MIDWARE_TABLE_CTC_SERIAL_NUMBER)),
              row(MIDWARE_TABLE_CTC_SERIAL_NUMBER))
        << "a flag other than 1 writes an all-zero row";
    ASSERT_EQ(kelto_api_vendor_get_ctc_serial_number(&out), 0);
    EXPECT_EQ(pfLoadU32(out.bytes), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.bytes + 4), 4), "ZNVD");
    EXPECT_EQ(0, std::memcmp(out.bytes + 12, PON_MAC, 6));
}

TEST_F(Vendor, GponSerialNumberIsBuiltFromThePonMacWhenNoneIsStored)
{
    // The stored row has a password at 136 and a word of 1 at 264 but no serial, so the getter
    // builds one from a four-character prefix and the last four PON MAC bytes in lowercase hex.
    put(MIDWARE_TABLE_GPON_SN, row(MIDWARE_TABLE_GPON_SN, {{136, text("pw")}, {264, le32(1)}}));
    kelto_gpon_sn sn{};
    ASSERT_EQ(kelto_api_get_gpon_sn_num(&sn), 0);
    EXPECT_STREQ(sn.serial_number, "QEVNa1b2c3d4");
    EXPECT_STREQ(sn.password, "pw");
    // Building the serial does not write it back to the table.
    EXPECT_EQ(stored(MIDWARE_TABLE_GPON_SN, row(MIDWARE_TABLE_GPON_SN))[8], 0) << "the table is not written";

    kelto_gpon_sn in{};
    std::snprintf(in.serial_number, sizeof in.serial_number, "ZNVD12345678");
    std::snprintf(in.password, sizeof in.password, "gpon-secret");
    // Once a serial is stored, the getter returns it as stored.
    ASSERT_EQ(kelto_api_set_gpon_sn_num(&in), 0);
    ASSERT_EQ(kelto_api_get_gpon_sn_num(&sn), 0);
    EXPECT_STREQ(sn.serial_number, "ZNVD12345678");
    EXPECT_STREQ(sn.password, "gpon-secret");

    uint32_t flag = 7;
    // The OMCI flag round-trips: 7 in, 7 out.
    ASSERT_EQ(kelto_api_set_gpon_omci_flag(&flag), 0);
    flag = 0;
    ASSERT_EQ(kelto_api_get_gpon_omci_flag(&flag), 0);
    EXPECT_EQ(flag, 7u);
    EXPECT_EQ(trace().find("gpon-secret"), std::string::npos);
}

TEST_F(Vendor, ImagesActivateTheInactiveOneAndReportTheActiveOne)
{
    // Rows are keyed by the image id at offset 4; byte 5 marks the active image and the word at 88
    // holds the update state.
    put(MIDWARE_TABLE_SW_IMAGE, row(MIDWARE_TABLE_SW_IMAGE, {{4, {0}}, {5, {0}}, {88, le32(3)}}));
    put(MIDWARE_TABLE_SW_IMAGE, row(MIDWARE_TABLE_SW_IMAGE, {{4, {1}}, {5, {1}}, {88, le32(5)}}));

    uint32_t state = 0;
    // The state comes from the inactive image, image 0 with 3, while image 1 is reported active.
    ASSERT_EQ(kelto_api_sw_update_state_get(&state), 0);
    EXPECT_EQ(state, 3u);
    uint8_t active = 9;
    ASSERT_EQ(kelto_api_get_active_image(&active), 0);
    EXPECT_EQ(active, 1);

    // Activating image 1 marks the other image, 0, active too; with both active, the state getter
    // returns 0 but leaves its output alone.
    ASSERT_EQ(kelto_api_image_active(1), 0);
    EXPECT_EQ(stored(MIDWARE_TABLE_SW_IMAGE, row(MIDWARE_TABLE_SW_IMAGE, {{4, {0}}}))[5], 1)
        << "image 0 was the inactive one";
    state = 77;
    ASSERT_EQ(kelto_api_sw_update_state_get(&state), 0);
    EXPECT_EQ(state, 77u) << "both active: nothing written";

    // Commit sets byte 6 of image 1's row.
    ASSERT_EQ(kelto_api_image_commit(1), 0);
    EXPECT_EQ(stored(MIDWARE_TABLE_SW_IMAGE, row(MIDWARE_TABLE_SW_IMAGE, {{4, {1}}}))[6], 1);

    std::string name(100, 'f');
    // With a 100-character name, the update sets word 28 of image 1 to 1, and the trace shows only
    // the first 64 characters.
    ASSERT_EQ(kelto_api_sw_update(1, name.c_str()), 0);
    EXPECT_EQ(pfLoadU32(stored(MIDWARE_TABLE_SW_IMAGE, row(MIDWARE_TABLE_SW_IMAGE, {{4, {1}}})).data() + 28), 1u);
    EXPECT_NE(trace().find("IN fileName[" + std::string(64, 'f') + "]"), std::string::npos);
    EXPECT_EQ(trace().find(std::string(65, 'f')), std::string::npos);
}

TEST_F(Vendor, AccountsKeepTheirPasswordsOutOfTheTrace)
{
    // The preloaded type word 2 at offset 264 is what the getter later reports as type.
    put(MIDWARE_TABLE_WEB_ACCOUNT, row(MIDWARE_TABLE_WEB_ACCOUNT, {{264, le32(2)}}));
    kelto_web_account in{};
    std::snprintf(in.user_name, sizeof in.user_name, "admin");
    std::snprintf(in.password, sizeof in.password, "web-secret");
    ASSERT_EQ(kelto_api_set_web_account(&in), 0);
    kelto_web_account out{};
    ASSERT_EQ(kelto_api_get_web_account(&out), 0);
    EXPECT_STREQ(out.user_name, "admin");
    EXPECT_STREQ(out.password, "web-secret");
    EXPECT_EQ(out.type, 2u);

    put(MIDWARE_TABLE_LOID_AUTH, row(MIDWARE_TABLE_LOID_AUTH));
    kelto_loid_auth loid{};
    std::snprintf(loid.loid, sizeof loid.loid, "loid-0001");
    std::snprintf(loid.password, sizeof loid.password, "loid-secret");
    // The LOID record round-trips byte for byte.
    ASSERT_EQ(kelto_api_add_auth_loid_data(&loid), 0);
    kelto_loid_auth back{};
    ASSERT_EQ(kelto_api_get_auth_loid(&back), 0);
    EXPECT_EQ(0, std::memcmp(&back, &loid, sizeof loid));

    kelto_telecom_account telecom{};
    std::snprintf(telecom.user_name, sizeof telecom.user_name, "root");
    std::snprintf(telecom.password, sizeof telecom.password, "telecom-secret");
    ASSERT_EQ(kelto_api_set_igd_deviceinfo_telecomact(&telecom), 0);
    kelto_telecom_account got{};
    ASSERT_EQ(kelto_api_get_igd_deviceinfo_telecomact(&got), 0);
    // The getter reports flag 1 together with the stored name and password.
    EXPECT_EQ(got.flag, 1u);
    EXPECT_STREQ(got.user_name, "root");
    EXPECT_STREQ(got.password, "telecom-secret");

    std::snprintf(telecom.user_name, sizeof telecom.user_name, "%s", "");
    // An empty user name is refused with KELTO_API_ERR_GENERAL.
    EXPECT_EQ(kelto_api_set_igd_deviceinfo_telecomact(&telecom), KELTO_API_ERR_GENERAL);

    std::string log = trace();
    // The LOID appears in the trace; every password is masked.
    EXPECT_NE(log.find("loid[loid-0001]"), std::string::npos);
    for (const char* secret : {"web-secret", "loid-secret", "telecom-secret"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(log.find("password[******]"), std::string::npos);
}

TEST_F(Vendor, ControlInterfacePositionAndTr069ColumnsLandWhereTheyBelong)
{
    put(MIDWARE_TABLE_ONU_CONTROL, row(MIDWARE_TABLE_ONU_CONTROL));
    // Together the four calls leave byte 5 at 1, 0xbeef little-endian at 6, the aging time 300 at
    // 8 and byte 12 at 1, and the comparison shows nothing else changes.
    ASSERT_EQ(kelto_api_restore_onu(0xbeef), 0);
    uint32_t aging = 300;
    ASSERT_EQ(kelto_api_set_mac_aging_time(&aging), 0);
    ASSERT_EQ(kelto_api_reset_onu(), 0);
    ASSERT_EQ(kelto_api_clear_dynamic_mac(), 0);
    EXPECT_EQ(stored(MIDWARE_TABLE_ONU_CONTROL, row(MIDWARE_TABLE_ONU_CONTROL)),
              row(MIDWARE_TABLE_ONU_CONTROL, {{5, {1, 0xef, 0xbe}}, {8, le32(300)}, {12, {1}}}));
    aging = 0;
    ASSERT_EQ(kelto_api_get_mac_aging_time(&aging), 0);
    EXPECT_EQ(aging, 300u);

    // The interface row is keyed by the word at 4; the MAC sits at 44, the address at 72, the mask
    // at 76 and the gateway at 80, each in network byte order.
    put(MIDWARE_TABLE_INTERFACE, row(MIDWARE_TABLE_INTERFACE, {{4, le32(1)},
                                                               {44, {2, 0, 0, 0, 0, 9}},
                                                               {72, {192, 168, 1, 10}},
                                                               {76, {255, 255, 255, 0}},
                                                               {80, {192, 168, 1, 1}}}));
    kelto_if_info info{};
    ASSERT_EQ(kelto_api_get_if_info(&info, 1), 0);
    EXPECT_EQ(info.address, 0xc0a8010au);
    EXPECT_EQ(info.netmask, 0xffffff00u);
    EXPECT_EQ(info.gateway, 0xc0a80101u);
    EXPECT_EQ(info.mac[5], 9);
    info = {0x0a000002, 0xff000000, 0x0a000001, {}, {}};
    // The setter writes the address and mask at row bytes 52 to 59, again in network order; the
    // gateway is not stored, so byte 80 keeps 192.
    ASSERT_EQ(kelto_api_set_eth_interface(&info, 1), 0);
    std::vector<uint8_t> iface = stored(MIDWARE_TABLE_INTERFACE, row(MIDWARE_TABLE_INTERFACE, {{4, le32(1)}}));
    EXPECT_EQ(std::vector<uint8_t>(iface.begin() + 52, iface.begin() + 60),
              (std::vector<uint8_t>{10, 0, 0, 2, 255, 0, 0, 0}));
    EXPECT_EQ(iface[80], 192) << "the gateway is not stored";
    // Interface 2 has no row.
    EXPECT_EQ(kelto_api_get_if_info(&info, 2), MIDWARE_ERR_NO_ENTRY);

    put(MIDWARE_TABLE_ONU_POSITION, row(MIDWARE_TABLE_ONU_POSITION));
    kelto_onu_position position{};
    std::snprintf(position.position, sizeof position.position, "rack 3, shelf 2");
    ASSERT_EQ(kelto_api_vendor_set_onu_position_info(&position), 0);
    kelto_onu_position readBack{};
    ASSERT_EQ(kelto_api_vendor_get_onu_position_info(&readBack), 0);
    EXPECT_STREQ(readBack.position, "rack 3, shelf 2");

    put(MIDWARE_TABLE_TR069_INIT_PARA, row(MIDWARE_TABLE_TR069_INIT_PARA));
    // The extension row holds the word 0x1ff at 48 and text at 52, which the getter merges into
    // the record.
    put(MIDWARE_TABLE_TR069_INIT_PARA_EXT,
        row(MIDWARE_TABLE_TR069_INIT_PARA_EXT, {{48, le32(0x1ff)}, {52, text("ext")}}));
    kelto_tr069_init_para para{};
    std::memcpy(para.bytes + 0, "http://acs", 10);
    // Record byte 1088 is widened into row word 772, and the text at record offset 0 lands at row
    // offset 8.
    para.bytes[1088] = 7;
    pfStoreU32(para.bytes + 1092, 0x11223344);
    std::memcpy(para.bytes + 1829, "late-field", 10);
    ASSERT_EQ(kelto_api_tr069_initialization_para_set(&para, 0xFFFFFFFF), 0);
    std::vector<uint8_t> tr = stored(MIDWARE_TABLE_TR069_INIT_PARA, row(MIDWARE_TABLE_TR069_INIT_PARA));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tr.data() + 8), 10), "http://acs");
    EXPECT_EQ(pfLoadU32(tr.data() + 772), 7u) << "a record byte goes into a row word";
    kelto_tr069_init_para back{};
    ASSERT_EQ(kelto_api_tr069_initialization_para_get(&back), 0);
    // The first 1742 bytes and the field at 1829 round-trip; byte 1895 gets 0xff, the low byte of
    // 0x1ff, and 1929 gets the extension text.
    EXPECT_EQ(0, std::memcmp(back.bytes, para.bytes, 1742));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.bytes + 1829), 10), "late-field");
    EXPECT_EQ(back.bytes[1895], 0xff) << "the low byte of the extension word";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.bytes + 1929), 3), "ext");
}

TEST_F(Vendor, SerialNumberSetHandsTheMacToTheBootEnvironmentAsOneArgument)
{
    // A scratch tools directory holds a fw_setenv shell shim, found through PLATFORM_TOOLS_DIR,
    // that writes each argument it receives in angle brackets to a file.
    std::string tools = scratch.file("tools");
    ASSERT_EQ(mkdir(tools.c_str(), 0700), 0);
    std::string record = scratch.file("fw_setenv.args");
    {
        std::ofstream shim(tools + "/fw_setenv");
        shim << "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done > '" << record << "'\n";
    }
    ASSERT_EQ(chmod((tools + "/fw_setenv").c_str(), 0700), 0);
    setenv("PLATFORM_TOOLS_DIR", tools.c_str(), 1);
    kelto_serial_number sn{};
    const uint8_t mac[6] = {0x0a, 0xbc, 0x00, 0x11, 0xfe, 0x7f};
    std::memcpy(sn.pon_mac, mac, 6);
    // The vendor id starts with shell metacharacters; the recorded output has just two arguments,
    // the variable name and the MAC as lowercase colon-separated hex.
    std::memcpy(sn.vendor_id, ";rm", 3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_set_serial_number(&sn), 0);
    testing::internal::GetCapturedStdout();
    unsetenv("PLATFORM_TOOLS_DIR");
    EXPECT_EQ(zntest::readWholeFile(record), "<hb_pon_addr><0a:bc:00:11:fe:7f>");
}

}  // namespace
