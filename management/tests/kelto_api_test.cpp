/*
 * Checks the shared API helpers and the ctc log printer, with no store involved. It covers
 * return-code normalisation, the failure exit line, the fixed-answer stubs, 64-bit bit counting,
 * and which log levels reach stdout.
 */
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "management/src/ctc_log.h"
#include "management/src/kelto_api.h"

namespace {

TEST(KeltoApi, NormaliserPassesItsCodesAndTurnsTheRestIntoGeneralFailure)
{
    struct Case {
        int32_t in;
        int32_t out;
    };
    // Only 0, -17002, -17015, -17019, -17013 and -17001 pass through unchanged; every other input
    // listed, including neighbours such as -17000 and -17020 and the positive 1, becomes -17001,
    // while kelto_api_return gives back its input as is.
    const Case cases[] = {
        {0, 0},           {-17002, -17002}, {-17015, -17015}, {-17019, -17019}, {-17013, -17013},
        {-17001, -17001}, {-17016, -17001}, {-17018, -17001}, {-17000, -17001}, {-1, -17001},
        {-2, -17001},     {1, -17001},      {-17020, -17001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelto_api_ret_normalise(c.in), c.out) << c.in;
        EXPECT_EQ(kelto_api_return(c.in), c.in);
    }
}

TEST(KeltoApi, FailureExitPrintsTheExitLineAndReturnsTheCode)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_exit_failure("kelto_api_get_port_vid", -77), -77);
    // The code is printed as 32-bit hex: -77 becomes 2^32 - 77 = 0xffffffb3.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Exit kelto_api_get_port_vid(), ret_code[0xffffffb3]\r\n");
}

TEST(KeltoApi, StubsAnswerAsBuilt)
{
    for (int32_t type : {0, 1, 2, 9}) {
        EXPECT_EQ(kelto_api_stub_not_supported(type), KELTO_API_ERR_NOT_INITIALISED);
    }
    struct Bits {
        uint32_t low;
        uint32_t high;
        uint32_t count;
    };
    // Set bits are counted across both halves: 0xF0F0F0F0 has 16 and 0x3 has 2, which gives 18.
    for (const Bits& b : {Bits{0, 0, 0}, Bits{1, 0, 1}, Bits{0, 0x80000000u, 1}, Bits{0xFFFFFFFFu, 0xFFFFFFFFu, 64},
                          Bits{0xF0F0F0F0u, 0x3u, 18}}) {
        EXPECT_EQ(kelto_bit_count64(b.low, b.high), b.count);
    }
    uint64_t first64 = 0;
    uint64_t second64 = 0;
    // For index 5 each stub fills the pair given in its name and returns 0.
    EXPECT_EQ(kelto_api_get_const_pair_7_8(5, &first64, &second64), 0);
    EXPECT_EQ(first64, 7u);
    EXPECT_EQ(second64, 8u);
    uint32_t first = 0;
    uint32_t second = 0;
    EXPECT_EQ(kelto_api_get_const_pair_1_4(5, &first, &second), 0);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 4u);
    EXPECT_EQ(kelto_api_stub_pair(1, 2), 0);
}

TEST(CtcLog, OnlyLevelsZeroAndOnePrintWithTheLocalTimePrefix)
{
    // The defaults are level 1 and the stdout mode.
    EXPECT_EQ(ctc_log_get_level(), 1u);
    EXPECT_EQ(ctc_log_get_mode(), CTC_LOG_MODE_STDOUT);
    // The prefix is a ctime-style local time stamp, followed by two spaces and the formatted
    // message.
    const std::regex line(R"(\[ OAM @ [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4} \]:  abc 7\n)");
    for (uint32_t level : {0u, 1u}) {
        testing::internal::CaptureStdout();
        ctc_log_print("OAM STACK", level, "abc %d\n", 7);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(std::regex_match(out, line)) << out;
    }
    // Levels from 2 upward, up to the largest value, print nothing.
    for (uint32_t level : {2u, 4u, 5u, 0xFFFFFFFFu}) {
        testing::internal::CaptureStdout();
        ctc_log_print("OAM STACK", level, "abc %d\n", 7);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << level;
    }
}

TEST(CtcLog, FileChannelIsNotInitialised)
{
    testing::internal::CaptureStdout();
    // The file channel reports that it is not initialised and prints the error line.
    EXPECT_EQ(ctc_log_check_init(), KELTO_API_ERR_NOT_INITIALISED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error,ctc log traceout is not initialzed!\r\n");
}

}  // namespace
