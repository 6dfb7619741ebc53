/*
 * Tests a timer manager that keeps armed timers in a binary min-heap ordered by expiry and fires
 * them from its own thread, named "Timer Mgr". Arming moves a timer from idle to alive, and
 * stopping or firing moves it to expired; an alive timer stores its heap index in pos, while any
 * other holds ZN_TIMER_NO_POSITION. Callbacks get the timer and its data, may re-arm or free it,
 * and run while other threads can still call the manager. Tests hold the manager's mutex
 * themselves so that several timers fall due in one firing pass. Add, remove and reset return 1 or
 * 0 depending on the state they find, and each arming takes a fresh nonzero sequence id.
 */
#include "core/kernel/zntimermgr.h"

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znclock.h"
#include "testing/counting_alloc.h"

namespace {

// A counting semaphore, with a wait that retries when sem_wait is interrupted.
struct Signal {
    sem_t sem;
    Signal() { sem_init(&sem, 0, 0); }
    ~Signal() { sem_destroy(&sem); }
    void post() { sem_post(&sem); }
    void wait()
    {
        while (sem_wait(&sem) != 0) {
        }
    }
};

// What the callbacks of one test saw, in the order they ran.
struct Fired {
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::string> threads;
    Signal each;
    // The lock keeps order and threads in step across concurrent callbacks, and the post comes
    // after it, so a woken waiter finds the entry already there.
    void record(const std::string& name)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(name);
            threads.push_back(znThreadName(znThreadCurrent()));
        }
        each.post();
    }
};

// Context for one callback: it names the firing and keeps the timer's state and position as the
// callback saw them.
struct Probe {
    std::string name;
    Fired* fired;
    ZnTimerMgr* mgr;
    ZnTimer* other = nullptr;
    int stopResult = 99;
    uint32_t stateSeen = 99;
    uint32_t posSeen = 0;
};

// Captures state and position before recording, to show that a firing timer is already expired and
// out of the heap when its callback runs.
void recordFiring(ZnTimer* timer, void* data)
{
    auto* probe = static_cast<Probe*>(data);
    probe->stateSeen = timer->state.load();
    probe->posSeen = timer->pos;
    probe->fired->record(probe->name);
}

class ZnTimerMgrTest : public ::testing::Test {
protected:
    CountingAlloc alloc;
    ZnTimerMgr mgr{};
    Fired fired;
    // The manager is built with capacity 10 before each test and destroyed after it.
    void SetUp() override { ASSERT_EQ(znTimerMgrConstruct(&mgr, 10, alloc.get()), &mgr); }
    void TearDown() override { znTimerMgrDestruct(&mgr); }

    // Checks the heap order and that every timer holds its own index.
    void expectHeapInvariant()
    {
        // Reads the heap under the manager's own mutex so the timer thread cannot change it during
        // the scan.
        ZnMutexLock lock(&mgr.mutex);
        for (uint32_t i = 0; i < mgr.heap.size; ++i) {
            auto* t = static_cast<ZnTimer*>(mgr.heap.data[i]);
            EXPECT_EQ(t->pos, i);
            EXPECT_EQ(t->state.load(), ZN_TIMER_STATE_ALIVE);
            if (i > 0) {
                // The parent of index i is (i - 1) / 2, so index 4's parent is 1, and no child may
                // expire before its parent.
                EXPECT_GE(t->expiry, static_cast<ZnTimer*>(mgr.heap.data[(i - 1) / 2])->expiry);
            }
        }
    }
};

TEST(ZnTimer, ConstructTakesZeroMillisecondsAsOne)
{
    ZnTimer timer;
    int data = 0;
    ASSERT_EQ(znTimerConstruct(&timer, 0, recordFiring, &data), &timer);
    // Intervals are kept in nanoseconds and 0 ms counts as 1 ms, giving 1,000,000.
    EXPECT_EQ(timer.interval, 1000000u);
    EXPECT_EQ(timer.state.load(), ZN_TIMER_STATE_IDLE);
    EXPECT_EQ(timer.pos, ZN_TIMER_NO_POSITION);
    EXPECT_EQ(timer.sequenceId.load(), 0u);
    EXPECT_EQ(timer.data, &data);
    znTimerConstruct(&timer, 4294967295u, recordFiring, nullptr);
    // 4294967295 ms times 1,000,000 overflows 32 bits, so the expected value needs the full 64-bit
    // product.
    EXPECT_EQ(timer.interval, 4294967295000000ull) << "computed in 64 bits";
}

