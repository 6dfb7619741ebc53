#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACODIGITTIMER_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACODIGITTIMER_H

#include <cstdint>

#include "core/kernel/zntimer.h"

// The two digit timers of a termination, used alternately: restarting
// switches to the other one, so an expiry already on its way from the
// replaced timer is recognised and ignored. All run under the termination
// lock.

struct ZnMegacoTerm;

void znMegacoTermDigitTimerInit(ZnMegacoTerm* term);
void znMegacoTermDigitTimerStopAll(ZnMegacoTerm* term);
// The current timer with the current digit map's T; collection active.
void znMegacoTermDigitTimerStart(ZnMegacoTerm* term);
// Stops the current one, switches, starts the other with ms.
void znMegacoTermDigitTimerRestart(ZnMegacoTerm* term, uint32_t ms);
void znMegacoTermDigitTimerRearm(ZnMegacoTerm* term, uint32_t ms);
void znMegacoTermDigitTimerSwitch(ZnMegacoTerm* term);
// When collection is active: stop, switch, inactive.
void znMegacoTermStopDigitMap(ZnMegacoTerm* term);
// Callback of both timers (datum: the termination).
void znMegacoTermDigitTimerExpire(ZnTimer* timer, void* data);

#endif
