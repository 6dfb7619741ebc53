/*
 * Exercises digit-map matching at three levels: single positions with event bits, a repeat flag
 * and a timer designator; strings of positions matched against dialled text; and maps that combine
 * every string's result into one answer plus a timer in seconds. Alternatives come from compact
 * patterns through buildString and are added to a fixture map, which keeps its own copy, since
 * each local string is destroyed straight after. Results rank from 0 for no match to 3 for a
 * single full match, and a string alone can also report 4. A recursive reference and a
 * regular-expression oracle are checked against the library on random patterns and texts.
 */
#include "megaco/common/parser/znmegacodigitmap.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "megaco/tests/znmegacotesthelp.h"
#include "testing/counting_alloc.h"

namespace {

// Builds an alternative from a compact pattern: "x" any digit, a digit or
// letter A-K (or "#", "*") itself, "[a-b]" a range, "." makes the previous
// position a repeat, "L" and "S" a timer-only position with that designator,
// "l" and "s" give the next position that designator.
void buildString(ZnMegacoDigitString* s, const std::string& pattern)
{
    // Designator waiting for the next position: 2 from 'l', 1 from 's'. It is reset once used, so
    // it applies to one position only.
    uint32_t designator = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == 'l' || c == 's') {
            designator = c == 'l' ? 2 : 1;
            continue;
        }
        // '.' flags the position added last as a repeat, so it needs a position before it in the
        // pattern.
        if (c == '.') {
            znMegacoDigitPositionSetRepeat(s->positions.data + s->positions.size - 1, 1);
            continue;
        }
        ZnMegacoDigitPosition p;
        znMegacoDigitPositionConstruct(&p);
        if (c == 'x') {
            znMegacoDigitPositionAddEvents(&p, '0', '9');
        } else if (c == 'L' || c == 'S') {
            // A timer-only position has no events; 'L' gives it designator 2 and 'S' designator 1,
            // the same values as the lower-case forms.
            znMegacoDigitPositionSetTimer(&p, c == 'L' ? 2 : 1);
        } else if (c == '[') {
            // "[a-b]" reads its bounds at i+1 and i+3; i += 4 leaves i on ']' and the loop's ++i
            // steps past it, so "[2-5]" adds the events 2 to 5 and parsing resumes after the
            // bracket.
            znMegacoDigitPositionAddEvents(&p, pattern[i + 1], pattern[i + 3]);
            i += 4;
        } else {
            znMegacoDigitPositionAddEvents(&p, c, c);
        }
        // A pending 'l' or 's' sets the timer on this position even when it has events, e.g. "lx"
        // gives an x position with designator 2.
        if (designator != 0) {
            znMegacoDigitPositionSetTimer(&p, designator);
            designator = 0;
        }
        znMegacoDigitStringAddPosition(s, &p);
    }
}

// Each test gets a fresh map on its own counting allocator, destroyed again in TearDown.
class DigitMapFixture : public ::testing::Test {
protected:
    void SetUp() override { znMegacoDigitMapConstructA(&map, alloc.get()); }
    void TearDown() override { znMegacoDigitMapDestruct(&map); }
    void add(const std::string& pattern)
    {
        ZnMegacoDigitString s;
        znMegacoDigitStringConstructA(&s, alloc.get());
        buildString(&s, pattern);
        znMegacoDigitMapAddString(&map, &s);
        znMegacoDigitStringDestruct(&s);
    }
    // Presets the timer to a value no case expects, so every table row proves the map writes the
    // timer on every outcome, 0 and 3 included.
    int match(const char* dialled, uint32_t* timer)
    {
        *timer = 12345;
        return znMegacoDigitMapMatch(&map, dialled, timer);
    }

    CountingAlloc alloc;
    ZnMegacoDigitMap map;
};

struct MapCase {
    std::vector<std::string> alternatives;
    const char* dialled;
    int result;
    uint32_t timer; // seconds, with S 4 and L 16
};

