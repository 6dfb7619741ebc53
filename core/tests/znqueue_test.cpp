/*
 * Tests a bounded blocking queue and the monitor and condition it is built on. The tests cover
 * pushes that block when the queue is full, pops that block when it is empty, and how znQueueStop
 * releases both. They also check wrap-around of the ring positions, many producers feeding many
 * consumers, failed slot allocation, refusal of zero capacity, and a broadcast that wakes every
 * waiter. Threaded tests park their helper threads first, using awaitWaiters to poll the waiter
 * counts under the monitor, and only then push, pop or stop. So each expectation concerns a thread
 * that is known to be blocked.
 */
#include "core/kernel/znqueue.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/memory/znalloc.h"

namespace {

// Turns a small integer into an opaque pointer, so tests can push items they can tell apart
// without allocating anything; only the pointer value travels through the queue.
void* item(uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// Waits, without a deadline, until the given number of threads wait inside
// the queue; the counts are read inside the monitor like every queue field.
void awaitWaiters(ZnQueue* q, uint32_t consumers, uint32_t producers)
{
    for (;;) {
        znMonitorEnter(&q->monitor);
        const bool reached = q->waitingConsumers == consumers && q->waitingProducers == producers;
        znMonitorLeave(&q->monitor);
        if (reached) {
            return;
        }
        std::this_thread::yield();
    }
}

// Each test constructs the queue itself with its own capacity, and TearDown destructs it after
// every test of this fixture.
class ZnQueueTest : public ::testing::Test {
protected:
    ZnQueue queue{};
    void TearDown() override { znQueueDestruct(&queue); }
};

// Capacity 1: the first push fills the queue, so the second push from another thread must wait.
// awaitWaiters(0, 1) makes sure it is parked before the pop frees the slot, after which the queue
// holds only item 2.
TEST_F(ZnQueueTest, ACapacityOneQueueBlocksTheSecondPushUntilAPop)
{
    ASSERT_EQ(znQueueConstruct(&queue, 1), &queue);
    EXPECT_EQ(znQueuePush(&queue, item(1)), 0);
    EXPECT_EQ(znQueueSize(&queue), 1u);

    std::atomic<bool> pushed{false};
    // 99 is not among the queue's results (0, -1, -2), so a thread that never assigned it would
    // show.
    int result = 99;
    std::thread producer([&] {
        result = znQueuePush(&queue, item(2));
        pushed = true;
    });
    awaitWaiters(&queue, 0, 1);
    // Checked only after the producer is counted as a waiter, so false means it is really blocked
    // rather than not yet started.
    EXPECT_FALSE(pushed.load()) << "the second push waits for room";

    void* got = nullptr;
    EXPECT_EQ(znQueuePop(&queue, &got), 0);
    EXPECT_EQ(got, item(1));
    producer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(znQueueSize(&queue), 1u);
    EXPECT_EQ(znQueuePop(&queue, &got), 0);
    EXPECT_EQ(got, item(2));
}

// The consumer blocks on the empty queue first. A size of 0 after the push shows the item went
// straight to the waiter and was not left in a slot.
TEST_F(ZnQueueTest, APushReleasesAWaitingConsumerWithThatItem)
{
    znQueueConstruct(&queue, 4);
    void* got = nullptr;
    int result = 99;
    std::thread consumer([&] { result = znQueuePop(&queue, &got); });
    awaitWaiters(&queue, 1, 0);
    EXPECT_EQ(znQueuePush(&queue, item(42)), 0);
    consumer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, item(42));
    EXPECT_EQ(znQueueSize(&queue), 0u);
}

// Three consumers block on an empty queue. The stop must return -2 to each of them and leave each
// out-pointer at its preset item(7).
TEST_F(ZnQueueTest, AStopWakesEveryBlockedConsumerWithTheStopResult)
{
    znQueueConstruct(&queue, 2);
    int results[3] = {99, 99, 99};
    void* outs[3] = {item(7), item(7), item(7)};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 3; ++i) {
        consumers.emplace_back([&, i] { results[i] = znQueuePop(&queue, &outs[i]); });
    }
    awaitWaiters(&queue, 3, 0);
    znQueueStop(&queue);
    for (std::thread& t : consumers) {
        t.join();
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i], -2);
        EXPECT_EQ(outs[i], item(7)) << "the out-parameter stays untouched";
    }
}

