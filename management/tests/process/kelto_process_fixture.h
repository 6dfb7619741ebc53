#ifndef ZN_MANAGEMENT_TESTS_PROCESS_KELTO_PROCESS_FIXTURE_H
#define ZN_MANAGEMENT_TESTS_PROCESS_KELTO_PROCESS_FIXTURE_H

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/midware/midware.h"
#include "platform/midware/midwareadmin.h"
#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "testing/spawned_process.h"
#include "testing/wait_bounds.h"

// The real kelto program with its runtime and state folders in a scratch
// folder, and a mipc client on its endpoint.
namespace keltotest {

// How long a test waits to be sure that no reply is coming.
constexpr int SILENCE_MS = 300;

class Kelto : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        runtime = scratch.file("run");
        state = scratch.file("state");
        output = scratch.file("kelto.out");
        setenv("MIPC_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PLATFORM_STATE_DIR", state.c_str(), 1);
        midwareDbClose();
        ASSERT_TRUE(kelto.start({KELTO_PROGRAM}, environment(), output));
        ASSERT_TRUE(zntest::waitFor([&] {
            MipcClient probe;
            bool up = mipc_client_open(&probe, "kelto") == 0;
            mipc_client_close(&probe);
            return up;
        }));
        ASSERT_EQ(mipc_client_open(&client, "kelto"), 0);
    }

    void TearDown() override
    {
        mipc_client_close(&client);
        midwareDbClose();
    }

    std::vector<std::pair<std::string, std::string>> environment() const
    {
        return {{"MIPC_RUNTIME_DIR", runtime}, {"PLATFORM_STATE_DIR", state}};
    }

    std::vector<uint8_t> call(int32_t id, const std::vector<uint8_t>& request)
    {
        std::vector<uint8_t> reply(MIPC_MAX_PAYLOAD);
        uint32_t len = 0;
        int result = mipc_client_call(&client, id, request.data(), static_cast<uint32_t>(request.size()),
                                      reply.data(), static_cast<uint32_t>(reply.size()), &len, zntest::kAnswerMs);
        EXPECT_EQ(result, 0) << "id " << id;
        reply.resize(result == 0 ? len : 0);
        return reply;
    }

    void send(int32_t id, const std::vector<uint8_t>& request)
    {
        ASSERT_EQ(mipc_client_send(&client, id, request.data(), static_cast<uint32_t>(request.size())), 0);
    }

    // A request answered after everything sent before it has been served.
    void sync() { EXPECT_EQ(call(22, {}).size(), 8u); }

    zntest::ScratchDir scratch;
    std::string runtime;
    std::string state;
    std::string output;
    zntest::SpawnedProcess kelto;
    MipcClient client = {-1, 0};
};

inline std::vector<uint8_t> word(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Result word then output, zeros to the reply's full length.
inline std::vector<uint8_t> reply(size_t length, std::vector<uint8_t> head)
{
    head.resize(length, 0);
    return head;
}

}  // namespace keltotest

#endif
