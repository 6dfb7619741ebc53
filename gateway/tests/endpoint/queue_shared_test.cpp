// Another process shares the line event queue and fills it with messages of
// its own (a gateway before this one left them, or another uses the key):
// a line event of ours waits in the process for room. It still reaches the
// reader once there is room, with no further line event sent, and a halt
// still ends the reader while it waits, though the halt's own wake-up finds
// no room either.

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/tests/endpoint/ipc_namespace.h"
#include "gateway/tests/endpoint/line_queue_helpers.h"
#include "testing/deadline.h"

namespace {

// The threads of this process.
std::set<std::string> threadsNow()
{
    std::set<std::string> tids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.') {
                tids.insert(entry->d_name);
            }
        }
        closedir(tasks);
    }
    return tids;
}

// Whether a thread of this process not in `before` waits in a receive now:
// in msgrcv, or between two looks at the queue.
bool readerInReceive(const std::set<std::string>& before)
{
    for (const std::string& tid : threadsNow()) {
        if (before.count(tid) != 0) {
            continue;
        }
        std::ifstream in("/proc/self/task/" + tid + "/syscall");
        long number = -1;
        if ((in >> number) && (number == SYS_msgrcv || number == SYS_clock_nanosleep || number == SYS_nanosleep)) {
            return true;
        }
    }
    return false;
}

bool waitForReader(const std::set<std::string>& before)
{
    zntest::Deadline deadline(10000);
    while (!readerInReceive(before) && deadline.nextWaitMs() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return readerInReceive(before);
}

int noRegister(ZnMmpClient*, ZnEppClientEndpoint*, void*)
{
    return 1;
}

int noEvent(ZnMmpClient*, ZnEppClientEndpoint*, const char*, int32_t, uint32_t, void*)
{
    return 1;
}

class LineQueueShared : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(znMmpClientQueueOpen(), 0);
        drainLineQueue();
    }

    void TearDown() override
    {
        otherProcessDrains();
        if (halting_.valid()) {
            halting_.wait();
        }
        if (constructed_) {
            znMmpClientDestruct(&client_);
        }
        drainLineQueue();
    }

    // Another process fills the queue with messages of its own and keeps them
    // there until told through the pipe to take them back out and end.
    void startFillingProcess()
    {
        int toChild[2];
        int fromChild[2];
        ASSERT_EQ(pipe(toChild), 0);
        ASSERT_EQ(pipe(fromChild), 0);
        const int id = znMmpClientQueueGetId();
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            ZnMmpClientMsg own{};
            own.mtype = static_cast<long>(getpid());
            own.body.line = 0;
            own.body.command = ZN_MMP_CLIENT_CMD_EVENT;
            while (msgsnd(id, &own, ZN_MMP_CLIENT_MSG_SIZE, IPC_NOWAIT) == 0) {
            }
            char go = 1;
            if (write(fromChild[1], &go, 1) != 1 || read(toChild[0], &go, 1) != 1) {
                _exit(2);
            }
            while (msgrcv(id, &own, ZN_MMP_CLIENT_MSG_SIZE, own.mtype, IPC_NOWAIT) >= 0) {
            }
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        toChild_ = toChild[1];
        char filled = 0;
        ASSERT_EQ(read(fromChild[0], &filled, 1), 1);
        close(fromChild[0]);
    }

    // The other process takes its messages out and ends: the queue is empty.
    void otherProcessDrains()
    {
        if (child_ <= 0) {
            return;
        }
        char go = 1;
        if (write(toChild_, &go, 1) != 1) {
            kill(child_, SIGKILL);
        }
        close(toChild_);
        int status = 0;
        EXPECT_EQ(waitpid(child_, &status, 0), child_);
        child_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    ZnMmpClient client_{};
    bool constructed_ = false;
    std::future<void> halting_;
    pid_t child_ = -1;
    int toChild_ = -1;
};

TEST_F(LineQueueShared, AWaitingEventReachesTheReaderOnceThereIsRoom)
{
    ASSERT_NO_FATAL_FAILURE(startFillingProcess());
    // The queue has no room: the off-hook waits in this process.
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "of");

    // The reader asks as "Wex Client" does, again after none, until told to
    // stop.
    const std::set<std::string> before = threadsNow();
    std::atomic<bool> stop{false};
    std::atomic<bool> got{false};
    std::string text;
    std::thread reader([&] {
        ZnMmpClientMsg message{};
        while (!stop) {
            if (znMmpClientQueueReceive(&message, 1) == ZN_MMP_CLIENT_RECV_OK) {
                text = message.body.text;
                got = true;
                return;
            }
        }
    });
    ASSERT_TRUE(waitForReader(before)) << "the reader never began to wait";

    // Room now, and nothing more is sent on any line.
    otherProcessDrains();
    zntest::Deadline deadline(3000);
    while (!got && deadline.nextWaitMs() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool arrived = got;
    EXPECT_TRUE(arrived) << "the off-hook waits in the process while the queue is empty and its reader waits";
    if (!arrived) {
        // One more event moves the waiting one in, and the reader ends.
        stop = true;
        mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "end");
    }
    reader.join();
    EXPECT_EQ(text, "of");
}

TEST_F(LineQueueShared, AHaltEndsTheReaderWhileEventsWait)
{
    ASSERT_NO_FATAL_FAILURE(startFillingProcess());
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "of");

    const std::set<std::string> before = threadsNow();
    ASSERT_EQ(znMmpClientConstruct(&client_, noRegister, noEvent, noRegister, nullptr), &client_);
    constructed_ = true;
    ASSERT_TRUE(waitForReader(before)) << "the reader never began to wait for a message";

    // The gateway halts; nothing frees the queue meanwhile.
    halting_ = std::async(std::launch::async, [this] { znMmpClientHalt(&client_); });
    EXPECT_EQ(halting_.wait_for(std::chrono::milliseconds(3000)), std::future_status::ready)
        << "the halt still waits for the reader";
    // Either way the test ends: the other process makes room (TearDown), the
    // off-hook moves in, the reader takes it and sees the stop.
}

}  // namespace
