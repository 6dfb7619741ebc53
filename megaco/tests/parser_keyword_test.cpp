/*
 * Checks keyword lookup by text and length, which is case-insensitive over long and short forms
 * and gives ZN_KW_NONE for anything else. It also checks the quoted capital names and keyword sets
 * built at compile time.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "megaco/common/parser/znmegacoparsekeyword.h"

namespace {

ZnMegacoKeyword lookup(const char* word)
{
    return znMegacoKeywordLookup(word, static_cast<uint32_t>(std::strlen(word)));
}

TEST(ParserKeyword, LongAndShortFormsInAnyCase)
{
    // Short forms share letters with long words: "o" is LocalControl while "Off" is its own
    // keyword, and "P" is Reply.
    struct Case {
        const char* word;
        ZnMegacoKeyword keyword;
    } cases[] = {
        {"Add", ZN_KW_ADD},
        {"ADD", ZN_KW_ADD},
        {"add", ZN_KW_ADD},
        {"a", ZN_KW_ADD},
        {"TransactionResponseAck", ZN_KW_TRANSACTIONRESPONSEACK},
        {"k", ZN_KW_TRANSACTIONRESPONSEACK},
        {"MEGACO", ZN_KW_MEGACO},
        {"!", ZN_KW_MEGACO},
        {"IBs", ZN_KW_INTBYSIGDESCR},
        {"v22b", ZN_KW_V22B},
        {"root", ZN_KW_ROOT},
        {"Off", ZN_KW_OFF},
        {"o", ZN_KW_LOCALCONTROL},
        {"P", ZN_KW_REPLY},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookup(c.word), c.keyword) << c.word;
    }
}

TEST(ParserKeyword, OtherWordsAreNoKeyword)
{
    // Later versions' keywords, prefixes and words with Latin-1 letters.
    for (const char* word : {"Segment", "Ade", "Addx", "TransactionResponseAckX", "", "X", "\xe1\x64\x64"}) {
        // The empty word has length 0 and still gives ZN_KW_NONE.
        EXPECT_EQ(lookup(word), ZN_KW_NONE) << word;
    }
}

TEST(ParserKeyword, NamesAreLongFormsInCapitalsAndQuotes)
{
    // The same quoted form appears in parse errors, such as Missing "CONTEXT".
    EXPECT_STREQ(znMegacoKeywordName(ZN_KW_CONTEXT), "\"CONTEXT\"");
    EXPECT_STREQ(znMegacoKeywordName(ZN_KW_MEGACO), "\"MEGACO\"");
    EXPECT_STREQ(znMegacoKeywordName(ZN_KW_V32B), "\"V32B\"");
}

TEST(ParserKeyword, SetsHoldWhatTheyWereBuiltFrom)
{
    // The set is built as a constant expression, so znMegacoKeywords must be usable in constant
    // evaluation.
    constexpr ZnMegacoKeywordSet set = znMegacoKeywords({ZN_KW_ADD, ZN_KW_OFF, ZN_KW_VERSION});
    EXPECT_TRUE(set.has(ZN_KW_ADD));
    EXPECT_TRUE(set.has(ZN_KW_OFF));
    EXPECT_TRUE(set.has(ZN_KW_VERSION));
    EXPECT_FALSE(set.has(ZN_KW_MOVE));
    EXPECT_FALSE(set.has(ZN_KW_ON));
}

} // namespace
