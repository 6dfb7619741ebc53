/*
 * Holds H.248 digit maps as positions, alternatives and whole maps with their timers, and matches
 * dialled text against them. A position keeps its allowed events as a bit set built by
 * znMegacoDigitPositionEventBit, so a range becomes one mask. An alternative is a vector of
 * positions, and a map is a vector of alternatives plus the timers T, S and L.
 * znMegacoDigitMapMatch runs znMegacoDigitStringMatch on each alternative, which fills a
 * dynamic-programming table over positions and characters. It then folds the per-alternative
 * results and timer designators into one verdict and a timer in seconds, while new maps read their
 * timers from process-wide atomics the application may change at any time.
 */
#include "megaco/common/parser/znmegacodigitmap.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include "core/znassert.h"
#include "megaco/common/parser/znmegacomodelalloc.h"

namespace {

// Start, short and long timer that new maps take. The application sets S and
// L from its configuration while other threads may be building maps.
std::atomic<uint32_t> defaultTimers[3] = {16, 4, 16};

} // namespace

// Value-initialisation sets all four fields to zero: no events, no repeat, no long duration, no
// timer.
ZnMegacoDigitPosition* znMegacoDigitPositionConstruct(ZnMegacoDigitPosition* p)
{
    *p = ZnMegacoDigitPosition{};
    return p;
}

// The keys "*" and "#" are the DTMF events E and F; written either way in a
// map or dialled either way, they must match the same key.
uint32_t znMegacoDigitPositionEventBit(char c)
{
    // The cast to unsigned char comes first because std::isdigit on a negative char is undefined.
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) {
        return 1u << (u - '0');
    }
    // Recursing on 'E' and 'F' gives '*' and '#' exactly the bits of those letters, bits 14 and
    // 15.
    if (c == '*') {
        return znMegacoDigitPositionEventBit('E');
    }
    if (c == '#') {
        return znMegacoDigitPositionEventBit('F');
    }
    // Digits take bits 0 to 9, and any other character takes bit 9 plus its low four bits. For
    // example 'A' (0x41) gets bit 10 and 'F' (0x46) bit 15, so 0-9 and A-F form one rising run of
    // bits. Upper and lower case share a bit, as do any two characters with equal low nibble.
    return 1u << (9 + (u & 15));
}

void znMegacoDigitPositionAddEvents(ZnMegacoDigitPosition* p, char c1, char c2)
{
    // The range ends must come in ascending character order.
    ZN_ASSERT_TEXT(static_cast<unsigned char>(c1) <= static_cast<unsigned char>(c2), "c1 <= c2",
                   "znMegacoDigitPositionAddEvents");
    const uint32_t low = znMegacoDigitPositionEventBit(c1);
    const uint32_t high = znMegacoDigitPositionEventBit(c2);
    // Subtracting the low bit from the high bit sets every bit from low up to high, exclusive, and
    // OR-ing high adds the top. For '2' to '5': 32 - 4 = 28 (bits 2-4), OR 32 gives bits 2-5.
    // Equal ends give just that one bit.
    p->events |= (high - low) | high;
}

void znMegacoDigitPositionSetRepeat(ZnMegacoDigitPosition* p, uint32_t repeat)
{
    p->repeat = repeat;
}

void znMegacoDigitPositionSetLongDuration(ZnMegacoDigitPosition* p, uint32_t longDuration)
{
    p->longDuration = longDuration;
}

void znMegacoDigitPositionSetTimer(ZnMegacoDigitPosition* p, uint32_t designator)
{
    p->timer = designator;
}

uint32_t znMegacoDigitPositionGetEvents(const ZnMegacoDigitPosition* p)
{
    return p->events;
}

uint32_t znMegacoDigitPositionIsRepeat(const ZnMegacoDigitPosition* p)
{
    return p->repeat;
}

uint32_t znMegacoDigitPositionGetTimer(const ZnMegacoDigitPosition* p)
{
    return p->timer;
}

int znMegacoDigitPositionHasEvent(const ZnMegacoDigitPosition* p, char c)
{
    // The test goes through the event bit, so '*' and 'E', or 'a' and 'A', count as the same
    // event.
    return (p->events & znMegacoDigitPositionEventBit(c)) != 0 ? 1 : 0;
}

ZnMegacoDigitString* znMegacoDigitStringConstruct(ZnMegacoDigitString* s)
{
    return znMegacoDigitStringConstructA(s, &znDefaultAlloc);
}

