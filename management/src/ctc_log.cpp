/*
 * Prints OAM trace lines, filtered by level, either to standard output with a time stamp or
 * appended to a log file. Level, mode and initialised state are fixed constants, and because the
 * initialised value is 0, ctc_log_check_init always reports an error.
 */
#include "management/src/ctc_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "management/src/kelto_api.h"

namespace {

constexpr const char* FILE_PATH = "/tmp/ctc_config.log";

const uint32_t traceLevel = 1;
const uint32_t traceMode = CTC_LOG_MODE_STDOUT;
const uint32_t traceInitialised = 0;

}  // namespace

uint32_t ctc_log_get_level()
{
    return traceLevel;
}

uint32_t ctc_log_get_mode()
{
    return traceMode;
}

int32_t ctc_log_check_init()
{
    if (traceInitialised == 1) {
        return 0;
    }
    std::printf("Error,ctc log traceout is not initialzed!\r\n");
    return KELTO_API_ERR_NOT_INITIALISED;
}

void ctc_log_write_file(const char* format, va_list args)
{
    // O_NOFOLLOW makes open fail on a symbolic link, and any failure drops the message without a
    // word.
    int fd = open(FILE_PATH, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    // On success the stream owns fd and fclose closes it, and on failure fd is closed here.
    FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        close(fd);
        return;
    }
    std::vfprintf(file, format, args);
    std::fclose(file);
}

void ctc_log_write_stdout(const char* format, va_list args)
{
    std::time_t now = std::time(nullptr);
    char stamp[64] = "";
    // ctime_r ends its text with a newline, which is cut so the prefix stays on one line.
    if (ctime_r(&now, stamp) != nullptr) {
        stamp[std::strcspn(stamp, "\n")] = '\0';
    }
    std::printf("[ OAM @ %s ]:  ", stamp);
    std::vprintf(format, args);
}

// The tag is ignored, and with the level fixed at 1 only calls of level 0 or 1 go through.
void ctc_log_print(const char*, uint32_t level, const char* format, ...)
{
    if (ctc_log_get_level() < level) {
        return;
    }
    va_list args;
    // args is used once by whichever branch runs and is ended on every path.
    va_start(args, format);
    switch (ctc_log_get_mode()) {
    case CTC_LOG_MODE_FILE:
        if (ctc_log_check_init() != 0) {
            std::printf("ctc log terminal tracerout not valid\r\n");
        } else {
            ctc_log_write_file(format, args);
        }
        break;
    case CTC_LOG_MODE_STDOUT:
        ctc_log_write_stdout(format, args);
        break;
    default:
        break;
    }
    va_end(args);
}
