#ifndef ZN_CORE_KERNEL_ZNCLOCK_H
#define ZN_CORE_KERNEL_ZNCLOCK_H

#include <cstddef>
#include <cstdint>
#include <ctime>

// The toolkit's time. ZnTime is wall-clock time for log stamps, H.248 time
// stamps and NTP values; timer expiries, retransmission and round-trip samples
// take znTimeGetMonotonicNs, which no clock step can move.

struct ZnTime {
    int32_t seconds;     // since 1970-01-01 UTC
    int32_t nanoseconds; // 0..999,999,999 when normalised
};

struct ZnNtpTime {
    uint32_t seconds;
    uint32_t fraction; // units of 2^-32 s
};

// Derives the clock rate from the processor speed in the kernel's cpuinfo:
// 1 when a speed was read, else 0 with the default rate of 100,000,000.
int znClockCalibrate();
void znClockEnd();
ZnTime* znClockResolution(ZnTime* out);

int32_t znTimeGetCurrent(ZnTime* t);
ZnTime* znClockGet(ZnTime* t);
int znClockSet(const ZnTime* t);
int64_t znTimeToNs(const ZnTime* t);
int64_t znTimeGetCurrentNs();
// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC).
int64_t znTimeGetMonotonicNs();

ZnTime* znTimeSubtract(ZnTime* result, const ZnTime* a, const ZnTime* b);
ZnTime* znTimeAdd(ZnTime* result, const ZnTime* a, const ZnTime* b);

// epoch 1 counts the seconds from 1900 as NTP does; any other value keeps 1970.
ZnNtpTime* znTimeToNtp(const ZnTime* in, ZnNtpTime* out, int epoch);
// Keeps the low s bits of the seconds and the high f bits of the fraction.
ZnNtpTime* znNtpTimeChop(ZnNtpTime* out, const ZnNtpTime* in, uint32_t s, uint32_t f);
uint64_t znNtpTimeTo64(const ZnNtpTime* in, uint32_t s, uint32_t f);

struct tm* znTimeToUtc(time_t seconds, struct tm* out);
struct tm* znTimeToLocal(time_t seconds, struct tm* out);
time_t znTimeMake(struct tm* t);
char* znTimeAsText(const struct tm* t, char* buffer, size_t size);
size_t znTimeFormat(char* buffer, size_t size, const char* format, const struct tm* t);

#endif