ZnMegacoDigitString* znMegacoDigitStringConstructA(ZnMegacoDigitString* s, ZnAlloc* alloc)
{
    _ZnVectorZnMegacoDigitPositionConstruct(&s->positions, alloc);
    return s;
}

ZnMegacoDigitString* znMegacoDigitStringConstructCopy(ZnMegacoDigitString* s, const ZnMegacoDigitString* src,
                                                      ZnAlloc* alloc)
{
    znMegacoModelCheckAlloc(_ZnVectorZnMegacoDigitPositionConstructCopy(&s->positions, &src->positions, alloc),
                            "znMegacoDigitStringConstructCopy");
    return s;
}

void znMegacoDigitStringDestruct(ZnMegacoDigitString* s)
{
    _ZnVectorZnMegacoDigitPositionDestruct(&s->positions);
}

ZnMegacoDigitString* znMegacoDigitStringCopy(ZnMegacoDigitString* s, const ZnMegacoDigitString* src)
{
    znMegacoModelCheckAlloc(_ZnVectorZnMegacoDigitPositionCopy(&s->positions, &src->positions),
                            "znMegacoDigitStringCopy");
    return s;
}

void znMegacoDigitStringAddPosition(ZnMegacoDigitString* s, const ZnMegacoDigitPosition* position)
{
    const uint32_t before = s->positions.size;
    _ZnVectorZnMegacoDigitPositionPushBack(&s->positions, position);
    znMegacoModelCheckAppend(&s->positions, before, "znMegacoDigitStringAddPosition");
}

void znMegacoDigitStringClear(ZnMegacoDigitString* s)
{
    _ZnVectorZnMegacoDigitPositionClear(&s->positions);
}

uint32_t znMegacoDigitStringGetSize(const ZnMegacoDigitString* s)
{
    return s->positions.size;
}

ZnMegacoDigitPosition* znMegacoDigitStringGetPosition(const ZnMegacoDigitString* s, uint32_t i)
{
    // The index is not checked: i must be below znMegacoDigitStringGetSize.
    return s->positions.data + i;
}

namespace {

// What matching the positions from i on against the characters from j on
// gives: the result, and the last timer designator that call stores (0 when
// it stores none). Both depend only on (i, j), which is what lets the matcher
// work through the table once instead of branching at every repeat position.
struct Cell {
    // 0 to 4, with the meanings listed for znMegacoDigitStringMatch.
    uint32_t result;
    // Designator 1 (S) or 2 (L), or 0 when the path stores none.
    uint32_t write;
};

// The designator a later position stores beats an earlier one, so the one nearest the end of the
// path wins; 0 never overrides.
uint32_t lastWrite(uint32_t earlier, uint32_t later)
{
    return later != 0 ? later : earlier;
}

// Fills the table one text index at a time, from the end of the text back to
// its start; row[i] holds (i, j) once column j is done. Cell (i, j) needs
// (i + 1, j), (i, j + 1) and (i + 1, j + 1), the last of which is kept aside
// before being overwritten.
Cell matchTable(const ZnMegacoDigitPosition* positions, uint32_t count, const char* text, uint32_t length, Cell* row)
{
    // Base column j = length, with no characters left. Past the last position the match is full
    // (3), and at a final repeat position it is full but extendable (2). Anywhere else more
    // characters are needed (1).
    for (uint32_t i = 0; i <= count; ++i) {
        // No characters left.
        uint32_t result = 1;
        if (i == count) {
            result = 3;
        } else if (positions[i].repeat != 0 && i + 1 == count) {
            result = 2;
        }
        row[i] = Cell{result, 0};
    }
    // The unsigned countdown j-- > 0 visits length - 1 down to 0 and stops without wrapping.
    for (uint32_t j = length; j-- > 0;) {
        const char c = text[j];
        // True when c is not the last character; a 4 carried back through a repeat is demoted
        // under this condition.
        const bool twoOrMoreLeft = length - j >= 2;
        // Saves (count, j + 1) before row[count] is overwritten, because it is the diagonal
        // neighbour for i = count - 1.
        Cell laterNext = row[count];
        row[count] = Cell{0, 0}; // characters left but no positions
        for (uint32_t i = count; i-- > 0;) {
            const ZnMegacoDigitPosition& p = positions[i];
            const Cell stayNext = row[i];   // (i, j + 1)
            const Cell afterNext = laterNext; // (i + 1, j + 1)
            const Cell skip = row[i + 1];     // (i + 1, j)
            Cell cell{0, p.timer};
            // A position with no events consumes no character, so it takes its successor's result
            // and adds its own timer only where the rest stores none.
            if (p.events == 0) {
                cell = Cell{skip.result, lastWrite(p.timer, skip.write)};
            } else if (p.repeat != 0) {
                cell.write = lastWrite(p.timer, skip.write);
                // Skipping this repeat already matches the remaining text fully; a lowercase 'f'
                // at j turns that into 4.
                if (skip.result == 3) {
                    cell.result = c == 'f' ? 4 : 3;
                } else {
                    uint32_t stay = 0;
                    if (znMegacoDigitPositionHasEvent(&p, c)) {
                        stay = stayNext.result;
                        cell.write = lastWrite(cell.write, stayNext.write);
                        if (stay == 4 && twoOrMoreLeft) {
                            // A 4 reached by consuming c and staying on the same repeat is
                            // reported as 3.
                            stay = 3;
                        }
                    }
                    // The larger result wins, ranking 0 < 1 < 2 < 3 < 4. The stay path's timer
                    // replaces the skip path's whenever c is accepted, even if the skip result is
                    // larger.
                    cell.result = std::max(skip.result, stay);
                }
            } else if (znMegacoDigitPositionHasEvent(&p, c)) {
                // A plain position must take c and hand the rest to (i + 1, j + 1); a character
                // outside its events leaves result 0 with this position's timer.
                cell = Cell{afterNext.result, lastWrite(p.timer, afterNext.write)};
            }
            // The old row[i] is (i, j + 1), which the next step, i - 1, uses as its diagonal.
            laterNext = stayNext;
            row[i] = cell;
        }
    }
    // Take positions '1' then '0'-'9' with text "1". The base column is [1, 1, 3]. At j = 0,
    // position 1 accepts '1' and takes 3 from (2, 1), and position 0 accepts it and takes 1 from
    // (1, 1), so the result is 1, a prefix. Text "12" gives 3.
    return row[0];
}

// Rows for up to 255 positions fit in this many stack cells, so they need no allocation.
constexpr uint32_t stackCells = 256;

} // namespace

