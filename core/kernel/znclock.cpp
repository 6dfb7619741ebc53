/*
 * Wraps the C and POSIX clocks and calendar functions for ZnTime and ZnNtpTime values, and keeps
 * one clock rate read from cpuinfo. znClockCalibrate sets that rate and znClockResolution turns it
 * into a tick length, so calibration must come first; without it the default rate gives 10 ns.
 * Wall-clock reads and sets go through gettimeofday and settimeofday, at microsecond granularity.
 * The add and subtract helpers carry or borrow at most one second, so they expect normalised
 * nanoseconds.
 */
#include "core/kernel/znclock.h"

#include <sys/time.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/procfs/znprocfs.h"

namespace {

constexpr int64_t nsPerSecond = 1000000000;
constexpr int64_t defaultRate = 100000000;
constexpr uint32_t ntpEpochOffset = 2208988800u;

// Written once by the calibration during start-up, read afterwards.
int64_t clockRate = defaultRate;

// The rate a "BogoMIPS : 398.13" line gives, or 0 when the line has none.
int64_t rateOfLine(char* line)
{
    // Worked case: for "BogoMIPS : 398.13" the integer part 398 gives 398,000,000, and the digits
    // after the point add 1 × 100,000 and 3 × 10,000, so the rate is 398,130,000. Only the first
    // six fractional digits count.
    char* colon = std::strchr(line, ':');
    if (colon == nullptr) {
        return 0;
    }
    char* point = std::strchr(colon + 1, '.');
    if (point == nullptr) {
        return 0;
    }
    *point = '\0';
    // 64-bit on every build: a 32-bit long would clamp an overflowing speed
    // to a plausible one.
    errno = 0;
    const long long integer = std::strtoll(colon + 1, nullptr, 0);
    // A speed too large for the rate in nanoseconds is no speed at all.
    if (errno == ERANGE || integer <= 0 || integer > INT64_MAX / 1000000 - 1) {
        return 0;
    }
    int64_t rate = int64_t{integer} * 1000000;
    int64_t weight = 100000;
    for (const char* digit = point + 1; weight > 0 && std::isdigit(static_cast<unsigned char>(*digit)); ++digit) {
        rate += (*digit - '0') * weight;
        weight /= 10;
    }
    return rate;
}

} // namespace

int znClockCalibrate()
{
    // The rate is reset first, so a repeated calibration that finds no usable line falls back to
    // the default and does not keep an older rate.
    clockRate = defaultRate;
    FILE* cpuinfo = znProcfsOpen("cpuinfo");
    if (cpuinfo == nullptr) {
        return 0;
    }
    int calibrated = 0;
    char line[132];
    // Every matching line is parsed and the last positive rate wins; a file with no usable line
    // leaves the default and returns 0.
    while (std::fgets(line, sizeof line, cpuinfo) != nullptr) {
        if (std::strncmp(line, "BogoMIP", 7) != 0) {
            continue;
        }
        const int64_t rate = rateOfLine(line);
        if (rate > 0) {
            clockRate = rate;
            calibrated = 1;
        }
    }
    std::fclose(cpuinfo);
    return calibrated;
}

void znClockEnd() {}

ZnTime* znClockResolution(ZnTime* out)
{
    if (out == nullptr) {
        return nullptr;
    }
    // A rate of 1 or less reports a whole second. Otherwise the tick is the integer quotient, e.g.
    // 10 ns for the default 100,000,000 and 2 ns for 398,130,000.
    if (clockRate <= 1) {
        *out = {1, 0};
    } else {
        *out = {0, static_cast<int32_t>(nsPerSecond / clockRate)};
    }
    return out;
}

ZnTime* znClockGet(ZnTime* t)
{
    struct timeval now;
    if (t == nullptr || gettimeofday(&now, nullptr) != 0) {
        return nullptr;
    }
    t->seconds = static_cast<int32_t>(now.tv_sec);
    t->nanoseconds = static_cast<int32_t>(now.tv_usec * 1000);
    return t;
}

int32_t znTimeGetCurrent(ZnTime* t)
{
    // When the clock read fails, the target is left as it was, so the call returns 0 through the
    // zeroed scratch, or the earlier seconds of the caller's value.
    ZnTime scratch{0, 0};
    ZnTime* target = t != nullptr ? t : &scratch;
    znClockGet(target);
    return target->seconds;
}

int znClockSet(const ZnTime* t)
{
    if (t == nullptr) {
        return 0;
    }
    struct timeval value;
    value.tv_sec = t->seconds;
    // Nanoseconds below a microsecond are dropped. The call returns 1 on success and 0 when t is
    // null or the clock cannot be set.
    value.tv_usec = t->nanoseconds / 1000;
    return settimeofday(&value, nullptr) == 0 ? 1 : 0;
}

