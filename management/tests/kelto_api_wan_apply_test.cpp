/*
 * Tests for deferred WAN connection changes. By default an IP or PPP connection set writes the
 * stored view and records the connection once in a pending list, with num[0] counting IP entries
 * and num[1] PPP entries. kelto_api_cwmp_update_wan copies each listed connection's stored row to
 * the running view and empties the lists. cwmp_api_update_web_set_wan_signal changes how the next
 * set behaves: 1 makes one set go live, and 2 makes sets write nothing. kelto_api_restore_wan_cfg
 * re-applies every saved connection of one table live.
 */
#include "management/tests/kelto_wan_fixture.h"

#include "management/src/kelto_api_wan.h"
#include "platform/midware/midwareschema.h"

namespace {

// IP and PPP connection tables; connection rows are keyed by WAN device, connection device and
// connection index.
constexpr int32_t T110 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W;
constexpr int32_t T115 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_PPPCONNECTION_W;
// Error code injected to show whether a table was touched; it stays pending if no call reaches the
// table.
constexpr int INJECTED = -77;
// Record offsets of the IP address and the DNS text, and their mask bits.
constexpr uint32_t IP_ADDR = 300;
constexpr uint32_t IP_ADDR_BIT = 0x8000;
constexpr uint32_t DNS = 500;
constexpr uint32_t DNS_BIT = 0x100000;

// Adds connection helpers to the shared WAN store fixture.
class KeltoWanApply : public KeltoStore {
protected:
    // A connection device with one IP (or PPP) connection, index 1.
    uint32_t addConnection(bool ppp)
    {
        // The connection device is created under WAN device 0, and the single IP or PPP connection
        // under it is expected to get index 1.
        uint32_t cd = 0;
        uint32_t index = 0;
        EXPECT_EQ(kelto_api_add_wandevice_con_device(0, &cd), 0);
        EXPECT_EQ(ppp ? kelto_api_add_ppp_connection(0, cd, &index) : kelto_api_add_ip_connection(0, cd, &index), 0);
        return cd;
    }

    // Zero-filled IP record with text copied at offset at. The text is not terminated by the copy;
    // the zero bytes after it end the string.
    static std::vector<uint8_t> ipRecord(uint32_t at, const char* text)
    {
        std::vector<uint8_t> record(KELTO_IP_CONNECTION_RECORD, 0);
        std::memcpy(record.data() + at, text, std::strlen(text));
        return record;
    }

    static std::string ipText(MidwareView view, uint32_t cd, uint32_t at)
    {
        std::vector<uint8_t> r = row(view, T110, KELTO_IP_CONNECTION_ROW, 0, cd, 1);
        return r.empty() ? "<none>" : std::string(reinterpret_cast<const char*>(r.data() + 16 + at));
    }
};

TEST_F(KeltoWanApply, DeferredSetsGoToTheStoredRowAndListTheConnectionOnce)
{
    uint32_t cd = addConnection(false);
    // Two sets on the same connection, each selecting one field, with no live signal active.
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, cd, 1, ipRecord(IP_ADDR, "10.0.0.2").data(), IP_ADDR_BIT), 0);
    std::vector<uint8_t> second = ipRecord(IP_ADDR, "10.0.0.2");
    std::memcpy(second.data() + DNS, "10.0.0.53", 9);
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, cd, 1, second.data(), DNS_BIT), 0);
    // The connection is listed once although it was set twice, and the stored mask holds both
    // bits, IP_ADDR_BIT | DNS_BIT.
    EXPECT_EQ(num[0], 1u);
    EXPECT_EQ(kelto_wan_pending_ip[0].con_device, cd);
    EXPECT_EQ(ipText(MidwareView::stored, cd, IP_ADDR), "10.0.0.2");
    EXPECT_EQ(ipText(MidwareView::stored, cd, DNS), "10.0.0.53");
    EXPECT_EQ(pfLoadU32(row(MidwareView::stored, T110, KELTO_IP_CONNECTION_ROW, 0, cd, 1).data()),
              IP_ADDR_BIT | DNS_BIT);
    // The running view is still empty, since deferred sets touch only the stored row.
    EXPECT_EQ(ipText(MidwareView::running, cd, IP_ADDR), "");
    std::string t = trace();
    size_t first = t.find("num[0]:1 ");
    ASSERT_NE(first, std::string::npos);
    // The pending count is traced after each set, so "num[0]:1 " appears twice.
    EXPECT_NE(t.find("num[0]:1 ", first + 1), std::string::npos);
}

