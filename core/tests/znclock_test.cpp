/*
 * Tests clock calibration from a cpuinfo text, and the time helpers around it: ZnTime arithmetic,
 * NTP conversion and chopping, calendar wrappers, and the wall and monotonic clocks. Calibration
 * reads the BogoMIPS line through the procfs root, which the Cpuinfo fixture points at a temporary
 * folder. Its result shows in the resolution. A failed calibration gives 10 ns; otherwise the
 * resolution is 1000 divided by the rate, truncated.
 */
#include "core/kernel/znclock.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/procfs/znprocfs.h"

namespace {

// A private folder standing in for /proc, holding one cpuinfo text.
class Cpuinfo : public ::testing::Test {
protected:
    // mkdtemp fills in the X's, giving each test a fresh folder that serves as the procfs root
    // instead of /proc.
    void SetUp() override
    {
        char pattern[] = "/tmp/zn-procfs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        znProcfsSetRoot(folder.c_str());
    }
    // Restores the real root and calibrates again, so later tests see the machine's own rate, not
    // the last case's.
    void TearDown() override
    {
        unlink((folder + "/cpuinfo").c_str());
        rmdir(folder.c_str());
        znProcfsSetRoot(nullptr);
        znClockCalibrate();
    }
    void write(const std::string& text) { std::ofstream(folder + "/cpuinfo") << text; }
    static int64_t resolutionNs()
    {
        ZnTime r;
        znClockResolution(&r);
        return znTimeToNs(&r);
    }

