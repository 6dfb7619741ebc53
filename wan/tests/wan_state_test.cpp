/*
 * Tests the WAN manager's bookkeeping: LAN port binding, the connection counters and service
 * limits, the service map, interface names, MAC checks and connection info reads. Each test starts
 * from the state WanEnv resets and calls the state functions directly.
 */
#include <gtest/gtest.h>

#include "wan/tests/wan_test_env.h"

namespace {

using wantest::WanEnv;

class WanState : public WanEnv {};

// True only when the port's record is bound and names this slot.
bool boundTo(int port, uint32_t slot)
{
    const wan_lan_bind* b = wan_lan_bind_get(port);
    return b->bound == 1 && b->slot == slot;
}

// Bit k of the mask stands for LAN port k+1, so 0x01 is port 1 and 0x30 is ports 5 and 6.
// Rebinding a slot with a smaller mask frees the ports whose bits drop out. The _tst call returns
// 1 when a port in the mask is held by another slot.
TEST_F(WanState, LanPortsFollowTheirOwnBits)
{
    EXPECT_EQ(wan_bind_lan_interface(3, 0x01), 0);
    EXPECT_TRUE(boundTo(1, 3));
    EXPECT_EQ(wan_bind_lan_interface_tst(4, 0x01), 1);
    EXPECT_EQ(wan_bind_lan_interface_tst(3, 0x01), 0);
    wan_bind_lan_interface(3, 0x00);
    EXPECT_EQ(wan_lan_bind_get(1)->bound, 0u);
    EXPECT_EQ(wan_bind_lan_interface_tst(4, 0x01), 0);

    wan_bind_lan_interface(2, 0x30);
    EXPECT_TRUE(boundTo(5, 2));
    EXPECT_TRUE(boundTo(6, 2));
    wan_bind_lan_interface(2, 0x20);
    EXPECT_FALSE(boundTo(5, 2));
    EXPECT_TRUE(boundTo(6, 2));
    wan_bind_lan_interface(2, 0x10);
    EXPECT_TRUE(boundTo(5, 2));
    EXPECT_FALSE(boundTo(6, 2));
}

// Slot 3 asks for ports 1 and 2 with mask 0x03. Port 1 stays with slot 2, and slot 3 still gets
// port 2.
TEST_F(WanState, APortBoundElsewhereIsLeftAlone)
{
    wan_bind_lan_interface(2, 0x01);
    wan_bind_lan_interface(3, 0x03);
    EXPECT_TRUE(boundTo(1, 2));
    EXPECT_TRUE(boundTo(2, 3));
}

// Returns a zeroed config with only the service list and connection type set, which is all the
// counter and service checks read.
wan_ipcnct_cfg ipCfg(uint32_t svc, uint32_t type)
{
    wan_ipcnct_cfg c{};
    c.ServiceList = svc;
    c.ConnectionType = type;
    return c;
}

// Four routed connections with service list 2 bring both the routed and the INTERNET counters to
// 4. The decrement then takes each back to 3.
TEST_F(WanState, CountersRefuseInTheirOrder)
{
    for (uint32_t svc : {2u, 2u, 2u, 2u}) {
        wan_ipcnct_cfg c = ipCfg(svc, WAN_CNCT_ROUTED);
        ASSERT_EQ(wan_cnct_counter_tst(0, &c), 0u);
        wan_cnct_counter_inc(0, &c);
    }
    // The routed limit comes before the INTERNET limit, also full now.
    wan_ipcnct_cfg fifth = ipCfg(2, WAN_CNCT_ROUTED);
    EXPECT_EQ(wan_cnct_counter_tst(0, &fifth), WAN_ERR_ROUTED_FULL);
    wan_ipcnct_cfg bridged = ipCfg(2, WAN_CNCT_BRIDGED);
    EXPECT_EQ(wan_cnct_counter_tst(0, &bridged), WAN_ERR_INTERNET_FULL);
    wan_cnct_counter_dec(0, &fifth);
    EXPECT_EQ(wan_counter_get()->routed, 3);
    EXPECT_EQ(wan_counter_get()->internet, 3);
}

// After one TR069 connection on the PPP kind, any service list with bit 0 set (1, 3, 5 or 7) is
// refused. Service list 8 allows one connection and service list 4 allows two.
TEST_F(WanState, ServiceLimits)
{
    wan_pppcnct_cfg tr069{};
    tr069.ServiceList = 1;
    tr069.ConnectionType = WAN_CNCT_BRIDGED;
    wan_cnct_counter_inc(1, &tr069);
    for (uint32_t svc : {1u, 3u, 5u, 7u}) {
        wan_pppcnct_cfg second = tr069;
        second.ServiceList = svc;
        EXPECT_EQ(wan_cnct_counter_tst(1, &second), WAN_ERR_TR069_FULL) << svc;
    }
    wan_ipcnct_cfg other = ipCfg(8, WAN_CNCT_BRIDGED);
    wan_cnct_counter_inc(0, &other);
    EXPECT_EQ(wan_cnct_counter_tst(0, &other), WAN_ERR_OTHER_FULL);
    wan_ipcnct_cfg voip = ipCfg(4, 0);
    wan_cnct_counter_inc(0, &voip);
    wan_cnct_counter_inc(0, &voip);
    EXPECT_EQ(wan_cnct_counter_tst(0, &voip), WAN_ERR_VOIP_FULL);
    // The diagnostic connection counts only by its connection type.
    wan_ipcnct_cfg diag = ipCfg(9, WAN_CNCT_ROUTED);
    // The test passes even though bit 0 of 9 is set and the TR069 count is already full.
    EXPECT_EQ(wan_cnct_counter_tst(0, &diag), 0u);
}

// Only types 2 and 6 are tried. With type 2, service lists 1, 4, 5 and 9 pass, while 2, 3 and 8
// get 0x700c. Service list 1 with type 4 also gets 0x700c.
TEST_F(WanState, ConnectionsTheManagerBringsUp)
{
    struct Case {
        uint32_t svc;
        uint32_t type;
        uint32_t expected;
    } cases[] = {{1, 2, 0},   {4, 2, 0},   {5, 2, 0},      {9, 2, 0},       {2, 2, 0x700c},
                 {3, 2, 0x700c}, {8, 2, 0x700c}, {1, 4, 0x700c}, {1, 6, 0}};
    for (const Case& c : cases) {
        wan_ipcnct_cfg cfg = ipCfg(c.svc, c.type);
        EXPECT_EQ(wan_cnct_svc_tst(0, &cfg), c.expected) << c.svc << " " << c.type;
    }
}

// A slot set up with service list 9 reads back 0, and list 5 reads back unchanged. Once the
// address type is WAN_ADDR_NONE, the read returns -1 and prints a message. The interface lookups
// reject slots 0 and 18 and a null buffer.
TEST_F(WanState, ServiceMapAndSlotAccess)
{
    uint32_t svc = 77;
    char name[16] = {};
    EXPECT_EQ(wan_svcmap_get(3, &svc), static_cast<int>(WAN_ERR_NOT_CONFIGURED));
    wan_mcb& s = connection(3, WAN_ADDR_STATIC, 9, false);
    EXPECT_EQ(wan_svcmap_get(3, &svc), 0);
    EXPECT_EQ(svc, 0u);
    s.cfg.ip.ServiceList = 5;
    EXPECT_EQ(wan_svcmap_get(3, &svc), 0);
    EXPECT_EQ(svc, 5u);
    s.addr_type = WAN_ADDR_NONE;
    testing::internal::CaptureStdout();
    EXPECT_EQ(wan_svcmap_get(3, &svc), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Wan XxCnct not configured."), std::string::npos);

    EXPECT_EQ(wan_if_get(0, name), -1);
    EXPECT_EQ(wan_if_get(18, name), -1);
    EXPECT_EQ(wan_if_get(3, nullptr), -1);
    EXPECT_EQ(wan_if_get(4, name), static_cast<int>(WAN_ERR_NOT_CONFIGURED));
    EXPECT_EQ(wan_if_get(3, name), 0);
    EXPECT_STREQ(name, "wan3");
    EXPECT_EQ(wan_if_get_ppp(3, name), -1);  // not a PPP connection
}

// A multicast address (low bit of the first octet set), an all-zero address and null are each
// rejected. A unicast address is accepted.
TEST_F(WanState, MacAddressesUsable)
{
    const uint8_t group[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
    const uint8_t zero[6] = {};
    const uint8_t good[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(wan_hwaddr_valid(group), 0);
    EXPECT_EQ(wan_hwaddr_valid(zero), 0);
    EXPECT_EQ(wan_hwaddr_valid(nullptr), 0);
    EXPECT_EQ(wan_hwaddr_valid(good), 1);
}

// Every byte is filled with 0xab first, so the memcmp proves an unset slot returns 0 without
// writing anything. For PPPoE the mask is left untouched, and the count shows one configured
// connection.
TEST_F(WanState, ConnectionInfoOfAnInvalidSlotLeavesTheRecord)
{
    wan_cnct_info info;
    std::memset(&info, 0xab, sizeof info);
    wan_cnct_info before = info;
    EXPECT_EQ(wan_cnct_info_get(5, &info), 0);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
    EXPECT_EQ(wan_cnct_info_get(0, &info), -1);
    EXPECT_EQ(wan_cnct_info_get(5, nullptr), static_cast<int>(WAN_ERR_NULL));

    wan_mcb& s = connection(5, WAN_ADDR_PPPOE, 4, true);
    s.info.ppp.ConnectionStatus = 4;
    s.info.ppp.ExternalIPAddress = wantest::ip(10, 1, 1, 2);
    s.info.ppp.RemoteIPAddress = wantest::ip(10, 1, 1, 1);
    EXPECT_EQ(wan_cnct_info_get(5, &info), 0);
    EXPECT_EQ(info.ConnectionStatus, 4u);
    EXPECT_EQ(info.AddressingType, 3u);
    EXPECT_EQ(info.RemoteIPAddress, wantest::ip(10, 1, 1, 1));
    EXPECT_EQ(info.SubnetMask, before.SubnetMask);  // not a PPP field
    EXPECT_STREQ(info.ifn, "wan5");
    EXPECT_EQ(wan_cnct_num_get(), 1);
}

}  // namespace
