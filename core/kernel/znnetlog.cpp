/*
 * Writes network log lines to the default log, formatting text only after the log's mask accepts
 * the event. ZnNetTrace prints an ENTER line when built and a LEAVE line when destroyed.
 */
#include "core/kernel/znnetlog.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kLineSize = 512;

bool takes(ZnLog* log, uint32_t event)
{
    return log != nullptr && (log->mask.load() & event) != 0;
}

} // namespace

void znNetLogf(uint32_t event, const char* format, ...)
{
    ZnLog* log = znLogDefault();
    if (!takes(log, event)) {
        return;
    }
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    // Output longer than 511 characters is cut off, and vsnprintf always ends the line with a NUL.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    znLogPrint(log, event, line);
}

void znNetLogInt(uint32_t event, const char* name, int32_t value)
{
    if (ZnLog* log = znLogDefault()) {
        znLogInt_(log, event, name, value, 10);
    }
}

ZnNetTrace::ZnNetTrace(const char* enter, const char* leave) : leave_(leave)
{
    if (ZnLog* log = znLogDefault()) {
        znLogPrint(log, ZN_LOG_ENTER, enter);
    }
}

ZnNetTrace::~ZnNetTrace()
{
    // Prints whatever text leaveAs last set, or else the leave text given to the constructor.
    if (ZnLog* log = znLogDefault()) {
        znLogPrint(log, ZN_LOG_LEAVE, leave_);
    }
}
