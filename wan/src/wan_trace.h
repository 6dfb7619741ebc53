#ifndef ZN_WAN_SRC_WAN_TRACE_H
#define ZN_WAN_SRC_WAN_TRACE_H

#include "platform/trace/systrace.h"

// Parameter traces (level 7) and notification failures (level 3) of the WAN
// manager, on the platform trace under its module number.
#define WAN_TRACE(...) sys_log(15, 7, 255, "../src/lintaro_in", __LINE__, __func__, __VA_ARGS__)
#define WAN_TRACE_ERROR(...) sys_log(15, 3, 255, "../src/lintaro_in", __LINE__, __func__, __VA_ARGS__)

#endif
