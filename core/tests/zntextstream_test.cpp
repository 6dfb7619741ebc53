/*
 * Exercises a growable text stream that writes between begin and end through a cursor, either into
 * allocator-owned memory or into a caller's fixed buffer. A fixture builds a stream with the
 * default initial size on a counting allocator and destroys it after each test, so live blocks
 * show up in the counts. The tests cover growth, number formatting checked against snprintf, raw
 * and string writers, and cursor movement. They also cover the failure state: -1 after an error,
 * or a value the user sets, after which writes are ignored.
 */
#include "core/util/zntextstream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

// Only what lies before the cursor counts as written text, and the bytes up to end are spare
// capacity.
std::string text(const ZnTextStream& ts)
{
    return std::string(ts.begin, ts.cursor);
}

// Gives the capacity, end minus begin, not the written length.
uint32_t size(const ZnTextStream& ts)
{
    return static_cast<uint32_t>(ts.end - ts.begin);
}

class Stream : public ::testing::Test {
protected:
    void SetUp() override { znTextStreamConstruct(&ts, 0, alloc.get()); }
    void TearDown() override { znTextStreamDestruct(&ts); }

    CountingAlloc alloc;
    ZnTextStream ts{};
};

TEST_F(Stream, ZeroInitialSizeGivesSixtyFourBytes)
{
    EXPECT_EQ(size(ts), 64u);
    EXPECT_EQ(znTextStreamGetState(&ts), 0);
    EXPECT_EQ(znTextStreamGetAlloc(&ts), alloc.get());
}

TEST_F(Stream, GrowthMakesRoomForWhatIsWrittenPlusTheLargerPart)
{
    const std::string hundred(100, 'x');
    znTextStreamWriteStr(&ts, hundred.c_str());
    // 100 bytes overflow the 64-byte start and the capacity is expected to be exactly 100, while
    // one byte past a full 64 below doubles it to 128.
    EXPECT_EQ(size(ts), 100u);
    EXPECT_EQ(text(ts), hundred);

    ZnTextStream full;
    znTextStreamConstruct(&full, 64, alloc.get());
    znTextStreamWrite(&full, std::string(64, 'y').data(), 64);
    EXPECT_EQ(size(full), 64u);
    znTextStreamPutChar(&full, 'z');
    EXPECT_EQ(size(full), 128u);
    EXPECT_EQ(znTextStreamGetLength(&full), 65u);
    znTextStreamDestruct(&full);
    // Only the fixture stream's block is still live once full is destroyed.
    EXPECT_EQ(alloc.liveBlocks(), 1u);
}

TEST(StreamNumbers, WritersAgreeWithSnprintf)
{
    struct Case {
        uint32_t value;
        int32_t width;
        char pad;
    };
    // Widths smaller than the digit count, such as 5678 in width 3, must not cut digits, width 0
    // means no padding, and 4294967295 is the largest uint32_t.
    const Case cases[] = {{0, 0, ' '},   {7, 3, '0'},  {5678, 3, '0'},         {255, 4, '0'},
                          {1, 10, ' '},  {99, 2, '0'}, {4294967295u, 0, ' '}, {4294967295u, 12, '0'},
                          {65536, 8, '0'}, {10, 1, '0'}};
    for (const Case& c : cases) {
        char buffer[64];
        ZnTextStream ts;
        // The 64-byte stack buffer is larger than any output here, so the state must stay 0
        // throughout.
        znTextStreamConstructBuffer(&ts, sizeof buffer, buffer);
        char expected[64];

        znTextStreamWriteUint(&ts, c.value);
        std::snprintf(expected, sizeof expected, "%u", c.value);
        EXPECT_EQ(text(ts), expected);

        // Seeking to 0 rewinds the cursor, so each writer's output is compared on its own.
        znTextStreamSeek(&ts, 0);
        znTextStreamWriteHex(&ts, c.value);
        std::snprintf(expected, sizeof expected, "%x", c.value);
        EXPECT_EQ(text(ts), expected);

        // Builds the matching printf format: width 4 with pad '0' gives "%04u" and "%04x", and a
        // space pad leaves the flag out because printf pads with spaces by default.
        const char* fill = c.pad == '0' ? "0" : "";
        std::string decimal = std::string("%") + fill + std::to_string(c.width) + "u";
        std::string hex = std::string("%") + fill + std::to_string(c.width) + "x";
        znTextStreamSeek(&ts, 0);
        znTextStreamWriteUintPadded(&ts, c.value, c.width, c.pad);
        std::snprintf(expected, sizeof expected, decimal.c_str(), c.value);
        EXPECT_EQ(text(ts), expected) << decimal;

        znTextStreamSeek(&ts, 0);
        znTextStreamWriteHexPadded(&ts, c.value, c.width, c.pad);
        std::snprintf(expected, sizeof expected, hex.c_str(), c.value);
        EXPECT_EQ(text(ts), expected) << hex;
        EXPECT_EQ(znTextStreamGetState(&ts), 0);
    }
}