int znMegacoDigitStringMatchFrom(const ZnMegacoDigitPosition* position, const ZnMegacoDigitPosition* end,
                                 const char* text, const char* textEnd, uint32_t* timerOut)
{
    const auto count = static_cast<uint32_t>(end - position);
    const auto length = static_cast<uint32_t>(textEnd - text);
    Cell onStack[stackCells];
    Cell* row = onStack;
    // The byte count is computed in 64 bits so it cannot wrap. A size above UINT32_MAX leaves row
    // null for the check, since the allocator takes a 32-bit size.
    const uint64_t bytes = (uint64_t{count} + 1) * sizeof(Cell);
    if (count + 1 > stackCells) {
        // Longer alternatives than any dial plan uses take their row from the heap.
        row = bytes <= UINT32_MAX ? static_cast<Cell*>(znAllocAllocate(&znDefaultAlloc, static_cast<uint32_t>(bytes)))
                                  : nullptr;
        znMegacoModelCheckAlloc(row, "znMegacoDigitStringMatchFrom");
    }
    const Cell cell = matchTable(position, count, text, length, row);
    if (row != onStack) {
        // Frees with the same byte count the allocation used.
        znAllocDeallocate(&znDefaultAlloc, static_cast<uint32_t>(bytes), row);
    }
    // *timerOut is written only when the path stored a designator, so the caller's prior value
    // otherwise stays.
    if (cell.write != 0) {
        *timerOut = cell.write;
    }
    return static_cast<int>(cell.result);
}

int znMegacoDigitStringMatch(const ZnMegacoDigitString* s, const char* dialled, uint32_t* timerOut)
{
    const ZnMegacoDigitPosition* begin = s->positions.data;
    // std::strlen bounds the text, so dialled must be NUL-terminated.
    return znMegacoDigitStringMatchFrom(begin, begin + s->positions.size, dialled, dialled + std::strlen(dialled),
                                        timerOut);
}

ZnMegacoDigitMap* znMegacoDigitMapConstruct(ZnMegacoDigitMap* m)
{
    return znMegacoDigitMapConstructA(m, &znDefaultAlloc);
}

