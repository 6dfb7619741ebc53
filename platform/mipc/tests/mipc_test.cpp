#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "testing/spawned_process.h"

namespace {

class MipcEndpoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        runtimeDir = scratch.file("run");
        setenv("MIPC_RUNTIME_DIR", runtimeDir.c_str(), 1);
    }

    zntest::ScratchDir scratch;
    std::string runtimeDir;
};

TEST_F(MipcEndpoint, InvalidNamesAreRefusedAndLeaveNoFiles)
{
    const std::vector<std::string> names = {"", ".hidden", "a/b", "../up", "sp ace", std::string(33, 'n')};
    for (const std::string& name : names) {
        EXPECT_EQ(mipc_init(name.c_str(), 0, 0), -1) << name;
    }
    EXPECT_EQ(mipc_init(nullptr, 0, 0), -1);
    EXPECT_NE(access(runtimeDir.c_str(), F_OK), 0);
}

TEST_F(MipcEndpoint, RuntimeFolderOpenToOthersOrALinkIsRefused)
{
    ASSERT_EQ(mkdir(runtimeDir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(runtimeDir.c_str(), 0755), 0);
    EXPECT_EQ(mipc_init("open", 0, 0), -1);
    EXPECT_NE(access((runtimeDir + "/open.sock").c_str(), F_OK), 0);

    std::string real = scratch.file("real");
    std::string link = scratch.file("link");
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    setenv("MIPC_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_EQ(mipc_init("linked", 0, 0), -1);
    EXPECT_NE(access((real + "/linked.sock").c_str(), F_OK), 0);
}

TEST_F(MipcEndpoint, CallsWithoutAnEndpointOrARealSenderFail)
{
    mipc_sender nobody = {};
    uint8_t reply[4] = {};
    EXPECT_EQ(mipc_response_msg(&nobody, 1, reply, sizeof reply), -1);
    MipcClient client;
    EXPECT_EQ(mipc_client_open(&client, "absent"), -1);
    EXPECT_EQ(mipc_client_open(&client, "bad/name"), -1);
}

// Registers this process's one endpoint, so it stays the file's last test.
TEST_F(MipcEndpoint, ReceiveFillsIdAndPayloadAndZeroesTheRest)
{
    ASSERT_EQ(mipc_init("unit", 0, 0), 0);
    EXPECT_EQ(mipc_init("unit", 0, 0), -1);
    EXPECT_EQ(mipc_init("other", 0, 0), -1);
    MipcClient client;
    ASSERT_EQ(mipc_client_open(&client, "unit"), 0);
    const uint8_t request[3] = {1, 2, 3};
    ASSERT_EQ(mipc_client_send(&client, -7, request, sizeof request), 0);

    std::vector<uint8_t> buffer(64, 0xFF);
    mipc_sender sender;
    int32_t id = 0;
    ASSERT_EQ(mipc_receive_msg(&sender, &id, buffer.data(), static_cast<uint32_t>(buffer.size())), 3);
    EXPECT_EQ(id, -7);
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    EXPECT_EQ(buffer, expected);

    const uint8_t answer[5] = {9, 8, 7, 6, 5};
    ASSERT_EQ(mipc_response_msg(&sender, id, answer, sizeof answer), 0);
    uint8_t reply[16];
    uint32_t len = 0;
    int32_t replyId = 0;
    ASSERT_EQ(mipc_client_wait(&client, &replyId, reply, sizeof reply, &len, 5000), 0);
    EXPECT_EQ(replyId, -7);
    ASSERT_EQ(len, 5u);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + len), std::vector<uint8_t>(answer, answer + 5));
    EXPECT_EQ(mipc_response_msg(&sender, id, answer, MIPC_MAX_PAYLOAD + 1), -1);
    mipc_client_close(&client);
}

}  // namespace
