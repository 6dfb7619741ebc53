/*
 * Converts between the wall clock, the log's second-and-millisecond stamps and broken-down local
 * times, and writes unsigned numbers as decimal text with optional left fill.
 */
#include "gateway/log/velcor_log.h"

#include <sys/time.h>

#include <cstring>
#include <ctime>

int velcor_log_get_time(velcor_log_stamp* stamp)
{
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0)
        return -1;
    stamp->seconds = static_cast<uint32_t>(now.tv_sec);
    // Microseconds are truncated to whole milliseconds: 999999 gives 999.
    stamp->milliseconds = static_cast<uint32_t>(now.tv_usec / 1000);
    return 0;
}

int velcor_log_time_split(const velcor_log_stamp* stamp, velcor_log_time* time)
{
    time_t seconds = static_cast<time_t>(stamp->seconds);
    struct tm local;
    std::memset(&local, 0, sizeof local);
    localtime_r(&seconds, &local);
    time->weekday = local.tm_wday;
    time->day = local.tm_mday;
    // The month stays zero-based as the C library gives it, and time_join expects it back the same
    // way.
    time->month = local.tm_mon;
    time->year = local.tm_year + 1900;
    time->second = local.tm_sec;
    time->minute = local.tm_min;
    time->hour = local.tm_hour;
    time->millisecond = static_cast<int32_t>(stamp->milliseconds);
    return 0;
}

int velcor_log_time_join(const velcor_log_time* time, velcor_log_stamp* stamp)
{
    struct tm local;
    std::memset(&local, 0, sizeof local);
    local.tm_mday = time->day;
    local.tm_mon = time->month;
    local.tm_year = time->year - 1900;
    local.tm_sec = time->second;
    local.tm_min = time->minute;
    local.tm_hour = time->hour;
    // The fields are read as standard time, and weekday is not used by the reverse conversion.
    local.tm_isdst = 0;
    stamp->seconds = static_cast<uint32_t>(mktime(&local));
    stamp->milliseconds = static_cast<uint32_t>(time->millisecond);
    return 0;
}

int velcor_log_itoa(uint32_t number, char* text)
{
    return velcor_log_itoa_pad(number, text, 0, '0');
}

int velcor_log_itoa_pad(uint32_t number, char* text, int width, char fill)
{
    // Ten places hold any uint32_t, whose largest value has ten digits.
    char digits[10];
    int count = 0;
    // The do-while writes one digit even for zero, so 0 gives "0".
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    int length = 0;
    // Fill only brings a short number up to width and never cuts a long one: 7 at width 3 with '0'
    // gives "007", and 1234 at width 2 gives "1234". The text must hold the larger of the two plus
    // the terminator.
    for (int i = count; i < width; ++i)
        text[length++] = fill;
    while (count > 0)
        text[length++] = digits[--count];
    text[length] = '\0';
    return length;
}
