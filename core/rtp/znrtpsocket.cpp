/*
 * Creates the UDP sockets of RTP and RTCP sessions from the module's host, and tells whether an
 * address belongs to that host.
 */
#include "core/rtp/znrtpsocket.h"

#include <netdb.h>
#include <sys/socket.h>

#include "core/kernel/znsocketaddr.h"

ZnSocket* znRtpSocketConstruct(ZnSocket* socket, const ZnHost* host, uint16_t port)
{
    // A host with several addresses, or with no IPv4 entry, falls back to an unbound address.
    if (host->count == 1 && host->entry != nullptr && host->entry->h_addrtype == AF_INET) {
        ZnSocketAddr address;
        znSocketAddrConstructInet(&address, host, 0, port);
        return znSocketConstructUdpEx(socket, &address);
    }
    if (port == 0) {
        return znSocketConstructUdpAnyPort(socket);
    }
    return znSocketConstructUdp(socket, port);
}

int znRtpHostHasAddress(const ZnHost* host, uint32_t address)
{
    // Entries without an IPv4 address are skipped; a host with no entries matches nothing.
    for (uint32_t i = 0; i < host->count; ++i) {
        const uint32_t* a = znHostGetIpv4Addr(host, i);
        if (a != nullptr && *a == address) {
            return 1;
        }
    }
    return 0;
}
