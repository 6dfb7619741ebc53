/*
 * Drives WAN_keltoapi_common, which takes a wan_api_cmd header plus a command-specific record and
 * fills an output wan_api_cmd. The tests check its header checks, the per-field checks of set
 * commands, the records that get commands answer, and side effects seen through WanEnv: recorded
 * tool calls, the system trace file and the blocks from connection() and wan_mcb_get(). Each case
 * builds a request with runWith or run and decodes out.data with output<Record>(), so a reply must
 * be read before the next call overwrites out.
 */
#include <gtest/gtest.h>

#include "platform/trace/systrace.h"
#include "wan/src/lintaro_in.h"
#include "wan/tests/wan_test_env.h"

namespace {

using wantest::ip;
using wantest::WanEnv;

class WanApi : public WanEnv {
protected:
    // Copies data into the request's payload and fixes WANXxConnection at 5, which headerEchoed
    // expects back; the memcpy needs Record to be trivially copyable and no larger than cmd.data.
    template <typename Record>
    uint32_t runWith(uint32_t command, uint32_t N, const Record& data, uint32_t device = 1)
    {
        wan_api_cmd cmd{};
        cmd.Cmd = command;
        cmd.WANDevice = device;
        cmd.WANConnectionDevice = N;
        cmd.WANXxConnection = 5;
        std::memcpy(cmd.data, &data, sizeof data);
        // Filling out with 0xee bytes before each call lets a test tell a field the call never
        // wrote, read back as 0xeeeeeeee, from one it wrote, even with zero.
        std::memset(&out, 0xee, sizeof out);
        return WAN_keltoapi_common(cmd, &out);
    }
    // Sends a four-byte zero payload for commands that read rather than set; N defaults to slot 3.
    uint32_t run(uint32_t command, uint32_t N = 3, uint32_t device = 1)
    {
        return runWith(command, N, uint32_t{0}, device);
    }

    // Reads the first sizeof(Record) bytes of out.data as Record, so it is meaningful only for the
    // reply of the most recent call.
    template <typename Record>
    Record output() const
    {
        Record r;
        std::memcpy(&r, out.data, sizeof r);
        return r;
    }

    bool headerEchoed(uint32_t command, uint32_t N, uint32_t device = 1) const
    {
        return out.Cmd == command && out.WANDevice == device && out.WANConnectionDevice == N && out.WANXxConnection == 5;
    }

    std::string trace() const { return zntest::readWholeFile(sysTracePath()); }

