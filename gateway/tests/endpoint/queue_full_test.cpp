// Sends into a full line event queue: none waits for room (the sender may
// hold a lock the queue's reader needs first), each message goes in once
// there is room, in the order sent, behind what the queue held; beyond the
// bound of messages waiting, the newest are dropped.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "gateway/tests/endpoint/ipc_namespace.h"
#include "gateway/tests/endpoint/line_queue_helpers.h"
#include "testing/deadline.h"

namespace {

constexpr int kWaitingMost = static_cast<int>(ZN_MMP_CLIENT_WAITING_MOST);

struct Case {
    const char* name;
    int sent;  // after the queue is full
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class LineQueueFull : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        ASSERT_GE(znMmpClientQueueOpen(), 0);
        drainLineQueue();
    }
    void TearDown() override { drainLineQueue(); }
};

TEST_P(LineQueueFull, SendsWaitForRoomInOrder)
{
    const int sent = GetParam().sent;
    const int filled = fillLineQueue(0, "f");
    ASSERT_GT(filled, 0);

    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (int i = 0; i < sent; ++i) {
            mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, std::to_string(i).c_str());
        }
        done = true;
    });
    zntest::Deadline deadline(10000);
    for (int wait = deadline.nextWaitMs(); !done && wait > 0; wait = deadline.nextWaitMs()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 5)));
    }
    const bool returned = done;
    EXPECT_TRUE(returned) << "a send waits for room in the full queue";
    // Room for the sender, so that the test ends either way.
    while (!done) {
        takeFromLineQueue(filled);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sender.join();
    if (!returned) {
        return;
    }

    // Half the fillers leave past this process's receive: the room they make
    // is found by the next receive, and what waits goes in behind the rest.
    const int taken = takeFromLineQueue(filled / 2);
    std::vector<std::string> received;
    ZnMmpClientMsg message{};
    while (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK) {
        received.push_back(message.body.text);
    }
    std::vector<std::string> expected(static_cast<size_t>(filled - taken), "f");
    for (int i = 0; i < std::min(sent, kWaitingMost); ++i) {
        expected.push_back(std::to_string(i));
    }
    EXPECT_EQ(received, expected);
}

INSTANTIATE_TEST_SUITE_P(Sends, LineQueueFull,
                         ::testing::Values(Case{"Some", 10}, Case{"UpToTheBound", kWaitingMost},
                                           Case{"BeyondTheBound", kWaitingMost + 5}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
