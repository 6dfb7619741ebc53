// Descriptors whose close would linger: a client hands one over, itself or
// queued inside a socket it hands over, and the endpoint closes it at once,
// abortively (its peer sees a reset), on threads it already has, while it
// answers everyone else.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/net_tstamp.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "platform/mipc/mipcdiscard.h"
#include "platform/mipc/mipcreply.h"
#include "platform/mipc/tests/process/mipc_echo_fixture.h"
#include "testing/read_file.h"
#include "testing/spawned_process.h"

namespace {

using mipctest::EchoServer;
using mipctest::filled;
using mipctest::sendRawRequest;

// Far longer than any wait of these tests: a close that waited it out would
// leave the connection open to the end of the test.
constexpr int LINGER_S = 30;

ino_t inodeOf(int fd)
{
    struct stat st = {};
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// The kernel's TCP sockets by inode. A socket it no longer lists is gone, or
// orphaned (its inode shown as 0): a close lingering on it has returned.
std::map<std::string, std::string> tcpStates()
{
    std::map<std::string, std::string> states;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field;
        std::string state;
        for (int i = 0; i < 10 && fields >> field; ++i) {
            if (i == 3) {
                state = field;
            }
        }
        states[field] = state;
    }
    return states;
}

// How many of the sockets of those inodes are still open, from one reading.
size_t tcpSocketsOpen(const std::vector<ino_t>& inodes)
{
    const auto states = tcpStates();
    return static_cast<size_t>(std::count_if(inodes.begin(), inodes.end(), [&](ino_t inode) {
        return states.count(std::to_string(inode)) != 0;
    }));
}

// Brings up the loopback interface of this process's network namespace,
// down in one that a test before made for itself in this process.
bool loopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo = {};
    std::strcpy(lo.ifr_name, "lo");
    bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    if (up && (lo.ifr_flags & IFF_UP) == 0) {
        lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
        up = ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
    }
    if (fd >= 0) {
        close(fd);
    }
    return up;
}

// Makes listener listen on a loopback port of its own, each connection it
// queues taking in little; *at is its address.
bool listenOnLoopback(int listener, int backlog, sockaddr_in* at)
{
    const int small = 4096;
    *at = {};
    at->sin_family = AF_INET;
    at->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof *at;
    return listener >= 0 && setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small) == 0 &&
           bind(listener, reinterpret_cast<sockaddr*>(at), sizeof *at) == 0 && listen(listener, backlog) == 0 &&
           getsockname(listener, reinterpret_cast<sockaddr*>(at), &length) == 0;
}

