#include "platform/mipc/mipcrequest.h"

#include <cstring>
#include <span>

#include <unistd.h>

#include "platform/mipc/mipcdiscard.h"
#include "platform/mipc/mipcwire.h"

namespace {

// Whether the address a call filled is the one of a Unix socket without a name.
bool unnamedUnix(const sockaddr_storage& address, socklen_t length)
{
    return address.ss_family == AF_UNIX && length == sizeof address.ss_family;
}

// Whether fd is usable as a reply channel: one end of a datagram socket pair,
// a Unix datagram socket without a name whose peer has none either. Nothing
// else can be trusted with an answer: a socket with a name, or connected to
// one, could have it sent anywhere. A client keeps the pair's other copy and
// may still connect it elsewhere once handed over; what it steers that way is
// a reply frame, which no endpoint takes for a request.
bool mipcChannelUsable(int fd)
{
    sockaddr_storage self = {};
    socklen_t length = sizeof self;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &length) != 0 || !unnamedUnix(self, length)) {
        return false;
    }
    sockaddr_storage peer = {};
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || !unnamedUnix(peer, length)) {
        return false;
    }
    int type = 0;
    length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

}  // namespace

bool mipcRequestAdmitted(const msghdr& message, int* channel)
{
    *channel = -1;
    bool trusted = false;
    int fds[MIPC_DESCRIPTORS_MAX];
    size_t count = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(const_cast<msghdr*>(&message), c)) {
        if (c->cmsg_level != SOL_SOCKET) {
            continue;
        }
        if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            trusted = credentials.uid == 0 || credentials.uid == geteuid();
        } else if (c->cmsg_type == SCM_RIGHTS) {
            const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < n && count < std::size(fds); ++i) {
                std::memcpy(&fds[count++], CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            }
        }
    }
    const bool whole = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    if (!trusted || !whole || count > 1 || (count == 1 && !mipcChannelUsable(fds[0]))) {
        mipcDiscard(std::span<const int>(fds, count));
        return false;
    }
    if (count == 1) {
        // Its client may have queued descriptors in it, which sending the
        // reply or closing the channel would otherwise release here. A
        // client's own channel holds nothing: one too full to empty in a
        // call serves no request.
        if (!mipcEmpty(fds[0])) {
            mipcDiscard({fds[0]});
            return false;
        }
        *channel = fds[0];
    }
    return true;
}
