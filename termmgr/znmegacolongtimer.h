#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOLONGTIMER_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOLONGTIMER_H

#include <atomic>
#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/zntimer.h"
#include "core/memory/znalloc.h"

// A one-shot timer for intervals beyond what one toolkit timer should carry:
// up to 30 s it is one timer; longer, a first part and then whole 30 s
// periods. It frees itself at its last expiry, or at the cancel when that
// disarms it before an expiry is on its way; its owner must not touch it once
// cancelled. Its mutex guards it and is taken by its expiry: before the
// mutex is destroyed, its owner cancels every timer it guards and then waits
// for the expiries already under way (znMegacoLongTimerWaitExpiries).

struct ZnMegacoLongTimer;
// Runs on the timer thread under the timer's mutex.
typedef void (*ZnMegacoLongTimerFn)(ZnMegacoLongTimer* timer, void* datum);

constexpr uint32_t ZN_MEGACO_LONG_TIMER_PERIOD_MS = 30000;

struct ZnMegacoLongTimer {
    ZnTimer timer;
    std::atomic<uint32_t> active;
    void* datum;
    ZnMegacoLongTimerFn callback;
    uint32_t periods;
    ZnMutex* mutex;
    ZnAlloc* allocator;
};

// NULL when the record cannot be allocated, the timer not armed or no mutex
// is given.
ZnMegacoLongTimer* znMegacoLongTimerStart(ZnAlloc* alloc, uint32_t intervalMs, void* datum,
                                          ZnMegacoLongTimerFn callback, ZnMutex* mutex);
// Disarms under the mutex; the memory goes at once, or with the expiry
// already on its way.
void znMegacoLongTimerCancel(ZnMegacoLongTimer* timer);
// Returns once no expiry of a timer guarded by mutex is under way: one that
// found its timer armed may still be waiting for the mutex, or be inside it.
// The caller must not hold mutex, and must have cancelled every timer that
// it guards, so none starts after the return.
void znMegacoLongTimerWaitExpiries(const ZnMutex* mutex);
// The expiry procedure (the toolkit timer's callback).
void znMegacoLongTimerExpire(ZnTimer* timer, void* data);

#endif