    std::string folder;
};

struct CalibrationCase {
    const char* name;
    std::string text;
    int calibrated;
    int64_t resolutionNs;
};

TEST_F(Cpuinfo, CalibrationReadsTheProcessorSpeed)
{
    const std::string longLine(300, 'x');
    // Each case calibrates anew, and a failure resets the resolution to 10 ns, as the x86 case
    // after arm shows. 398.13 gives 1000/398.13 = 2.5, so 2; 1.5 gives 666.7, so 666. A lower-case
    // key, an integer part of zero, a missing point or a missing colon are refused, and a later
    // refused line keeps the earlier rate.
    const CalibrationCase cases[] = {
        {"arm", "processor\t: 0\nBogoMIPS\t: 398.13\nFeatures\t: half thumb\n", 1, 2},
        {"x86 writes lower case", "processor\t: 0\nbogomips\t: 5199.99\n", 0, 10},
        {"one and a half", "BogoMIPS\t: 1.5\n", 1, 666},
        {"integer part zero", "BogoMIPS\t: 0.99\n", 0, 10},
        {"no point", "BogoMIPS\t: 400\n", 0, 10},
        {"no colon", "BogoMIPS 400.00\n", 0, 10},
        {"last processor wins", "BogoMIPS\t: 398.13\nBogoMIPS\t: 1.5\n", 1, 666},
        {"skipped line keeps the earlier rate", "BogoMIPS\t: 1.5\nBogoMIPS\t: 0.5\n", 1, 666},
        {"long lines before", longLine + "\nBogoMIPS\t: 1.5\n", 1, 666},
        {"absurd speed", "BogoMIPS\t: 99999999999999999999.0\n", 0, 10},
        {"empty", "", 0, 10},
    };
    for (const CalibrationCase& c : cases) {
        write(c.text);
        EXPECT_EQ(znClockCalibrate(), c.calibrated) << c.name;
        EXPECT_EQ(resolutionNs(), c.resolutionNs) << c.name;
    }
}

TEST_F(Cpuinfo, MissingTextLeavesTheDefaultRate)
{
    write("BogoMIPS\t: 1.5\n");
    ASSERT_EQ(znClockCalibrate(), 1);
    unlink((folder + "/cpuinfo").c_str());
    EXPECT_EQ(znClockCalibrate(), 0);
    EXPECT_EQ(resolutionNs(), 10);
    // An unreadable root fails the same way as a missing file.
    znProcfsSetRoot("/nonexistent-proc");
    EXPECT_EQ(znClockCalibrate(), 0);
    EXPECT_EQ(resolutionNs(), 10);
    EXPECT_EQ(znClockResolution(nullptr), nullptr);
}

struct ArithmeticCase {
    ZnTime a;
    ZnTime b;
    ZnTime sum;
    ZnTime difference;
};

TEST(Time, AddAndSubtractCarryAndBorrow)
{
    // Nanoseconds stay within 0 to 999999999: 5.6 + 1.4 carries to 7.0, 5.1 - 1.2 borrows to 3.9,
    // and 1.0 - 2.000000001 gives -2 s plus 999999999 ns.
    const ArithmeticCase cases[] = {
        {{5, 600000000}, {1, 400000000}, {7, 0}, {4, 200000000}},
        {{5, 100000000}, {1, 200000000}, {6, 300000000}, {3, 900000000}},
        {{0, 999999999}, {0, 999999999}, {1, 999999998}, {0, 0}},
        {{1, 0}, {2, 1}, {3, 1}, {-2, 999999999}},
    };
    for (const ArithmeticCase& c : cases) {
        ZnTime r;
        ASSERT_EQ(znTimeAdd(&r, &c.a, &c.b), &r);
        EXPECT_EQ(r.seconds, c.sum.seconds);
        EXPECT_EQ(r.nanoseconds, c.sum.nanoseconds);
        ASSERT_EQ(znTimeSubtract(&r, &c.a, &c.b), &r);
        EXPECT_EQ(r.seconds, c.difference.seconds);
        EXPECT_EQ(r.nanoseconds, c.difference.nanoseconds);
    }
    ZnTime t{1, 0};
    EXPECT_EQ(znTimeAdd(nullptr, &t, &t), nullptr);
    EXPECT_EQ(znTimeSubtract(&t, nullptr, &t), nullptr);
    EXPECT_EQ(znTimeAdd(&t, &t, nullptr), nullptr);
    EXPECT_EQ(znTimeToNs(nullptr), 0);
    const ZnTime late{2000000000, 5};
    // 2e9 s as 64-bit nanoseconds is 2e18 + 5, far beyond 32 bits.
    EXPECT_EQ(znTimeToNs(&late), 2000000000000000005);
}

struct NtpCase {
    ZnTime in;
    int epoch;
    uint32_t seconds;
    uint32_t fraction;
};

TEST(Time, NtpConversion)
{
    // The fraction is the nanoseconds times 2^32 / 1e9, truncated: 0.5 s gives 2^31, and 999999999
    // ns gives 4294967291.7, so 4294967291. Epoch 1 adds 2208988800 seconds; epoch 0 adds none.
    const NtpCase cases[] = {
        {{0, 500000000}, 1, 2208988800u, 2147483648u},
        {{0, 500000000}, 0, 0, 2147483648u},
        {{0, 250000000}, 2, 0, 1073741824u},
        {{1, 999999999}, 1, 2208988801u, 4294967291u},
        {{0, 0}, 1, 2208988800u, 0},
    };
    for (const NtpCase& c : cases) {
        ZnNtpTime out;
        ASSERT_EQ(znTimeToNtp(&c.in, &out, c.epoch), &out);
        EXPECT_EQ(out.seconds, c.seconds);
        EXPECT_EQ(out.fraction, c.fraction);
    }
    ZnNtpTime out;
    EXPECT_EQ(znTimeToNtp(nullptr, &out, 1), nullptr);
    EXPECT_EQ(znTimeToNtp(&cases[0].in, nullptr, 1), nullptr);
}

TEST(Time, NtpChopKeepsLowSecondsAndHighFraction)
{
    const ZnNtpTime t{0x12345678u, 0x9abcdef0u};
    ZnNtpTime out;
    // Keeps the low 16 bits of the seconds and the high 16 of the fraction and zeroes the rest;
    // widths above 32 are refused.
    ASSERT_EQ(znNtpTimeChop(&out, &t, 16, 16), &out);
    EXPECT_EQ(out.seconds, 0x5678u);
    EXPECT_EQ(out.fraction, 0x9abc0000u);
    ASSERT_EQ(znNtpTimeChop(&out, &t, 32, 0), &out);
    EXPECT_EQ(out.seconds, 0x12345678u);
    EXPECT_EQ(out.fraction, 0u);
    EXPECT_EQ(znNtpTimeChop(&out, &t, 33, 16), nullptr);
    EXPECT_EQ(znNtpTimeChop(&out, &t, 16, 33), nullptr);

    // The kept seconds bits sit above the kept fraction bits, 0x5678 then 0x9abc; a width over 32
    // gives 0 here instead of a refusal.
    EXPECT_EQ(znNtpTimeTo64(&t, 16, 16), 0x56789abcu) << "the middle 32 bits";
    EXPECT_EQ(znNtpTimeTo64(&t, 32, 32), 0x123456789abcdef0u);
    EXPECT_EQ(znNtpTimeTo64(&t, 0, 8), 0x9au);
    EXPECT_EQ(znNtpTimeTo64(&t, 33, 8), 0u);
}

TEST(Time, CalendarWrappers)
{
    struct tm t;
    // One 365-day year and an hour after 0 is 1971-01-01 01:00 UTC: year 71, day 0, hour 1.
    ASSERT_EQ(znTimeToUtc(86400 * 365 + 3600, &t), &t);
    EXPECT_EQ(t.tm_year, 71);
    EXPECT_EQ(t.tm_yday, 0);
    EXPECT_EQ(t.tm_hour, 1);
    EXPECT_EQ(znTimeToUtc(0, nullptr), nullptr);
    EXPECT_EQ(znTimeToLocal(0, nullptr), nullptr);
    struct tm local;
    ASSERT_EQ(znTimeToLocal(1000000, &local), &local);
    EXPECT_EQ(znTimeMake(&local), 1000000);
    EXPECT_EQ(znTimeMake(nullptr), -1);

    znTimeToUtc(0, &t);
    char text[30];
    // The 25-character text plus its NUL needs 26 bytes, but 29 is refused and 30 accepted.
    EXPECT_EQ(znTimeAsText(&t, text, 29), nullptr);
    ASSERT_EQ(znTimeAsText(&t, text, sizeof text), text);
    EXPECT_STREQ(text, "Thu Jan  1 00:00:00 1970\n");
    char formatted[32];
    EXPECT_EQ(znTimeFormat(formatted, sizeof formatted, "%Y-%m-%d %H:%M", &t), 16u);
    EXPECT_STREQ(formatted, "1970-01-01 00:00");
}

TEST(Time, WallClockReadsMicrosecondsAndMonotonicNeverGoesBack)
{
    const time_t before = time(nullptr);
    ZnTime now;
    const int32_t seconds = znTimeGetCurrent(&now);
    EXPECT_EQ(seconds, now.seconds);
    EXPECT_GE(now.seconds, before);
    // The wall clock moves in microseconds, so the nanoseconds are whole thousands.
    EXPECT_EQ(now.nanoseconds % 1000, 0);
    EXPECT_LT(now.nanoseconds, 1000000000);
    EXPECT_GE(znTimeGetCurrent(nullptr), now.seconds);
    EXPECT_GE(znTimeGetCurrentNs(), znTimeToNs(&now));
    EXPECT_EQ(znClockGet(nullptr), nullptr);
    EXPECT_EQ(znClockSet(nullptr), 0);

    int64_t last = znTimeGetMonotonicNs();
    EXPECT_GT(last, 0);
    for (int i = 0; i < 1000; ++i) {
        const int64_t next = znTimeGetMonotonicNs();
        EXPECT_GE(next, last);
        last = next;
    }
}

} // namespace
