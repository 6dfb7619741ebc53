/*
 * Tests the codec table the media layer builds from a configuration record. voiceDefaults and
 * voiceSetCodec fill config_, velcor_media_codec_init or _reconfigure builds the table, and entry
 * walks it with get_next_codec. TearDown shuts the table down so each test builds its own. Tests
 * without the fixture check the name-to-type and type-to-payload mappings and the text helpers for
 * codec ids and RED formats.
 */
#include "media/tests/voice_config.h"
#include "media/voice/velcor_media_codec.h"
#include "media/voice/velcor_media_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VoiceCodecTest : public ::testing::Test {
protected:
    void SetUp() override { voiceDefaults(&config_); }
    void TearDown() override { velcor_media_codec_shutdown(); }

    // Takes i+1 steps from null and answers null if the table runs out first. A null entry(n) with
    // a non-null entry(n-1) therefore shows the table has exactly n entries.
    const velcor_media_codec* entry(int i)
    {
        const velcor_media_codec* e = nullptr;
        for (int n = 0; n <= i; ++n) {
            e = velcor_media_codec_get_next_codec(e);
            if (e == nullptr)
                return nullptr;
        }
        return e;
    }

    velcor_config config_;
};

TEST_F(VoiceCodecTest, RedundantCodecGetsRedEntryFirstLinkedBothWays)
{
    // Depth 2 with RED payload type 97 puts a RED entry before PCMU. Its single attribute has an
    // empty name and the value "0/0", PCMU's type 0 repeated twice, and the two entries link to
    // each other.
    voiceSetCodec(&config_, 0, "PCMU", 0, 0, 2, 97);
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);

    const velcor_media_codec* red = entry(0);
    const velcor_media_codec* pcmu = entry(1);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(pcmu, nullptr);
    EXPECT_EQ(entry(2), nullptr);
    EXPECT_STREQ(red->id, "RED/8000/1");
    EXPECT_EQ(velcor_media_codec_get_pt(red), 97);
    EXPECT_STREQ(red->red_fmtp, "0/0");
    EXPECT_EQ(red->attr_count, 1);
    EXPECT_EQ(red->attr_name.len, 0u);
    EXPECT_STREQ(red->attr_value.ptr, "0/0");
    EXPECT_EQ(velcor_media_codec_get_type(red), 0u);
    EXPECT_STREQ(pcmu->id, "PCMU/8000/1");
    EXPECT_EQ(velcor_media_codec_get_pt(pcmu), 0);
    EXPECT_EQ(velcor_media_codec_get_type(pcmu), 2u);
    EXPECT_EQ(pcmu->attr_count, 0);
    EXPECT_TRUE(velcor_media_codec_is_red(red));
    EXPECT_FALSE(velcor_media_codec_is_red(pcmu));
    EXPECT_EQ(velcor_media_codec_get_primary(red), pcmu);
    EXPECT_EQ(velcor_media_codec_get_red(pcmu), red);
    EXPECT_EQ(velcor_media_codec_get_info(red)->rfc2198_depth, 2u);
    EXPECT_STREQ(velcor_media_codec_get_info(pcmu)->encoding_name.ptr, config_.codecs[0].name.text);
}

TEST_F(VoiceCodecTest, DisabledCodecAddsNothingAndBitrateBecomesAttribute)
{
    // G729 with bitrate 8000 gets the attribute bitrate=8000. PCMA with status 2 is left out, so
    // the table holds PCMU and G729 only and a lookup by name finds nothing.
    voiceSetCodec(&config_, 1, "G729", 18, 8000);
    voiceSetCodec(&config_, 2, "PCMA", 8);
    config_.codecs[2].status = 2;
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    ASSERT_NE(entry(1), nullptr);
    EXPECT_EQ(entry(2), nullptr);
    const velcor_media_codec* g729 = entry(1);
    EXPECT_EQ(g729->attr_count, 1);
    EXPECT_STREQ(g729->attr_name.ptr, "bitrate");
    EXPECT_STREQ(g729->attr_value.ptr, "8000");
    const velcor_media_text_view pcma = velcor_media_str_view("PCMA");
    EXPECT_EQ(velcor_media_codec_get_description(&pcma, VELCOR_MEDIA_PT_NONE), nullptr);
}