int64_t znTimeToNs(const ZnTime* t)
{
    if (t == nullptr) {
        return 0;
    }
    return int64_t{t->seconds} * nsPerSecond + t->nanoseconds;
}

int64_t znTimeGetCurrentNs()
{
    ZnTime now{0, 0};
    return znTimeToNs(znClockGet(&now));
}

int64_t znTimeGetMonotonicNs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * nsPerSecond + now.tv_nsec;
}

ZnTime* znTimeSubtract(ZnTime* result, const ZnTime* a, const ZnTime* b)
{
    if (result == nullptr || a == nullptr || b == nullptr) {
        return nullptr;
    }
    // Worked case: {5, 200,000,000} minus {3, 700,000,000} gives 2 s and -500,000,000 ns, and the
    // borrow makes it {1, 500,000,000}. One borrow is enough only when both inputs are normalised.
    int64_t seconds = int64_t{a->seconds} - b->seconds;
    int64_t nanoseconds = int64_t{a->nanoseconds} - b->nanoseconds;
    if (nanoseconds < 0) {
        nanoseconds += nsPerSecond;
        --seconds;
    }
    *result = {static_cast<int32_t>(seconds), static_cast<int32_t>(nanoseconds)};
    return result;
}

ZnTime* znTimeAdd(ZnTime* result, const ZnTime* a, const ZnTime* b)
{
    if (result == nullptr || a == nullptr || b == nullptr) {
        return nullptr;
    }
    // Worked case: {1, 700,000,000} plus {2, 600,000,000} gives 3 s and 1,300,000,000 ns, and the
    // carry makes it {4, 300,000,000}.
    int64_t seconds = int64_t{a->seconds} + b->seconds;
    int64_t nanoseconds = int64_t{a->nanoseconds} + b->nanoseconds;
    if (nanoseconds >= nsPerSecond) {
        nanoseconds -= nsPerSecond;
        ++seconds;
    }
    *result = {static_cast<int32_t>(seconds), static_cast<int32_t>(nanoseconds)};
    return result;
}

ZnNtpTime* znTimeToNtp(const ZnTime* in, ZnNtpTime* out, int epoch)
{
    if (in == nullptr || out == nullptr) {
        return nullptr;
    }
    out->seconds = static_cast<uint32_t>(in->seconds) + (epoch == 1 ? ntpEpochOffset : 0);
    // The fraction is nanoseconds × 2^32 / 10^9, computed in 64 bits, e.g. 500,000,000 ns gives
    // 2^31; integer division rounds it down.
    out->fraction = static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(in->nanoseconds)) << 32) /
                                          static_cast<uint64_t>(nsPerSecond));
    return out;
}

ZnNtpTime* znNtpTimeChop(ZnNtpTime* out, const ZnNtpTime* in, uint32_t s, uint32_t f)
{
    if (out == nullptr || in == nullptr || s > 32 || f > 32) {
        return nullptr;
    }
    // Shifts by 32 are done in 64 bits: 32 keeps the whole word, 0 keeps none.
    const uint64_t lowMask = (uint64_t{1} << s) - 1;
    // Worked case with s = 16 and f = 16: seconds 0x12345678 become 0x5678, and fraction
    // 0xABCDEF01 becomes 0xABCD0000.
    out->seconds = static_cast<uint32_t>(in->seconds & lowMask);
    out->fraction = static_cast<uint32_t>((uint64_t{in->fraction} >> (32 - f)) << (32 - f));
    return out;
}

uint64_t znNtpTimeTo64(const ZnNtpTime* in, uint32_t s, uint32_t f)
{
    ZnNtpTime chopped;
    if (znNtpTimeChop(&chopped, in, s, f) == nullptr) {
        return 0;
    }
    // The kept seconds sit above the f fraction bits, so the case above packs to 0x5678ABCD.
    // Invalid arguments give 0, the same value as a zero time.
    return (uint64_t{chopped.seconds} << f) | (uint64_t{chopped.fraction} >> (32 - f));
}

struct tm* znTimeToUtc(time_t seconds, struct tm* out)
{
    return out == nullptr ? nullptr : gmtime_r(&seconds, out);
}

struct tm* znTimeToLocal(time_t seconds, struct tm* out)
{
    return out == nullptr ? nullptr : localtime_r(&seconds, out);
}

time_t znTimeMake(struct tm* t)
{
    return t == nullptr ? -1 : mktime(t);
}

char* znTimeAsText(const struct tm* t, char* buffer, size_t size)
{
    if (t == nullptr || buffer == nullptr || size < 30) {
        return nullptr;
    }
    return asctime_r(t, buffer);
}

size_t znTimeFormat(char* buffer, size_t size, const char* format, const struct tm* t)
{
    if (buffer == nullptr || format == nullptr || t == nullptr) {
        return 0;
    }
    // strftime returns 0 when the text and its terminator do not fit in size bytes.
    return std::strftime(buffer, size, format, t);
}