// Writes to the connected fd until its peer takes no more, then has its
// close linger up to LINGER_S on what is left unsent.
bool fillThenLinger(int fd)
{
    const char block[4096] = {};
    while (send(fd, block, sizeof block, MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
    }
    int unsent = 0;
    const linger wait = {1, LINGER_S};
    return errno == EAGAIN && ioctl(fd, SIOCOUTQNSD, &unsent) == 0 && unsent > 0 &&
           setsockopt(fd, SOL_SOCKET, SO_LINGER, &wait, sizeof wait) == 0;
}


// Reads what the connected fd has: true once it reports a reset, the end of
// a peer that closed abortively. A peer whose close lingers on the data it
// could not send, once this has read it, sends its end instead.
bool readsReset(int fd)
{
    char block[4096];
    ssize_t n;
    while ((n = recv(fd, block, sizeof block, MSG_DONTWAIT)) > 0) {
    }
    return n < 0 && errno == ECONNRESET;
}

// A loopback TCP connection whose close would linger: the peer never reads,
// so what was written stays unsent behind a shut window, and a close waits
// up to LINGER_S for it to leave.
struct LingeringConnection {
    int listener = -1;
    int lingering = -1;
    int peer = -1;

    bool open()
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        lingering = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Far more to send than the peer takes in.
        const int large = 1 << 18;
        sockaddr_in at;
        if (lingering < 0 || !listenOnLoopback(listener, 1, &at) ||
            setsockopt(lingering, SOL_SOCKET, SO_SNDBUF, &large, sizeof large) != 0 ||
            connect(lingering, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            return false;
        }
        peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        return peer >= 0 && fillThenLinger(lingering);
    }

    ~LingeringConnection()
    {
        for (int fd : {listener, lingering, peer}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

// Connections to a listener that takes them up only at the end, each with
// more written than its peer takes in: the close of each would linger up to
// LINGER_S.
struct LingeringBatch {
    int listener = -1;
    std::vector<int> lingering;

    bool open(size_t n)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at;
        if (!listenOnLoopback(listener, static_cast<int>(n), &at)) {
            return false;
        }
        // Each keeps little unsent: many cost the machine little.
        const int small = 4096;
        for (size_t i = 0; i < n; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                return false;
            }
            lingering.push_back(fd);
            if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small) != 0 ||
                connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || !fillThenLinger(fd)) {
                return false;
            }
        }
        return true;
    }

    // Takes up the peers of the connections, each closed once read: how many
    // report a reset.
    size_t peersReset() const
    {
        size_t reset = 0;
        int peer;
        pollfd waiting = {listener, POLLIN, 0};
        while (poll(&waiting, 1, 0) == 1 &&
               (peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
            reset += readsReset(peer) ? 1 : 0;
            close(peer);
        }
        return reset;
    }

    ~LingeringBatch()
    {
        close(listener);
        for (int fd : lingering) {
            close(fd);
        }
    }
};

// What a descriptor can be queued inside of.
enum class Carrier {
    // A datagram socket pair's end, which passes for a reply channel.
    DatagramPair,
    // A stream socket pair's end.
    StreamPair,
    // A stream socket pair's end, the descriptor brought by a byte sent out
    // of band.
    OutOfBand,
    // A sequenced-packet socket pair's end.
    SeqpacketPair,
    // A Unix listener, in a connection waiting on it.
    Listener,
    // A datagram socket pair's end that asks for credentials, time stamps
    // of both kinds and its sender's process, the descriptor last of a record
    // that brings as many as one can: the control data of a read of it is at
    // its largest (a security label aside).
    CrowdedPair,
};

// SO_PASSPIDFD, not in every C library's headers; a kernel without it
// refuses it.
constexpr int SO_PASSPIDFD_OPTION = 76;

// Queues fd inside a socket of that kind and returns that socket; the other
// sockets that takes go to kept, for the caller to close. -1 on failure. A
// pair's end of a kind with records holds an empty one first, which reads
// as nothing, as its end does.
int carry(Carrier carrier, int fd, std::vector<int>& kept)
{
    int pair[2];
    if (carrier == Carrier::CrowdedPair) {
        const int on = 1;
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null < 0 || socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return -1;
        }
        kept.push_back(null);
        kept.push_back(pair[0]);
        std::vector<int> record(MIPC_DESCRIPTORS_MAX - 1, null);
        record.push_back(fd);
        const int software = SOF_TIMESTAMPING_RX_SOFTWARE | SOF_TIMESTAMPING_SOFTWARE;
        const bool asked = setsockopt(pair[1], SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0 &&
                           setsockopt(pair[1], SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on) == 0 &&
                           setsockopt(pair[1], SOL_SOCKET, SO_TIMESTAMPING, &software, sizeof software) == 0 &&
                           (setsockopt(pair[1], SOL_SOCKET, SO_PASSPIDFD_OPTION, &on, sizeof on) == 0 ||
                            errno == ENOPROTOOPT);
        return asked && sendRawRequest(pair[0], nullptr, 0, 0, {}, record) ? pair[1] : -1;
    }
    if (carrier == Carrier::OutOfBand) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return -1;
        }
        kept.push_back(pair[0]);
        // One byte alone: the descriptors of a longer send go with its
        // bytes in band.
        char urgent = 'u';
        iovec part = {&urgent, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
        msghdr message = {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof fd);
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
        return sendmsg(pair[0], &message, MSG_OOB | MSG_NOSIGNAL) == 1 ? pair[1] : -1;
    }
    if (carrier != Carrier::Listener) {
        const int type = carrier == Carrier::DatagramPair    ? SOCK_DGRAM
                         : carrier == Carrier::SeqpacketPair ? SOCK_SEQPACKET
                                                             : SOCK_STREAM;
        if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, pair) != 0) {
            return -1;
        }
        kept.push_back(pair[0]);
        const bool empty = type == SOCK_STREAM || send(pair[0], "", 0, 0) == 0;
        return empty && sendRawRequest(pair[0], nullptr, 0, 0, {}, {fd}) ? pair[1] : -1;
    }
    // Bound to a name the kernel picks, in the abstract namespace.
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int connecting = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    kept.push_back(connecting);
    sockaddr_un name = {};
    name.sun_family = AF_UNIX;
    socklen_t length = sizeof name.sun_family;
    auto* address = reinterpret_cast<sockaddr*>(&name);
    bool waiting = listener >= 0 && connecting >= 0 && bind(listener, address, length) == 0 && listen(listener, 1) == 0;
    length = sizeof name;
    waiting = waiting && getsockname(listener, address, &length) == 0 && connect(connecting, address, length) == 0 &&
              sendRawRequest(connecting, nullptr, 0, 0, {}, {fd});
    if (!waiting && listener >= 0) {
        close(listener);
    }
    return waiting ? listener : -1;
}

