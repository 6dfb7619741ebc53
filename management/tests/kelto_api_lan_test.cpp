/*
 * Drives the LAN-side API against the midware store fixture and checks how bytes move between the
 * flat API records and the table rows. For the tables used here, the WLAN setters write the stored
 * view, the device-info setters write the running view, and the getters read the running view.
 * Saves are counted through the admin journal. An injected table error shows which writes a setter
 * makes and in what order.
 */
#include "management/tests/kelto_wan_fixture.h"

#include "management/src/kelto_api_lan.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"

namespace {

using KeltoLan = KeltoStore;

constexpr int32_t W1 = MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_1;
constexpr int32_t W2 = MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_2;

// Builds a zeroed row of size bytes keyed by the LAN index at offset 4 and the WLAN index at
// offset 8, matching the (1, 2) indices that the setters and the row() lookups below use.
std::vector<uint8_t> keyed(uint32_t size, uint32_t lan, uint32_t wlan)
{
    std::vector<uint8_t> r(size, 0);
    pfStoreU32(r.data() + 4, lan);
    pfStoreU32(r.data() + 8, wlan);
    return r;
}

TEST_F(KeltoLan, WlanSettersWriteTheStoredDatabaseInTheRowsWidths)
{
    // Both views get a keyed row so the setters have a row to update; 184 and 360 are the row
    // widths that the later row() lookups pass.
    putBoth(W1, keyed(184, 1, 2));
    putBoth(W2, keyed(360, 1, 2));
    uint8_t one[KELTO_WLAN_W_1_RECORD] = {};
    // The record word is 32 bits, but the row column is one byte, so 300 is stored as its low
    // byte: 300 - 256 = 44, which the getter later returns.
    pfStoreU32(one + 48, 300);  // Standard
    one[53] = 3;                // BasicEncryptionModes
    std::memcpy(one + 60, "home", 4);
    ASSERT_EQ(kelto_api_set_landevice_wlancfg_w_1(1, 2, one, 0xFFFFFFFFu), 0);
    std::vector<uint8_t> stored = row(MidwareView::stored, W1, 184, 1, 2);
    ASSERT_FALSE(stored.empty());
    // Record word 48 lands at row byte 60, record byte 53 at row byte 62, and the name at record
    // offset 60 at row offset 72.
    EXPECT_EQ(stored[60], 44);
    EXPECT_EQ(stored[62], 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(stored.data() + 72), "home");
    EXPECT_EQ(row(MidwareView::running, W1, 184, 1, 2)[60], 0) << "the running view waits";

    uint8_t two[KELTO_WLAN_W_2_RECORD] = {};
    std::memcpy(two + 324, "DEU", 3);
    two[327] = 5;
    ASSERT_EQ(kelto_api_set_landevice_wlancfg_w_2(1, 2, two, 0xFFFFFFFFu), 0);
    stored = row(MidwareView::stored, W2, 360, 1, 2);
    // Four bytes are compared so the terminating zero after the country code is checked too;
    // record byte 327 ends up widened into the 32-bit row word at 340.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data() + 336), 4), std::string("DEU\0", 4));
    EXPECT_EQ(pfLoadU32(stored.data() + 340), 5u);

    // The getter reads the running view, so the stored row is copied there first; without this the
    // readback would see zeros.
    put(MidwareView::running, W1, row(MidwareView::stored, W1, 184, 1, 2));
    uint8_t back[KELTO_WLAN_W_1_RECORD] = {};
    ASSERT_EQ(kelto_api_get_landevice_wlancfg_w_1(1, 2, back, 0), 0);
    EXPECT_EQ(pfLoadU32(back + 48), 44u);
    EXPECT_EQ(back[53], 3);
}

TEST_F(KeltoLan, DeviceInfoRecordPacksTheRowAndFormatHguZeroMarksTheDatabase)
{
    // DEVICEINFO is written to the running view directly, and a setter call can add a save entry
    // to the admin journal.
    putBoth(MIDWARE_TABLE_DEVICEINFO, std::vector<uint8_t>(2048, 0));
    uint8_t record[KELTO_DEVICEINFO_RECORD] = {};
    // Record offsets 64, 70 and 1944 land at row offsets 72, 80 and 1952, as the checks below
    // show.
    std::memcpy(record + 64, "00AB12", 6);
    std::memcpy(record + 70, "text", 4);
    pfStoreU32(record + 1944, 7);
    // With the formatHgu word at record offset 2036 set to zero, the setter records one save in
    // the journal.
    pfStoreU32(record + 2036, 0);
    ASSERT_EQ(kelto_api_set_internetgatewaydevice_deviceinfo(record, 0xFFFFFFFFu), 0);
    std::vector<uint8_t> live = row(MidwareView::running, MIDWARE_TABLE_DEVICEINFO, 2048, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(live.data() + 72), 6), "00AB12");
    EXPECT_STREQ(reinterpret_cast<const char*>(live.data() + 80), "text");
    EXPECT_EQ(pfLoadU32(live.data() + 1952), 7u);
    std::vector<MidwareJournalEntry> saves;
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::save, &saves), MIDWARE_OK);
    EXPECT_EQ(saves.size(), 1u);

    // With formatHgu at 1, neither the 0x800000 call nor the 0x400000 call adds a save, so the
    // journal still reports only the first entry.
    pfStoreU32(record + 2036, 1);
    ASSERT_EQ(kelto_api_set_internetgatewaydevice_deviceinfo(record, 0x800000), 0);
    ASSERT_EQ(kelto_api_set_internetgatewaydevice_deviceinfo(record, 0x400000), 0);
    saves.clear();
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::save, &saves), MIDWARE_OK);
    EXPECT_EQ(saves.size(), 1u);
    uint8_t back[KELTO_DEVICEINFO_RECORD] = {};
    ASSERT_EQ(kelto_api_get_internetgatewaydevice_deviceinfo(back, 0), 0);
    // The getter returns both the word at 1944 and the formatHgu word from the running row.
    EXPECT_EQ(pfLoadU32(back + 1944), 7u);
    EXPECT_EQ(pfLoadU32(back + 2036), 1u);
}

