/*
 * Checks the WAN connection requests. These are a restore that copies stored IP connection rows
 * into the running view, one-way web signals, creating and setting connections through requests 63
 * and 61, and a few PON requests. ipRow lays out an IP connection row, and liveAddress reads the
 * running address back through midware_get_entry. A set on the connection table stays pending
 * until table 151 is set, unless a web signal came first.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_api_wan.h"
#include "management/tests/process/kelto_process_fixture.h"
#include "platform/midware/midwareschema.h"
#include "platform/pfbytes.h"

namespace {

using keltotest::Kelto;
using keltotest::word;

constexpr int32_t T110 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W;
constexpr int32_t T120 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_SAVEINDEX;

std::vector<uint8_t> ipRow(uint32_t cd, uint32_t mask, const char* address)
{
    // The address goes in at 316 with no terminator copied; the zeroed row ends it.
    std::vector<uint8_t> row(KELTO_IP_CONNECTION_ROW, 0);
    pfStoreU32(row.data(), mask);
    pfStoreU32(row.data() + 8, cd);
    pfStoreU32(row.data() + 12, 1);
    std::memcpy(row.data() + 16 + 300, address, std::strlen(address));
    return row;
}

std::string liveAddress(uint32_t cd)
{
    std::vector<uint8_t> row = ipRow(cd, 0, "");
    if (midware_get_entry(T110, 0xFFFFFFFFu, row.data(), KELTO_IP_CONNECTION_ROW) != 0) {
        return "<none>";
    }
    return reinterpret_cast<const char*>(row.data() + 16 + 300);
}

TEST_F(Kelto, RestoreRequestBringsTheSavedIpConnectionsLiveWithoutAReply)
{
    // Each of cd 2 and 3 gets an empty running row, a stored row carrying its address, and a
    // 4-byte row in T120 holding cd at byte 2.
    for (uint32_t cd : {2u, 3u}) {
        std::vector<uint8_t> stale = ipRow(cd, 0, "");
        ASSERT_EQ(midwareAdminPutRow(MidwareView::running, T110, stale.data(), KELTO_IP_CONNECTION_ROW), MIDWARE_OK);
        std::vector<uint8_t> stored = ipRow(cd, 0x8000, cd == 2 ? "192.0.2.2" : "192.0.2.3");
        ASSERT_EQ(midwareAdminPutRow(MidwareView::stored, T110, stored.data(), KELTO_IP_CONNECTION_ROW), MIDWARE_OK);
        uint8_t saved[4] = {1, 0, static_cast<uint8_t>(cd), 1};
        ASSERT_EQ(midwareAdminPutRow(MidwareView::running, T120, saved, 4), MIDWARE_OK);
    }
    // A restore for table 111 leaves the running address empty, while one for T110 brings both
    // stored addresses live. Neither restore gets a reply.
    send(73, word(111));
    sync();
    EXPECT_EQ(liveAddress(2), "");
    send(73, word(T110));
    sync();
    EXPECT_EQ(liveAddress(2), "192.0.2.2");
    EXPECT_EQ(liveAddress(3), "192.0.2.3");
}

TEST_F(Kelto, WebSignalIsOneWay)
{
    send(62, word(1));
    std::vector<uint8_t> answer(MIPC_MAX_PAYLOAD);
    int32_t id = -1;
    uint32_t len = 0;
    EXPECT_EQ(mipc_client_wait(&client, &id, answer.data(), MIPC_MAX_PAYLOAD, &len, keltotest::SILENCE_MS),
              MIPC_CLIENT_TIMEOUT);
    sync();
}

}  // namespace

namespace {

// Requests 60/61 carry {table id, argument, entry, len}; 63-65 {table id,
// entry, len}.
std::vector<uint8_t> entryRequest(uint32_t table, int32_t arg, const std::vector<uint8_t>& entry, uint32_t len,
                                  bool withArg)
{
    // Without the argument the request is 4104 bytes: table at 0, entry at 4, len at 4100. With
    // the argument the entry moves to 8 and len to 4104.
    std::vector<uint8_t> r(withArg ? 4108 : 4104, 0);
    pfStoreU32(r.data(), table);
    uint32_t at = 4;
    if (withArg) {
        pfStoreI32(r.data() + 4, arg);
        at = 8;
    }
    std::memcpy(r.data() + at, entry.data(), std::min<size_t>(entry.size(), 4096));
    pfStoreU32(r.data() + at + 4096, len);
    return r;
}

int32_t result(const std::vector<uint8_t>& reply)
{
    return reply.size() >= 4 ? pfLoadI32(reply.data()) : INT32_MIN;
}

TEST_F(Kelto, CwmpSideCreatesAConnectionAndItsDeferredChangeGoesLiveWithTheUserResult)
{
    std::vector<uint8_t> userinfo(536, 0);
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, 151, userinfo.data(), 536), MIDWARE_OK);
    ASSERT_EQ(midwareAdminPutRow(MidwareView::stored, 151, userinfo.data(), 536), MIDWARE_OK);

    // Creating on table 108 returns the new device number 1 in the entry's second word, at reply
    // offset 8.
    std::vector<uint8_t> reply = call(63, entryRequest(108, 0, std::vector<uint8_t>(8, 0), 8, false));
    ASSERT_EQ(reply.size(), 4100u);
    EXPECT_EQ(result(reply), 0);
    EXPECT_EQ(pfLoadU32(reply.data() + 8), 1u) << "the new connection device";
    // With len 8 only entry bytes 0 to 7 are filled, which are reply bytes 4 to 11, so reply byte
    // 12 stays zero.
    EXPECT_EQ(reply[12], 0) << "only len bytes come back";
    std::vector<uint8_t> keys = {0, 0, 0, 0, 1, 0, 0, 0};
    // Creating on 110 under device 1 returns 1 in the entry's third word, at reply offset 12.
    reply = call(63, entryRequest(110, 0, keys, 12, false));
    EXPECT_EQ(result(reply), 0);
    EXPECT_EQ(pfLoadU32(reply.data() + 12), 1u);

    std::vector<uint8_t> ip(4096, 0);
    pfStoreU32(ip.data() + 4, 1);
    pfStoreU32(ip.data() + 8, 1);
    std::memcpy(ip.data() + 316, "192.0.2.9", 9);
    // Table 110 takes the set, but the running address stays empty until table 151 is set next.
    EXPECT_EQ(call(61, entryRequest(110, 1 << 8, ip, 0, true)), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(liveAddress(1), "");

    std::vector<uint8_t> user(4096, 0);
    pfStoreU32(user.data() + 524, 1);
    // Setting 151 with 1 at offset 524 makes the pending address live.
    EXPECT_EQ(call(61, entryRequest(151, 0x20, user, 0, true)), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(liveAddress(1), "192.0.2.9");

    reply = call(60, entryRequest(110, 0, ip, 400, true));
    EXPECT_EQ(result(reply), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 4 + 316), "192.0.2.9");

    std::vector<MidwareJournalEntry> notes;
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::notify, &notes), MIDWARE_OK);
    // Both sets are notified, in order: 110 before 151.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].tableId, 110);
    EXPECT_EQ(notes[1].tableId, 151);
}

TEST_F(Kelto, WebSignalThenSetGoesLiveAtOnceAndRefusedIdsPrintTheirLine)
{
    std::vector<uint8_t> reply = call(63, entryRequest(108, 0, std::vector<uint8_t>(8, 0), 8, false));
    ASSERT_EQ(result(reply), 0);
    std::vector<uint8_t> keys = {0, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_EQ(result(call(63, entryRequest(110, 0, keys, 12, false))), 0);
    // After the one-way web signal, the same set goes live with no set on 151.
    send(62, word(1));
    std::vector<uint8_t> ip(4096, 0);
    pfStoreU32(ip.data() + 4, 1);
    pfStoreU32(ip.data() + 8, 1);
    std::memcpy(ip.data() + 316, "192.0.2.10", 10);
    EXPECT_EQ(result(call(61, entryRequest(110, 1 << 8, ip, 0, true))), 0);
    EXPECT_EQ(liveAddress(1), "192.0.2.10");

    // Table 120 is refused: the result is KELTO_API_ERR_GENERAL and the output names the id.
    reply = call(60, entryRequest(120, 0, ip, 5000, true));
    EXPECT_EQ(result(reply), KELTO_API_ERR_GENERAL);
    EXPECT_NE(zntest::readWholeFile(output).find("invalid table id [120]\r\n"), std::string::npos);
    reply = call(66, {111, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(reply.size(), 4100u);
    EXPECT_EQ(result(reply), 0);
    EXPECT_EQ((std::vector<uint8_t>(reply.begin() + 4, reply.begin() + 7)), (std::vector<uint8_t>{0, 1, 1}));
}

}  // namespace

namespace {

TEST_F(Kelto, PonRequestsAnswerFromTheTablesAndTheDriver)
{
    std::vector<uint8_t> cfg(28, 0);
    cfg[17] = 3;
    // Byte 17 of the 28-byte row on table 27 comes back as id 28's value.
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, 27, cfg.data(), 28), MIDWARE_OK);
    EXPECT_EQ(call(28, {}), (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 0, 0}));
    std::vector<uint8_t> optical = {0, 0, 0, 0, 0, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0};
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, 30, optical.data(), 16), MIDWARE_OK);
    // The reply is the result, then row bytes 6 to 15 copied to reply bytes 4 to 13, then two
    // zeros: 7,0,8,0,9,0,10,0,11,0,0,0.
    EXPECT_EQ(call(27, {}), (std::vector<uint8_t>{0, 0, 0, 0, 7, 0, 8, 0, 9, 0, 10, 0, 11, 0, 0, 0}));

    std::vector<uint8_t> stats(104, 0);
    stats[0] = 1;
    stats[4] = 1;
    // With byte 0 set, id 72 fails with -1, though the reply keeps its 112 bytes. With byte 0
    // cleared it succeeds, and request byte 4 comes back at reply byte 12.
    std::vector<uint8_t> reply = call(72, stats);
    ASSERT_EQ(reply.size(), 112u);
    EXPECT_EQ(result(reply), -1);
    stats[0] = 0;
    reply = call(72, stats);
    EXPECT_EQ(result(reply), 0);
    EXPECT_EQ(reply[8 + 4], 1) << "the group comes back";
}

}  // namespace
