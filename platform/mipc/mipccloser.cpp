#include "platform/mipc/mipccloser.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// More descriptors than a process is usually allowed to hold open: every
// queued one is still open, so the queue fills only when the process has
// raised its limit and that many closes wait behind a lingering one.
constexpr size_t CLOSE_QUEUE_MAX = 4096;

struct Closer {
    std::mutex lock;
    std::condition_variable queued;
    std::condition_variable room;
    int fds[CLOSE_QUEUE_MAX];
    size_t first = 0;
    size_t count = 0;
    // False in a child made by fork: only the forking thread lives on there,
    // and the queue would fill for ever behind a thread that is gone.
    std::atomic<bool> threadRuns{false};
};

std::mutex startLock;
// Made once and never freed: the detached thread uses it until the end.
std::atomic<Closer*> running{nullptr};
bool forkHandled = false;

// The queue is whole across a fork (no thread is halfway through it), and
// the child starts with its own locks free and a thread to be made anew.
void beforeFork()
{
    startLock.lock();
    if (Closer* closer = running.load()) {
        closer->lock.lock();
    }
}

void afterForkInParent()
{
    if (Closer* closer = running.load()) {
        closer->lock.unlock();
    }
    startLock.unlock();
}

void afterForkInChild()
{
    if (Closer* closer = running.load()) {
        // Waiters of the parent's threads may be recorded in them.
        new (&closer->lock) std::mutex;
        new (&closer->queued) std::condition_variable;
        new (&closer->room) std::condition_variable;
        closer->threadRuns.store(false);
    }
    new (&startLock) std::mutex;
}

void* closeQueued(void* state)
{
    Closer* closer = static_cast<Closer*>(state);
    for (;;) {
        int fd;
        {
            std::unique_lock<std::mutex> hold(closer->lock);
            closer->queued.wait(hold, [closer] { return closer->count > 0; });
            fd = closer->fds[closer->first];
            closer->first = (closer->first + 1) % CLOSE_QUEUE_MAX;
            --closer->count;
        }
        closer->room.notify_one();
        close(fd);
    }
}

}  // namespace

bool mipcCloserStart()
{
    std::lock_guard<std::mutex> hold(startLock);
    Closer* closer = running.load();
    if (closer != nullptr && closer->threadRuns.load()) {
        return true;
    }
    const bool made = closer == nullptr;
    if (made) {
        closer = new (std::nothrow) Closer;
        if (closer == nullptr) {
            return false;
        }
    }
    if (!forkHandled) {
        if (pthread_atfork(beforeFork, afterForkInParent, afterForkInChild) != 0) {
            if (made) {
                delete closer;
            }
            return false;
        }
        forkHandled = true;
    }
    // Signals are the program's: the closer never takes one meant for a
    // thread that waits for it.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, closeQueued, closer) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started) {
        if (made) {
            delete closer;
        }
        return false;
    }
    closer->threadRuns.store(true);
    running.store(closer);
    return true;
}

void mipcCloseLater(int fd)
{
    Closer* closer = running.load();
    if (closer == nullptr || (!closer->threadRuns.load() && !mipcCloserStart())) {
        close(fd);
        return;
    }
    {
        std::unique_lock<std::mutex> hold(closer->lock);
        closer->room.wait(hold, [closer] { return closer->count < CLOSE_QUEUE_MAX; });
        closer->fds[(closer->first + closer->count) % CLOSE_QUEUE_MAX] = fd;
        ++closer->count;
    }
    closer->queued.notify_one();
}
