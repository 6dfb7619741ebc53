/*
 * Checks the small string helpers against fixed results or against the C library: case-blind
 * comparison, a delimiter tokenizer, integer-to-text in several bases, in-place reversal, copying,
 * lowercasing and character-set scans. Each test works only on stack buffers it owns.
 */
#include "core/util/znstrutil.h"

#include <climits>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ZnStrcasecmp, ComparesIgnoringCaseWithPrefixesAsPlusMinusOne)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // A prefix compares as exactly -1 or 1, while differing characters give the difference of
    // their lowercased codes, so "Z" against "a" expects 'z' - 'a', which is 25.
    const Case cases[] = {
        {"Add", "ADD", 0}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"a", "b", 'a' - 'b'},
        {"", "", 0},       {"", "x", -1},     {"Z", "a", 'z' - 'a'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(znStrcasecmp(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(ZnStrTok, RunsOfDelimitersSeparateTokensAsOne)
{
    // Leading, doubled and trailing commas produce no empty tokens, and once the tokens run out
    // every further call keeps returning null.
    char text[] = ",a,,b,";
    ZnStrTok tok;
    znStrTokConstruct(&tok, ",", text);
    EXPECT_STREQ(znStrTokNext(&tok), "a");
    EXPECT_STREQ(znStrTokNext(&tok), "b");
    EXPECT_EQ(znStrTokNext(&tok), nullptr);
    EXPECT_EQ(znStrTokNext(&tok), nullptr);
}

TEST(ZnItoa, AgreesWithPrintfForBaseTenAndSixteen)
{
    // INT32_MIN in base 16 is expected as printf prints its unsigned bit pattern, 80000000, not as
    // a negative number.
    const int32_t values[] = {0, 1, -1, 9, 10, -45, 255, 2944, 65535, INT32_MAX, INT32_MIN};
    for (int32_t v : values) {
        char buffer[40];
        char expected[40];
        std::snprintf(expected, sizeof expected, "%d", v);
        EXPECT_STREQ(znItoa(v, buffer, 10), expected);
        std::snprintf(expected, sizeof expected, "%x", static_cast<unsigned>(v));
        EXPECT_STREQ(znItoa(v, buffer, 16), expected);
    }
    char buffer[40];
    EXPECT_STREQ(znItoa(255, buffer, 16), "ff");
    EXPECT_STREQ(znItoa(5, buffer, 2), "101");
    EXPECT_STREQ(znItoa(35, buffer, 36), "z");
}

TEST(ZnStrReverse, ShortInputsStayAsTheyWere)
{
    char text[] = "ab";
    // Lengths 0 and 1 leave the text untouched, and only length 2 swaps the characters.
    EXPECT_STREQ(znStrReverse(text, 0), "ab");
    EXPECT_STREQ(znStrReverse(text, 1), "ab");
    EXPECT_STREQ(znStrReverse(text, 2), "ba");
}

TEST(ZnStrUtil, CopiesAndSets)
{
    char target[8] = "xxxxxxx";
    // Only three characters are copied, and the result is expected to end right after them even
    // though target held seven 'x's.
    EXPECT_STREQ(znStrncpy(target, "abcdef", 3), "abc");
    char chain[16];
    // znStpcpy returns the end of what it wrote, so calls chain; the returned pointer sits at the
    // terminator, 6 past the start.
    char* end = znStpcpy(znStpcpy(chain, "name"), "=1");
    EXPECT_STREQ(chain, "name=1");
    EXPECT_EQ(end, chain + 6);
    char lower[] = "MiXeD";
    EXPECT_STREQ(znStrToLower(lower), "mixed");
    char set[] = "  \tword";
    EXPECT_STREQ(znStrSkipSet(set, " \t"), "word");
    EXPECT_STREQ(znStrFindSet(set + 3, "r"), "rd");
    // With no match the scan stops at the terminator, so it gives an empty string rather than
    // null.
    EXPECT_STREQ(znStrFindSet(set + 3, "q"), "");
}

} // namespace
