#include <gtest/gtest.h>

#include "wan/src/lintaro_in.h"
#include "wan/src/wan_connect.h"
#include "wan/tests/netns/wan_netns_env.h"

namespace {

using wantest::dhcpConnection;
using wantest::fixedConnection;
using wantest::ip;
using wantest::pppoeConnection;
using wantest::NetnsEnv;

class WanNetns : public NetnsEnv {
protected:
    template <typename Record>
    uint32_t run(uint32_t command, uint32_t N, const Record& data)
    {
        wan_api_cmd cmd{};
        cmd.Cmd = command;
        cmd.WANDevice = 1;
        cmd.WANConnectionDevice = N;
        cmd.WANXxConnection = 1;
        std::memcpy(cmd.data, &data, sizeof data);
        out = {};
        return WAN_keltoapi_common(cmd, &out);
    }
    uint32_t run(uint32_t command, uint32_t N) { return run(command, N, uint32_t{0}); }

    void link(uint32_t N, uint16_t vlan, uint16_t priority = 0)
    {
        wan_eponlink_cfg cfg = {0xf, 1, 2, vlan, priority};
        ASSERT_EQ(run(5, N, cfg), 0u);
    }

    template <typename Record>
    Record output() const
    {
        Record r;
        std::memcpy(&r, out.data, sizeof r);
        return r;
    }

    std::vector<wan_cnct_event> events(PfWanService service) const
    {
        std::vector<wan_cnct_event> all;
        for (const auto& bytes : pfWanNotifyEvents(service)) {
            wan_cnct_event e;
            std::memcpy(&e, bytes.data(), sizeof e);
            all.push_back(e);
        }
        return all;
    }

    std::string macOf(const std::string& name)
    {
        std::string text = shellOut("ip link show dev " + name);
        size_t at = text.find("link/ether ");
        return at == std::string::npos ? "" : text.substr(at + 11, 17);
    }

