/*
 * Maps the unit's task, delay and semaphore calls onto POSIX threads and the C++ standard library.
 * A task is a detached pthread; its start record (entry, argument, name) is handed to taskMain on
 * the heap and freed there before the entry runs. A delay multiplies ticks by the tick length,
 * which is read from PLATFORM_OS_TICK_US on every call. A semaphore is a heap record whose free
 * count stays between 0 and max under its mutex. A take waits on the condition variable until the
 * count is positive, and a give raises the count and wakes one waiter.
 */
#include "platform/osal/osal.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#include <pthread.h>

// free is the number of holds still available and is kept between 0 and max; name is only stored.
struct OsSemRec {
    std::mutex lock;
    std::condition_variable freed;
    int free;
    int max;
    std::string name;
};

namespace {

// The unit's stacks are sized for its 32-bit code; host code (and the
// sanitizers) need more, so a task never gets less than this.
constexpr size_t HOST_STACK_MIN = 512 * 1024;
// Linux limits thread names to 16 bytes including the terminator, and pthread_setname_np refuses
// longer ones.
constexpr size_t THREAD_NAME_MAX = 15;

struct TaskStart {
    OsTaskEntry entry;
    void* arg;
    std::string name;
};

// entry and arg are copied out before the record is deleted, so the record is freed even when the
// entry never returns.
void* taskMain(void* raw)
{
    TaskStart* start = static_cast<TaskStart*>(raw);
    pthread_setname_np(pthread_self(), start->name.c_str());
    OsTaskEntry entry = start->entry;
    void* arg = start->arg;
    delete start;
    entry(arg);
    return nullptr;
}

}  // namespace

uint32_t osTickMicroseconds()
{
    // The setting is read on every call, so a test's setenv takes effect at once.
    const char* text = std::getenv("PLATFORM_OS_TICK_US");
    if (text == nullptr || *text == '\0') {
        return 1000;
    }
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // Only whole decimal values from 1 to 1000000 count: "250" gives 250, while "0", "12x" or
    // "2000000" fall back to 1000.
    if (*end != '\0' || value == 0 || value > 1000000) {
        return 1000;
    }
    return static_cast<uint32_t>(value);
}

int osTaskCreate(OsTaskId* task, const char* name, OsTaskEntry entry, void* arg, int, int, int stackSize)
{
    if (task == nullptr || entry == nullptr) {
        return -1;
    }
    // The name is copied, so the caller's buffer may go away after the call returns; a NULL name
    // becomes "".
    TaskStart* start = new (std::nothrow) TaskStart{entry, arg, name != nullptr ? name : ""};
    if (start == nullptr) {
        return -1;
    }
    if (start->name.size() > THREAD_NAME_MAX) {
        start->name.resize(THREAD_NAME_MAX);
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // A stack size of 10240 becomes 524288, and zero or a negative size also gets the minimum.
    size_t stack = std::max(HOST_STACK_MIN, stackSize > 0 ? static_cast<size_t>(stackSize) : 0);
    pthread_attr_setstacksize(&attr, stack);
    pthread_t thread;
    int made = pthread_create(&thread, &attr, taskMain, start);
    pthread_attr_destroy(&attr);
    // On failure taskMain never runs, so the start record is freed here; on success taskMain owns
    // it.
    if (made != 0) {
        delete start;
        return -1;
    }
    *task = static_cast<OsTaskId>(thread);
    return 0;
}

int osTaskDelay(uint32_t ticks)
{
    // The product is taken in 64 bits so it cannot overflow: 1500 ticks at 1000 us gives 1500000
    // us, which is pause {1 s, 500000000 ns}.
    uint64_t us = static_cast<uint64_t>(ticks) * osTickMicroseconds();
    timespec pause = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    // nanosleep stores the time still left in pause, so a call repeated after a signal sleeps only
    // the rest.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    return 0;
}

int osSemCreate(OsSemId* sem, const char* name, int initialCount, int, int maxCount)
{
    if (sem == nullptr || maxCount < 1 || initialCount < 0 || initialCount > maxCount) {
        return -1;
    }
    OsSemRec* made = new (std::nothrow) OsSemRec;
    if (made == nullptr) {
        return -1;
    }
    made->free = initialCount;
    made->max = maxCount;
    made->name = name != nullptr ? name : "";
    *sem = made;
    return 0;
}

int osSemTake(OsSemId sem, int)
{
    if (sem == nullptr) {
        return -1;
    }
    std::unique_lock<std::mutex> hold(sem->lock);
    // The predicate re-checks the count, so a spurious wakeup goes back to waiting.
    sem->freed.wait(hold, [sem] { return sem->free > 0; });
    --sem->free;
    return 0;
}

int osSemGive(OsSemId sem)
{
    if (sem == nullptr) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> hold(sem->lock);
        // A give that would push the count past max is refused; with max 1, a give while nobody
        // holds the semaphore returns -1.
        if (sem->free >= sem->max) {
            return -1;
        }
        ++sem->free;
    }
    // Notifying after the lock is released keeps the woken waiter from blocking at once on the
    // mutex.
    sem->freed.notify_one();
    return 0;
}

int osSemDelete(OsSemId sem)
{
    if (sem == nullptr) {
        return -1;
    }
    delete sem;
    return 0;
}
