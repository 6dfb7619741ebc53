#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_LOG_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_LOG_H

#include "core/kernel/znlog.h"

#include <cstdint>

// The media layer's log sites: every message starts with the function and
// the line ("%s(%d): ") and goes to the process-wide log when one exists.
// Texts longer than the record buffer are cut.
void velcor_media_log(uint32_t event, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Configuration detail shares the debug level of the process log.
constexpr uint32_t VELCOR_MEDIA_LOG_DETAIL = ZN_LOG_DEBUG;

#define VELCOR_MEDIA_LOG(event, format, ...) velcor_media_log((event), format, __func__, __LINE__, ##__VA_ARGS__)

#endif
