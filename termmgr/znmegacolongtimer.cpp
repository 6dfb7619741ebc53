#include "termmgr/znmegacolongtimer.h"

namespace {

void release(ZnMegacoLongTimer* timer)
{
    znTimerStop(&timer->timer);
    znAllocDeallocate(timer->allocator, sizeof(ZnMegacoLongTimer), timer);
}

// 1 when the timer was still armed (no expiry will come for it). Otherwise
// an expiry is on its way and, once it finds the timer inactive, frees the
// record without waiting for the mutex: clearing active is the last touch.
int disarm(ZnMegacoLongTimer* timer)
{
    if (znTimerStop(&timer->timer)) {
        return 1;
    }
    timer->active.store(0);
    return 0;
}

} // namespace

ZnMegacoLongTimer* znMegacoLongTimerStart(ZnAlloc* alloc, uint32_t intervalMs, void* datum,
                                          ZnMegacoLongTimerFn callback, ZnMutex* mutex)
{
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
    int stopped;
    if (timer->mutex != nullptr) {
        ZnMutexLock lock(timer->mutex);
        stopped = disarm(timer);
    } else {
        stopped = disarm(timer);
    }
    if (stopped) {
        znAllocDeallocate(timer->allocator, sizeof(ZnMegacoLongTimer), timer);
    }
}

void znMegacoLongTimerExpire(ZnTimer*, void* data)
{
    auto* timer = static_cast<ZnMegacoLongTimer*>(data);
    if (timer->active.load()) {
        ZnMutex* mutex = timer->mutex;
        if (mutex != nullptr) {
            pthread_mutex_lock(mutex);
        }
        if (timer->active.load()) {
            if (timer->periods > 0) {
                --timer->periods;
                znTimerReset(&timer->timer, ZN_MEGACO_LONG_TIMER_PERIOD_MS);
                if (mutex != nullptr) {
                    pthread_mutex_unlock(mutex);
                }
                return;
            }
            timer->active.store(0);
            timer->callback(timer, timer->datum);
        }
        if (mutex != nullptr) {
            pthread_mutex_unlock(mutex);
        }
    }
    release(timer);
}
