/*
 * Tests the wildcard matcher by building a ZnWildcard for each pattern and matching one text
 * against it. The cases cover a table of fixed examples, a wildcard character other than '*', a
 * long pattern of many '*' runs against a long text, and random pairs checked against glibc's
 * fnmatch.
 */
#include "core/util/znwildcard.h"

#include <fnmatch.h>

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

// Builds a fresh matcher on each call. The wildcard defaults to '*', so a three-argument call
// tests the usual star.
int match(const char* pattern, const char* text, uint32_t caseSensitive, char wildcard = '*')
{
    ZnWildcard w;
    znWildcardConstruct(&w, pattern, caseSensitive, wildcard);
    return znWildcardMatch(&w, text);
}

struct Case {
    const char* pattern;
    const char* text;
    uint32_t caseSensitive;
    int matches;
};

TEST(Wildcard, Examples)
{
    const Case cases[] = {
        {"*", "", 1, 1},
        {"*", "anything/at/all", 1, 1},
        {"", "", 1, 1},
        {"", "a", 1, 0},
        {"a?c", "abc", 1, 1},
        {"a?c", "ABC", 0, 1},
        {"a?c", "ABC", 1, 0},
        {"a?c", "ac", 1, 0},
        {"?", "", 1, 0},
        {"*/3", "line/1/3", 1, 1},
        {"*/3", "line/1/4", 1, 0},
        {"**x", "abx", 1, 1},
        {"**x", "abxy", 1, 0},
        {"line/*", "LINE/12", 0, 1},
        {"line/*", "LINE/12", 1, 0},
        {"a*b*c", "aXbYbZc", 1, 1},
        {"a*?", "a", 1, 0},
    };
    // The streamed pattern and text name the failing row.
    for (const Case& c : cases) {
        EXPECT_EQ(match(c.pattern, c.text, c.caseSensitive), c.matches) << c.pattern << " " << c.text;
    }
    // Construction without a wildcard argument must store '*' and still fold case when asked to.
    ZnWildcard w;
    znWildcardConstruct(&w, "ab*", 0);
    EXPECT_EQ(w.wildcard, '*');
    EXPECT_EQ(znWildcardMatch(&w, "ABcd"), 1);
}

TEST(Wildcard, AnotherWildcardCharacter)
{
    EXPECT_EQ(match("a%", "abc", 1, '%'), 1);
    // With '%' as the wildcard, "a*" needs a literal star, so "abc" fails and "a*" matches itself.
    EXPECT_EQ(match("a*", "abc", 1, '%'), 0) << "'*' is then an ordinary character";
    EXPECT_EQ(match("a*", "a*", 1, '%'), 1);
    EXPECT_EQ(match("?", "", 1, '?'), 0) << "'?' keeps its one-character meaning";
    EXPECT_EQ(match("a?", "ab", 1, '?'), 1);
}

TEST(Wildcard, ManyWildcardRunsDoNotBacktrackWithoutBound)
{
    // The result is "*", then twenty 'a' separated by nineteen '*', then thirty-nine more '*',
    // then "b". A matcher that tried every way of splitting 4000 'a' among the runs could not
    // finish; without a trailing 'b' the text must fail, and with one it must match.
    const std::string pattern = std::string(40, '*').replace(1, 0, "a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a") + "b";
    const std::string text(4000, 'a');
    EXPECT_EQ(match(pattern.c_str(), text.c_str(), 1), 0);
    EXPECT_EQ(match(pattern.c_str(), (text + "b").c_str(), 1), 1);
}

// glibc's fnmatch as the oracle over generated pairs: no brackets or
// backslashes, so '*' and '?' mean the same to both.
TEST(Wildcard, AgreesWithFnmatch)
{
    // A fixed seed gives the same 600 pairs on every run.
    std::mt19937 rng(4242);
    const std::string patternChars = "ab*?A/";
    const std::string textChars = "abAB/";
    int matched = 0;
    for (int i = 0; i < 600; ++i) {
        std::string pattern;
        std::string text;
        // Patterns have 0 to 7 characters and texts 0 to 9. The pattern alphabet has 'A' but no
        // 'B' and the text alphabet has 'B', so case folding changes outcomes.
        for (size_t n = rng() % 8; n > 0; --n) {
            pattern += patternChars[rng() % patternChars.size()];
        }
        for (size_t n = rng() % 10; n > 0; --n) {
            text += textChars[rng() % textChars.size()];
        }
        for (uint32_t caseSensitive : {0u, 1u}) {
            const int flags = caseSensitive ? 0 : FNM_CASEFOLD;
            // fnmatch returns 0 on a match, which is mapped to the matcher's 1.
            const int expected = fnmatch(pattern.c_str(), text.c_str(), flags) == 0 ? 1 : 0;
            ASSERT_EQ(match(pattern.c_str(), text.c_str(), caseSensitive), expected)
                << "pattern '" << pattern << "' text '" << text << "' case-sensitive " << caseSensitive;
            matched += expected;
        }
    }
    // Each pair is checked twice, once per case flag, so this counts matches over 1200 checks.
    EXPECT_GT(matched, 50) << "the generated pairs exercise matches as well as mismatches";
}

} // namespace
