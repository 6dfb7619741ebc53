#ifndef ZN_MANAGEMENT_SRC_KELTO_DISPATCH_H
#define ZN_MANAGEMENT_SRC_KELTO_DISPATCH_H

#include <cstdint>

#include "platform/mipc/mipc.h"

// Serves one request of the "kelto" endpoint: the id's adapter reads the
// request, its result and output go back in a reply of the id's fixed length
// (zeroed before the adapter fills it); one-way ids, ids outside 0-89 and
// ids not served yet get no reply.
void kelto_mipc_server_call(mipc_sender* sender, int32_t id, uint8_t* buffer);

// The receive loop of the "kelto" endpoint; never returns.
[[noreturn]] void mipc_server_run();

#endif