// Start, stop and reset results as a table: each row acts on the same timer.
TEST_F(ZnTimerMgrTest, StartStopResetResults)
{
    Probe probe{"t", &fired, &mgr};
    ZnTimer timer;
    znTimerConstruct(&timer, 3600000, recordFiring, &probe);
    struct Row {
        const char* what;
        int (*op)(ZnTimerMgr*, ZnTimer*);
        int result;
        uint32_t state;
    };
    // The rows run in order on one timer, so each expects the state the row before left behind.
    // Start and stop return 1 only when they arm an idle timer or stop an alive one. An expired
    // timer can be armed again only through reset, which returns 1 when it replaced a live arming.
    const Row rows[] = {
        {"stop an idle timer", znTimerMgrRemove, 0, ZN_TIMER_STATE_IDLE},
        {"start an idle timer", znTimerMgrAdd, 1, ZN_TIMER_STATE_ALIVE},
        {"start an alive timer", znTimerMgrAdd, 0, ZN_TIMER_STATE_ALIVE},
        {"stop an alive timer", znTimerMgrRemove, 1, ZN_TIMER_STATE_EXPIRED},
        {"stop a stopped timer", znTimerMgrRemove, 0, ZN_TIMER_STATE_EXPIRED},
        {"start a stopped timer", znTimerMgrAdd, 0, ZN_TIMER_STATE_EXPIRED},
        {"reset a stopped timer", [](ZnTimerMgr* m, ZnTimer* t) { return znTimerMgrReset(m, t, t->interval); }, 0,
         ZN_TIMER_STATE_ALIVE},
        {"reset an alive timer", [](ZnTimerMgr* m, ZnTimer* t) { return znTimerMgrReset(m, t, 7200000000000ull); }, 1,
         ZN_TIMER_STATE_ALIVE},
        {"stop it again", znTimerMgrRemove, 1, ZN_TIMER_STATE_EXPIRED},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.op(&mgr, &timer), row.result) << row.what;
        EXPECT_EQ(timer.state.load(), row.state) << row.what;
        // pos must be empty exactly when the timer is not alive, and a lone alive timer sits at
        // the root, position 0.
        EXPECT_EQ(timer.pos == ZN_TIMER_NO_POSITION, row.state != ZN_TIMER_STATE_ALIVE) << row.what;
        EXPECT_EQ(znTimerMgrPosition(&mgr, &timer), row.state == ZN_TIMER_STATE_ALIVE ? 0 : -1) << row.what;
    }
    EXPECT_EQ(timer.interval, 7200000000000ull) << "reset keeps the new interval";
    EXPECT_TRUE(fired.order.empty());
}

