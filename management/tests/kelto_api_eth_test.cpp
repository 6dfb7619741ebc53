/*
 * Tests the Ethernet port handlers against the in-memory store of KeltoDevStore. Each case seeds
 * rows with put and row, calls a set or get handler with device 0 and a port number, then reads
 * the row back with stored and checks the byte or word at a column offset. Setters map request
 * values to stored codes and getters map them back, so most cases check both directions. The
 * isolation, static MAC, rate and counter cases also check how one call changes other ports' rows
 * or later calls. Captured stdout and trace confirm what a failing call logs.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_api_eth.h"
#include "management/tests/kelto_dev_fixture.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

// MAC_A and MAC_B differ only in their last byte, so the static MAC cases can tell entries apart
// by MAC alone.
constexpr uint8_t MAC_A[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr uint8_t MAC_B[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

class Eth : public KeltoDevStore {
protected:
    // Rows of the port tables for ports 0 to 3, and a unit with four FE ports.
    void seedPorts()
    {
        for (uint8_t p = 0; p < 4; ++p) {
            put(MIDWARE_TABLE_UNI_PORT, row(MIDWARE_TABLE_UNI_PORT, {{4, {p}}, {16, {1}}}));
            put(MIDWARE_TABLE_UNI_PORT_RATE, row(MIDWARE_TABLE_UNI_PORT_RATE, {{4, {p}}}));
            put(MIDWARE_TABLE_UNI_PORT_VLAN, row(MIDWARE_TABLE_UNI_PORT_VLAN, {{4, {p}}}));
        }
        put(MIDWARE_TABLE_ONU_INFO, row(MIDWARE_TABLE_ONU_INFO, {{96, le32(4)}}));
    }

    // Fetches port p's stored UNI port row, matched by the port byte at offset 4; forwarding reads
    // the 16-bit word at offset 14 of that row, which the isolation case checks.
    static std::vector<uint8_t> port(uint8_t p)
    {
        return stored(MIDWARE_TABLE_UNI_PORT, row(MIDWARE_TABLE_UNI_PORT, {{4, {p}}}));
    }
    static uint16_t forwarding(uint8_t p) { return pfLoadU16(port(p).data() + 14); }
};

TEST_F(Eth, FamilyMembersMapValuesBothWays)
{
    seedPorts();
    using Set = kelto_api_ret_code (*)(uint32_t, uint32_t, const uint32_t*);
    using Get = kelto_api_ret_code (*)(uint32_t, uint32_t, uint32_t*);
    // One row per value: the setter and getter, the request value, the column offset, the value
    // the setter must store and the value the getter must give back.
    struct Case {
        Set set;
        Get get;
        uint32_t in;
        size_t offset;  // of the column in table 3 (or 4 for flow control)
        uint32_t stored;
        uint32_t answer;
    };
    // Worked pairs: loop detect 2 is stored as 1 and read back as 2, and 1 as 0 and back as 1;
    // duplex 5 is stored as 1; loopback 9 and pause 7 are stored as 0; speed 0x102 is stored as 2
    // and learning 0x301 as 1; the learning number 0x12345 keeps only 0x2345 in its 16-bit column.
    const Case cases[] = {
        {kelto_api_set_ethernet_port_loop_detect, kelto_api_get_loop_detect_admin_cfg, 2, 24, 1, 2},
        {kelto_api_set_ethernet_port_loop_detect, kelto_api_get_loop_detect_admin_cfg, 1, 24, 0, 1},
        {kelto_api_set_port_duplex_mode, kelto_api_get_port_duplex_cfg, 5, 37, 1, 1},
        {kelto_api_set_port_duplex_mode, kelto_api_get_port_duplex_cfg, 0, 37, 0, 0},
        {kelto_api_set_loopback_cfg, kelto_api_get_loopback_cfg, 3, 13, 3, 3},
        {kelto_api_set_loopback_cfg, kelto_api_get_loopback_cfg, 9, 13, 0, 0},
        {kelto_api_port_speed_set, kelto_api_get_port_speed_cfg, 0x102, 36, 2, 2},
        {kelto_api_set_port_learning_status, kelto_api_get_port_learning_status, 0x301, 17, 1, 1},
        {kelto_api_set_port_mac_learning_num, kelto_api_get_port_mac_learning_num, 0x12345, 38, 0x2345, 0x2345},
        {kelto_api_set_phy_admin_control, kelto_api_get_phy_admin_state, 2, 6, 1, 2},
        {kelto_api_set_phy_admin_control, kelto_api_get_phy_admin_state, 1, 6, 0, 1},
        {kelto_api_set_auto_negotiation_admin_control, kelto_api_get_auto_negotiation_admin_state, 2, 8, 1, 2},
        {kelto_api_set_ethernet_port_pause, kelto_api_get_ethernet_port_pause, 1, 5, 1, 1},
        {kelto_api_set_ethernet_port_pause, kelto_api_get_ethernet_port_pause, 7, 5, 0, 0},
    };
    // Every case writes port 2, so each read sees the value that case just set.
    for (const Case& c : cases) {
        uint32_t in = c.in;
        ASSERT_EQ(c.set(0, 2, &in), 0) << c.in;
        // Pause is the only setter here that writes the rate table; all the others write the UNI
        // port row.
        bool rate = c.set == kelto_api_set_ethernet_port_pause;
        std::vector<uint8_t> r =
            rate ? stored(MIDWARE_TABLE_UNI_PORT_RATE, row(MIDWARE_TABLE_UNI_PORT_RATE, {{4, {2}}})) : port(2);
        // Offset 38 is the only two-byte column among the cases; every other column is read as one
        // byte.
        uint32_t storedValue = c.offset == 38 ? pfLoadU16(r.data() + c.offset) : r[c.offset];
        EXPECT_EQ(storedValue, c.stored) << "offset " << c.offset << " value " << c.in;
        // Starting from 99, which no case expects, shows that the getter really wrote the output.
        uint32_t out = 99;
        ASSERT_EQ(c.get(0, 2, &out), 0);
        EXPECT_EQ(out, c.answer) << "offset " << c.offset << " value " << c.in;
    }
}

TEST_F(Eth, ReadOnlyColumnsAndOddStoredValues)
{
    seedPorts();
    // Puts a second row for port 1 with bytes set at offsets 7, 11, 12, 13 and 25, which the
    // read-only getters below read.
    put(MIDWARE_TABLE_UNI_PORT,
        row(MIDWARE_TABLE_UNI_PORT, {{4, {1}}, {7, {1}}, {11, {1}}, {12, {3}}, {13, {7}}, {25, {1}}}));
    uint32_t out = 0;
    ASSERT_EQ(kelto_api_get_ethernet_link_state(0, 1, &out), 0);
    EXPECT_EQ(out, 1u);
    ASSERT_EQ(kelto_api_get_port_speed_mode(0, 1, &out), 0);
    EXPECT_EQ(out, 1u);
    ASSERT_EQ(kelto_api_get_port_duplex_mode(0, 1, &out), 0);
    EXPECT_EQ(out, 1u);
    ASSERT_EQ(kelto_api_get_loop_detect_admin_state(0, 1, &out), 0);
    EXPECT_EQ(out, 2u);
    out = 55;
    ASSERT_EQ(kelto_api_get_loopback_cfg(0, 1, &out), 0);
    EXPECT_EQ(out, 55u) << "a stored mode 7 leaves the output as it was";

    // The VID setter and getter round-trip 100 unchanged; the auto-negotiation restart then sets
    // byte 10 of the port's row to 1.
    uint32_t vid = 100;
    ASSERT_EQ(kelto_api_set_port_vid(0, 1, &vid), 0);
    ASSERT_EQ(kelto_api_get_port_vid(0, 1, &out), 0);
    EXPECT_EQ(out, 100u);
    ASSERT_EQ(kelto_api_set_auto_negotiation_restart_auto_config(0, 1), 0);
    EXPECT_EQ(port(1)[10], 1);

    // Port 9 has no row, so the getter returns MIDWARE_ERR_NO_ENTRY and prints its exit line with
    // the return code in hex; stdout is captured to compare that line.
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_get_port_vid(0, 9, &out), MIDWARE_ERR_NO_ENTRY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Exit kelto_api_get_port_vid(), ret_code[0xffffffff]\r\n");
}

TEST_F(Eth, IsolationKeepsEveryPortAwayFromTheIsolatedOnes)
{
    seedPorts();
    uint32_t isolate = 1;
    ASSERT_EQ(kelto_api_set_port_isolation_admin(0, 1, &isolate), 0);
    // The low four bits hold bit p for port p, and 0x0ff0 stays set throughout. Isolating port 1
    // clears its own low bits and removes bit 1 from every other port, and no port lists itself,
    // so port 0 gets 0x0ffc (ports 2 and 3).
    EXPECT_EQ(forwarding(1), 0x0ff0);
    EXPECT_EQ(forwarding(0), 0x0ffc);
    EXPECT_EQ(forwarding(2), 0x0ff9);
    EXPECT_EQ(forwarding(3), 0x0ff5);

    // Isolating port 3 as well leaves port 0 with only port 2 (0x0ff4) and port 2 with only port 0
    // (0x0ff1).
    ASSERT_EQ(kelto_api_set_port_isolation_admin(0, 3, &isolate), 0);
    EXPECT_EQ(forwarding(3), 0x0ff0);
    EXPECT_EQ(forwarding(1), 0x0ff0) << "isolated ports are left alone";
    EXPECT_EQ(forwarding(0), 0x0ff4);
    EXPECT_EQ(forwarding(2), 0x0ff0 | 0x1);

    uint32_t open = 0;
    // Opening port 1 gives it ports 0 and 2 (0x0ff5) and adds bit 1 back to ports 0 and 2, while
    // port 3 stays isolated at 0x0ff0 and reads back state 1.
    ASSERT_EQ(kelto_api_set_port_isolation_admin(0, 1, &open), 0);
    EXPECT_EQ(forwarding(1), 0x0ff5) << "an opened port still keeps away from port 3";
    EXPECT_EQ(forwarding(0), 0x0ff6);
    EXPECT_EQ(forwarding(2), 0x0ff3);
    EXPECT_EQ(forwarding(3), 0x0ff0);
    uint32_t state = 0;
    ASSERT_EQ(kelto_api_get_port_isolation(0, 3, &state), 0);
    EXPECT_EQ(state, 1u);

    // A value of 2 is refused with INVALID_PARAM, and port 1's word is unchanged.
    uint32_t bad = 2;
    EXPECT_EQ(kelto_api_set_port_isolation_admin(0, 1, &bad), KELTO_API_ERR_INVALID_PARAM);
    EXPECT_EQ(forwarding(1), 0x0ff5);
}

TEST_F(Eth, StaticMacEntriesSwitchInnerFloodingAndRefuseDuplicates)
{
    seedPorts();
    // Byte 16 of a port row is the inner flooding flag, which the fixture seeds as 1.
    ASSERT_EQ(kelto_api_add_static_mac(0, 2, MAC_A), 0);
    EXPECT_EQ(port(2)[16], 0) << "the first entry switches inner flooding off on its port";
    EXPECT_EQ(port(1)[16], 1);
    // The same MAC on the same port is a duplicate: the add returns -1 and adds no entry, which
    // the count of 3 below confirms.
    EXPECT_EQ(kelto_api_add_static_mac(0, 2, MAC_A), -1);
    ASSERT_EQ(kelto_api_add_static_mac(0, 3, MAC_A), 0) << "the same MAC on another port";
    ASSERT_EQ(kelto_api_add_static_mac(0, 1, MAC_B), 0);
    // Only the first entry in the table switches flooding off. Port 3's add is the second entry,
    // so its byte 16 stays 1.
    EXPECT_EQ(port(3)[16], 1);

    kelto_static_mac_entry entries[KELTO_STATIC_MAC_MAX] = {};
    uint32_t count = 0;
    // get_all lists entries in the order they were added: ports 2, 3, then 1.
    ASSERT_EQ(kelto_api_get_all_mac(entries, &count), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(entries[0].port, 2u);
    EXPECT_EQ(entries[1].port, 3u);
    EXPECT_EQ(entries[2].port, 1u);
    EXPECT_EQ(0, std::memcmp(entries[2].mac, MAC_B, 6));

    // A delete by MAC removes the oldest matching entry first, so port 2's goes before port 3's. A
    // third delete of MAC_A finds none and returns -1.
    ASSERT_EQ(kelto_api_delete_static_mac(0, 1, MAC_A), 0) << "delete goes by MAC, whatever the port";
    ASSERT_EQ(kelto_api_get_all_mac(entries, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(entries[0].port, 3u);
    ASSERT_EQ(kelto_api_delete_static_mac(0, 1, MAC_A), 0);
    EXPECT_EQ(kelto_api_delete_static_mac(0, 1, MAC_A), -1);
    // Port 0's flag is set to 0 first, so the last delete visibly turns it on, even though it
    // names port 0 and MAC_B was on port 1. Afterwards the empty table makes get_all return -1.
    put(MIDWARE_TABLE_UNI_PORT, row(MIDWARE_TABLE_UNI_PORT, {{4, {0}}, {16, {0}}}));
    ASSERT_EQ(kelto_api_delete_static_mac(0, 0, MAC_B), 0);
    EXPECT_EQ(port(0)[16], 1) << "the last delete switches flooding on for the port it names";
    EXPECT_EQ(kelto_api_get_all_mac(entries, &count), -1);
}

TEST_F(Eth, StaticMacTableOfFullIndexesRefusesAnAdd)
{
    seedPorts();
    // Fills 255 entries with index values 0 to 254 at offset 8, the same word at offset 4 and the
    // same MAC, leaving the add no free index.
    for (uint32_t i = 0; i < 255; ++i) {
        put(MIDWARE_TABLE_STATIC_MAC,
            row(MIDWARE_TABLE_STATIC_MAC, {{4, le32(1)}, {8, le32(i)}, {12, {1, 2, 3, 4, 5, 6}}}));
    }
    std::string before = trace();
    EXPECT_EQ(kelto_api_add_static_mac(0, 2, MAC_A), -1);
    // The added trace length equals the position of its first newline plus one, so the refused add
    // logs exactly one line.
    EXPECT_EQ(trace().size() - before.size(), trace().substr(before.size()).find('\n') + 1) << "only the entry line";
    EXPECT_EQ(rows(MIDWARE_TABLE_STATIC_MAC).size(), 255u);
}

TEST_F(Eth, CirStepRules)
{
    struct Case {
        uint32_t in;
        int32_t ingressResult;
        uint32_t ingress;
        int32_t egressResult;
        uint32_t egress;
    };
    // Ingress raises anything under 64 to 64; 130 and 999 drop to 128 and 960, multiples of 64;
    // 1500 drops to 1000 and 123456 to 120000. Egress does the same except that values under 64
    // become 0. Above 1000000 both fail with their own codes and leave the output as it was.
    const Case cases[] = {
        {0, 0, 64, 0, 0},
        {63, 0, 64, 0, 0},
        {64, 0, 64, 0, 64},
        {130, 0, 128, 0, 128},
        {999, 0, 960, 0, 960},
        {1500, 0, 1000, 0, 1000},
        {100000, 0, 100000, 0, 100000},
        {123456, 0, 120000, 0, 120000},
        {1000000, 0, 1000000, 0, 1000000},
        {1000001, KELTO_API_ERR_GENERAL, 7, KELTO_ETH_ERR_EGRESS_RATE, 7},
    };
    for (const Case& c : cases) {
        // The output is reset to 7 before each call, so a failing call is seen to leave it
        // unwritten.
        uint32_t out = 7;
        EXPECT_EQ(oam_tl_eth_adjust_ingress_cir(c.in, &out), c.ingressResult) << c.in;
        EXPECT_EQ(out, c.ingress) << c.in;
        out = 7;
        EXPECT_EQ(oam_tl_eth_adjust_egress_cir(c.in, &out), c.egressResult) << c.in;
        EXPECT_EQ(out, c.egress) << c.in;
    }
}

TEST_F(Eth, PolicingAndRateLimitingRoundTrip)
{
    seedPorts();
    // The fields are enable, CIR, bucket depth and extra burst size. The CIR 1500 is stored after
    // the ingress step rule, so it reads back as 1000.
    kelto_us_policing us = {1, 1500, 20, 30};
    ASSERT_EQ(kelto_api_set_ethernet_port_up_policing(0, 1, &us), 0);
    std::vector<uint8_t> rate = stored(MIDWARE_TABLE_UNI_PORT_RATE, row(MIDWARE_TABLE_UNI_PORT_RATE, {{4, {1}}}));
    EXPECT_EQ(rate[11], 2);
    kelto_us_policing got{};
    ASSERT_EQ(kelto_api_get_ethernet_port_up_policing(0, 1, &got), 0);
    EXPECT_EQ(got.enable, 1u);
    EXPECT_EQ(got.cir, 1000u);
    EXPECT_EQ(got.bucket_depth, 20u);
    EXPECT_EQ(got.extra_burst_size, 0u) << "the extra burst size is only traced";

    // 2000000 is past the 1000000 limit of the step rule, so the set still returns 0 but the CIR
    // column is left 0.
    us = {1, 2000000, 5, 0};
    ASSERT_EQ(kelto_api_set_ethernet_port_up_policing(0, 1, &us), 0);
    ASSERT_EQ(kelto_api_get_ethernet_port_up_policing(0, 1, &got), 0);
    EXPECT_EQ(got.cir, 0u) << "a refused rate leaves the column 0";
    us.enable = 0;
    ASSERT_EQ(kelto_api_set_ethernet_port_up_policing(0, 1, &us), 0);
    ASSERT_EQ(kelto_api_get_ethernet_port_up_policing(0, 1, &got), 0);
    EXPECT_EQ(got.enable, 0u);
    EXPECT_EQ(got.bucket_depth, 5u) << "disabling writes only the enable column";

    // Downstream CIR 63 follows the egress rule and is stored as 0, while the PIR 5000 comes back
    // unchanged.
    kelto_ds_rate_limit ds = {1, 63, 5000};
    ASSERT_EQ(kelto_api_set_ethernet_port_ds_rate_limiting(0, 2, &ds), 0);
    kelto_ds_rate_limit dsGot{};
    ASSERT_EQ(kelto_api_get_ethernet_port_ds_rate_limiting(0, 2, &dsGot), 0);
    EXPECT_EQ(dsGot.enable, 1u);
    EXPECT_EQ(dsGot.cir, 0u);
    EXPECT_EQ(dsGot.pir, 5000u);
}

TEST_F(Eth, PortCountersAreDerivedForTheFirstPortsAndCopiedForTheOthers)
{
    // The block holds 34 64-bit counters with values 100 to 133, stored as the raw block of ports
    // 2 and 4.
    uint8_t block[MIDWARE_ETH_PORT_STAT_SIZE];
    for (uint32_t i = 0; i < 34; ++i) {
        pfStoreU64(block + 8 * i, 100 + i);
    }
    ASSERT_EQ(midwareAdminPutPortStat(2, block, sizeof block), MIDWARE_OK);
    ASSERT_EQ(midwareAdminPutPortStat(4, block, sizeof block), MIDWARE_OK);
    kelto_eth_port_stat stat{};
    ASSERT_EQ(kelto_api_get_eth_port_stat(0, 2, &stat), 0);
    // Port 2's counters are computed from the block. 201 equals the first two raw values, 100 and
    // 101, added; counter 1 subtracts raw values 2 and 3 from it; counter 10 is 0; counters 11 and
    // 19 equal raw values 14 and 17.
    EXPECT_EQ(stat.counters[0], 201u);
    EXPECT_EQ(stat.counters[1], uint64_t{201} - 102 - 103);
    EXPECT_EQ(stat.counters[4], 128u);
    EXPECT_EQ(stat.counters[10], 0u);
    EXPECT_EQ(stat.counters[11], 114u);
    EXPECT_EQ(stat.counters[12], uint64_t{114} - 116 - 115) << "u64 arithmetic wraps as the platform's counters do";
    EXPECT_EQ(stat.counters[19], 117u);
    // Operation 1 on port 4 copies all raw counters in order; a following read with operation 0
    // returns them cleared.
    stat.operation = 1;
    ASSERT_EQ(kelto_api_get_eth_port_stat(0, 4, &stat), 0);
    for (size_t i = 0; i < KELTO_ETH_COUNTERS; ++i) {
        EXPECT_EQ(stat.counters[i], 100 + i);
    }
    stat.operation = 0;
    ASSERT_EQ(kelto_api_get_eth_port_stat(0, 4, &stat), 0);
    EXPECT_EQ(stat.counters[0], 0u) << "cleared";
    // Port 7 and a null record both fail with -1.
    EXPECT_EQ(kelto_api_get_eth_port_stat(0, 7, &stat), -1);
    EXPECT_EQ(kelto_api_get_eth_port_stat(0, 1, nullptr), -1);
}

TEST_F(Eth, TechnologyAbilitiesAddTwoCodesForPortOne)
{
    // The ability record holds a count in byte 0 followed by 32-bit codes from byte 1. Port 1
    // lists 6 codes with 402 sixth, and the extended getter for port 2 lists 9 with 8029 eighth.
    kelto_technology_ability ability{};
    ASSERT_EQ(kelto_api_get_auto_negotiation_local_technology_ability(0, 1, &ability), 0);
    EXPECT_EQ(ability.bytes[0], 6);
    EXPECT_EQ(pfLoadU32(ability.bytes + 1 + 4 * 5), 402u);
    ASSERT_EQ(kelto_eth_get_technology_ability_ext(0, 2, &ability), 0);
    EXPECT_EQ(ability.bytes[0], 9);
    EXPECT_EQ(pfLoadU32(ability.bytes + 1 + 4 * 7), 8029u);
}

}  // namespace
