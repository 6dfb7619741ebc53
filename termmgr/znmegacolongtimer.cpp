#include "termmgr/znmegacolongtimer.h"

namespace {

// An expiry between its first look at a timer and its last touch of the
// timer's mutex. It lives on the expiry's own stack, so nothing of the timer
// record is read once the mutex is let go: a re-armed record may be cancelled
// and freed from then on.
struct UnderWay {
    const ZnMutex* mutex;
    UnderWay* next;
};

// The expiries under way, for the owners of their mutexes to wait for. Taken
// last, after any timer's mutex, and never held while one is taken. Static
// storage with no destructor: the timer thread may use it up to the exit.
pthread_mutex_t underWayLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t underWayDone = PTHREAD_COND_INITIALIZER;
UnderWay* underWay = nullptr;

// True when the timer was active: the expiry is then on the list until
// leave(), and its mutex outlives it. An inactive timer was cancelled, and
// its record is the expiry's alone.
bool enter(ZnMegacoLongTimer* timer, UnderWay* entry)
{
    ZnMutexLock gate(&underWayLock);
    if (!timer->active.load()) {
        return false;
    }
    entry->mutex = timer->mutex;
    entry->next = underWay;
    underWay = entry;
    return true;
}

void leave(UnderWay* entry)
{
    ZnMutexLock gate(&underWayLock);
    for (UnderWay** link = &underWay; *link != nullptr; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            break;
        }
    }
    pthread_cond_broadcast(&underWayDone);
}

bool underWayOn(const ZnMutex* mutex)
{
    for (const UnderWay* entry = underWay; entry != nullptr; entry = entry->next) {
        if (entry->mutex == mutex) {
            return true;
        }
    }
    return false;
}

void release(ZnMegacoLongTimer* timer)
{
    znTimerStop(&timer->timer);
    znAllocDeallocate(timer->allocator, sizeof(ZnMegacoLongTimer), timer);
}

// With the timer's mutex held, on the timer thread. True when the timer is
// armed for its next period and stays its owner's. A period that cannot be
// armed again ends the timer now rather than never: no expiry would come to
// call back and free it.
bool expireLocked(ZnMegacoLongTimer* timer)
{
    if (!timer->active.load()) {
        return false;
    }
    if (timer->periods > 0) {
        --timer->periods;
        znTimerReset(&timer->timer, ZN_MEGACO_LONG_TIMER_PERIOD_MS);
        if (timer->timer.state.load() == ZN_TIMER_STATE_ALIVE) {
            return true;
        }
    }
    timer->active.store(0);
    timer->callback(timer, timer->datum);
    return false;
}

} // namespace

ZnMegacoLongTimer* znMegacoLongTimerStart(ZnAlloc* alloc, uint32_t intervalMs, void* datum,
                                          ZnMegacoLongTimerFn callback, ZnMutex* mutex)
{
    if (mutex == nullptr) {
        return nullptr;
    }
    auto* timer = static_cast<ZnMegacoLongTimer*>(znAllocAllocate(alloc, sizeof(ZnMegacoLongTimer)));
    if (timer == nullptr) {
        return nullptr;
    }
    uint32_t periods = 0;
    uint32_t first = intervalMs;
    if (intervalMs > ZN_MEGACO_LONG_TIMER_PERIOD_MS) {
        periods = intervalMs / ZN_MEGACO_LONG_TIMER_PERIOD_MS;
        first = intervalMs - periods * ZN_MEGACO_LONG_TIMER_PERIOD_MS;
    }
    timer->active.store(1);
    timer->datum = datum;
    timer->callback = callback;
    timer->periods = periods;
    timer->mutex = mutex;
    timer->allocator = alloc;
    znTimerConstruct(&timer->timer, first, znMegacoLongTimerExpire, timer);
    if (!znTimerStart(&timer->timer)) {
        znAllocDeallocate(alloc, sizeof(ZnMegacoLongTimer), timer);
        return nullptr;
    }
    return timer;
}

void znMegacoLongTimerCancel(ZnMegacoLongTimer* timer)
{
    if (timer == nullptr) {
        return;
    }
    {
        ZnMutexLock lock(timer->mutex);
        if (!znTimerStop(&timer->timer)) {
            // An expiry is on its way and frees the record. Cleared under
            // the list's lock, so that expiry is either on the list already
            // (its mutex's owner waits for it) or never touches the mutex.
            // This is the cancel's last touch of the record.
            ZnMutexLock gate(&underWayLock);
            timer->active.store(0);
            return;
        }
    }
    znAllocDeallocate(timer->allocator, sizeof(ZnMegacoLongTimer), timer);
}

void znMegacoLongTimerWaitExpiries(const ZnMutex* mutex)
{
    ZnMutexLock gate(&underWayLock);
    while (underWayOn(mutex)) {
        pthread_cond_wait(&underWayDone, &underWayLock);
    }
}

void znMegacoLongTimerExpire(ZnTimer*, void* data)
{
    auto* timer = static_cast<ZnMegacoLongTimer*>(data);
    UnderWay entry{};
    if (enter(timer, &entry)) {
        bool kept;
        {
            ZnMutexLock lock(timer->mutex);
            kept = expireLocked(timer);
        }
        leave(&entry);
        if (kept) {
            return;
        }
    }
    release(timer);
}