// The three are armed under the manager's lock, which is held until all are
// due, so one firing pass takes them together.
TEST_F(ZnTimerMgrTest, TimersDueInOneTickFireLatestFirstOnTheTimerThread)
{
    Probe p1{"t1", &fired, &mgr};
    Probe p2{"t2", &fired, &mgr};
    Probe p3{"t3", &fired, &mgr};
    ZnTimer t1;
    ZnTimer t2;
    ZnTimer t3;
    znTimerConstruct(&t1, 1, recordFiring, &p1);
    znTimerConstruct(&t2, 2, recordFiring, &p2);
    znTimerConstruct(&t3, 3, recordFiring, &p3);
    {
        // Holding the lock keeps the timer thread from firing until all three expiries have
        // passed, so one pass finds them all due.
        ZnMutexLock lock(&mgr.mutex);
        EXPECT_EQ(znTimerMgrAdd(&mgr, &t1), 1);
        EXPECT_EQ(znTimerMgrAdd(&mgr, &t2), 1);
        EXPECT_EQ(znTimerMgrAdd(&mgr, &t3), 1);
        while (znTimeGetMonotonicNs() < t3.expiry) {
            std::this_thread::yield();
        }
    }
    ASSERT_LT(t1.expiry, t2.expiry);
    ASSERT_LT(t2.expiry, t3.expiry);
    for (int i = 0; i < 3; ++i) {
        fired.each.wait();
    }
    // Timers taken in one pass fire in reverse expiry order, latest first, and all on the
    // manager's thread.
    EXPECT_EQ(fired.order, (std::vector<std::string>{"t3", "t2", "t1"}));
    EXPECT_EQ(fired.threads, (std::vector<std::string>{"Timer Mgr", "Timer Mgr", "Timer Mgr"}));
    for (Probe* p : {&p1, &p2, &p3}) {
        EXPECT_EQ(p->stateSeen, ZN_TIMER_STATE_EXPIRED);
        EXPECT_EQ(p->posSeen, ZN_TIMER_NO_POSITION);
    }
    // A fired timer is already expired, so stopping it returns 0.
    EXPECT_EQ(znTimerMgrRemove(&mgr, &t1), 0);
}

struct Blocking {
    Signal entered;
    Signal release;
    Fired* fired;
};

// Signals that it has started and then blocks, keeping the firing pass busy while the test acts.
void blockInCallback(ZnTimer*, void* data)
{
    auto* b = static_cast<Blocking*>(data);
    b->entered.post();
    b->release.wait();
    b->fired->record("blocker");
}

TEST_F(ZnTimerMgrTest, AStopAfterTheBatchWasTakenReturnsZeroAndTheCallbackRunsOnce)
{
    Blocking blocking{{}, {}, &fired};
    Probe victim{"victim", &fired, &mgr};
    ZnTimer early;
    ZnTimer late;
    znTimerConstruct(&early, 1, recordFiring, &victim);
    znTimerConstruct(&late, 2, blockInCallback, &blocking);
    {
        ZnMutexLock lock(&mgr.mutex);
        znTimerMgrAdd(&mgr, &early);
        znTimerMgrAdd(&mgr, &late);
        while (znTimeGetMonotonicNs() < late.expiry) {
            std::this_thread::yield();
        }
    }
    ASSERT_LT(early.expiry, late.expiry);

    blocking.entered.wait(); // the batch holds both; the later one runs first
    EXPECT_EQ(znTimerMgrRemove(&mgr, &early), 0) << "its callback is already coming";
    blocking.release.post();
    fired.each.wait();
    fired.each.wait();
    // The callback of a timer already taken for firing still runs once, after the blocker, even
    // though the stop came before it.
    EXPECT_EQ(fired.order, (std::vector<std::string>{"blocker", "victim"}));
    // Nothing else comes: a further short timer fires alone.
    Probe marker{"marker", &fired, &mgr};
    ZnTimer last;
    znTimerConstruct(&last, 1, recordFiring, &marker);
    znTimerMgrAdd(&mgr, &last);
    fired.each.wait();
    EXPECT_EQ(fired.order, (std::vector<std::string>{"blocker", "victim", "marker"}));
}

struct Periodic {
    ZnTimerMgr* mgr;
    std::atomic<int> runs{0};
    Signal done;
};

// Each call re-arms the expired timer through reset until the third run; add refuses because the
// timer is no longer idle.
void restartUntilThree(ZnTimer* timer, void* data)
{
    auto* p = static_cast<Periodic*>(data);
    if (++p->runs < 3) {
        EXPECT_EQ(znTimerMgrAdd(p->mgr, timer), 0) << "start refuses a fired timer";
        EXPECT_EQ(znTimerMgrReset(p->mgr, timer, timer->interval), 0);
    } else {
        p->done.post();
    }
}

