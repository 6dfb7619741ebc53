#ifndef ZN_CORE_KERNEL_ZNTHREAD_H
#define ZN_CORE_KERNEL_ZNTHREAD_H

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>

// A named POSIX thread with an exit semaphore, so any number of threads can
// wait for it, and so code running inside it finds its own object (log records
// carry the thread's name). Threads started any other way are "User Thread".

struct ZnThread;
typedef void (*ZnThreadEntryFn)(ZnThread* thread, void* arg);

constexpr uint32_t ZN_THREAD_NAME_SIZE = 32;

enum : uint32_t {
    ZN_THREAD_STATE_CONSTRUCTED = 0,
    ZN_THREAD_STATE_STARTED = 1,
    ZN_THREAD_STATE_ENDED = 2,
};

struct ZnThread {
    sem_t exitSem;
    // Written by the starter and by the thread itself, read by joiners.
    std::atomic<uint32_t> state;
    std::atomic<pthread_t> id;
    char name[ZN_THREAD_NAME_SIZE];
    uint32_t priority;
    // Recorded only: threads run on the platform's default stack.
    uint32_t stackSize;
    ZnThreadEntryFn entry;
    void* arg;
};

// Keeps at most 31 characters of the name. Creates no thread.
ZnThread* znThreadConstruct(ZnThread* thread, const char* name, uint32_t priority, uint32_t stackSize,
                            ZnThreadEntryFn entry, void* arg);
// Creates the thread when it was never started; otherwise does nothing.
void znThreadStart(ZnThread* thread);
// 0 when called by the thread itself, without waiting; else 1 once the entry
// function has returned (at once for a thread never started).
uint32_t znThreadJoin(ZnThread* thread);
// Joins, then releases the exit semaphore. From inside the thread itself it
// does not wait, and the thread then touches the object no more, so its entry
// function may free it.
void znThreadDestruct(ZnThread* thread);
// The calling thread's object, NULL for a thread not started through ZnThread.
ZnThread* znThreadCurrent();
// The thread's name, "User Thread" for NULL.
const char* znThreadName(const ZnThread* thread);
// Sleeps the whole time, resuming after signals.
void znThreadSleep(uint32_t milliseconds);

#endif
