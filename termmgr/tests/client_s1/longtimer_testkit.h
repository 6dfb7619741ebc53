#ifndef ZN_MEGACO_TESTS_CLIENT_S1_LONGTIMER_TESTKIT_H
#define ZN_MEGACO_TESTS_CLIENT_S1_LONGTIMER_TESTKIT_H

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/kernel/znmutex.h"
#include "core/kernel/zntimer.h"
#include "termmgr/znmegacolongtimer.h"
#include "testing/deadline.h"

// Runs the next expiry of a long timer now, as the timer thread runs it, for
// a test that will not wait out its interval. find() reads the timer from
// its owner's record (NULL when it has none) and is called under the
// timer's mutex, which guards that record: a timer is never kept across an
// expiry, which may free it. The timer is taken out of the timer manager
// first, so the thread never holds it while the test runs it; when the
// thread holds it already (it fell due), its own expiry is awaited instead:
// that one re-arms the record for its next period or ends the timer, under
// the mutex. False when there is no timer, or that expiry does not come
// within the bound.
template <class Find>
bool expireLongTimer(ZnMutex* mutex, Find find, int boundMs = 10000)
{
    ZnMegacoLongTimer* taken = nullptr;
    {
        ZnMutexLock lock(mutex);
        ZnMegacoLongTimer* timer = find();
        if (timer == nullptr) {
            return false;
        }
        if (znTimerStop(&timer->timer) == 1) {
            taken = timer;
        }
    }
    if (taken != nullptr) {
        // Ours alone now: a cancel meanwhile leaves the freeing to this
        // expiry, as it does to the thread's.
        znMegacoLongTimerExpire(&taken->timer, taken);
        return true;
    }
    zntest::Deadline deadline(boundMs);
    for (;;) {
        {
            ZnMutexLock lock(mutex);
            ZnMegacoLongTimer* timer = find();
            if (timer == nullptr || timer->timer.state.load() == ZN_TIMER_STATE_ALIVE) {
                return true;
            }
        }
        const int wait = deadline.nextWaitMs();
        if (wait <= 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 2)));
    }
}

#endif
