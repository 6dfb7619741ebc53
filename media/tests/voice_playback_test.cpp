/*
 * Tests the playback layer, which opens a media processor line and ties it to an optional input
 * file, played to the line in chunks, and an optional output file, to which recorded data is
 * appended. SetUp starts the media processor library before playback init, and TearDown shuts
 * playback down before the device fixture. openLineAnswers plants the line id that the next create
 * returns, and commands filters the simulator's recorded commands by code: 20 is the open, 29 the
 * writes, 30 the reads and 16 the close.
 */
#include "device_fixture.h"
#include "media/voice/velcor_media_playback.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class VoicePlaybackTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_EQ(mmp_init_library(), 0);
        velcor_media_playback_init();
    }
    void TearDown() override
    {
        velcor_media_playback_shutdown();
        DeviceTest::TearDown();
    }

    // Byte i is i%251. Since 251 does not divide 320, each chunk start has its own value: a chunk
    // starting at 640 begins with 640%251=138.
    std::string writeInput(const std::string& name, size_t size)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(i % 251));
        return path;
    }

    // The id is copied in host byte order into the reply of command 20 at offset 16, where create
    // reads the new line.
    static void openLineAnswers(int32_t line)
    {
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &line, 4);
        // Stays in force for later creates until replaced.
        pfSimMmpSetReply(20, 16, bytes);
    }

    static std::vector<PfSimMmpCommand> commands(uint32_t code)
    {
        std::vector<PfSimMmpCommand> out;
        for (const PfSimMmpCommand& c : pfSimMmpCommands()) {
            if (c.code == code)
                out.push_back(c);
        }
        return out;
    }
};

TEST_F(VoicePlaybackTest, InputPlaysInChunksAndWrapsSkippingTheShortTail)
{
    const std::string input = writeInput("in.pcm", 1000);
    openLineAnswers(5);
    ASSERT_EQ(velcor_media_playback_create(input.c_str(), nullptr), 5);
    const std::vector<PfSimMmpCommand> open = commands(20);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].values.at("line"), 1u);
    EXPECT_EQ(open[0].values.at("value"), 3u);

    pfSimMmpClearCommands();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(velcor_media_playback_play_data(5, 320), 0);
    const std::vector<PfSimMmpCommand> writes = commands(29);
    ASSERT_EQ(writes.size(), 4u);
    const size_t starts[] = {0, 320, 640, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(writes[i].values.at("line"), 5u);
        const std::vector<uint8_t>& data = writes[i].blobs.at("data");
        ASSERT_EQ(data.size(), 320u);
        EXPECT_EQ(data[0], static_cast<uint8_t>(starts[i] % 251)) << i;
        EXPECT_EQ(data[319], static_cast<uint8_t>((starts[i] + 319) % 251)) << i;
    }
    // A chunk larger than the file plays nothing.
    pfSimMmpClearCommands();
    // A chunk larger than the whole file is not an error: the result is 0 and nothing is written.
    EXPECT_EQ(velcor_media_playback_play_data(5, 1001), 0);
    EXPECT_TRUE(commands(29).empty());
    // A line with no playback record gives -1.
    EXPECT_EQ(velcor_media_playback_play_data(6, 320), -1);
}

TEST_F(VoicePlaybackTest, RecordReadsAtMostOneBufferAndAppendsToTheOutput)
{
    const std::string output = (dir_ / "out.pcm").string();
    openLineAnswers(2);
    ASSERT_EQ(velcor_media_playback_create(nullptr, output.c_str()), 2);
    std::vector<uint8_t> delivered(3000);
    for (size_t i = 0; i < delivered.size(); ++i)
        delivered[i] = static_cast<uint8_t>(i * 7);
    pfSimMmpSetPlaybackData(delivered);

    // A request of 4000 is cut to one 2048-byte read, while 100 is read as asked.
    EXPECT_EQ(velcor_media_playback_record_data(2, 4000), 0);
    EXPECT_EQ(velcor_media_playback_record_data(2, 100), 0);
    const std::vector<PfSimMmpCommand> reads = commands(30);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].values.at("size"), 2048u);
    EXPECT_EQ(reads[1].values.at("size"), 100u);
    // A record-only line plays nothing.
    EXPECT_EQ(velcor_media_playback_play_data(2, 10), 0);
    EXPECT_TRUE(commands(29).empty());

    std::ifstream in(output, std::ios::binary);
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 2048 + 100 bytes were appended. Both reads got the simulator's data from its start, so each
    // part matches delivered from the beginning.
    ASSERT_EQ(written.size(), 2148u);
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + 2048, delivered.begin()));
    EXPECT_TRUE(std::equal(written.begin() + 2048, written.end(), delivered.begin()));

    // A failing read makes record_data return -1.
    pfSimMmpSetResult(30, -4);
    EXPECT_EQ(velcor_media_playback_record_data(2, 100), -1);
}

