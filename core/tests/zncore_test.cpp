/*
 * Tests the toolkit's counted start and end. The first znCoreInit builds the default log and timer
 * manager, and later starts reuse them. The matching last znCoreEnd tears both down and ends the
 * timer thread. Other tests check that toolkit calls trace enter and leave records on the default
 * log, and that a failed heap or a failing layer hook leaves the toolkit down with the count back
 * at zero. They also check that layer hooks run after the core steps on start and before them on
 * end, in reverse layer order. The tests share the global hook-recording state, which LayerHooks
 * sets up and restores around each test that uses it.
 */
#include "core/zncore.h"

#include <semaphore.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znlog.h"
#include "core/kernel/znqueue.h"
#include "core/kernel/zntimermgr.h"
#include "core/memory/znalloc.h"
#include "core/snmpif/znsnmpif.h"
#include "testing/death_tests.h"

namespace {

// Handshake between a timer callback and the test thread: the callback stores the name of the
// thread it ran on and posts, and the test blocks in wait until then.
struct Fired {
    sem_t sem;
    std::string thread;
    Fired() { sem_init(&sem, 0, 0); }
    ~Fired() { sem_destroy(&sem); }
    void wait()
    {
        // sem_wait returns nonzero when a signal interrupts it, so the loop retries until a real
        // post is taken.
        while (sem_wait(&sem) != 0) {
        }
    }
};

void noteFiring(ZnTimer*, void* data)
{
    auto* fired = static_cast<Fired*>(data);
    // The name is stored before the post, so the waiting thread reads a finished value once wait
    // returns.
    fired->thread = znThreadName(znThreadCurrent());
    sem_post(&fired->sem);
}

TEST(ZnCore, TwoStartsNeedTwoEnds)
{
    // Precondition: no earlier test left the toolkit running, so this really is the first start.
    ASSERT_EQ(znLogDefault(), nullptr);
    ASSERT_EQ(znCoreInit(), 1);
    ZnLog* log = znLogDefault();
    ZnTimerMgr* mgr = znTimerMgrDefault();
    ASSERT_NE(log, nullptr);
    ASSERT_NE(mgr, nullptr);
    // A first start sets these defaults: a resolution of 100 on the manager and every mask bit set
    // on the log.
    EXPECT_EQ(mgr->resolution, 100u);
    EXPECT_EQ(log->mask.load(), 0xFFFFFFFFu);

    // A nested start also reports success.
    ASSERT_EQ(znCoreInit(), 1);
    EXPECT_EQ(znLogDefault(), log) << "a second start builds nothing";
    EXPECT_EQ(znTimerMgrDefault(), mgr);

    // With one end of two starts done, the toolkit must still serve timers, which the following
    // steps prove.
    znCoreEnd();
    ASSERT_EQ(znLogDefault(), log) << "one end of two leaves the toolkit running";
    ASSERT_EQ(znTimerMgrDefault(), mgr);
    Fired fired;
    ZnTimer timer;
    // A period of 1 makes the timer fire almost at once, on the manager's own thread.
    znTimerConstruct(&timer, 1, noteFiring, &fired);
    EXPECT_EQ(znTimerStart(&timer), 1);
    fired.wait();
    EXPECT_EQ(fired.thread, "Timer Mgr");
    // After a start, a second Start and a Restart both return 0, while Reset to a new period and
    // Stop return 1.
    EXPECT_EQ(znTimerStart(&timer), 0);
    EXPECT_EQ(znTimerRestart(&timer), 0);
    EXPECT_EQ(znTimerReset(&timer, 60000), 1);
    EXPECT_EQ(znTimerStop(&timer), 1);

    // The last end clears both defaults and ends the manager's thread.
    znCoreEnd();
    EXPECT_EQ(znLogDefault(), nullptr);
    EXPECT_EQ(znTimerMgrDefault(), nullptr);
    EXPECT_EQ(mgr->thread.state.load(), ZN_THREAD_STATE_ENDED) << "the timer thread was joined";
    // With the toolkit down, Restart on the leftover timer returns 0.
    EXPECT_EQ(znTimerRestart(&timer), 0);
}

// Keeps the records of the test's own thread; the timer thread traces its
// sleeps meanwhile.
void capture(const ZnLogRecord* record, void* data)
{
    if (std::string(record->threadName) != "User Thread") {
        return;
    }
    // Keeps each record's mask and text in arrival order, so the test can compare exact sequences.
    static_cast<std::vector<std::pair<uint32_t, std::string>>*>(data)->emplace_back(record->mask, record->text);
}

TEST(ZnCore, ToolkitOperationsTraceEnterAndLeaveOnTheDefaultLog)
{
    ASSERT_EQ(znCoreInit(), 1);
    std::vector<std::pair<uint32_t, std::string>> seen;
    ZnLogListener listener;
    // The listener is limited to enter and leave records, so only the trace calls are seen.
    znLogListenerConstruct(&listener, ZN_LOG_ENTER | ZN_LOG_LEAVE, capture, &seen);
    znLogAddListener(znLogDefault(), &listener);

    ZnQueue queue;
    znQueueConstruct(&queue, 2);
    // Constructing a queue traces exactly one enter and one leave, named after the operation.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{ZN_LOG_ENTER, "znQueueConstruct"},
                                                                     {ZN_LOG_LEAVE, "znQueueConstruct"}}));
    seen.clear();
    ZnTimer timer;
    znTimerConstruct(&timer, 60000, noteFiring, nullptr);
    znTimerStart(&timer);
    znTimerStop(&timer);
    // Start and Stop do not trace under their own names; they appear as znTimerMgrAdd and
    // znTimerMgrRemove. In this fresh start, the first add constructs and starts the manager's
    // thread, nested between the add's enter and leave.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{ZN_LOG_ENTER, "znTimerConstruct"},
                                                                     {ZN_LOG_LEAVE, "znTimerConstruct"},
                                                                     {ZN_LOG_ENTER, "znTimerMgrAdd"},
                                                                     {ZN_LOG_ENTER, "znThreadConstruct"},
                                                                     {ZN_LOG_LEAVE, "znThreadConstruct"},
                                                                     {ZN_LOG_ENTER, "znThreadStart"},
                                                                     {ZN_LOG_LEAVE, "znThreadStart"},
                                                                     {ZN_LOG_LEAVE, "znTimerMgrAdd"},
                                                                     {ZN_LOG_ENTER, "znTimerMgrRemove"},
                                                                     {ZN_LOG_LEAVE, "znTimerMgrRemove"}}));
    seen.clear();
    // Clearing the enter and leave bits on the log silences them even though the listener is still
    // registered, so the destruct adds nothing.
    znLogSetMask(znLogDefault(), ~static_cast<uint32_t>(ZN_LOG_ENTER | ZN_LOG_LEAVE));
    znQueueDestruct(&queue);
    EXPECT_TRUE(seen.empty());

    // The timer thread's records carry its name.
    std::vector<std::string> threads;
    // A second listener takes only INFO records and keeps the thread name of each one.
    ZnLogListener names;
    znLogListenerConstruct(
        &names, ZN_LOG_INFO,
        [](const ZnLogRecord* record, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(record->threadName);
        },
        &threads);
    znLogAddListener(znLogDefault(), &names);
    Fired fired;
    ZnTimer logging;
    znTimerConstruct(
        &logging, 1,
        [](ZnTimer*, void* data) {
            // Printed from the callback, so the record carries the manager thread's name.
            znLogPrint(znLogDefault(), ZN_LOG_INFO, "from a timer");
            sem_post(&static_cast<Fired*>(data)->sem);
        },
        &fired);
    znTimerStart(&logging);
    fired.wait();
    EXPECT_EQ(threads, std::vector<std::string>{"Timer Mgr"});
    znLogRemoveListener(znLogDefault(), &names);

    // Both listeners live on the stack, so each one is removed before the toolkit ends and before
    // it goes out of scope.
    znLogRemoveListener(znLogDefault(), &listener);
    znCoreEnd();
}

