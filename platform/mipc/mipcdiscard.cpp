#include "platform/mipc/mipcdiscard.h"

#include <cerrno>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/mipc/mipcwire.h"

namespace {

// Unix sockets still to empty wait in the park in batches of this many: few
// are open here at once. The park holds a number of batches, whatever their
// size: each goes in full, but where the park has nothing else to go on
// with and at the end of a call.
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

// A socket that asks for SO_PASSPIDFD (not yet in every C library's
// headers) brings a descriptor of its sender's process with each record read.
constexpr int SCM_PIDFD_TYPE = 4;

const linger ABORTIVE = {1, 0};

int socketOption(int fd, int option)
{
    int value = -1;
    socklen_t length = sizeof value;
    return getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0 ? value : -1;
}

// Closes a descriptor that is no Unix socket. Only a socket of another
// domain can linger (a Unix socket's close never waits); what is no socket
// fails the option.
void closeOther(int fd, int domain)
{
    if (domain >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &ABORTIVE, sizeof ABORTIVE);
    }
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
//
// Its count of sockets is shared with such a child too, so each sees what
// the other put in and took out. A socket counts before it goes in and until
// it has come out: the count is never below what the park holds, and while
// it is 0 the park is not looked into.
struct Park {
    Park()
    {
        void* shared = mmap(nullptr, sizeof *count, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared != MAP_FAILED && socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fds) == 0) {
            count = new (shared) std::atomic<long>(0);
            setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &PARK_QUEUE_BYTES, sizeof PARK_QUEUE_BYTES);
        } else {
            if (shared != MAP_FAILED) {
                munmap(shared, sizeof *count);
            }
            fds[0] = fds[1] = -1;
        }
    }

    long parked() const { return count != nullptr ? count->load() : 0; }

    int fds[2];
    std::atomic<long>* count = nullptr;
};

Park& park()
{
    static Park made;
    return made;
}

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
            empty(fd, socketOption(fd, SO_TYPE));
            keepFound();
            close(fd);
        }
    }

    // Closes fd abortively, a Unix socket emptied first; one that still holds
    // something once the steps are spent is parked instead.
    void take(int fd)
    {
        const int domain = socketOption(fd, SO_DOMAIN);
        if (domain != AF_UNIX) {
            closeOther(fd, domain);
        } else if (!empty(fd, socketOption(fd, SO_TYPE))) {
            keep(fd);
        } else {
            close(fd);
        }
    }

    // Takes what waits in the park while steps are left; true when some of
    // it still waits there.
    bool takeParked()
    {
        Park& from = park();
        while (spend()) {
            if (from.parked() == 0) {
                // What this call found goes on once it is in the park.
                if (batched == 0) {
                    break;
                }
                keepFound();
                continue;
            }
            char mark;
            iovec part = {&mark, 1};
            alignas(cmsghdr) char control[CMSG_SPACE(PARK_BATCH * sizeof(int))];
            msghdr message = {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (recvmsg(from.fds[1], &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) < 0) {
                break;
            }
            forEachDescriptor(message, [this, &from](int fd) {
                from.count->fetch_sub(1);
                take(fd);
            });
        }
        keepFound();
        pollfd waiting = {from.fds[1], POLLIN, 0};
        return from.parked() > 0 && poll(&waiting, 1, 0) == 1;
    }

    // Shuts the Unix socket fd, of that type, for reading and takes out what
    // is queued in it, or in the connections waiting on it, leaving it open.
    // True when its end was reached, false when the steps ran out first.
    bool empty(int fd, int type)
    {
        // Only a stream or sequenced-packet socket listens.
        const bool listening = type != SOCK_DGRAM && socketOption(fd, SO_ACCEPTCONN) == 1;
        // A security label has no small bound: the room of a read past the
        // descriptors is left to credentials, time stamps and a process's
        // descriptor, all a record can bring besides.
        const int off = 0;
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_PASSSEC, &off, sizeof off);
        if (type == SOCK_SEQPACKET) {
            // Shut for reading, it reads as empty records at its end: with
            // credentials asked for, a record read brings them, the end
            // nothing.
            setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        } else if (type == SOCK_STREAM && !listening) {
            // A byte sent out of band is read in its place, with the
            // descriptors it brings: left out, the kernel would drop them on
            // this thread.
            setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
        }
        // Nothing more comes in while it is emptied, nor after: its peers'
        // sends and connections are refused from now on.
        shutdown(fd, SHUT_RD);
        return listening ? emptyListener(fd) : emptyQueue(fd, type);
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
                return false;
            }
            const int connection =
                poll(&waiting, 1, 0) == 1 ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK) : -1;
            if (connection < 0) {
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
        const int domain = socketOption(fd, SO_DOMAIN);
        if (domain != AF_UNIX) {
            closeOther(fd, domain);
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
        Park& to = park();
        bool parked = false;
        if (to.count != nullptr) {
            to.count->fetch_add(static_cast<long>(batched));
            parked = sendmsg(to.fds[0], &message, MSG_DONTWAIT | MSG_NOSIGNAL) == 1;
            if (!parked) {
                to.count->fetch_sub(static_cast<long>(batched));
            }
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

void mipcDiscardStart()
{
    park();
}

bool mipcEmpty(int fd)
{
    Discard discard;
    const bool emptied = discard.empty(fd, SOCK_DGRAM);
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
    return park().parked();
}
