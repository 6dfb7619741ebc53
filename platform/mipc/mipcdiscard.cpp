#include "platform/mipc/mipcdiscard.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/mipc/mipcwire.h"

namespace {

// Unix sockets still to empty wait in the kernel in batches of this many:
// few are open here at once, and the batches of one call fit the queue.
constexpr size_t LATER_BATCH = 16;
constexpr int LATER_QUEUE_BYTES = 1 << 20;

const linger ABORTIVE = {1, 0};

bool isUnixSocket(int fd)
{
    int domain = 0;
    socklen_t length = sizeof domain;
    return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_UNIX;
}

void closeAbortively(int fd)
{
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &ABORTIVE, sizeof ABORTIVE);
    close(fd);
}

// Calls each(fd) for every descriptor the control data of a message brings.
template <typename Each>
void forEachDescriptor(msghdr& message, Each each)
{
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                each(fd);
            }
        }
    }
}

// The Unix sockets found inside those taken stay in flight in a socket pair
// of our own until their turn, not in the descriptor table, which a wide or
// deep nest would fill: nesting costs no depth here.
class Discard {
public:
    ~Discard()
    {
        // What still waits here once the steps are spent, the kernel releases.
        for (int fd : later) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    // Closes fd abortively, a Unix socket emptied first.
    void take(int fd)
    {
        if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &ABORTIVE, sizeof ABORTIVE) == 0 && isUnixSocket(fd)) {
            empty(fd);
        }
        close(fd);
    }

    // Takes the Unix sockets found inside, and those found inside them, until
    // none is left or the steps are spent.
    void takeFound()
    {
        while (later[1] >= 0 && spend()) {
            char mark;
            iovec part = {&mark, 1};
            alignas(cmsghdr) char control[CMSG_SPACE(LATER_BATCH * sizeof(int))];
            msghdr message = {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (recvmsg(later[1], &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) < 0) {
                return;
            }
            forEachDescriptor(message, [this](int fd) { take(fd); });
        }
    }

    // Shuts the Unix socket fd for reading and takes out what is queued in
    // it, or in the connections waiting on it, leaving it open.
    void empty(int fd)
    {
        int listening = 0;
        int type = 0;
        socklen_t length = sizeof listening;
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
        length = sizeof type;
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length);
        // A sequenced-packet socket shut for reading reads as empty records
        // at its end: with credentials asked for, a record read brings them,
        // the end nothing. (Not asked of the others, which need no telling:
        // a datagram socket that asks binds itself a name when it sends,
        // and a reply channel is one its client hands over again.)
        if (type == SOCK_SEQPACKET) {
            const int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        }
        // Nothing more comes in while it is emptied, nor after: its peers'
        // sends and connections are refused from now on.
        shutdown(fd, SHUT_RD);
        if (listening != 0) {
            emptyListener(fd);
        } else {
            emptyQueue(fd, type);
        }
    }

private:
    bool spend()
    {
        if (steps == 0) {
            return false;
        }
        --steps;
        return true;
    }

    void emptyListener(int fd)
    {
        // Each waiting connection is a socket whose queue may hold
        // descriptors. A listener shut for reading fails accept once none
        // waits; one that could not be shut, and may be in blocking mode, is
        // asked first.
        pollfd waiting = {fd, POLLIN, 0};
        int connection;
        while (spend() && poll(&waiting, 1, 0) == 1 &&
               (connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
            found(connection);
        }
        keepFound();
    }

    void emptyQueue(int fd, int type)
    {
        while (spend()) {
            char data[512];
            iovec part = {data, sizeof data};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(MIPC_DESCRIPTORS_MAX * sizeof(int))];
            msghdr message = {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // MSG_TRUNC: the rest of a long datagram is dropped unread.
            const ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC | MSG_TRUNC);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return;
            }
            // Each is open here already: taken whatever steps are left.
            forEachDescriptor(message, [this](int inner) {
                spend();
                found(inner);
            });
            keepFound();
            // A datagram socket reads empty datagrams as 0 and its end as
            // EAGAIN; a stream socket has no empty records.
            if (got == 0 && (type == SOCK_STREAM || (type == SOCK_SEQPACKET && message.msg_controllen == 0))) {
                return;
            }
        }
    }

    // A descriptor taken out of a socket: closed now, or, for a Unix socket
    // (which may hold more), kept to be emptied in its turn.
    void found(int fd)
    {
        if (!isUnixSocket(fd)) {
            closeAbortively(fd);
            return;
        }
        batch[batched++] = fd;
        if (batched == LATER_BATCH) {
            keepFound();
        }
    }

    // Hands the batch of Unix sockets found to the kernel to keep; where it
    // cannot, they are closed with what they hold.
    void keepFound()
    {
        if (batched == 0) {
            return;
        }
        if (later[0] < 0 && socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, later) == 0) {
            setsockopt(later[0], SOL_SOCKET, SO_SNDBUF, &LATER_QUEUE_BYTES, sizeof LATER_QUEUE_BYTES);
        }
        char mark = 0;
        iovec part = {&mark, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(LATER_BATCH * sizeof(int))] = {};
        msghdr message = {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(batched * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(batched * sizeof(int));
        std::memcpy(CMSG_DATA(c), batch, batched * sizeof(int));
        const bool kept = later[0] >= 0 && sendmsg(later[0], &message, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
        for (size_t i = 0; i < batched; ++i) {
            if (kept) {
                close(batch[i]);
            } else {
                closeAbortively(batch[i]);
            }
        }
        batched = 0;
    }

    int steps = DISCARD_STEPS_MAX;
    int later[2] = {-1, -1};
    int batch[LATER_BATCH];
    size_t batched = 0;
};

}  // namespace

void mipcDiscard(std::span<const int> fds)
{
    Discard discard;
    for (int fd : fds) {
        discard.take(fd);
    }
    discard.takeFound();
}

void mipcEmpty(int fd)
{
    Discard discard;
    discard.empty(fd);
    discard.takeFound();
}
