// Descriptors whose close waits: a client hands one over, and the endpoint
// lets go of it, yet goes on answering everyone else at once.

#include <algorithm>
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

#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "platform/mipc/mipcreply.h"
#include "platform/mipc/tests/process/mipc_echo_fixture.h"
#include "testing/sanitizers.h"
#include "testing/spawned_process.h"

namespace {

using mipctest::EchoServer;
using mipctest::filled;
using mipctest::sendRawRequest;

// Far longer than any answer takes: a close that waits it out would keep a
// well-behaved client waiting past its deadline.
constexpr int LINGER_S = 30;

ino_t inodeOf(int fd)
{
    struct stat st = {};
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// The states of the kernel's TCP sockets by inode (two hex digits: "01"
// established, "04" closing with its data unsent). A socket it no longer
// lists is orphaned (its inode shown as 0) or gone: a close lingering on it
// has returned.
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

// The state of the TCP socket of that inode, or "" when none is listed.
std::string tcpStateOf(ino_t inode)
{
    const auto states = tcpStates();
    const auto found = states.find(std::to_string(inode));
    return found != states.end() ? found->second : std::string();
}

bool tcpSocketOpen(ino_t inode)
{
    return !tcpStateOf(inode).empty();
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

// A loopback TCP connection whose close lingers: the peer never reads, so
// what was written stays unsent behind a shut window, and a close waits up
// to LINGER_S for it to leave.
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

    // Reads what the peer has; once all has come, the lingering close ends.
    void drain() const
    {
        char block[4096];
        while (recv(peer, block, sizeof block, MSG_DONTWAIT) > 0) {
        }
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

// Connections to a listener that never takes them up, each with more
// written than its peer takes in: the close of each lingers up to LINGER_S,
// until the listener's close resets them.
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

    // Resets the connections: their lingering closes end.
    void reset()
    {
        if (listener >= 0) {
            close(listener);
            listener = -1;
        }
    }

    ~LingeringBatch()
    {
        reset();
        for (int fd : lingering) {
            close(fd);
        }
    }
};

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

// Stops the child process and waits until it stands still.
bool stopped(pid_t child)
{
    int status = 0;
    return kill(child, SIGSTOP) == 0 && waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
}

// Hands the descriptors over, as many in each request as one may bring,
// refused as a channel, and closes them here: the server stands still until
// the requests hold the only copies, so the endpoint's closes of them are
// the last.
::testing::AssertionResult handedOverAlone(pid_t server, int sender, const sockaddr_un& to, socklen_t toLength,
                                           std::vector<int> descriptors)
{
    if (!stopped(server)) {
        return ::testing::AssertionFailure() << "the server did not stop";
    }
    bool sent = true;
    for (size_t first = 0; first < descriptors.size(); first += mipctest::RAW_DESCRIPTORS_MAX) {
        const auto from = descriptors.begin() + static_cast<std::ptrdiff_t>(first);
        const size_t n = std::min(mipctest::RAW_DESCRIPTORS_MAX, descriptors.size() - first);
        sent = sendRawRequest(sender, &to, toLength, 16, filled(16, 0x1C),
                              std::vector<int>(from, from + static_cast<std::ptrdiff_t>(n))) &&
               sent;
    }
    for (int fd : descriptors) {
        close(fd);
    }
    if (kill(server, SIGCONT) != 0 || !sent) {
        return ::testing::AssertionFailure() << "not sent: " << std::strerror(errno);
    }
    return ::testing::AssertionSuccess();
}

// The close of the connection lingered until now, and ends once its peer
// reads: it was under way.
void expectLingeredThenClosed(const LingeringConnection& connection, ino_t inode)
{
    EXPECT_TRUE(tcpSocketOpen(inode)) << "the close did not linger";
    EXPECT_TRUE(zntest::waitFor([&] {
        connection.drain();
        return !tcpSocketOpen(inode);
    })) << "the connection was never closed";
}

// A lingering connection handed over in each way the endpoint comes to
// close what it was given: refused, answered through, pushed out of the
// reply table, or one too many. Once the endpoint has let go of it, while
// the close still lingers, a well-behaved client is answered all the same.
TEST_F(EchoServer, DescriptorWhoseCloseLingersHoldsNoOtherClient)
{
    ASSERT_TRUE(loopbackUp()) << std::strerror(errno);
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    int sender = -1;
    sockaddr_un to;
    socklen_t toLength;
    openRawSender(&sender, &to, &toLength);

    enum class Handed { Refused, AnsweredThrough, PushedOut, OneTooMany };
    struct Case {
        const char* what;
        Handed handed;
    };
    const Case cases[] = {
        {"the connection itself, refused as a channel", Handed::Refused},
        {"a channel carrying it, answered through", Handed::AnsweredThrough},
        {"a channel carrying it, pushed out unanswered", Handed::PushedOut},
        {"a channel carrying it, after another channel", Handed::OneTooMany},
    };
    for (const Case& c : cases) {
        LingeringConnection connection;
        ASSERT_TRUE(connection.open()) << c.what << ": " << std::strerror(errno);
        const ino_t lingeringInode = inodeOf(connection.lingering);
        // Unless handed over itself, the connection is parked in the queue
        // of a socket pair's end, which passes for a reply channel.
        int carrier[2];
        int other[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, carrier), 0);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, other), 0);
        std::vector<int> given = {connection.lingering};
        if (c.handed != Handed::Refused) {
            ASSERT_TRUE(sendRawRequest(carrier[0], nullptr, 0, 0, {}, {connection.lingering})) << c.what;
            given = {carrier[1]};
        }
        if (c.handed == Handed::OneTooMany) {
            given = {other[1], carrier[1]};
        }
        const ino_t handedInode = inodeOf(given.back());
        const int32_t id = c.handed == Handed::PushedOut ? 0 : 16;
        // The server stands still until the request holds the only copies
        // of what it hands over: the endpoint's close is then the last.
        ASSERT_TRUE(stopped(server.pid())) << c.what;
        const bool sent = sendRawRequest(sender, &to, toLength, id, filled(16, 0x1C), given);
        close(connection.lingering);
        connection.lingering = -1;
        close(carrier[1]);
        close(other[1]);
        ASSERT_EQ(kill(server.pid(), SIGCONT), 0);
        ASSERT_TRUE(sent) << c.what;
        if (c.handed == Handed::PushedOut) {
            for (uint32_t i = 0; i < REPLY_PENDING_MAX; ++i) {
                ASSERT_EQ(mipc_client_send(&client, 0, nullptr, 0), 0) << c.what;
            }
        }

        // Served in turn: the endpoint came to let go of the connection
        // before it took this request.
        EXPECT_EQ(call(client, 8, filled(8, 0x2B)), filled(8, 0x2B)) << c.what;
        EXPECT_TRUE(zntest::waitFor([&] { return !serverHolds(server.pid(), handedInode); }))
            << c.what << ": the endpoint kept what it was handed";
        EXPECT_TRUE(tcpSocketOpen(lingeringInode)) << c.what << ": the close did not linger";
        // Once the peer reads, the lingering close ends: it was under way.
        EXPECT_TRUE(zntest::waitFor([&] {
            connection.drain();
            return !tcpSocketOpen(lingeringInode);
        })) << c.what << ": the connection was never closed";
        EXPECT_EQ(call(client, 4, filled(4, 0x3A)), filled(4, 0x3A)) << c.what;
        for (int fd : {carrier[0], other[0]}) {
            close(fd);
        }
    }
    EXPECT_EQ(failedSends(), 0u);
    close(sender);
    mipc_client_close(&client);
}

