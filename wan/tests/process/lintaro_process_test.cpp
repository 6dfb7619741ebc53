/*
 * Starts the lintaro daemon as a child process and talks to it over MIPC, as the platform's own
 * clients do. The fixture gives each test a scratch folder, which serves as the MIPC runtime
 * folder, the state, tmp and pid folders and the place for the tool shims. start() waits until the
 * daemon's endpoint opens and then keeps one client. call() sends a request and waits for its
 * reply, and command() and sync() wrap it for id 0 and id 1. The tests read what the daemon leaves
 * behind: replies, result files, the trace log and the calls the shims record.
 */
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "testing/spawned_process.h"
#include "testing/wait_bounds.h"
#include "wan/src/wan_records.h"

namespace {

// How long a test waits to be sure that no reply is coming.
constexpr int SILENCE_MS = 300;

class Lintaro : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        // The daemon gets the same folder through environment(), so both sides rendezvous in one
        // runtime folder.
        runtime = scratch.file("run");
        setenv("MIPC_RUNTIME_DIR", runtime.c_str(), 1);
    }

    void TearDown() override { mipc_client_close(&client); }

    // The defaults are "lo", which every namespace has, and the shared shims. The tmp and pid
    // folders are both the scratch root, so resolv, result and pid files land where the tests read
    // them.
    std::vector<std::pair<std::string, std::string>> environment(const std::string& pon = "lo",
                                                                 const std::string& tools = LINTARO_TOOLS_DIR) const
    {
        return {{"MIPC_RUNTIME_DIR", runtime},
                {"PLATFORM_STATE_DIR", scratch.file("state")},
                {"LINTARO_TMP_DIR", scratch.path()},
                {"LINTARO_PID_DIR", scratch.path()},
                {"LINTARO_PON_IF", pon},
                {"PLATFORM_TOOLS_DIR", tools}};
    }

    // The daemon opens its endpoint some time after the process starts, so throwaway clients probe
    // until one connects. Only then is the kept client opened.
    void start()
    {
        ASSERT_TRUE(lintaro.start({LINTARO_PROGRAM}, environment(), scratch.file("lintaro.out")));
        ASSERT_TRUE(zntest::waitFor([&] {
            MipcClient probe;
            bool up = mipc_client_open(&probe, "lintaro") == 0;
            mipc_client_close(&probe);
            return up;
        }));
        ASSERT_EQ(mipc_client_open(&client, "lintaro"), 0);
    }

    // The buffer takes the largest payload MIPC allows. A failed call is flagged and returns an
    // empty vector, so callers that check the size fail instead of reading stale bytes.
    std::vector<uint8_t> call(int32_t id, const void* request, uint32_t size)
    {
        std::vector<uint8_t> reply(MIPC_MAX_PAYLOAD);
        uint32_t len = 0;
        int result = mipc_client_call(&client, id, request, size, reply.data(), static_cast<uint32_t>(reply.size()),
                                      &len, zntest::kAnswerMs);
        EXPECT_EQ(result, 0) << "id " << id;
        reply.resize(result == 0 ? len : 0);
        return reply;
    }

    // Everything sent before has been served once the VoIP binding answers.
    void sync()
    {
        // Six zero words form a binding record; any reply proves the requests before it were
        // handled in order.
        uint32_t none[6] = {};
        EXPECT_EQ(call(1, none, sizeof none).size(), 4u);
    }

    // size must fit in request.data. Without data the record's payload stays zero.
    wan_api_reply command(uint32_t cmd, uint32_t N, const void* data = nullptr, size_t size = 0)
    {
        wan_api_cmd request{};
        request.Cmd = cmd;
        request.WANDevice = 1;
        request.WANConnectionDevice = N;
        request.WANXxConnection = 1;
        if (data != nullptr) {
            std::memcpy(request.data, data, size);
        }
        std::vector<uint8_t> bytes = call(0, &request, sizeof request);
        wan_api_reply reply{};
        EXPECT_EQ(bytes.size(), sizeof reply);
        // The copy is capped at the reply's size, so a short reply leaves the rest of the record
        // zeroed; the size check above has already reported it.
        std::memcpy(&reply, bytes.data(), std::min(bytes.size(), sizeof reply));
        return reply;
    }

    zntest::ScratchDir scratch;
    std::string runtime;
    zntest::SpawnedProcess lintaro;
    // Tests that never call open() still reach TearDown's close with this starting value.
    MipcClient client = {-1, 0};
};

