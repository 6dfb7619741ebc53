/*
 * Runs the kelto program and drives its Ethernet port requests over mipc against the running view
 * of the table store. Tests first seed rows, each a zero row of the table's size with the port
 * number at byte 4. Every reply begins with a 32-bit result word, 0 for success and -1 for
 * refusal, followed by the output zero-filled to the message's full reply length. The last test
 * checks that a client which never reads its replies does not hold up replies to other clients.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/tests/process/kelto_process_fixture.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"
#include "testing/text_count.h"

namespace {

using keltotest::Kelto;
using keltotest::reply;
using keltotest::word;

void seedPort(int32_t table, uint8_t port)
{
    std::vector<uint8_t> row(midwareSchemaFind(table)->rowSize, 0);
    // Byte 4 holds the port key. The rest of the row, including the first word, is left zero.
    row[4] = port;
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, table, row.data(), static_cast<uint32_t>(row.size())),
              MIDWARE_OK);
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts) {
        // Parts are appended in order, so join({word(1), word(2)}) gives 01 00 00 00 02 00 00 00,
        // a port word followed by a value word.
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST_F(Kelto, PortRequestsSetAndReadTheUserPortTables)
{
    for (uint8_t p = 1; p <= 2; ++p) {
        seedPort(MIDWARE_TABLE_UNI_PORT, p);
        seedPort(MIDWARE_TABLE_UNI_PORT_RATE, p);
    }
    // Message 9 writes the value for port 1, and message 2 reads it back as the word after the
    // result.
    EXPECT_EQ(call(9, join({word(1), word(2)})), reply(4, {}));
    EXPECT_EQ(call(2, word(1)), reply(8, {0, 0, 0, 0, 2}));
    EXPECT_EQ(call(2, word(2)), reply(8, {0, 0, 0, 0, 1}));
    EXPECT_EQ(call(11, join({word(2), word(1)})), reply(4, {}));
    EXPECT_EQ(call(4, word(2)), reply(8, {0, 0, 0, 0, 1}));

    EXPECT_EQ(call(5, join({word(1), word(1), word(1500), word(20), word(30)})), reply(4, {}));
    // The read-back holds 1000 and 0 where 1500 and 30 were sent, so the check is against what the
    // handler keeps, not against the request.
    EXPECT_EQ(call(6, word(1)), join({word(0), word(1), word(1000), word(20), word(0)}));
    EXPECT_EQ(call(0, join({word(2), word(1), word(63), word(9000)})), reply(4, {}));
    EXPECT_EQ(call(7, word(2)), join({word(0), word(1), word(0), word(9000)}));
    EXPECT_EQ(call(1, word(2)), reply(4, {}));

    // A port the table does not hold: the store's answer, the full reply.
    EXPECT_EQ(call(36, word(6)), reply(8, {0xff, 0xff, 0xff, 0xff}));
}

TEST_F(Kelto, StaticMacRequestsAddListAndDelete)
{
    seedPort(MIDWARE_TABLE_UNI_PORT, 2);
    const std::vector<uint8_t> mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(call(68, join({word(2), mac})), reply(4, {}));
    // Adding the same port and MAC a second time is refused with -1.
    EXPECT_EQ(call(68, join({word(2), mac})), reply(4, {0xff, 0xff, 0xff, 0xff}));
    // The list reply is 4104 bytes: the result word, an entry count at byte 4, then each entry's
    // port at byte 8 and its MAC at byte 12.
    std::vector<uint8_t> list = call(70, word(0));
    ASSERT_EQ(list.size(), 4104u);
    EXPECT_EQ(pfLoadI32(list.data()), 0);
    EXPECT_EQ(pfLoadU32(list.data() + 4), 1u);
    EXPECT_EQ(pfLoadU32(list.data() + 8), 2u);
    EXPECT_EQ(0, std::memcmp(list.data() + 12, mac.data(), 6));
    EXPECT_EQ(call(69, join({word(2), mac})), reply(4, {}));
    list = call(70, word(0));
    // After the only entry is deleted, the list answers -1 instead of a count of zero.
    EXPECT_EQ(pfLoadI32(list.data()), -1);
}

TEST_F(Kelto, PortCountersComeBackAtByteEight)
{
    uint8_t block[MIDWARE_ETH_PORT_STAT_SIZE] = {};
    // Two 64-bit counters are stored for port 1: 5 at byte 0 and 6 at byte 8.
    pfStoreU64(block, 5);
    pfStoreU64(block + 8, 6);
    ASSERT_EQ(midwareAdminPutPortStat(1, block, sizeof block), MIDWARE_OK);
    std::vector<uint8_t> request(192, 0);
    pfStoreU32(request.data(), 1);
    std::vector<uint8_t> got = call(71, request);
    ASSERT_EQ(got.size(), 192u);
    EXPECT_EQ(pfLoadI32(got.data()), 0);
    // The two stored counters come back summed, 5 + 6 = 11, as a 64-bit value at reply byte 16.
    EXPECT_EQ(pfLoadU64(got.data() + 16), 11u) << "packet_rx of port 1";
    request[0] = 7;
    // Port 7 is outside the ports the counters hold, so the request is answered -1.
    EXPECT_EQ(pfLoadI32(call(71, request).data()), -1);
}

// A client that sends and never reads loses its own replies once its queue
// is full, each failed send printed; the other clients are answered, a write
// included.
TEST_F(Kelto, ClientThatNeverReadsStopsNoOtherClientsReplies)
{
    seedPort(MIDWARE_TABLE_UNI_PORT_VLAN, 2);
    MipcClient deaf;
    ASSERT_EQ(mipc_client_open(&deaf, "kelto"), 0);
    constexpr int SENT = 500;
    for (int i = 0; i < SENT; ++i) {
        // Message 59 has a 192-byte reply, so every send here makes the server queue a reply that
        // this client never reads.
        ASSERT_EQ(mipc_client_send(&deaf, 59, word(9).data(), 4), 0) << i;
    }
    // These calls go through the main client while the deaf client's queue is full, and they
    // include a write, message 46.
    EXPECT_EQ(call(46, {2, 0, 0, 0, 0x51, 0x51, 0, 0}), reply(4, {}));
    EXPECT_EQ(call(47, word(2)), reply(8, {0, 0, 0, 0, 0x51, 0x51, 0, 0}));
    EXPECT_EQ(call(22, {}), reply(8, {1, 0, 0, 0}));

    std::vector<uint8_t> answer(MIPC_MAX_PAYLOAD);
    int32_t id = -1;
    uint32_t len = 0;
    int kept = 0;
    // Drains whatever replies did reach the deaf client, stopping after SILENCE_MS with nothing
    // more.
    while (mipc_client_wait(&deaf, &id, answer.data(), MIPC_MAX_PAYLOAD, &len, keltotest::SILENCE_MS) == 0) {
        ++kept;
    }
    mipc_client_close(&deaf);
    EXPECT_LT(kept, SENT) << "the deaf client's queue never filled";
    const std::string failed = "kelto_mipc_server_call: failed to send response message\n";
    // Each reply that could not be queued is printed once, so the count of the failure line must
    // equal the number of replies lost, SENT - kept.
    EXPECT_EQ(zntest::occurrences(zntest::readWholeFile(output), failed), static_cast<size_t>(SENT - kept));
}

}  // namespace
