#include "termmgr/znmegacolongtimer.h"

#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/kernel/zntimermgr.h"
#include "core/zncore.h"
#include "termmgr/tests/client_s1/longtimer_testkit.h"
#include "testing/counting_alloc.h"
#include "testing/locked_alloc.h"

namespace {

// The owner of a timer: its record names the timer until the last expiry,
// which frees it.
struct Fired {
    int count = 0;
    ZnMegacoLongTimer* timer = nullptr;
};

void onFire(ZnMegacoLongTimer*, void* datum)
{
    auto* fired = static_cast<Fired*>(datum);
    ++fired->count;
    fired->timer = nullptr;
}

class LongTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(znCoreInit(), 0);
        znMutexConstruct(&mutex);
    }
    void TearDown() override
    {
        pthread_mutex_destroy(&mutex);
        znCoreEnd();
    }
    // The next expiry of the timer fired names, as the timer thread runs it.
    bool expire(Fired& fired) { return expireLongTimer(&mutex, [&] { return fired.timer; }); }

    CountingAlloc counting;
    // For the timer thread, which frees the record after the callback; the
    // toolkit's end in TearDown waits for it.
    LockedAlloc locked{counting.get()};
    ZnMutex mutex;
};

} // namespace

TEST_F(LongTimer, SixtyFiveSecondsRunAsFiveThenTwoPeriodsOfThirty)
{
    Fired fired;
    ZnMegacoLongTimer* timer = znMegacoLongTimerStart(counting.get(), 65000, &fired, onFire, &mutex);
    ASSERT_NE(timer, nullptr);
    fired.timer = timer;
    EXPECT_EQ(timer->timer.interval, 5000ull * 1000000ull);
    EXPECT_EQ(timer->periods, 2u);
    // Each expiry is driven by hand; the real timer never gets that far.
    ASSERT_TRUE(expire(fired));
    EXPECT_EQ(fired.count, 0);
    EXPECT_EQ(timer->periods, 1u);
    EXPECT_EQ(timer->timer.interval, 30000ull * 1000000ull);
    ASSERT_TRUE(expire(fired));
    EXPECT_EQ(fired.count, 0);
    EXPECT_EQ(timer->periods, 0u);
    ASSERT_TRUE(expire(fired));
    EXPECT_EQ(fired.count, 1);
    // The last expiry freed the record.
    EXPECT_EQ(counting.liveBlocks(), 0u);
}

TEST_F(LongTimer, UpToThirtySecondsIsOneTimer)
{
    for (uint32_t ms : {1u, 20000u, 30000u}) {
        Fired fired;
        {
            // Started with the timer manager held, so the timer thread does
            // not run even the shortest before the test takes it out.
            ZnMutexLock heap(&znTimerMgrDefault()->mutex);
            ZnMegacoLongTimer* timer = znMegacoLongTimerStart(counting.get(), ms, &fired, onFire, &mutex);
            ASSERT_NE(timer, nullptr);
            fired.timer = timer;
            EXPECT_EQ(timer->periods, 0u);
            EXPECT_EQ(timer->timer.interval, uint64_t{ms} * 1000000ull);
            ASSERT_EQ(znTimerStop(&timer->timer), 1);
        }
        znMegacoLongTimerExpire(&fired.timer->timer, fired.timer);
        EXPECT_EQ(fired.count, 1);
    }
    EXPECT_EQ(counting.liveBlocks(), 0u);
}

TEST_F(LongTimer, CancelledTimerNeverCallsBackAndLeavesNothing)
{
    Fired fired;
    ZnMegacoLongTimer* timer = znMegacoLongTimerStart(counting.get(), 65000, &fired, onFire, &mutex);
    ASSERT_NE(timer, nullptr);
    fired.timer = timer;
    ASSERT_TRUE(expire(fired));
    // Armed for its next period: the cancel disarms and frees it.
    znMegacoLongTimerCancel(timer);
    EXPECT_EQ(counting.liveBlocks(), 0u);
    EXPECT_EQ(fired.count, 0);
    znMegacoLongTimerCancel(nullptr);
}

TEST_F(LongTimer, CancelledWhileItsExpiryIsComingFreesAtThatExpiry)
{
    Fired fired;
    ZnMegacoLongTimer* timer = znMegacoLongTimerStart(counting.get(), 20000, &fired, onFire, &mutex);
    ASSERT_NE(timer, nullptr);
    // As when the timer thread has taken the timer and waits for the mutex.
    ASSERT_EQ(znTimerStop(&timer->timer), 1);
    znMegacoLongTimerCancel(timer);
    EXPECT_EQ(counting.liveBlocks(), 1u);
    znMegacoLongTimerExpire(&timer->timer, timer);
    EXPECT_EQ(fired.count, 0);
    EXPECT_EQ(counting.liveBlocks(), 0u);
}

