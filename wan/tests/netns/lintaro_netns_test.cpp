/*
 * Runs the lintaro program in the namespace environment and drives it the way its clients do.
 * command() makes a blocking call carrying Cmd and a slot number as WANConnectionDevice and
 * returns the reply. Diagnostic and ping requests go out as one-way sends, and the program writes
 * their results to files in the scratch directory. Because results arrive later, the tests poll
 * replies, files and interfaces with zntest::waitFor. Each test starts its own process through
 * start(), and TearDown closes the client before stopping that process.
 */
#include <gtest/gtest.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "testing/wait_bounds.h"
#include "wan/tests/netns/wan_netns_env.h"

namespace {

using wantest::dhcpConnection;
using wantest::fixedConnection;
using wantest::ip;
using wantest::pppoeConnection;
using wantest::processEnded;
using wantest::NetnsEnv;

// The lintaro program inside the test's namespace, with a fast delay clock:
// its scan passes come a few hundred milliseconds apart.
class LintaroNetns : public NetnsEnv {
protected:
    // Closes the client while lintaro is still running, then stops lintaro, then lets the
    // namespace environment tear down.
    void TearDown() override
    {
        mipc_client_close(&client);
        lintaro.stop();
        NetnsEnv::TearDown();
    }

    // extra is appended after the defaults. The runtime directory is also set in this process's
    // environment, so the test's client finds the endpoint the child creates. The wait keeps
    // opening and closing a probe client until the "lintaro" endpoint answers, and only then opens
    // the client the tests keep.
    void start(std::vector<std::pair<std::string, std::string>> extra = {})
    {
        const std::string runtime = scratch.file("run");
        setenv("MIPC_RUNTIME_DIR", runtime.c_str(), 1);
        std::vector<std::pair<std::string, std::string>> env = {
            {"MIPC_RUNTIME_DIR", runtime},          {"PLATFORM_STATE_DIR", scratch.file("state")},
            {"LINTARO_TMP_DIR", scratch.path()},    {"LINTARO_PID_DIR", scratch.path()},
            {"LINTARO_PON_IF", "pon0"},             {"PLATFORM_TOOLS_DIR", LINTARO_TOOLS_DIR},
            {"PLATFORM_OS_TICK_US", "50"},
        };
        env.insert(env.end(), extra.begin(), extra.end());
        ASSERT_TRUE(lintaro.start({LINTARO_PROGRAM}, env, scratch.file("lintaro.out")));
        ASSERT_TRUE(zntest::waitFor([&] {
            MipcClient probe;
            bool up = mipc_client_open(&probe, "lintaro") == 0;
            mipc_client_close(&probe);
            return up;
        }));
        ASSERT_EQ(mipc_client_open(&client, "lintaro"), 0);
    }

    // Copies size bytes of data into request.data, so size must fit in it. The call is checked
    // with EXPECT rather than ASSERT, so a failed call still returns the zeroed reply instead of
    // stopping the test.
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
        wan_api_reply reply{};
        uint32_t len = 0;
        EXPECT_EQ(
            mipc_client_call(&client, 0, &request, sizeof request, &reply, sizeof reply, &len, zntest::kAnswerMs), 0);
        return reply;
    }

    std::string file(const std::string& name) const { return zntest::readWholeFile(scratch.file(name)); }

    bool resultHas(const std::string& name, const std::string& text) const
    {
        return file(name).find(text) != std::string::npos;
    }

    // A one-way send with no reply; its outcome shows up later in .diag.result.
    void diag(const wan_diag_req& request)
    {
        ASSERT_EQ(mipc_client_send(&client, 3, &request, sizeof request), 0);
    }

    zntest::SpawnedProcess lintaro;
    MipcClient client = {-1, 0};
};

