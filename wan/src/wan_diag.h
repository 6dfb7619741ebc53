#ifndef ZN_WAN_SRC_WAN_DIAG_H
#define ZN_WAN_SRC_WAN_DIAG_H

#include <cstdint>

#include "wan/src/wan_records.h"

// The entry points of requests 1 to 4: the VoIP binding, a ping through a
// connection, the diagnostic connection in slot 17 and the kernel-message
// dump. Each takes the semaphore itself for the steps that touch the
// tables, never across a delay or a ping. Results of 2 to 4 go to files.

uint32_t WAN_keltoapi_voip_bind(uint32_t signalDevice, uint32_t signalConnectionDevice, uint32_t signalConnection,
                                uint32_t mediaDevice, uint32_t mediaConnectionDevice, uint32_t mediaConnection);
int WAN_keltoapi_ping_remote(uint32_t WANDevice, uint32_t WANConnectionDevice, uint32_t WANXxConnection,
                             uint32_t remote_ip);
uint32_t WAN_keltoapi_diag_connect(wan_diag_req req);
int sys_kmsg_dump(uint32_t cmd, const char* cmdline);

#endif