    wan_api_cmd out;
};

// A null output pointer is refused first. Command 18 passes the header checks with WANDevice 0,
// while command 6 with WANDevice 0 is refused before any byte of out is written. Commands 0 and 20
// are refused as values, yet their header is still echoed.
TEST_F(WanApi, HeaderChecksAndEcho)
{
    EXPECT_EQ(WAN_keltoapi_common(wan_api_cmd{}, nullptr), WAN_ERR_NULL);
    EXPECT_EQ(run(18, 0, 0), WAN_ERR_NOT_CONFIGURED);  // any WANDevice is fine here
    EXPECT_TRUE(headerEchoed(18, 0, 0));
    EXPECT_EQ(run(6, 3, 0), WAN_ERR_INDEX);
    EXPECT_EQ(out.Cmd, 0xeeeeeeeeu);  // left as it was
    for (uint32_t command : {0u, 20u}) {
        EXPECT_EQ(run(command, 3), WAN_ERR_VALUE);
        EXPECT_TRUE(headerEchoed(command, 3));
    }
    std::string t = trace();
    EXPECT_NE(t.find("../src/lintaro_in:"), std::string::npos);
    EXPECT_NE(t.find("WAN_keltoapi_common: WANDevice{1}.WANConnectionDevice{3}.WANXxConnection{5}"), std::string::npos);
}

// Command 1 sets and command 2 reads the common interface settings: EnabledForInternet 2 is a bad
// value, an empty BitMap is WAN_ERR_BITMAP, and the read marks every field present with an
// all-ones BitMap.
TEST_F(WanApi, CommonInterface)
{
    wan_commif_cfg set = {0x1, 2};
    EXPECT_EQ(runWith(1, 1, set), WAN_ERR_VALUE);
    set = {0x0, 0};
    EXPECT_EQ(runWith(1, 1, set), WAN_ERR_BITMAP);
    set = {0x1, 0};
    EXPECT_EQ(runWith(1, 1, set), 0u);
    EXPECT_EQ(run(2, 1), 0u);
    EXPECT_TRUE(headerEchoed(2, 1));
    auto got = output<wan_commif_cfg>();
    EXPECT_EQ(got.BitMap, 0xffffffffu);
    EXPECT_EQ(got.EnabledForInternet, 0u);
    EXPECT_NE(trace().find("EnabledForInternet=0\n"), std::string::npos);
}

// Command 3 on slot 0 reports totals; with no connection made the counters are zero, and the
// maximum of 17 matches the slots 1 to 17 that command 4 accepts.
TEST_F(WanApi, CommonInterfaceTotalsWithoutConnections)
{
    EXPECT_EQ(run(3, 0), 0u);
    auto info = output<wan_commif_info>();
    EXPECT_EQ(info.WANAccessType, 4u);
    EXPECT_EQ(info.Layer1UpstreamMaxBitRate, 1000000000u);
    EXPECT_EQ(info.PhysicalLinkStatus, 1u);
    EXPECT_EQ(info.WANAccessProvider[0], '\0');
    EXPECT_EQ(info.TotalBytesSent, 0u);
    EXPECT_EQ(info.TotalPacketsReceived, 0u);
    EXPECT_EQ(info.MaximumActiveConnections, 17u);
    EXPECT_EQ(info.NumberOfActiveConnections, 0u);
}

// The container path of command 4 exists for any valid slot, while the service path stays empty
// until a connection exists, then names WANPPPConnection for PPPoE and WANIPConnection for DHCP.
TEST_F(WanApi, ObjectPaths)
{
    EXPECT_EQ(run(4, 7), 0u);
    auto path = output<wan_cnctdev_path>();
    EXPECT_STREQ(path.ActiveConnectionDeviceContainer, "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.7");
    EXPECT_STREQ(path.ActiveConnectionServiceID, "");
    connection(7, WAN_ADDR_PPPOE, 1, false);
    EXPECT_EQ(run(4, 7), 0u);
    EXPECT_STREQ(output<wan_cnctdev_path>().ActiveConnectionServiceID,
                 "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.7.WANPPPConnection.1");
    connection(7, WAN_ADDR_DHCP, 1, false);
    EXPECT_EQ(run(4, 7), 0u);
    EXPECT_STREQ(output<wan_cnctdev_path>().ActiveConnectionServiceID,
                 "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.7.WANIPConnection.1");
    EXPECT_EQ(run(4, 0), WAN_ERR_INDEX);
    EXPECT_EQ(run(4, 18), WAN_ERR_INDEX);
}

// Each save below is refused, and none makes slot 3 valid; the refused VlanID 4095 still shows in
// the trace, so requests are traced before they are checked.
TEST_F(WanApi, LinkFieldChecks)
{
    struct Case {
        wan_eponlink_cfg cfg;
        uint32_t expected;
    } cases[] = {
        {{0x0, 0, 0, 5, 0}, WAN_ERR_BITMAP},  {{0x4, 0, 0, 0, 0}, WAN_ERR_VALUE},
        {{0x4, 0, 0, 1, 0}, WAN_ERR_VALUE},   {{0x4, 0, 0, 4095, 0}, WAN_ERR_VALUE},
        {{0x8, 0, 0, 0, 8}, WAN_ERR_VALUE},   {{0x2, 0, 3, 0, 0}, WAN_ERR_VALUE},
        {{0x1, 2, 0, 0, 0}, WAN_ERR_VALUE},   {{0x5, 1, 0, 4094, 0}, WAN_ERR_PON_DOWN},
        // The stored VlanID makes every later save try the link again.
        {{0x1, 1, 0, 0, 0}, WAN_ERR_PON_DOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runWith(5, 3, c.cfg), c.expected) << c.cfg.BitMap;
        EXPECT_EQ(wan_valid_get(3), 0u);
    }
    EXPECT_EQ(run(6, 3), 0u);
    auto stored = output<wan_eponlink_cfg>();
    EXPECT_EQ(stored.BitMap, 0x5u);  // the BitMaps of the saves that passed their checks
    EXPECT_EQ(stored.VlanID, 4094);  // stored although the link could not be made
    EXPECT_NE(trace().find("VlanID=4095\n"), std::string::npos);
}

// A save that enables the link with VlanID 0 succeeds but only stores the setting, so the slot
// stays invalid and an IP request on it still finds nothing configured.
TEST_F(WanApi, ALinkWithoutVlanIsOnlyStored)
{
    wan_eponlink_cfg enable = {0x1, 1, 0, 0, 0};
    EXPECT_EQ(runWith(5, 3, enable), 0u);
    EXPECT_EQ(wan_valid_get(3), 0u);
    wan_ipcnct_cfg c{};
    c.BitMap = 0x40;
    c.Enable = 1;
    EXPECT_EQ(runWith(8, 3, c), WAN_ERR_NOT_CONFIGURED);
}

// Once a link exists, its VLAN bit is refused even with the same VLAN, while Enable can still
// change; with done set, command 7 refuses to remove the link.
TEST_F(WanApi, AnExistingLinkKeepsItsVlan)
{
    connection(3, WAN_ADDR_NONE, 0, false);
    wan_mcb_get(3)->link.VlanID = 10;
    wan_eponlink_cfg same = {0x4, 0, 0, 10, 0};
    EXPECT_EQ(runWith(5, 3, same), WAN_ERR_NOT_ALLOWED);
    wan_eponlink_cfg enable = {0x1, 1, 0, 0, 0};
    EXPECT_EQ(runWith(5, 3, enable), 0u);
    EXPECT_EQ(wan_mcb_get(3)->link.Enable, 1u);
    wan_mcb_get(3)->done = 1;
    EXPECT_EQ(run(7, 3), WAN_ERR_LINK_IN_USE);
}

// Builds a zeroed IP request with one BitMap bit and lets set fill the field; the tests pass
// lambdas that capture nothing, so they convert to this plain function pointer.
wan_ipcnct_cfg ipField(uint32_t bit, void (*set)(wan_ipcnct_cfg&))
{
    wan_ipcnct_cfg c{};
    c.BitMap = bit;
    set(c);
    return c;
}

// Slot 3 has no connection, so a value that passes its check goes on to WAN_ERR_NOT_CONFIGURED, as
// MTU 1540 does; a case that answers WAN_ERR_VALUE was stopped by its field check first.
TEST_F(WanApi, IpFieldChecks)
{
    struct Case {
        const char* what;
        wan_ipcnct_cfg cfg;
        uint32_t expected;
    } cases[] = {
        {"MTU 1540", ipField(0x200000, [](wan_ipcnct_cfg& c) { c.MaxMTUSize = 1540; }), WAN_ERR_NOT_CONFIGURED},
        {"MTU 0", ipField(0x200000, [](wan_ipcnct_cfg& c) { c.MaxMTUSize = 0; }), WAN_ERR_VALUE},
        {"MTU 1541", ipField(0x200000, [](wan_ipcnct_cfg& c) { c.MaxMTUSize = 1541; }), WAN_ERR_VALUE},
        {"mcast 0", ipField(0x8, [](wan_ipcnct_cfg& c) { c.MulticastVlan = 0; }), WAN_ERR_VALUE},
        {"mcast 4095", ipField(0x8, [](wan_ipcnct_cfg& c) { c.MulticastVlan = 4095; }), WAN_ERR_VALUE},
        {"svc 0", ipField(0x2, [](wan_ipcnct_cfg& c) { c.ServiceList = 0; }), WAN_ERR_VALUE},
        {"svc 10", ipField(0x2, [](wan_ipcnct_cfg& c) { c.ServiceList = 10; }), WAN_ERR_VALUE},
        {"type", ipField(0x80, [](wan_ipcnct_cfg& c) { c.ConnectionType = 0x100; }), WAN_ERR_VALUE},
        {"addressing 3", ipField(0x2000, [](wan_ipcnct_cfg& c) { c.AddressingType = 3; }), WAN_ERR_VALUE},
        {"trigger 0", ipField(0x2000000, [](wan_ipcnct_cfg& c) { c.ConnectionTrigger = 0; }), WAN_ERR_VALUE},
        {"trigger 4", ipField(0x2000000, [](wan_ipcnct_cfg& c) { c.ConnectionTrigger = 4; }), WAN_ERR_VALUE},
        {"rx 0", ipField(0x4000000, [](wan_ipcnct_cfg& c) { c.RouteProtocolRx = 0; }), WAN_ERR_VALUE},
        {"rx 5", ipField(0x4000000, [](wan_ipcnct_cfg& c) { c.RouteProtocolRx = 5; }), WAN_ERR_VALUE},
        {"address .0", ipField(0x4000, [](wan_ipcnct_cfg& c) { c.ExternalIPAddress = ip(10, 0, 0, 0); }), WAN_ERR_VALUE},
        {"address .255", ipField(0x4000, [](wan_ipcnct_cfg& c) { c.ExternalIPAddress = ip(10, 0, 0, 255); }),
         WAN_ERR_VALUE},
        {"mask gap", ipField(0x8000, [](wan_ipcnct_cfg& c) { c.SubnetMask = ip(255, 0, 255, 0); }), WAN_ERR_VALUE},
        {"mac group", ipField(0x400000, [](wan_ipcnct_cfg& c) { c.MACAddress[0] = 1; }), WAN_ERR_VALUE},
        {"mac zero", ipField(0x400000, [](wan_ipcnct_cfg&) {}), WAN_ERR_VALUE},
        {"empty", ipField(0x20000000, [](wan_ipcnct_cfg&) {}), WAN_ERR_BITMAP},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runWith(8, 3, c.cfg), c.expected) << c.what;
    }
}

