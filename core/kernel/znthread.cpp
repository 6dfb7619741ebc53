#include "core/kernel/znthread.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/kernel/znlog.h"
#include "core/znassert.h"

namespace {

thread_local ZnThread* currentThread = nullptr;
// Set when a thread destructs its own object: the start routine must not
// touch the object after the entry function returns.
thread_local bool ownObjectDestructed = false;

void semWait(sem_t* sem)
{
    while (sem_wait(sem) != 0 && errno == EINTR) {
    }
}

void* startRoutine(void* argument)
{
    auto* thread = static_cast<ZnThread*>(argument);
    thread->id.store(pthread_self());
    currentThread = thread;
    thread->entry(thread, thread->arg);
    currentThread = nullptr;
    if (ownObjectDestructed) {
        return nullptr;
    }
    thread->state.store(ZN_THREAD_STATE_ENDED);
    sem_post(&thread->exitSem);
    return nullptr;
}

void startThread(ZnThread* thread)
{
    if (thread->state.load() != ZN_THREAD_STATE_CONSTRUCTED) {
        return;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // The priority reaches the attributes; under the default policy and
    // inheritance the platform decides what it does with it.
    sched_param parameters;
    pthread_attr_getschedparam(&attributes, &parameters);
    parameters.sched_priority = static_cast<int>(thread->priority);
    pthread_attr_setschedparam(&attributes, &parameters);
    thread->state.store(ZN_THREAD_STATE_STARTED);
    // Only the thread itself stores its id: once it runs, its entry function
    // may already have freed the object.
    pthread_t id;
    const int r = pthread_create(&id, &attributes, startRoutine, thread);
    ZN_ASSERT_TEXT(r == 0, "r == 0", "znThreadStart_");
    pthread_attr_destroy(&attributes);
}

uint32_t join(ZnThread* thread)
{
    // The object, not the pthread id, tells a self-join: ids of ended threads
    // are reused.
    if (thread == currentThread) {
        return 0;
    }
    if (thread->state.load() == ZN_THREAD_STATE_CONSTRUCTED) {
        return 1;
    }
    // Giving the semaphore back lets every other joiner, and later joins, pass.
    semWait(&thread->exitSem);
    sem_post(&thread->exitSem);
    return 1;
}

} // namespace

ZnThread* znThreadConstruct(ZnThread* thread, const char* name, uint32_t priority, uint32_t stackSize,
                            ZnThreadEntryFn entry, void* arg)
{
    ZnLogTrace trace("znThreadConstruct");
    sem_init(&thread->exitSem, 0, 0);
    thread->state.store(ZN_THREAD_STATE_CONSTRUCTED);
    thread->id.store(pthread_t{});
    std::snprintf(thread->name, sizeof thread->name, "%s", name != nullptr ? name : "");
    thread->priority = priority;
    thread->stackSize = stackSize;
    thread->entry = entry;
    thread->arg = arg;
    return thread;
}

void znThreadStart(ZnThread* thread)
{
    ZnLogTrace trace("znThreadStart");
    startThread(thread);
}

uint32_t znThreadJoin(ZnThread* thread)
{
    ZnLogTrace trace("znThreadJoin");
    return join(thread);
}

void znThreadDestruct(ZnThread* thread)
{
    ZnLogTrace trace("znThreadDestruct");
    if (join(thread) == 0) {
        ownObjectDestructed = true;
    }
    sem_destroy(&thread->exitSem);
}

ZnThread* znThreadCurrent()
{
    return currentThread;
}

const char* znThreadName(const ZnThread* thread)
{
    return thread != nullptr ? thread->name : "User Thread";
}

void znThreadSleep(uint32_t milliseconds)
{
    ZnLogTrace trace("znThreadSleep");
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