TEST_F(ZnTimerMgrTest, ASelfRestartingCallbackMakesAPeriodicTimer)
{
    Periodic periodic;
    periodic.mgr = &mgr;
    ZnTimer timer;
    znTimerConstruct(&timer, 5, restartUntilThree, &periodic);
    znTimerMgrAdd(&mgr, &timer);
    const uint32_t firstId = timer.sequenceId.load();
    periodic.done.wait();
    EXPECT_EQ(periodic.runs.load(), 3);
    EXPECT_EQ(timer.state.load(), ZN_TIMER_STATE_EXPIRED);
    // There are three armings, the add and two resets, with ids rising by one each, so the last is
    // the first plus 2.
    EXPECT_EQ(timer.sequenceId.load(), firstId + 2) << "each arming takes a new sequence id";
}

struct SelfFreeing {
    ZnTimer timer;
    Signal* freed;
};

void freeOwnRecord(ZnTimer* timer, void*)
{
    // timer is the first member of SelfFreeing, so its address is the record's; after the record
    // is deleted the manager must not touch the timer.
    auto* owner = reinterpret_cast<SelfFreeing*>(timer);
    Signal* freed = owner->freed;
    delete owner;
    freed->post();
}

TEST_F(ZnTimerMgrTest, ACallbackMayFreeItsOwnRecord)
{
    Signal freed;
    auto* owner = new SelfFreeing{{}, &freed};
    znTimerConstruct(&owner->timer, 1, freeOwnRecord, nullptr);
    znTimerMgrAdd(&mgr, &owner->timer);
    freed.wait();
}

TEST_F(ZnTimerMgrTest, AZeroIntervalResetIsDueAtTheNextTick)
{
    Probe probe{"zero", &fired, &mgr};
    ZnTimer timer;
    znTimerConstruct(&timer, 3600000, recordFiring, &probe);
    // Reset arms even a never-started timer, and with interval 0 it fires at the next tick on the
    // timer thread.
    EXPECT_EQ(znTimerMgrReset(&mgr, &timer, 0), 0);
    EXPECT_EQ(timer.interval, 0u);
    fired.each.wait();
    EXPECT_EQ(fired.order, std::vector<std::string>{"zero"});
}

// After popping one of three timers the heap has two: the new root's sift-down
// must not look at the slot past the end, which still holds the popped timer.
TEST_F(ZnTimerMgrTest, AnEvenSizedHeapKeepsItsTimersAfterAPop)
{
    Probe probe{"due", &fired, &mgr};
    ZnTimer due;
    ZnTimer hour;
    ZnTimer twoHours;
    znTimerConstruct(&due, 1, recordFiring, &probe);
    znTimerConstruct(&hour, 3600000, recordFiring, &probe);
    znTimerConstruct(&twoHours, 7200000, recordFiring, &probe);
    znTimerMgrAdd(&mgr, &hour);
    znTimerMgrAdd(&mgr, &twoHours);
    // due is added last with the earliest expiry, so it sifts up to the root; after it fires, the
    // heap holds two.
    znTimerMgrAdd(&mgr, &due);
    fired.each.wait();
    expectHeapInvariant();
    EXPECT_EQ(mgr.heap.size, 2u);
    EXPECT_GE(znTimerMgrPosition(&mgr, &hour), 0);
    EXPECT_GE(znTimerMgrPosition(&mgr, &twoHours), 0);
    EXPECT_EQ(znTimerMgrPosition(&mgr, &due), -1);
    EXPECT_EQ(znTimerMgrRemove(&mgr, &twoHours), 1);
    EXPECT_EQ(znTimerMgrRemove(&mgr, &hour), 1);
}

