#ifndef ZN_CORE_KERNEL_ZNSOCKETADDR_H
#define ZN_CORE_KERNEL_ZNSOCKETADDR_H

#include <netinet/in.h>

#include <cstdint>

#include "core/kernel/znhost.h"

// Kinds of socket address.
enum : uint8_t {
    ZN_SOCKETADDRTYPE_EMPTY = 0,
    ZN_SOCKETADDRTYPE_IPV4 = 1,
    // Only a port, kept in host order in the first 16 bits of the address area.
    ZN_SOCKETADDRTYPE_ANY = 3,
    // A socket address of a family other than AF_INET.
    ZN_SOCKETADDRTYPE_UNKNOWN = 255,
};

// Room for the longest text of an address, with or without its port.
constexpr uint32_t ZN_SOCKETADDR_TEXT_SIZE = 23;

// An IPv4 socket address, copied by value. length counts the valid bytes of
// the socket address: 16 for IPv4, 0 while empty.
struct ZnSocketAddr {
    sockaddr_in address;
    uint32_t length;
    uint8_t type;
};
static_assert(sizeof(sockaddr_in) == 16);

ZnSocketAddr* znSocketAddrConstruct(ZnSocketAddr* address);
ZnSocketAddr* znSocketAddrConstructCopy(ZnSocketAddr* destination, const ZnSocketAddr* source);
ZnSocketAddr* znSocketAddrCopy(ZnSocketAddr* destination, const ZnSocketAddr* source);
// ip is in network order, port in host order.
ZnSocketAddr* znSocketAddrConstructIpv4(ZnSocketAddr* address, const uint32_t* ip, uint16_t port);
ZnSocketAddr* znSocketAddrConstructAny(ZnSocketAddr* address, uint16_t port);
ZnSocketAddr* znSocketAddrConstructInet(ZnSocketAddr* address, const ZnHost* host, uint32_t n, uint16_t port);
ZnSocketAddr* znSocketAddrConstructInetByName(ZnSocketAddr* address, const char* name, uint16_t port);
// buffer holds ZN_SOCKETADDR_TEXT_SIZE bytes.
char* znSocketAddrToString(const ZnSocketAddr* address, char* buffer);
int znSocketAddrToStringWithPort(const ZnSocketAddr* address, char* buffer);
uint32_t* znSocketAddrGetIpv4Addr(ZnSocketAddr* address);
uint16_t znSocketAddrGetInetPort(const ZnSocketAddr* address);
void znSocketAddrSetInetPort(ZnSocketAddr* address, uint16_t port);
int znSocketAddrEqual(const ZnSocketAddr* a, const ZnSocketAddr* b);
void znSocketAddrSetProtocolFromSockAddr(ZnSocketAddr* address);
int znSocketAddrGetAddressFamily(const ZnSocketAddr* address);
int znSocketAddrIsMulticast(const ZnSocketAddr* address);

// Writes the dotted quad of an address in network order backwards from the end
// of a 16-byte buffer and returns where the text starts.
char* znIpv4ToString(uint32_t address, char* buffer);
// The system's text for an error number; errno is left as it was.
const char* znSocketErrorText(int error);

#endif
