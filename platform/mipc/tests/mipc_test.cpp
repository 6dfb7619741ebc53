/*
 * Tests endpoint registration, request reception, the reply table and answering from several
 * threads, with the test acting as both server and clients in one process. MipcEndpoint gives each
 * test a fresh runtime folder and expects nothing to be registered. OwnEndpoint registers the
 * single endpoint "unit" once, and it lasts for the whole process. Its tests receive requests with
 * mipc_receive_msg and answer through the mipc_sender it fills, while MipcClient objects send
 * requests and wait for the answers.
 */
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "platform/mipc/mipcreply.h"
#include "testing/spawned_process.h"
#include "testing/wait_bounds.h"

namespace {

class MipcEndpoint : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runtime folder is placed inside the scratch folder, so SetUp stops here if there is
        // none.
        ASSERT_FALSE(scratch.path().empty());
        // The folder is not created here: the invalid-name test checks that it is still absent
        // afterwards.
        runtimeDir = scratch.file("run");
        setenv("MIPC_RUNTIME_DIR", runtimeDir.c_str(), 1);
    }

    zntest::ScratchDir scratch;
    std::string runtimeDir;
};

TEST_F(MipcEndpoint, InvalidNamesAreRefusedAndLeaveNoFiles)
{
    // The cases are empty, a leading dot, a slash, a parent step, a space, and 33 characters,
    // which is one more than the limit.
    const std::vector<std::string> names = {"", ".hidden", "a/b", "../up", "sp ace", std::string(33, 'n')};
    for (const std::string& name : names) {
        EXPECT_EQ(mipc_init(name.c_str(), 0, 0), -1) << name;
    }
    EXPECT_EQ(mipc_init(nullptr, 0, 0), -1);
    // A refused name is rejected before any folder is made, so the runtime folder still does not
    // exist.
    EXPECT_NE(access(runtimeDir.c_str(), F_OK), 0);
}

TEST_F(MipcEndpoint, RuntimeFolderOpenToOthersOrALinkIsRefused)
{
    // chmod follows mkdir because the umask may have cleared bits; 0755 leaves the folder readable
    // and enterable by others, which must be refused.
    ASSERT_EQ(mkdir(runtimeDir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(runtimeDir.c_str(), 0755), 0);
    EXPECT_EQ(mipc_init("open", 0, 0), -1);
    EXPECT_NE(access((runtimeDir + "/open.sock").c_str(), F_OK), 0);

    std::string real = scratch.file("real");
    std::string link = scratch.file("link");
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    // The link points to a private 0700 folder, but a link is refused anyway, and no socket
    // appears in the real folder.
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    setenv("MIPC_RUNTIME_DIR", link.c_str(), 1);
    EXPECT_EQ(mipc_init("linked", 0, 0), -1);
    EXPECT_NE(access((real + "/linked.sock").c_str(), F_OK), 0);
}

TEST_F(MipcEndpoint, CallsWithoutAnEndpointOrARealSenderFail)
{
    // A zeroed sender carries no channel, so answering it fails.
    mipc_sender nobody = {};
    uint8_t reply[4] = {};
    EXPECT_EQ(mipc_response_msg(&nobody, 1, reply, sizeof reply), -1);
    MipcClient client;
    // "absent" is a valid name with nothing bound there, while "bad/name" fails the name check
    // itself.
    EXPECT_EQ(mipc_client_open(&client, "absent"), -1);
    EXPECT_EQ(mipc_client_open(&client, "bad/name"), -1);
}

// The process's one endpoint, registered once for the tests that serve
// requests here. The process keeps it until it ends, so a later run of the
// suite in the same process takes the one the first run registered, and its
// folder lasts as long. Last in the file, so the tests above still see a
// process without one.
class OwnEndpoint : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A repeated suite run keeps the endpoint the first run registered, because a second
        // mipc_init for this process fails.
        if (folder != nullptr) {
            return;
        }
        folder = std::make_unique<zntest::ScratchDir>();
        setenv("MIPC_RUNTIME_DIR", folder->file("run").c_str(), 1);
        // The result is stored rather than asserted, so each test's SetUp reports it together with
        // mipc_init_error.
        registered = mipc_init("unit", 0, 0) == 0;
    }

    void SetUp() override
    {
        // MipcEndpoint tests change MIPC_RUNTIME_DIR between runs, and clients locate "unit"
        // through it.
        setenv("MIPC_RUNTIME_DIR", folder->file("run").c_str(), 1);
        ASSERT_TRUE(registered) << mipc_init_error();
    }

    static inline std::unique_ptr<zntest::ScratchDir> folder;
    static inline bool registered = false;
};

