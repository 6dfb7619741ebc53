#ifndef ZN_CORE_KERNEL_ZNSOCK_H
#define ZN_CORE_KERNEL_ZNSOCK_H

#include <cstdint>

#include "core/kernel/znsocketaddr.h"

// The system calls under the socket operations. Every call that fills a
// socket address sets its length to 16 first and its type from the family
// afterwards. Descriptors they create are close-on-exec.

// 1 unless the new descriptor is -1 (which it then holds).
int znSockAccept(int descriptor, int* newDescriptor, ZnSocketAddr* peer);
int znSockGetName(int descriptor, ZnSocketAddr* address);
int znSockGetPeerName(int descriptor, ZnSocketAddr* address);
int znSockRecvFrom(int descriptor, void* buffer, uint32_t size, int flags, ZnSocketAddr* address);
// 0 on success, -1 when setting fails, the negative F_GETFL result when reading fails.
int znSockSetNonBlocking(int descriptor);
int znSockSetBlocking(int descriptor);
int znSockInit();
void znSockEnd();

#endif
