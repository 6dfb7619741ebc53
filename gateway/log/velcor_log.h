#ifndef ZN_GATEWAY_LOG_VELCOR_LOG_H
#define ZN_GATEWAY_LOG_VELCOR_LOG_H

#include <atomic>
#include <cstdarg>
#include <cstdint>

// The gateway application's log front end. A numeric level decides whether a
// message is written; each message becomes one line of at most 2000
// characters, delivered either to the process-wide toolkit log (the ordinary
// road) or to an output function of the log's own (the detail road used by
// configuration parsers and request handlers). The settings are statically
// initialised, so the log works before any initialisation has run.

// Output function of the detail road: (level, line, length).
typedef int (*velcor_log_sink)(int32_t level, const char* line, int32_t length);

struct velcor_log_stamp {
    uint32_t seconds;
    uint32_t milliseconds;
};

struct velcor_log_time {
    int32_t weekday;
    int32_t day;
    int32_t month;
    int32_t year;
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t millisecond;
};

constexpr int VELCOR_LOG_LINE_SIZE = 2000;

// Prefix mask bits, in the order their pieces are written.
enum : uint32_t {
    VELCOR_LOG_PREFIX_LEVEL = 0x800,
    VELCOR_LOG_PREFIX_WEEKDAY = 0x1,
    VELCOR_LOG_PREFIX_YEAR = 0x2,
    VELCOR_LOG_PREFIX_MONTH = 0x4,
    VELCOR_LOG_PREFIX_DAY = 0x8,
    VELCOR_LOG_PREFIX_TIME = 0x10,
    VELCOR_LOG_PREFIX_MSEC = 0x20,
    VELCOR_LOG_PREFIX_TAG = 0x40,
    VELCOR_LOG_PREFIX_BLANK = 0x200,
    VELCOR_LOG_END_CR = 0x100,
    VELCOR_LOG_END_LF = 0x80,
};

// Each ordinary-road call site stores its message level here right before
// calling velcor_log_print. Shared by every thread: a store from another
// thread in between can change which toolkit bit a call uses.
extern std::atomic<int32_t> velcor_log_msg_level;

int velcor_log_console_sink(int32_t level, const char* line, int32_t length);

int velcor_log_init();
void velcor_log_key_delete();

int32_t velcor_log_get_level();
void velcor_log_set_level(int32_t level);
uint32_t velcor_log_get_prefix_mask();
void velcor_log_set_prefix_mask(uint32_t mask);
velcor_log_sink velcor_log_get_sink();
void velcor_log_set_sink(velcor_log_sink sink);

void velcor_log_print(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void velcor_log_detail_print(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
int velcor_log_write(const char* tag, int32_t level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
void velcor_log_write_toolkit(const char* tag, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

int velcor_log_get_time(velcor_log_stamp* stamp);
int velcor_log_time_split(const velcor_log_stamp* stamp, velcor_log_time* time);
int velcor_log_time_join(const velcor_log_time* time, velcor_log_stamp* stamp);
int velcor_log_itoa(uint32_t number, char* text);
int velcor_log_itoa_pad(uint32_t number, char* text, int width, char fill);

// Call sites: the level is tested before any argument is formatted.
#define VELCOR_LOG_AT(number, tag, format, ...)                                                   \
    do {                                                                                          \
        velcor_log_msg_level = (number);                                                          \
        if (velcor_log_get_level() >= (number))                                                   \
            velcor_log_print((tag), "%s(%d): " format, __func__, __LINE__, ##__VA_ARGS__);        \
    } while (0)

#define VELCOR_LOG_FATAL(format, ...) VELCOR_LOG_AT(1, "FATAL", format, ##__VA_ARGS__)
#define VELCOR_LOG_ERROR(format, ...) VELCOR_LOG_AT(1, "ERROR", format, ##__VA_ARGS__)
#define VELCOR_LOG_WARNING(format, ...) VELCOR_LOG_AT(2, "WARNING", format, ##__VA_ARGS__)
#define VELCOR_LOG_INFO(format, ...) VELCOR_LOG_AT(5, "INFO", format, ##__VA_ARGS__)
#define VELCOR_LOG_DEBUG(format, ...) VELCOR_LOG_AT(6, "DEBUG", format, ##__VA_ARGS__)

#define VELCOR_LOG_DETAIL(format, ...)                                                            \
    do {                                                                                          \
        if (velcor_log_get_level() > 5)                                                           \
            velcor_log_detail_print("DETAIL", "%s(%d): " format, __func__, __LINE__, ##__VA_ARGS__); \
    } while (0)

#endif
