#ifndef ZN_WAN_SRC_LINTARO_H
#define ZN_WAN_SRC_LINTARO_H

#include <cstdint>

#include "platform/mipc/mipc.h"
#include "wan/src/wan_records.h"

// The WAN manager's spine: start-up, the semaphore that guards its tables,
// the scan task, and the dispatcher of its mipc endpoint "lintaro".

// Clears the tables, removes the policy DNS file, reads the PON MAC, lifts
// the message-queue limit, creates the semaphore and starts the scan task.
// 0, -1 (no PON MAC), 0x1305 (semaphore) or 0x1000 (task).
int wan_init();
int lintaro_init();

// The scan task's entry: polls every slot, one under the semaphore at a time.
void wan_if_scan_task(void* arg);

// Holds the semaphore for one step that touches the tables.
void wan_sem_take();
void wan_sem_give();

// WAN_keltoapi_common under the semaphore.
uint32_t WAN_keltoapi_common_locked(wan_api_cmd cmd, wan_api_cmd* out);

// Serves one request of len bytes; one shorter than its id's record is
// refused before any of it is read.
void lintaro_mipc_server_call(mipc_sender* sender, int32_t id, uint8_t* buffer, uint32_t len);
[[noreturn]] void mipc_server_run();

#endif