TEST_F(LintaroNetns, StaticDiagnosticConnectionPingsItsGateway)
{
    ASSERT_EQ(sh("ip addr add 10.17.0.1/24 dev olt0"), 0);
    start();
    wan_diag_req request{};
    request.VlanID = 117;
    request.AddressingType = 1;
    request.ExternalIPAddress = ip(10, 17, 0, 2);
    request.SubnetMask = ip(255, 255, 255, 0);
    request.DefaultGateway = ip(10, 17, 0, 1);
    diag(request);
    // The file is printed when the wait fails, to show what ping reported instead.
    EXPECT_TRUE(zntest::waitFor([&] { return resultHas(".diag.result", "4 received"); })) << file(".diag.result");
    // The request ends with slot 17 empty again.
    EXPECT_TRUE(zntest::waitFor([&] { return !hasInterface("wan17"); }));
    // After the request, slot 17's link reads back with VlanID 0, and command 9 returns the same
    // code a restarted process gives for a slot it never saw.
    wan_api_reply reply = command(6, 17);
    wan_eponlink_cfg link;
    std::memcpy(&link, reply.out.data, sizeof link);
    EXPECT_EQ(link.VlanID, 0);
    EXPECT_EQ(command(9, 17).ret, 0x7007);
    // No ip rule containing that text may remain once the slot is emptied.
    EXPECT_EQ(shellOut("ip rule").find("32717"), std::string::npos);
}

TEST_F(LintaroNetns, DhcpDiagnosticConnectionWithoutALeaseTimesOut)
{
    // Runs with UDHCPC_SHIM_SILENT set, which this test relies on to leave the DHCP connection
    // without a lease.
    start({{"UDHCPC_SHIM_SILENT", "1"}});
    wan_diag_req request{};
    request.VlanID = 117;
    request.AddressingType = 2;
    diag(request);
    EXPECT_TRUE(zntest::waitFor([&] { return !file(".diag.result").empty(); }));
    // Cleared after the last wait: the request answers the next one only then.
    EXPECT_EQ(command(9, 17).ret, 0x7007);
    // By then the result file holds only the timeout message, and the diagnostic interface is
    // gone.
    EXPECT_EQ(file(".diag.result"), "Waiting connection up timeout!\n");
    EXPECT_FALSE(hasInterface("wan17"));
}

TEST_F(LintaroNetns, PingThroughALiveConnection)
{
    ASSERT_EQ(sh("ip addr add 10.3.0.1/24 dev olt0"), 0);
    start();
    // The fourth field is the VLAN ID, here 103 for slot 3.
    wan_eponlink_cfg link = {0x4, 0, 0, 103, 0};
    ASSERT_EQ(command(5, 3, &link, sizeof link).ret, 0);
    const wan_ipcnct_cfg c = fixedConnection(1, ip(10, 3, 0, 2), ip(255, 255, 255, 0), ip(10, 3, 0, 1), 0);
    ASSERT_EQ(command(8, 3, &c, sizeof c).ret, 0);
    // The scan task finds it up.
    ASSERT_TRUE(zntest::waitFor([&] {
        wan_ipcnct_info info;
        std::memcpy(&info, command(11, 3).out.data, sizeof info);
        return info.ConnectionStatus == 4;
    }));
    uint32_t ping[4] = {1, 3, 1, ip(10, 3, 0, 1)};
    // A one-way ping request; its result lands in .ping.result.
    ASSERT_EQ(mipc_client_send(&client, 2, ping, sizeof ping), 0);
    EXPECT_TRUE(zntest::waitFor([&] { return resultHas(".ping.result", "4 received"); })) << file(".ping.result");
    EXPECT_NE(file(".ping.result").find("from 10.3.0.2"), std::string::npos);
}

TEST_F(LintaroNetns, ARestartFindsItsEndpointFreeWhileItsClientsRun)
{
    start();
    wan_eponlink_cfg link = {0x4, 0, 0, 104, 0};
    ASSERT_EQ(command(5, 4, &link, sizeof link).ret, 0);
    const wan_ipcnct_cfg c = dhcpConnection(4);
    ASSERT_EQ(command(8, 4, &c, sizeof c).ret, 0);
    // Waits until the DHCP client of the old run exists before the stop; start() must still reach
    // a free endpoint afterwards.
    ASSERT_TRUE(zntest::waitFor([&] { return !file("dhcpc-wan4.pid").empty(); }));

    mipc_client_close(&client);
    lintaro.stop();
    start();
    // The new process knows nothing of the old connections.
    EXPECT_EQ(command(9, 4).ret, 0x7007);
}

