#include "platform/mipc/mipcdiscard.h"

#include <cerrno>
#include <atomic>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/mipc/mipcwire.h"

namespace {

// Unix sockets still to empty wait in the park in batches of this many: few
// are open here at once.
constexpr size_t PARK_BATCH = 16;
constexpr int PARK_QUEUE_BYTES = 1 << 20;

// A read's room for control data past the descriptors: a socket handed over
// may have been asked for credentials, time stamps or a security label, and
// descriptors that do not fit the room are released by the kernel on the
// reading thread.
constexpr size_t CONTROL_SLACK = 4096;

// Errors in a row after which a queue counts as unreadable: a pending socket
// error (a peer gone) is reported once, ahead of what is still queued.
constexpr int READ_ERRORS_MAX = 4;

// Steps a Unix socket found inside another costs, beyond the step of taking
// it out: a call parks a few hundred sockets at most.
constexpr int PARK_STEP_COST = 16;

// Unix sockets held in the descriptor table, to be emptied before the call
// returns, where the park takes no more; past them one is closed as it is.
constexpr size_t HELD_MAX = 64;

// SO_PASSPIDFD, not yet in every C library's headers: a socket that asks for
// it brings a descriptor with each record read.
constexpr int SO_PASSPIDFD_OPTION = 76;
constexpr int SCM_PIDFD_TYPE = 4;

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
        if (c->cmsg_level == SOL_SOCKET && (c->cmsg_type == SCM_RIGHTS || c->cmsg_type == SCM_PIDFD_TYPE)) {
            const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                each(fd);
            }
        }
    }
}

// The process's park: Unix sockets still to be emptied wait in flight in
// this socket pair, not in the descriptor table, which a wide or deep nest
// would fill, and a call whose steps are spent leaves them there for the next
// one rather than close them unemptied (the kernel would release what they
// hold on the closing thread, lingering sockets and all). Made once and never
// closed; a child made by fork shares it, and either empties what it holds.
struct Park {
    Park()
    {
        if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) == 0) {
            setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &PARK_QUEUE_BYTES, sizeof PARK_QUEUE_BYTES);
        } else {
            fds[0] = fds[1] = -1;
        }
    }
    int fds[2];
};

Park& park()
{
    static Park made;
    return made;
}

// Sockets in the park: each counts when it goes in and when it comes out.
// Signed: a child made by fork shares the park but not the count, and may
// take out what its parent put in.
std::atomic<long> parkedSockets{0};

class Discard {
public:
    // Whatever could not be parked is emptied here to its end, steps or none.
    ~Discard()
    {
        keepFound();
        while (!held.empty()) {
            const int fd = held.back();
            held.pop_back();
            unbounded = true;
            empty(fd);
            keepFound();
            close(fd);
        }
    }

    // Closes fd abortively, a Unix socket emptied first; one that still holds
    // something once the steps are spent is parked instead.
    void take(int fd)
    {
        if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &ABORTIVE, sizeof ABORTIVE) == 0 && isUnixSocket(fd) && !empty(fd)) {
            keep(fd);
            return;
        }
        close(fd);
    }

    // Takes what waits in the park while steps are left; true when some of
    // it still waits there.
    bool takeParked()
    {
        const int from = park().fds[1];
        while (from >= 0 && spend()) {
            char mark;
            iovec part = {&mark, 1};
            alignas(cmsghdr) char control[CMSG_SPACE(PARK_BATCH * sizeof(int))];
            msghdr message = {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (recvmsg(from, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) < 0) {
                return false;
            }
            forEachDescriptor(message, [this](int fd) {
                parkedSockets.fetch_sub(1);
                take(fd);
            });
        }
        keepFound();
        pollfd waiting = {from, POLLIN, 0};
        return from >= 0 && poll(&waiting, 1, 0) == 1;
    }

    // Shuts the Unix socket fd for reading and takes out what is queued in
    // it, or in the connections waiting on it, leaving it open. True when
    // its end was reached, false when the steps ran out first.
    bool empty(int fd)
    {
        int listening = 0;
        int type = 0;
        socklen_t length = sizeof listening;
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
        length = sizeof type;
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length);
        // No control data but descriptors and credentials: the room of a
        // read is then enough for all a record can bring.
        const int off = 0;
        for (int option : {SO_TIMESTAMP, SO_TIMESTAMPNS, SO_TIMESTAMPING, SO_PASSSEC, SO_PASSPIDFD_OPTION}) {
            setsockopt(fd, SOL_SOCKET, option, &off, sizeof off);
        }
        // A sequenced-packet socket shut for reading reads as empty records
        // at its end: with credentials asked for, a record read brings them,
        // the end nothing. (Not asked of the others, which need no telling:
        // a datagram socket that asks binds itself a name when it sends,
        // and a reply channel is one its client hands over again.)
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_PASSCRED, type == SOCK_SEQPACKET ? &on : &off, sizeof on);
        // Nothing more comes in while it is emptied, nor after: its peers'
        // sends and connections are refused from now on.
        shutdown(fd, SHUT_RD);
        return listening != 0 ? emptyListener(fd) : emptyQueue(fd, type);
    }