TEST_F(DigitMapFixture, MatchesTheDocumentedCases)
{
    // {"0", "0x"} with "0" gives 3 from the first alternative and 1 from the second, combined into
    // 2. Results 1 and 2 report 4 unless the deciding position carries designator 2: "Lxx" picks
    // up 16 from its first position, while in "xLx" the text ends before the L position is
    // reached, so 4 applies. "x.F" with "f" is 0 from the map although the string alone reports 4.
    const MapCase cases[] = {
        {{"xxx"}, "1", 1, 4},
        {{"xxx"}, "123", 3, 0},
        {{"xxx"}, "1234", 0, 0},
        {{"0", "0x"}, "0", 2, 4},
        {{"x."}, "", 2, 4},
        {{"x."}, "1", 2, 4},
        {{"x.F"}, "f", 0, 0},
        {{"x.F"}, "12f", 3, 0},
        {{"Lxx"}, "1", 1, 16},
        {{"xLx"}, "1", 1, 4},
        {{"xLx"}, "12", 3, 0},
        {{"xx", "1x"}, "12", 2, 4},
        {{"[2-5]xx", "0xx."}, "7", 0, 0},
        {{"[2-5]xx", "0xx."}, "3", 1, 4},
        {{"[2-5]xx", "0xx."}, "0123", 2, 4},
        {{"E", "e1"}, "e", 2, 4},
        {{"*x#"}, "*5#", 3, 0},
        {{}, "1", 0, 0},
    };
    for (const auto& c : cases) {
        // Clear drops the alternatives between rows; the map's timers stay as constructed.
        znMegacoDigitMapClear(&map);
        for (const auto& alternative : c.alternatives) {
            add(alternative);
        }
        uint32_t timer = 0;
        EXPECT_EQ(match(c.dialled, &timer), c.result) << c.alternatives.front() << " with \"" << c.dialled << "\"";
        EXPECT_EQ(timer, c.timer) << c.alternatives.front() << " with \"" << c.dialled << "\"";
    }
}

TEST_F(DigitMapFixture, StringResultsBeforeTheMapCombinesThem)
{
    ZnMegacoDigitString s;
    znMegacoDigitStringConstructA(&s, alloc.get());
    // With "f" the repeat x. is skipped and F takes the whole text, the one case giving 4. In
    // "12f" the repeat first takes "12", and a 4 from that branch becomes 3 once two or more
    // characters remain, so the answer is 3. "12" stops before F, a partial 1.
    buildString(&s, "x.F");
    uint32_t timer = 0;
    EXPECT_EQ(znMegacoDigitStringMatch(&s, "f", &timer), 4);
    EXPECT_EQ(znMegacoDigitStringMatch(&s, "12f", &timer), 3);
    EXPECT_EQ(znMegacoDigitStringMatch(&s, "12", &timer), 1);
    znMegacoDigitStringClear(&s);
    buildString(&s, "xLx");
    // Preset to 7 to see whether the call writes the timer at all.
    timer = 7;
    EXPECT_EQ(znMegacoDigitStringMatch(&s, "1", &timer), 1);
    EXPECT_EQ(timer, 7u) << "the designator is stored only where characters remain";
    // With "12" the L position is reached while '2' is still unread, so designator 2 is stored
    // even though the result is the full match 3.
    EXPECT_EQ(znMegacoDigitStringMatch(&s, "12", &timer), 3);
    EXPECT_EQ(timer, 2u);
    znMegacoDigitStringDestruct(&s);
}

TEST(MegacoDigitPosition, EventBitsAndRanges)
{
    // Digits take bits 0 to 9 and letters use their low four bits: 'A' has low nibble 1 and lands
    // on bit 10, 'K' has 11 and lands on bit 20, so upper and lower case share a bit.
    EXPECT_EQ(znMegacoDigitPositionEventBit('0'), 1u);
    EXPECT_EQ(znMegacoDigitPositionEventBit('9'), 1u << 9);
    EXPECT_EQ(znMegacoDigitPositionEventBit('A'), 1u << 10);
    EXPECT_EQ(znMegacoDigitPositionEventBit('K'), 1u << 20);
    EXPECT_EQ(znMegacoDigitPositionEventBit('E'), 1u << 14);
    EXPECT_EQ(znMegacoDigitPositionEventBit('e'), 1u << 14);
    EXPECT_EQ(znMegacoDigitPositionEventBit('K'), 1u << (9 + ('K' & 15)));
    // The keys "*" and "#" are the events E and F.
    EXPECT_EQ(znMegacoDigitPositionEventBit('*'), 1u << 14);
    EXPECT_EQ(znMegacoDigitPositionEventBit('#'), 1u << 15);

    ZnMegacoDigitPosition p;
    znMegacoDigitPositionConstruct(&p);
    EXPECT_EQ(znMegacoDigitPositionGetEvents(&p), 0u);
    EXPECT_EQ(znMegacoDigitPositionIsRepeat(&p), 0u);
    EXPECT_EQ(znMegacoDigitPositionGetTimer(&p), 0u);
    znMegacoDigitPositionAddEvents(&p, '0', '9');
    // 1023 is bits 0 to 9 together, the ten digits.
    EXPECT_EQ(znMegacoDigitPositionGetEvents(&p), 1023u);
    // Constructing again resets the position to no events.
    znMegacoDigitPositionConstruct(&p);
    znMegacoDigitPositionAddEvents(&p, '2', '4');
    znMegacoDigitPositionAddEvents(&p, 'b', 'b');
    EXPECT_EQ(znMegacoDigitPositionHasEvent(&p, '3'), 1);
    EXPECT_EQ(znMegacoDigitPositionHasEvent(&p, '5'), 0);
    // 'b' was added, and 'B' shares its bit.
    EXPECT_EQ(znMegacoDigitPositionHasEvent(&p, 'B'), 1);
}

