#include "termmgr/znmegacolongtimer.h"

namespace {

void release(ZnMegacoLongTimer* timer)
{
    znTimerStop(&timer->timer);
    znAllocDeallocate(timer->allocator, sizeof(ZnMegacoLongTimer), timer);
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
        timer->active.store(0);
        stopped = znTimerStop(&timer->timer);
    } else {
        timer->active.store(0);
        stopped = znTimerStop(&timer->timer);
    }
    // Stopped while armed: no expiry will come to free the record, so it goes
    // now. Otherwise the expiry is on its way and frees it.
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