// A full capacity-1 queue blocks both producers. After the stop each gets -1, and the size stays
// 1, so neither item was stored.
TEST_F(ZnQueueTest, AStopWakesEveryBlockedProducerWithMinusOne)
{
    znQueueConstruct(&queue, 1);
    znQueuePush(&queue, item(1));
    int results[2] = {99, 99};
    std::thread a([&] { results[0] = znQueuePush(&queue, item(2)); });
    std::thread b([&] { results[1] = znQueuePush(&queue, item(3)); });
    awaitWaiters(&queue, 0, 2);
    znQueueStop(&queue);
    a.join();
    b.join();
    EXPECT_EQ(results[0], -1);
    EXPECT_EQ(results[1], -1);
    EXPECT_EQ(znQueueSize(&queue), 1u);
}

// After a stop, push fails with -1. Pop still hands out the stored items in FIFO order but returns
// -1 with them, and once the queue is empty it returns -2 without writing the out-parameter.
TEST_F(ZnQueueTest, AStoppedQueueDrainsWithMinusOneThenFailsWithMinusTwo)
{
    znQueueConstruct(&queue, 4);
    znQueuePush(&queue, item(1));
    znQueuePush(&queue, item(2));
    znQueueStop(&queue);
    EXPECT_EQ(znQueuePush(&queue, item(3)), -1);
    void* got = nullptr;
    EXPECT_EQ(znQueuePop(&queue, &got), -1);
    EXPECT_EQ(got, item(1));
    EXPECT_EQ(znQueuePop(&queue, &got), -1);
    EXPECT_EQ(got, item(2));
    got = item(9);
    EXPECT_EQ(znQueuePop(&queue, &got), -2);
    EXPECT_EQ(got, item(9));
}

// Each of the 50 rounds fills all n = 5 slots and empties them, checking the size after every
// call. The extra push and pop moves the start position by one per round, so the rounds start at
// each offset 0 to 4 in turn.
TEST_F(ZnQueueTest, PositionsWrapAndAFullQueueHoldsExactlyN)
{
    const uint32_t n = 5;
    znQueueConstruct(&queue, n);
    uintptr_t next = 1;
    uintptr_t expected = 1;
    for (int round = 0; round < 50; ++round) {
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(znQueuePush(&queue, item(next++)), 0);
            ASSERT_EQ(znQueueSize(&queue), i + 1);
        }
        for (uint32_t i = 0; i < n; ++i) {
            void* got = nullptr;
            ASSERT_EQ(znQueuePop(&queue, &got), 0);
            ASSERT_EQ(got, item(expected++));
            ASSERT_EQ(znQueueSize(&queue), n - i - 1);
        }
        // Shift the positions by a partial round so every offset is used.
        znQueuePush(&queue, item(next++));
        void* got = nullptr;
        znQueuePop(&queue, &got);
        ASSERT_EQ(got, item(expected++));
    }
}

