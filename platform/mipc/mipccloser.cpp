#include "platform/mipc/mipccloser.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Room for the backlog, all that one request may bring (253 descriptors)
// and the reply channels its answerers let go of: the queue fills only when
// no thread can be made for the closes that wait behind lingering ones.
constexpr size_t CLOSE_QUEUE_MAX = 512;

// A close that has not ended in this long may linger: closes queued behind
// it, with no closer waiting, get a closer of their own. Quick closes in a
// burst never make threads.
constexpr std::chrono::milliseconds STUCK_AFTER{10};

// The most closers made at once for the closes waiting behind ones that may
// linger. A try makes one, and each try that finds every closer still stuck
// twice as many as the last, until the queue is empty again: a request's
// worth of lingering descriptors holds the endpoint about a dozen
// STUCK_AFTER, and a closer that was only slow to come back (on a busy
// processor) costs a few threads.
constexpr size_t CLOSERS_AT_ONCE = 32;

// A closer does nothing but close: a small stack, so the threads of many
// closes that linger at once cost little room.
constexpr size_t CLOSER_STACK_SIZE = 128 * 1024;

using Clock = std::chrono::steady_clock;

struct Closer {
    std::mutex lock;
    // Signalled when a close is queued, for the closers that wait.
    std::condition_variable queued;
    // Signalled when the queue shrinks to the backlog or below, or leaves
    // room in a full queue.
    std::condition_variable room;
    // Signalled when closes wait while every closer is inside one, for the
    // watcher, and when the watcher is ready.
    std::condition_variable stalled;
    int fds[CLOSE_QUEUE_MAX];
    size_t first = 0;
    size_t count = 0;
    // Closer threads waiting for a close; the others are inside one, which
    // may linger.
    size_t idle = 0;
    // Closer threads made that have not come to the queue yet.
    size_t starting = 0;
    // The watcher runs: not in a child made by fork until its first close.
    bool watching = false;
    // The watcher has taken the lock once: it is set up.
    bool watcherStarted = false;
    // The watcher's last try to make closers fell short: the closes that
    // wait may all linger, so the endpoint goes on taking requests while
    // the queue has room rather than wait for a linger to end.
    bool closersShort = false;
    // The watcher waits with no deadline: only a signal wakes it.
    bool watcherAsleep = false;
    // Closers the watcher's next try makes at most.
    size_t batch = 1;
    // When a closer last took up a close, or the watcher last tried to make
    // a closer: nothing is judged stuck before STUCK_AFTER from then.
    Clock::time_point lastTaken;
};

std::mutex startLock;
// Made once and never freed: the detached threads use it until the end.
std::atomic<Closer*> running{nullptr};
bool forkHandled = false;

void* closeQueued(void* state)
{
    Closer* closer = static_cast<Closer*>(state);
    std::unique_lock<std::mutex> hold(closer->lock);
    --closer->starting;
    for (;;) {
        if (closer->count == 0) {
            // One waiting closer is enough: one back from a close that
            // lingered, while another waits, ends.
            if (closer->idle > 0) {
                return nullptr;
            }
            ++closer->idle;
            closer->queued.wait(hold, [closer] { return closer->count > 0; });
            --closer->idle;
        }
        const int fd = closer->fds[closer->first];
        closer->first = (closer->first + 1) % CLOSE_QUEUE_MAX;
        --closer->count;
        closer->lastTaken = Clock::now();
        if (closer->count <= CLOSE_BACKLOG_MAX) {
            closer->closersShort = false;
        }
        // Every close taken up, none left behind a stuck one: the next stall
        // starts again from one closer. (Not at the backlog: the endpoint
        // fills the queue up to it again, so lingering closes that come one a
        // request would get a closer a try.)
        if (closer->count == 0) {
            closer->batch = 1;
        }
        const bool roomMade = closer->count <= CLOSE_BACKLOG_MAX || closer->count == CLOSE_QUEUE_MAX - 1;
        const bool behind = closer->count > 0 && closer->idle == 0 && closer->watcherAsleep;
        hold.unlock();
        if (roomMade) {
            closer->room.notify_all();
        }
        if (behind) {
            closer->stalled.notify_all();
        }
        close(fd);
        hold.lock();
    }
}