// A system heap allocator that always fails, so every toolkit allocation runs out.
void* failingMalloc(size_t)
{
    return nullptr;
}

TEST(ZnCore, AFailedFirstStartLeavesTheToolkitDown)
{
    // Clears the out-of-memory handler and keeps the previous one, so a failed allocation returns
    // instead of stopping the test.
    const ZnOutOfMemoryHandler handler = znMemSetOutOfMemoryHandler(nullptr);
    const ZnSystemHeap heap = znMemSetSystemHeap({failingMalloc, std::free});
    EXPECT_EQ(znCoreInit(), 0);
    // The real heap goes back at once, so the later checks and the next start can allocate.
    znMemSetSystemHeap(heap);
    EXPECT_EQ(znLogDefault(), nullptr);
    EXPECT_EQ(znTimerMgrDefault(), nullptr);
    // Restoring the saved handler returns the current one, which must still be null.
    EXPECT_EQ(znMemSetOutOfMemoryHandler(handler), nullptr) << "no handler installed by a failed start";

    // The count went back to 0: the next start is a real first start.
    ASSERT_EQ(znCoreInit(), 1);
    EXPECT_NE(znLogDefault(), nullptr);
    EXPECT_NE(znTimerMgrDefault(), nullptr);
    znCoreEnd();
    EXPECT_EQ(znLogDefault(), nullptr);
}

// What the layer hooks saw: their name and whether the log was up.
std::vector<std::pair<std::string, bool>> hookCalls;
// Tells the recording SNMP init hook whether to report success, so a test can make the last layer
// fail.
bool snmpStarts = true;

