/*
 * Tests a pthread-based thread object that records a name, priority, stack size and entry function
 * at construction and runs the entry only after start. The entry gets the thread object and its
 * argument, and inside it znThreadCurrent returns that object, while other threads see null and
 * the name "User Thread". A join returns 1 once the thread has ended or if it never started, and 0
 * when a thread joins itself. Gate semaphores hold entry functions so that tests can act while the
 * thread is inside them. The last test checks that the mutex is recursive.
 */
#include "core/kernel/znthread.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/kernel/znmutex.h"

namespace {

// Lets a test hold a thread inside its entry function until it says so.
struct Gate {
    // The semaphore starts at zero, so the first wait blocks until release posts.
    sem_t open;
    Gate() { sem_init(&open, 0, 0); }
    ~Gate() { sem_destroy(&open); }
    void wait()
    {
        // sem_wait can fail when a signal interrupts it, so it is retried until it succeeds.
        while (sem_wait(&open) != 0) {
        }
    }
    void release() { sem_post(&open); }
};

struct Seen {
    std::atomic<int> calls{0};
    ZnThread* current = nullptr;
    std::string name;
    void* arg = nullptr;
    pthread_t id{};
    Gate* hold = nullptr;
};

// Records what the entry sees from inside its own thread; the count is raised last, after any
// hold, so a count of 1 means the function has done all its work.
void recordEntry(ZnThread* thread, void* arg)
{
    auto* seen = static_cast<Seen*>(arg);
    seen->current = znThreadCurrent();
    seen->name = znThreadName(znThreadCurrent());
    seen->arg = arg;
    seen->id = pthread_self();
    EXPECT_EQ(thread, seen->current);
    if (seen->hold != nullptr) {
        seen->hold->wait();
    }
    ++seen->calls;
}

TEST(ZnThread, ConstructRecordsEverythingAndStartsNothing)
{
    Seen seen;
    ZnThread thread;
    // Construct returns the object it was given.
    ASSERT_EQ(znThreadConstruct(&thread, "Timer Mgr", 7, 5120, recordEntry, &seen), &thread);
    EXPECT_STREQ(thread.name, "Timer Mgr");
    EXPECT_EQ(thread.priority, 7u);
    EXPECT_EQ(thread.stackSize, 5120u);
    EXPECT_EQ(thread.state.load(), ZN_THREAD_STATE_CONSTRUCTED);
    EXPECT_EQ(seen.calls.load(), 0);
    // Joining a thread that was constructed but never started returns 1 without blocking and
    // leaves the entry unrun.
    EXPECT_EQ(znThreadJoin(&thread), 1u) << "a thread never started is joined at once";
    znThreadDestruct(&thread);
    EXPECT_EQ(seen.calls.load(), 0);
}

TEST(ZnThread, NamesAreCutToThirtyOneCharacters)
{
    const std::string longName(40, 'x');
    ZnThread thread;
    znThreadConstruct(&thread, longName.c_str(), 0, 0, recordEntry, nullptr);
    // A 40-character name keeps only its first 31 characters.
    EXPECT_EQ(std::string(thread.name), std::string(31, 'x'));
    znThreadDestruct(&thread);
}

TEST(ZnThread, EntryRunsOnItsOwnThreadAndFindsItsObject)
{
    Seen seen;
    ZnThread thread;
    znThreadConstruct(&thread, "Worker", 0, 12288, recordEntry, &seen);
    znThreadStart(&thread);
    EXPECT_EQ(znThreadJoin(&thread), 1u);
    EXPECT_EQ(seen.calls.load(), 1);
    EXPECT_EQ(seen.current, &thread);
    EXPECT_EQ(seen.name, "Worker");
    EXPECT_EQ(seen.arg, &seen);
    // The entry ran on a different pthread, and it is the one whose id the object stores.
    EXPECT_FALSE(pthread_equal(seen.id, pthread_self()));
    EXPECT_TRUE(pthread_equal(seen.id, thread.id.load()));
    EXPECT_EQ(thread.state.load(), ZN_THREAD_STATE_ENDED);
    EXPECT_EQ(znThreadJoin(&thread), 1u) << "a later join passes at once";
    znThreadDestruct(&thread);
}

TEST(ZnThread, OtherThreadsAreUserThreads)
{
    // The test's own thread was not started through znThreadStart, so it has no thread object.
    EXPECT_EQ(znThreadCurrent(), nullptr);
    EXPECT_STREQ(znThreadName(nullptr), "User Thread");
    const char* name = nullptr;
    std::thread plain([&name] { name = znThreadName(znThreadCurrent()); });
    plain.join();
    EXPECT_STREQ(name, "User Thread");
}

TEST(ZnThread, StartingTwiceCreatesOneThread)
{
    Gate hold;
    Seen seen;
    seen.hold = &hold;
    ZnThread thread;
    znThreadConstruct(&thread, "Once", 0, 0, recordEntry, &seen);
    // The second start comes while the first run is held at the gate, and the third comes after
    // the join; the single call shows that neither creates another thread.
    znThreadStart(&thread);
    znThreadStart(&thread);
    hold.release();
    znThreadJoin(&thread);
    znThreadStart(&thread);
    znThreadJoin(&thread);
    EXPECT_EQ(seen.calls.load(), 1);
    znThreadDestruct(&thread);
}

TEST(ZnThread, EveryJoinerReturnsOnceTheThreadEnds)
{
    Gate hold;
    Seen seen;
    seen.hold = &hold;
    ZnThread thread;
    znThreadConstruct(&thread, "Joined", 0, 0, recordEntry, &seen);
    znThreadStart(&thread);
    std::atomic<int> returned{0};
    // Two joiners wait at once, and each must see a call count of 1, so no join may return before
    // the entry function has finished.
    std::thread a([&] {
        EXPECT_EQ(znThreadJoin(&thread), 1u);
        EXPECT_EQ(seen.calls.load(), 1) << "join returned before the entry function";
        ++returned;
    });
    std::thread b([&] {
        EXPECT_EQ(znThreadJoin(&thread), 1u);
        EXPECT_EQ(seen.calls.load(), 1) << "join returned before the entry function";
        ++returned;
    });
    hold.release();
    a.join();
    b.join();
    EXPECT_EQ(returned.load(), 2);
    EXPECT_EQ(znThreadJoin(&thread), 1u);
    znThreadDestruct(&thread);
}

// Runs as an entry: joining its own thread must return 0 instead of waiting on itself forever.
void joinSelf(ZnThread* thread, void* result)
{
    *static_cast<uint32_t*>(result) = znThreadJoin(thread);
}

TEST(ZnThread, ASelfJoinReturnsZeroWithoutWaiting)
{
    uint32_t result = 99;
    ZnThread thread;
    znThreadConstruct(&thread, "Self", 0, 0, joinSelf, &result);
    znThreadStart(&thread);
    EXPECT_EQ(znThreadJoin(&thread), 1u);
    EXPECT_EQ(result, 0u);
    znThreadDestruct(&thread);
}

struct SelfOwned {
    ZnThread thread;
    Gate* done;
};

void destructAndFreeSelf(ZnThread* thread, void* arg)
{
    auto* owned = static_cast<SelfOwned*>(arg);
    EXPECT_EQ(thread, &owned->thread);
    Gate* done = owned->done;
    znThreadDestruct(thread);
    delete owned; // the start routine must not touch the object any more
    done->release();
}

TEST(ZnThread, AThreadMayDestructAndFreeItsOwnObject)
{
    Gate done;
    // The object lives on the heap and its own entry frees it, so the test waits only on done and
    // never touches owned again.
    auto* owned = new SelfOwned{{}, &done};
    znThreadConstruct(&owned->thread, "Self-freeing", 0, 0, destructAndFreeSelf, owned);
    znThreadStart(&owned->thread);
    done.wait();
}

// The empty handler lets SIGUSR1 interrupt the sleeping thread without ending the process.
void wakeUp(int) {}

struct Sleeper {
    std::atomic<bool> asleep{false};
    std::chrono::steady_clock::duration slept{};
};

void sleepLong(ZnThread*, void* arg)
{
    auto* sleeper = static_cast<Sleeper*>(arg);
    const auto start = std::chrono::steady_clock::now();
    sleeper->asleep = true;
    znThreadSleep(300);
    sleeper->slept = std::chrono::steady_clock::now() - start;
}

// Only a lower bound: a signal must not cut the sleep short.
TEST(ZnThread, ASignalDoesNotShortenASleep)
{
    // sa_flags stays zero, so SA_RESTART is not set and interrupted calls return rather than
    // restart; the previous action is restored at the end.
    struct sigaction action{};
    action.sa_handler = wakeUp;
    sigemptyset(&action.sa_mask);
    struct sigaction previous{};
    sigaction(SIGUSR1, &action, &previous);

    Sleeper sleeper;
    ZnThread thread;
    znThreadConstruct(&thread, "Sleeper", 0, 0, sleepLong, &sleeper);
    znThreadStart(&thread);
    // Spins until the entry is about to sleep, so the signals land during the sleep.
    while (!sleeper.asleep) {
        std::this_thread::yield();
    }
    // Five signals 20 ms apart all fall within the 300 ms sleep.
    for (int i = 0; i < 5; ++i) {
        pthread_kill(thread.id.load(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Destruct waits for the sleeper to end, so slept is written before it is read.
    znThreadDestruct(&thread);
    EXPECT_GE(sleeper.slept, std::chrono::milliseconds(300));
    sigaction(SIGUSR1, &previous, nullptr);
}

// A recursive lock needs one unlock per lock: after two locks and one unlock another thread's
// trylock still fails, and it succeeds only after the second unlock.
TEST(ZnMutex, IsRecursive)
{
    ZnMutex mutex;
    ASSERT_EQ(znMutexConstruct(&mutex), &mutex);
    ASSERT_EQ(pthread_mutex_lock(&mutex), 0);
    ASSERT_EQ(pthread_mutex_lock(&mutex), 0);
    std::atomic<int> otherGotIt{-1};
    std::thread other([&] { otherGotIt = pthread_mutex_trylock(&mutex); });
    other.join();
    EXPECT_NE(otherGotIt.load(), 0) << "held twice, so still held after one unlock";
    pthread_mutex_unlock(&mutex);
    std::thread stillHeld([&] { otherGotIt = pthread_mutex_trylock(&mutex); });
    stillHeld.join();
    EXPECT_NE(otherGotIt.load(), 0);
    pthread_mutex_unlock(&mutex);
    std::thread free([&] {
        otherGotIt = pthread_mutex_trylock(&mutex);
        if (otherGotIt == 0) {
            pthread_mutex_unlock(&mutex);
        }
    });
    free.join();
    EXPECT_EQ(otherGotIt.load(), 0);
    pthread_mutex_destroy(&mutex);
}

} // namespace
