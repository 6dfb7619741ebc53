#ifndef ZN_MANAGEMENT_SRC_KELTO_WAN_TRACE_H
#define ZN_MANAGEMENT_SRC_KELTO_WAN_TRACE_H

#include "management/src/kelto_api.h"
#include "platform/trace/systrace.h"

// Trace lines of the network handlers: the source name of the file's
// family, the caller's line and function; a trace line (second number 7)
// and an error line (3).
#define KELTO_TRACE(source, ...) sys_log(5, 7, 255, source, __LINE__, __func__, __VA_ARGS__)
#define KELTO_TRACE_ERROR(source, ...) sys_log(5, 3, 255, source, __LINE__, __func__, __VA_ARGS__)
#define KELTO_WAN_TRACE(...) KELTO_TRACE(KELTO_SRC_WAN, __VA_ARGS__)
#define KELTO_WAN_ERROR(...) KELTO_TRACE_ERROR(KELTO_SRC_WAN, __VA_ARGS__)
#define KELTO_API_TRACE(...) KELTO_TRACE(KELTO_SRC_API, __VA_ARGS__)

#endif
