/*
 * Checks the compact text the encoder writes for digit map bodies and digit map descriptors.
 * addString turns a short notation into the positions of one digit string and adds it to a map.
 * body builds a map from three timers and such strings, then returns its compact encoding. The
 * tests compare that text with expected strings, including the "<state 1>" result expected where
 * encoding is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "encoder_test_support.h"
#include "megaco/common/parser/znmegacoencoderevents.h"

namespace {

// One alternative from a compact notation: a character is a position of that
// event; "x" any digit; "[ab]" a set (with "-" ranges); "." marks the previous
// position as repeating; "S", "L" a timer-only position; "Z" a long-duration
// position.
void addString(ZnMegacoDigitMap* map, const std::string& spec)
{
    // s is local: it is added to the map at the end and then destructed.
    ZnMegacoDigitString s;
    znMegacoDigitStringConstruct(&s);
    ZnMegacoDigitPosition p;
    // pending is true while p holds a constructed position not yet added to s. A position is added
    // only when the next non-'.' character starts another one or the spec ends, so a following '.'
    // can still mark it as repeating.
    bool pending = false;
    auto flush = [&]() {
        if (pending) {
            znMegacoDigitStringAddPosition(&s, &p);
        }
        pending = false;
    };
    for (size_t i = 0; i < spec.size(); ++i) {
        const char c = spec[i];
        // '.' changes the pending position in place and starts none, so "x." is one repeating
        // position, not two.
        if (c == '.') {
            znMegacoDigitPositionSetRepeat(&p, 1);
            continue;
        }
        // The previous position is added before p is constructed again for this character.
        flush();
        znMegacoDigitPositionConstruct(&p);
        pending = true;
        if (c == 'x') {
            znMegacoDigitPositionAddEvents(&p, '0', '9');
        } else if (c == 'S' || c == 'L') {
            // 'S' sets timer 1 and 'L' timer 2; such a position gets no events.
            znMegacoDigitPositionSetTimer(&p, c == 'S' ? 1 : 2);
        } else if (c == 'Z') {
            znMegacoDigitPositionSetLongDuration(&p, 1);
        } else if (c == '[') {
            // Reads set members until ']'. A member followed by '-' is a range to the character
            // after the dash, so "[0-35-8]" adds 0..3, jumps to '3', then adds 5..8, while "[123]"
            // adds each digit alone. The loop stops on ']', which the outer ++i then skips.
            for (++i; spec[i] != ']'; ++i) {
                if (spec[i + 1] == '-') {
                    znMegacoDigitPositionAddEvents(&p, spec[i], spec[i + 2]);
                    i += 2;
                } else {
                    znMegacoDigitPositionAddEvents(&p, spec[i], spec[i]);
                }
            }
        } else {
            // Any other character, such as '#', '*' or 'A', is a one-event range from itself to
            // itself.
            znMegacoDigitPositionAddEvents(&p, c, c);
        }
    }
    // Adds the last position, which no later character flushed.
    flush();
    znMegacoDigitMapAddString(map, &s);
    znMegacoDigitStringDestruct(&s);
}

// Start, short and long timers default to 16, 4 and 16. With those values the expected text has no
// timer prefix, and the tests pass other values to see one.
std::string body(std::initializer_list<const char*> strings, uint32_t t = 16, uint32_t s = 4, uint32_t l = 16)
{
    ZnMegacoDigitMap map;
    znMegacoDigitMapConstruct(&map);
    znMegacoDigitMapSetStartTimer(&map, t);
    znMegacoDigitMapSetShortTimer(&map, s);
    znMegacoDigitMapSetLongTimer(&map, l);
    for (const char* spec : strings) {
        addString(&map, spec);
    }
    std::string out = encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeDigitMapBody(ts, &map); });
    znMegacoDigitMapDestruct(&map);
    return out;
}

TEST(EncoderDigitMap, AlternativesAndTimers)
{
    // More than one string is written in parentheses joined by "|"; a single string is written
    // bare.
    EXPECT_EQ(body({"xxxx", "9x."}), "(xxxx|9x.)");
    EXPECT_EQ(body({"xxxx", "9x."}, 16, 2), "S:2,(xxxx|9x.)");
    // When all three timers are written they come in T, S, L order, each followed by a comma.
    EXPECT_EQ(body({"xxxx"}, 1, 23, 99), "T:1,S:23,L:99,xxxx");
    EXPECT_EQ(body({"0"}), "0");
}

TEST(EncoderDigitMap, PositionSets)
{
    struct Case {
        const char* spec;
        const char* text;
    };
    // The expectations show "#" and "*" written as F and E, "e" and "E" giving one E, and the set
    // "[*#0]" written in the order 0, E, F.
    const Case cases[] = {
        {"[1-7]", "[1-7]"},
        {"[0-9A]", "[0-9A]"},
        {"[2-6]", "[2-6]"},
        {"[123]", "[123]"},
        {"[3-9]", "[3-9]"},
        {"[0-35-8]", "[0-35-8]"},
        {"[0-3]", "[0-3]"},
        {"[AK]", "[AK]"},
        {"[eE]", "E"},
        {"#", "F"}, // the keys "#" and "*" are the events F and E
        {"*", "E"},
        {"[*#0]", "[0EF]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(body({c.spec}), c.text);
    }
}

TEST(EncoderDigitMap, TimerLettersAndLongDurationAreKept)
{
    // Timer letters, '.' and the long-duration 'Z' are written back in their positions.
    EXPECT_EQ(body({"0S", "00S", "9L011x.S"}), "(0S|00S|9L011x.S)");
    EXPECT_EQ(body({"Z1xx"}), "Z1xx");
    // A string of positions that carry nothing has no text.
    ZnMegacoDigitMap map;
    znMegacoDigitMapConstruct(&map);
    ZnMegacoDigitString s;
    znMegacoDigitStringConstruct(&s);
    znMegacoDigitMapAddString(&map, &s);
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeDigitMapBody(ts, &map); }), "<state 1>");
    znMegacoDigitStringDestruct(&s);
    znMegacoDigitMapDestruct(&map);
}

TEST(EncoderDigitMap, DescriptorForms)
{
    ZnMegacoDigitMap map;
    znMegacoDigitMapConstruct(&map);
    ZnMegacoDigitMapDescriptor d;

    // The map has no strings yet, so only the name is expected.
    znMegacoDigitMapDescriptorConstructWithMap(&d, "dialplan00", &map);
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeDigitMapDescriptor(ts, &d); }), "DM=dialplan00");
    EXPECT_EQ(encodeLong([&](ZnTextStream* ts) { znMegacoEncodeEmbeddedDigitMap(ts, &d); }), "DigitMap=dialplan00");
    znMegacoDigitMapDescriptorDestruct(&d);

    // Strings are added to the same map after the first descriptor is destructed, so each later
    // descriptor is built from the two-string map.
    addString(&map, "xx");
    addString(&map, "1x.");
    znMegacoDigitMapDescriptorConstructWithMap(&d, "", &map);
    // An empty name writes only the braced body, and the embedded form gives the same compact
    // text.
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeDigitMapDescriptor(ts, &d); }), "DM={(xx|1x.)}");
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeEmbeddedDigitMap(ts, &d); }), "DM={(xx|1x.)}");
    znMegacoDigitMapDescriptorDestruct(&d);

    znMegacoDigitMapDescriptorConstructWithMap(&d, "plan", &map);
    EXPECT_EQ(encodeLong([&](ZnTextStream* ts) { znMegacoEncodeDigitMapDescriptor(ts, &d); }),
              "DigitMap=plan{(xx|1x.)}");
    znMegacoDigitMapDescriptorDestruct(&d);

    // A name with a space in it is expected to fail encoding rather than be written.
    znMegacoDigitMapDescriptorConstructWithMap(&d, "bad name", &map);
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeDigitMapDescriptor(ts, &d); }), "<state 1>");
    znMegacoDigitMapDescriptorDestruct(&d);
    znMegacoDigitMapDestruct(&map);
}

} // namespace
