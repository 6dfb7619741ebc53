#include "platform/mipc/mipcreply.h"

#include <cstdint>
#include <cstring>

#include <unistd.h>

namespace {

// Clients served at about the same time: a program's few regular callers
// and the odd tool.
constexpr size_t REPLY_SOCKETS = 16;

struct ReplySocket {
    sockaddr_un client = {};
    socklen_t length = 0;
    int fd = -1;
    uint64_t lastUse = 0;  // 0: never used, so an empty place goes first
};

ReplySocket replySockets[REPLY_SOCKETS];
uint64_t uses = 0;

}  // namespace

int mipcReplySocket(const sockaddr_un& client, socklen_t length)
{
    ReplySocket* oldest = &replySockets[0];
    for (ReplySocket& s : replySockets) {
        if (s.fd >= 0 && s.length == length && std::memcmp(&s.client, &client, length) == 0) {
            s.lastUse = ++uses;
            return s.fd;
        }
        if (s.lastUse < oldest->lastUse) {
            oldest = &s;
        }
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Replies it sent and its client has not read yet are not lost with it.
    if (oldest->fd >= 0) {
        close(oldest->fd);
    }
    oldest->client = client;
    oldest->length = length;
    oldest->fd = fd;
    oldest->lastUse = ++uses;
    return fd;
}
