/*
 * Writes digit maps in Megaco text: the optional T, S and L timers, then one or more digit
 * strings, each a sequence of positions. A position is an optional timer letter, an optional Z,
 * its event set and an optional "." for repeat. Event masks use bits 0 to 9 for the digits and
 * bits 10 to 20 for the letters A to K. The full descriptor may write a name, a map or both, while
 * the embedded form used inside requested events writes a map or else a name.
 */
#include "megaco/common/parser/znmegacoencoderevents.h"

#include "megaco/common/parser/znmegacoencodervalues.h"

#include <bit>

namespace {

// The timers a map leaves out of its text when they have these values.
constexpr uint32_t kDefaultStartTimer = 16;
constexpr uint32_t kDefaultShortTimer = 4;
constexpr uint32_t kDefaultLongTimer = 16;

// The value with all ten digit bits, 0 to 9, set; such a position is written as "x".
constexpr uint32_t kAnyDigit = 1023;
constexpr uint32_t kEventBits = 21;
// Character n names event bit n, so this string holds exactly kEventBits letters.
constexpr char kEventLetters[] = "0123456789ABCDEFGHIJK";

// A timer is left out when it holds its default and was not marked as given. Otherwise it is
// written as letter ":" value ",", for example "S:8,".
void writeTimer(ZnTextStream* ts, char letter, uint32_t value, uint32_t defaultValue, bool given)
{
    if (value != defaultValue || given) {
        znMegacoPutChar(ts, letter);
        znMegacoPutChar(ts, ':');
        znMegacoPutUint(ts, value);
        znMegacoPutChar(ts, ',');
    }
}

// The characters of an event mask inside "[" "]": runs of four or more
// digits are written as first "-" last.
void writeEventSet(ZnTextStream* ts, uint32_t events)
{
    // Bits beyond the 21 known events are dropped, which also keeps the loop below from reading
    // past kEventLetters.
    events &= (1u << kEventBits) - 1;
    uint32_t bit = 0;
    while ((events >> bit) != 0) {
        // Jumps straight to the next set bit.
        bit += static_cast<uint32_t>(std::countr_zero(events >> bit));
        uint32_t last = bit;
        // A run only grows across digits 0 to 9, never into the letters.
        while (last + 1 <= 9 && (events & (1u << (last + 1))) != 0) {
            ++last;
        }
        // A run of at least four must start at or below 6 to end by 9. For example, digits 2, 3,
        // 4, 5 and 8 give "2-5" and then "8".
        if (bit <= 6 && last - bit >= 3) {
            znMegacoPutChar(ts, kEventLetters[bit]);
            znMegacoPutChar(ts, '-');
            znMegacoPutChar(ts, kEventLetters[last]);
            bit = last + 1;
        } else {
            znMegacoPutChar(ts, kEventLetters[bit]);
            ++bit;
        }
    }
}

// A position writes a set in brackets only for more than one event.
bool severalEvents(uint32_t events)
{
    // Clearing the lowest set bit leaves something only when two or more bits were set. For
    // example, 0b1010 & 0b1001 = 0b1000.
    return (events & (events - 1)) != 0;
}

// Returns whether the position wrote anything.
bool writePosition(ZnTextStream* ts, const ZnMegacoDigitPosition* position)
{
    bool wrote = true;
    // Timer 1 writes S and timer 2 writes L; any other value writes no timer letter.
    switch (znMegacoDigitPositionGetTimer(position)) {
    case 1:
        znMegacoPutChar(ts, 'S');
        break;
    case 2:
        znMegacoPutChar(ts, 'L');
        break;
    default:
        wrote = false;
        break;
    }
    if (position->longDuration != 0) {
        znMegacoPutChar(ts, 'Z');
        wrote = true;
    }
    const uint32_t events = znMegacoDigitPositionGetEvents(position) & ((1u << kEventBits) - 1);
    const bool several = severalEvents(events);
    // The all-digits mask is tested first, because it would also count as several events.
    if (events == kAnyDigit) {
        znMegacoPutChar(ts, 'x');
    } else if (events != 0 && !several) {
        writeEventSet(ts, events);
    } else if (several) {
        znMegacoPutChar(ts, '[');
        writeEventSet(ts, events);
        znMegacoPutChar(ts, ']');
    }
    wrote = wrote || events != 0;
    // A repeat mark is written only after something else, since "." alone has no text form.
    if (wrote && znMegacoDigitPositionIsRepeat(position) != 0) {
        znMegacoPutChar(ts, '.');
    }
    return wrote;
}

void writeDigitString(ZnTextStream* ts, const ZnMegacoDigitString* string)
{
    bool wrote = false;
    const uint32_t size = znMegacoDigitStringGetSize(string);
    for (uint32_t i = 0; i < size; ++i) {
        // The call comes before "|| wrote" so that every position is written, even after one has
        // already produced text.
        wrote = writePosition(ts, znMegacoDigitStringGetPosition(string, i)) || wrote;
    }
    // A string where no position wrote anything fails, and this includes a string with no
    // positions.
    if (!wrote) {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
    }
}

} // namespace