TEST_F(VoicePlaybackTest, NeitherNameOrMissingFilesDoNothingButAnswerZero)
{
    openLineAnswers(1);
    ASSERT_EQ(velcor_media_playback_create(nullptr, nullptr), 1);
    velcor_media_playback* p = velcor_media_playback_find(1);
    ASSERT_NE(p, nullptr);
    // With no names given, the record still takes the play-and-record mode, both descriptors stay
    // -1, and play and record answer 0 without sending data.
    EXPECT_EQ(p->mode, static_cast<uint32_t>(VELCOR_MEDIA_PLAYBACK_PLAY_RECORD));
    EXPECT_EQ(p->input_fd, -1);
    EXPECT_EQ(p->output_fd, -1);
    EXPECT_EQ(velcor_media_playback_play_data(1, 160), 0);
    pfSimMmpSetPlaybackData(std::vector<uint8_t>(160, 1));
    EXPECT_EQ(velcor_media_playback_record_data(1, 160), 0);
    EXPECT_TRUE(commands(29).empty());

    openLineAnswers(3);
    const std::string missing = (dir_ / "missing.pcm").string();
    // A missing input file still creates the record, and its plays do nothing.
    ASSERT_EQ(velcor_media_playback_create(missing.c_str(), nullptr), 3);
    EXPECT_EQ(velcor_media_playback_play_data(3, 160), 0);

    const std::string empty = writeInput("empty.pcm", 0);
    openLineAnswers(4);
    ASSERT_EQ(velcor_media_playback_create(empty.c_str(), nullptr), 4);
    velcor_media_playback* e = velcor_media_playback_find(4);
    ASSERT_NE(e, nullptr);
    // An empty input leaves no data to play, so input_data stays null.
    EXPECT_EQ(e->input_data, nullptr);
    EXPECT_EQ(velcor_media_playback_play_data(4, 1), 0);
    EXPECT_TRUE(commands(29).empty());
}

TEST_F(VoicePlaybackTest, DestroyClosesTheLineOnceAndFreesTheRecord)
{
    const std::string input = writeInput("in.pcm", 400);
    openLineAnswers(7);
    ASSERT_EQ(velcor_media_playback_create(input.c_str(), nullptr), 7);
    pfSimMmpClearCommands();
    // Destroy sends one close for the record's line and removes the record. A second destroy, or a
    // play on that line, gives -1.
    EXPECT_EQ(velcor_media_playback_destroy(7), 0);
    const std::vector<PfSimMmpCommand> closes = commands(16);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].values.at("line"), 7u);
    EXPECT_EQ(velcor_media_playback_find(7), nullptr);
    EXPECT_EQ(velcor_media_playback_destroy(7), -1);
    EXPECT_EQ(velcor_media_playback_play_data(7, 10), -1);
}

TEST_F(VoicePlaybackTest, FailuresOfCreate)
{
    pfSimMmpSetResult(20, 3);
    // A nonzero result of the open fails create.
    EXPECT_EQ(velcor_media_playback_create(nullptr, nullptr), -1);
    pfSimMmpSetResult(20, 0);

    // A negative line id gets no record and the line is closed again.
    openLineAnswers(-2);
    pfSimMmpClearCommands();
    // The line opened for a negative id is closed again, with one close command.
    EXPECT_EQ(velcor_media_playback_create(nullptr, nullptr), -1);
    ASSERT_EQ(commands(16).size(), 1u);

    // All 32 records taken.
    for (int32_t i = 0; i < VELCOR_MEDIA_PLAYBACKS; ++i) {
        openLineAnswers(100 + i);
        ASSERT_EQ(velcor_media_playback_create(nullptr, nullptr), 100 + i);
    }
    openLineAnswers(200);
    pfSimMmpClearCommands();
    EXPECT_EQ(velcor_media_playback_create(nullptr, nullptr), -1);
    const std::vector<PfSimMmpCommand> closes = commands(16);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].values.at("line"), 200u);

    // A name that does not fit the record opens nothing.
    pfSimMmpClearCommands();
    const std::string longName(VELCOR_MEDIA_PLAYBACK_NAME, 'a');
    // A name of VELCOR_MEDIA_PLAYBACK_NAME characters leaves no room for the terminator, so it is
    // refused before any open is sent.
    EXPECT_EQ(velcor_media_playback_create(longName.c_str(), nullptr), -1);
    EXPECT_TRUE(commands(20).empty());
}

TEST(VoicePlaybackModes, PlaysAndRecords)
{
    // Mode 0 only records, 1 only plays, 2 does both, and 3 does not record.
    EXPECT_FALSE(velcor_media_playback_mode_plays(0));
    EXPECT_TRUE(velcor_media_playback_mode_plays(1));
    EXPECT_TRUE(velcor_media_playback_mode_plays(2));
    EXPECT_TRUE(velcor_media_playback_mode_records(0));
    EXPECT_FALSE(velcor_media_playback_mode_records(1));
    EXPECT_TRUE(velcor_media_playback_mode_records(2));
    EXPECT_FALSE(velcor_media_playback_mode_records(3));
}

} // namespace