private:
    bool spend(int cost = 1)
    {
        if (unbounded) {
            return true;
        }
        if (steps == 0) {
            return false;
        }
        steps = steps > cost ? steps - cost : 0;
        return true;
    }

    bool emptyListener(int fd)
    {
        // Each waiting connection is a socket whose queue may hold
        // descriptors. A listener shut for reading fails accept once none
        // waits; one that could not be shut, and may be in blocking mode, is
        // asked first.
        pollfd waiting = {fd, POLLIN, 0};
        for (;;) {
            if (!spend()) {
                keepFound();
                return false;
            }
            const int connection =
                poll(&waiting, 1, 0) == 1 ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK) : -1;
            if (connection < 0) {
                keepFound();
                return true;
            }
            found(connection);
        }
    }

    bool emptyQueue(int fd, int type)
    {
        int errors = 0;
        for (;;) {
            if (!spend()) {
                return false;
            }
            char data[512];
            iovec part = {data, sizeof data};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(MIPC_DESCRIPTORS_MAX * sizeof(int)) +
                                          CONTROL_SLACK];
            msghdr message = {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // MSG_TRUNC: the rest of a long datagram is dropped unread.
            const ssize_t got = recvmsg(fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC | MSG_TRUNC);
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || (errno != EINTR && ++errors == READ_ERRORS_MAX)) {
                    return true;
                }
                continue;
            }
            errors = 0;
            // Each is open here already: taken whatever steps are left.
            forEachDescriptor(message, [this](int inner) {
                spend();
                found(inner);
            });
            keepFound();
            // A datagram socket reads empty datagrams as 0 and its end as
            // EAGAIN; a stream socket has no empty records.
            if (got == 0 && (type == SOCK_STREAM || (type == SOCK_SEQPACKET && message.msg_controllen == 0))) {
                return true;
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
        spend(PARK_STEP_COST);
        keep(fd);
    }

    void keep(int fd)
    {
        batch[batched++] = fd;
        if (batched == PARK_BATCH) {
            keepFound();
        }
    }

    // Hands the batch of Unix sockets to the park; where it cannot (no room,
    // no park, too many descriptors in flight), a few are held here, to be
    // emptied before the call returns, and the rest closed as they are.
    void keepFound()
    {
        if (batched == 0) {
            return;
        }
        char mark = 0;
        iovec part = {&mark, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(PARK_BATCH * sizeof(int))] = {};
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
        const int to = park().fds[0];
        const bool parked = to >= 0 && sendmsg(to, &message, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
        if (parked) {
            parkedSockets.fetch_add(static_cast<long>(batched));
        }
        for (size_t i = 0; i < batched; ++i) {
            if (parked) {
                close(batch[i]);
            } else if (held.size() < HELD_MAX) {
                held.push_back(batch[i]);
            } else {
                close(batch[i]);
            }
        }
        batched = 0;
    }

    int steps = DISCARD_STEPS_MAX;
    bool unbounded = false;
    int batch[PARK_BATCH];
    size_t batched = 0;
    std::vector<int> held;
};

}  // namespace

void mipcDiscard(std::span<const int> fds)
{
    Discard discard;
    for (int fd : fds) {
        discard.take(fd);
    }
    discard.takeParked();
}

bool mipcEmpty(int fd)
{
    Discard discard;
    const bool emptied = discard.empty(fd);
    discard.takeParked();
    return emptied;
}

bool mipcDiscardParked()
{
    Discard discard;
    return discard.takeParked();
}

long mipcDiscardParkedCount()
{
    return parkedSockets.load();
}
