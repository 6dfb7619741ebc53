// Another process shares the line event queue and fills it with messages of
// its own (a gateway before this one left them, or another uses the key):
// a line event of ours waits in the process for room. It still reaches the
// reader once there is room, with no further line event sent, whether the
// reader began to wait before or after it was sent; and a halt still ends
// the reader while the queue has no room for the halt's wake-up either.

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/tests/endpoint/client_fixture.h"
#include "gateway/tests/endpoint/line_queue_helpers.h"
#include "testing/deadline.h"

namespace {

pid_t threadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// What the kernel tells of a thread of this process: whether it sleeps now,
// and how often it went to sleep of itself so far.
struct ThreadRest {
    bool asleep = false;
    long sleeps = -1;
};

ThreadRest restOf(pid_t tid)
{
    ThreadRest rest;
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::ifstream stat(task + "/stat");
    std::string text;
    std::getline(stat, text);
    // The state follows the command name, which may hold anything.
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size()) {
        rest.asleep = text[close + 2] == 'S' || text[close + 2] == 'D';
    }
    std::ifstream status(task + "/status");
    const std::string field = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            rest.sleeps = std::stol(line.substr(field.size()));
        }
    }
    return rest;
}

// Whether a reader known to be in its receive loop has gone to wait there:
// it has slept through one wait of 20 ms, or has gone to sleep twice since.
// Either holds for good once it holds (a wait with no end goes on; a reader
// that looks again now and then sleeps again), so no look has to catch the
// reader at a moment.
bool readerWaits(pid_t tid)
{
    const long known = restOf(tid).sleeps;
    zntest::Deadline deadline(10000);
    while (deadline.nextWaitMs() > 0) {
        const ThreadRest first = restOf(tid);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ThreadRest second = restOf(tid);
        if ((first.asleep && second.asleep && first.sleeps == second.sleeps) || second.sleeps >= known + 2) {
            return true;
        }
    }
    return false;
}

// A reader that asks as "Wex Client" does, again after none, until it takes a
// message or is told to stop.
class Reader {
public:
    Reader()
        : thread_([this] {
              tid_ = threadId();
              ZnMmpClientMsg message{};
              while (!stop_) {
                  if (znMmpClientQueueReceive(&message, 1) == ZN_MMP_CLIENT_RECV_OK) {
                      text_ = message.body.text;
                      got_ = true;
                      return;
                  }
              }
          })
    {
    }

    // However the test ends, the reader ends: told to stop, and woken by one
    // more event should it still wait.
    ~Reader()
    {
        stop_ = true;
        if (!got_) {
            mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "end");
        }
        thread_.join();
    }

    pid_t tid()
    {
        while (tid_ == 0) {
            std::this_thread::yield();
        }
        return tid_;
    }

    // What it took, once it took something within a generous bound; "" else.
    std::string taken()
    {
        zntest::Deadline deadline(10000);
        for (int wait = deadline.nextWaitMs(); !got_ && wait > 0; wait = deadline.nextWaitMs()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
        }
        return got_ ? text_ : std::string();
    }

private:
    std::atomic<pid_t> tid_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> got_{false};
    std::string text_;
    std::thread thread_;
};

class LineQueueShared : public EndpointClientTest {
protected:
    void SetUp() override
    {
        ASSERT_GE(znMmpClientQueueOpen(), 0);
        EndpointClientTest::SetUp();
    }

    void TearDown() override
    {
        otherProcessDrains();
        if (halting_.valid()) {
            // A reader the halt never reached takes one more event of ours,
            // now that there is room, and sees the stop.
            if (halting_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
                mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "end");
            }
            halting_.wait();
        }
        EndpointClientTest::TearDown();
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

    std::future<void> halting_;
    pid_t child_ = -1;
    int toChild_ = -1;
};

struct RoomCase {
    const char* name;
    // Whether the reader waits, with nothing of ours waiting for room, when
    // the other process fills the queue and the off-hook is sent.
    bool readerFirst;
};