TEST_F(Lintaro, StartFailsWithoutThePonInterface)
{
    // The name matches no interface, so initialisation must fail: exit status 1, the failure
    // message, and no endpoint to open.
    ASSERT_TRUE(lintaro.start({LINTARO_PROGRAM}, environment("zn-no-pon"), scratch.file("lintaro.out")));
    int status = lintaro.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(zntest::readWholeFile(scratch.file("lintaro.out")).find("LINTARO init failed\n"), std::string::npos);
    EXPECT_NE(mipc_client_open(&client, "lintaro"), 0);
}

TEST_F(Lintaro, ApiCommandsAnswerTheWholeRecord)
{
    start();
    // Command 20 answers 0x7003, yet the reply still echoes the command and slot it was sent.
    wan_api_reply reply = command(20, 3);
    EXPECT_EQ(reply.ret, 0x7003);
    EXPECT_EQ(reply.out.Cmd, 20u);
    EXPECT_EQ(reply.out.WANConnectionDevice, 3u);

    // BitMap 0x1 selects only the first field, which is set to 0. Command 2 reads back every field
    // (BitMap 0xffffffff) with EnabledForInternet 0.
    wan_commif_cfg off = {0x1, 0};
    EXPECT_EQ(command(1, 0, &off, sizeof off).ret, 0);
    reply = command(2, 0);
    EXPECT_EQ(reply.ret, 0);
    wan_commif_cfg got;
    std::memcpy(&got, reply.out.data, sizeof got);
    EXPECT_EQ(got.BitMap, 0xffffffffu);
    EXPECT_EQ(got.EnabledForInternet, 0u);

    // Slot 4 has no link, and the reply carries 0x7007 with the command echoed.
    reply = command(9, 4);
    EXPECT_EQ(reply.ret, 0x7007);
    EXPECT_EQ(reply.out.Cmd, 9u);
}

TEST_F(Lintaro, VoipBindingAlwaysAnswersZero)
{
    start();
    uint32_t bind[6] = {1, 0, 1, 1, 5, 1};
    std::vector<uint8_t> reply = call(1, bind, sizeof bind);
    ASSERT_EQ(reply.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.end()), std::vector<uint8_t>(4, 0));
}

TEST_F(Lintaro, UnknownAndOneWayIdsGetNoReply)
{
    start();
    uint8_t nothing[132] = {};
    // Id 5 is unknown, and ids 2 and 4 are one-way. Id 4 gets its whole 132-byte record with
    // command word 3, so length is not why it stays silent.
    for (int32_t id : {5, 2, 4}) {
        uint32_t word = id == 4 ? 3 : 0;  // a dump with an unknown command
        std::memcpy(nothing, &word, sizeof word);
        ASSERT_EQ(mipc_client_send(&client, id, nothing, id == 4 ? sizeof nothing : 16), 0);
        int32_t replyId = 0;
        uint8_t reply[16];
        uint32_t len = 0;
        EXPECT_EQ(mipc_client_wait(&client, &replyId, reply, sizeof reply, &len, SILENCE_MS), MIPC_CLIENT_TIMEOUT)
            << "id " << id;
    }
    sync();
    // The ping through slot 0... is a local ping; slot 5 has no connection.
    uint32_t ping[4] = {1, 5, 1, (192u << 24) | (0u << 16) | (2u << 8) | 1u};
    ASSERT_EQ(mipc_client_send(&client, 2, ping, sizeof ping), 0);
    // Waits until the ping is served before its result file is read.
    sync();
    EXPECT_EQ(zntest::readWholeFile(scratch.file(".ping.result")), "Wan connection down!\n");
    EXPECT_EQ(access(scratch.file(".kmsg.dump").c_str(), F_OK), -1);
}