// A killed lintaro leaves its connections in Linux; the restarted one, its
// slots empty, sets the same connections up again (one of them on a new
// VLAN), taking back what the earlier run left of each slot.
TEST_F(LintaroNetns, ConnectionsAreSetUpAgainAfterARestart)
{
    ASSERT_EQ(sh("ip addr add 10.1.0.1/24 dev olt0"), 0);
    wan_ipcnct_cfg fixed =
        fixedConnection(4, ip(10, 1, 0, 2), ip(255, 255, 255, 0), ip(10, 1, 0, 1), ip(10, 1, 0, 53));
    const wan_ipcnct_cfg dhcp = dhcpConnection(4);
    const wan_pppcnct_cfg ppp = pppoeConnection(1);

    // Each slot's link and connection, with the link's VLAN of this run.
    auto setUp = [&](uint16_t dhcpVlan) {
        // Slot 1 uses VLAN 100, slot 2 this run's VLAN, and slot 3 VLAN 103.
        const wan_eponlink_cfg links[] = {{0x4, 0, 0, 100, 0}, {0x4, 0, 0, dhcpVlan, 0}, {0x4, 0, 0, 103, 0}};
        for (uint32_t N = 1; N <= 3; ++N) {
            EXPECT_EQ(command(5, N, &links[N - 1], sizeof links[N - 1]).ret, 0) << "link " << N;
        }
        EXPECT_EQ(command(8, 1, &fixed, sizeof fixed).ret, 0);
        EXPECT_EQ(command(8, 2, &dhcp, sizeof dhcp).ret, 0);
        // Slot 3 gets its PPPoE connection through command 13 and is read back through command 16
        // as a wan_pppcnct_info; slots 1 and 2 use commands 8 and 11 instead.
        EXPECT_EQ(command(13, 3, &ppp, sizeof ppp).ret, 0);
        // The scan task finds all three up.
        EXPECT_TRUE(zntest::waitFor([&] {
            wan_ipcnct_info first;
            wan_ipcnct_info second;
            wan_pppcnct_info third;
            std::memcpy(&first, command(11, 1).out.data, sizeof first);
            std::memcpy(&second, command(11, 2).out.data, sizeof second);
            std::memcpy(&third, command(16, 3).out.data, sizeof third);
            return first.ConnectionStatus == 4 && second.ConnectionStatus == 4 && third.ConnectionStatus == 4;
        }));
    };

    start();
    setUp(102);
    const int firstClient = wan_dhcpc_pid("wan2");
    ASSERT_GT(firstClient, 0);

    mipc_client_close(&client);
    lintaro.stop();
    // The stopped run leaves all three Linux interfaces in place.
    ASSERT_TRUE(hasInterface("wan1") && hasInterface("wan2") && hasInterface("ppp259"));
    start();
    // Changes the static connection's DNS server so the second run's resolv file can be checked
    // for holding the new server only.
    fixed.DNSPrimary = ip(10, 1, 0, 54);
    setUp(202);

    // One DHCP client runs for the slot, the new run's.
    EXPECT_TRUE(zntest::waitFor([&] { return processEnded(firstClient); }));
    const int secondClient = wan_dhcpc_pid("wan2");
    EXPECT_GT(secondClient, 0);
    EXPECT_NE(secondClient, firstClient);
    // A VLAN of the kernel's, or the tool's stand-in where it has none.
    const std::string wan2 = shellOut("ip -d link show dev wan2");
    EXPECT_TRUE(wan2.find(" id 202 ") != std::string::npos || wan2.find("alias vlan202") != std::string::npos) << wan2;
    // The static connection's DNS file holds this run's server alone.
    EXPECT_EQ(file("wan1-resolv.conf"), "nameserver 10.1.0.54\n");
    // The static connection that was set up again must still carry a ping to its gateway.
    uint32_t ping[4] = {1, 1, 1, ip(10, 1, 0, 1)};
    ASSERT_EQ(mipc_client_send(&client, 2, ping, sizeof ping), 0);
    EXPECT_TRUE(zntest::waitFor([&] { return resultHas(".ping.result", "4 received"); })) << file(".ping.result");
}

}  // namespace