// Whether the server process holds the socket of that inode.
bool serverHolds(pid_t server, ino_t inode)
{
    const std::string link = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(server) + "/fd", error)) {
        char target[PATH_MAX];
        const ssize_t n = readlink(entry.path().c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == link) {
            return true;
        }
    }
    return false;
}

// The threads of the process, 0 when it cannot be told.
int threadsOf(pid_t process)
{
    const std::string status = zntest::readWholeFile("/proc/" + std::to_string(process) + "/status");
    const size_t at = status.find("\nThreads:");
    return at == std::string::npos ? 0 : std::atoi(status.c_str() + at + std::strlen("\nThreads:"));
}

// The child process stands still while this lives: what a test hands over
// meanwhile, and closes, is held by the child's queue alone, so the child's
// closes of it are the last.
class Paused {
public:
    explicit Paused(pid_t child) : child_(child)
    {
        int status = 0;
        stopped_ = kill(child, SIGSTOP) == 0 && waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
    }
    ~Paused() { kill(child_, SIGCONT); }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

    bool stopped() const { return stopped_; }

private:
    pid_t child_;
    bool stopped_ = false;
};

// A lingering connection handed over, itself or queued inside sockets, in
// each way the endpoint comes to close what it was given: refused, answered
// through, pushed out of the reply table, or one too many. The server stands
// still until what it is handed holds the only copies, so the endpoint's
// close is the last. It closes the connection at once, whose peer sees a
// reset, and answers a well-behaved client meanwhile.
TEST_F(EchoServer, DescriptorWhoseCloseWouldLingerIsClosedAtOnce)
{
    ASSERT_TRUE(loopbackUp()) << std::strerror(errno);
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    int sender = -1;
    sockaddr_un to;
    socklen_t toLength;
    openRawSender(&sender, &to, &toLength);

    // BehindAFullOne: after a channel holding more than one close may take
    // out, so the call's steps are spent before it comes to the connection.
    enum class Handed { Refused, AnsweredThrough, PushedOut, OneTooMany, BehindAFullOne };
    struct Case {
        const char* what;
        Handed handed;
        // Innermost first; the last is what is handed over.
        std::vector<Carrier> inside;
        // The other ends of the sockets it is inside are closed when it is
        // handed over: a channel's end whose peer is gone lets go of what is
        // queued in it as soon as it is written to.
        bool othersClosed = false;
        // What is handed over has sent a record to its other end first, so
        // that end's close leaves an error pending on it ahead of its queue.
        bool errorAhead = false;
    };
    // Sockets in sockets, each kind in turn, the outermost a channel.
    std::vector<Carrier> deep;
    for (Carrier carrier : {Carrier::StreamPair, Carrier::SeqpacketPair, Carrier::Listener, Carrier::DatagramPair}) {
        deep.insert(deep.end(), 5, carrier);
    }
    deep.push_back(Carrier::DatagramPair);
    const Case cases[] = {
        {"the connection itself, refused as a channel", Handed::Refused, {}},
        {"in a channel, answered through", Handed::AnsweredThrough, {Carrier::DatagramPair}},
        {"in a channel, pushed out unanswered", Handed::PushedOut, {Carrier::DatagramPair}},
        {"in a channel, after another channel", Handed::OneTooMany, {Carrier::DatagramPair}},
        {"in a stream socket", Handed::Refused, {Carrier::StreamPair}},
        {"brought by a byte out of band, in a stream socket", Handed::Refused, {Carrier::OutOfBand}},
        {"in a sequenced-packet socket", Handed::Refused, {Carrier::SeqpacketPair}},
        {"in a connection waiting on a listener", Handed::Refused, {Carrier::Listener}},
        {"in a channel whose client end is closed, answered through", Handed::AnsweredThrough,
         {Carrier::DatagramPair}, true},
        {"21 sockets deep, in a channel answered through", Handed::AnsweredThrough, deep, true},
        {"in a sequenced-packet socket, behind the error its gone peer left", Handed::Refused,
         {Carrier::SeqpacketPair}, true, true},
        {"last of a full record, in a channel asking for all it can but a label", Handed::AnsweredThrough,
         {Carrier::CrowdedPair}},
        {"in a channel, behind one too full to empty at once", Handed::BehindAFullOne, {Carrier::DatagramPair}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LingeringConnection connection;
        ASSERT_TRUE(connection.open()) << std::strerror(errno);
        const ino_t lingeringInode = inodeOf(connection.lingering);
        std::vector<int> kept;
        int handed = std::exchange(connection.lingering, -1);
        for (Carrier carrier : c.inside) {
            const int outer = carry(carrier, handed, kept);
            close(handed);
            handed = outer;
            ASSERT_GE(handed, 0) << std::strerror(errno);
        }
        if (c.errorAhead) {
            ASSERT_EQ(send(handed, "x", 1, 0), 1) << std::strerror(errno);
        }
        std::vector<int> given = {handed};
        if (c.handed == Handed::BehindAFullOne) {
            // Records of a descriptor many times over, past one close's steps.
            int full[2];
            const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(null, 0);
            kept.push_back(null);
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, full), 0);
            kept.push_back(full[0]);
            const std::vector<int> record(MIPC_DESCRIPTORS_MAX, null);
            for (int taken = 0; taken <= DISCARD_STEPS_MAX; taken += static_cast<int>(record.size()) + 1) {
                ASSERT_TRUE(sendRawRequest(full[0], nullptr, 0, 0, {}, record)) << std::strerror(errno);
            }
            given.insert(given.begin(), full[1]);
        }
        if (c.handed == Handed::OneTooMany) {
            int other[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, other), 0);
            kept.push_back(other[0]);
            given.insert(given.begin(), other[1]);
        }
        const ino_t handedInode = inodeOf(handed);
        const int32_t id = c.handed == Handed::PushedOut ? 0 : 16;
        {
            Paused paused(server.pid());
            ASSERT_TRUE(paused.stopped());
            const bool sent = sendRawRequest(sender, &to, toLength, id, filled(16, 0x1C), given);
            for (int fd : given) {
                close(fd);
            }
            if (c.othersClosed) {
                for (int fd : std::exchange(kept, {})) {
                    close(fd);
                }
            }
            ASSERT_TRUE(sent);
        }
        if (c.handed == Handed::PushedOut) {
            for (uint32_t i = 0; i < REPLY_PENDING_MAX; ++i) {
                ASSERT_EQ(mipc_client_send(&client, 0, nullptr, 0), 0);
            }
        }

        // Served in turn: the endpoint had let go of the connection before
        // it took this request.
        EXPECT_EQ(call(client, 8, filled(8, 0x2B)), filled(8, 0x2B));
        EXPECT_FALSE(serverHolds(server.pid(), handedInode)) << "the endpoint kept what it was handed";
        EXPECT_TRUE(zntest::waitFor([&] { return readsReset(connection.peer); })) << "the peer saw no reset";
        EXPECT_EQ(tcpSocketsOpen({lingeringInode}), 0u) << "the connection is still open";
        EXPECT_EQ(call(client, 4, filled(4, 0x3A)), filled(4, 0x3A));
        for (int fd : kept) {
            close(fd);
        }
    }
    // The answers through a channel whose client end is gone.
    EXPECT_EQ(failedSends(), static_cast<size_t>(std::count_if(std::begin(cases), std::end(cases), [](const Case& c) {
                  return c.handed == Handed::AnsweredThrough && c.othersClosed;
              })));
    close(sender);
    mipc_client_close(&client);
}