TEST_F(VoiceCodecTest, LookupByPayloadTypeAloneFindsLowestIndexSoRedShadowsPrimary)
{
    // PCMA with depth 1 and RED type 0 gives a RED entry with the same payload type as PCMU. A
    // lookup by type 0 alone therefore returns PCMU, the lower index.
    voiceSetCodec(&config_, 0, "PCMU", 0);
    voiceSetCodec(&config_, 1, "PCMA", 8, 0, 1, 0);
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    // PCMU at 0, RED (pt 0) at 1, PCMA at 2.
    EXPECT_EQ(velcor_media_codec_get_description(nullptr, 0), entry(0));
    const velcor_media_text_view red = velcor_media_str_view("RED");
    EXPECT_EQ(velcor_media_codec_get_description(&red, VELCOR_MEDIA_PT_NONE), entry(1));
    EXPECT_EQ(velcor_media_codec_get_description(&red, 0), entry(1));
    const velcor_media_text_view pcma = velcor_media_str_view("PCMA");
    EXPECT_EQ(velcor_media_codec_get_description(&pcma, 8), entry(2));
    // A name with the wrong type, no name with no type, and the prefix "PCM" all find nothing, so
    // a name must match whole.
    EXPECT_EQ(velcor_media_codec_get_description(&pcma, 0), nullptr);
    EXPECT_EQ(velcor_media_codec_get_description(nullptr, VELCOR_MEDIA_PT_NONE), nullptr);
    const velcor_media_text_view prefix = velcor_media_str_view("PCM");
    EXPECT_EQ(velcor_media_codec_get_description(&prefix, VELCOR_MEDIA_PT_NONE), nullptr);
}

TEST(VoiceCodecNames, NameAndBitrateGiveCodecType)
{
    struct Case {
        const char* name;
        uint32_t bitrate;
        uint32_t type;
    };
    // G726, G722-1 and G723-1 pick their type by bitrate; for example, G726 is 9 at 24000 and 11
    // at 40000. Lower-case "pcmu", "OPUS" and the empty name give 0.
    const Case cases[] = {{"PCMU", 0, 2},       {"PCMA", 64000, 1},  {"G729", 0, 7},     {"GSM", 0, 15},
                          {"AMRWB", 0, 26},     {"AMRNB", 0, 25},    {"G726", 24000, 9}, {"G726", 32000, 10},
                          {"G726", 40000, 11},  {"G726", 16000, 8},  {"iLBC", 0, 14},    {"G722", 0, 28},
                          {"G722-1", 32000, 13}, {"G722-1", 24000, 12}, {"G723-1", 5300, 6}, {"G723-1", 6300, 5},
                          {"pcmu", 0, 0},       {"OPUS", 0, 0},      {"", 0, 0}};
    for (const Case& c : cases) {
        const velcor_media_text_view name = velcor_media_str_view(c.name);
        EXPECT_EQ(velcor_media_codec_name_to_type(&name, c.bitrate), c.type) << c.name << " " << c.bitrate;
    }
    // Type 1 maps to payload type 8, type 2 to 0, type 7 to 18, and type 15 to 8.
    EXPECT_EQ(velcor_media_codec_type_to_pt(1), 8u);
    EXPECT_EQ(velcor_media_codec_type_to_pt(2), 0u);
    EXPECT_EQ(velcor_media_codec_type_to_pt(7), 18u);
    EXPECT_EQ(velcor_media_codec_type_to_pt(15), 8u);
}

TEST_F(VoiceCodecTest, IllegalCodecStillEntersWithTypeZero)
{
    // The unknown OPUS still gets an entry with type 0. Its id is built from the name, clock 8000
    // and one channel.
    voiceSetCodec(&config_, 0, "OPUS", 111);
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    ASSERT_NE(entry(0), nullptr);
    EXPECT_EQ(velcor_media_codec_get_type(entry(0)), 0u);
    EXPECT_STREQ(entry(0)->id, "OPUS/8000/1");
}

TEST_F(VoiceCodecTest, VbdParamsFromPcmaOrDefaults)
{
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    // The fields start at 9 so any field left unset would show.
    velcor_media_vbd_params out{9, 9, 9};
    // With no PCMA in the table, the call fills type 1, payload 97 and ptime 10.
    velcor_media_codec_get_vbd_params("PCMA", &out);
    EXPECT_EQ(out.codec_type, 1u);
    EXPECT_EQ(out.payload_type, 97);
    EXPECT_EQ(out.ptime, 10u);

    voiceSetCodec(&config_, 1, "PCMA", 8);
    config_.codecs[1].ptime = 30;
    ASSERT_EQ(velcor_media_codec_reconfigure(&config_), 0);
    // Once PCMA is in the table, its own payload type 8 and ptime 30 are used.
    velcor_media_codec_get_vbd_params("PCMA", &out);
    EXPECT_EQ(out.codec_type, 1u);
    EXPECT_EQ(out.payload_type, 8);
    EXPECT_EQ(out.ptime, 30u);
}

