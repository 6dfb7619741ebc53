/*
 * Tests for the VoIP service-level calls: physical interfaces and their line tests, SIP/H.248
 * status, volume, advanced, protocol and server-management settings. Each test seeds rows into the
 * development midware store with put, calls a kelto_api getter or setter, and then checks the row
 * with stored or the trace log. The checks cover which mask word a setter sends, which column each
 * field lands in, how wide values are narrowed, and how a failing table read is reported. Rows
 * come from keyed, so every seeded row has the table's schema size.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_api_voip.h"
#include "management/tests/kelto_dev_fixture.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

using VoipGlobal = KeltoDevStore;

// Builds a zero-filled row of the schema's row size for the table. The first four bytes stay zero;
// the tests later read that word back as the mask a setter sent. Each key is stored as a 32-bit
// value from offset 4 upward, so {1, 7, 42} fills offsets 4, 8 and 12.
std::vector<uint8_t> keyed(int32_t table, std::initializer_list<uint32_t> keys)
{
    std::vector<uint8_t> r(midwareSchemaFind(table)->rowSize, 0);
    size_t at = 4;
    for (uint32_t k : keys) {
        pfStoreU32(r.data() + at, k);
        at += 4;
    }
    return r;
}

// The store holds one interface, yet the list call writes both slots of each output array and
// zeroes slot 1. The 9s placed there beforehand show that, and they also show that callers need
// arrays of at least two entries.
TEST_F(VoipGlobal, InterfaceListWritesBothEntriesWhateverTheCount)
{
    constexpr int32_t T = MIDWARE_TABLE_VOICESERVICE_PHYINTERFACE;
    put(T, keyed(T, {1, 7, 42}));
    uint32_t services[2] = {9, 9};
    uint32_t ids[2] = {9, 9};
    uint32_t count = 0;
    ASSERT_EQ(kelto_api_get_all_service_phyinterface_index(services, ids, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(services[0], 1u);
    EXPECT_EQ(ids[0], 7u);
    EXPECT_EQ(services[1], 0u);
    EXPECT_EQ(ids[1], 0u);

    kelto_voip_phyinterface phy{};
    ASSERT_EQ(kelto_api_get_service_phyinterface(1, 7, &phy, 0), 0);
    // The third value of the seeded row, at offset 12, comes back as interfaceid; the set then
    // rewrites it under the same key (1, 7).
    EXPECT_EQ(phy.interfaceid, 42u);
    phy.interfaceid = 43;
    ASSERT_EQ(kelto_api_set_service_phyinterface(1, 7, &phy, 1), 0);
    ASSERT_EQ(kelto_api_get_service_phyinterface(1, 7, &phy, 0), 0);
    EXPECT_EQ(phy.interfaceid, 43u);
}

TEST_F(VoipGlobal, LineTestSelectorGoesOutAsZero)
{
    constexpr int32_t T = MIDWARE_TABLE_VOICESERVICE_PHYINTERFACE_TESTS;
    // Seeded offsets: 12 holds 5, 16 holds 77 and 20 holds 0x101.
    put(T, keyed(T, {1, 1, 5, 77, 0x101}));
    kelto_voip_phyinterface_test in{};
    std::snprintf(in.test_selector, sizeof in.test_selector, "selector");
    in.TestState = 3;
    // Bitmap bit 1 sends mask 0x8. The selector column at offset 16 is overwritten with 0 even
    // though the input holds text. TestState at offset 12 keeps 5, so the 3 set in the input is
    // not written.
    ASSERT_EQ(kelto_api_set_service_phyinterface_test(1, 1, &in, 1u << 1), 0);
    std::vector<uint8_t> r = stored(T, keyed(T, {1, 1}));
    EXPECT_EQ(pfLoadU32(r.data()), 0x8u);
    EXPECT_EQ(pfLoadU32(r.data() + 16), 0u);
    EXPECT_EQ(pfLoadU32(r.data() + 12), 5u);
    kelto_voip_phyinterface_test out{};
    ASSERT_EQ(kelto_api_get_service_phyinterface_test(1, 1, &out, 0), 0);
    // PhoneConnectivity is taken from the low byte of 0x101 at offset 20, which gives 1.
    EXPECT_EQ(out.PhoneConnectivity, 1) << "the low byte";
    EXPECT_EQ(out.TestState, 5u);
    EXPECT_EQ(out.test_selector[0], 0) << "the text is never copied";
}

TEST_F(VoipGlobal, StatusIsReadByTheRecordsKey)
{
    constexpr int32_t T = MIDWARE_TABLE_SIP_H248_STATUS;
    // Two rows whose first key is 1 and 2. The getter picks the row by status.key, so key 2 yields
    // status[0..3] = 20..23.
    put(T, keyed(T, {1, 10, 11, 12, 13}));
    put(T, keyed(T, {2, 20, 21, 22, 23}));
    kelto_voip_status status{};
    status.key = 2;
    ASSERT_EQ(kelto_api_get_sip_h248_status_info(&status), 0);
    EXPECT_EQ(status.key, 2u);
    EXPECT_EQ(status.status[0], 20u);
    EXPECT_EQ(status.status[3], 23u);
    EXPECT_EQ(kelto_api_set_sip_h248_status_info(&status), 0);
}

TEST_F(VoipGlobal, GlobalSettingsKeepTheirOrderAndMasks)
{
    put(MIDWARE_TABLE_SIP_H248_VOLUME, keyed(MIDWARE_TABLE_SIP_H248_VOLUME, {}));
    kelto_voip_volume volume = {5, 7};
    // Bitmap 3 selects both fields and sends mask 0x6, so each selected field's mask bit sits one
    // place above its bitmap bit. 5 lands at offset 8 and 7 at offset 12.
    ASSERT_EQ(kelto_api_set_sip_h248_volume(&volume, 3), 0);
    std::vector<uint8_t> r = stored(MIDWARE_TABLE_SIP_H248_VOLUME, keyed(MIDWARE_TABLE_SIP_H248_VOLUME, {}));
    EXPECT_EQ(pfLoadU32(r.data()), 0x6u);
    EXPECT_EQ(pfLoadU32(r.data() + 8), 5u);
    EXPECT_EQ(pfLoadU32(r.data() + 12), 7u);
    std::string log = trace();
    // The trace logs volInput (7) before volOutput (5), which is the reverse of the order the
    // initializer gives them.
    EXPECT_LT(log.find("IN volInput[7]"), log.find("IN volOutput[5]"));

    put(MIDWARE_TABLE_SIP_H248_ADVANCED, keyed(MIDWARE_TABLE_SIP_H248_ADVANCED, {}));
    kelto_voip_advanced_cfg advanced{};
    advanced.lontTime = 900;
    advanced.faxSdp = 1;
    // Bitmap bit 13 becomes mask 0x4000. lontTime lands at offset 60, and faxSdp is not sent, so
    // offset 8 stays 0.
    ASSERT_EQ(kelto_api_set_sip_h248_advanced_cfg(&advanced, 1u << 13), 0);
    r = stored(MIDWARE_TABLE_SIP_H248_ADVANCED, keyed(MIDWARE_TABLE_SIP_H248_ADVANCED, {}));
    EXPECT_EQ(pfLoadU32(r.data()), 0x4000u);
    EXPECT_EQ(pfLoadU32(r.data() + 60), 900u);
    EXPECT_EQ(pfLoadU32(r.data() + 8), 0u);

    put(MIDWARE_TABLE_SIP_H248_PROTOCOL, keyed(MIDWARE_TABLE_SIP_H248_PROTOCOL, {}));
    kelto_voip_protocol_cfg protocol{};
    std::snprintf(protocol.dns, sizeof protocol.dns, "10.0.0.53");
    protocol.mediaPort = 5004;
    ASSERT_EQ(kelto_api_set_sip_h248_protocol_cfg(&protocol, 0x11), 0);
    kelto_voip_protocol_cfg protocolBack{};
    ASSERT_EQ(kelto_api_get_sip_h248_protocol_cfg(&protocolBack), 0);
    EXPECT_STREQ(protocolBack.dns, "10.0.0.53");
    EXPECT_EQ(protocolBack.mediaPort, 5004u);

    put(MIDWARE_TABLE_SIP_H248_SERVERMANAGEMENT, keyed(MIDWARE_TABLE_SIP_H248_SERVERMANAGEMENT, {}));
    kelto_voip_servermanagement management = {1, 2};
    // Bitmap 0x2 writes only protocol; restart was given as 1 but reads back 0.
    ASSERT_EQ(kelto_api_set_sip_h248_servermanagement(&management, 0x2), 0);
    kelto_voip_servermanagement managementBack{};
    ASSERT_EQ(kelto_api_get_sip_h248_servermanagement(&managementBack), 0);
    EXPECT_EQ(managementBack.restart, 0u);
    EXPECT_EQ(managementBack.protocol, 2u);

    kelto_voip_volume untouched = {9, 9};
    testing::internal::CaptureStdout();
    // The injected -9 makes the next access to the volume table fail. The getter returns that
    // code, prints -9 as the 32-bit hex 0xfffffff7 on its Exit line, and leaves the caller's
    // struct untouched.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_SIP_H248_VOLUME, -9), MIDWARE_OK);
    EXPECT_EQ(kelto_api_get_sip_h248_volume(&untouched), -9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Exit kelto_api_get_sip_h248_volume(), ret_code[0xfffffff7]\r\n");
    EXPECT_EQ(untouched.volInput, 9u);
}

}  // namespace
