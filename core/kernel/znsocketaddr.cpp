/*
 * Builds, copies, compares and prints IPv4 socket addresses, each kept in a sockaddr_in with a
 * byte length and a type tag. The type decides how every reader treats the 16 bytes: as an IPv4
 * address, as a bare host-order port in the first two bytes, or not at all. After the system fills
 * a sockaddr, znSocketAddrSetProtocolFromSockAddr sets the type from its family.
 */
#include "core/kernel/znsocketaddr.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/kernel/znnetlog.h"
#include "core/znassert.h"

namespace {

constexpr uint32_t kIpv4Length = sizeof(sockaddr_in);
// Family, port and IPv4 address: the part of an IPv4 socket address that
// counts for equality; the filler bytes behind it never do.
constexpr size_t kIpv4Significant = 8;

size_t validBytes(const ZnSocketAddr* address)
{
    // Caps the stored length at 16, so copies never read or write past the sockaddr_in, whatever
    // length holds.
    return std::min<size_t>(address->length, sizeof(address->address));
}

uint16_t anyPort(const ZnSocketAddr* address)
{
    uint16_t port;
    // The ANY kind keeps its port raw in the first two bytes, in host order, so no ntohs is
    // applied.
    std::memcpy(&port, &address->address, sizeof(port));
    return port;
}

} // namespace

ZnSocketAddr* znSocketAddrConstruct(ZnSocketAddr* address)
{
    // All zero is the empty kind with length 0.
    std::memset(address, 0, sizeof(*address));
    return address;
}

ZnSocketAddr* znSocketAddrConstructCopy(ZnSocketAddr* destination, const ZnSocketAddr* source)
{
    ZnLogTrace trace("znSocketAddrConstructCopy");
    if (destination != source) {
        // Zeroing first leaves any bytes beyond the copied length at 0. znSocketAddrCopy does not
        // zero, so the destination's old bytes stay there.
        znSocketAddrConstruct(destination);
        destination->type = source->type;
        destination->length = source->length;
        std::memcpy(&destination->address, &source->address, validBytes(source));
    }
    return destination;
}

ZnSocketAddr* znSocketAddrCopy(ZnSocketAddr* destination, const ZnSocketAddr* source)
{
    ZnLogTrace trace("znSocketAddrCopy");
    if (destination != source) {
        destination->type = source->type;
        destination->length = source->length;
        std::memcpy(&destination->address, &source->address, validBytes(source));
    }
    return destination;
}

ZnSocketAddr* znSocketAddrConstructIpv4(ZnSocketAddr* address, const uint32_t* ip, uint16_t port)
{
    ZnLogTrace trace("znSocketAddrConstructIpv4");
    std::memset(&address->address, 0, sizeof(address->address));
    address->address.sin_family = AF_INET;
    address->address.sin_port = htons(port);
    // memcpy reads the address whatever the alignment of ip.
    std::memcpy(&address->address.sin_addr, ip, sizeof(address->address.sin_addr));
    address->length = kIpv4Length;
    address->type = ZN_SOCKETADDRTYPE_IPV4;
    return address;
}

ZnSocketAddr* znSocketAddrConstructAny(ZnSocketAddr* address, uint16_t port)
{
    const uint32_t any = htonl(INADDR_ANY);
    return znSocketAddrConstructIpv4(address, &any, port);
}

ZnSocketAddr* znSocketAddrConstructInet(ZnSocketAddr* address, const ZnHost* host, uint32_t n, uint16_t port)
{
    ZnLogTrace trace("znSocketAddrConstructInet");
    ZN_ASSERT_TEXT(n < host->count, "n < host->count", "znSocketAddrConstructInet");
    // For other families the address stays as it was, and the caller gets it back unchanged.
    if (host->entry->h_addrtype == AF_INET) {
        znSocketAddrConstructIpv4(address, znHostGetIpv4Addr(host, n), port);
    }
    return address;
}

ZnSocketAddr* znSocketAddrConstructInetByName(ZnSocketAddr* address, const char* name, uint16_t port)
{
    ZnNetTrace trace("znSocketAddrConstructInetName", "znSocketAddrConstructInetByName");
    ZnHost host;
    if (znHostConstruct(&host, name) == nullptr) {
        return nullptr;
    }
    // Uses the first address the name resolved to.
    return znSocketAddrConstructInet(address, &host, 0, port);
}

char* znSocketAddrToString(const ZnSocketAddr* address, char* buffer)
{
    ZnLogTrace trace("znSocketAddrToString");
    switch (address->type) {
    case ZN_SOCKETADDRTYPE_IPV4: {
        char text[16];
        std::strcpy(buffer, znIpv4ToString(address->address.sin_addr.s_addr, text));
        break;
    }
    case ZN_SOCKETADDRTYPE_ANY:
        std::strcpy(buffer, "INADDR_ANY");
        break;
    case ZN_SOCKETADDRTYPE_UNKNOWN:
        std::strcpy(buffer, "Unknown Address Type");
        break;
    default:
        std::strcpy(buffer, "Undefined Address Type");
        break;
    }
    return buffer;
}