TEST_F(VoiceCodecTest, ReconfigureClearsAndRebuilds)
{
    voiceSetCodec(&config_, 1, "PCMA", 8, 0, 3, 98);
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    // PCMA with RED gives three entries. Reconfiguring from the defaults leaves only PCMU.
    ASSERT_NE(entry(2), nullptr);
    velcor_config next;
    voiceDefaults(&next);
    ASSERT_EQ(velcor_media_codec_reconfigure(&next), 0);
    ASSERT_NE(entry(0), nullptr);
    EXPECT_EQ(entry(1), nullptr);
    // The entry's name is its own: no view into the record it was built from.
    const velcor_media_text_view name = velcor_media_codec_get_info(entry(0))->encoding_name;
    EXPECT_EQ(std::string(name.ptr, name.len), std::string(next.codecs[0].name.text));
    EXPECT_NE(name.ptr, next.codecs[0].name.text);
}

// A table kept while PCMU was in it, after a reconfiguration took PCMU out:
// a hold given it reads it, alone or inside a hold of the table in force,
// which reads that table again once the inner hold ends.
TEST_F(VoiceCodecTest, AHoldGivenAKeptTableReadsItInsideAnotherHoldToo)
{
    ASSERT_EQ(velcor_media_codec_init(&config_), 0);
    // The kept table must stay held until the release at the end. Holds given it still find PCMU
    // after the reconfiguration removed it.
    velcor_media_codecs_kept* kept = velcor_media_codecs_keep();
    velcor_config next;
    voiceDefaults(&next);
    voiceSetCodec(&next, 0, "PCMA", 8);
    ASSERT_EQ(velcor_media_codec_reconfigure(&next), 0);
    const velcor_media_text_view pcmu = velcor_media_str_view("PCMU");
    const auto found = [&] { return velcor_media_codec_find_format(&pcmu, 0) != nullptr; };
    {
        const velcor_media_hold alone(kept);
        EXPECT_TRUE(found());
    }
    {
        const velcor_media_hold outer;
        EXPECT_FALSE(found());
        {
            const velcor_media_hold inner(kept);
            EXPECT_TRUE(found());
        }
        EXPECT_FALSE(found());
    }
    EXPECT_FALSE(found());
    velcor_media_codecs_release(kept);
}

TEST_F(VoiceCodecTest, TableExhaustionAnswersNone)
{
    // The zero-initialised table accepts VELCOR_MEDIA_CODECS allocations and then answers null.
    // Init still succeeds because it builds its own table.
    velcor_media_codec_table table{};
    for (int i = 0; i < VELCOR_MEDIA_CODECS; ++i)
        ASSERT_NE(velcor_media_codec_alloc(&table), nullptr);
    EXPECT_EQ(velcor_media_codec_alloc(&table), nullptr);
    EXPECT_EQ(velcor_media_codec_init(&config_), 0);
    velcor_media_codec_shutdown();
    // After shutdown, walking from null finds no entry.
    EXPECT_EQ(velcor_media_codec_get_next_codec(nullptr), nullptr);
}

TEST(VoiceCodecText, IdThatDoesNotFitLeavesEmptyText)
{
    velcor_media_codec_info info{};
    info.encoding_name = velcor_media_str_view("PCMU");
    info.clock_rate = 8000;
    info.channels = 1;
    char buffer[12];
    EXPECT_STREQ(velcor_media_codec_info_to_id(&info, buffer, sizeof buffer), "PCMU/8000/1");
    char small[11] = "xxxxxxxxxx";
    // "PCMU/8000/1" needs 12 bytes with its terminator. An 11-byte buffer gets null and an empty
    // string, not a truncated id.
    EXPECT_EQ(velcor_media_codec_info_to_id(&info, small, sizeof small), nullptr);
    EXPECT_STREQ(small, "");
}

TEST(VoiceCodecText, RedFormatRepeatsPayloadTypeAndStopsAtWholeRepetition)
{
    char out[32];
    // The payload type is repeated depth times and joined with '/'.
    EXPECT_STREQ(velcor_media_codec_red_fmtp(out, 0, 2), "0/0");
    EXPECT_STREQ(velcor_media_codec_red_fmtp(out, 97, 1), "97");
    // 8 repetitions of a three-digit type take 31 bytes; a ninth does not fit.
    const std::string eight = "100/100/100/100/100/100/100/100";
    EXPECT_EQ(velcor_media_codec_red_fmtp(out, 100, 8), eight);
    // Depth 40 stops at the last whole repetition, and depth 0 gives an empty string.
    EXPECT_EQ(velcor_media_codec_red_fmtp(out, 100, 40), eight);
    EXPECT_STREQ(velcor_media_codec_red_fmtp(out, 5, 0), "");
    // A view of null has a null pointer and zero length.
    const velcor_media_text_view none = velcor_media_str_view(nullptr);
    EXPECT_EQ(none.ptr, nullptr);
    EXPECT_EQ(none.len, 0u);
}

} // namespace