ZnMegacoDigitMap* znMegacoDigitMapConstructA(ZnMegacoDigitMap* m, ZnAlloc* alloc)
{
    _ZnVectorZnMegacoDigitStringConstruct(&m->strings, alloc);
    // Relaxed loads suffice since each timer is an independent value; a map built during a change
    // may see either the old or the new value of each.
    m->startTimer = defaultTimers[0].load(std::memory_order_relaxed);
    m->shortTimer = defaultTimers[1].load(std::memory_order_relaxed);
    m->longTimer = defaultTimers[2].load(std::memory_order_relaxed);
    // No timer counts as given until one is marked through znMegacoDigitMapMarkTimersGiven.
    m->givenTimers = 0;
    return m;
}

ZnMegacoDigitMap* znMegacoDigitMapConstructCopy(ZnMegacoDigitMap* m, const ZnMegacoDigitMap* src, ZnAlloc* alloc)
{
    znMegacoModelCheckAlloc(_ZnVectorZnMegacoDigitStringConstructCopy(&m->strings, &src->strings, alloc),
                            "znMegacoDigitMapConstructCopy");
    m->startTimer = src->startTimer;
    m->shortTimer = src->shortTimer;
    m->longTimer = src->longTimer;
    m->givenTimers = src->givenTimers;
    return m;
}

void znMegacoDigitMapDestruct(ZnMegacoDigitMap* m)
{
    _ZnVectorZnMegacoDigitStringDestruct(&m->strings);
}

ZnMegacoDigitMap* znMegacoDigitMapCopy(ZnMegacoDigitMap* m, const ZnMegacoDigitMap* src)
{
    znMegacoModelCheckAlloc(_ZnVectorZnMegacoDigitStringCopy(&m->strings, &src->strings), "znMegacoDigitMapCopy");
    m->startTimer = src->startTimer;
    m->shortTimer = src->shortTimer;
    m->longTimer = src->longTimer;
    m->givenTimers = src->givenTimers;
    return m;
}

void znMegacoDigitMapAddString(ZnMegacoDigitMap* m, const ZnMegacoDigitString* s)
{
    const uint32_t before = m->strings.size;
    _ZnVectorZnMegacoDigitStringPushBack(&m->strings, s);
    znMegacoModelCheckAppend(&m->strings, before, "znMegacoDigitMapAddString");
}

void znMegacoDigitMapClear(ZnMegacoDigitMap* m)
{
    _ZnVectorZnMegacoDigitStringClear(&m->strings);
}

uint32_t znMegacoDigitMapGetSize(const ZnMegacoDigitMap* m)
{
    return m->strings.size;
}

ZnMegacoDigitString* znMegacoDigitMapGetString(const ZnMegacoDigitMap* m, uint32_t i)
{
    return m->strings.data + i;
}

void znMegacoDigitMapSetStartTimer(ZnMegacoDigitMap* m, uint32_t seconds)
{
    m->startTimer = seconds;
}

void znMegacoDigitMapSetShortTimer(ZnMegacoDigitMap* m, uint32_t seconds)
{
    m->shortTimer = seconds;
}

void znMegacoDigitMapSetLongTimer(ZnMegacoDigitMap* m, uint32_t seconds)
{
    m->longTimer = seconds;
}

uint32_t znMegacoDigitMapGetStartTimer(const ZnMegacoDigitMap* m)
{
    return m->startTimer;
}

uint32_t znMegacoDigitMapGetShortTimer(const ZnMegacoDigitMap* m)
{
    return m->shortTimer;
}

uint32_t znMegacoDigitMapGetLongTimer(const ZnMegacoDigitMap* m)
{
    return m->longTimer;
}

void znMegacoDigitMapMarkTimersGiven(ZnMegacoDigitMap* m, uint32_t timers)
{
    // Bits are OR-ed in, so marks accumulate across calls.
    m->givenTimers |= timers;
}

uint32_t znMegacoDigitMapGetGivenTimers(const ZnMegacoDigitMap* m)
{
    return m->givenTimers;
}