void PrintTo(const RoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineQueueSharedRoom : public LineQueueShared, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(LineQueueSharedRoom, AWaitingEventReachesTheReaderOnceThereIsRoom)
{
    if (!GetParam().readerFirst) {
        ASSERT_NO_FATAL_FAILURE(startFillingProcess());
        mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "of");
    }
    Reader reader;
    ASSERT_TRUE(readerWaits(reader.tid())) << "the reader never began to wait";
    if (GetParam().readerFirst) {
        // The queue has no room: the off-hook waits in this process.
        ASSERT_NO_FATAL_FAILURE(startFillingProcess());
        mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "of");
    }

    // Room now, and nothing more is sent on any line.
    otherProcessDrains();
    EXPECT_EQ(reader.taken(), "of") << "the off-hook waits in the process while the queue is empty and its reader waits";
}

INSTANTIATE_TEST_SUITE_P(Readers, LineQueueSharedRoom,
                         ::testing::Values(RoomCase{"ReaderStartsBehindTheEvent", false},
                                           RoomCase{"ReaderAlreadyWaits", true}),
                         [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

struct HaltCase {
    const char* name;
    // Whether an off-hook of ours waits for room when the gateway halts.
    bool eventWaits;
    // Whether the reader is held (in the register callback) until the
    // off-hook waits, so that it first looks with the off-hook waiting;
    // else it waits already when the other process fills the queue.
    bool readerHeld;
};

void PrintTo(const HaltCase& c, std::ostream* os)
{
    *os << c.name;
}

class LineQueueSharedHalt : public LineQueueShared, public ::testing::WithParamInterface<HaltCase> {
protected:
    // The "Wex Client" thread, as its first register command tells, held
    // there until the gate opens.
    static int noteReader(ZnMmpClient*, ZnEppClientEndpoint* endpoint, void* datum)
    {
        auto* self = static_cast<LineQueueSharedHalt*>(datum);
        self->readerTid_ = threadId();
        {
            std::unique_lock<std::mutex> lock(self->gateMutex_);
            self->gateChanged_.wait(lock, [self] { return self->gateOpen_; });
        }
        return recordRegister(nullptr, endpoint, datum);
    }

    void openGate()
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        gateOpen_ = true;
        gateChanged_.notify_all();
    }

    void TearDown() override
    {
        openGate();
        LineQueueShared::TearDown();
    }

    std::atomic<pid_t> readerTid_{0};
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    bool gateOpen_ = false;
};

TEST_P(LineQueueSharedHalt, AHaltEndsTheReader)
{
    const HaltCase& c = GetParam();
    if (!c.readerHeld) {
        openGate();
    }
    start(noteReader);
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    if (!c.readerHeld) {
        ASSERT_EQ(waitCalls(1).size(), 1u);
    }
    while (readerTid_ == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ASSERT_NO_FATAL_FAILURE(startFillingProcess());
    if (c.eventWaits) {
        mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "of");
    }
    if (c.readerHeld) {
        openGate();
        ASSERT_EQ(waitCalls(1).size(), 1u);
    }
    ASSERT_TRUE(readerWaits(readerTid_)) << "the reader never began to wait for a message";

    // The gateway halts; nothing frees the queue meanwhile.
    halting_ = std::async(std::launch::async, [this] { znMmpClientHalt(&client); });
    EXPECT_EQ(halting_.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the halt still waits for the reader";
}

INSTANTIATE_TEST_SUITE_P(
    Halts, LineQueueSharedHalt,
    ::testing::Values(HaltCase{"EventsWaitBeforeTheReaderLooks", true, true},
                      HaltCase{"EventsWaitWhileTheReaderWaits", true, false},
                      HaltCase{"NoneOfOursWait", false, false}),
    [](const ::testing::TestParamInfo<HaltCase>& info) { return std::string(info.param.name); });

}  // namespace
