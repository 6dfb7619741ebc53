/*
 * Exercises the WAN management API against the KeltoStore fixture's midware tables: connection
 * devices, IP and PPP connections, EPON link settings, the saved-index table and the common
 * interface record. Each test drives kelto_api_* calls, then checks the rows left in the running
 * and stored views through rowsOf, row and putBoth, along with the fixture's trace and captured
 * stdout. The tests assume the tables start empty, so any row a read needs is seeded first with
 * putBoth. Index checks arm an injected error on a table and confirm it is still pending
 * afterwards, which shows the call returned before touching that table.
 */
#include "management/tests/kelto_wan_fixture.h"

#include "management/src/kelto_api_wan.h"
#include "platform/midware/midwareschema.h"

namespace {

// Short aliases for the WAN schema tables the assertions name, so each case table fits on one
// line.
constexpr int32_t T108 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE;
constexpr int32_t T109 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_EPONLINKCONFIG;
constexpr int32_t T110 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W;
constexpr int32_t T111 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_R;
constexpr int32_t T113 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_STATS;
constexpr int32_t T115 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W;
constexpr int32_t T120 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX;
// Error armed with midwareAdminInject. A call that reached the armed table would take it, so an
// injection still pending after the call proves the call made no midware access.
constexpr int INJECTED = -77;

using KeltoWan = KeltoStore;

// Reads every row of a table in the given view, running by default. A failed read records a test
// failure but still returns, with whatever rows were read.
std::vector<std::string> rowsOf(int32_t table, MidwareView view = MidwareView::running)
{
    std::vector<std::string> rows;
    EXPECT_EQ(midwareAdminRows(view, table, &rows), MIDWARE_OK);
    return rows;
}

TEST_F(KeltoWan, IndexesOutOfRangeGiveMinusTwoWithoutAMidwareCall)
{
    uint8_t record[KELTO_PPP_CONNECTION_RECORD] = {};
    uint32_t words[16] = {};
    // Each case pairs a call with the table it would reach if its index were accepted, so an
    // injection on that table catches any access.
    struct Case {
        const char* what;
        int32_t table;
        kelto_api_ret_code (*call)(uint8_t*, uint32_t*);
    };
    const Case cases[] = {
        {"device 2", T108, [](uint8_t*, uint32_t* w) { return kelto_api_get_wandevice_con_device(2, 0, w); }},
        {"connection device 13", T108,
         [](uint8_t*, uint32_t* w) { return kelto_api_get_wandevice_con_device(0, 13, w); }},
        {"IP index 2", T110, [](uint8_t* r, uint32_t*) { return kelto_api_get_ip_connection_cfg(0, 0, 2, r); }},
        {"PPP index 2", T115, [](uint8_t* r, uint32_t*) { return kelto_api_get_ppp_connection_cfg(0, 0, 2, r); }},
        {"IP set device 2", T110,
         [](uint8_t* r, uint32_t*) { return kelto_api_set_ip_connection_cfg(2, 0, 0, r, 1); }},
        {"add under device 2", T108, [](uint8_t*, uint32_t* w) { return kelto_api_add_wandevice_con_device(2, w); }},
        {"EPON link set 13", T109,
         [](uint8_t*, uint32_t* w) { return kelto_api_set_epon_link_cfg(0, 13, w, 1); }},
        {"IP delete 2", T110, [](uint8_t*, uint32_t*) { return kelto_api_delete_ip_connection(0, 0, 2); }},
    };
    // Every out-of-range device, connection-device or connection index must return
    // KELTO_WAN_ERR_INDEX and leave the injected error on its table untouched.
    for (const Case& c : cases) {
        ASSERT_EQ(midwareAdminInject(c.table, INJECTED), MIDWARE_OK);
        EXPECT_EQ(c.call(record, words), KELTO_WAN_ERR_INDEX) << c.what;
        EXPECT_TRUE(injectionPending(c.table, INJECTED)) << c.what;
    }
    // Seeds an in-range device 0 / connection device 0 row in both views. The 20-byte row holds 3
    // and 4 as little-endian words at offsets 12 and 16, which the getter copies to words[0] and
    // words[1].
    putBoth(T108, std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(kelto_api_get_wandevice_con_device(0, 0, words), 0);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[1], 4u);
    // The IP-index case leaves its own trace line, which names all three indexes.
    EXPECT_NE(trace().find("IN Invalid device index[0],connection index[0]IP index[2]"), std::string::npos);
}

TEST_F(KeltoWan, ThirteenthConnectionDeviceIsRefusedAndAFreedIndexIsTakenAgain)
{
    // Twelve adds under WAN device 1 hand out indexes 1 to 12 in order, and each add also creates
    // an EPON link row.
    for (uint32_t expected = 1; expected <= 12; ++expected) {
        uint32_t index = 0;
        ASSERT_EQ(kelto_api_add_wandevice_con_device(1, &index), 0);
        EXPECT_EQ(index, expected);
    }
    // Preset to 99 so the test can show that a refused add leaves the output index unchanged.
    uint32_t index = 99;
    EXPECT_EQ(kelto_api_add_wandevice_con_device(1, &index), -1);
    EXPECT_EQ(index, 99u);
    EXPECT_NE(trace().find("all wan connection were created!"), std::string::npos);
    // The refused thirteenth add wrote nothing: both tables still hold exactly twelve rows.
    EXPECT_EQ(rowsOf(T108).size(), 12u);
    EXPECT_EQ(rowsOf(T109).size(), 12u);
    // Deleting index 5 also removes its 32-byte EPON link row keyed 1, 5. The next add then takes
    // the freed 5 rather than 13.
    EXPECT_EQ(kelto_api_delete_wandevice_con_device(1, 5), 0);
    EXPECT_TRUE(row(MidwareView::running, T109, 32, 1, 5).empty());
    EXPECT_EQ(kelto_api_add_wandevice_con_device(1, &index), 0);
    EXPECT_EQ(index, 5u);
}

TEST_F(KeltoWan, ConnectionAddsCreateFourRowsAndDeletesRemoveThem)
{
    uint32_t cd = 0;
    ASSERT_EQ(kelto_api_add_wandevice_con_device(0, &cd), 0);
    uint32_t index = 0;
    // Connection device 7 does not exist, so the IP add fails with the missing-root trace.
    EXPECT_EQ(kelto_api_add_ip_connection(0, 7, &index), -1) << "no such connection device";
    EXPECT_NE(trace().find("the root of ipconnection doesn't exit"), std::string::npos);
    // One IP add creates a row in each of the IP write, read and stats tables, plus one
    // saved-index row whose first byte is 1. After the PPP add below, that byte is 2.
    ASSERT_EQ(kelto_api_add_ip_connection(0, cd, &index), 0);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(rowsOf(T110).size(), 1u);
    EXPECT_EQ(rowsOf(T111).size(), 1u);
    EXPECT_EQ(rowsOf(T113).size(), 1u);
    EXPECT_EQ(rowsOf(T120), std::vector<std::string>{std::string("\x01\x00\x01\x01", 4)});
    // A connection device holds one connection of either kind. A second IP add and a PPP add are
    // both refused, and the PPP refusal does not write its own full trace.
    EXPECT_EQ(kelto_api_add_ip_connection(0, cd, &index), -1);
    EXPECT_NE(trace().find("ip connection is full!"), std::string::npos);
    EXPECT_EQ(kelto_api_add_ppp_connection(0, cd, &index), -1);
    EXPECT_EQ(trace().find("ppp connection is full!"), std::string::npos);
    // A connection device that still holds a connection cannot be deleted.
    EXPECT_EQ(kelto_api_delete_wandevice_con_device(0, cd), -1) << "the device still holds its connection";
    EXPECT_EQ(kelto_api_delete_ip_connection(0, cd, 1), 0);
    // Deleting the IP connection clears all four tables in both the running and the stored view.
    for (int32_t table : {T110, T111, T113, T120}) {
        EXPECT_TRUE(rowsOf(table).empty()) << table;
        EXPECT_TRUE(rowsOf(table, MidwareView::stored).empty()) << table;
    }
    ASSERT_EQ(kelto_api_add_ppp_connection(0, cd, &index), 0);
    EXPECT_EQ(rowsOf(T120), std::vector<std::string>{std::string("\x02\x00\x01\x01", 4)});
    // Deleting from the database clears only the stored PPP row; the running view still shows it.
    EXPECT_EQ(kelto_api_delete_ppp_connection_from_db(0, cd, 1), 0);
    EXPECT_EQ(rowsOf(T115).size(), 1u) << "the running view keeps it";
    EXPECT_TRUE(rowsOf(T115, MidwareView::stored).empty());
}

TEST_F(KeltoWan, ListingsTakeOneKindFromTheSavedIndexTable)
{
    uint8_t d[12];
    uint8_t c[12];
    uint8_t i[12];
    uint32_t count = 0;
    // With no saved-index rows at all, the IP listing fails.
    EXPECT_EQ(kelto_api_get_all_ip_connection_status(d, c, i, &count, 12), KELTO_API_ERR_GENERAL);
    // A table holding only a PPP row, kind 2, still gives the IP listing zero entries, so it fails
    // with the entry_num trace.
    putBoth(T120, {2, 0, 3, 1});
    EXPECT_EQ(kelto_api_get_all_ip_connection_status(d, c, i, &count, 12), KELTO_API_ERR_GENERAL);
    EXPECT_NE(trace().find("IN entry_num is 0."), std::string::npos);
    // Each listing entry is bytes 1 to 3 of a matching row, read as device, connection device and
    // index. For example, row {1,0,2,1} lists as 0, 2, 1.
    putBoth(T120, {1, 1, 4, 1});
    putBoth(T120, {1, 0, 2, 1});
    ASSERT_EQ(kelto_api_get_all_ip_connection_status(d, c, i, &count, 12), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ((std::vector<int>{d[0], c[0], i[0], d[1], c[1], i[1]}), (std::vector<int>{0, 2, 1, 1, 4, 1}));
    // A room of 1 caps count at 1, even though two rows match.
    ASSERT_EQ(kelto_api_get_all_ip_connection_status(d, c, i, &count, 1), 0);
    EXPECT_EQ(count, 1u) << "bounded by the caller's room";
    // The PPP listing returns only the kind-2 row {2,0,3,1}.
    ASSERT_EQ(kelto_api_get_all_ppp_connection_status(d, c, i, &count, 12), 0);
    EXPECT_EQ((std::vector<int>{static_cast<int>(count), d[0], c[0], i[0]}), (std::vector<int>{1, 0, 3, 1}));
}

TEST_F(KeltoWan, EponLinkEnableFollowsTheVlanMarkAndGoesToTheStoredDatabase)
{
    uint32_t cd = 0;
    ASSERT_EQ(kelto_api_add_wandevice_con_device(0, &cd), 0);
    // The stored row gets enable at 12, then words 2, 100 and 5 at 16, 20 and 24, and the mask at
    // 28. Enable is 1 because the VLAN word 100 is nonzero, not because of the first word, which
    // is 0 here.
    const uint32_t link[4] = {0, 2, 100, 5};
    ASSERT_EQ(kelto_api_set_epon_link_cfg(0, cd, link, 0x3c), 0);
    std::vector<uint8_t> stored = row(MidwareView::stored, T109, 32, 0, cd);
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(pfLoadU32(stored.data() + 12), 1u);
    EXPECT_EQ(pfLoadU32(stored.data() + 16), 2u);
    EXPECT_EQ(pfLoadU32(stored.data() + 20), 100u);
    EXPECT_EQ(pfLoadU32(stored.data() + 24), 5u);
    EXPECT_EQ(pfLoadU32(stored.data() + 28), 0x3cu);
    // The running row keeps VLAN 0, because this setter writes only the stored database.
    EXPECT_EQ(pfLoadU32(row(MidwareView::running, T109, 32, 0, cd).data() + 20), 0u) << "never live";
    // A first word of 1 with VLAN 0 still stores enable 0.
    const uint32_t unmarked[4] = {1, 2, 0, 5};
    ASSERT_EQ(kelto_api_set_epon_link_cfg(0, cd, unmarked, 0x3c), 0);
    EXPECT_EQ(pfLoadU32(row(MidwareView::stored, T109, 32, 0, cd).data() + 12), 0u);
}

TEST_F(KeltoWan, PppUnstoredTextReadsAsZeroAndCommonInterfaceSetterTakesTheFirstFieldOnly)
{
    uint32_t cd = 0;
    uint32_t index = 0;
    ASSERT_EQ(kelto_api_add_wandevice_con_device(0, &cd), 0);
    ASSERT_EQ(kelto_api_add_ppp_connection(0, cd, &index), 0);
    uint8_t record[KELTO_PPP_CONNECTION_RECORD];
    // Fills the whole record with 'x' and sets it with every mask bit, with kelto_api_service set
    // to 1 beforehand.
    std::memset(record, 'x', sizeof record);
    kelto_api_service = 1;
    ASSERT_EQ(kelto_api_set_ppp_connection_cfg(0, cd, 1, record, 0xFFFFFFFFu), 0);
    uint8_t back[KELTO_PPP_CONNECTION_RECORD];
    // The 0xee prefill shows that the get rewrites every byte: the unstored text span reads back
    // as zero, and every other byte reads back as 'x'.
    std::memset(back, 0xee, sizeof back);
    ASSERT_EQ(kelto_api_get_ppp_connection_cfg(0, cd, 1, back), 0);
    for (uint32_t at = 0; at < sizeof back; ++at) {
        bool unstored = at >= KELTO_PPP_UNSTORED_TEXT && at < KELTO_PPP_UNSTORED_TEXT + KELTO_PPP_UNSTORED_TEXT_SIZE;
        ASSERT_EQ(back[at], unstored ? 0 : 'x') << at;
    }

    // Seeds a 308-byte common interface row with 66 at row offset 12.
    std::vector<uint8_t> common(308, 0);
    pfStoreU32(common.data() + 12, 66);
    putBoth(MIDWARE_TABLE_WANDEVICE_WANCOMMONINTERFACECONFIG, common);
    uint8_t in[KELTO_WAN_COMMON_IF_RECORD];
    std::memset(in, 9, sizeof in);
    // A set from a record of 9s with all mask bits changes only the first word. The get returns
    // 0x09090909 at 0 and still the seeded 66 at 4.
    ASSERT_EQ(kelto_api_set_wandevice_com_if_cfg(0, in, 0xFFFFFFFFu), 0);
    uint8_t out[KELTO_WAN_COMMON_IF_RECORD] = {};
    ASSERT_EQ(kelto_api_get_wandevice_com_if_cfg(0, out), 0);
    EXPECT_EQ(pfLoadU32(out), 0x09090909u);
    EXPECT_EQ(pfLoadU32(out + 4), 66u);
}

TEST_F(KeltoWan, FailedReadPrintsTheExitLineAndLeavesTheOutput)
{
    uint32_t counters[4] = {5, 5, 5, 5};
    testing::internal::CaptureStdout();
    // No IP connection exists, so the stats read returns MIDWARE_ERR_NO_ENTRY. It prints only the
    // exit line, with that code as 32-bit hex, and leaves the counters at 5.
    EXPECT_EQ(kelto_api_get_ip_connection_stats(0, 1, 1, counters), MIDWARE_ERR_NO_ENTRY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Exit kelto_api_get_ip_connection_stats(), ret_code[0xffffffff]\r\n");
    EXPECT_EQ(counters[0], 5u);
}

}  // namespace
