/*
 * Tests for the VoIP signalling calls: profile-level SIP and H.248 settings and their per-line
 * tables. Each test seeds a row with keyed, calls a setter with a chosen bitmap, and checks the
 * stored mask word and columns, or reads the row back through the getter. The checks show that
 * bitmap bits map to mask bits with varying shifts, how bytes are widened or narrowed, which
 * struct parts the getters leave alone, and that the line password is masked in the trace.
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

using VoipSignal = KeltoDevStore;

// Short names for the four tables; the line tables take three keys and the profile tables two.
constexpr int32_t SIP = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_SIP;
constexpr int32_t LINE_SIP = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_SIP;
constexpr int32_t H248 = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_H248;
constexpr int32_t LINE_H248 = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_H248;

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

TEST_F(VoipSignal, SipSettingsMapTheirBitmapBitsToTheirColumns)
{
    kelto_voip_sip_cfg in{};
    std::snprintf(in.ProxyServIp, sizeof in.ProxyServIp, "proxy.example");
    in.UserAgentTransport = 2;
    in.closing_on_off = 1;
    in.SessionUpdateTimer = 1800;
    struct Case {
        uint32_t bitmap;
        uint32_t mask;
    };
    // Each case pairs a bitmap bit with its expected mask. Bit 26 gives 0x40000000 (four places
    // up), bit 18 gives 0x100000 and bit 0 gives 0x4 (two up), so no single shift applies.
    for (const Case& c : {Case{1u << 26, 0x40000000}, Case{1u << 18, 0x100000}, Case{1u << 0, 0x4}}) {
        put(SIP, keyed(SIP, {1, 1}));
        ASSERT_EQ(kelto_api_set_service_profile_sip_cfg(1, 1, &in, c.bitmap), 0);
        std::vector<uint8_t> r = stored(SIP, keyed(SIP, {1, 1}));
        EXPECT_EQ(pfLoadU32(r.data()), c.mask) << c.bitmap;
        // Every case checks all three columns. Only the case's own column is nonzero:
        // closing_on_off at 1968, UserAgentTransport as 16 bits at 1826, and the proxy text at 12.
        EXPECT_EQ(pfLoadU32(r.data() + 1968), c.bitmap == 1u << 26 ? 1u : 0u);
        EXPECT_EQ(pfLoadU16(r.data() + 1826), c.bitmap == 1u << 18 ? 2u : 0u);
        EXPECT_EQ(r[12], c.bitmap == 1 ? 'p' : 0);
    }

    // Two 56-byte blocks at 1856 and 1912 are filled with distinct patterns, along with the 16-bit
    // port at 268 and the 16-bit transport at 270.
    std::vector<uint8_t> r = keyed(SIP, {1, 1});
    std::memset(r.data() + 1856, 0xa5, 56);
    std::memset(r.data() + 1912, 0x5a, 56);
    pfStoreU16(r.data() + 268, 5060);
    pfStoreU16(r.data() + 270, 0x0103);
    put(SIP, r);
    kelto_voip_sip_cfg out{};
    ASSERT_EQ(kelto_api_get_service_profile_sip_cfg(1, 1, &out, 0), 0);
    EXPECT_EQ(out.ProxyServComPortNo, 5060);
    // The transport column holds 0x0103, and only its low byte, 3, is returned.
    EXPECT_EQ(out.ProxyServerTransport, 3) << "the transport's low byte";
    EXPECT_EQ(out.extension_1[55], 0xa5) << "the extension blocks are read although no set writes them";
    EXPECT_EQ(out.extension_2[0], 0x5a);
}

TEST_F(VoipSignal, LineSipKeepsWhatTheRowDoesNotCarryAndNeverTracesThePassword)
{
    put(LINE_SIP, keyed(LINE_SIP, {1, 1, 2}));
    kelto_voip_line_sip in{};
    std::snprintf(in.SIPUserName, sizeof in.SIPUserName, "2001");
    std::snprintf(in.SIPUserPassword, sizeof in.SIPUserPassword, "sip-secret-2001");
    std::snprintf(in.id, sizeof in.id, "user-2001");
    ASSERT_EQ(kelto_api_set_service_profile_line_sip(1, 1, 2, &in, 0x7), 0);

    // The struct is filled with 0x44 beforehand, so fields the getter does not write (leading,
    // protocol) keep that byte.
    kelto_voip_line_sip out;
    std::memset(&out, 0x44, sizeof out);
    ASSERT_EQ(kelto_api_get_service_profile_line_sip(1, 1, 2, &out), 0);
    EXPECT_STREQ(out.SIPUserName, "2001");
    EXPECT_STREQ(out.SIPUserPassword, "sip-secret-2001");
    EXPECT_STREQ(out.id, "user-2001");
    EXPECT_EQ(out.leading[0], 0x44);
    EXPECT_EQ(out.protocol, 0x44);
    std::string log = trace();
    // The password is stored and returned intact, but the trace prints it as asterisks while the
    // user name appears in clear.
    EXPECT_EQ(log.find("sip-secret-2001"), std::string::npos);
    EXPECT_NE(log.find("IN SIPUserName[2001]"), std::string::npos);
    EXPECT_NE(log.find("SIPUserPassword[******]"), std::string::npos);
}

TEST_F(VoipSignal, H248SettingsWidenTheMandatoryRegisterByte)
{
    put(H248, keyed(H248, {1, 1}));
    kelto_voip_h248_cfg in{};
    in.MandatoryRegister = 1;
    in.MGCPort = 2944;
    std::snprintf(in.MGC, sizeof in.MGC, "mgc.example");
    // Bit 25 becomes mask 0x8000000. The one-byte MandatoryRegister is widened to a 32-bit column
    // at offset 732, and the port column at 268 stays 0.
    ASSERT_EQ(kelto_api_set_service_profile_h248_cfg(1, 1, &in, 1u << 25), 0);
    std::vector<uint8_t> r = stored(H248, keyed(H248, {1, 1}));
    EXPECT_EQ(pfLoadU32(r.data()), 0x8000000u);
    EXPECT_EQ(pfLoadU32(r.data() + 732), 1u);
    EXPECT_EQ(pfLoadU32(r.data() + 268), 0u);
    // Bitmap 0x3 writes MGC and MGCPort, which then read back alongside the earlier register
    // value.
    ASSERT_EQ(kelto_api_set_service_profile_h248_cfg(1, 1, &in, 0x3), 0);
    kelto_voip_h248_cfg out{};
    ASSERT_EQ(kelto_api_get_service_profile_h248_cfg(1, 1, &out, 0), 0);
    EXPECT_STREQ(out.MGC, "mgc.example");
    EXPECT_EQ(out.MGCPort, 2944u);
    EXPECT_EQ(out.MandatoryRegister, 1);

    put(LINE_H248, keyed(LINE_H248, {1, 1, 1}));
    kelto_voip_line_h248 text{};
    std::snprintf(text.text, sizeof text.text, "A0");
    ASSERT_EQ(kelto_api_set_service_profile_line_h248(1, 1, 1, &text, 1), 0);
    kelto_voip_line_h248 back{};
    ASSERT_EQ(kelto_api_get_service_profile_line_h248(1, 1, 1, &back), 0);
    EXPECT_STREQ(back.text, "A0");
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_get_service_profile_line_h248(1, 1, 2, &back), MIDWARE_ERR_NO_ENTRY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Exit kelto_api_get_service_profile_line_h248(), ret_code[0xffffffff]\r\n");
}

}  // namespace