// While one close lingers, the closes after it are not held behind it: an
// endpoint that may hold few descriptors answers a well-behaved client's
// calls, each bringing a channel, far more of them than it may hold at once.
TEST_F(EchoServer, CloseThatLingersHoldsNoLaterClose)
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
    const ino_t lingeringInode = inodeOf(connection.lingering);
    ASSERT_TRUE(handedOverAlone(server.pid(), sender, to, toLength, {std::exchange(connection.lingering, -1)}));
    ASSERT_TRUE(zntest::waitFor([&] { return !serverHolds(server.pid(), lingeringInode); }));

    for (int i = 0; i < 3 * DESCRIPTORS_MAX; ++i) {
        ASSERT_EQ(call(client, 8, filled(8, static_cast<uint8_t>(i))), filled(8, static_cast<uint8_t>(i))) << i;
    }
    expectLingeredThenClosed(connection, lingeringInode);
    EXPECT_EQ(failedSends(), 0u);
    close(sender);
    mipc_client_close(&client);
}

// A close queued right behind one that lingers, before any closer could
// have judged the first stuck, is not held until the linger ends: it gets a
// closer of its own within moments.
TEST_F(EchoServer, CloseQueuedRightBehindALingeringOneIsNotHeld)
{
    ASSERT_TRUE(loopbackUp()) << std::strerror(errno);
    startServer(server, "echo");
    int sender = -1;
    sockaddr_un to;
    socklen_t toLength;
    openRawSender(&sender, &to, &toLength);
    LingeringConnection connection;
    ASSERT_TRUE(connection.open()) << std::strerror(errno);
    const ino_t lingeringInode = inodeOf(connection.lingering);
    // The second is a stream pair's end: its other end sees the close.
    int watched[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, watched), 0);
    // Both refused as channels: the second comes as soon as the endpoint let
    // go of the first, while its close has only begun.
    ASSERT_TRUE(handedOverAlone(server.pid(), sender, to, toLength, {std::exchange(connection.lingering, -1)}));
    // The endpoint's close has begun once the socket is closing (its end
    // sent after the data it cannot send).
    constexpr char FIN_WAIT1[] = "04";
    for (int i = 0; i < 25000 && tcpStateOf(lingeringInode) != FIN_WAIT1; ++i) {
        usleep(200);
    }
    ASSERT_EQ(tcpStateOf(lingeringInode), FIN_WAIT1);
    ASSERT_TRUE(sendRawRequest(sender, &to, toLength, 16, filled(16, 0x1D), {watched[1]}));
    close(watched[1]);

    pollfd closed = {watched[0], POLLRDHUP, 0};
    EXPECT_EQ(poll(&closed, 1, 1000), 1) << "the second close waited behind the lingering one";
    expectLingeredThenClosed(connection, lingeringInode);
    close(watched[0]);
    close(sender);
}

