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
    for (uint32_t cd : {2u, 3u}) {
        std::vector<uint8_t> stale = ipRow(cd, 0, "");
        ASSERT_EQ(midwareAdminPutRow(MidwareView::running, T110, stale.data(), KELTO_IP_CONNECTION_ROW), MIDWARE_OK);
        std::vector<uint8_t> stored = ipRow(cd, 0x8000, cd == 2 ? "192.0.2.2" : "192.0.2.3");
        ASSERT_EQ(midwareAdminPutRow(MidwareView::stored, T110, stored.data(), KELTO_IP_CONNECTION_ROW), MIDWARE_OK);
        uint8_t saved[4] = {1, 0, static_cast<uint8_t>(cd), 1};
        ASSERT_EQ(midwareAdminPutRow(MidwareView::running, T120, saved, 4), MIDWARE_OK);
    }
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