TEST_F(ZnTimerMgrTest, HeapStaysOrderedThroughArmsRemovesAndResets)
{
    Probe probe{"never", &fired, &mgr};
    std::vector<ZnTimer> timers(200);
    // A fixed seed repeats the same operations on every run; intervals run from one hour up to
    // seven seconds more, so none fires during the test.
    std::mt19937 random(2944);
    for (ZnTimer& t : timers) {
        // Few distinct intervals, so equal expiries meet often.
        znTimerConstruct(&t, 3600000 + 1000 * (random() % 8), recordFiring, &probe);
    }
    for (int step = 0; step < 2000; ++step) {
        ZnTimer& t = timers[random() % timers.size()];
        switch (random() % 3) {
        case 0:
            znTimerMgrAdd(&mgr, &t);
            break;
        case 1:
            znTimerMgrRemove(&mgr, &t);
            break;
        default:
            // Reset takes nanoseconds: one hour plus 0 to 7 seconds, the same range as at
            // construction.
            znTimerMgrReset(&mgr, &t, 3600000000000ull + 1000000000ull * (random() % 8));
            break;
        }
        if (step % 50 == 0) {
            expectHeapInvariant();
        }
    }
    expectHeapInvariant();
    for (ZnTimer& t : timers) {
        const bool alive = t.state.load() == ZN_TIMER_STATE_ALIVE;
        EXPECT_EQ(znTimerMgrPosition(&mgr, &t) >= 0, alive);
        // Stop returns 1 exactly for the alive timers, and stopping all of them must empty the
        // heap.
        EXPECT_EQ(znTimerMgrRemove(&mgr, &t), alive ? 1 : 0);
    }
    EXPECT_EQ(mgr.heap.size, 0u);
    EXPECT_TRUE(fired.order.empty());
}

TEST_F(ZnTimerMgrTest, SequenceIdsSkipZeroWhenTheCounterWraps)
{
    Probe probe{"seq", &fired, &mgr};
    ZnTimer a;
    ZnTimer b;
    znTimerConstruct(&a, 3600000, recordFiring, &probe);
    znTimerConstruct(&b, 3600000, recordFiring, &probe);
    // Starting from 0xFFFFFFFE, a gets 0xFFFFFFFF, the counter then wraps to 0, which is skipped,
    // and b gets 1.
    mgr.sequence = 0xFFFFFFFEu;
    znTimerMgrAdd(&mgr, &a);
    znTimerMgrAdd(&mgr, &b);
    EXPECT_EQ(a.sequenceId.load(), 0xFFFFFFFFu);
    EXPECT_EQ(b.sequenceId.load(), 1u);
    znTimerMgrRemove(&mgr, &a);
    znTimerMgrRemove(&mgr, &b);
}

TEST_F(ZnTimerMgrTest, ManyThreadsArmAndStopWhileTimersFire)
{
    struct Counter {
        std::atomic<int> fired{0};
    } counter;
    // A lambda with no captures converts to the plain callback pointer.
    auto count = [](ZnTimer*, void* data) { ++static_cast<Counter*>(data)->fired; };
    constexpr int perThread = 50;
    std::vector<ZnTimer> timers(4 * perThread);
    std::atomic<int> stopped{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ZnTimer* mine = timers.data() + t * perThread;
            for (int i = 0; i < perThread; ++i) {
                znTimerConstruct(&mine[i], 1 + i % 3, count, &counter);
                znTimerMgrAdd(&mgr, &mine[i]);
                // Each odd step stops the timer armed just before it, which may already have
                // fired; only stops that return 1 are counted.
                if (i % 2 == 1) {
                    stopped += znTimerMgrRemove(&mgr, &mine[i - 1]);
                }
            }
        });
    }
    // A timer stopped while alive never fires and every other one fires once, so fired plus
    // stopped must reach exactly 200.
    for (std::thread& t : threads) {
        t.join();
    }
    // Every timer either fires or was stopped while alive: the two add up.
    while (counter.fired.load() + stopped.load() < 4 * perThread) {
        std::this_thread::yield();
    }
    // Destroying and rebuilding the manager ends all firing before the final check, which confirms
    // that no extra callback ran; TearDown then destroys the new manager.
    znTimerMgrDestruct(&mgr);
    znTimerMgrConstruct(&mgr, 10, alloc.get());
    EXPECT_EQ(counter.fired.load() + stopped.load(), 4 * perThread);
}

struct SlowCallback {
    Signal entered;
    std::atomic<bool> finished{false};
};

void slowCallback(ZnTimer*, void* data)
{
    auto* s = static_cast<SlowCallback*>(data);
    s->entered.post();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s->finished = true;
}

