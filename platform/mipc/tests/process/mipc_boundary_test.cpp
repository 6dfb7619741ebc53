// The trust boundary of an endpoint seen from the other side: other users
// and other network namespaces around a client, an endpoint run by another
// user, clients that build their requests by hand.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "platform/mipc/mipcwire.h"
#include "platform/mipc/tests/process/mipc_echo_fixture.h"
#include "testing/spawned_process.h"

namespace {

using mipctest::datagramWithin;
using mipctest::EchoServer;
using mipctest::filled;
using mipctest::sendRawRequest;
using mipctest::SILENCE_MS;
using mipctest::TIMEOUT_MS;

constexpr uid_t NOBODY = 65534;

bool becomeNobody()
{
    return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0;
}

// A child process's end: its exit status, or -1 when it did not exit.
int exitStatusOf(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// As user nobody, sends junk for ever to every abstract address listed in
// /proc/net/unix, as many times as each queue takes; writes one byte to
// ready after its first pass. Never returns.
[[noreturn]] void floodEveryAbstractAddress(int ready)
{
    const int out = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (out < 0 || !becomeNobody()) {
        _exit(10);
    }
    static char table[1 << 16];
    const char junk[64] = {};
    for (bool first = true;; first = false) {
        const int f = open("/proc/net/unix", O_RDONLY | O_CLOEXEC);
        ssize_t got = f >= 0 ? read(f, table, sizeof table - 1) : -1;
        if (f >= 0) {
            close(f);
        }
        table[got > 0 ? got : 0] = '\0';
        // Each line ends in its socket's name; an abstract one starts '@'.
        for (char* line = table; *line != '\0';) {
            char* end = std::strchr(line, '\n');
            if (end == nullptr) {
                break;
            }
            *end = '\0';
            const char* name = std::strrchr(line, ' ');
            if (name != nullptr && name[1] == '@') {
                sockaddr_un to = {};
                to.sun_family = AF_UNIX;
                const size_t n = std::strlen(name + 2);
                if (n + 1 < sizeof to.sun_path) {
                    std::memcpy(to.sun_path + 1, name + 2, n);
                    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
                    while (sendto(out, junk, sizeof junk, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), length) >
                           0) {
                    }
                }
            }
            line = end + 1;
        }
        if (first && write(ready, "r", 1) != 1) {
            _exit(11);
        }
    }
}

// The attack that once stopped every client's replies: other users fill
// whatever a client could be answered at that they can name. The test owns
// a network namespace, so the flood reaches only its own sockets.
TEST_F(EchoServer, AnotherUserFloodingEveryAddressItCanNameStopsNoReply)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a network namespace of its own and a switch to user nobody";
    }
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << std::strerror(errno);
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    EXPECT_EQ(call(client, 16, filled(16, 1)), filled(16, 1));

    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    constexpr int FLOODERS = 8;
    std::vector<pid_t> flooders;
    for (int i = 0; i < FLOODERS; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            floodEveryAbstractAddress(ready[1]);
        }
        flooders.push_back(child);
    }
    close(ready[1]);
    for (int i = 0; i < FLOODERS; ++i) {
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "a flooder could not start";
    }
    close(ready[0]);

    constexpr int CALLS = 5;
    int answered = 0;
    for (int i = 0; i < CALLS; ++i) {
        std::vector<uint8_t> reply(64);
        uint32_t len = 0;
        const std::vector<uint8_t> request = filled(32, static_cast<uint8_t>(i));
        if (mipc_client_call(&client, 32, request.data(), 32, reply.data(), 64, &len, TIMEOUT_MS) == 0 && len == 32 &&
            std::vector<uint8_t>(reply.begin(), reply.begin() + 32) == request) {
            ++answered;
        }
    }
    for (pid_t child : flooders) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(answered, CALLS);
    EXPECT_EQ(failedSends(), 0u);
    mipc_client_close(&client);
}