// An endpoint that may hold few descriptors, handed one whose close would
// linger, answers a well-behaved client's calls, each bringing a channel,
// far more of them than it may hold at once; the connection's peer sees a
// reset.
TEST_F(EchoServer, CloseThatWouldLingerHoldsNoLaterClose)
{
    ASSERT_TRUE(loopbackUp()) << std::strerror(errno);
    constexpr int DESCRIPTORS_MAX = 256;
    startServer(server, "echo", {"/usr/bin/prlimit", "--nofile=" + std::to_string(DESCRIPTORS_MAX)});
    MipcClient client;
    openClient(client);
    int sender = -1;
    sockaddr_un to;
    socklen_t toLength;
    openRawSender(&sender, &to, &toLength);
    LingeringConnection connection;
    ASSERT_TRUE(connection.open()) << std::strerror(errno);
    {
        Paused paused(server.pid());
        ASSERT_TRUE(paused.stopped());
        ASSERT_TRUE(sendRawRequest(sender, &to, toLength, 16, filled(16, 0x1C), {connection.lingering}));
        close(std::exchange(connection.lingering, -1));
    }

    for (int i = 0; i < 3 * DESCRIPTORS_MAX; ++i) {
        ASSERT_EQ(call(client, 8, filled(8, static_cast<uint8_t>(i))), filled(8, static_cast<uint8_t>(i))) << i;
    }
    EXPECT_TRUE(zntest::waitFor([&] { return readsReset(connection.peer); })) << "the peer saw no reset";
    EXPECT_EQ(failedSends(), 0u);
    close(sender);
    mipc_client_close(&client);
}