// Signals are the program's: a thread of ours never takes one meant for a
// thread that waits for it.
bool startThread(void* (*body)(void*), Closer* closer)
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
    const bool started = pthread_create(&thread, &attr, body, closer) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

// Makes the closer threads: one when closes wait and no closer does, and
// more (a batch, see CLOSERS_AT_ONCE) each time closes wait while every
// closer has been inside its close for STUCK_AFTER (all of them may
// linger). It watches from a thread of its own, since the threads that
// queue closes may be idle by then.
void* watchCloses(void* state)
{
    Closer* closer = static_cast<Closer*>(state);
    std::unique_lock<std::mutex> hold(closer->lock);
    closer->watcherStarted = true;
    closer->stalled.notify_all();
    for (;;) {
        if (closer->count == 0 || closer->idle > 0 || closer->starting > 0) {
            closer->watcherAsleep = true;
            closer->stalled.wait(hold);
            closer->watcherAsleep = false;
            continue;
        }
        const Clock::time_point due = closer->lastTaken + STUCK_AFTER;
        if (Clock::now() < due) {
            closer->stalled.wait_until(hold, due);
            continue;
        }
        // Closers that cannot be made now are tried again STUCK_AFTER later.
        closer->lastTaken = Clock::now();
        const size_t wanted = std::min(closer->count, closer->batch);
        closer->batch = std::min(closer->batch * 2, CLOSERS_AT_ONCE);
        closer->starting += wanted;
        hold.unlock();
        size_t made = 0;
        while (made < wanted && startThread(closeQueued, closer)) {
            ++made;
        }
        hold.lock();
        closer->starting -= wanted - made;
        closer->closersShort = made < wanted;
        if (closer->closersShort) {
            closer->room.notify_all();
        }
    }
}

// Starts the watcher and waits until it has taken the queue's lock: a
// child made while the thread is still being set up could inherit the locks
// it holds then. False when it cannot be made.
bool startWatching(Closer* closer, std::unique_lock<std::mutex>& hold)
{
    if (closer->watching) {
        return true;
    }
    if (!startThread(watchCloses, closer)) {
        return false;
    }
    closer->watching = true;
    closer->stalled.wait(hold, [closer] { return closer->watcherStarted; });
    return true;
}

// The queue is whole across a fork (no thread is halfway through it), and
// the child starts with its own locks free and none of the threads: only
// the forking thread lives on there. Its first close starts them.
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
        new (&closer->stalled) std::condition_variable;
        closer->idle = 0;
        closer->starting = 0;
        closer->watching = false;
        closer->watcherStarted = false;
        closer->watcherAsleep = false;
        closer->closersShort = false;
        closer->batch = 1;
        closer->lastTaken = {};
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
    if (made == nullptr) {
        return false;
    }
    bool watching;
    {
        std::unique_lock<std::mutex> queue(made->lock);
        watching = startWatching(made, queue);
    }
    if (!watching) {
        delete made;
        return false;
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
    bool wake = false;
    {
        std::unique_lock<std::mutex> hold(closer->lock);
        if (!startWatching(closer, hold)) {
            hold.unlock();
            close(fd);
            return;
        }
        closer->room.wait(hold, [closer] { return closer->count < CLOSE_QUEUE_MAX; });
        closer->fds[(closer->first + closer->count) % CLOSE_QUEUE_MAX] = fd;
        ++closer->count;
        wake = closer->idle == 0 && closer->starting == 0 && closer->watcherAsleep;
    }
    closer->queued.notify_one();
    if (wake) {
        closer->stalled.notify_all();
    }
}

void mipcCloserWaitRoom()
{
    Closer* closer = running.load();
    if (closer == nullptr) {
        return;
    }
    std::unique_lock<std::mutex> hold(closer->lock);
    if (closer->count > CLOSE_BACKLOG_MAX && startWatching(closer, hold)) {
        closer->room.wait(hold, [closer] { return closer->count <= CLOSE_BACKLOG_MAX || closer->closersShort; });
    }
}
