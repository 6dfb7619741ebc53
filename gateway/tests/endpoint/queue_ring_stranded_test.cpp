// A line event that found the queue full and waits in the process must reach
// the reader once the queue has room, even when no further line event is sent:
// the room may be made by another process that shares the queue (its reader
// takes its own messages), while this process's reader already waits in the
// queue for a message of its own.

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "gateway/tests/endpoint/ipc_namespace.h"
#include "gateway/tests/endpoint/line_queue_helpers.h"
#include "testing/deadline.h"

namespace {

// Whether thread `tid` of this process waits in a receive now: in msgrcv,
// or between two looks at the queue.
bool inReceive(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return (in >> number) && (number == SYS_msgrcv || number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

class LineQueueSharedWithAnotherProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(znMmpClientQueueOpen(), 0);
        drainLineQueue();
    }
    void TearDown() override
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        drainLineQueue();
    }

    // Another process fills the queue with messages of its own, then, told
    // through the pipe, takes them all back out and ends.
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
        char go = 1;
        ASSERT_EQ(write(toChild_, &go, 1), 1);
        close(toChild_);
        int status = 0;
        ASSERT_EQ(waitpid(child_, &status, 0), child_);
        child_ = -1;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        msqid_ds state{};
        ASSERT_EQ(msgctl(znMmpClientQueueGetId(), IPC_STAT, &state), 0);
        ASSERT_EQ(state.msg_qnum, 0u);
    }

    pid_t child_ = -1;
    int toChild_ = -1;
};

TEST_F(LineQueueSharedWithAnotherProcess, AWaitingEventReachesTheReaderOnceThereIsRoom)
{
    ASSERT_NO_FATAL_FAILURE(startFillingProcess());

    // The queue has no room: the event waits in this process.
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "of");

    // The reader ("Wex Client" does just this) waits for a message of ours.
    std::atomic<pid_t> readerTid{0};
    std::atomic<bool> received{false};
    std::string text;
    std::thread reader([&] {
        readerTid = static_cast<pid_t>(syscall(SYS_gettid));
        ZnMmpClientMsg message{};
        if (znMmpClientQueueReceive(&message, 1) == ZN_MMP_CLIENT_RECV_OK) {
            text = message.body.text;
        }
        received = true;
    });
    zntest::Deadline blocked(10000);
    while ((readerTid == 0 || !inReceive(readerTid)) && blocked.nextWaitMs() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(readerTid != 0 && inReceive(readerTid)) << "the reader never waited in the queue";

    // Room now, and nothing more is sent on any line.
    ASSERT_NO_FATAL_FAILURE(otherProcessDrains());
    zntest::Deadline deadline(3000);
    for (int wait = deadline.nextWaitMs(); !received && wait > 0; wait = deadline.nextWaitMs()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
    }
    const bool arrived = received;
    EXPECT_TRUE(arrived) << "the off-hook waits in the process while the queue is empty and its reader waits";

    // Either way the test ends: one more event moves the waiting one in.
    if (!arrived) {
        mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "end");
    }
    reader.join();
    EXPECT_EQ(text, "of");
}

}  // namespace