    wan_api_cmd out;
};

wan_ipcnct_cfg staticConnection()
{
    wan_ipcnct_cfg c{};
    c.BitMap = 0x1 | 0x2 | 0x40 | 0x80 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 | 0x80000;
    c.LanInterface = 0x1;
    c.ServiceList = 5;
    c.Enable = 1;
    c.ConnectionType = 2;
    c.AddressingType = 1;
    c.ExternalIPAddress = ip(10, 3, 0, 2);
    c.SubnetMask = ip(255, 255, 255, 0);
    c.DefaultGateway = ip(10, 3, 0, 1);
    c.DNSEnabled = 1;
    c.DNSOverrideAllowed = 1;
    c.DNSPrimary = ip(10, 3, 0, 53);
    return c;
}

TEST_F(WanNetns, LinkIsAVlanInterfaceOfThePonInterface)
{
    link(3, 100);
    EXPECT_TRUE(hasInterface("wan3"));
    EXPECT_NE(shellOut("ip link show dev wan3").find("state"), std::string::npos);
    EXPECT_NE(shellOut("ip link show dev wan3").find(",UP"), std::string::npos);
    EXPECT_NE(shellOut("ip link show dev wan3").find("@pon0"), std::string::npos);
    EXPECT_FALSE(hasInterface("pon0.100"));
    // A link whose name another interface holds cannot be made (-1),
    // leaves no VLAN device behind and that interface alone.
    ASSERT_EQ(sh("ip link add wan4 type veth peer name peer4"), 0);
    wan_eponlink_cfg taken = {0x4, 0, 0, 104, 0};
    EXPECT_EQ(run(5, 4, taken), static_cast<uint32_t>(-1));
    EXPECT_EQ(wan_valid_get(4), 0u);
    EXPECT_FALSE(hasInterface("pon0.104"));
    EXPECT_TRUE(hasInterface("wan4"));
    // So is a VLAN id that another link carries.
    wan_eponlink_cfg sameVlan = {0x4, 0, 0, 100, 0};
    EXPECT_EQ(run(5, 5, sameVlan), static_cast<uint32_t>(-1));
    EXPECT_EQ(wan_valid_get(5), 0u);
    EXPECT_FALSE(hasInterface("wan5"));

    EXPECT_EQ(run(7, 3), 0u);
    EXPECT_FALSE(hasInterface("wan3"));
    EXPECT_EQ(run(6, 3), 0u);
    EXPECT_EQ(output<wan_eponlink_cfg>().VlanID, 0);
    EXPECT_EQ(output<wan_eponlink_cfg>().VlanMode, 2u);
}

// Each step of making the link that fails (the VLAN tool, as on a kernel
// without VLAN support, or the down or rename after it) fails the request
// with -1 and leaves neither the VLAN device nor the link.
TEST_F(WanNetns, LinkThatCannotBeMadeAnswersMinusOne)
{
    // The shims in a tools folder of the test's own, where a step can be
    // made to fail; ip fails for the one device named in FAIL_IP_ON.
    ASSERT_EQ(sh("cp " + std::string(LINTARO_TOOLS_DIR) + "/* '" + scratch.file("tools") + "'"), 0);
    setenv("PLATFORM_TOOLS_DIR", scratch.file("tools").c_str(), 1);
    recordingTool("ip", "case \"$*\" in \"link set dev $FAIL_IP_ON \"*) exit 1 ;; esac\nexec ip \"$@\"");
    struct Case {
        const char* vconfig;  // the VLAN tool's body, or "" for the shim
        const char* failIpOn;
    };
    const Case cases[] = {
        {"[ \"$1\" = add ] && exit 1\nexec '" LINTARO_TOOLS_DIR "/vconfig' \"$@\"", "none"},
        {"", "pon0.107"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failIpOn);
        if (*c.vconfig != '\0') {
            recordingTool("vconfig", c.vconfig);
        } else {
            ASSERT_EQ(sh("cp " + std::string(LINTARO_TOOLS_DIR) + "/vconfig '" + scratch.file("tools") + "'"), 0);
        }
        setenv("FAIL_IP_ON", c.failIpOn, 1);
        wan_eponlink_cfg cfg = {0x4, 0, 0, 107, 0};
        EXPECT_EQ(run(5, 7, cfg), static_cast<uint32_t>(-1));
        EXPECT_EQ(wan_valid_get(7), 0u);
        EXPECT_FALSE(hasInterface("pon0.107"));
        EXPECT_FALSE(hasInterface("wan7"));
    }
    unsetenv("FAIL_IP_ON");
    setenv("PLATFORM_TOOLS_DIR", LINTARO_TOOLS_DIR, 1);
    link(7, 107);
    EXPECT_TRUE(hasInterface("wan7"));
}

TEST_F(WanNetns, LinkRefusedWhileThePonInterfaceIsDown)
{
    ASSERT_EQ(sh("ip link set pon0 down"), 0);
    wan_eponlink_cfg cfg = {0x4, 0, 0, 100, 0};
    EXPECT_EQ(run(5, 3, cfg), WAN_ERR_PON_DOWN);
    EXPECT_FALSE(hasInterface("wan3"));
}

TEST_F(WanNetns, StaticConnectionUpPolledAndCleared)
{
    link(3, 103);
    ASSERT_EQ(run(8, 3, staticConnection()), 0u);
    EXPECT_EQ(wan_done_get(3), 1u);
    EXPECT_NE(shellOut("ip -4 addr show dev wan3").find("inet 10.3.0.2/24"), std::string::npos);
    EXPECT_NE(shellOut("ip rule").find("32703:\tfrom 10.3.0.2 lookup 103"), std::string::npos) << shellOut("ip rule");
    EXPECT_NE(shellOut("ip route show table 103").find("default via 10.3.0.1 dev wan3"), std::string::npos);
    EXPECT_EQ(shellOut("ip route show table main | grep default"), "");  // only in its own table
    char mac[18];
    const uint8_t* pon = wan_pon_mac();
    std::snprintf(mac, sizeof mac, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", pon[0], pon[1], pon[2], pon[3], pon[4],
                  static_cast<uint8_t>(pon[5] + 3));
    EXPECT_EQ(macOf("wan3"), mac);
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan3-resolv.conf")), "nameserver 10.3.0.53\n");
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan-resolv.conf")),
              "dnsinfo ns=10.3.0.53 sip=10.3.0.2 svc=5 if=wan3\n");
    EXPECT_EQ(wan_lan_bind_get(1)->slot, 3u);

