#ifndef ZN_PLATFORM_MIPC_TESTS_PROCESS_MIPC_ECHO_FIXTURE_H
#define ZN_PLATFORM_MIPC_TESTS_PROCESS_MIPC_ECHO_FIXTURE_H

// The echo server as a process, its clients, and requests made by hand.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "platform/mipc/mipcwire.h"
#include "testing/spawned_process.h"
#include "testing/text_count.h"
#include "testing/wait_bounds.h"

namespace mipctest {

// How long a test waits for a reply that is sure to come.
constexpr int TIMEOUT_MS = zntest::kAnswerMs;
// How long a test waits to be sure that no reply is coming.
constexpr int SILENCE_MS = 300;

inline std::vector<uint8_t> filled(size_t n, uint8_t value)
{
    return std::vector<uint8_t>(n, value);
}

class EchoServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        runtimeDir = scratch.file("run");
        setenv("MIPC_RUNTIME_DIR", runtimeDir.c_str(), 1);
    }

    // Starts the echo server on the endpoint name, through the launcher
    // words given first (a switch of user), and waits until it answers.
    void startServer(zntest::SpawnedProcess& server, const std::string& name,
                     const std::vector<std::string>& launcher = {})
    {
        std::vector<std::string> argv = launcher;
        argv.push_back(MIPC_ECHO_SERVER);
        argv.push_back(name);
        ASSERT_TRUE(server.start(argv, {{"MIPC_RUNTIME_DIR", runtimeDir}}, scratch.file(name + ".out")));
        ASSERT_TRUE(zntest::waitFor([&] {
            MipcClient probe;
            bool up = mipc_client_open(&probe, name.c_str()) == 0;
            mipc_client_close(&probe);
            return up;
        }));
    }

    // Starts the echo server on "echo" as another user, through the
    // launcher words given first (limits), with the runtime folder that
    // user's. Skips the test where that cannot be done: the caller returns
    // when IsSkipped() or HasFatalFailure().
    void startServerAs(uid_t user, const std::vector<std::string>& launcher = {})
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root to run the endpoint as another user";
        }
        const std::string setpriv = "/usr/bin/setpriv";
        if (access(setpriv.c_str(), X_OK) != 0) {
            GTEST_SKIP() << setpriv << " (util-linux) is missing";
        }
        // The user reaches its own folder through the scratch folder, and only that.
        ASSERT_EQ(chmod(scratch.path().c_str(), 0711), 0);
        ASSERT_EQ(mkdir(runtimeDir.c_str(), 0700), 0);
        ASSERT_EQ(chown(runtimeDir.c_str(), user, user), 0);
        const std::string id = std::to_string(user);
        std::vector<std::string> words = launcher;
        words.insert(words.end(), {setpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups"});
        startServer(server, "echo", words);
    }

    void openClient(MipcClient& client, const char* name = "echo")
    {
        ASSERT_EQ(mipc_client_open(&client, name), 0);
    }

    std::vector<uint8_t> call(MipcClient& client, int32_t id, const std::vector<uint8_t>& request)
    {
        std::vector<uint8_t> reply(MIPC_MAX_PAYLOAD);
        uint32_t len = 0;
        int result = mipc_client_call(&client, id, request.data(), static_cast<uint32_t>(request.size()),
                                      reply.data(), static_cast<uint32_t>(reply.size()), &len, TIMEOUT_MS);
        EXPECT_EQ(result, 0);
        reply.resize(result == 0 ? len : 0);
        return reply;
    }

    // A socket for requests made by hand and the endpoint's address.
    void openRawSender(int* fd, sockaddr_un* to, socklen_t* toLength, const char* name = "echo")
    {
        ASSERT_TRUE(mipcEndpointAddress(name, to, toLength));
        *fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(*fd, 0);
    }

    // Times the echo server said a reply could not be sent.
    size_t failedSends(const std::string& name = "echo")
    {
        return zntest::occurrences(zntest::readWholeFile(scratch.file(name + ".out")),
                                   "echo_call: failed to send response message\n");
    }

    // Descriptors the server process holds now.
    size_t serverDescriptors() const
    {
        size_t n = 0;
        const std::string fdDir = "/proc/" + std::to_string(server.pid()) + "/fd";
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(fdDir)) {
            ++n;
        }
        return n;
    }

    zntest::ScratchDir scratch;
    std::string runtimeDir;
    zntest::SpawnedProcess server;
};

// The most descriptors a request made by hand brings: the kernel's limit
// for one datagram.
constexpr size_t RAW_DESCRIPTORS_MAX = MIPC_DESCRIPTORS_MAX;

// Sends a request frame made by hand from fd (to the address, or to its
// peer when to is null), with the descriptors (up to RAW_DESCRIPTORS_MAX)
// and, when given, the credentials in its control data. True when the whole
// frame left.
inline bool sendRawRequest(int fd, const sockaddr_un* to, socklen_t toLength, int32_t id,
                           const std::vector<uint8_t>& payload, const std::vector<int>& descriptors,
                           const ucred* credentials = nullptr)
{
    std::vector<uint8_t> frame(MIPC_HEAD_SIZE);
    mipcHeadStore(frame.data(), MipcFrameKind::Request, {id, 1});
    frame.insert(frame.end(), payload.begin(), payload.end());
    iovec part = {frame.data(), frame.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(RAW_DESCRIPTORS_MAX * sizeof(int))] = {};
    msghdr message = {};
    message.msg_name = const_cast<sockaddr_un*>(to);
    message.msg_namelen = to != nullptr ? toLength : 0;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = 0;
    cmsghdr* c = nullptr;
    auto next = [&](size_t bytes) {
        message.msg_controllen += CMSG_SPACE(bytes);
        c = c == nullptr ? CMSG_FIRSTHDR(&message) : CMSG_NXTHDR(&message, c);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_len = CMSG_LEN(bytes);
    };
    if (credentials != nullptr) {
        next(sizeof *credentials);
        c->cmsg_type = SCM_CREDENTIALS;
        std::memcpy(CMSG_DATA(c), credentials, sizeof *credentials);
    }
    if (!descriptors.empty() && descriptors.size() <= RAW_DESCRIPTORS_MAX) {
        next(descriptors.size() * sizeof(int));
        c->cmsg_type = SCM_RIGHTS;
        std::memcpy(CMSG_DATA(c), descriptors.data(), descriptors.size() * sizeof(int));
    }
    if (message.msg_controllen == 0) {
        message.msg_control = nullptr;
    }
    return sendmsg(fd, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

// Whether a datagram comes to fd within ms milliseconds.
inline bool datagramWithin(int fd, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
}

}  // namespace mipctest

#endif
