/*
 * Tests how the WAN manager polls a connection slot, tells the VoIP and CWMP services about it,
 * binds VoIP, and handles single-field change requests. Each test builds slots with the fixture's
 * connection helper and calls the manager directly. It then reads what the services received from
 * pfWanNotifyEvents, which holds one raw event payload per call, and checks the trace file and the
 * slot records.
 */
#include <gtest/gtest.h>

#include "platform/trace/systrace.h"
#include "wan/src/wan_connect.h"
#include "wan/src/wan_diag.h"
#include "wan/tests/wan_test_env.h"

namespace {

using wantest::ip;
using wantest::WanEnv;

// Inherits WanEnv, so each test starts with cleared manager state, zero results from both
// services, and a fresh scratch folder.
class WanPoll : public WanEnv {};

// Copies sizeof(wan_cnct_event) bytes from the start of a recorded payload, so each recorded
// notification must hold at least one whole event.
wan_cnct_event decode(const std::vector<unsigned char>& bytes)
{
    wan_cnct_event e;
    std::memcpy(&e, bytes.data(), sizeof e);
    return e;
}

// Service list 5 reaches both VoIP and CWMP. Both get identical bytes, and a static slot reports
// AddressingType 1. The slot also keeps the address it announced in notified_addr.
TEST_F(WanPoll, EventsReachTheServicesTheServiceListNames)
{
    wan_mcb& s = connection(3, WAN_ADDR_STATIC, 5, true);
    s.info.ip.ConnectionStatus = 4;
    s.info.ip.ExternalIPAddress = ip(198, 51, 100, 7);
    s.info.ip.SubnetMask = ip(255, 255, 255, 0);
    s.info.ip.DefaultGateway = ip(198, 51, 100, 1);
    s.info.ip.DNSPrimary = ip(192, 0, 2, 53);
    EXPECT_EQ(wan_dev_cnctdev_state_update_notify(3), 0);

    auto voip = pfWanNotifyEvents(PfWanService::Voip);
    auto cwmp = pfWanNotifyEvents(PfWanService::Cwmp);
    ASSERT_EQ(voip.size(), 1u);
    ASSERT_EQ(cwmp.size(), 1u);
    EXPECT_EQ(voip[0], cwmp[0]);
    wan_cnct_event e = decode(voip[0]);
    EXPECT_EQ(e.EventType, 1u);
    EXPECT_EQ(e.info.ConnectionStatus, 4u);
    EXPECT_EQ(e.info.ServiceList, 5u);
    EXPECT_EQ(e.info.AddressingType, 1u);
    EXPECT_EQ(e.info.ExternalIPAddress, ip(198, 51, 100, 7));
    EXPECT_EQ(e.info.RemoteIPAddress, 0u);
    EXPECT_EQ(e.info.DefaultGateway, ip(198, 51, 100, 1));
    EXPECT_EQ(e.info.DNSPrimary, ip(192, 0, 2, 53));
    EXPECT_EQ(e.info.VoipType, 3u);  // nothing bound: every connection carries both
    EXPECT_STREQ(e.info.ifn, "wan3");
    EXPECT_EQ(s.notified_addr, ip(198, 51, 100, 7));
    EXPECT_NE(zntest::readWholeFile(sysTracePath()).find("ServiceList=0x5"), std::string::npos);
}

// Service lists 2 and 9 raise no event for either service, yet the call still returns 0. Slot 5
// was never set up and slot 0 is out of range, so both return -1.
TEST_F(WanPoll, InternetOnlyConnectionsTellNobody)
{
    connection(3, WAN_ADDR_STATIC, 2, true);
    EXPECT_EQ(wan_dev_cnctdev_state_update_notify(3), 0);
    connection(4, WAN_ADDR_STATIC, 9, true);
    EXPECT_EQ(wan_dev_cnctdev_state_update_notify(4), 0);
    EXPECT_TRUE(pfWanNotifyEvents(PfWanService::Voip).empty());
    EXPECT_TRUE(pfWanNotifyEvents(PfWanService::Cwmp).empty());
    EXPECT_EQ(wan_dev_cnctdev_state_update_notify(5), -1);
    EXPECT_EQ(wan_dev_cnctdev_state_update_notify(0), -1);
}

// CWMP is set to answer 9. It then receives the same event twice while the call still returns 0,
// and the trace records the failing return code in hex.
TEST_F(WanPoll, ARefusingServiceIsAskedOnceMore)
{
    connection(3, WAN_ADDR_PPPOE, 1, true);
    pfWanNotifySetResult(PfWanService::Cwmp, 9);
    EXPECT_EQ(wan_dev_cnctdev_state_update_notify(3), 0);
    auto cwmp = pfWanNotifyEvents(PfWanService::Cwmp);
    ASSERT_EQ(cwmp.size(), 2u);
    // A PPPoE slot reports AddressingType 3, where a static slot reports 1.
    EXPECT_EQ(decode(cwmp[0]).info.AddressingType, 3u);
    EXPECT_NE(zntest::readWholeFile(sysTracePath()).find("Failed @CWMP_setWanConnParam_F() ret=0x9"),
              std::string::npos);
}

// The VoIP signal binding starts at device 0. After the call only the media binding points at
// device 5, and one event goes out.
TEST_F(WanPoll, VoipBindingFromTheStartState)
{
    connection(5, WAN_ADDR_STATIC, 4, true);
    EXPECT_EQ(WAN_keltoapi_voip_bind(1, 0, 1, 1, 5, 1), 0u);
    EXPECT_EQ(wan_voip_bind_get()->VoipSignal.WANConnectionDevice, 0u);
    EXPECT_EQ(wan_voip_bind_get()->VoipMedia.WANConnectionDevice, 5u);
    auto voip = pfWanNotifyEvents(PfWanService::Voip);
    ASSERT_EQ(voip.size(), 1u);
    EXPECT_EQ(decode(voip[0]).info.VoipType, 3u);  // signal unbound, media here
}

// Both bindings start on device 3, and the call moves each of them to device 5. VoIP then gets two
// events, one for each binding that changed.
TEST_F(WanPoll, VoipBindingReplacingBothKinds)
{
    connection(5, WAN_ADDR_STATIC, 4, true);
    *wan_voip_bind_get() = {{1, 3, 1}, {1, 3, 1}};
    EXPECT_EQ(WAN_keltoapi_voip_bind(1, 0, 1, 1, 5, 1), 0u);
    EXPECT_EQ(wan_voip_bind_get()->VoipSignal.WANConnectionDevice, 5u);
    EXPECT_EQ(wan_voip_bind_get()->VoipMedia.WANConnectionDevice, 5u);
    EXPECT_EQ(pfWanNotifyEvents(PfWanService::Voip).size(), 2u);
}

// Polling an unset slot returns -1 and leaves the caller's change count at its sentinel 77.
TEST_F(WanPoll, APollOfAnEmptySlotDoesNothing)
{
    uint32_t changes = 77;
    EXPECT_EQ(wan_dev_cnctdev_state_update(3, &changes), -1);
    EXPECT_EQ(changes, 77u);
    EXPECT_EQ(wan_if_scan(0), -1);
}

// The environment has no interface wan3, so a PPPoE slot marked status 4 is read back as status 2.
// The poll counts one change and sets PossibleConnectionTypes to 2. A scan right after sees
// nothing new.
TEST_F(WanPoll, AConnectionWhoseInterfaceIsMissingReadsDown)
{
    wan_mcb& s = connection(3, WAN_ADDR_PPPOE, 1, true);
    s.info.ppp.ConnectionStatus = 4;
    uint32_t changes = 0;
    EXPECT_EQ(wan_dev_cnctdev_state_update(3, &changes), 0);
    EXPECT_EQ(changes, 1u);
    EXPECT_EQ(s.info.ppp.ConnectionStatus, 2u);
    EXPECT_EQ(s.info.ppp.PossibleConnectionTypes, 2u);
    EXPECT_EQ(wan_if_scan(3), 0);
    EXPECT_EQ(pfWanNotifyEvents(PfWanService::Cwmp).size(), 0u);  // no change this time
}

// The "ip" tool only records its calls, so an empty call log proves no live command ran.
TEST_F(WanPoll, ChangesStoredWithoutLiveSteps)
{
    recordingTool("ip");
    wan_mcb& s = connection(3, WAN_ADDR_STATIC, 1, true);
    s.cfg.ip.Enable = 1;
    s.cfg.ip.ExternalIPAddress = ip(10, 3, 0, 2);
    s.cfg.ip.SubnetMask = ip(255, 255, 255, 0);
    // A gateway outside the subnet is stored and touches no route.
    EXPECT_EQ(wan_xxcnct_gw_changed(3, ip(10, 4, 0, 1)), 0u);
    EXPECT_EQ(s.cfg.ip.DefaultGateway, ip(10, 4, 0, 1));
    EXPECT_EQ(calls("ip"), "");

    wan_mcb& d = connection(4, WAN_ADDR_DHCP, 1, true);
    d.cfg.ip.Enable = 1;
    // A second argument of 1 stores the server as DNSBackup and sets both DNS flags. The
    // resolv.conf file for wan4 stays empty.
    EXPECT_EQ(wan_xxcnct_dns_changed(4, ip(192, 0, 2, 53), 1), 0u);
    EXPECT_EQ(d.cfg.ip.DNSBackup, ip(192, 0, 2, 53));
    EXPECT_EQ(d.cfg.ip.DNSEnabled, 1u);
    EXPECT_EQ(d.cfg.ip.DNSOverrideAllowed, 1u);
    EXPECT_EQ(zntest::readWholeFile(scratch.file("wan4-resolv.conf")), "");

    EXPECT_EQ(wan_xxcnct_enable_changed(4, 1), 0u);  // unchanged: nothing runs
}

// Each refusal comes back as its own code. Username is refused on a static slot, an empty password
// is refused, and the vendor class is refused on both kinds. An address change on PPPoE is
// refused, and so are an address ending in 0 and a multicast MAC. Slot 18 gives an index error, a
// null MAC gives a null error, and an unset slot reports not configured.
TEST_F(WanPoll, ChangeHandlerRefusals)
{
    connection(3, WAN_ADDR_STATIC, 1, true);
    connection(4, WAN_ADDR_PPPOE, 1, true);
    const uint8_t group[6] = {1, 0, 0x5e, 0, 0, 1};
    EXPECT_EQ(wan_xxcnct_username_changed(3, "u"), WAN_ERR_KIND);
    EXPECT_EQ(wan_xxcnct_password_changed(3, ""), WAN_ERR_VALUE);
    EXPECT_EQ(wan_xxcnct_vendorClassId_changed(3, "v"), WAN_ERR_NOT_ALLOWED);
    EXPECT_EQ(wan_xxcnct_vendorClassId_changed(4, "v"), WAN_ERR_NOT_ALLOWED);
    EXPECT_EQ(wan_xxcnct_ipaddr_changed(4, ip(10, 0, 0, 2)), WAN_ERR_NOT_ALLOWED);
    EXPECT_EQ(wan_xxcnct_ipaddr_changed(3, ip(10, 0, 0, 0)), WAN_ERR_VALUE);
    EXPECT_EQ(wan_xxcnct_netmask_changed(18, ip(255, 0, 0, 0)), WAN_ERR_INDEX);
    EXPECT_EQ(wan_xxcnct_macaddr_changed(3, nullptr), WAN_ERR_NULL);
    EXPECT_EQ(wan_xxcnct_macaddr_changed(3, group), WAN_ERR_VALUE);
    EXPECT_EQ(wan_xxcnct_gw_changed(5, ip(10, 0, 0, 1)), WAN_ERR_NOT_CONFIGURED);
}

}  // namespace
