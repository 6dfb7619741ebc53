#ifndef ZN_MANAGEMENT_SRC_KELTO_WAN_TRACE_H
#define ZN_MANAGEMENT_SRC_KELTO_WAN_TRACE_H

#include "management/src/kelto_api.h"
#include "management/src/kelto_handler.h"

// Trace lines of the network handlers, under their files' source names.
#define KELTO_WAN_TRACE(...) KELTO_TRACE(KELTO_SRC_WAN, __VA_ARGS__)
#define KELTO_WAN_ERROR(...) KELTO_TRACE_ERROR(KELTO_SRC_WAN, __VA_ARGS__)
#define KELTO_API_TRACE(...) KELTO_TRACE(KELTO_SRC_API, __VA_ARGS__)

#endif
