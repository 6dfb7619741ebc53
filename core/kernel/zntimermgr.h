#ifndef ZN_CORE_KERNEL_ZNTIMERMGR_H
#define ZN_CORE_KERNEL_ZNTIMERMGR_H

#include <atomic>
#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/znthread.h"
#include "core/kernel/zntimer.h"
#include "core/memory/znalloc.h"
#include "core/util/znptrvector.h"

// Keeps running timers in a min-heap by expiry and runs one thread, "Timer
// Mgr", that wakes once per resolution tick, takes every due timer out of the
// heap under the lock and then calls them outside it, from the latest expiry
// to the earliest. A timer fires at the first tick at or after its expiry.

enum : uint32_t {
    ZN_TIMER_MGR_NO_THREAD = 0,
    ZN_TIMER_MGR_RUNNING = 1,
    ZN_TIMER_MGR_STOPPING = 2,
};

struct ZnTimerMgr {
    // Guards the heap, the counter and every timer's state, position and expiry.
    ZnMutex mutex;
    // Constructed and started on the first arming.
    ZnThread thread;
    // ZnTimer pointers; each timer holds its own index.
    _ZnVectorZnVoidPtr heap;
    std::atomic<uint32_t> threadState;
    uint32_t sequence;
    uint32_t resolution;
};

// NULL when the heap's first 1024 slots cannot be had (nothing is then held).
ZnTimerMgr* znTimerMgrConstruct(ZnTimerMgr* mgr, uint32_t resolutionMs, ZnAlloc* alloc);
// Stops the thread, waiting for its current tick, and frees the heap. Timers
// still in it are left as they are.
void znTimerMgrDestruct(ZnTimerMgr* mgr);
// Arms an idle timer: 1, or 0 for a timer that was ever armed, or when the
// heap cannot grow (the timer stays idle).
int znTimerMgrAdd(ZnTimerMgr* mgr, ZnTimer* timer);
// 1 when the timer was alive and has been taken out (state 2), else 0.
int znTimerMgrRemove(ZnTimerMgr* mgr, ZnTimer* timer);
// Takes the timer out if alive, stores the interval and arms it from any
// state. 1 when it was alive before. When the heap cannot grow the timer stays
// unarmed in state 2.
int znTimerMgrReset(ZnTimerMgr* mgr, ZnTimer* timer, uint64_t intervalNs);
// The timer's index in the heap by a linear search, or -1.
int32_t znTimerMgrPosition(ZnTimerMgr* mgr, ZnTimer* timer);

// The process-wide manager (100 ms tick); NULL while the toolkit is not
// started. Core start-up sets it.
ZnTimerMgr* znTimerMgrDefault();
void znTimerMgrSetDefault(ZnTimerMgr* mgr);

#endif
