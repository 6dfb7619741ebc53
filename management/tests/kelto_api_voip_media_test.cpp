/*
 * Tests for the per-profile media calls: numbering plan, IAD diagnostics, T.38 fax, RTP and G.711
 * fax. Each test seeds a profile row for service 1, profile 1 with profileRow and calls a setter
 * with a chosen bitmap. It then checks the stored mask word at offset 0 and the column offsets, or
 * reads the row back through the matching getter. The checks show which fields each setter can
 * write, where values are narrowed to 16 bits or a byte, and where a bitmap is ignored.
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

using VoipMedia = KeltoDevStore;

// Zero-filled row of the schema's size, with service 1 at offset 4 and profile 1 at offset 8.
std::vector<uint8_t> profileRow(int32_t table)
{
    std::vector<uint8_t> r(midwareSchemaFind(table)->rowSize, 0);
    pfStoreU32(r.data() + 4, 1);
    pfStoreU32(r.data() + 8, 1);
    return r;
}

TEST_F(VoipMedia, NumberingPlanSetCannotWriteTheLengthOrExtension)
{
    constexpr int32_t T = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_NUMBERINGPLAN;
    put(T, profileRow(T));
    kelto_voip_numbering_plan in{};
    in.conversion = 3;
    in.numLength = 11;
    in.extension[0] = 9;
    // Bitmap bit 3 sends mask 0x20 and writes conversion at offset 1052, while numLength at 1056
    // stays 0.
    ASSERT_EQ(kelto_api_set_service_profile_numberingplan(1, 1, &in, 1u << 3), 0);
    std::vector<uint8_t> r = stored(T, profileRow(T));
    EXPECT_EQ(pfLoadU32(r.data()), 0x20u);
    EXPECT_EQ(pfLoadU32(r.data() + 1052), 3u);
    EXPECT_EQ(pfLoadU32(r.data() + 1056), 0u);
    // With every bitmap bit set, the mask is only 0x3c, so numLength (1056) and extension (1060)
    // are never written by the setter.
    ASSERT_EQ(kelto_api_set_service_profile_numberingplan(1, 1, &in, 0xffffffff), 0);
    r = stored(T, profileRow(T));
    EXPECT_EQ(pfLoadU32(r.data()), 0x3cu);
    EXPECT_EQ(r[1060], 0);

    // A row is seeded directly to show that the getter reads every column, including the two that
    // the setter cannot write.
    r = profileRow(T);
    std::memcpy(r.data() + 12, "1xx", 3);
    std::memcpy(r.data() + 1036, "0123456789", 10);
    pfStoreU32(r.data() + 1056, 8);
    r[1060] = 7;
    put(T, r);
    kelto_voip_numbering_plan out{};
    ASSERT_EQ(kelto_api_get_service_profile_numberingplan(1, 1, &out, 0), 0);
    EXPECT_STREQ(out.NumPlan, "1xx");
    // The prefix fills all 10 bytes with no terminator inside them, so it is compared by length.
    EXPECT_EQ(std::string(out.NumPrefix, 10), "0123456789");
    EXPECT_EQ(out.numLength, 8u);
    EXPECT_EQ(out.extension[0], 7);
}

TEST_F(VoipMedia, IadDiagnosticsSetSendsAllFourValuesWithMaskZero)
{
    constexpr int32_t T = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS;
    // Both bitmap 0 and bitmap 0x5 produce a stored mask of 0.
    for (uint32_t bitmap : {0u, 0x5u}) {
        put(T, profileRow(T));
        kelto_voip_iad_diagnostic in = {1, 2, 3, 4};
        ASSERT_EQ(kelto_api_set_service_profile_iad_diagnostic(1, 1, &in, bitmap), 0);
        std::vector<uint8_t> r = stored(T, profileRow(T));
        EXPECT_EQ(pfLoadU32(r.data()), 0u);
    }
    std::vector<uint8_t> r = profileRow(T);
    // Four 32-bit columns from offset 12, valued 10 to 13; the first maps to IADDiagnosticsState
    // and the last to Reason, which the getter also traces.
    for (uint32_t i = 0; i < 4; ++i) {
        pfStoreU32(r.data() + 12 + 4 * i, 10 + i);
    }
    put(T, r);
    kelto_voip_iad_diagnostic out{};
    ASSERT_EQ(kelto_api_get_service_profile_iad_diagnostic(1, 1, &out, 0), 0);
    EXPECT_EQ(out.IADDiagnosticsState, 10u);
    EXPECT_EQ(out.Reason, 13u);
    EXPECT_NE(trace().find("Reason[13]"), std::string::npos);
}

TEST_F(VoipMedia, FaxRtpAndG711Columns)
{
    constexpr int32_t FAX = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_FAXT38;
    constexpr int32_t RTP = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_RTP;
    constexpr int32_t G711 = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_G711FAX;
    put(FAX, profileRow(FAX));
    kelto_voip_fax_t38 fax = {1, 2, 0x1234};
    // Bit 2 becomes mask 0x10. The third field is written as 16 bits at offset 14, and byte 12
    // stays 0.
    ASSERT_EQ(kelto_api_set_service_profile_fax_t38(1, 1, &fax, 1u << 2), 0);
    std::vector<uint8_t> r = stored(FAX, profileRow(FAX));
    EXPECT_EQ(pfLoadU32(r.data()), 0x10u);
    EXPECT_EQ(pfLoadU16(r.data() + 14), 0x1234u);
    EXPECT_EQ(r[12], 0);

    put(RTP, profileRow(RTP));
    kelto_voip_rtp rtp = {100, 5, 46};
    // Bitmap 0x6 writes the second and third fields, so VLANIDMark reads back 0 instead of 100.
    ASSERT_EQ(kelto_api_set_service_profile_rtp(1, 1, &rtp, 0x6), 0);
    kelto_voip_rtp rtpBack{};
    ASSERT_EQ(kelto_api_get_service_profile_rtp(1, 1, &rtpBack, 0), 0);
    EXPECT_EQ(rtpBack.VLANIDMark, 0u);
    EXPECT_EQ(rtpBack.Mark_802_1p, 5u);
    EXPECT_EQ(rtpBack.DSCPMark, 46u);

    put(G711, profileRow(G711));
    kelto_voip_g711fax g711 = {1, 0x10002};
    // Bitmap 0 sends mask 0 and leaves the column at offset 14 unwritten, yet the trace still logs
    // both inputs; ControlType 0x10002 prints as 65538.
    ASSERT_EQ(kelto_api_set_service_profile_g711fax(1, 1, &g711, 0), 0);
    r = stored(G711, profileRow(G711));
    EXPECT_EQ(pfLoadU32(r.data()), 0u);
    EXPECT_EQ(pfLoadU16(r.data() + 14), 0u);
    EXPECT_NE(trace().find("IN Enable[1],ControlType[65538]"), std::string::npos);
    ASSERT_EQ(kelto_api_set_service_profile_g711fax(1, 1, &g711, 0x3), 0);
    kelto_voip_g711fax g711Back{};
    ASSERT_EQ(kelto_api_get_service_profile_g711fax(1, 1, &g711Back, 0), 0);
    EXPECT_EQ(g711Back.Enable, 1);
    // Stored as 16 bits, 0x10002 comes back as 2.
    EXPECT_EQ(g711Back.ControlType, 2u) << "the 16-bit column keeps the low bits";
}

}  // namespace
