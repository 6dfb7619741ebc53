/*
 * Wraps the socket system calls that fill an address or change a descriptor's mode. Each address
 * call first readies the ZnSocketAddr with prepare, then sets its type from the family the system
 * wrote.
 */
#include "core/kernel/znsock.h"

#include <fcntl.h>
#include <sys/socket.h>

namespace {

sockaddr* prepare(ZnSocketAddr* address, socklen_t* length)
{
    // length stays 16 even when the system writes fewer bytes; the system's count reaches only the
    // local socklen.
    address->length = sizeof(address->address);
    *length = sizeof(address->address);
    return reinterpret_cast<sockaddr*>(&address->address);
}

int setFlag(int descriptor, bool on)
{
    // Reads and then writes the status flags, so only O_NONBLOCK changes and the other flags are
    // kept.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0) {
        return flags;
    }
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(descriptor, F_SETFL, wanted) < 0 ? -1 : 0;
}

} // namespace

int znSockAccept(int descriptor, int* newDescriptor, ZnSocketAddr* peer)
{
    socklen_t length;
    *newDescriptor = accept4(descriptor, prepare(peer, &length), &length, SOCK_CLOEXEC);
    znSocketAddrSetProtocolFromSockAddr(peer);
    return *newDescriptor == -1 ? 0 : 1;
}

int znSockGetName(int descriptor, ZnSocketAddr* address)
{
    socklen_t length;
    const int r = getsockname(descriptor, prepare(address, &length), &length);
    znSocketAddrSetProtocolFromSockAddr(address);
    return r == 0 ? 1 : 0;
}

int znSockGetPeerName(int descriptor, ZnSocketAddr* address)
{
    socklen_t length;
    const int r = getpeername(descriptor, prepare(address, &length), &length);
    znSocketAddrSetProtocolFromSockAddr(address);
    return r == 0 ? 1 : 0;
}

int znSockRecvFrom(int descriptor, void* buffer, uint32_t size, int flags, ZnSocketAddr* address)
{
    socklen_t length;
    const auto r = recvfrom(descriptor, buffer, size, flags, prepare(address, &length), &length);
    znSocketAddrSetProtocolFromSockAddr(address);
    return static_cast<int>(r);
}

int znSockSetNonBlocking(int descriptor)
{
    return setFlag(descriptor, true);
}

int znSockSetBlocking(int descriptor)
{
    return setFlag(descriptor, false);
}

// Nothing needs setting up here; 1 reports success.
int znSockInit()
{
    return 1;
}

void znSockEnd() {}
