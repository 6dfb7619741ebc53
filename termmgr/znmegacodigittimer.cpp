/*
 * Arms, replaces and cancels a termination's digit timer, and switches digit collection on or off,
 * each step under the termination lock. arm cancels the running timer before starting another, so
 * digitTimer holds at most the record of the latest one. On expiry that record is cleared and,
 * while collection is still active, the digit map is finished. Timer values from the digit map are
 * multiplied by 1000 into the milliseconds arm takes.
 */
#include "termmgr/znmegacodigittimer.h"

#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacolongtimer.h"
#include "termmgr/znmegacoterm.h"

namespace {

// On the timer thread, under the termination lock: a cancelled timer, the
// replaced one too, never gets here.
void digitTimerExpired(ZnMegacoLongTimer*, void* datum)
{
    auto* term = static_cast<ZnMegacoTerm*>(datum);
    // The record goes with this expiry.
    term->digitTimer = nullptr;
    // Collection may have been stopped since the timer was armed; only an active map is finished.
    if (term->digitMapActive) {
        znMegacoTermFinishDigitMap(term);
    }
}

void arm(ZnMegacoTerm* term, uint32_t ms)
{
    znMegacoLongTimerCancel(term->digitTimer);
    term->digitTimer = znMegacoLongTimerStart(term->allocator, ms, term, digitTimerExpired, &term->lock);
}

} // namespace

void znMegacoTermDigitTimerStop(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    znMegacoLongTimerCancel(term->digitTimer);
    term->digitTimer = nullptr;
}

void znMegacoTermDigitTimerStart(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    arm(term, znMegacoDigitMapGetStartTimer(&term->digitMap) * 1000);
    term->digitMapActive = 1;
}

void znMegacoTermDigitTimerRestart(ZnMegacoTerm* term, uint32_t ms)
{
    ZnMutexLock lock(&term->lock);
    arm(term, ms);
}

void znMegacoTermStopDigitMap(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    // The timer record is dropped before the flag, so no later expiry finishes this map.
    znMegacoTermDigitTimerStop(term);
    term->digitMapActive = 0;
}

void znMegacoTermResumeDigitMap(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    // No digits yet: the map's start timer applies, as for a fresh collection.
    if (znStringLength(term->dialString) == 0) {
        znMegacoTermDigitTimerStart(term);
        return;
    }
    uint32_t timer = 0;
    // Only the timer the map asks for after these digits is used here; the match result itself is
    // ignored.
    znMegacoDigitMapMatch(&term->digitMap, term->dialString, &timer);
    arm(term, timer * 1000);
    term->digitMapActive = 1;
}