int znSocketAddrToStringWithPort(const ZnSocketAddr* address, char* buffer)
{
    switch (address->type) {
    case ZN_SOCKETADDRTYPE_IPV4: {
        char text[16];
        return std::snprintf(buffer, ZN_SOCKETADDR_TEXT_SIZE, "%s:%i",
                             znIpv4ToString(address->address.sin_addr.s_addr, text),
                             ntohs(address->address.sin_port));
    }
    case ZN_SOCKETADDRTYPE_ANY:
        return std::snprintf(buffer, ZN_SOCKETADDR_TEXT_SIZE, "INADDR_ANY:%i", anyPort(address));
    case ZN_SOCKETADDRTYPE_UNKNOWN:
        return std::snprintf(buffer, ZN_SOCKETADDR_TEXT_SIZE, "Unknown Address Type");
    default:
        return std::snprintf(buffer, ZN_SOCKETADDR_TEXT_SIZE, "Undefined Address Type");
    }
}

uint32_t* znSocketAddrGetIpv4Addr(ZnSocketAddr* address)
{
    ZnLogTrace trace("znSocketAddrGetIpv4Addr");
    if (address->type != ZN_SOCKETADDRTYPE_IPV4) {
        return nullptr;
    }
    // Points into the address itself, so writing through it changes the stored IPv4 address.
    return &address->address.sin_addr.s_addr;
}

uint16_t znSocketAddrGetInetPort(const ZnSocketAddr* address)
{
    ZnLogTrace trace("znSocketAddrGetInetPort");
    switch (address->type) {
    case ZN_SOCKETADDRTYPE_IPV4:
        return ntohs(address->address.sin_port);
    case ZN_SOCKETADDRTYPE_ANY:
        return anyPort(address);
    default:
        return 0;
    }
}

void znSocketAddrSetInetPort(ZnSocketAddr* address, uint16_t port)
{
    ZnLogTrace trace("znSocketAddrSetInetPort");
    if (address->type == ZN_SOCKETADDRTYPE_IPV4) {
        address->address.sin_port = htons(port);
    } else if (address->type == ZN_SOCKETADDRTYPE_ANY) {
        std::memcpy(&address->address, &port, sizeof(port));
    }
}

int znSocketAddrEqual(const ZnSocketAddr* a, const ZnSocketAddr* b)
{
    ZnLogTrace trace("znSocketAddrEqual");
    if (a->type != b->type || a->length != b->length) {
        return 0;
    }
    // IPv4 compares only family, port and address. Any other kind compares its valid bytes, so two
    // empty addresses compare 0 bytes and are equal.
    const size_t n = a->type == ZN_SOCKETADDRTYPE_IPV4 ? kIpv4Significant : validBytes(a);
    return std::memcmp(&a->address, &b->address, n) == 0 ? 1 : 0;
}

void znSocketAddrSetProtocolFromSockAddr(ZnSocketAddr* address)
{
    ZnLogTrace trace("znSocketAddrSetProtocolFromSockAddr");
    // Any family other than AF_INET becomes the unknown kind.
    address->type = address->address.sin_family == AF_INET ? ZN_SOCKETADDRTYPE_IPV4 : ZN_SOCKETADDRTYPE_UNKNOWN;
}

int znSocketAddrGetAddressFamily(const ZnSocketAddr* address)
{
    ZnLogTrace trace("znSocketAddrSetProtocolFromSockAddr");
    return address->type == ZN_SOCKETADDRTYPE_IPV4 ? AF_INET : -1;
}

int znSocketAddrIsMulticast(const ZnSocketAddr* address)
{
    if (address->type != ZN_SOCKETADDRTYPE_IPV4) {
        return 0;
    }
    // In network order the first byte is the first octet. 224 to 239 is the IPv4 multicast range,
    // for example 239.1.2.3.
    const uint8_t first = reinterpret_cast<const uint8_t*>(&address->address.sin_addr.s_addr)[0];
    return first >= 224 && first <= 239 ? 1 : 0;
}

char* znIpv4ToString(uint32_t address, char* buffer)
{
    uint8_t octets[4];
    std::memcpy(octets, &address, sizeof(octets));
    char* p = buffer + 15;
    *p = '\0';
    for (int i = 3; i >= 0; --i) {
        unsigned value = octets[i];
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        if (i > 0) {
            *--p = '.';
        }
    }
    return p;
}

const char* znSocketErrorText(int error)
{
    const int saved = errno;
    // errno is cleared so a change by strerror can be seen; POSIX lets strerror set EINVAL for an
    // unknown number.
    errno = 0;
    const char* text = std::strerror(error);
    if (text == nullptr || errno == EINVAL) {
        text = "Unknown error type.";
    }
    errno = saved;
    return text;
}