// The range check is an assertion, so a reversed range ends the process instead of returning.
TEST(MegacoDigitPositionDeathTest, ReversedRangeStops)
{
    ZnMegacoDigitPosition p;
    znMegacoDigitPositionConstruct(&p);
    EXPECT_DEATH(znMegacoDigitPositionAddEvents(&p, '9', '0'),
                 znTestAssertionPattern("znMegacoDigitPositionAddEvents", "c1 <= c2"));
}

// Only the short and long defaults are process-wide and read when a map is constructed; the start
// timer stays 16 throughout.
TEST(MegacoDigitMap, DefaultTimersAndTheProcessWideSetters)
{
    CountingAlloc alloc;
    ZnMegacoDigitMap m;
    znMegacoDigitMapConstructA(&m, alloc.get());
    EXPECT_EQ(znMegacoDigitMapGetStartTimer(&m), 16u);
    EXPECT_EQ(znMegacoDigitMapGetShortTimer(&m), 4u);
    EXPECT_EQ(znMegacoDigitMapGetLongTimer(&m), 16u);

    znMegacoDigitMapSetDefaultShortTimer(5);
    znMegacoDigitMapSetDefaultLongTimer(15);
    ZnMegacoDigitMap later;
    znMegacoDigitMapConstructA(&later, alloc.get());
    // Restored right after later is built: maps built afterwards, here and in other tests, get 4
    // and 16 again, while later keeps the 5 and 15 it read.
    znMegacoDigitMapSetDefaultShortTimer(4);
    znMegacoDigitMapSetDefaultLongTimer(16);
    EXPECT_EQ(znMegacoDigitMapGetStartTimer(&later), 16u);
    EXPECT_EQ(znMegacoDigitMapGetShortTimer(&later), 5u);
    EXPECT_EQ(znMegacoDigitMapGetLongTimer(&later), 15u);
    EXPECT_EQ(znMegacoDigitMapGetShortTimer(&m), 4u) << "maps already built keep their timers";

    znMegacoDigitMapSetStartTimer(&m, 20);
    znMegacoDigitMapSetShortTimer(&m, 3);
    znMegacoDigitMapSetLongTimer(&m, 30);
    // Assignment carries all three timers into an already built map.
    znMegacoDigitMapCopy(&later, &m);
    EXPECT_EQ(znMegacoDigitMapGetStartTimer(&later), 20u);
    EXPECT_EQ(znMegacoDigitMapGetShortTimer(&later), 3u);
    EXPECT_EQ(znMegacoDigitMapGetLongTimer(&later), 30u);
    znMegacoDigitMapDestruct(&m);
    znMegacoDigitMapDestruct(&later);
}

