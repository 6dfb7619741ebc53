// An endpoint served by a child made after the registration, as a program
// that goes into the background serves it.

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/types.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipcclient.h"
#include "platform/mipc/tests/process/mipc_echo_fixture.h"
#include "testing/spawned_process.h"

namespace {

using mipctest::EchoServer;
using mipctest::filled;

size_t descriptorsOf(pid_t pid)
{
    size_t n = 0;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        ++n;
    }
    return n;
}

// The child lets go of the reply channel of every request it answered,
// as the process that registered would: none stays open in it.
TEST_F(EchoServer, ChildServingAfterAForkClosesWhatClientsHandOver)
{
    ASSERT_TRUE(server.start({MIPC_ECHO_SERVER, "echo", "forked"}, {{"MIPC_RUNTIME_DIR", runtimeDir}},
                             scratch.file("echo.out")));
    int child = 0;
    ASSERT_TRUE(zntest::waitFor([&] {
        return std::sscanf(zntest::readWholeFile(scratch.file("echo.out")).c_str(), "serving in %d", &child) == 1;
    }));
    MipcClient client;
    openClient(client);
    EXPECT_EQ(call(client, 4, filled(4, 0x11)), filled(4, 0x11));
    ASSERT_TRUE(zntest::waitFor([&] { return descriptorsOf(child) > 0; }));
    const size_t withOne = descriptorsOf(child);
    constexpr int CALLS = 300;
    for (int i = 0; i < CALLS; ++i) {
        ASSERT_EQ(call(client, 8, filled(8, static_cast<uint8_t>(i))), filled(8, static_cast<uint8_t>(i))) << i;
    }
    EXPECT_TRUE(zntest::waitFor([&] { return descriptorsOf(child) <= withOne; }))
        << descriptorsOf(child) << " descriptors open after " << CALLS << " answers, " << withOne << " after one";
    mipc_client_close(&client);
}

}  // namespace
