/*
 * Formats the message into a 512-byte buffer, cutting longer text, and prints it to the default
 * log when one exists.
 */
#include "media/voice/velcor_media_log.h"

#include <cstdarg>
#include <cstdio>

void velcor_media_log(uint32_t event, const char* format, ...)
{
    ZnLog* log = znLogDefault();
    if (log == nullptr)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    znLogPrint(log, event, text);
}
