#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACODIGITMAP_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACODIGITMAP_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"
#include "core/util/znvector.h"

// H.248 digit maps as objects, and the matcher that tells after every dialled
// event whether the collected characters match none, part or all of a map.

// One position of a digit string (plain data).
struct ZnMegacoDigitPosition {
    uint32_t events;       // one bit per event character; 0 = timer or "Z" only
    uint32_t repeat;       // followed by "." (zero or more occurrences)
    uint32_t longDuration; // the "Z" modifier
    uint32_t timer;        // 0 none, 1 short timer S, 2 long timer L
};

ZnMegacoDigitPosition* znMegacoDigitPositionConstruct(ZnMegacoDigitPosition* p);
void znMegacoDigitPositionAddEvents(ZnMegacoDigitPosition* p, char c1, char c2);
uint32_t znMegacoDigitPositionEventBit(char c);
void znMegacoDigitPositionSetRepeat(ZnMegacoDigitPosition* p, uint32_t repeat);
void znMegacoDigitPositionSetLongDuration(ZnMegacoDigitPosition* p, uint32_t longDuration);
void znMegacoDigitPositionSetTimer(ZnMegacoDigitPosition* p, uint32_t designator);
uint32_t znMegacoDigitPositionGetEvents(const ZnMegacoDigitPosition* p);
uint32_t znMegacoDigitPositionIsRepeat(const ZnMegacoDigitPosition* p);
uint32_t znMegacoDigitPositionGetTimer(const ZnMegacoDigitPosition* p);
int znMegacoDigitPositionHasEvent(const ZnMegacoDigitPosition* p, char c);

ZN_VECTOR_DECLARE(ZnMegacoDigitPosition, ZnMegacoDigitPosition, ZnPlainOps<ZnMegacoDigitPosition>)

// One alternative of a digit map.
struct ZnMegacoDigitString {
    _ZnVectorZnMegacoDigitPosition positions;
};

ZnMegacoDigitString* znMegacoDigitStringConstruct(ZnMegacoDigitString* s);
ZnMegacoDigitString* znMegacoDigitStringConstructA(ZnMegacoDigitString* s, ZnAlloc* alloc);
ZnMegacoDigitString* znMegacoDigitStringConstructCopy(ZnMegacoDigitString* s, const ZnMegacoDigitString* src,
                                                      ZnAlloc* alloc);
void znMegacoDigitStringDestruct(ZnMegacoDigitString* s);
ZnMegacoDigitString* znMegacoDigitStringCopy(ZnMegacoDigitString* s, const ZnMegacoDigitString* src);
void znMegacoDigitStringAddPosition(ZnMegacoDigitString* s, const ZnMegacoDigitPosition* position);
void znMegacoDigitStringClear(ZnMegacoDigitString* s);
uint32_t znMegacoDigitStringGetSize(const ZnMegacoDigitString* s);
ZnMegacoDigitPosition* znMegacoDigitStringGetPosition(const ZnMegacoDigitString* s, uint32_t i);

// Results: 0 no match, 1 a proper prefix, 2 full but the last remaining
// position is a repeat, 3 full, 4 full by skipping a repeat position at the
// character "f". Matches a NUL-terminated dialled text against the whole alternative; the
// timer designator of the last visited position that has one is stored in
// *timerOut (left alone when none was visited).
int znMegacoDigitStringMatch(const ZnMegacoDigitString* s, const char* dialled, uint32_t* timerOut);
int znMegacoDigitStringMatchFrom(const ZnMegacoDigitPosition* position, const ZnMegacoDigitPosition* end,
                                 const char* text, const char* textEnd, uint32_t* timerOut);

struct ZnMegacoDigitStringOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoDigitString* slot, const ZnMegacoDigitString* source, ZnAlloc* alloc)
    {
        return znMegacoDigitStringConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoDigitString* s) { znMegacoDigitStringDestruct(s); }
};

ZN_VECTOR_DECLARE(ZnMegacoDigitString, ZnMegacoDigitString, ZnMegacoDigitStringOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoDigitString)

// A digit map: alternatives and the timers T, S and L in seconds.
struct ZnMegacoDigitMap {
    _ZnVectorZnMegacoDigitString strings;
    uint32_t startTimer;
    uint32_t shortTimer;
    uint32_t longTimer;
    uint32_t givenTimers; // 1 T, 2 S, 4 L: timers a peer wrote, even with the default value
};