TEST_F(OwnEndpoint, ReceiveFillsIdAndPayloadAndZeroesTheRest)
{
    // The process already owns "unit", so registering it again, or any other name, fails.
    EXPECT_EQ(mipc_init("unit", 0, 0), -1);
    EXPECT_EQ(mipc_init("other", 0, 0), -1);
    MipcClient client;
    ASSERT_EQ(mipc_client_open(&client, "unit"), 0);
    const uint8_t request[3] = {1, 2, 3};
    ASSERT_EQ(mipc_client_send(&client, -7, request, sizeof request), 0);

    // The buffer is filled with 0xFF so the check below shows that the receive zeroed every byte
    // past the 3-byte payload.
    std::vector<uint8_t> buffer(64, 0xFF);
    mipc_sender sender;
    int32_t id = 0;
    ASSERT_EQ(mipc_receive_msg(&sender, &id, buffer.data(), static_cast<uint32_t>(buffer.size())), 3);
    EXPECT_EQ(id, -7);
    std::vector<uint8_t> expected(64, 0);
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    EXPECT_EQ(buffer, expected);

    const uint8_t answer[5] = {9, 8, 7, 6, 5};
    // An oversized length is refused, and the sender still takes the real answer on the next line.
    EXPECT_EQ(mipc_response_msg(&sender, id, answer, MIPC_MAX_PAYLOAD + 1), -1);
    ASSERT_EQ(mipc_response_msg(&sender, id, answer, sizeof answer), 0);
    uint8_t reply[16];
    uint32_t len = 0;
    int32_t replyId = 0;
    ASSERT_EQ(mipc_client_wait(&client, &replyId, reply, sizeof reply, &len, zntest::kAnswerMs), 0);
    EXPECT_EQ(replyId, -7);
    ASSERT_EQ(len, 5u);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + len), std::vector<uint8_t>(answer, answer + 5));
    mipc_client_close(&client);
}

// A request is answered once; one pushed out of the reply table by newer
// requests before its answer loses only its own reply.
TEST_F(OwnEndpoint, EachRequestIsAnsweredOnceAndTheOldestUnansweredIsPushedOut)
{
    MipcClient client;
    ASSERT_EQ(mipc_client_open(&client, "unit"), 0);
    // One more request than the reply table holds, so the first request is pushed out when the
    // last one arrives.
    std::vector<mipc_sender> senders(REPLY_PENDING_MAX + 1);
    uint8_t buffer[8];
    for (uint32_t i = 0; i < senders.size(); ++i) {
        const int32_t id = static_cast<int32_t>(i);
        int32_t got = -1;
        ASSERT_EQ(mipc_client_send(&client, id, &i, sizeof i), 0);
        ASSERT_EQ(mipc_receive_msg(&senders[i], &got, buffer, sizeof buffer), static_cast<int>(sizeof i));
        ASSERT_EQ(got, id);
    }
    // The pushed-out request has no channel left, so its answer fails.
    EXPECT_EQ(mipc_response_msg(&senders[0], 0, nullptr, 0), -1) << "the oldest kept its channel";
    for (uint32_t i = 1; i < senders.size(); ++i) {
        EXPECT_EQ(mipc_response_msg(&senders[i], static_cast<int32_t>(i), &i, sizeof i), 0) << i;
    }
    // The answer above already used senders[1], so a second answer fails.
    EXPECT_EQ(mipc_response_msg(&senders[1], 1, nullptr, 0), -1) << "a request was answered twice";
    // The answers were sent in order on this client's one channel, so they arrive as ids 1 to
    // REPLY_PENDING_MAX.
    for (uint32_t i = 1; i < senders.size(); ++i) {
        uint32_t answer = 0;
        uint32_t len = 0;
        int32_t id = -1;
        ASSERT_EQ(mipc_client_wait(&client, &id, &answer, sizeof answer, &len, zntest::kAnswerMs), 0) << i;
        EXPECT_EQ(id, static_cast<int32_t>(i));
        EXPECT_EQ(answer, i);
    }
    mipc_client_close(&client);
}

// A client still holds its channel's other copy and may connect it to the
// endpoint after its request was taken: the answer then lands in the
// endpoint's own socket, where it is no request and is dropped.
TEST_F(OwnEndpoint, AnswerSteeredIntoTheEndpointIsNoRequest)
{
    MipcClient client;
    MipcClient next;
    ASSERT_EQ(mipc_client_open(&client, "unit"), 0);
    ASSERT_EQ(mipc_client_open(&next, "unit"), 0);
    uint8_t buffer[8];
    mipc_sender sender;
    int32_t id = 0;
    ASSERT_EQ(mipc_client_send(&client, 31, nullptr, 0), 0);
    ASSERT_EQ(mipc_receive_msg(&sender, &id, buffer, sizeof buffer), 0);
    // The client connects its copy of the channel to the endpoint, so the reply sent next is
    // delivered into the endpoint's own socket.
    ASSERT_EQ(connect(client.channel, reinterpret_cast<const sockaddr*>(&client.endpoint), client.endpointLength), 0);
    ASSERT_EQ(mipc_response_msg(&sender, id, nullptr, 0), 0);

    ASSERT_EQ(mipc_client_send(&next, 32, nullptr, 0), 0);
    // The next datagram received carries id 32, which shows that the reply steered into the socket
    // before it was dropped rather than served.
    ASSERT_EQ(mipc_receive_msg(&sender, &id, buffer, sizeof buffer), 0);
    EXPECT_EQ(id, 32) << "the answer came back as a request";
    EXPECT_EQ(mipc_response_msg(&sender, id, nullptr, 0), 0);
    uint32_t len = 0;
    ASSERT_EQ(mipc_client_wait(&next, &id, buffer, sizeof buffer, &len, zntest::kAnswerMs), 0);
    EXPECT_EQ(id, 32);
    mipc_client_close(&client);
    mipc_client_close(&next);
}