// A request shorter than its id's record, by one byte or wholly empty, is
// refused before any of it is read: no tool runs, nothing is traced or
// written, and the ids that answer say 0x7003. Read whole, each of these
// records would run tools.
TEST_F(Lintaro, ShortRequestsRunNothing)
{
    // Every tool a request might start records that it ran.
    const std::string tools = scratch.file("tools");
    ASSERT_EQ(mkdir(tools.c_str(), 0700), 0);
    const std::string ran = scratch.file("tools.calls");
    // Covers every tool a request might start, including the "zn-probe" that the dump below names.
    for (const char* name : {"ifconfig", "ping", "vconfig", "ip", "cat", "dmesg", "udhcpc", "pppoe-connect",
                             "pppoe-stop", "zn-probe"}) {
        const std::string path = tools + "/" + name;
        // Each shim appends its own path and arguments to one file, so an empty file proves that
        // nothing ran.
        std::ofstream(path) << "#!/bin/sh\necho \"$0 $*\" >> '" << ran << "'\n";
        chmod(path.c_str(), 0700);
    }
    // This goes round start() because start() would launch the daemon with the shared shims.
    ASSERT_TRUE(lintaro.start({LINTARO_PROGRAM}, environment("lo", tools), scratch.file("lintaro.out")));
    ASSERT_TRUE(zntest::waitFor([&] { return mipc_client_open(&client, "lintaro") == 0; }));

    wan_api_cmd link{};
    link.Cmd = 5;
    link.WANDevice = 1;
    link.WANConnectionDevice = 3;
    const wan_eponlink_cfg vlan = {0x4, 0, 0, 103, 0};
    std::memcpy(link.data, &vlan, sizeof vlan);
    const uint32_t bind[6] = {1, 5, 1, 1, 5, 1};
    const uint32_t ping[4] = {1, 0, 1, (192u << 24) | (0u << 16) | (2u << 8) | 2u};
    wan_diag_req diag{};
    diag.VlanID = 117;
    diag.AddressingType = 2;
    uint8_t dump[132] = {};
    std::memcpy(dump + 4, "zn-probe", 8);  // cmd 0: the client's command line, its tool in the tools folder

    struct Case {
        int32_t id;
        const void* record;
        uint32_t size;
    };
    const Case cases[] = {
        {0, &link, sizeof link}, {1, bind, sizeof bind}, {2, ping, sizeof ping},
        {3, &diag, sizeof diag}, {4, dump, sizeof dump},
    };
    const std::string trace = scratch.file("state/trace.log");
    // A snapshot, since startup itself may already have traced.
    const std::string traceBefore = zntest::readWholeFile(trace);
    for (const Case& c : cases) {
        // One byte short, then empty; the subtraction is safe because every record is larger than
        // zero bytes.
        for (uint32_t len : {c.size - 1, 0u}) {
            SCOPED_TRACE("id " + std::to_string(c.id) + ", " + std::to_string(len) + " bytes");
            // Ids 0 and 1 reply even when they refuse, with 0x7003 in the first four bytes. Id 0's
            // reply is the whole wan_api_reply.
            if (c.id == 0 || c.id == 1) {
                std::vector<uint8_t> reply = call(c.id, c.record, len);
                ASSERT_EQ(reply.size(), c.id == 0 ? sizeof(wan_api_reply) : 4u);
                int32_t ret;
                std::memcpy(&ret, reply.data(), sizeof ret);
                EXPECT_EQ(ret, 0x7003);
            } else {
                ASSERT_EQ(mipc_client_send(&client, c.id, c.record, len), 0);
                // A refused binding answers once everything before it is served.
                std::vector<uint8_t> reply = call(1, bind, 0);
                ASSERT_EQ(reply.size(), 4u);
            }
            EXPECT_EQ(zntest::readWholeFile(ran), "");
            EXPECT_EQ(zntest::readWholeFile(trace), traceBefore);
        }
    }
    for (const char* result : {".ping.result", ".diag.result", ".kmsg.dump"}) {
        EXPECT_EQ(access(scratch.file(result).c_str(), F_OK), -1) << result;
    }
    wan_eponlink_cfg stored;
    std::memcpy(&stored, command(6, 3).out.data, sizeof stored);
    EXPECT_EQ(stored.VlanID, 0);  // the link was never stored

    // The same dump whole runs the client's command, then dmesg.
    ASSERT_EQ(mipc_client_send(&client, 4, dump, sizeof dump), 0);
    // On a timeout the daemon's output is printed to help diagnose it.
    EXPECT_TRUE(zntest::waitFor([&] { return zntest::readWholeFile(ran).find("zn-probe") != std::string::npos; }))
        << zntest::readWholeFile(scratch.file("lintaro.out"));
}

TEST_F(Lintaro, StartRemovesThePolicyDnsFile)
{
    // The file is put in the tmp folder before start; the daemon must delete it when it comes up.
    std::ofstream(scratch.file("wan-resolv.conf")) << "dnsinfo ns=192.0.2.53 sip=0.0.0.0 svc=2 if=wan3\n";
    start();
    EXPECT_EQ(access(scratch.file("wan-resolv.conf").c_str(), F_OK), -1);
}

}  // namespace
