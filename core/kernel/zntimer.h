#ifndef ZN_CORE_KERNEL_ZNTIMER_H
#define ZN_CORE_KERNEL_ZNTIMER_H

#include <atomic>
#include <cstdint>

// A one-shot timer record owned by its user: an interval, a callback and a
// data word. A timer manager keeps it while it runs and calls the callback on
// its "Timer Mgr" thread, outside the manager's lock, with the timer already
// out of the heap and in state 2. The callback may re-arm its own timer (reset
// or restart), stop or arm others, and free its own record.
//
// Every timer of a firing batch gets its callback, even one stopped after the
// batch was taken: such a stop returns 0, which tells its caller the callback
// is already coming, so the record must stay valid until then.

struct ZnTimer;
typedef void (*ZnTimerFn)(ZnTimer* timer, void* data);

enum : uint32_t {
    ZN_TIMER_STATE_IDLE = 0,
    ZN_TIMER_STATE_ALIVE = 1,
    ZN_TIMER_STATE_EXPIRED = 2, // fired or stopped
};

constexpr uint32_t ZN_TIMER_NO_POSITION = ~0u;

struct ZnTimer {
    // Set from the manager's counter each time the timer is armed; never 0
    // once armed. Users compare and clear it from their own threads.
    std::atomic<uint32_t> sequenceId;
    // Users read it, and may clear it, from their own threads.
    std::atomic<uint32_t> state;
    uint32_t pos;
    // Due time, nanoseconds of the monotonic clock.
    int64_t expiry;
    uint64_t interval;
    ZnTimerFn callback;
    void* data;
    // Chains the timers of one firing batch.
    ZnTimer* next;
};

// Interval in milliseconds, 0 taken as 1. Allocates nothing.
ZnTimer* znTimerConstruct(ZnTimer* timer, uint32_t intervalMs, ZnTimerFn callback, void* data);

// The same operations on the process-wide manager; each gives 0 while the
// toolkit is not started.
// Arms an idle timer: 1, or 0 for a timer that was ever armed.
int znTimerStart(ZnTimer* timer);
// 1 when the timer was alive and is now stopped, else 0.
int znTimerStop(ZnTimer* timer);
// Stops the timer if alive and arms it with the new interval, which it keeps
// (0 ms: due at the next tick). 1 when it was alive before.
int znTimerReset(ZnTimer* timer, uint32_t intervalMs);
// As reset, with the timer's own interval.
int znTimerRestart(ZnTimer* timer);

#endif