TEST(MegacoDigitMap, CopiesAreDeepAndClearKeepsTheTimers)
{
    CountingAlloc first;
    CountingAlloc second;
    ZnMegacoDigitMap m;
    znMegacoDigitMapConstructA(&m, first.get());
    ZnMegacoDigitString s;
    znMegacoDigitStringConstructA(&s, first.get());
    buildString(&s, "0xx.");
    znMegacoDigitMapAddString(&m, &s);
    znMegacoDigitStringDestruct(&s);
    znMegacoDigitMapSetShortTimer(&m, 9);

    ZnMegacoDigitMap copy;
    // The copy is on the second allocator; destroying the original must then return every block of
    // the first, which shows the copy shares nothing with it.
    znMegacoDigitMapConstructCopy(&copy, &m, second.get());
    znMegacoDigitMapDestruct(&m);
    EXPECT_EQ(first.liveBlocks(), 0u);
    ASSERT_EQ(znMegacoDigitMapGetSize(&copy), 1u);
    const ZnMegacoDigitString* kept = znMegacoDigitMapGetString(&copy, 0);
    // "0xx." yields three positions, the '.' only flagging the third as a repeat.
    ASSERT_EQ(znMegacoDigitStringGetSize(kept), 3u);
    EXPECT_EQ(znMegacoDigitPositionIsRepeat(znMegacoDigitStringGetPosition(kept, 2)), 1u);
    uint32_t timer = 0;
    // '0' and '1' fill the first two positions and the text ends in front of the last one, a
    // repeat, so the result is 2 and the timer is the short timer 9 copied over.
    EXPECT_EQ(znMegacoDigitMapMatch(&copy, "01", &timer), 2);
    EXPECT_EQ(timer, 9u);
    // Clear drops the alternatives only; the short timer survives.
    znMegacoDigitMapClear(&copy);
    EXPECT_EQ(znMegacoDigitMapGetSize(&copy), 0u);
    EXPECT_EQ(znMegacoDigitMapGetShortTimer(&copy), 9u);
    znMegacoDigitMapDestruct(&copy);
}

TEST(MegacoDigitMapDescriptor, IsSetByNameOrAlternative)
{
    CountingAlloc alloc;
    ZnMegacoDigitMapDescriptor d;
    znMegacoDigitMapDescriptorConstructA(&d, alloc.get());
    // A descriptor with no name and an empty map is not set; a name or any alternative in its map
    // makes it set.
    EXPECT_EQ(znMegacoDigitMapDescriptorIsSet(&d), 0);
    EXPECT_STREQ(znMegacoDigitMapDescriptorGetName(&d), "");

    ZnMegacoDigitMap m;
    znMegacoDigitMapConstructA(&m, alloc.get());
    ZnMegacoDigitMapDescriptor named;
    znMegacoDigitMapDescriptorConstructWithMapA(&named, "dialplan0", &m, alloc.get());
    EXPECT_EQ(znMegacoDigitMapDescriptorIsSet(&named), 1);

    ZnMegacoDigitString s;
    znMegacoDigitStringConstructA(&s, alloc.get());
    buildString(&s, "xx");
    znMegacoDigitMapAddString(znMegacoDigitMapDescriptorGetDigitMap(&d), &s);
    EXPECT_EQ(znMegacoDigitMapDescriptorIsSet(&d), 1);

    ZnMegacoDigitMapDescriptor copy;
    znMegacoDigitMapDescriptorConstructCopy(&copy, &d, alloc.get());
    // Assigning named over a descriptor that had an alternative replaces both name and map, and
    // assigning it to itself changes nothing, so it ends with the name and the empty map of named.
    znMegacoDigitMapDescriptorCopy(&copy, &named);
    znMegacoDigitMapDescriptorCopy(&copy, &copy);
    EXPECT_STREQ(znMegacoDigitMapDescriptorGetName(&copy), "dialplan0");
    EXPECT_EQ(znMegacoDigitMapGetSize(znMegacoDigitMapDescriptorGetDigitMap(&copy)), 0u);

    znMegacoDigitStringDestruct(&s);
    znMegacoDigitMapDestruct(&m);
    znMegacoDigitMapDescriptorDestruct(&d);
    znMegacoDigitMapDescriptorDestruct(&named);
    znMegacoDigitMapDescriptorDestruct(&copy);
}