TEST_F(Stream, TextWriters)
{
    znTextStreamWriteStrN(&ts, "abcdef", 3);
    // Asking for 10 bytes of "abcdef" is expected to write only its 6 characters.
    znTextStreamWriteStrN(&ts, "abcdef", 10);
    znTextStreamWriteCrLf(&ts);
    ZnString s;
    // The string holds an embedded NUL, and all 3 bytes are expected in the output, so its stored
    // length counts rather than the terminator.
    znStringConstructN(&s, "z\0y", 3, alloc.get());
    znTextStreamWriteZnString(&ts, &s);
    znStringDestruct(&s);
    znTextStreamWriteNul(&ts);
    // 3 + 6 + 2 for CR LF + 3 + 1 for the written NUL gives 15.
    EXPECT_EQ(znTextStreamTell(&ts), 15u);
    EXPECT_EQ(std::memcmp(ts.begin, "abcabcdef\r\nz\0\0\0", 15), 0);
}

TEST(StreamBuffer, FixedBufferFailsOnTheNinthByteAndKeepsTheFirstEight)
{
    char buffer[8];
    ZnTextStream ts;
    znTextStreamConstructBuffer(&ts, sizeof buffer, buffer);
    znTextStreamWriteStr(&ts, "12345678");
    EXPECT_EQ(znTextStreamGetState(&ts), 0);
    // A fixed buffer cannot grow, so the ninth byte fails the stream and the stream drops its
    // buffer pointer.
    znTextStreamPutChar(&ts, '9');
    EXPECT_EQ(znTextStreamGetState(&ts), -1);
    EXPECT_EQ(znTextStreamGetBuffer(&ts), nullptr);
    EXPECT_EQ(std::memcmp(buffer, "12345678", 8), 0);
    // Writes to the failed stream are ignored, and destruct leaves the caller's bytes as they
    // were.
    znTextStreamPutChar(&ts, 'x');
    znTextStreamDestruct(&ts);
    EXPECT_EQ(std::memcmp(buffer, "12345678", 8), 0);
}

TEST(StreamBuffer, NullBufferIsFailedFromTheStart)
{
    ZnTextStream ts;
    znTextStreamConstructBuffer(&ts, 8, nullptr);
    EXPECT_EQ(znTextStreamGetState(&ts), -1);
}

TEST_F(Stream, AdvanceAndSeekStayInsideTheBuffer)
{
    znTextStreamWriteStr(&ts, "ab");
    znTextStreamAdvance(&ts, -1);
    EXPECT_EQ(text(ts), "a");
    // Seeking to the capacity is allowed, but one past it fails the stream, which then releases
    // its own block.
    znTextStreamSeek(&ts, 64);
    EXPECT_EQ(znTextStreamGetState(&ts), 0) << "seek to the end is allowed";
    znTextStreamSeek(&ts, 65);
    EXPECT_EQ(znTextStreamGetState(&ts), -1);
    EXPECT_EQ(alloc.liveBlocks(), 0u) << "a failing stream gives its own buffer back";

    ZnTextStream empty;
    znTextStreamConstruct(&empty, 0, alloc.get());
    // Moving back before begin also fails the stream.
    znTextStreamAdvance(&empty, -1);
    EXPECT_EQ(znTextStreamGetState(&empty), -1);
    znTextStreamDestruct(&empty);
}

TEST_F(Stream, UserStateFailsTheStreamAndSticks)
{
    znTextStreamSetUserData(&ts, &alloc);
    EXPECT_EQ(znTextStreamGetUserData(&ts), &alloc);
    // A user state of 2 fails the stream as well: the write is ignored and the block is already
    // released.
    znTextStreamSetState(&ts, 2);
    EXPECT_EQ(znTextStreamGetState(&ts), 2);
    znTextStreamWriteStr(&ts, "ignored");
    EXPECT_EQ(znTextStreamGetState(&ts), 2);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST(StreamAlloc, NoMemoryForGrowthFailsTheStream)
{
    CountingAlloc alloc;
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 4, alloc.get());
    // Every allocation from here on fails, so the 5 bytes cannot fit in 4; the stream fails and
    // frees its old block.
    alloc.failAfter(0);
    znTextStreamWriteStr(&ts, "abcde");
    EXPECT_EQ(znTextStreamGetState(&ts), -1);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
    znTextStreamDestruct(&ts);

    ZnTextStream none;
    // The very first allocation fails, so construction leaves a failed stream with no buffer.
    znTextStreamConstruct(&none, 16, alloc.get());
    EXPECT_EQ(znTextStreamGetState(&none), -1);
    EXPECT_EQ(znTextStreamGetBuffer(&none), nullptr);
}

} // namespace