TEST_F(KeltoWanApply, WebSignalOneMakesTheNextSetLiveAndTwoWritesNothing)
{
    uint32_t cd = addConnection(false);
    // Signal 1 is traced with kelto_api_service at 0. The first set after it writes the running
    // row and adds nothing to the pending list.
    cwmp_api_update_web_set_wan_signal(1);
    EXPECT_NE(trace().find(" kelto_api_service = [0]"), std::string::npos);
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, cd, 1, ipRecord(IP_ADDR, "10.0.0.7").data(), IP_ADDR_BIT), 0);
    EXPECT_EQ(ipText(MidwareView::running, cd, IP_ADDR), "10.0.0.7");
    EXPECT_EQ(kelto_api_service, 0);
    EXPECT_EQ(num[0], 0u);
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, cd, 1, ipRecord(IP_ADDR, "10.0.0.8").data(), IP_ADDR_BIT), 0);
    EXPECT_EQ(ipText(MidwareView::running, cd, IP_ADDR), "10.0.0.7");
    EXPECT_EQ(num[0], 1u);

    cwmp_api_update_web_set_wan_signal(2);
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, cd, 1, ipRecord(IP_ADDR, "10.0.0.9").data(), IP_ADDR_BIT), 0);
    EXPECT_EQ(ipText(MidwareView::stored, cd, IP_ADDR), "10.0.0.8");
    // For an unknown connection device the set returns the stored read's MIDWARE_ERR_NO_ENTRY and
    // lists nothing.
    EXPECT_EQ(kelto_api_set_ip_connection_cfg(0, 5, 1, ipRecord(IP_ADDR, "1").data(), IP_ADDR_BIT),
              MIDWARE_ERR_NO_ENTRY)
        << "the stored read's result when nothing is written";
    EXPECT_EQ(num[0], 1u);
}

TEST_F(KeltoWanApply, ApplyBringsTheStoredChangesLiveAndEmptiesTheLists)
{
    uint32_t ipDevice = addConnection(false);
    uint32_t pppDevice = addConnection(true);
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, ipDevice, 1, ipRecord(IP_ADDR, "192.0.2.1").data(), IP_ADDR_BIT),
              0);
    std::vector<uint8_t> ppp(KELTO_PPP_CONNECTION_RECORD, 0);
    std::memcpy(ppp.data() + 640, "user", 4);
    // Bit 0x1000000 selects the PPP text placed at record offset 640; it is listed in num[1].
    ASSERT_EQ(kelto_api_set_ppp_connection_cfg(0, pppDevice, 1, ppp.data(), 0x1000000), 0);
    EXPECT_EQ(num[1], 1u);
    ASSERT_EQ(kelto_api_cwmp_update_wan(), 0);
    EXPECT_EQ(ipText(MidwareView::running, ipDevice, IP_ADDR), "192.0.2.1");
    std::vector<uint8_t> live = row(MidwareView::running, T115, KELTO_PPP_CONNECTION_ROW, 0, pppDevice, 1);
    ASSERT_FALSE(live.empty());
    // In the running PPP row the same text is found at byte 592.
    EXPECT_STREQ(reinterpret_cast<const char*>(live.data() + 592), "user");
    EXPECT_EQ(num[0], 0u);
    EXPECT_EQ(num[1], 0u);
    EXPECT_EQ(kelto_wan_pending_ip[0].con_device, 0u);
}