// Port bit 0x1 is bound to slot 4, so asking slot 3 for ports 0x3 is refused before the
// not-configured check, while 0x2 alone reaches that check.
TEST_F(WanApi, LanPortsBoundElsewhereAreRefusedFirst)
{
    wan_bind_lan_interface(4, 0x1);
    wan_ipcnct_cfg c{};
    c.BitMap = 0x1;
    c.LanInterface = 0x3;
    EXPECT_EQ(runWith(8, 3, c), WAN_ERR_LAN_BOUND);
    c.LanInterface = 0x2;
    EXPECT_EQ(runWith(8, 3, c), WAN_ERR_NOT_CONFIGURED);
}

// Command 13 refuses bits 0x4000 and 0x8000 with empty strings and an MRU of 1541. With both
// strings set, the username is traced in clear, the password is masked, and its text appears
// nowhere in the trace.
TEST_F(WanApi, PppFieldChecksAndSecrets)
{
    wan_pppcnct_cfg c{};
    c.BitMap = 0x4000;
    EXPECT_EQ(runWith(13, 3, c), WAN_ERR_VALUE);
    c.BitMap = 0x8000;
    EXPECT_EQ(runWith(13, 3, c), WAN_ERR_VALUE);
    c.BitMap = 0x10000;
    c.MaxMRUSize = 1541;
    EXPECT_EQ(runWith(13, 3, c), WAN_ERR_VALUE);
    c.BitMap = 0xc000;
    std::strcpy(c.Username, "user");
    std::strcpy(c.Password, "s3cret");
    EXPECT_EQ(runWith(13, 3, c), WAN_ERR_NOT_CONFIGURED);
    std::string t = trace();
    EXPECT_NE(t.find("Username=user\n"), std::string::npos);
    EXPECT_NE(t.find("Password=******\n"), std::string::npos);
    EXPECT_EQ(t.find("s3cret"), std::string::npos);
}

