#include "platform/mipc/mipccloser.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// More descriptors than a process is usually allowed to hold open: every
// queued one is still open, so the queue fills only when no thread can be
// made for the closes that wait behind lingering ones.
constexpr size_t CLOSE_QUEUE_MAX = 4096;

// A close that has not ended in this long may linger: a close queued then,
// with no closer waiting, gets a closer of its own. Quick closes in a burst
// never make threads.
constexpr std::chrono::milliseconds STUCK_AFTER{10};

// A closer does nothing but close: a small stack, so the threads of many
// closes that linger at once cost little room.
constexpr size_t CLOSER_STACK_SIZE = 128 * 1024;

struct Closer {
    std::mutex lock;
    std::condition_variable queued;
    std::condition_variable room;
    // Signalled when a closer waits for work.
    std::condition_variable ready;
    int fds[CLOSE_QUEUE_MAX];
    size_t first = 0;
    size_t count = 0;
    // Closer threads waiting for a close; the others are inside one, which
    // may linger.
    size_t idle = 0;
    // When a closer last took up or ended a close.
    std::chrono::steady_clock::time_point lastProgress;
};

std::mutex startLock;
// Made once and never freed: the detached threads use it until the end.
std::atomic<Closer*> running{nullptr};
bool forkHandled = false;

void* closeQueued(void* state)
{
    Closer* closer = static_cast<Closer*>(state);
    std::unique_lock<std::mutex> hold(closer->lock);
    for (;;) {
        if (closer->count == 0) {
            // One waiting closer is enough: one back from a close that
            // lingered, while another waits, ends.
            if (closer->idle > 0) {
                return nullptr;
            }
            ++closer->idle;
            closer->ready.notify_all();
            closer->queued.wait(hold, [closer] { return closer->count > 0; });
            --closer->idle;
        }
        const int fd = closer->fds[closer->first];
        closer->first = (closer->first + 1) % CLOSE_QUEUE_MAX;
        --closer->count;
        closer->lastProgress = std::chrono::steady_clock::now();
        hold.unlock();
        closer->room.notify_one();
        close(fd);
        hold.lock();
        closer->lastProgress = std::chrono::steady_clock::now();
    }
}

// Signals are the program's: a closer never takes one meant for a thread
// that waits for it.
bool startCloser(Closer* closer)
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, CLOSER_STACK_SIZE);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, closeQueued, closer) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

// The queue is whole across a fork (no thread is halfway through it), and
// the child starts with its own locks free and no closer thread: only the
// forking thread lives on there. Its first close makes one.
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
        new (&closer->ready) std::condition_variable;
        closer->idle = 0;
        closer->lastProgress = {};
    }
    new (&startLock) std::mutex;
}

}  // namespace

bool mipcCloserStart()
{
    std::lock_guard<std::mutex> hold(startLock);
    if (running.load() != nullptr) {
        return true;
    }
    if (!forkHandled && pthread_atfork(beforeFork, afterForkInParent, afterForkInChild) != 0) {
        return false;
    }
    forkHandled = true;
    Closer* made = new (std::nothrow) Closer;
    if (made == nullptr || !startCloser(made)) {
        delete made;
        return false;
    }
    // Started for real before anyone may fork: a child made while the thread
    // is still being set up could inherit the locks it holds then.
    {
        std::unique_lock<std::mutex> ready(made->lock);
        made->ready.wait(ready, [made] { return made->idle > 0; });
    }
    running.store(made);
    return true;
}

void mipcCloseLater(int fd)
{
    Closer* closer = running.load();
    if (closer == nullptr) {
        close(fd);
        return;
    }
    bool another = false;
    {
        std::unique_lock<std::mutex> hold(closer->lock);
        closer->room.wait(hold, [closer] { return closer->count < CLOSE_QUEUE_MAX; });
        closer->fds[(closer->first + closer->count) % CLOSE_QUEUE_MAX] = fd;
        ++closer->count;
        // More closes queued than closers waiting, and none ended a close
        // for a while: the busy ones may linger, so one more closer is made
        // (at most one each STUCK_AFTER). Without one the queue waits for
        // the first closer to come back.
        const auto now = std::chrono::steady_clock::now();
        if (closer->count > closer->idle && now - closer->lastProgress >= STUCK_AFTER) {
            closer->lastProgress = now;
            another = true;
        }
    }
    closer->queued.notify_one();
    if (another) {
        startCloser(closer);
    }
}
