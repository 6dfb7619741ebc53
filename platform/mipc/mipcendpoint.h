#ifndef ZN_PLATFORM_MIPC_MIPCENDPOINT_H
#define ZN_PLATFORM_MIPC_MIPCENDPOINT_H

// The process's registered endpoint, as the receive loop sees it.

// Name given to mipc_init, or "" before it succeeded.
const char* mipcEndpointName();

// Makes the endpoint's socket afresh (its file may have been removed or its
// descriptor lost). Returns 0 on success, -1 when no endpoint is registered
// or the socket cannot be made.
int mipcEndpointReopen();

#endif