// For a static slot, the configuration read returns the BitMap as stored, while the info and
// statistics replies set every bit; the PPP reads 16 and 17 answer WAN_ERR_KIND.
TEST_F(WanApi, ConfigurationReadsAnswerTheStoredBitMap)
{
    wan_mcb& s = connection(3, WAN_ADDR_STATIC, 4, false);
    s.cfg.ip.BitMap = 0x6042;
    s.info.ip.ConnectionStatus = 2;
    s.info.ip.Uptime = 42;
    EXPECT_EQ(run(9, 3), 0u);
    EXPECT_EQ(output<wan_ipcnct_cfg>().BitMap, 0x6042u);
    EXPECT_EQ(output<wan_ipcnct_cfg>().ServiceList, 4u);
    EXPECT_EQ(run(11, 3), 0u);
    EXPECT_EQ(output<wan_ipcnct_info>().BitMap, 0xffffffffu);
    EXPECT_EQ(output<wan_ipcnct_info>().ConnectionStatus, 2u);
    EXPECT_NE(trace().find("Uptime=42\n"), std::string::npos);
    EXPECT_EQ(run(16, 3), WAN_ERR_KIND);
    EXPECT_EQ(run(17, 3), WAN_ERR_KIND);
    EXPECT_EQ(run(9, 4), WAN_ERR_NOT_CONFIGURED);
    EXPECT_EQ(run(12, 3), 0u);  // wan3 is not in the kernel's list: zero counters
    EXPECT_EQ(output<wan_xxcnct_stats>().BitMap, 0xffffffffu);
    EXPECT_EQ(output<wan_xxcnct_stats>().EthernetBytesSent, 0u);
}