    // The first poll finds it up and tells both services once.
    EXPECT_EQ(wan_if_scan(3), 0);
    EXPECT_EQ(wan_if_scan(3), 0);
    auto voip = events(PfWanService::Voip);
    ASSERT_EQ(voip.size(), 1u);
    EXPECT_EQ(events(PfWanService::Cwmp).size(), 1u);
    EXPECT_EQ(voip[0].info.ConnectionStatus, 4u);
    EXPECT_EQ(voip[0].info.ExternalIPAddress, ip(10, 3, 0, 2));
    EXPECT_EQ(voip[0].info.SubnetMask, ip(255, 255, 255, 0));
    EXPECT_EQ(voip[0].info.DefaultGateway, ip(10, 3, 0, 1));
    EXPECT_EQ(voip[0].info.DNSPrimary, ip(10, 3, 0, 53));
    EXPECT_EQ(voip[0].info.DNSBackup, 0u);
    EXPECT_EQ(run(11, 3), 0u);
    EXPECT_EQ(output<wan_ipcnct_info>().ConnectionStatus, 4u);

    EXPECT_EQ(run(7, 3), WAN_ERR_LINK_IN_USE);
    EXPECT_EQ(run(10, 3), 0u);
    EXPECT_EQ(shellOut("ip -4 addr show dev wan3").find("inet "), std::string::npos);
    EXPECT_EQ(shellOut("ip rule").find("32703"), std::string::npos);
    EXPECT_EQ(shellOut("ip route show table 103"), "");
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan3-resolv.conf")), "");
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan-resolv.conf")), "");
    voip = events(PfWanService::Voip);
    ASSERT_EQ(voip.size(), 2u);
    EXPECT_EQ(voip[1].info.ConnectionStatus, 1u);
    EXPECT_EQ(voip[1].info.ExternalIPAddress, 0u);
    EXPECT_EQ(voip[1].info.ServiceList, 5u);
    EXPECT_EQ(wan_counter_get()->routed, 0);
    EXPECT_EQ(wan_lan_bind_get(1)->slot, 3u);  // a clear keeps the LAN ports bound
    EXPECT_EQ(run(7, 3), 0u);
    EXPECT_FALSE(hasInterface("wan3"));
}

TEST_F(WanNetns, AddressChangeOfALiveConnection)
{
    link(3, 103);
    ASSERT_EQ(run(8, 3, staticConnection()), 0u);
    EXPECT_EQ(wan_if_scan(3), 0);
    wan_ipcnct_cfg change{};
    change.BitMap = 0x4000;
    change.ExternalIPAddress = ip(10, 3, 0, 5);
    ASSERT_EQ(run(8, 3, change), 0u);
    EXPECT_NE(shellOut("ip -4 addr show dev wan3").find("inet 10.3.0.5/24"), std::string::npos);
    EXPECT_NE(shellOut("ip rule").find("from 10.3.0.5 lookup 103"), std::string::npos);
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan-resolv.conf")),
              "dnsinfo ns=10.3.0.53 sip=10.3.0.5 svc=5 if=wan3\n");
    uint32_t changes = 0;
    EXPECT_EQ(wan_dev_cnctdev_state_update(3, &changes), 0);
    EXPECT_EQ(changes, 2u);  // the address alone

    // A new gateway replaces the old default route of the connection's table.
    change.BitMap = 0x10000;
    change.DefaultGateway = ip(10, 3, 0, 254);
    ASSERT_EQ(run(8, 3, change), 0u);
    const std::string table = shellOut("ip route show table 103");
    EXPECT_NE(table.find("default via 10.3.0.254 dev wan3"), std::string::npos) << table;
    EXPECT_EQ(table.find("10.3.0.1 "), std::string::npos) << table;
    EXPECT_EQ(wan_dev_cnctdev_state_update(3, &changes), 0);
    EXPECT_EQ(changes, 0u);  // a gateway alone is no change to report
    EXPECT_EQ(wan_mcb_get(3)->info.ip.DefaultGateway, ip(10, 3, 0, 254));
}

