#ifndef ZN_WAN_SRC_LINTARO_IN_H
#define ZN_WAN_SRC_LINTARO_IN_H

#include <cstdint>

#include "wan/src/wan_records.h"

// The API command switch: checks a command's header, echoes it into out,
// runs the command's handler and traces parameters in and out. The caller
// holds the manager's semaphore.
uint32_t WAN_keltoapi_common(wan_api_cmd cmd, wan_api_cmd* out);

#endif