// Many connections whose closes would linger, handed over at once, half of
// them in requests as many as one may bring, half parked in two reply
// channels that later requests push out, while the server stands still: its
// closes are the last. It makes no thread for them, closes each at once
// (every peer sees a reset) and answers root well before a single close
// could have lingered, also where it can make no more threads.
class ManyLingering : public EchoServer {
protected:
    static constexpr size_t CONNECTIONS = 1000;
    static constexpr size_t CHANNELS = 2;
    // Half of what one lingering close waits: a loaded machine's delays stay
    // far below it, a close that lingered crosses it.
    static constexpr auto ANSWER_MAX = std::chrono::seconds(LINGER_S) / 2;

    // The server started, hands it the connections and calls.
    void handManyThenCall()
    {
        ASSERT_TRUE(loopbackUp()) << std::strerror(errno);
        // Each connection is open here until handed over.
        rlimit files = {};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
        files.rlim_cur = files.rlim_max;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
        MipcClient client;
        openClient(client);
        EXPECT_EQ(call(client, 4, filled(4, 0x11)), filled(4, 0x11));
        const int threads = threadsOf(server.pid());
        ASSERT_GT(threads, 0);
        int sender = -1;
        sockaddr_un to;
        socklen_t toLength;
        openRawSender(&sender, &to, &toLength);
        LingeringBatch batch;
        ASSERT_TRUE(batch.open(CONNECTIONS)) << std::strerror(errno);
        std::vector<ino_t> inodes;
        for (int fd : batch.lingering) {
            inodes.push_back(inodeOf(fd));
        }

        const std::vector<int> lingering = std::exchange(batch.lingering, {});
        const size_t inRequests = CONNECTIONS / 2;
        const size_t perChannel = (CONNECTIONS - inRequests) / CHANNELS;
        std::chrono::steady_clock::time_point start;
        {
            Paused paused(server.pid());
            ASSERT_TRUE(paused.stopped());
            for (size_t first = 0; first < inRequests; first += mipctest::RAW_DESCRIPTORS_MAX) {
                const auto from = lingering.begin() + static_cast<std::ptrdiff_t>(first);
                const size_t n = std::min(mipctest::RAW_DESCRIPTORS_MAX, inRequests - first);
                ASSERT_TRUE(sendRawRequest(sender, &to, toLength, 16, filled(16, 0x1C),
                                           std::vector<int>(from, from + static_cast<std::ptrdiff_t>(n))));
            }
            for (size_t i = 0; i < CHANNELS; ++i) {
                const auto from = lingering.begin() + static_cast<std::ptrdiff_t>(inRequests + i * perChannel);
                int channel[2];
                ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel), 0);
                const bool sent =
                    sendRawRequest(channel[0], nullptr, 0, 0, {},
                                   std::vector<int>(from, from + static_cast<std::ptrdiff_t>(perChannel))) &&
                    sendRawRequest(sender, &to, toLength, 0, filled(16, 0x1D), {channel[1]});
                close(channel[0]);
                close(channel[1]);
                ASSERT_TRUE(sent) << std::strerror(errno);
            }
            for (int fd : lingering) {
                close(fd);
            }
            start = std::chrono::steady_clock::now();
        }
        for (uint32_t i = 0; i < REPLY_PENDING_MAX; ++i) {
            ASSERT_EQ(mipc_client_send(&client, 0, nullptr, 0), 0);
        }

        // Queued behind them all: taken once the endpoint is done with them.
        EXPECT_EQ(call(client, 8, filled(8, 0x2B)), filled(8, 0x2B));
        EXPECT_LT(std::chrono::steady_clock::now() - start, ANSWER_MAX);
        EXPECT_LE(threadsOf(server.pid()), threads);
        EXPECT_TRUE(zntest::waitFor([&] { return tcpSocketsOpen(inodes) == 0; }))
            << tcpSocketsOpen(inodes) << " connections still open";
        EXPECT_EQ(batch.peersReset(), CONNECTIONS);
        EXPECT_LE(threadsOf(server.pid()), threads);
        EXPECT_EQ(call(client, 4, filled(4, 0x3A)), filled(4, 0x3A));
        close(sender);
        mipc_client_close(&client);
    }
};

TEST_F(ManyLingering, ClosedAtOnceOnTheServersOwnThreads)
{
    startServer(server, "echo");
    handManyThenCall();
}

// Threads are counted per user: the server runs as a user of its own,
// which nothing else on the machine runs as (not another build's run of this
// test either), allowed few of them.
TEST_F(ManyLingering, ClosedAtOnceWhereFewThreadsCanBeMade)
{
    const uid_t ownUser = 50000 + static_cast<uid_t>(getpid() % 5000);
    startServerAs(ownUser, {"/usr/bin/prlimit", "--nproc=8"});
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    handManyThenCall();
}

}  // namespace