TEST_F(WanNetns, DnsServersListedOnce)
{
    link(3, 103);
    ASSERT_EQ(run(8, 3, staticConnection()), 0u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(wan_add_if_dns(ip(10, 3, 0, 53), "wan3"), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DNS: 10.3.0.53 found in nameserver."), std::string::npos);
    // A server that merely looks alike is a different server.
    EXPECT_EQ(wan_add_if_dns(ip(10, 3, 0, 5), "wan3"), 0);
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan3-resolv.conf")), "nameserver 10.3.0.53\nnameserver 10.3.0.5\n");
    EXPECT_EQ(wan_del_if_dns(ip(10, 3, 0, 5), "wan3"), 0);
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan3-resolv.conf")), "nameserver 10.3.0.53\n");
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan-resolv.conf")),
              "dnsinfo ns=10.3.0.53 sip=10.3.0.2 svc=5 if=wan3\n");
}

TEST_F(WanNetns, DhcpConnectionThroughTheClient)
{
    link(4, 104);
    ASSERT_EQ(run(8, 4, dhcpConnection(4)), 0u);
    EXPECT_EQ(wan_done_get(4), 1u);
    // The client's last step is the server file.
    ASSERT_TRUE(zntest::waitFor([&] { return !zntest::readWholeFile(scratch.file("wan4-resolv.conf")).empty(); }));
    EXPECT_NE(shellOut("ip -4 addr show dev wan4").find("10.200.4.2/24"), std::string::npos);
    int pid = 0;
    ASSERT_EQ(wan_get_pid(scratch.file("dhcpc-wan4.pid").c_str(), &pid), 0);
    ASSERT_GT(pid, 0);

    EXPECT_EQ(wan_if_scan(4), 0);
    auto voip = events(PfWanService::Voip);
    ASSERT_EQ(voip.size(), 1u);
    EXPECT_EQ(voip[0].info.AddressingType, 2u);
    EXPECT_EQ(voip[0].info.ExternalIPAddress, ip(10, 200, 4, 2));
    EXPECT_EQ(voip[0].info.DefaultGateway, ip(10, 200, 4, 1));
    EXPECT_EQ(voip[0].info.DNSPrimary, ip(10, 200, 4, 53));
    EXPECT_TRUE(events(PfWanService::Cwmp).empty());

    EXPECT_EQ(run(10, 4), 0u);
    EXPECT_TRUE(zntest::waitFor([&] { return kill(pid, 0) != 0; }));
    EXPECT_TRUE(zntest::waitFor([&] { return shellOut("ip -4 addr show dev wan4").find("inet ") == std::string::npos; }));
}

// A client killed outright keeps its address on the link: the scan reports
// the connection down, and clearing it signals nobody the pid file names.
TEST_F(WanNetns, KilledDhcpClientIsReportedDown)
{
    link(5, 105);
    ASSERT_EQ(run(8, 5, dhcpConnection(4)), 0u);
    ASSERT_TRUE(zntest::waitFor([&] { return !zntest::readWholeFile(scratch.file("wan5-resolv.conf")).empty(); }));
    EXPECT_EQ(wan_if_scan(5), 0);
    ASSERT_EQ(events(PfWanService::Voip).size(), 1u);
    const int pid = wan_dhcpc_pid("wan5");
    ASSERT_GT(pid, 0);

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(zntest::waitFor([&] { return wan_dhcpc_pid("wan5") == -1; }));
    EXPECT_NE(shellOut("ip -4 addr show dev wan5").find("10.200.5.2/24"), std::string::npos);
    EXPECT_EQ(wan_if_scan(5), 0);
    auto voip = events(PfWanService::Voip);
    ASSERT_EQ(voip.size(), 2u);
    EXPECT_EQ(voip[1].info.ConnectionStatus, WAN_STATUS_DOWN);

    zntest::SpawnedProcess bystander;
    ASSERT_TRUE(bystander.start({"/bin/sleep", "30"}, {}));
    FILE* f = std::fopen(scratch.file("dhcpc-wan5.pid").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%d\n", static_cast<int>(bystander.pid()));
    std::fclose(f);
    EXPECT_EQ(run(10, 5), 0u);
    EXPECT_EQ(waitpid(bystander.pid(), nullptr, WNOHANG), 0) << "an unrelated process was signalled";
    bystander.stop();
}

TEST_F(WanNetns, PppoeConnectionThroughTheDialler)
{
    link(6, 106);
    ASSERT_EQ(run(13, 6, pppoeConnection(1)), 0u);
    EXPECT_STREQ(wan_mcb_get(6)->pppn, "ppp262");
    // The dialler's last step is the server file.
    ASSERT_TRUE(zntest::waitFor([&] { return !zntest::readWholeFile(scratch.file("wan6-resolv.conf")).empty(); }));

    EXPECT_EQ(wan_if_scan(6), 0);
    auto cwmp = events(PfWanService::Cwmp);
    ASSERT_EQ(cwmp.size(), 1u);
    EXPECT_EQ(cwmp[0].info.AddressingType, 3u);
    EXPECT_EQ(cwmp[0].info.ExternalIPAddress, ip(10, 201, 6, 2));
    EXPECT_EQ(cwmp[0].info.RemoteIPAddress, ip(10, 201, 6, 1));
    EXPECT_EQ(cwmp[0].info.DNSPrimary, ip(10, 201, 6, 53));
    EXPECT_STREQ(cwmp[0].info.ifn, "wan6");
    EXPECT_EQ(run(16, 6), 0u);
    EXPECT_EQ(output<wan_pppcnct_info>().RemoteIPAddress, ip(10, 201, 6, 1));

    EXPECT_EQ(run(15, 6), 0u);
    EXPECT_TRUE(zntest::waitFor([&] { return !hasInterface("ppp262"); }));
    EXPECT_STREQ(wan_mcb_get(6)->pppn, "ppp262");  // until the link goes
    EXPECT_EQ(run(7, 6), 0u);
    EXPECT_STREQ(wan_mcb_get(6)->pppn, "");
}

// A stop tool that fails, or outlasts the tool time limit, while the
// dialler's PPP interface is there fails the clear, and the connection
// stays as it was; the next clear with a working tool takes it away.
TEST_F(WanNetns, FailedHangUpFailsTheClear)
{
    // The shims in a tools folder of the test's own, whose stop tool can be
    // swapped.
    ASSERT_EQ(sh("cp " + std::string(LINTARO_TOOLS_DIR) + "/* '" + scratch.file("tools") + "'"), 0);
    setenv("PLATFORM_TOOLS_DIR", scratch.file("tools").c_str(), 1);
    link(6, 106);
    ASSERT_EQ(run(13, 6, pppoeConnection(1)), 0u);
    ASSERT_TRUE(zntest::waitFor([&] { return !zntest::readWholeFile(scratch.file("wan6-resolv.conf")).empty(); }));
    // The short limit only for the clears it is for: the tools that set the
    // connection up and take it away may take longer on a loaded machine.
    setenv("LINTARO_COMMAND_TIMEOUT", "1", 1);
    for (const char* stopTool : {"exit 1", "exec sleep 5"}) {
        SCOPED_TRACE(stopTool);
        recordingTool("pppoe-stop", stopTool);
        EXPECT_EQ(run(15, 6), static_cast<uint32_t>(-1));
        EXPECT_TRUE(hasInterface("ppp262"));
        EXPECT_EQ(wan_done_get(6), 1u);
        EXPECT_STREQ(wan_mcb_get(6)->pppn, "ppp262");
    }
    unsetenv("LINTARO_COMMAND_TIMEOUT");
    ASSERT_EQ(sh("cp " + std::string(LINTARO_TOOLS_DIR) + "/pppoe-stop '" + scratch.file("tools") + "'"), 0);
    EXPECT_EQ(run(15, 6), 0u);
    EXPECT_FALSE(hasInterface("ppp262"));
    EXPECT_EQ(wan_done_get(6), 0u);
}

// A dialler still in its discovery, before its PPP interface exists, is
// not gone because the interface is absent: a stop tool that fails to end
// it fails the clear, the connection stays, and no second dialler joins it.
TEST_F(WanNetns, DiallerInItsDiscoveryOutlivingAFailingStopToolFailsTheClear)
{
    ASSERT_EQ(sh("cp " + std::string(LINTARO_TOOLS_DIR) + "/* '" + scratch.file("tools") + "'"), 0);
    setenv("PLATFORM_TOOLS_DIR", scratch.file("tools").c_str(), 1);
    const std::string diallerPid = scratch.file("dialler.pid");
    recordingTool("pppoe-connect", "echo $$ > '" + diallerPid + "'\ntrap 'kill $!; exit 0' TERM\nsleep 30 & wait $!");
    recordingTool("pppoe-stop", "exit 1");
    link(6, 106);
    ASSERT_EQ(run(13, 6, pppoeConnection(1)), 0u);
    int dialler = 0;
    ASSERT_TRUE(zntest::waitFor([&] {
        dialler = std::atoi(zntest::readWholeFile(diallerPid).c_str());
        return dialler > 0 && wan_dialler_pids("wan6") == std::vector<int>{dialler};
    }));
    struct Ender {
        int pid;
        ~Ender() { kill(pid, SIGTERM); }
    } ender{dialler};
    EXPECT_EQ(run(15, 6), static_cast<uint32_t>(-1));
    EXPECT_EQ(wan_done_get(6), 1u);
    EXPECT_FALSE(hasInterface("ppp262"));
    EXPECT_EQ(zntest::readWholeFile(scratch.file("pppoe-connect.calls")), "wan6 user secret 1492 60 262 1\n");

    ASSERT_EQ(kill(dialler, SIGTERM), 0);
    ASSERT_TRUE(zntest::waitFor([&] { return wan_dialler_pids("wan6").empty(); }));
    EXPECT_EQ(run(15, 6), 0u);
    EXPECT_EQ(wan_done_get(6), 0u);
}

// Stopping a DHCP or PPPoE connection takes away what its helper made (the
// DNS file, the address and routes), so a static connection on the slot
// afterwards reports its own server alone.
TEST_F(WanNetns, StoppedHelpersLeaveNothingForTheNextConnection)
{
    const wan_ipcnct_cfg dhcp = dhcpConnection(4);
    const wan_pppcnct_cfg ppp = pppoeConnection(4);
    struct Case {
        uint32_t N;
        uint32_t set;
        uint32_t clear;
        const void* cfg;
        size_t size;
        const char* helperInterface;  // the dialler's own, or "" when the link carries the address
    };
    const Case cases[] = {
        {2, 8, 10, &dhcp, sizeof dhcp, ""},
        {3, 13, 15, &ppp, sizeof ppp, "ppp259"},
    };
    for (const Case& c : cases) {
        const std::string name = "wan" + std::to_string(c.N);
        SCOPED_TRACE(name);
        const std::string resolv = scratch.file(name + "-resolv.conf");
        link(c.N, static_cast<uint16_t>(100 + c.N));
        wan_api_cmd cmd{};
        cmd.Cmd = c.set;
        cmd.WANDevice = 1;
        cmd.WANConnectionDevice = c.N;
        std::memcpy(cmd.data, c.cfg, c.size);
        ASSERT_EQ(WAN_keltoapi_common(cmd, &out), 0u);
        ASSERT_TRUE(zntest::waitFor([&] { return !zntest::readWholeFile(resolv).empty(); }));

        // The helper has given everything back once the clear answers.
        ASSERT_EQ(run(c.clear, c.N), 0u);
        EXPECT_EQ(access(resolv.c_str(), F_OK), -1);
        if (*c.helperInterface == '\0') {
            EXPECT_EQ(shellOut("ip -4 addr show dev " + name).find("inet "), std::string::npos);
            EXPECT_EQ(shellOut("ip route list table " + std::to_string(100 + c.N)), "");
        } else {
            EXPECT_FALSE(hasInterface(c.helperInterface));
        }

        ASSERT_EQ(run(8, c.N, fixedConnection(4, ip(10, 10, c.N, 2), ip(255, 255, 255, 0), 0, ip(10, 10, c.N, 53))),
                  0u);
        uint32_t primary = 0;
        uint32_t backup = 0;
        EXPECT_EQ(wan_get_if_dns(name.c_str(), &primary, &backup), 0);
        EXPECT_EQ(primary, ip(10, 10, c.N, 53));
        EXPECT_EQ(backup, 0u);
        EXPECT_EQ(run(10, c.N), 0u);
    }
    // The DHCP client's pid file stays, as the client leaves it.
    EXPECT_EQ(access(scratch.file("dhcpc-wan2.pid").c_str(), F_OK), 0);
}

TEST_F(WanNetns, CountersOfTheLinkInterface)
{
    link(3, 103);
    ASSERT_EQ(run(8, 3, staticConnection()), 0u);
    ASSERT_EQ(sh("ping -c 1 -q -I wan3 10.3.0.9 >/dev/null 2>&1; true"), 0);  // nobody answers; a frame leaves
    EXPECT_EQ(run(12, 3), 0u);
    auto stats = output<wan_xxcnct_stats>();
    EXPECT_GT(stats.EthernetPacketsSent, 0u);
    EXPECT_GT(stats.EthernetBytesSent, 0u);
    EXPECT_EQ(run(3, 0), 0u);
    auto info = output<wan_commif_info>();
    EXPECT_GE(info.TotalPacketsSent, stats.EthernetPacketsSent);
    EXPECT_EQ(info.NumberOfActiveConnections, 1u);
}

}  // namespace