// Four producers push 500 items each through a capacity-3 queue, so pushes block constantly. An
// item encodes its producer as p * 100000 + i; for example 300042 is producer 3, item 42.
TEST_F(ZnQueueTest, ItemsOfManyProducersReachConsumersOnceAndInOrder)
{
    znQueueConstruct(&queue, 3);
    constexpr int producers = 4;
    constexpr int consumers = 4;
    constexpr uintptr_t perProducer = 500;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (uintptr_t i = 1; i <= perProducer; ++i) {
                ASSERT_EQ(znQueuePush(&queue, item(p * 100000 + i)), 0);
            }
        });
    }
    std::vector<std::vector<uintptr_t>> received(consumers);
    std::vector<std::thread> takers;
    for (int c = 0; c < consumers; ++c) {
        takers.emplace_back([&, c] {
            void* got = nullptr;
            // A consumer stops at the first nonzero result. That is why the items must all be
            // popped before the stop: a -1 pop during draining would carry an item that this loop
            // drops.
            while (znQueuePop(&queue, &got) == 0) {
                received[c].push_back(reinterpret_cast<uintptr_t>(got));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Waiting for an empty queue, and then for all four consumers to block, means the stop finds
    // no items left and ends each consumer with -2.
    while (znQueueSize(&queue) > 0) {
        std::this_thread::yield();
    }
    awaitWaiters(&queue, consumers, 0);
    znQueueStop(&queue);
    for (std::thread& t : takers) {
        t.join();
    }
    std::set<uintptr_t> all;
    for (const auto& list : received) {
        // Each consumer sees one producer's items in the order they were pushed.
        std::vector<uintptr_t> last(producers, 0);
        for (uintptr_t v : list) {
            const auto p = v / 100000;
            EXPECT_GT(v % 100000, last[p]);
            last[p] = v % 100000;
            all.insert(v);
        }
    }
    // Set size 2000 means every distinct value arrived at least once. The EXPECT_GT above catches
    // repeats within a single consumer's list.
    EXPECT_EQ(all.size(), producers * perProducer);
}

// A system-heap malloc that always returns null, so the queue cannot get memory for its slots.
void* failingMalloc(size_t)
{
    return nullptr;
}

TEST(ZnQueue, ConstructGivesNullWhenTheSlotsCannotBeHad)
{
    // Both the out-of-memory handler and the system heap are swapped out here and restored
    // afterwards in reverse order, so later tests see the previous ones.
    const ZnOutOfMemoryHandler handler = znMemSetOutOfMemoryHandler(nullptr);
    const ZnSystemHeap previous = znMemSetSystemHeap({failingMalloc, std::free});
    // A plain TEST rather than the fixture, so no destruct runs on a queue whose construction
    // failed.
    ZnQueue queue;
    EXPECT_EQ(znQueueConstruct(&queue, 8), nullptr);
    znMemSetSystemHeap(previous);
    znMemSetOutOfMemoryHandler(handler);
}

TEST(ZnQueueDeathTest, ZeroCapacityIsRefused)
{
    ZnQueue queue;
    // The pattern matches the standard assert message: the source file with any line number, then
    // the function name and the failed condition.
    EXPECT_DEATH(znQueueConstruct(&queue, 0), "core/kernel/znqueue.cpp:[0-9]+: znQueueConstruct: Assertion `n > 0' failed\\.");
}

// A monitor, a condition bound to it, and a counter that only threads holding the monitor change.
struct Waiters {
    ZnMonitor monitor;
    ZnCondition condition;
    int woken = 0;
};

// Three threads wait on the condition; the main thread broadcasts once all three are counted. It
// then expects the counter at 3 before it leaves the monitor, so the broadcast returns only after
// every woken thread has run its critical section.
TEST(ZnMonitor, BroadcastWakesEveryWaiterOneAtATime)
{
    Waiters w;
    znMonitorConstruct(&w.monitor);
    znConditionConstruct(&w.condition, &w.monitor);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&w] {
            znMonitorEnter(&w.monitor);
            znConditionWait(&w.condition);
            ++w.woken; // inside the monitor again
            znMonitorLeave(&w.monitor);
        });
    }
    for (;;) {
        znMonitorEnter(&w.monitor);
        // Broadcasting only once all three are counted as waiting ensures no thread misses the
        // wake-up.
        const int waiting = w.condition.waiting;
        if (waiting == 3) {
            znConditionBroadcast(&w.condition);
            EXPECT_EQ(w.woken, 3) << "each woken thread ran before the broadcaster resumed";
            znMonitorLeave(&w.monitor);
            break;
        }
        znMonitorLeave(&w.monitor);
        std::this_thread::yield();
    }
    for (std::thread& t : threads) {
        t.join();
    }
    znMonitorEnter(&w.monitor);
    znConditionSignal(&w.condition); // nobody waits: does nothing
    znMonitorLeave(&w.monitor);
    // The condition was constructed against the monitor, so it is destructed first.
    znConditionDestruct(&w.condition);
    znMonitorDestruct(&w.monitor);
}

} // namespace
