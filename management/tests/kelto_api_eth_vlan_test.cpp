/*
 * Tests the VLAN, classification and multicast handlers on the KeltoDevStore store: port VID
 * membership rows keyed by VID, VLAN mode writes to port and VLAN rows, classification rule
 * checks, and multicast records and switches. Some handlers keep state inside the process rather
 * than in tables, so cases check both stored rows and the values read back. Failures forced with
 * midwareAdminInject show which calls reach a table.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_api_eth_vlan.h"
#include "management/tests/kelto_dev_fixture.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

using EthVlan = KeltoDevStore;

// Key row of the port VID table: 16 zero bytes with the VID as a 32-bit word at offset 4. The
// cases read the untagged port bitmap at offset 8 and a second bitmap at offset 12.
std::vector<uint8_t> vidRow(uint32_t vid)
{
    std::vector<uint8_t> r(16, 0);
    pfStoreU32(r.data() + 4, vid);
    return r;
}

TEST_F(EthVlan, AddingAVidCreatesOrMovesThePortsMembership)
{
    // Type 1 adds a port as untagged using bit p-1 for port p, so port 3 sets 0x4.
    ASSERT_EQ(oam_tl_eth_add_port_vid(3, 100, 1), 0);
    std::vector<uint8_t> r = stored(MIDWARE_TABLE_UNI_PORT_VID, vidRow(100));
    EXPECT_EQ(pfLoadU32(r.data() + 8), 0x4u) << "untagged bitmap";
    EXPECT_EQ(pfLoadU32(r.data() + 12), 0u);

    ASSERT_EQ(oam_tl_eth_add_port_vid(1, 100, 1), 0);
    // Re-adding port 3 with type 0 moves its bit from the untagged word to the word at offset 12
    // and leaves port 1's 0x1 alone; type 5 adds no row.
    ASSERT_EQ(oam_tl_eth_add_port_vid(3, 100, 0), 0);
    r = stored(MIDWARE_TABLE_UNI_PORT_VID, vidRow(100));
    EXPECT_EQ(pfLoadU32(r.data() + 8), 0x1u);
    EXPECT_EQ(pfLoadU32(r.data() + 12), 0x4u);
    EXPECT_EQ(oam_tl_eth_add_port_vid(3, 200, 5), 0);
    EXPECT_EQ(rows(MIDWARE_TABLE_UNI_PORT_VID).size(), 1u) << "another type does nothing";

    // The delete clears port 3's bit and keeps the row, which port 1 still belongs to.
    ASSERT_EQ(oam_tl_eth_del_port_vid(3, 100), 0);
    r = stored(MIDWARE_TABLE_UNI_PORT_VID, vidRow(100));
    EXPECT_EQ(pfLoadU32(r.data() + 8), 0x1u);
    EXPECT_EQ(pfLoadU32(r.data() + 12), 0u);

    // VIDs 4096 and 0 are refused before any table call, so the -9 injected failure is still
    // pending and the next valid delete returns a general error.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_UNI_PORT_VID, -9), MIDWARE_OK);
    EXPECT_EQ(oam_tl_eth_del_port_vid(3, 4096), KELTO_API_ERR_INVALID_PARAM);
    EXPECT_EQ(oam_tl_eth_del_port_vid(3, 0), KELTO_API_ERR_INVALID_PARAM);
    testing::internal::CaptureStdout();
    EXPECT_EQ(oam_tl_eth_del_port_vid(3, 100), KELTO_API_ERR_GENERAL) << "the injected failure was still waiting";
    testing::internal::GetCapturedStdout();
}

TEST_F(EthVlan, VlanModesSetAttributesAndSaveTheirVids)
{
    put(MIDWARE_TABLE_UNI_PORT, row(MIDWARE_TABLE_UNI_PORT, {{4, {2}}}));
    put(MIDWARE_TABLE_UNI_PORT_VLAN, row(MIDWARE_TABLE_UNI_PORT_VLAN, {{4, {2}}}));
    kelto_vlan_mode record{};
    record.default_vid = 0x1064;  // VID 100 with a priority above it
    record.count = 2;
    record.vids[0] = 300;
    record.vids[1] = 301;
    uint32_t mode = 1;
    // Mode 1 writes bytes 21 to 23 of the port row as 1, 0, 1. It also adds port 2 untagged (bit
    // 0x2) to VID 100, the low 12 bits of 0x1064.
    ASSERT_EQ(oam_tl_eth_set_port_vlan_mode(0, 2, &mode, &record), 0);
    std::vector<uint8_t> port = stored(MIDWARE_TABLE_UNI_PORT, row(MIDWARE_TABLE_UNI_PORT, {{4, {2}}}));
    EXPECT_EQ(port[21], 1);
    EXPECT_EQ(port[22], 0);
    EXPECT_EQ(port[23], 1);
    EXPECT_EQ(pfLoadU32(stored(MIDWARE_TABLE_UNI_PORT_VID, vidRow(100)).data() + 8), 0x2u);

    record.mode = 4;
    // Saving writes the mode at byte 5, the count as 16 bits at byte 6, the whole default word
    // 0x1064 at byte 8 and the VIDs as 32-bit words from byte 12, so vids[1] lands at byte 16.
    ASSERT_EQ(oam_tl_eth_save_vlan_modes(0, 2, &record), 0);
    std::vector<uint8_t> vlan = stored(MIDWARE_TABLE_UNI_PORT_VLAN, row(MIDWARE_TABLE_UNI_PORT_VLAN, {{4, {2}}}));
    EXPECT_EQ(vlan[5], 4);
    EXPECT_EQ(pfLoadU16(vlan.data() + 6), 2u);
    EXPECT_EQ(pfLoadU32(vlan.data() + 8), 0x1064u);
    EXPECT_EQ(pfLoadU32(vlan.data() + 16), 301u);

    // A count of 200 is cut to KELTO_VLAN_MODE_VIDS before it is stored.
    record.count = 200;
    ASSERT_EQ(oam_tl_eth_save_vlan_modes(0, 2, &record), 0);
    vlan = stored(MIDWARE_TABLE_UNI_PORT_VLAN, row(MIDWARE_TABLE_UNI_PORT_VLAN, {{4, {2}}}));
    EXPECT_EQ(pfLoadU16(vlan.data() + 6), KELTO_VLAN_MODE_VIDS) << "a count past the record is cut";
}

TEST_F(EthVlan, ClassificationChecksPrecedenceAndOnlyDeleteListClears)
{
    // Each rule starts with a 32-bit word and has its precedence at byte 4. Rules 0 and 5 get
    // precedences 3 and 8, which operation 1 accepts.
    kelto_classification record{};
    pfStoreU32(record.rules[0], 1);
    record.rules[0][4] = 3;
    pfStoreU32(record.rules[5], 1);
    record.rules[5][4] = 8;
    record.operation = 1;
    EXPECT_EQ(kelto_api_set_classification_and_marking(0, 1, &record), 0);
    // Precedence 9 fails with RULE_LIMIT and 0 with INVALID_PARAM; each call prints an exit line,
    // which is captured from stdout.
    record.rules[5][4] = 9;
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_set_classification_and_marking(0, 1, &record), KELTO_API_ERR_RULE_LIMIT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Exit kelto_api_set_classification_and_marking(), ret_code[0xffffbd85]\r\n");
    record.rules[5][4] = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_set_classification_and_marking(0, 1, &record), KELTO_API_ERR_INVALID_PARAM);
    testing::internal::GetCapturedStdout();
    record.rules[5][4] = 2;
    // Operation 2 clears the stored list. The getter then writes zeros over the 0x77 fill,
    // including the rule bytes and the operation.
    record.operation = 2;
    EXPECT_EQ(kelto_api_set_classification_and_marking(0, 1, &record), 0);
    kelto_classification out;
    std::memset(&out, 0x77, sizeof out);
    ASSERT_EQ(kelto_api_get_classification_and_marking(0, 1, &out), 0);
    EXPECT_EQ(out.rules[0][0], 0);
    EXPECT_EQ(out.operation, 0u);
    testing::internal::CaptureStdout();
    // A port number equal to KELTO_ETH_STATE_PORTS is refused.
    EXPECT_EQ(kelto_api_get_classification_and_marking(0, KELTO_ETH_STATE_PORTS, &out), KELTO_API_ERR_INVALID_PARAM);
    testing::internal::GetCapturedStdout();
}

TEST_F(EthVlan, MulticastVlanAndTagRecordsLiveInTheProcess)
{
    kelto_multicast_vlan record;
    std::memset(&record, 0x5a, sizeof record);
    // With operation 3, the setter writes into the record, replacing the 0x5a fill of its first 69
    // bytes with zeros.
    pfStoreU32(record.bytes, 3);
    ASSERT_EQ(kelto_api_set_multicast_vlan(0, 4, &record), 0);
    EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + 69), std::vector<uint8_t>(69, 0))
        << "a port never cleared lists zeros";
    pfStoreU32(record.bytes, 1);
    ASSERT_EQ(kelto_api_set_multicast_vlan(0, 4, &record), 0);

    kelto_multicast_tag tag{};
    // The tag record has a 32-bit word at byte 0, 16-bit VIDs at bytes 4 and 6 and a flag at byte
    // 132. Port 4 returns it byte for byte, while port 5, never set, reads back flag 0.
    pfStoreU32(tag.bytes, 2);
    tag.bytes[132] = 1;
    pfStoreU16(tag.bytes + 4, 100);
    pfStoreU16(tag.bytes + 6, 200);
    ASSERT_EQ(kelto_api_set_multicast_tag_strip(0, 4, &tag), 0);
    kelto_multicast_tag back{};
    ASSERT_EQ(kelto_api_get_multicast_tag_strip(0, 4, &back), 0);
    EXPECT_EQ(0, std::memcmp(&back, &tag, sizeof tag));
    ASSERT_EQ(kelto_api_get_multicast_tag_strip(0, 5, &back), 0);
    EXPECT_EQ(back.bytes[132], 0);

    // Control type 3 is accepted and 4 is refused. The built list then starts with the word 3 and
    // has 0 at byte 1928 where the 0x33 fill was.
    uint32_t control = 3;
    EXPECT_EQ(kelto_mc_ctrl_check_type(&control), 0);
    control = 4;
    EXPECT_EQ(kelto_mc_ctrl_check_type(&control), KELTO_API_ERR_INVALID_PARAM);
    kelto_mc_ctrl_list list;
    std::memset(&list, 0x33, sizeof list);
    ASSERT_EQ(kelto_mc_ctrl_build_list(&list), 0);
    EXPECT_EQ(pfLoadU32(list.bytes), 3u);
    EXPECT_EQ(pfLoadU16(list.bytes + 1928), 0u);
}

TEST_F(EthVlan, ProtocolAndFastLeaveSetsSkipTheTableWhenNothingChanges)
{
    // The API keeps the protocol and fast leave state it last set for the
    // process's life: they are put back to the first ones, which the start
    // of this case takes as unchanged, for a later run in the same process.
    struct PutBack {
        ~PutBack()
        {
            uint32_t first = 0;
            EXPECT_EQ(kelto_api_set_multicast_switch(&first), 0);
            first = 2;
            EXPECT_EQ(kelto_api_set_fast_leave_admin_control(&first), 0);
        }
    } putBack;
    // No control row: any table call would fail.
    uint32_t value = 0;
    // Both values equal the kept state, so the calls return 0 without reaching the absent control
    // row.
    EXPECT_EQ(kelto_api_set_multicast_switch(&value), 0);
    value = 2;
    EXPECT_EQ(kelto_api_set_fast_leave_admin_control(&value), 0);

    // With a control row in place, changing both values to 1 writes them, and both read back as 1.
    put(MIDWARE_TABLE_MULTICAST_CONTROL, row(MIDWARE_TABLE_MULTICAST_CONTROL, {{11, {0x3f}}}));
    value = 1;
    ASSERT_EQ(kelto_api_set_multicast_switch(&value), 0);
    value = 1;
    ASSERT_EQ(kelto_api_set_fast_leave_admin_control(&value), 0);
    value = 9;
    ASSERT_EQ(kelto_api_get_multicast_switch(&value), 0);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(kelto_api_get_fast_leave_admin_state(&value), 0);
    EXPECT_EQ(value, 1u);
    // The injected -9 waits on the control table. The unchanged set skips it; the first ability
    // read below consumes it, and the second then succeeds.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_MULTICAST_CONTROL, -9), MIDWARE_OK);
    value = 1;
    EXPECT_EQ(kelto_api_set_multicast_switch(&value), 0) << "same as before: the injected failure stays unused";

    kelto_fast_leave_ability ability{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_get_fast_leave_ability(&ability), -9);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(kelto_api_get_fast_leave_ability(&ability), 0);
    // The ability record is a 16-bit count followed by 32-bit codes from byte 2: six codes, 0, 1,
    // 16, 17, 2 and 3.
    EXPECT_EQ(pfLoadU16(ability.bytes), 6u);
    const uint32_t codes[6] = {0, 1, 16, 17, 2, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pfLoadU32(ability.bytes + 2 + 4 * i), codes[i]);
    }

    // The group number row is keyed by the port byte at offset 4; 64 groups round-trip for port 3.
    put(MIDWARE_TABLE_MULTICAST_GROUP_NUM, row(MIDWARE_TABLE_MULTICAST_GROUP_NUM, {{4, {3, 0}}}));
    uint8_t groups = 64;
    ASSERT_EQ(kelto_api_set_multicast_group_num(0, 3, &groups), 0);
    groups = 0;
    ASSERT_EQ(kelto_api_get_multicast_group_num(0, 3, &groups), 0);
    EXPECT_EQ(groups, 64);
}

}  // namespace
