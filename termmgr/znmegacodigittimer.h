#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACODIGITTIMER_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACODIGITTIMER_H

#include <cstdint>

// The digit timer of a termination: a long timer that runs under the
// termination lock, its record apart from the termination, so an expiry on
// its way as the termination goes finds it cancelled and leaves the freed
// line alone (the destructor waits for it on the lock). Restarting cancels
// the running one and starts another: an expiry of the replaced one already
// on its way is ignored. All run under the termination lock.

struct ZnMegacoTerm;

void znMegacoTermDigitTimerStop(ZnMegacoTerm* term);
// With the current digit map's T; collection active.
void znMegacoTermDigitTimerStart(ZnMegacoTerm* term);
// Replaces the running one with one of ms.
void znMegacoTermDigitTimerRestart(ZnMegacoTerm* term, uint32_t ms);
// Stops the timer; collection inactive.
void znMegacoTermStopDigitMap(ZnMegacoTerm* term);
// Collection active again from the digits it has (a refused command had
// stopped it), its timer started anew as those digits ask: T before any.
void znMegacoTermResumeDigitMap(ZnMegacoTerm* term);

#endif
