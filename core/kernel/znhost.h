#ifndef ZN_CORE_KERNEL_ZNHOST_H
#define ZN_CORE_KERNEL_ZNHOST_H

#include <netdb.h>

#include <cstdint>

// A resolved host that carries its own deep copy of the resolver's answer, so
// it can live in globals, be copied and compared without asking the resolver
// again. Every pointer of the copied host entry points into the buffer.
constexpr uint32_t ZN_HOST_BUFFER_SIZE = 280;

struct ZnHost {
    uint32_t count;
    hostent* entry;
    alignas(alignof(hostent)) char buffer[ZN_HOST_BUFFER_SIZE];
};

ZnHost* znHostConstruct(ZnHost* host, const char* text);
// The address is in host order.
ZnHost* znHostConstructIpv4(ZnHost* host, const uint32_t* address);
ZnHost* znHostConstructLocal(ZnHost* host);
ZnHost* znHostCopy(ZnHost* destination, const ZnHost* source);
int znHostEqual(const ZnHost* a, const ZnHost* b);
// The n-th address in network order, or NULL when n is not below the count.
const uint32_t* znHostGetIpv4Addr(const ZnHost* host, uint32_t n);
// Writes the n-th address as a dotted quad into a buffer of at least 16 bytes.
char* znHostGetAddrAsString(const ZnHost* host, uint32_t n, char* buffer);

#endif