// The matcher exactly as its recursion reads, for comparison on small inputs.
int referenceMatch(const ZnMegacoDigitPosition* p, const ZnMegacoDigitPosition* end, const char* t,
                   const char* textEnd, uint32_t* timer)
{
    // With the text used up: 3 if every position was consumed, 2 if only a final repeat remains,
    // else 1; e.g. "xx" with "1" stops at the second x and gives 1.
    if (t == textEnd) {
        if (p == end) {
            return 3;
        }
        return p->repeat != 0 && p + 1 == end ? 2 : 1;
    }
    // Characters remain but no positions do, so the text is too long: 0.
    if (p == end) {
        return 0;
    }
    // The designator is stored before the position is tried, so only positions reached while
    // characters remain leave a timer, and a later one overwrites an earlier one.
    if (p->timer != 0) {
        *timer = p->timer;
    }
    // Timer-only positions take no character.
    if (p->events == 0) {
        return referenceMatch(p + 1, end, t, textEnd, timer);
    }
    // A repeat either takes nothing more (skip) or takes this character and stays on itself
    // (stay); the larger result wins.
    if (p->repeat != 0) {
        const int skip = referenceMatch(p + 1, end, t, textEnd, timer);
        // A full match from skipping turns into 4 when the current character is 'f'; a 4 coming
        // back from stay drops to 3 when at least two characters remain at this level, as in "12f"
        // against "x.F".
        if (skip == 3) {
            return *t == 'f' ? 4 : 3;
        }
        int stay = 0;
        if (znMegacoDigitPositionHasEvent(p, *t)) {
            stay = referenceMatch(p, end, t + 1, textEnd, timer);
            if (stay == 4 && textEnd - t >= 2) {
                stay = 3;
            }
        }
        return std::max(skip, stay);
    }
    // A plain position must hold the character among its events.
    if (!znMegacoDigitPositionHasEvent(p, *t)) {
        return 0;
    }
    return referenceMatch(p + 1, end, t + 1, textEnd, timer);
}

// What a regular expression says of one alternative: for each position that
// can take the last character, does the text end exactly there? Ending on a
// plain last position is a full match (3), inside a last repeat position 2,
// anywhere else a partial one (1). The expressions hang on the alternative
// alone, so they are compiled once for every text tried against it.
class RegexOracle {
public:
    // Each position with events adds one expression: the classes of all earlier positions, then
    // its own class, with "+" for a repeat so that it takes at least one character, while earlier
    // repeats enter the prefix with "*". E.g. positions x then 2. give x's class alone, valued 2
    // since only a last repeat follows, and x's class followed by "[2]+", valued 2 since it ends
    // inside that repeat.
    explicit RegexOracle(const std::vector<ZnMegacoDigitPosition>& positions)
    {
        // Only these keys can enter a class, which covers every character the random test dials;
        // '#' and '*' are escaped.
        const std::string alphabet = "0123456789ABCD#*";
        auto classOf = [&](const ZnMegacoDigitPosition& p) {
            std::string set = "[";
            for (char c : alphabet) {
                if (znMegacoDigitPositionHasEvent(&p, c)) {
                    set += (c == '*' || c == '#') ? std::string("\\") + c : std::string(1, c);
                }
            }
            return set + "]";
        };
        std::string prefix;
        for (size_t i = 0; i < positions.size(); ++i) {
            const ZnMegacoDigitPosition& p = positions[i];
            if (p.events == 0) {
                continue;
            }
            // A repeat may still be current when the text ends, so its own index counts; a plain
            // position has been passed, so the next index does. Value 3 needs nothing after that
            // point, value 2 only a last repeat, and anything else gives 1.
            const size_t ends = p.repeat ? i : i + 1;
            int value = 1;
            if (ends == positions.size()) {
                value = 3;
            } else if (ends + 1 == positions.size() && positions[ends].repeat) {
                value = 2;
            }
            endings_.emplace_back(std::regex(prefix + classOf(p) + (p.repeat ? "+" : "")), value);
            prefix += classOf(p) + (p.repeat ? "*" : "");
        }
    }

    // Best value over all expressions the whole text matches, 0 if none does.
    int match(const std::string& text) const
    {
        int best = 0;
        for (const auto& [ending, value] : endings_) {
            if (std::regex_match(text, ending)) {
                best = std::max(best, value);
            }
        }
        return best;
    }

private:
    std::vector<std::pair<std::regex, int>> endings_;
};

// Map rule as the random test expects it: without a full match, 2 beats 1 beats 0; a full match
// stays 3 only when it is the sole one and no alternative is partial or at 2, else it becomes 2.
// E.g. {3, 1} and {3, 3} give 2, {3, 0} gives 3.
int combine(const std::vector<int>& results)
{
    const auto count = [&](int r) { return std::count(results.begin(), results.end(), r); };
    if (count(3) == 0) {
        return count(2) ? 2 : (count(1) ? 1 : 0);
    }
    return count(3) == 1 && count(1) == 0 && count(2) == 0 ? 3 : 2;
}

