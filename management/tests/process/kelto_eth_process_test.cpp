#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "management/tests/process/kelto_process_fixture.h"
#include "platform/midware/midwareschema.h"
#include "platform/pfbytes.h"

namespace {

using keltotest::Kelto;
using keltotest::reply;
using keltotest::word;

void seedPort(int32_t table, uint8_t port)
{
    std::vector<uint8_t> row(midwareSchemaFind(table)->rowSize, 0);
    row[4] = port;
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, table, row.data(), static_cast<uint32_t>(row.size())),
              MIDWARE_OK);
}

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts) {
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
    EXPECT_EQ(call(9, join({word(1), word(2)})), reply(4, {}));
    EXPECT_EQ(call(2, word(1)), reply(8, {0, 0, 0, 0, 2}));
    EXPECT_EQ(call(2, word(2)), reply(8, {0, 0, 0, 0, 1}));
    EXPECT_EQ(call(11, join({word(2), word(1)})), reply(4, {}));
    EXPECT_EQ(call(4, word(2)), reply(8, {0, 0, 0, 0, 1}));

    EXPECT_EQ(call(5, join({word(1), word(1), word(1500), word(20), word(30)})), reply(4, {}));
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
    EXPECT_EQ(call(68, join({word(2), mac})), reply(4, {0xff, 0xff, 0xff, 0xff}));
    std::vector<uint8_t> list = call(70, word(0));
    ASSERT_EQ(list.size(), 4104u);
    EXPECT_EQ(pfLoadI32(list.data()), 0);
    EXPECT_EQ(pfLoadU32(list.data() + 4), 1u);
    EXPECT_EQ(pfLoadU32(list.data() + 8), 2u);
    EXPECT_EQ(0, std::memcmp(list.data() + 12, mac.data(), 6));
    EXPECT_EQ(call(69, join({word(2), mac})), reply(4, {}));
    list = call(70, word(0));
    EXPECT_EQ(pfLoadI32(list.data()), -1);
}

TEST_F(Kelto, PortCountersComeBackAtByteEight)
{
    uint8_t block[MIDWARE_ETH_PORT_STAT_SIZE] = {};
    pfStoreU64(block, 5);
    pfStoreU64(block + 8, 6);
    ASSERT_EQ(midwareAdminPutPortStat(1, block, sizeof block), MIDWARE_OK);
    std::vector<uint8_t> request(192, 0);
    pfStoreU32(request.data(), 1);
    std::vector<uint8_t> got = call(71, request);
    ASSERT_EQ(got.size(), 192u);
    EXPECT_EQ(pfLoadI32(got.data()), 0);
    EXPECT_EQ(pfLoadU64(got.data() + 16), 11u) << "packet_rx of port 1";
    request[0] = 7;
    EXPECT_EQ(pfLoadI32(call(71, request).data()), -1);
}

}  // namespace