// With only slot 2 in place, command 18 on slot 0 finds nothing. After slots 4 and 6 are added, it
// answers wan4 with addressing type 2 and its address. Command 19 then finds PPPoE slot 9,
// reporting addressing type 3 and the PPP remote address.
TEST_F(WanApi, ServiceSearch)
{
    connection(2, WAN_ADDR_STATIC, 9, true);  // TR-069 with OTHER: the diagnostic connection
    EXPECT_EQ(run(18, 0), WAN_ERR_NOT_CONFIGURED);
    wan_mcb& low = connection(4, WAN_ADDR_DHCP, 3, true);
    low.info.ip.ExternalIPAddress = ip(10, 4, 0, 2);
    connection(6, WAN_ADDR_PPPOE, 1, true);
    EXPECT_EQ(run(18, 0), 0u);
    auto found = output<wan_cnct_info>();
    EXPECT_STREQ(found.ifn, "wan4");
    EXPECT_EQ(found.AddressingType, 2u);
    EXPECT_EQ(found.ExternalIPAddress, ip(10, 4, 0, 2));

    wan_mcb& voip = connection(9, WAN_ADDR_PPPOE, 4, false);
    voip.info.ppp.ConnectionStatus = 1;
    voip.info.ppp.RemoteIPAddress = ip(10, 9, 0, 1);
    EXPECT_EQ(run(19, 0), 0u);
    found = output<wan_cnct_info>();
    EXPECT_STREQ(found.ifn, "wan9");
    EXPECT_EQ(found.ConnectionStatus, 1u);
    EXPECT_EQ(found.AddressingType, 3u);
    EXPECT_EQ(found.RemoteIPAddress, ip(10, 9, 0, 1));
    EXPECT_EQ(found.SubnetMask, 0xeeeeeeeeu);  // not written for PPP
}

