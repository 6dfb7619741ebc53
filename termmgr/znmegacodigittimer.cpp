#include "termmgr/znmegacodigittimer.h"

#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacoterm.h"

void znMegacoTermDigitTimerInit(ZnMegacoTerm* term)
{
    znTimerConstruct(&term->digitTimers[0], 0, znMegacoTermDigitTimerExpire, term);
    znTimerConstruct(&term->digitTimers[1], 0, znMegacoTermDigitTimerExpire, term);
    term->currentDigitTimer = 0;
}

void znMegacoTermDigitTimerStopAll(ZnMegacoTerm* term)
{
    znTimerStop(&term->digitTimers[0]);
    znTimerStop(&term->digitTimers[1]);
}

void znMegacoTermDigitTimerStart(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    znTimerReset(&term->digitTimers[term->currentDigitTimer], znMegacoDigitMapGetStartTimer(&term->digitMap) * 1000);
    term->digitMapActive = 1;
}

void znMegacoTermDigitTimerRestart(ZnMegacoTerm* term, uint32_t ms)
{
    ZnMutexLock lock(&term->lock);
    znTimerStop(&term->digitTimers[term->currentDigitTimer]);
    term->currentDigitTimer ^= 1;
    znTimerReset(&term->digitTimers[term->currentDigitTimer], ms);
}

void znMegacoTermDigitTimerRearm(ZnMegacoTerm* term, uint32_t ms)
{
    ZnMutexLock lock(&term->lock);
    znTimerReset(&term->digitTimers[term->currentDigitTimer], ms);
}

void znMegacoTermDigitTimerSwitch(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    znTimerStop(&term->digitTimers[term->currentDigitTimer]);
    term->currentDigitTimer ^= 1;
}

void znMegacoTermStopDigitMap(ZnMegacoTerm* term)
{
    ZnMutexLock lock(&term->lock);
    if (term->digitMapActive) {
        znMegacoTermDigitTimerSwitch(term);
        term->digitMapActive = 0;
    }
}

void znMegacoTermDigitTimerExpire(ZnTimer* timer, void* data)
{
    auto* term = static_cast<ZnMegacoTerm*>(data);
    ZnMutexLock lock(&term->lock);
    // An expiry of the timer that was just replaced is on its way anyway.
    if (timer != &term->digitTimers[term->currentDigitTimer] || !term->digitMapActive) {
        return;
    }
    znMegacoTermFinishDigitMap(term);
}