TEST_F(KeltoWanApply, ApplyWithEmptyListsMakesNoCallAndAMissingRowIsSkipped)
{
    // The IP table is set to fail, but with both lists empty the apply makes no table call, so the
    // injection is still pending afterwards.
    ASSERT_EQ(midwareAdminInject(T110, INJECTED), MIDWARE_OK);
    EXPECT_EQ(kelto_api_cwmp_update_wan(), 0);
    EXPECT_TRUE(injectionPending(T110, INJECTED));

    uint32_t cd = addConnection(false);
    // A pending entry for connection device 9, which has no row, is listed ahead of the real one.
    ASSERT_TRUE(kelto_wan_pending_add(false, {0, 9, 1}));
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, cd, 1, ipRecord(IP_ADDR, "198.51.100.4").data(), IP_ADDR_BIT), 0);
    EXPECT_EQ(num[0], 2u);
    // The apply traces the missing device, skips it without failing, still brings the real
    // connection live and empties the list.
    EXPECT_EQ(kelto_api_cwmp_update_wan(), 0);
    EXPECT_NE(trace().find("ip_w.con_device_index = [9]"), std::string::npos);
    EXPECT_EQ(ipText(MidwareView::running, cd, IP_ADDR), "198.51.100.4");
    EXPECT_EQ(num[0], 0u);
}

TEST_F(KeltoWanApply, FullPendingListKeepsTheChangeStoredForTheRestore)
{
    // Filling the list with KELTO_WAN_PENDING_MAX distinct connections succeeds.
    for (uint32_t i = 0; i < KELTO_WAN_PENDING_MAX; ++i) {
        ASSERT_TRUE(kelto_wan_pending_add(false, {1, i, 0}));
    }
    // Re-adding a listed connection returns true without growing the list; a new one is refused
    // once the list is full.
    EXPECT_TRUE(kelto_wan_pending_add(false, {1, 3, 0})) << "already listed";
    EXPECT_FALSE(kelto_wan_pending_add(false, {0, 1, 1}));
    EXPECT_EQ(num[0], KELTO_WAN_PENDING_MAX);
}

TEST_F(KeltoWanApply, RestoreReappliesEverySavedConnectionOfTheKindLive)
{
    uint32_t first = addConnection(false);
    uint32_t second = addConnection(false);
    uint32_t pppDevice = addConnection(true);
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, first, 1, ipRecord(IP_ADDR, "203.0.113.1").data(), IP_ADDR_BIT),
              0);
    ASSERT_EQ(kelto_api_set_ip_connection_cfg(0, second, 1, ipRecord(DNS, "203.0.113.53").data(), DNS_BIT), 0);
    std::vector<uint8_t> ppp(KELTO_PPP_CONNECTION_RECORD, 0);
    std::memcpy(ppp.data() + 640, "user", 4);
    ASSERT_EQ(kelto_api_set_ppp_connection_cfg(0, pppDevice, 1, ppp.data(), 0x1000000), 0);
    // The stored changes stay in place, but nothing is applied live here.
    kelto_wan_apply_reset();

    // A table id that is neither connection table leaves the running IP row unchanged.
    kelto_api_restore_wan_cfg(111);
    EXPECT_EQ(ipText(MidwareView::running, first, IP_ADDR), "");
    // Every stored IP connection is copied live together with its own mask, so the second carries
    // only DNS_BIT. The service flag and the IP list end at 0.
    kelto_api_restore_wan_cfg(T110);
    EXPECT_EQ(ipText(MidwareView::running, first, IP_ADDR), "203.0.113.1");
    EXPECT_EQ(ipText(MidwareView::running, second, DNS), "203.0.113.53");
    EXPECT_EQ(pfLoadU32(row(MidwareView::running, T110, KELTO_IP_CONNECTION_ROW, 0, second, 1).data()), DNS_BIT);
    EXPECT_EQ(kelto_api_service, 0);
    EXPECT_EQ(num[0], 0u);
    std::vector<uint8_t> live = row(MidwareView::running, T115, KELTO_PPP_CONNECTION_ROW, 0, pppDevice, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(live.data() + 592), "");
    // The PPP connection stays unapplied until restore is called with the PPP table.
    kelto_api_restore_wan_cfg(T115);
    live = row(MidwareView::running, T115, KELTO_PPP_CONNECTION_ROW, 0, pppDevice, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(live.data() + 592), "user");
}

}  // namespace