void znMegacoEncodeDigitMapBody(ZnTextStream* ts, const ZnMegacoDigitMap* map)
{
    // Bits 1, 2 and 4 of the given mask mark the start, short and long timers as given, so they
    // are written even at their defaults.
    const uint32_t given = znMegacoDigitMapGetGivenTimers(map);
    writeTimer(ts, 'T', znMegacoDigitMapGetStartTimer(map), kDefaultStartTimer, (given & 1) != 0);
    writeTimer(ts, 'S', znMegacoDigitMapGetShortTimer(map), kDefaultShortTimer, (given & 2) != 0);
    writeTimer(ts, 'L', znMegacoDigitMapGetLongTimer(map), kDefaultLongTimer, (given & 4) != 0);
    const uint32_t size = znMegacoDigitMapGetSize(map);
    // Alternatives are wrapped in parentheses and joined by "|" only when there is more than one
    // string.
    if (size > 1) {
        znMegacoPutChar(ts, '(');
    }
    for (uint32_t i = 0; i < size; ++i) {
        if (i > 0) {
            znMegacoPutChar(ts, '|');
        }
        writeDigitString(ts, znMegacoDigitMapGetString(map, i));
    }
    if (size > 1) {
        znMegacoPutChar(ts, ')');
    }
}

void znMegacoEncodeDigitMapDescriptor(ZnTextStream* ts, const ZnMegacoDigitMapDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_DIGIT_MAP);
    const char* name = znMegacoDigitMapDescriptorGetName(d);
    const ZnMegacoDigitMap* map = znMegacoDigitMapDescriptorGetDigitMap(d);
    const bool hasMap = znMegacoDigitMapGetSize(map) > 0;
    // With neither a name nor a map, only the token is written.
    if (name[0] == '\0' && !hasMap) {
        return;
    }
    znMegacoPutChar(ts, '=');
    if (name[0] != '\0') {
        znMegacoEncodeName(ts, name);
    }
    if (hasMap) {
        znMegacoPutChar(ts, '{');
        znMegacoEncodeDigitMapBody(ts, map);
        znMegacoPutChar(ts, '}');
    }
}

// Writes a digit map inside a requested event. The map body takes priority when present; otherwise
// the name is written, even an empty one.
void znMegacoEncodeEmbeddedDigitMap(ZnTextStream* ts, const ZnMegacoDigitMapDescriptor* d)
{
    znMegacoWriteToken(ts, ZN_MEGACOTOKEN_DIGIT_MAP);
    const ZnMegacoDigitMap* map = znMegacoDigitMapDescriptorGetDigitMap(d);
    znMegacoPutChar(ts, '=');
    if (znMegacoDigitMapGetSize(map) > 0) {
        znMegacoPutChar(ts, '{');
        znMegacoEncodeDigitMapBody(ts, map);
        znMegacoPutChar(ts, '}');
    } else {
        znMegacoEncodeName(ts, znMegacoDigitMapDescriptorGetName(d));
    }
}
