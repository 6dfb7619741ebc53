/*
 * Checks the number formatting and time helpers of the application log. velcor_log_itoa_pad writes
 * the digits padded on the left to a minimum width and returns the length. A stamp split into
 * calendar fields and joined back must give the same seconds and milliseconds. The time fixture
 * pins TZ to UTC and restores whatever was there.
 */
#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "gateway/log/velcor_log.h"

namespace {

struct ItoaCase {
    uint32_t number;
    int width;
    char fill;
    const char* text;
};

TEST(AppLogText, ItoaAndPadding)
{
    const ItoaCase cases[] = {
        {0, 0, '0', "0"},           {7, 3, '0', "007"},  {123, 2, '0', "123"},
        {4294967295u, 0, ' ', "4294967295"}, {42, 5, ' ', "   42"},
    };
    for (const ItoaCase& c : cases) {
        char text[16];
        int length = velcor_log_itoa_pad(c.number, text, c.width, c.fill);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(length, static_cast<int>(std::string(c.text).size()));
    }
    char plain[16];
    EXPECT_EQ(velcor_log_itoa(90210, plain), 5);
    EXPECT_STREQ(plain, "90210");
}

// Joining assumes no daylight-saving time, so the test pins a zone without it.
class AppLogTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        hadZone = tz != nullptr;
        if (hadZone)
            savedZone = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadZone)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool hadZone = false;
    std::string savedZone;
};

TEST_F(AppLogTime, SplitAndJoinAreInverse)
{
    velcor_log_stamp now{};
    ASSERT_EQ(velcor_log_get_time(&now), 0);
    EXPECT_LT(now.milliseconds, 1000u);
    // 1400000000 seconds is Tuesday 2014-05-13 16:53:20 UTC, so the month is 4 counting from zero
    // and the weekday is 2 counting from Sunday.
    velcor_log_stamp stamp{1400000000u, 123};
    velcor_log_time time{};
    ASSERT_EQ(velcor_log_time_split(&stamp, &time), 0);
    EXPECT_EQ(time.millisecond, 123);
    EXPECT_GE(time.weekday, 0);
    EXPECT_LE(time.weekday, 6);
    EXPECT_EQ(time.year, 2014);
    EXPECT_EQ(time.month, 4);
    EXPECT_EQ(time.day, 13);
    EXPECT_EQ(time.hour, 16);
    EXPECT_EQ(time.weekday, 2);
    velcor_log_stamp back{};
    ASSERT_EQ(velcor_log_time_join(&time, &back), 0);
    EXPECT_EQ(back.milliseconds, 123u);
    EXPECT_EQ(back.seconds, stamp.seconds);
}

}  // namespace