// Command 10 on an IP connection that is not up puts back defaults (MTU 1540, addressing type 1,
// service list 0, status 1) and a zero addr_type, keeps the BitMap, and notifies neither VoIP nor
// CWMP.
TEST_F(WanApi, ClearingAConnectionThatIsNotUpResetsItQuietly)
{
    wan_mcb& s = connection(3, WAN_ADDR_STATIC, 5, false);
    s.cfg.ip.BitMap = 0x2;
    s.cfg.ip.MaxMTUSize = 1000;
    EXPECT_EQ(run(10, 3), 0u);
    EXPECT_EQ(s.cfg.ip.MaxMTUSize, 1540u);
    EXPECT_EQ(s.cfg.ip.AddressingType, 1u);
    EXPECT_EQ(s.cfg.ip.BitMap, 0x2u);
    EXPECT_EQ(s.cfg.ip.ServiceList, 0u);
    EXPECT_EQ(s.info.ip.ConnectionStatus, 1u);
    EXPECT_EQ(s.addr_type, 0u);
    EXPECT_TRUE(pfWanNotifyEvents(PfWanService::Voip).empty());
    EXPECT_TRUE(pfWanNotifyEvents(PfWanService::Cwmp).empty());
}

// Command 10 refuses a PPPoE slot and command 15 a DHCP slot with WAN_ERR_KIND, leaving done as it
// was; an empty slot answers WAN_ERR_NOT_CONFIGURED.
TEST_F(WanApi, ClearingTheOtherKindIsRefused)
{
    wan_mcb& s = connection(3, WAN_ADDR_PPPOE, 1, true);
    EXPECT_EQ(run(10, 3), WAN_ERR_KIND);
    EXPECT_EQ(s.done, 1u);
    connection(4, WAN_ADDR_DHCP, 1, true);
    EXPECT_EQ(run(15, 4), WAN_ERR_KIND);
    EXPECT_EQ(run(15, 5), WAN_ERR_NOT_CONFIGURED);
}

// On a connection marked up, a change is stored and also carried out through the recorded ifconfig
// and ip tools.
TEST_F(WanApi, ChangesOfAConnectionThatIsUp)
{
    recordingTool("ifconfig");
    recordingTool("ip");
    wan_mcb& s = connection(3, WAN_ADDR_STATIC, 5, true);
    s.cfg.ip.Enable = 1;
    s.cfg.ip.ExternalIPAddress = ip(10, 3, 0, 2);
    s.cfg.ip.SubnetMask = ip(255, 255, 255, 0);
    s.cfg.ip.DefaultGateway = ip(10, 3, 0, 1);

    wan_ipcnct_cfg c{};
    c.BitMap = 0x4000 | 0x8000 | 0x40;
    c.ExternalIPAddress = ip(10, 3, 1, 2);
    c.SubnetMask = ip(255, 255, 0, 0);
    c.Enable = 0;
    EXPECT_EQ(runWith(8, 3, c), 0u);
    // The address goes first with the old mask, the mask second, Enable last.
    EXPECT_EQ(calls("ifconfig"), "wan3 10.3.1.2 netmask 255.255.255.0\nwan3 10.3.1.2 netmask 255.255.0.0\n");
    EXPECT_NE(calls("ip").find("link set dev wan3 down"), std::string::npos);
    EXPECT_EQ(s.cfg.ip.ExternalIPAddress, ip(10, 3, 1, 2));
    EXPECT_EQ(s.cfg.ip.Enable, 0u);

    // The request is reset so that only LanInterface and ServiceList are sent. The service-list
    // change on an up connection is refused, but the LAN binding, handled first, has already been
    // applied.
    c = {};
    c.BitMap = 0x1 | 0x2;
    c.LanInterface = 0x4;
    c.ServiceList = 1;
    EXPECT_EQ(runWith(8, 3, c), WAN_ERR_NOT_ALLOWED);
    EXPECT_EQ(wan_lan_bind_get(3)->slot, 3u);  // the binding was applied before the refusal
    EXPECT_EQ(s.cfg.ip.ServiceList, 5u);
}

}  // namespace