// Root may talk to any endpoint, and the endpoint admits root: a root
// client takes the replies of an endpoint another user runs.
TEST_F(EchoServer, EndpointOfAnotherUserAnswersARootClient)
{
    startServerAs(NOBODY);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const std::string status = zntest::readWholeFile("/proc/" + std::to_string(server.pid()) + "/status");
    ASSERT_NE(status.find("\nUid:\t65534\t65534\t65534\t65534\n"), std::string::npos) << status;

    MipcClient client;
    openClient(client);
    for (uint8_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(call(client, 24, filled(24, i)), filled(24, i));
    }
    EXPECT_EQ(failedSends(), 0u);
    mipc_client_close(&client);
}

// The channel is a descriptor, not an address: a client in another network
// namespace than the endpoint's is answered all the same.
TEST_F(EchoServer, ClientInAnotherNetworkNamespaceIsAnswered)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a network namespace";
    }
    startServer(server, "echo");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct stat before;
        struct stat after;
        if (stat("/proc/self/ns/net", &before) != 0 || unshare(CLONE_NEWNET) != 0 ||
            stat("/proc/self/ns/net", &after) != 0 || before.st_ino == after.st_ino) {
            _exit(10);
        }
        MipcClient client;
        if (mipc_client_open(&client, "echo") != 0) {
            _exit(11);
        }
        uint8_t request[16];
        std::memset(request, 0x3C, sizeof request);
        uint8_t reply[16] = {};
        uint32_t len = 0;
        const int result = mipc_client_call(&client, 16, request, 16, reply, sizeof reply, &len, TIMEOUT_MS);
        _exit(result == 0 && len == 16 && std::memcmp(reply, request, 16) == 0 ? 0 : 1);
    }
    EXPECT_EQ(exitStatusOf(child), 0) << "1: not answered; 10, 11: the child could not set up";
}

// A client that connects its socket to the endpoint, the usual way, and
// sends from it: the reply comes through the channel it handed over, which
// it need not keep a copy of.
TEST_F(EchoServer, ClientWhoseSocketIsConnectedToTheEndpointIsAnswered)
{
    startServer(server, "echo");
    sockaddr_un to;
    socklen_t toLength;
    ASSERT_TRUE(mipcEndpointAddress("echo", &to, &toLength));
    const int connected = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(connected, 0);
    ASSERT_EQ(connect(connected, reinterpret_cast<const sockaddr*>(&to), toLength), 0);
    for (uint8_t round = 1; round <= 2; ++round) {
        int channel[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel), 0);
        ASSERT_TRUE(sendRawRequest(connected, nullptr, 0, 16, filled(16, round), {channel[1]}));
        close(channel[1]);
        ASSERT_TRUE(datagramWithin(channel[0], TIMEOUT_MS)) << "round " << static_cast<int>(round);
        uint8_t frame[MIPC_HEAD_SIZE + 32];
        const ssize_t got = recv(channel[0], frame, sizeof frame, 0);
        MipcHead head = {};
        ASSERT_EQ(got, static_cast<ssize_t>(MIPC_HEAD_SIZE + 16));
        ASSERT_TRUE(mipcHeadLoad(frame, MipcFrameKind::Reply, &head));
        EXPECT_EQ(head.id, 16);
        EXPECT_EQ(std::vector<uint8_t>(frame + MIPC_HEAD_SIZE, frame + got), filled(16, round));
        close(channel[0]);
    }
    close(connected);
}