TEST_F(LongTimer, PeriodThatCannotBeArmedAgainEndsTheTimerThere)
{
    Fired fired;
    ZnMegacoLongTimer* timer = znMegacoLongTimerStart(counting.get(), 65000, &fired, onFire, &mutex);
    ASSERT_NE(timer, nullptr);
    // As when the timer thread has taken it; then no timer manager is left
    // to arm the next period in.
    ASSERT_EQ(znTimerStop(&timer->timer), 1);
    ZnTimerMgr* mgr = znTimerMgrDefault();
    znTimerMgrSetDefault(nullptr);
    znMegacoLongTimerExpire(&timer->timer, timer);
    znTimerMgrSetDefault(mgr);
    // Called back now rather than never, and freed.
    EXPECT_EQ(fired.count, 1);
    EXPECT_EQ(counting.liveBlocks(), 0u);
}

TEST_F(LongTimer, TimerWithoutAMutexIsRefused)
{
    Fired fired;
    EXPECT_EQ(znMegacoLongTimerStart(counting.get(), 10, &fired, onFire, nullptr), nullptr);
    EXPECT_EQ(counting.liveBlocks(), 0u);
}

TEST_F(LongTimer, ShortTimerFiresOnTheTimerThread)
{
    Fired fired;
    ZnMegacoLongTimer* timer = znMegacoLongTimerStart(locked.get(), 1, &fired, onFire, &mutex);
    ASSERT_NE(timer, nullptr);
    // Generous bound; the callback runs under the mutex.
    int count = 0;
    for (int i = 0; i < 500 && count == 0; ++i) {
        usleep(10000);
        ZnMutexLock lock(&mutex);
        count = fired.count;
    }
    EXPECT_EQ(count, 1);
}

TEST_F(LongTimer, CancelAsTheTimerThreadTakesTheExpiryLeavesTheRecordToIt)
{
    // The timer thread has taken the timer off its heap, and a timer that fell
    // due later in the same tick holds the thread in its callback. The cancel
    // comes then, and its disarming waits for the timer manager; meanwhile the
    // expiry runs. Whichever order they then take, the record is freed once,
    // by the expiry, after the cancel is done with it.
    ZnTimerMgr* mgr = znTimerMgrDefault();
    ASSERT_NE(mgr, nullptr);
    ZnTimer blocker;
    znTimerConstruct(&blocker, 2, [](ZnTimer*, void* data) {
        auto* flags = static_cast<std::atomic<int>*>(data);
        flags[1] = 1;
        while (flags[0].load() == 0) {
            usleep(1000);
        }
        flags[1] = 2;
    }, nullptr);
    std::atomic<int> flags[2] = {0, 0};
    blocker.data = flags;
    Fired fired;
    ZnMegacoLongTimer* timer = nullptr;
    {
        // Both fall due before the next tick can take either.
        ZnMutexLock heap(&mgr->mutex);
        timer = znMegacoLongTimerStart(locked.get(), 1, &fired, onFire, &mutex);
        ASSERT_NE(timer, nullptr);
        ASSERT_EQ(znTimerStart(&blocker), 1);
        usleep(5000);
    }
    while (flags[1].load() == 0) {
        usleep(1000);
    }
    std::thread cancel;
    {
        ZnMutexLock heap(&mgr->mutex);
        cancel = std::thread([timer] { znMegacoLongTimerCancel(timer); });
        // The cancel holds the timer's mutex from before it disarms until it
        // is done.
        while (pthread_mutex_trylock(&mutex) == 0) {
            pthread_mutex_unlock(&mutex);
            usleep(1000);
        }
        usleep(20000);
        flags[0] = 1;
        usleep(50000);
    }
    cancel.join();
    // A timer armed now runs once the tick that ran the expiry is over.
    std::atomic<int> ticked{0};
    ZnTimer after;
    znTimerConstruct(&after, 1, [](ZnTimer*, void* data) { *static_cast<std::atomic<int>*>(data) = 1; }, &ticked);
    ASSERT_EQ(znTimerStart(&after), 1);
    while (ticked.load() == 0 || flags[1].load() != 2) {
        usleep(1000);
    }
    // The expiry freed the record (the allocator's count at the end shows it)
    // without a callback.
    ZnMutexLock lock(&mutex);
    EXPECT_EQ(fired.count, 0);
}