ZnMegacoDigitMap* znMegacoDigitMapConstruct(ZnMegacoDigitMap* m);
ZnMegacoDigitMap* znMegacoDigitMapConstructA(ZnMegacoDigitMap* m, ZnAlloc* alloc);
ZnMegacoDigitMap* znMegacoDigitMapConstructCopy(ZnMegacoDigitMap* m, const ZnMegacoDigitMap* src, ZnAlloc* alloc);
void znMegacoDigitMapDestruct(ZnMegacoDigitMap* m);
ZnMegacoDigitMap* znMegacoDigitMapCopy(ZnMegacoDigitMap* m, const ZnMegacoDigitMap* src);
void znMegacoDigitMapAddString(ZnMegacoDigitMap* m, const ZnMegacoDigitString* s);
void znMegacoDigitMapClear(ZnMegacoDigitMap* m);
uint32_t znMegacoDigitMapGetSize(const ZnMegacoDigitMap* m);
ZnMegacoDigitString* znMegacoDigitMapGetString(const ZnMegacoDigitMap* m, uint32_t i);
void znMegacoDigitMapSetStartTimer(ZnMegacoDigitMap* m, uint32_t seconds);
void znMegacoDigitMapSetShortTimer(ZnMegacoDigitMap* m, uint32_t seconds);
void znMegacoDigitMapSetLongTimer(ZnMegacoDigitMap* m, uint32_t seconds);
uint32_t znMegacoDigitMapGetStartTimer(const ZnMegacoDigitMap* m);
uint32_t znMegacoDigitMapGetShortTimer(const ZnMegacoDigitMap* m);
uint32_t znMegacoDigitMapGetLongTimer(const ZnMegacoDigitMap* m);
// Marks timers as given (1 T, 2 S, 4 L): the encoder writes them even when
// they hold the default.
void znMegacoDigitMapMarkTimersGiven(ZnMegacoDigitMap* m, uint32_t timers);
uint32_t znMegacoDigitMapGetGivenTimers(const ZnMegacoDigitMap* m);
// 0 no match, 1 partial, 2 ambiguous (a full match more digits could still
// extend or change), 3 one unique full match. The timer to run (seconds) goes
// to *timerOut: S or L for results 1 and 2, 0 otherwise.
int znMegacoDigitMapMatch(const ZnMegacoDigitMap* m, const char* dialled, uint32_t* timerOut);

// The process-wide S and L that maps constructed from now on take (4 and 16
// seconds until the application sets them from its configuration).
void znMegacoDigitMapSetDefaultShortTimer(uint32_t seconds);
void znMegacoDigitMapSetDefaultLongTimer(uint32_t seconds);

// Digit map descriptor: a name (empty = unnamed) and a map.
struct ZnMegacoDigitMapDescriptor {
    ZnString name;
    ZnMegacoDigitMap digitMap;
};

ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorConstructA(ZnMegacoDigitMapDescriptor* d, ZnAlloc* alloc);
ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorConstructWithMap(ZnMegacoDigitMapDescriptor* d,
                                                                       const char* name, const ZnMegacoDigitMap* map);
ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorConstructWithMapA(ZnMegacoDigitMapDescriptor* d,
                                                                        const char* name, const ZnMegacoDigitMap* map,
                                                                        ZnAlloc* alloc);
ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorConstructCopy(ZnMegacoDigitMapDescriptor* d,
                                                                    const ZnMegacoDigitMapDescriptor* src,
                                                                    ZnAlloc* alloc);
void znMegacoDigitMapDescriptorDestruct(ZnMegacoDigitMapDescriptor* d);
ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorCopy(ZnMegacoDigitMapDescriptor* d,
                                                           const ZnMegacoDigitMapDescriptor* src);
const char* znMegacoDigitMapDescriptorGetName(const ZnMegacoDigitMapDescriptor* d);
ZnMegacoDigitMap* znMegacoDigitMapDescriptorGetDigitMap(const ZnMegacoDigitMapDescriptor* d);
int znMegacoDigitMapDescriptorIsSet(const ZnMegacoDigitMapDescriptor* d);

#endif