// Requests go to other threads to be answered while the receiving thread
// takes the next ones, and one more thread keeps answering a request
// answered long ago: every client gets each of its answers, and the old
// request never a second one.
TEST_F(OwnEndpoint, AnyThreadMayAnswerWhileTheNextRequestsAreReceived)
{
    // 4 clients times 50 calls gives 200 requests, and each mark c*50+k is at most 199, so it fits
    // in one byte.
    constexpr int CLIENTS = 4;
    constexpr int CALLS = 50;
    struct Request {
        mipc_sender sender;
        int32_t id;
        uint8_t mark;
    };
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Request> queue;
    bool done = false;
    std::vector<std::thread> repliers;
    for (int i = 0; i < CLIENTS; ++i) {
        repliers.emplace_back([&] {
            for (;;) {
                Request request;
                {
                    std::unique_lock<std::mutex> hold(lock);
                    // Once done is set, repliers still drain the queue and return only when it is
                    // empty.
                    ready.wait(hold, [&] { return done || !queue.empty(); });
                    if (queue.empty()) {
                        return;
                    }
                    request = queue.front();
                    queue.pop_front();
                }
                uint8_t answer[8];
                std::memset(answer, request.mark, sizeof answer);
                EXPECT_EQ(mipc_response_msg(&request.sender, request.id, answer, sizeof answer), 0);
            }
        });
    }
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
            MipcClient client;
            if (mipc_client_open(&client, "unit") != 0) {
                ADD_FAILURE() << "client " << c << " could not open";
                return;
            }
            for (int k = 0; k < CALLS; ++k) {
                const uint8_t mark = static_cast<uint8_t>(c * CALLS + k);
                uint8_t reply[8] = {};
                uint32_t len = 0;
                // Each call uses its client index as the id, and the reply counts only if all 8
                // bytes came back and the first and last match that call's mark.
                if (mipc_client_call(&client, c, &mark, 1, reply, sizeof reply, &len, zntest::kAnswerMs) == 0 && len == 8 &&
                    reply[0] == mark && reply[7] == mark) {
                    ++answered;
                }
            }
            mipc_client_close(&client);
        });
    }
    std::atomic<bool> stop{false};
    std::thread again;
    for (int n = 0; n < CLIENTS * CALLS; ++n) {
        Request request = {};
        uint8_t buffer[16];
        // Every request carries one byte, its mark, so any other length counts as a failure.
        if (mipc_receive_msg(&request.sender, &request.id, buffer, sizeof buffer) != 1) {
            ADD_FAILURE() << "request " << n << " not received whole";
            continue;
        }
        request.mark = buffer[0];
        // The first request is answered inline and then handed to a thread that keeps answering
        // it, expecting -1 every time, while the other requests are answered concurrently.
        if (!again.joinable()) {
            const uint8_t answer[8] = {request.mark, request.mark, request.mark, request.mark,
                                       request.mark, request.mark, request.mark, request.mark};
            EXPECT_EQ(mipc_response_msg(&request.sender, request.id, answer, sizeof answer), 0);
            // old is a copy, so the loop's next request cannot change the sender that this thread
            // answers.
            again = std::thread([&stop, old = request] {
                const uint8_t wrong[8] = {};
                while (!stop) {
                    EXPECT_EQ(mipc_response_msg(&old.sender, old.id, wrong, sizeof wrong), -1);
                }
            });
            continue;
        }
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(request);
        ready.notify_one();
    }
    // Clients are joined first, so all 200 answers have arrived before the repeated answering
    // stops and the repliers are told to finish.
    for (std::thread& t : clients) {
        t.join();
    }
    stop = true;
    again.join();
    {
        std::lock_guard<std::mutex> hold(lock);
        // done is set under the lock so that a replier's wait predicate cannot miss it between its
        // check and its sleep.
        done = true;
    }
    ready.notify_all();
    for (std::thread& t : repliers) {
        t.join();
    }
    // Every one of the 200 calls must have returned its own mark.
    EXPECT_EQ(answered.load(), CLIENTS * CALLS);
}

}  // namespace