TEST(ZnTimerMgr, DestructWaitsForTheRunningCallbacks)
{
    ZnTimerMgr mgr;
    znTimerMgrConstruct(&mgr, 10, &znDefaultAlloc);
    SlowCallback slow;
    ZnTimer timer;
    znTimerConstruct(&timer, 1, slowCallback, &slow);
    znTimerMgrAdd(&mgr, &timer);
    slow.entered.wait();
    // Destruct runs on another thread while the callback sleeps, and it must not return before the
    // callback has finished.
    std::thread other([&mgr] { znTimerMgrDestruct(&mgr); });
    other.join();
    EXPECT_TRUE(slow.finished.load());
    EXPECT_EQ(mgr.thread.state.load(), ZN_THREAD_STATE_ENDED);
}

TEST(ZnTimerMgr, NoThreadUntilTheFirstArming)
{
    ZnTimerMgr mgr;
    ASSERT_EQ(znTimerMgrConstruct(&mgr, 100, &znDefaultAlloc), &mgr);
    EXPECT_EQ(mgr.threadState.load(), ZN_TIMER_MGR_NO_THREAD);
    // Asked for 100, the heap is expected to reserve at least 1024 slots.
    EXPECT_GE(mgr.heap.capacity, 1024u);
    znTimerMgrDestruct(&mgr);
}

TEST(ZnTimerMgr, ConstructFailsWhenTheHeapCannotBeReserved)
{
    CountingAlloc alloc;
    // The first allocation, the heap's reservation, fails, so construct returns null.
    alloc.failAfter(0);
    ZnTimerMgr mgr;
    EXPECT_EQ(znTimerMgrConstruct(&mgr, 100, alloc.get()), nullptr);
}

TEST(ZnTimerMgr, AnArmingWithoutRoomInTheHeapIsRefused)
{
    CountingAlloc alloc;
    ZnTimerMgr mgr;
    ASSERT_NE(znTimerMgrConstruct(&mgr, 100, alloc.get()), nullptr);
    // Construction reserved 1024 slots, and with allocation now failing the 1025th arming cannot
    // grow the heap.
    alloc.failAfter(0);
    std::vector<ZnTimer> timers(1025);
    for (ZnTimer& t : timers) {
        znTimerConstruct(&t, 3600000, [](ZnTimer*, void*) {}, nullptr);
    }
    for (size_t i = 0; i < 1024; ++i) {
        ASSERT_EQ(znTimerMgrAdd(&mgr, &timers[i]), 1);
    }
    EXPECT_EQ(znTimerMgrAdd(&mgr, &timers[1024]), 0);
    EXPECT_EQ(timers[1024].state.load(), ZN_TIMER_STATE_IDLE);
    // A refused reset still leaves the timer expired rather than idle, with no position; once
    // allocation works again, reset arms it.
    EXPECT_EQ(znTimerMgrReset(&mgr, &timers[1024], 1000), 0);
    EXPECT_EQ(timers[1024].state.load(), ZN_TIMER_STATE_EXPIRED);
    EXPECT_EQ(znTimerMgrPosition(&mgr, &timers[1024]), -1);
    alloc.failAfter(-1);
    EXPECT_EQ(znTimerMgrReset(&mgr, &timers[1024], 1000), 0);
    EXPECT_EQ(timers[1024].state.load(), ZN_TIMER_STATE_ALIVE);
    znTimerMgrDestruct(&mgr);
}

TEST(ZnTimer, DefaultFormsRefuseWhileTheToolkitIsNotStarted)
{
    // No default manager exists while the toolkit is not started, so each convenience call returns
    // 0 and the timer stays idle.
    ASSERT_EQ(znTimerMgrDefault(), nullptr);
    ZnTimer timer;
    znTimerConstruct(&timer, 10, [](ZnTimer*, void*) {}, nullptr);
    EXPECT_EQ(znTimerStart(&timer), 0);
    EXPECT_EQ(znTimerStop(&timer), 0);
    EXPECT_EQ(znTimerReset(&timer, 5), 0);
    EXPECT_EQ(znTimerRestart(&timer), 0);
    EXPECT_EQ(timer.state.load(), ZN_TIMER_STATE_IDLE);
}

} // namespace