TEST_F(KeltoLan, UserInformationWritesTheLoidFirstAndKeepsItsPasswordOutOfTheTrace)
{
    // The user-info row is 536 bytes wide; record word 524 lands at row word 532.
    putBoth(MIDWARE_TABLE_DEVICEINFO_USERINFO, std::vector<uint8_t>(536, 0));
    uint8_t record[KELTO_USERINFO_RECORD] = {};
    std::memcpy(record, "loid-1", 6);
    std::memcpy(record + 256, "pw-secret", 9);
    pfStoreU32(record + 524, 1);
    // The injected -9 fails the next write to the LOID_AUTH table. Mask 0x42 makes the setter
    // write that table before the user-info row, so it returns -9 and row word 532 is still 0.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_LOID_AUTH, -9), MIDWARE_OK);
    EXPECT_EQ(kelto_api_set_deviceinfo_userinfo(record, 0x42), -9);
    EXPECT_EQ(pfLoadU32(row(MidwareView::running, MIDWARE_TABLE_DEVICEINFO_USERINFO, 536, 0).data() + 532), 0u);
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_LOID_AUTH, -9), MIDWARE_OK);
    // Mask 0x40 skips the LOID table, so the injection stays pending while the user-info row gets
    // its 1.
    ASSERT_EQ(kelto_api_set_deviceinfo_userinfo(record, 0x40), 0) << "no LOID bit: table 33 untouched";
    EXPECT_TRUE(injectionPending(MIDWARE_TABLE_LOID_AUTH, -9));
    EXPECT_EQ(pfLoadU32(row(MidwareView::running, MIDWARE_TABLE_DEVICEINFO_USERINFO, 536, 0).data() + 532), 1u);
    // The password must not reach the trace; the trace carries the masked userId field instead.
    EXPECT_EQ(trace().find("pw-secret"), std::string::npos);
    EXPECT_NE(trace().find("userId[******]"), std::string::npos);
}

TEST_F(KeltoLan, IptvAndSummaryGettersCopyTheRowBody)
{
    // The first 8 row bytes are the header; the getter copies only the body that follows into the
    // record.
    putBoth(MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 9, 0, 0, 0});
    uint8_t iptv[KELTO_IPTV_RECORD] = {};
    ASSERT_EQ(kelto_api_get_service_x_ctcom_iptv(iptv, 0), 0);
    EXPECT_EQ((std::vector<uint8_t>(iptv, iptv + 8)), (std::vector<uint8_t>{1, 0, 1, 0, 9, 0, 0, 0}));
    uint8_t igd[KELTO_IGD_RECORD] = {};
    testing::internal::CaptureStdout();
    // There is no IGD row, so the getter fails with MIDWARE_ERR_NO_ENTRY and prints the exit line
    // with the code as 32-bit hex.
    EXPECT_EQ(kelto_api_get_internetgatewaydevice_info(igd, 0), MIDWARE_ERR_NO_ENTRY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Exit kelto_api_get_internetgatewaydevice_info(), ret_code[0xffffffff]\r\n");
}

}  // namespace

namespace {

TEST_F(KeltoLan, DeviceInfoSerialBoundToTheMacRestartsTheUnit)
{
    putBoth(MIDWARE_TABLE_DEVICEINFO, std::vector<uint8_t>(2048, 0));
    putBoth(MIDWARE_TABLE_ONU_CONTROL, std::vector<uint8_t>(24, 0));
    // Byte 5 of the 24-byte ONU control row reads 1 once the unit has been told to restart.
    auto restarted = [] { return row(MidwareView::running, MIDWARE_TABLE_ONU_CONTROL, 24, 0)[5] == 1; };
    // Returns the number of save entries in the admin journal; the difference taken across one
    // setter call is the number of saves that call made.
    auto saves = [] {
        std::vector<MidwareJournalEntry> all;
        EXPECT_EQ(midwareAdminJournal(MidwareJournal::save, &all), MIDWARE_OK);
        return all.size();
    };
    uint8_t record[KELTO_DEVICEINFO_RECORD] = {};
    pfStoreU32(record + 2036, 1);  // formatHgu: no save of its own
    struct Case {
        uint32_t mask;
        uint32_t bind;
        bool restart;
    };
    // Only the last case, with both mask bits 0x400000 and 0x40 and the bind word equal to 1,
    // restarts the unit and makes one save; dropping either bit or the bind gives neither.
    const Case cases[] = {{0x400040, 0, false}, {0x400000, 1, false}, {0x000040, 1, false}, {0x400040, 1, true}};
    for (const Case& c : cases) {
        // The bind word sits at record offset 2032, just before formatHgu.
        pfStoreU32(record + 2032, c.bind);
        size_t before = saves();
        ASSERT_EQ(kelto_api_set_internetgatewaydevice_deviceinfo(record, c.mask), 0);
        EXPECT_EQ(restarted(), c.restart) << std::hex << c.mask << " " << c.bind;
        EXPECT_EQ(saves() - before, c.restart ? 1u : 0u) << std::hex << c.mask << " " << c.bind;
    }
}

}  // namespace