TEST_F(DigitMapFixture, AgreesWithTheRecursionAndARegularExpressionOracle)
{
    // Fixed seed, so every run tries the same patterns and texts.
    std::mt19937 random(20240611);
    const std::string tokens[] = {"x",  "1",  "2",   "[2-5]", "[0-1]", "A",   "#",   "*", "x.",
                                  "2.", "[3-7].", "L", "S",     "lx",    "sx.", "l2.", "S", "L"};
    // No 'f' is ever dialled, so no string result is 4 and combine needs only 0 to 3.
    const std::string digits = "0123456789A#*";
    for (int round = 0; round < 400; ++round) {
        znMegacoDigitMapClear(&map);
        const int alternatives = 1 + static_cast<int>(random() % 3);
        std::vector<std::vector<ZnMegacoDigitPosition>> positions;
        std::vector<std::string> patterns;
        std::vector<RegexOracle> oracles;
        for (int a = 0; a < alternatives; ++a) {
            std::string pattern;
            const int length = 1 + static_cast<int>(random() % 7);
            for (int k = 0; k < length; ++k) {
                pattern += tokens[random() % std::size(tokens)];
            }
            add(pattern);
            const ZnMegacoDigitString* s = znMegacoDigitMapGetString(&map, a);
            // Positions are copied out of the map's stored string, so the reference and the oracle
            // see exactly what buildString produced.
            positions.emplace_back(s->positions.data, s->positions.data + s->positions.size);
            patterns.push_back(pattern);
            oracles.emplace_back(positions.back());
        }
        for (int k = 0; k < 4; ++k) {
            std::string text;
            const int length = 1 + static_cast<int>(random() % 7);
            for (int n = 0; n < length; ++n) {
                text += digits[random() % digits.size()];
            }
            std::vector<int> expected;
            uint32_t expectedDesignator = 0;
            for (int a = 0; a < alternatives; ++a) {
                const auto& ps = positions[a];
                uint32_t refTimer = 0;
                const int ref = referenceMatch(ps.data(), ps.data() + ps.size(), text.data(),
                                               text.data() + text.size(), &refTimer);
                uint32_t timer = 0;
                const int got = znMegacoDigitStringMatch(znMegacoDigitMapGetString(&map, a), text.c_str(), &timer);
                ASSERT_EQ(got, ref) << patterns[a] << " with " << text;
                ASSERT_EQ(timer, refTimer) << patterns[a] << " with " << text;
                ASSERT_EQ(oracles[a].match(text), ref) << patterns[a] << " with " << text;
                expected.push_back(ref);
                // The last alternative, in map order, that gives 1 or 2 and stored a designator
                // decides the timer, since each later one overwrites it.
                if ((ref == 1 || ref == 2) && refTimer != 0) {
                    expectedDesignator = refTimer;
                }
            }
            const int want = combine(expected);
            uint32_t timer = 0;
            ASSERT_EQ(match(text.c_str(), &timer), want) << text;
            // Results 1 and 2 report 16 for designator 2 and 4 otherwise; 0 and 3 report 0.
            const uint32_t wantTimer = (want == 1 || want == 2) ? (expectedDesignator == 2 ? 16u : 4u) : 0u;
            ASSERT_EQ(timer, wantTimer) << text;
        }
    }
}

TEST_F(DigitMapFixture, TenRepeatPositionsAgainstThirtyDigitsAnswers)
{
    // Thirty digits can be split among ten repeats in a great many ways; the matcher must still
    // answer, and the result is 2 because the text ends inside the last repeat. With '#' at the
    // end no position takes it, so 0.
    add("x.x.x.x.x.x.x.x.x.x.");
    uint32_t timer = 0;
    EXPECT_EQ(match("123456789012345678901234567890", &timer), 2);
    EXPECT_EQ(timer, 4u);
    EXPECT_EQ(match("12345678901234567890123456789#", &timer), 0);
}

TEST_F(DigitMapFixture, AlternativesLongerThanTheStackRowStillMatch)
{
    // 400 plain positions: all 400 digits match fully, while 399 stop one short and are partial.
    std::string pattern(400, 'x');
    std::string text(400, '5');
    add(pattern);
    uint32_t timer = 0;
    EXPECT_EQ(match(text.c_str(), &timer), 3);
    EXPECT_EQ(match(text.substr(0, 399).c_str(), &timer), 1);
}

} // namespace
