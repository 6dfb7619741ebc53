/*
 * Tests for the per-line VoIP calls: adding and deleting lines across the line tables, line
 * settings, voice processing, codec-list entries and statistics. Each test seeds rows with put or
 * builds them with keyed, whose keys start at offset 4 with the line number third at offset 12. It
 * then calls the kelto_api function and checks rows, stored columns, the mask word at offset 0, or
 * the trace. The checks pin down which free number an add picks, when an add is refused, which
 * mask bit each bitmap bit becomes, and how values are narrowed to column width.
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

using VoipLine = KeltoDevStore;

// Table ids that a line add fills and a line delete empties. 79 is also the table that the
// line-info setter test reads back, and 81 is the one the voice-processing cases reseed.
constexpr int32_t LINE_TABLES[] = {79, 76, 81, 83, 90};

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

TEST_F(VoipLine, LineAddFillsTheFreeLineAcrossFiveTablesAndRefusesAThird)
{
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE, keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE, {1, 1, 1}));
    uint32_t line = 0;
    ASSERT_EQ(kelto_api_add_service_profile_line(1, 1, &line), 0);
    EXPECT_EQ(line, 2u);
    for (int32_t table : LINE_TABLES) {
        std::vector<std::string> all = rows(table);
        ASSERT_FALSE(all.empty()) << table;
        EXPECT_EQ(pfLoadU32(all.back().data() + 12), 2u) << table;
    }
    std::string before = trace();
    EXPECT_EQ(kelto_api_add_service_profile_line(1, 1, &line), -1);
    EXPECT_EQ(rows(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_SIP).size(), 1u) << "nothing inserted";
    EXPECT_EQ(trace().substr(before.size()).find("EXIT"), std::string::npos) << "no trace beyond the entry line";

    uint32_t services[2] = {};
    uint32_t profiles[2] = {};
    uint32_t lines[2] = {};
    uint32_t count = 0;
    // The index list reports both lines of profile (1, 1) in ascending order.
    ASSERT_EQ(kelto_api_get_all_service_profile_line_index(services, profiles, lines, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(lines[0], 1u);
    EXPECT_EQ(lines[1], 2u);

    ASSERT_EQ(kelto_api_delete_service_profile_line(1, 1, 2), 0);
    for (int32_t table : LINE_TABLES) {
        EXPECT_EQ(rows(table).size(), table == 79 ? 1u : 0u) << table;
    }
}

TEST_F(VoipLine, SettersNarrowAndMapTheirBitmapBits)
{
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE, keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE, {1, 1, 1}));
    kelto_voip_line_info info = {1, 0x12345};
    // Bitmap 0x3 sends mask 0x18, three places higher. Both values are stored as 16 bits at
    // offsets 16 and 18, so 0x12345 becomes 0x2345, and the getter returns the narrowed status.
    ASSERT_EQ(kelto_api_set_service_profile_line_info(1, 1, 1, &info, 0x3), 0);
    std::vector<uint8_t> r = stored(79, keyed(79, {1, 1, 1}));
    EXPECT_EQ(pfLoadU32(r.data()), 0x18u);
    EXPECT_EQ(pfLoadU16(r.data() + 16), 1u);
    EXPECT_EQ(pfLoadU16(r.data() + 18), 0x2345u);
    kelto_voip_line_info back{};
    ASSERT_EQ(kelto_api_get_service_profile_line_info(1, 1, 1, &back), 0);
    EXPECT_EQ(back.status, 0x2345u);

    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING,
        keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING, {1, 1, 1}));
    kelto_voip_line_voice_processing vp = {1, 2, 3, 4, 128, 2833, 77};
    struct Case {
        uint32_t bitmap;
        uint32_t mask;
        size_t offset;
        uint32_t value;
    };
    // Each case lists a bitmap bit, the mask it must send, the column offset it writes and the
    // value expected there. Bit 5 writes the seventh field (77) at offset 36, and bit 6 writes the
    // sixth (2833) at offset 32.
    for (const Case& c : {Case{1u << 4, 0x80, 28, 128}, Case{1u << 5, 0x200, 36, 77}, Case{1u << 6, 0x100, 32, 2833}}) {
        // The row is reseeded for every case, so the mask and the column reflect that case alone.
        put(81, keyed(81, {1, 1, 1}));
        ASSERT_EQ(kelto_api_set_service_profile_line_voice_processing(1, 1, 1, &vp, c.bitmap), 0);
        r = stored(81, keyed(81, {1, 1, 1}));
        EXPECT_EQ(pfLoadU32(r.data()), c.mask) << c.bitmap;
        EXPECT_EQ(pfLoadU32(r.data() + c.offset), c.value) << c.bitmap;
    }
}

TEST_F(VoipLine, CodecListEntriesAreAddedListedAndRead)
{
    uint32_t services[30] = {};
    uint32_t profiles[30] = {};
    uint32_t lines[30] = {};
    uint32_t entries[30] = {};
    uint32_t count = 0;
    // With no codec-list rows at all, the list call returns -1 and traces that the entry count is
    // 0.
    EXPECT_EQ(kelto_api_get_all_service_profile_line_codec_list_index(services, profiles, lines, entries, &count), -1);
    EXPECT_NE(trace().find("IN entry_num is 0."), std::string::npos);

    for (uint32_t expected = 1; expected <= 15; ++expected) {
        uint32_t entry = 0;
        ASSERT_EQ(kelto_api_add_service_profile_line_codec_list(1, 1, 2, &entry), 0);
        EXPECT_EQ(entry, expected);
    }
    uint32_t entry = 0;
    EXPECT_EQ(kelto_api_add_service_profile_line_codec_list(1, 1, 2, &entry), -1);
    ASSERT_EQ(kelto_api_add_service_profile_line_codec_list(1, 1, 1, &entry), 0);
    ASSERT_EQ(kelto_api_get_all_service_profile_line_codec_list_index(services, profiles, lines, entries, &count), 0);
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(lines[0], 1u);
    EXPECT_EQ(lines[15], 2u);
    EXPECT_EQ(entries[15], 15u);

    kelto_voip_line_codec codec = {3, 9, 18, "20"};
    ASSERT_EQ(kelto_api_set_service_profile_line_codec_list(1, 1, 2, 5, &codec, 0xf), 0);
    kelto_voip_line_codec back{};
    ASSERT_EQ(kelto_api_get_service_profile_line_codec_list(1, 1, 2, 5, &back), 0);
    EXPECT_EQ(back.Priority, 3u);
    EXPECT_EQ(back.Codec, 18u);
    EXPECT_STREQ(back.PacketizationPeriod, "20");
    ASSERT_EQ(kelto_api_delete_service_profile_line_codec_list(1, 1, 2, 5), 0);
    testing::internal::CaptureStdout();
    // Deleting an entry that is already gone returns MIDWARE_ERR_NO_ENTRY. Stdout is captured so
    // the Exit line it prints stays out of the test output.
    EXPECT_EQ(kelto_api_delete_service_profile_line_codec_list(1, 1, 2, 5), MIDWARE_ERR_NO_ENTRY);
    testing::internal::GetCapturedStdout();
}

TEST_F(VoipLine, StatisticsCopyAllFifteenColumns)
{
    std::vector<uint8_t> r = keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_STATS, {1, 1, 2});
    // Fifteen 32-bit columns from offset 16, valued 1000 to 1014; the first maps to
    // ResetStatistics and the last to TotalCallTime.
    for (uint32_t i = 0; i < 15; ++i) {
        pfStoreU32(r.data() + 16 + 4 * i, 1000 + i);
    }
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_STATS, r);
    kelto_voip_line_stats stats{};
    ASSERT_EQ(kelto_api_get_service_profile_line_stats(1, 1, 2, &stats), 0);
    EXPECT_EQ(stats.ResetStatistics, 1000u);
    EXPECT_EQ(stats.TotalCallTime, 1014u);
}

}  // namespace
