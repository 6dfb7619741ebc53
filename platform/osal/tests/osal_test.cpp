/*
 * Checks the OS wrapper with real threads: a one-holder semaphore keeps a second taker out until
 * it is given, bad arguments are refused, a task runs its entry with its argument, and the tick
 * length follows PLATFORM_OS_TICK_US.
 */
#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "platform/osal/osal.h"
#include "testing/spawned_process.h"

namespace {

TEST(OsSem, AdmitsOneHolderAndRefusesAnExtraGive)
{
    OsSemId sem = nullptr;
    ASSERT_EQ(osSemCreate(&sem, "/TestSem", 1, 0, 1), 0);
    // The semaphore starts with 1 free out of a max of 1, so an extra give would exceed max.
    EXPECT_EQ(osSemGive(sem), -1);  // nobody holds it
    ASSERT_EQ(osSemTake(sem, 1), 0);

    std::atomic<bool> taken{false};
    std::thread other([&] {
        osSemTake(sem, 1);
        taken = true;
        osSemGive(sem);
    });
    // The other task cannot get in while this one holds the semaphore.
    osTaskDelay(20);
    EXPECT_FALSE(taken.load());
    EXPECT_EQ(osSemGive(sem), 0);
    // Joining first guarantees the other thread has finished, and its own give leaves the
    // semaphore unheld before the delete.
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_EQ(osSemDelete(sem), 0);
    EXPECT_EQ(osSemDelete(nullptr), -1);
}

TEST(OsSem, RefusesBadArguments)
{
    OsSemId sem = nullptr;
    EXPECT_EQ(osSemCreate(nullptr, "x", 1, 0, 1), -1);
    EXPECT_EQ(osSemCreate(&sem, "x", 2, 0, 1), -1);
    EXPECT_EQ(osSemCreate(&sem, "x", 0, 0, 0), -1);
    EXPECT_EQ(osSemTake(nullptr, 1), -1);
    EXPECT_EQ(osSemGive(nullptr), -1);
}

void runTask(void* arg)
{
    static_cast<std::atomic<int>*>(arg)->store(42);
}

TEST(OsTask, RunsTheEntryWithItsArgument)
{
    std::atomic<int> seen{0};
    OsTaskId task = 0;
    // The name is longer than 15 characters, so it gets cut, and the stack of 10240 is raised to
    // the host minimum.
    ASSERT_EQ(osTaskCreate(&task, "LintaroScanThread", runTask, &seen, 0, 80, 10240), 0);
    EXPECT_TRUE(zntest::waitFor([&] { return seen.load() == 42; }));
    EXPECT_EQ(osTaskCreate(&task, "x", nullptr, nullptr, 0, 80, 10240), -1);
}

TEST(OsTask, TickUnitComesFromTheSetting)
{
    setenv("PLATFORM_OS_TICK_US", "250", 1);
    EXPECT_EQ(osTickMicroseconds(), 250u);
    setenv("PLATFORM_OS_TICK_US", "nonsense", 1);
    EXPECT_EQ(osTickMicroseconds(), 1000u);
    unsetenv("PLATFORM_OS_TICK_US");
    EXPECT_EQ(osTickMicroseconds(), 1000u);
}

}  // namespace
