/*
 * Creates, binds, connects and closes sockets held in a descriptor word, and moves data through
 * them. Each constructor opens a close-on-exec descriptor and binds it, then connects or listens
 * as asked. On any failed step it calls fail, which closes what was opened and leaves -1. Send and
 * receive errors are logged with errno read at once.
 */
#include "core/kernel/znsocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/kernel/znnetlog.h"
#include "core/kernel/znsock.h"

namespace {

// 49152 to 65535 is the dynamic port range, which znSocketBindAnyPort tries in order.
constexpr uint16_t kFirstDynamicPort = 49152;
constexpr uint16_t kLastPort = 65535;
constexpr int kListenBacklog = 2;

// OR-ing SOCK_CLOEXEC into the type marks the descriptor close-on-exec in the same call, with no
// gap before an exec.
int openSocket(int family, int type, int protocol)
{
    return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

// The shared failure exit of the constructors: it closes an open descriptor so none leaks, and
// returns NULL for the caller to pass on.
ZnSocket* fail(ZnSocket* socket)
{
    if (*socket >= 0) {
        close(*socket);
    }
    *socket = -1;
    return nullptr;
}

int bindRaw(const ZnSocket* socket, const ZnSocketAddr* address)
{
    // The length stored in the address decides how many bytes bind reads: 16 for IPv4.
    return bind(*socket, reinterpret_cast<const sockaddr*>(&address->address), address->length);
}

// Binds 0.0.0.0 or the given address and reports the port that was asked for.
ZnSocket* constructUdpBound(ZnSocket* socket, uint16_t port, uint32_t networkAddress)
{
    *socket = openSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (*socket < 0) {
        znNetLogf(ZN_LOG_ERROR, "znSocketConstructUdp: Can't create socket");
        return fail(socket);
    }
    ZnSocketAddr address;
    znSocketAddrConstructIpv4(&address, &networkAddress, port);
    if (!znSocketBind(socket, &address)) {
        return fail(socket);
    }
    // Logs the port that was asked for, so a port of 0 is logged as 0 rather than the one the
    // system picked.
    znNetLogInt(ZN_LOG_INFO4, "znSocketConstructUdp: UdpPort", port);
    return socket;
}

} // namespace

ZnSocket* znSocketConstructUdp(ZnSocket* socket, uint16_t port)
{
    ZnLogTrace trace("znSocketConstructUdp");
    return constructUdpBound(socket, port, htonl(INADDR_ANY));
}

ZnSocket* znSocketConstructUdpLocal(ZnSocket* socket, uint16_t port, const char* localAddress)
{
    ZnLogTrace trace("znSocketConstructUdp");
    uint32_t address = htonl(INADDR_ANY);
    if (localAddress != nullptr) {
        const in_addr_t parsed = inet_addr(localAddress);
        if (parsed != INADDR_NONE) {
            std::printf("[Megaco][Info]: znSocketConstructUdp: wish binding to                     "
                        "localAddr %s , mgIp %#x , port %d\n",
                        localAddress, parsed, port);
            address = parsed;
        }
    }
    return constructUdpBound(socket, port, address);
}

ZnSocket* znSocketConstructUdpAnyPort(ZnSocket* socket)
{
    ZnLogTrace trace("znSocketConstructUdpAnyPort");
    *socket = openSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (*socket < 0) {
        znNetLogf(ZN_LOG_ERROR, "znSocketConstructUdpAnyPort: Can't create socket");
        return fail(socket);
    }
    ZnSocketAddr address;
    znSocketAddrConstructAny(&address, 0);
    if (!znSocketBindAnyPort(socket, &address)) {
        return fail(socket);
    }
    // Reads the port back from the system, since the chosen port is known only after binding.
    znNetLogInt(ZN_LOG_INFO4, "znSocketConstructUdpAnyPort: UdpPort", znSocketGetLocalPort(socket));
    return socket;
}

ZnSocket* znSocketConstructUdpEx(ZnSocket* socket, const ZnSocketAddr* address)
{
    ZnNetTrace trace("znSocketConstructUdpEx", "znSocketConstructUdp");
    *socket = -1;
    const int family = znSocketAddrGetAddressFamily(address);
    // -1 means the address is not IPv4, the only family the address code maps.
    if (family == -1) {
        znNetLogf(ZN_LOG_ERROR, "znSocketConstructUdp: Invalid Address family");
        return nullptr;
    }
    *socket = openSocket(family, SOCK_DGRAM, IPPROTO_UDP);
    if (*socket < 0) {
        znNetLogf(ZN_LOG_ERROR, "znSocketConstructUdp: Can't create socket");
        return fail(socket);
    }
    // znSocketBind takes a non-const address, so a local copy is bound instead of the caller's.
    ZnSocketAddr bound = *address;
    if (!znSocketBind(socket, &bound)) {
        return fail(socket);
    }
    // The LEAVE text changes only here, so a failed construction traces out under the shorter
    // name.
    trace.leaveAs("znSocketConstructUdpEx");
    return socket;
}

int znSocketBind(ZnSocket* socket, ZnSocketAddr* address)
{
    ZnLogTrace trace("znSocketBind");
    char text[ZN_SOCKETADDR_TEXT_SIZE];
    if (bindRaw(socket, address) != 0) {
        // errno is saved before the logging calls below, which could overwrite it.
        const int error = errno;
        znNetLogf(ZN_LOG_ERROR, "ZnSocket: Failed to Bind (Error = %i, %s ) to  %s:%i.", error,
                  znSocketErrorText(error), znSocketAddrToString(address, text), znSocketAddrGetInetPort(address));
        return 0;
    }
    znSocketAddrToString(address, text);
    // On success the address goes both to standard output and to the default log.
    std::printf("[MG][INFO]:ZnSocket: Bound to %s:%i.\n", text, znSocketAddrGetInetPort(address));
    znNetLogf(ZN_LOG_INFO4, "ZnSocket: Bound to %s:%i.", text, znSocketAddrGetInetPort(address));
    return 1;
}

int znSocketBindAnyPort(ZnSocket* socket, ZnSocketAddr* address)
{
    ZnLogTrace trace("znSocketBindAnyPort");
    int error = 0;
    // port is 32 bits wide, so the loop ends after 65535; a 16-bit counter would wrap to 0 and
    // never stop.
    for (uint32_t port = kFirstDynamicPort; port <= kLastPort; ++port) {
        znSocketAddrSetInetPort(address, static_cast<uint16_t>(port));
        if (bindRaw(socket, address) == 0) {
            char text[ZN_SOCKETADDR_TEXT_SIZE];
            znNetLogf(ZN_LOG_INFO4, "ZnSocket: Bound to %s:%i.", znSocketAddrToString(address, text),
                      static_cast<int>(port));
            return 1;
        }
        error = errno;
    }
    znNetLogf(ZN_LOG_ERROR, "ZnSocket: Failed to find port to Bind (Error = %i, %s ).", error,
              znSocketErrorText(error));
    return 0;
}

ZnSocket* znSocketConstructTcpConnect(ZnSocket* socket, uint16_t localPort, const ZnSocketAddr* destination)
{
    *socket = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (*socket < 0) {
        return fail(socket);
    }
    // Port 0 skips the bind, and the system then picks the local address and port at connect.
    if (localPort != 0) {
        ZnSocketAddr local;
        znSocketAddrConstructAny(&local, localPort);
        if (!znSocketBind(socket, &local)) {
            return fail(socket);
        }
    }
    // connect blocks until the handshake succeeds or fails, because the socket is still blocking.
    if (connect(*socket, reinterpret_cast<const sockaddr*>(&destination->address), destination->length) != 0) {
        return fail(socket);
    }
    return socket;
}

ZnSocket* znSocketConstructTcpListen(ZnSocket* socket, uint16_t port)
{
    *socket = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (*socket < 0) {
        return fail(socket);
    }
    if (port != 0) {
        ZnSocketAddr local;
        znSocketAddrConstructAny(&local, port);
        if (!znSocketBind(socket, &local)) {
            return fail(socket);
        }
    }
    if (listen(*socket, kListenBacklog) != 0) {
        return fail(socket);
    }
    return socket;
}

int znSocketAccept(ZnSocket* listener, ZnSocket* accepted)
{
    ZnSocketAddr peer;
    // The peer address is filled and then dropped. Only the new descriptor reaches the caller, and
    // it is -1 when accept failed.
    return znSockAccept(*listener, accepted, &peer);
}

void znSocketDestruct(ZnSocket* socket)
{
    ZnLogTrace trace("znSocketDestruct");
    if (*socket >= 0) {
        close(*socket);
    }
    *socket = -1;
}

ZnSocketAddr* znSocketGetLocalAddress(const ZnSocket* socket, ZnSocketAddr* address)
{
    return znSockGetName(*socket, address) ? address : nullptr;
}

uint16_t znSocketGetLocalPort(const ZnSocket* socket)
{
    ZnSocketAddr address;
    // 0 stands for failure, so a failed query looks the same as a socket with no bound port.
    if (!znSockGetName(*socket, &address)) {
        return 0;
    }
    return znSocketAddrGetInetPort(&address);
}

int znSocketGetRemoteAddress(const ZnSocket* socket, ZnSocketAddr* address)
{
    return znSockGetPeerName(*socket, address);
}

int znSocketRecvFrom(ZnSocket* socket, void* buffer, uint32_t size, ZnSocketAddr* sender)
{
    ZnLogTrace trace("znSocketRecvFrom");
    // Returns the byte count, or a negative value after logging the system's error text.
    const int r = znSockRecvFrom(*socket, buffer, size, 0, sender);
    if (r < 0) {
        const int error = errno;
        znNetLogf(ZN_LOG_ERROR, "znSocketRecvFrom: %s (Error=%i)", znSocketErrorText(error), error);
    }
    return r;
}

int znSocketSendTo(ZnSocket* socket, const void* buffer, uint32_t length, const ZnSocketAddr* destination)
{
    ZnLogTrace trace("znSocketSendTo");
    if (sendto(*socket, buffer, length, 0, reinterpret_cast<const sockaddr*>(&destination->address),
               destination->length) < 0) {
        const int error = errno;
        char text[ZN_SOCKETADDR_TEXT_SIZE];
        znNetLogf(ZN_LOG_ERROR, "znSocketSendTo: %s (Error=%i). Dest=%s:%i", znSocketErrorText(error), error,
                  znSocketAddrToString(destination, text), znSocketAddrGetInetPort(destination));
        return 0;
    }
    return 1;
}

int znSocketSendToInet(ZnSocket* socket, const void* buffer, uint32_t length, const ZnHost* host, uint32_t n,
                       uint16_t port)
{
    ZnLogTrace trace("znSocketSendToInet");
    // Checks the entry, the family and the index first, because znSocketAddrConstructInet asserts
    // n < count and fills nothing for a non-IPv4 host.
    if (host->entry == nullptr || host->entry->h_addrtype != AF_INET || n >= host->count) {
        znNetLogf(ZN_LOG_ERROR, "znSocketSendToInet: unknown destination");
        return 0;
    }
    ZnSocketAddr destination;
    znSocketAddrConstructInet(&destination, host, n, port);
    if (sendto(*socket, buffer, length, 0, reinterpret_cast<const sockaddr*>(&destination.address),
               destination.length) < 0) {
        znNetLogf(ZN_LOG_ERROR, "znSocketSendToInet: sendto failed");
        return 0;
    }
    return 1;
}

int znSocketSendToInetEx(ZnSocket* socket, const void* buffer, uint32_t length, const char* host, uint16_t port)
{
    ZnLogTrace trace("znSocketSendToInetEx");
    ZnHost resolved;
    // Only the first resolved address is used. A host whose addresses are not IPv4 counts as
    // unknown.
    if (znHostConstruct(&resolved, host) == nullptr || resolved.entry->h_addrtype != AF_INET ||
        resolved.count == 0) {
        znNetLogf(ZN_LOG_ERROR, "znSocketSendToInetEx: unknown destination");
        return 0;
    }
    ZnSocketAddr destination;
    znSocketAddrConstructInet(&destination, &resolved, 0, port);
    if (sendto(*socket, buffer, length, 0, reinterpret_cast<const sockaddr*>(&destination.address),
               destination.length) < 0) {
        znNetLogf(ZN_LOG_ERROR, "znSocketSendToInetEx: sendto failed");
        return 0;
    }
    return 1;
}

int znSocketRecv(ZnSocket* socket, void* buffer, uint32_t length)
{
    // Passes the system's count through: 0 when the peer closed a stream, negative on error.
    return static_cast<int>(recv(*socket, buffer, length, 0));
}

int znSocketSend(ZnSocket* socket, const void* buffer, uint32_t length)
{
    // A peer that has gone away must cost an error result, not the process.
    const auto sent = send(*socket, buffer, length, MSG_NOSIGNAL);
    // A short send counts as failure. With length 100 and 60 bytes sent, the result is 0, and
    // those 60 bytes are already gone.
    return sent >= 0 && static_cast<uint32_t>(sent) == length ? 1 : 0;
}