void noteHook(const char* name)
{
    // The flag is true only when both the default log and the timer manager exist. This shows the
    // hooks run after the core steps on start, and before the core is torn down on end.
    hookCalls.emplace_back(name, znLogDefault() != nullptr && znTimerMgrDefault() != nullptr);
}

// Puts recording hooks in place of the real ones for one test, and checks
// that the real ones were the kernel's and the SNMP interface's.
class LayerHooks {
public:
    // Resets the shared records first, so each test sees only its own hook calls.
    // znCoreSetLayerHooks returns the hooks it replaces, and those are kept for the destructor.
    LayerHooks()
    {
        hookCalls.clear();
        snmpStarts = true;
        // Captureless lambdas convert to plain function pointers, which the hooks struct needs.
        kernel_ = znCoreSetLayerHooks(ZN_CORE_LAYER_KERNEL, {[] {
                                                                 noteHook("kernel init");
                                                                 return 1;
                                                             },
                                                             [] { noteHook("kernel end"); }});
        snmp_ = znCoreSetLayerHooks(ZN_CORE_LAYER_SNMP, {[] {
                                                             noteHook("snmp init");
                                                             return snmpStarts ? 1 : 0;
                                                         },
                                                         [] { noteHook("snmp end"); }});
        EXPECT_EQ(snmp_.init, znSnmpIfInit);
        EXPECT_EQ(snmp_.end, znSnmpIfEnd);
    }
    // Puts the saved hooks back, so later tests start the real kernel and SNMP layers.
    ~LayerHooks()
    {
        znCoreSetLayerHooks(ZN_CORE_LAYER_KERNEL, kernel_);
        znCoreSetLayerHooks(ZN_CORE_LAYER_SNMP, snmp_);
    }

private:
    ZnCoreLayerHooks kernel_;
    ZnCoreLayerHooks snmp_;
};

using HookCalls = std::vector<std::pair<std::string, bool>>;

TEST(ZnCore, LayerHooksRunAfterTheCoreStepsAndEndBeforeThem)
{
    const LayerHooks hooks;
    ASSERT_EQ(znCoreInit(), 1);
    // On start the kernel layer runs before SNMP, and the log and manager already exist for both.
    EXPECT_EQ(hookCalls, (HookCalls{{"kernel init", true}, {"snmp init", true}}));
    ASSERT_EQ(znCoreInit(), 1);
    znCoreEnd();
    // A nested start and its end add no hook calls.
    EXPECT_EQ(hookCalls.size(), 2u) << "only the first start and the last end run the hooks";
    znCoreEnd();
    // The last end runs the layers in reverse, SNMP first, with the core still up for both.
    EXPECT_EQ(hookCalls,
              (HookCalls{{"kernel init", true}, {"snmp init", true}, {"snmp end", true}, {"kernel end", true}}));
    EXPECT_EQ(znLogDefault(), nullptr);
}

TEST(ZnCore, AFailedLayerFailsTheStartAndEndsTheLayersBeforeIt)
{
    const LayerHooks hooks;
    // The kernel layer starts and then the SNMP layer fails.
    snmpStarts = false;
    const ZnOutOfMemoryHandler handler = znMemSetOutOfMemoryHandler(nullptr);
    EXPECT_EQ(znCoreInit(), 0);
    // Only the layer that started is ended: kernel end runs, but snmp end does not because SNMP
    // never came up. The core steps are then undone.
    EXPECT_EQ(hookCalls, (HookCalls{{"kernel init", true}, {"snmp init", true}, {"kernel end", true}}));
    EXPECT_EQ(znLogDefault(), nullptr);
    EXPECT_EQ(znTimerMgrDefault(), nullptr);
    EXPECT_EQ(znMemSetOutOfMemoryHandler(handler), nullptr) << "no handler installed by a failed start";

    snmpStarts = true;
    hookCalls.clear();
    ASSERT_EQ(znCoreInit(), 1) << "the count went back to 0";
    EXPECT_EQ(hookCalls, (HookCalls{{"kernel init", true}, {"snmp init", true}}));
    znCoreEnd();
}

// Starts the toolkit inside a death test; the toolkit runs its own timer thread.
TEST(ZnCoreDeathTest, ExhaustedHeapLogsOutOfMemoryAndStops)
{
    zntest::useThreadsafeDeathTests();
    // The expected stderr is a FATAL record from the user thread, written by the stream listener,
    // followed by an assertion in znCoreMemHandler. So the handler a successful start installs
    // logs before it stops the process.
    EXPECT_DEATH(
        {
            znCoreInit();
            ZnLogListener listener;
            znLogStreamListenerConstruct(&listener, 0xFFFFFFFFu, nullptr);
            znLogAddListener(znLogDefault(), &listener);
            znMemSetSystemHeap({failingMalloc, std::free});
            znMalloc(64);
        },
        "\\|User Thread\\|FATAL\\|Out of Memory\n.*core/zncore.cpp:[0-9]+: znCoreMemHandler: Assertion `0' failed\\.");
}

} // namespace
