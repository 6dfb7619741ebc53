#ifndef ZN_MANAGEMENT_SRC_KELTO_HANDLER_H
#define ZN_MANAGEMENT_SRC_KELTO_HANDLER_H

#include <cstddef>
#include <cstdint>

#include "management/src/kelto_api.h"
#include "management/src/kelto_trace.h"
#include "platform/trace/systrace.h"

// What the handlers share around their one table call: the platform trace
// lines with the handler's own source line and name, and trace texts of
// fixed-width fields.

// A trace line (second number 7) and an error line (3).
#define KELTO_TRACE(source, ...) sys_log(5, 7, 255, source, __LINE__, __func__, __VA_ARGS__)
#define KELTO_TRACE_ERROR(source, ...) sys_log(5, 3, 255, source, __LINE__, __func__, __VA_ARGS__)

// A text field of width bytes, terminated for the trace whether or not the
// field is.
const char* keltoTraceText(KeltoTraceText* out, const void* field, size_t width);

// "******" whatever the secret's value: passwords never reach a trace.
const char* keltoTraceSecret(KeltoTraceText* out);

// Six bytes as "aa:bb:cc:dd:ee:ff".
const char* keltoTraceMac(KeltoTraceText* out, const uint8_t* mac);

#endif
