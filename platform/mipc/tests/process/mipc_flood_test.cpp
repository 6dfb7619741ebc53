// A client that hands over descriptors as fast as it can: every one stays
// open in the endpoint until it is closed, so the endpoint must not take
// them faster than it closes them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipcclient.h"
#include "platform/mipc/mipcreply.h"
#include "platform/mipc/tests/process/mipc_echo_fixture.h"
#include "testing/spawned_process.h"

namespace {

using mipctest::EchoServer;
using mipctest::filled;
using mipctest::sendRawRequest;

constexpr uid_t NOBODY = 65534;
constexpr size_t BODY_BYTES = 8000;

// How long a flood lasts at least, and how many requests it sends at least:
// far more descriptors than the endpoint may hold waiting.
constexpr auto FLOOD_TIME = std::chrono::milliseconds(1500);
constexpr long FLOOD_REQUESTS_MIN = 300;

// Answers other clients wait for while the flood lasts: most come within the
// shortest flood, however loaded the machine; a client served only behind
// the flood would wait as long as the flood does.
constexpr auto ANSWER_MEDIAN_MAX = FLOOD_TIME;

// A process that sends from a socket connected to the endpoint, as another
// user where the test runs as root (one the endpoint refuses, who got the
// socket from a program that dropped its privileges), requests as fast as
// it can, each with the same number of descriptors and a large body. It
// ends with this object, or with the test's process.
class Flooder {
public:
    bool start(const sockaddr_un& to, socklen_t toLength, size_t descriptors)
    {
        void* shared = mmap(nullptr, sizeof *sent, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            return false;
        }
        sent = new (shared) std::atomic<long>(0);
        parent = getpid();
        child = fork();
        if (child == 0) {
            flood(to, toLength, descriptors);
        }
        return child > 0;
    }

    long requests() const { return sent->load(); }

    // Ends it: false when it had ended by itself.
    bool stop()
    {
        int status = 0;
        const bool killed = child > 0 && kill(child, SIGKILL) == 0 && waitpid(child, &status, 0) == child &&
                            WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        child = -1;
        return killed;
    }

    ~Flooder()
    {
        stop();
        if (sent != nullptr) {
            munmap(sent, sizeof *sent);
        }
    }

private:
    [[noreturn]] void flood(const sockaddr_un& to, socklen_t toLength, size_t count)
    {
        const int out = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int handed = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || handed < 0 || connect(out, reinterpret_cast<const sockaddr*>(&to), toLength) != 0) {
            _exit(10);
        }
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) {
            _exit(11);
        }
        // Ends with the test, however the test ends. A change of user clears
        // the parent-death signal: set after it, then the test must still be
        // there.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(12);
        }
        const std::vector<int> descriptors(count, handed);
        const std::vector<uint8_t> body = filled(BODY_BYTES, 0x5F);
        for (;;) {
            if (sendRawRequest(out, nullptr, 0, 16, body, descriptors)) {
                sent->fetch_add(1);
            }
        }
    }

    pid_t parent = -1;
    pid_t child = -1;
    std::atomic<long>* sent = nullptr;
};

// The endpoint takes no request while many descriptors wait to be closed:
// however fast a client sends, it holds a few dozen beyond its own, those
// of the request just received and the reply channels it keeps, and
// answers everyone else meanwhile. The flood's requests are dropped
// unanswered.
TEST_F(EchoServer, DescriptorFloodStaysBoundedAndOthersAreAnswered)
{
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    EXPECT_EQ(call(client, 4, filled(4, 0x11)), filled(4, 0x11));
    const size_t before = serverDescriptors();
    sockaddr_un to;
    socklen_t toLength;
    ASSERT_TRUE(mipcEndpointAddress("echo", &to, &toLength));

    for (const size_t perRequest : {size_t{16}, mipctest::RAW_DESCRIPTORS_MAX}) {
        SCOPED_TRACE(std::to_string(perRequest) + " descriptors a request");
        // Those the endpoint may hold beyond its own: one request's
        // descriptors, the reply channels it keeps and the one it answers
        // through.
        const size_t bound = before + perRequest + REPLY_PENDING_MAX + 1;
        Flooder flooder;
        ASSERT_TRUE(flooder.start(to, toLength, perRequest));
        size_t most = 0;
        std::vector<std::chrono::steady_clock::duration> answers;
        const auto start = std::chrono::steady_clock::now();
        const auto giveUp = start + std::chrono::seconds(30);
        for (uint8_t i = 0;
             (std::chrono::steady_clock::now() < start + FLOOD_TIME || flooder.requests() < FLOOD_REQUESTS_MIN) &&
             std::chrono::steady_clock::now() < giveUp;
             ++i) {
            most = std::max(most, serverDescriptors());
            const auto asked = std::chrono::steady_clock::now();
            ASSERT_EQ(call(client, 8, filled(8, i)), filled(8, i)) << "call " << answers.size();
            answers.push_back(std::chrono::steady_clock::now() - asked);
        }
        const long flooded = flooder.requests();
        EXPECT_TRUE(flooder.stop()) << "the flood ended by itself";

        EXPECT_GE(flooded, FLOOD_REQUESTS_MIN);
        EXPECT_LE(most, bound) << flooded << " requests came";
        ASSERT_FALSE(answers.empty());
        std::nth_element(answers.begin(), answers.begin() + answers.size() / 2, answers.end());
        EXPECT_LT(answers[answers.size() / 2], ANSWER_MEDIAN_MAX)
            << answers.size() << " answers while " << flooded << " requests came";
        // Nothing of the flood stays open, and nothing of it was answered.
        EXPECT_TRUE(zntest::waitFor([&] { return serverDescriptors() <= before; }))
            << serverDescriptors() << " descriptors open, " << before << " before the flood";
        EXPECT_EQ(failedSends(), 0u);
    }
    EXPECT_EQ(call(client, 4, filled(4, 0x22)), filled(4, 0x22));
    mipc_client_close(&client);
}

}  // namespace
