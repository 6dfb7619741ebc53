/*
 * Checks the layout of a detail line as the prefix mask picks its pieces: time, level name, tag,
 * blanks and line ends. It also covers cutting at the length cap, formatting failure, and the
 * console and null sinks. writeAt hands a va_list to velcor_log_write, and detail() fixes the
 * level at 6 so every case reaches the sink.
 */
#include <regex>

#include "gateway/tests/applog_fixture.h"

namespace {

class AppLogLine : public AppLogCapture {};

// The format attribute has the compiler check each call's arguments against its format string.
int writeAt(const char* tag, int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
int writeAt(const char* tag, int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = velcor_log_write(tag, level, format, args);
    va_end(args);
    return result;
}

#define detail(tag, ...) writeAt((tag), 6, __VA_ARGS__)

TEST_F(AppLogLine, DefaultMaskGivesTimeTagTwoBlanksTextAndLineFeed)
{
    velcor_log_set_level(6);
    // The 7 is captureSink's return passed back through the write.
    EXPECT_EQ(detail("DETAIL", "%s(%d): hello", "fn", 12), 7);
    ASSERT_EQ(sinkLines.size(), 1u);
    EXPECT_EQ(sinkLines[0].level, 6);
    EXPECT_TRUE(std::regex_match(sinkLines[0].line, std::regex(R"( \d\d:\d\d:\d\d\.\d{3}         DETAIL  fn\(12\): hello\n)")))
        << sinkLines[0].line;
    EXPECT_EQ(sinkLines[0].length, static_cast<int32_t>(sinkLines[0].line.size()));
}

TEST_F(AppLogLine, FullMaskWritesEveryPieceInOrder)
{
    velcor_log_set_level(6);
    velcor_log_set_prefix_mask(0xfff);
    detail("T", "x");
    ASSERT_EQ(sinkLines.size(), 1u);
    EXPECT_TRUE(std::regex_match(sinkLines[0].line,
                                 std::regex(R"(DETRC:(Sun|Mon|Tue|Wed|Thu|Fri|Sat) \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} {14}T  x\r\n)")))
        << sinkLines[0].line;
}

struct MaskCase {
    uint32_t mask;
    const char* tag;
    const char* expected;
};

TEST_F(AppLogLine, TagAlignmentBlanksAndLineEnds)
{
    // Traced from the cases: 0x40 gives a blank, then the tag right-aligned in 14 columns, cutting
    // longer tags, then a blank. 0x80 adds a line feed; 0x100 adds a carriage return plus a blank
    // before the text. 0x200 puts two blanks before the text. With no bits the text stands alone.
    const MaskCase cases[] = {
        {0x40, "ABCDEFGHIJKLMN", " ABCDEFGHIJKLMN text"},
        {0x40, "ABCDEFGHIJKLMNOPQ", " ABCDEFGHIJKLMN text"},
        {0x40, "ERROR", "          ERROR text"},
        {0x80, "ERROR", "text\n"},
        {0x0, "ERROR", "text"},
        {0x200, "ERROR", "  text"},
        {0x100, "ERROR", " text\r"},
        {0x180, "ERROR", " text\r\n"},
    };
    velcor_log_set_level(6);
    for (const MaskCase& c : cases) {
        sinkLines.clear();
        velcor_log_set_prefix_mask(c.mask);
        detail(c.tag, "text");
        ASSERT_EQ(sinkLines.size(), 1u);
        EXPECT_EQ(sinkLines[0].line, c.expected) << "mask " << c.mask << " tag " << c.tag;
    }
}

TEST_F(AppLogLine, EmptyLineWithNoPiecesIsEmpty)
{
    velcor_log_set_level(6);
    velcor_log_set_prefix_mask(0);
    detail("T", "%s", "");
    ASSERT_EQ(sinkLines.size(), 1u);
    EXPECT_EQ(sinkLines[0].length, 0);
    EXPECT_EQ(sinkLines[0].line, "");
}

TEST_F(AppLogLine, OverlongLineIsCutWithLineEndsAtFixedPlaces)
{
    velcor_log_set_level(6);
    // 0x1c0 combines the tag, carriage return and line feed bits, so 15 tag columns and a blank
    // make the 16 characters checked below. The 2500 characters overflow, so the text is cut at
    // 1997 characters and \r\n lands at 1997 and 1998, for a length of 1999.
    velcor_log_set_prefix_mask(0x1c0);
    std::string text(2500, 'a');
    detail("T", "%s", text.c_str());
    ASSERT_EQ(sinkLines.size(), 1u);
    const SinkLine& l = sinkLines[0];
    EXPECT_EQ(l.length, 1999);
    EXPECT_EQ(l.line[1997], '\r');
    EXPECT_EQ(l.line[1998], '\n');
    EXPECT_EQ(l.line[1996], 'a');
    EXPECT_EQ(l.line.substr(0, 16), "              T ");
}

TEST_F(AppLogLine, LineOfExactly1997CharactersKeepsItsOwnEnds)
{
    velcor_log_set_level(6);
    velcor_log_set_prefix_mask(0x180);
    std::string text(1996, 'b');  // one separating blank + 1996 = 1997
    detail("T", "%s", text.c_str());
    ASSERT_EQ(sinkLines.size(), 1u);
    // 1997 characters plus \r\n comes to exactly 1999, so nothing is cut and the ends stay where
    // the text put them.
    EXPECT_EQ(sinkLines[0].length, 1999);
    EXPECT_EQ(sinkLines[0].line, " " + text + "\r\n");
}

TEST_F(AppLogLine, FormattingFailureWritesErrorTextAtLevelOne)
{
    velcor_log_set_level(6);
    velcor_log_set_prefix_mask(0x80);
    // A lone surrogate has no multibyte form, so formatting fails and the error text goes out at
    // level 1 instead of 6.
    const wchar_t unencodable[] = {0xD800, 0};
    detail("T", "%ls", unencodable);
    ASSERT_EQ(sinkLines.size(), 1u);
    EXPECT_EQ(sinkLines[0].level, 1);
    EXPECT_EQ(sinkLines[0].line, "<logging error: msg too long>\n");
}

TEST_F(AppLogLine, LevelNameFollowsTheCallsLevel)
{
    velcor_log_set_level(6);
    velcor_log_set_prefix_mask(0x800);
    // Names are six characters wide, shorter ones padded on the left; mask 0x800 adds one blank
    // before the text.
    const char* names[] = {"FATAL:", "ERROR:", " WARN:", " INFO:", "DEBUG:", "TRACE:", "DETRC:"};
    for (int level = 0; level <= 6; ++level) {
        sinkLines.clear();
        writeAt("T", level, "m");
        ASSERT_EQ(sinkLines.size(), 1u);
        EXPECT_EQ(sinkLines[0].line, std::string(names[level]) + " m");
    }
}

TEST_F(AppLogLine, ConsoleSinkWithStartupBitsEndsInCarriageReturnAndTwoLineFeeds)
{
    velcor_log_set_level(6);
    velcor_log_set_sink(velcor_log_console_sink);
    // With these bits the line opens with the "Log Write: " label before the time. The console
    // output ends in carriage return, line feed and one more line feed.
    velcor_log_set_prefix_mask(0x2f0 | 0x180);
    ::testing::internal::CaptureStdout();
    VELCOR_LOG_DETAIL("value %d", 5);
    // Flushed before reading, so text still buffered in stdout is in the capture.
    std::fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(Log Write: \d\d:\d\d:\d\d\.\d{3}         DETAIL  \w+\(\d+\): value 5\r\n\n)")))
        << out;
}

TEST_F(AppLogLine, NullSinkWritesNothing)
{
    velcor_log_set_level(6);
    velcor_log_set_sink(nullptr);
    // With no sink the write returns 0 and nothing is recorded.
    EXPECT_EQ(detail("T", "x"), 0);
    EXPECT_TRUE(sinkLines.empty());
}

}  // namespace