// A request is answered only through one Unix datagram socket it brings:
// without one it is still served (its answer fails, as the server says);
// with anything else it is dropped unserved, and the endpoint keeps none of
// the descriptors it brought.
TEST_F(EchoServer, RequestsBringingOtherDescriptorsAreDroppedAndNothingIsKept)
{
    startServer(server, "echo");
    // Before any request: afterwards a channel is closed just after its
    // reply left, so a count could see it still open.
    const size_t held = serverDescriptors();
    MipcClient client;
    openClient(client);
    int sender = -1;
    sockaddr_un to;
    socklen_t toLength;
    openRawSender(&sender, &to, &toLength);

    struct Case {
        const char* what;
        int type;            // of the socket pairs handed over; 0: a pipe
        int count;           // descriptors handed over
        size_t failedSends;  // 1 when it was served and its answer failed
    };
    const Case cases[] = {
        {"no descriptor", SOCK_DGRAM, 0, 1},
        {"two channels", SOCK_DGRAM, 2, 0},
        {"a stream socket", SOCK_STREAM, 1, 0},
        {"a pipe", 0, 1, 0},
    };
    size_t failed = 0;
    for (const Case& c : cases) {
        std::vector<int> kept;
        std::vector<int> given;
        for (int i = 0; i < c.count; ++i) {
            int pair[2];
            ASSERT_EQ(c.type == 0 ? pipe2(pair, O_CLOEXEC) : socketpair(AF_UNIX, c.type | SOCK_CLOEXEC, 0, pair), 0);
            kept.push_back(pair[0]);
            given.push_back(pair[1]);
        }
        ASSERT_TRUE(sendRawRequest(sender, &to, toLength, 8, filled(8, 0x77), given)) << c.what;
        for (int fd : given) {
            close(fd);
        }
        // Served in turn: by this answer the request before it was handled.
        EXPECT_EQ(call(client, 4, filled(4, 1)), filled(4, 1)) << c.what;
        failed += c.failedSends;
        EXPECT_EQ(failedSends(), failed) << c.what;
        // Nothing was written to what it brought: at most its end is seen.
        for (int fd : kept) {
            char byte;
            EXPECT_FALSE(datagramWithin(fd, 0) && read(fd, &byte, 1) > 0) << c.what;
            close(fd);
        }
    }
    EXPECT_TRUE(zntest::waitFor([&] { return serverDescriptors() == held; }))
        << serverDescriptors() << " descriptors held, " << held << " before";
    close(sender);
    mipc_client_close(&client);
}

// A reply channel is one end of a socket pair: a socket with a name or a
// peer of its own choosing could send the endpoint's answer anywhere, even
// back into the endpoint as a request under the endpoint's own credentials.
// Such a request is dropped unserved, and nothing is written to it.
TEST_F(EchoServer, ChannelsThatAreNoSocketPairsEndAreRefused)
{
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    int sender = -1;
    sockaddr_un to;
    socklen_t toLength;
    openRawSender(&sender, &to, &toLength);
    // An address of the kernel's choosing, in the abstract namespace.
    const sockaddr_un unnamed = {AF_UNIX, {}};
    const auto autobind = [&](int fd) {
        return bind(fd, reinterpret_cast<const sockaddr*>(&unnamed), sizeof unnamed.sun_family) == 0;
    };

    enum class Channel { ConnectedToTheEndpoint, NotConnected, ItselfNamed, PeerNamed };
    struct Case {
        const char* what;
        Channel channel;
    };
    const Case cases[] = {
        {"connected to the endpoint", Channel::ConnectedToTheEndpoint},
        {"connected to nothing", Channel::NotConnected},
        {"a pair's end with a name", Channel::ItselfNamed},
        {"a pair's end whose peer has a name", Channel::PeerNamed},
    };
    for (const Case& c : cases) {
        int pair[2] = {-1, -1};
        if (c.channel == Channel::ConnectedToTheEndpoint || c.channel == Channel::NotConnected) {
            pair[1] = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(pair[1], 0);
        } else {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair), 0);
        }
        if (c.channel == Channel::ConnectedToTheEndpoint) {
            ASSERT_EQ(connect(pair[1], reinterpret_cast<const sockaddr*>(&to), toLength), 0);
        }
        ASSERT_TRUE(c.channel != Channel::ItselfNamed || autobind(pair[1])) << std::strerror(errno);
        ASSERT_TRUE(c.channel != Channel::PeerNamed || autobind(pair[0])) << std::strerror(errno);
        ASSERT_TRUE(sendRawRequest(sender, &to, toLength, 16, filled(16, 0x5E), {pair[1]})) << c.what;
        close(pair[1]);
        // Served in turn: by the first answer the request was handled, and
        // an answer it sent into the endpoint was queued before the second.
        EXPECT_EQ(call(client, 4, filled(4, 1)), filled(4, 1)) << c.what;
        EXPECT_EQ(call(client, 4, filled(4, 2)), filled(4, 2)) << c.what;
        EXPECT_EQ(failedSends(), 0u) << c.what << ": served, or its answer came back as a request";
        if (pair[0] >= 0) {
            EXPECT_FALSE(datagramWithin(pair[0], 0)) << c.what << ": answered";
            close(pair[0]);
        }
    }
    close(sender);
    mipc_client_close(&client);
}

}  // namespace