int znMegacoDigitMapMatch(const ZnMegacoDigitMap* m, const char* dialled, uint32_t* timerOut)
{
    uint32_t partial = 0;
    uint32_t ambiguous = 0;
    uint32_t full = 0;
    // Designator from the last alternative, in map order, that is still open (1 or 2) and stored
    // one; full or failed alternatives do not pick the timer.
    uint32_t designator = 0;
    for (uint32_t i = 0; i < m->strings.size; ++i) {
        // Reset per alternative because the string matcher writes it only when it stores a
        // designator.
        uint32_t timer = 0;
        const int result = znMegacoDigitStringMatch(m->strings.data + i, dialled, &timer);
        if (result == 1) {
            ++partial;
        } else if (result == 2) {
            ++ambiguous;
        } else if (result == 3) {
            ++full;
        }
        if ((result == 1 || result == 2) && timer != 0) {
            designator = timer;
        }
    }
    int result = 0;
    // With no full match, any ambiguous alternative makes the map ambiguous, else any prefix makes
    // it partial. One full match is unique only when no alternative is still open, and two or more
    // full matches stay ambiguous. Example: alternatives "1x" and "1xx" with dialled "12" give
    // full 1 and partial 1, so 2.
    if (full == 0) {
        result = ambiguous != 0 ? 2 : (partial != 0 ? 1 : 0);
    } else if (full == 1) {
        result = partial == 0 && ambiguous == 0 ? 3 : 2;
    } else {
        result = 2;
    }
    if (result == 1 || result == 2) {
        *timerOut = designator == 2 ? m->longTimer : m->shortTimer;
    } else {
        *timerOut = 0;
    }
    return result;
}

void znMegacoDigitMapSetDefaultShortTimer(uint32_t seconds)
{
    // A relaxed store is enough: readers need only the value, not ordering against other memory.
    defaultTimers[1].store(seconds, std::memory_order_relaxed);
}

void znMegacoDigitMapSetDefaultLongTimer(uint32_t seconds)
{
    defaultTimers[2].store(seconds, std::memory_order_relaxed);
}

ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorConstructA(ZnMegacoDigitMapDescriptor* d, ZnAlloc* alloc)
{
    // Starts unnamed, with an empty map whose timers are the current process-wide defaults.
    znMegacoModelStringConstruct(&d->name, "", alloc, "znMegacoDigitMapDescriptorConstructA");
    znMegacoDigitMapConstructA(&d->digitMap, alloc);
    return d;
}

ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorConstructWithMap(ZnMegacoDigitMapDescriptor* d,
                                                                       const char* name, const ZnMegacoDigitMap* map)
{
    return znMegacoDigitMapDescriptorConstructWithMapA(d, name, map, &znDefaultAlloc);
}

ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorConstructWithMapA(ZnMegacoDigitMapDescriptor* d,
                                                                        const char* name, const ZnMegacoDigitMap* map,
                                                                        ZnAlloc* alloc)
{
    znMegacoModelStringConstruct(&d->name, name, alloc, "znMegacoDigitMapDescriptorConstructWithMapA");
    // Copies the map with its timers and given marks into storage from alloc.
    znMegacoDigitMapConstructCopy(&d->digitMap, map, alloc);
    return d;
}

ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorConstructCopy(ZnMegacoDigitMapDescriptor* d,
                                                                    const ZnMegacoDigitMapDescriptor* src,
                                                                    ZnAlloc* alloc)
{
    znMegacoModelStringConstructCopy(&d->name, &src->name, alloc, "znMegacoDigitMapDescriptorConstructCopy");
    znMegacoDigitMapConstructCopy(&d->digitMap, &src->digitMap, alloc);
    return d;
}

void znMegacoDigitMapDescriptorDestruct(ZnMegacoDigitMapDescriptor* d)
{
    znStringDestruct(&d->name);
    znMegacoDigitMapDestruct(&d->digitMap);
}

ZnMegacoDigitMapDescriptor* znMegacoDigitMapDescriptorCopy(ZnMegacoDigitMapDescriptor* d,
                                                           const ZnMegacoDigitMapDescriptor* src)
{
    znMegacoModelStringCopy(&d->name, &src->name, "znMegacoDigitMapDescriptorCopy");
    znMegacoDigitMapCopy(&d->digitMap, &src->digitMap);
    return d;
}

const char* znMegacoDigitMapDescriptorGetName(const ZnMegacoDigitMapDescriptor* d)
{
    return d->name;
}

ZnMegacoDigitMap* znMegacoDigitMapDescriptorGetDigitMap(const ZnMegacoDigitMapDescriptor* d)
{
    return const_cast<ZnMegacoDigitMap*>(&d->digitMap);
}

int znMegacoDigitMapDescriptorIsSet(const ZnMegacoDigitMapDescriptor* d)
{
    // Set means a name or at least one alternative; a map holding only timers with no name does
    // not count.
    return d->name[0] != '\0' || d->digitMap.strings.size > 0 ? 1 : 0;
}
