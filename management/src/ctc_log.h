#ifndef ZN_MANAGEMENT_SRC_CTC_LOG_H
#define ZN_MANAGEMENT_SRC_CTC_LOG_H

#include <cstdarg>
#include <cstdint>

// The OAM trace: level 1 and mode 2 for the program's whole life, so only
// calls of level 0 and 1 print, to standard output, prefixed with the local
// time as "[ OAM @ <ctime> ]:  ".

constexpr uint32_t CTC_LOG_MODE_FILE = 0;
constexpr uint32_t CTC_LOG_MODE_NONE = 1;
constexpr uint32_t CTC_LOG_MODE_STDOUT = 2;

void ctc_log_print(const char* tag, uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t ctc_log_check_init();
uint32_t ctc_log_get_level();
uint32_t ctc_log_get_mode();
// Appends to "/tmp/ctc_config.log" (made 0600, never through a link).
void ctc_log_write_file(const char* format, va_list args);
void ctc_log_write_stdout(const char* format, va_list args);

#endif