// Many lingering connections handed over: the endpoint makes closers for
// them twice as many at each try while all stay stuck, or, where it can make
// no more threads, goes on taking requests, and answers a well-behaved
// client at once either way (one closer made every 10 ms would take
// seconds).
class ManyLingering : public EchoServer {
protected:
    // Fewer under ThreadSanitizer, which makes each thread slow to make and
    // where the time is not judged.
    static constexpr size_t CONNECTIONS = zntest::UNDER_THREAD_SANITIZER ? 100 : 400;
    static constexpr auto ANSWER_MAX = std::chrono::seconds(3);

    enum class Handing {
        // As many in each request as one may bring: the closers' queue
        // fills far past its backlog.
        InFullRequests,
        // Each parked in a reply channel of its own that a one-way request
        // brings, let go of once later requests push the channel out of the
        // reply table: the queue hovers at its backlog.
        OneARequest,
    };

    // The server started, hands it the connections and calls.
    void handManyThenCall(Handing handing)
    {
        ASSERT_TRUE(loopbackUp()) << std::strerror(errno);
        MipcClient client;
        openClient(client);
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
        const auto start = std::chrono::steady_clock::now();
        if (handing == Handing::InFullRequests) {
            ASSERT_TRUE(handedOverAlone(server.pid(), sender, to, toLength, std::exchange(batch.lingering, {})));
        } else {
            for (int fd : std::exchange(batch.lingering, {})) {
                int channel[2];
                ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel), 0);
                const bool parked = sendRawRequest(channel[0], nullptr, 0, 0, {}, {fd});
                close(fd);
                const bool sent = parked && sendRawRequest(sender, &to, toLength, 0, filled(16, 0x1C), {channel[1]});
                close(channel[0]);
                close(channel[1]);
                ASSERT_TRUE(sent) << std::strerror(errno);
            }
        }
        // Queued behind them: taken once the endpoint is done with them.
        EXPECT_EQ(call(client, 8, filled(8, 0x2B)), filled(8, 0x2B));
        // ThreadSanitizer makes each thread slow to make, several times as
        // slow as elsewhere: the time is judged in the other builds.
        if (!zntest::UNDER_THREAD_SANITIZER) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, ANSWER_MAX);
        }
        EXPECT_EQ(tcpSocketsOpen(inodes), inodes.size()) << "a close did not linger";
        batch.reset();
        EXPECT_TRUE(zntest::waitFor([&] {
            return tcpSocketsOpen(inodes) == 0;
        })) << "a connection was never closed";
        EXPECT_EQ(call(client, 4, filled(4, 0x3A)), filled(4, 0x3A));
        close(sender);
        mipc_client_close(&client);
    }
};

TEST_F(ManyLingering, HoldNoOtherClient)
{
    startServer(server, "echo");
    handManyThenCall(Handing::InFullRequests);
}

TEST_F(ManyLingering, HandedOverOneARequestHoldNoOtherClient)
{
    startServer(server, "echo");
    handManyThenCall(Handing::OneARequest);
}

// Threads are counted per user: the server runs as a user of its own,
// which nothing else on the machine runs as (not another build's run of this
// test either), allowed few of them.
TEST_F(ManyLingering, HoldNoOtherClientWhereFewThreadsCanBeMade)
{
    const uid_t ownUser = 50000 + static_cast<uid_t>(getpid() % 5000);
    startServerAs(ownUser, {"/usr/bin/prlimit", "--nproc=8"});
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    handManyThenCall(Handing::InFullRequests);
}

}  // namespace
