/*
 * Checks the SDP lexing helpers. It covers Latin-1 upper-case folding and the keyword prefix
 * matching built on it. It also covers line and column tracking with 8-column tab stops, and the
 * wording of parse diagnostics and of the stack overflow report.
 */
#include "sdp/znlexkit.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(LexKit, FoldsLatin1LettersToUpperCase)
{
    for (int c = 0; c < 256; ++c) {
        int expected = c;
        // Only a to z and Latin-1 224 to 254 fold, moving down by 32; 247 and 255 stay as they
        // are.
        if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 254 && c != 247)) {
            expected = c - 32;
        }
        EXPECT_EQ(znLexFoldUpper(static_cast<unsigned char>(c)), expected) << c;
    }
    EXPECT_EQ(znLexFoldUpper(247), 247);
    EXPECT_EQ(znLexFoldUpper(255), 255);
    EXPECT_EQ(znLexFoldUpper(0xE9), 0xC9);
}

TEST(LexKit, MatchesKeywordsAfterFolding)
{
    // The match returns the keyword's length when the text begins with it after folding, so
    // trailing text such as ":8" is allowed. A text shorter than the keyword gives 0.
    EXPECT_EQ(znLexMatchKeyword("rtpmap:8", "RTPMAP"), 6u);
    EXPECT_EQ(znLexMatchKeyword("RtPmAp", "RTPMAP"), 6u);
    EXPECT_EQ(znLexMatchKeyword("rtpma", "RTPMAP"), 0u);
    // Latin-1 letters fold as well, so 0xE9 matches 0xC9.
    EXPECT_EQ(znLexMatchKeyword("\xe9t\xe9", "\xc9T\xc9"), 3u);
    EXPECT_EQ(znLexMatchKeyword("x", "Y"), 0u);
}

TEST(LexKit, CountsLinesAndColumnsWithTabStops)
{
    const struct {
        const char* text;
        uint32_t line, column;
    } cases[] = {
        {"", 1, 1},         {"abc", 1, 4},      {"\t", 1, 9},       {"a\t", 1, 9},
        {"\t\t", 1, 17},    {"abcdefgh\t", 1, 17}, {"abcdefg\t", 1, 9}, {"ab\ncd", 2, 3},
        {"ab\r\n", 2, 1},   {"\r\f", 1, 1},     {"\n\n\t", 3, 9},
    };
    // Columns start at 1, and a tab moves to the next of 9, 17 and so on. For example, "abcdefg\t"
    // stands at column 8 and jumps to 9, while "abcdefgh\t" stands at 9 and jumps to 17. A line
    // feed starts column 1 of the next line, and carriage return and form feed leave the position
    // unchanged.
    for (const auto& c : cases) {
        ZnLexPosition p;
        znLexPositionStart(&p);
        znLexPositionAdvanceSpan(&p, c.text, c.text + std::strlen(c.text));
        EXPECT_EQ(p.line, c.line) << c.text;
        EXPECT_EQ(p.column, c.column) << c.text;
    }
}

TEST(LexKit, ComposesDiagnostics)
{
    char buffer[znLexDiagnosticSize];
    znLexFormatMissing(buffer, sizeof buffer, "'='");
    EXPECT_STREQ(buffer, "Missing '='");
    // When a token text is given, the character argument is ignored.
    znLexFormatUnexpected(buffer, sizeof buffer, "\"IN\"", 'x');
    EXPECT_STREQ(buffer, "Unexpected \"IN\"");
    // Without a token, a printable character is quoted.
    znLexFormatUnexpected(buffer, sizeof buffer, nullptr, '%');
    EXPECT_STREQ(buffer, "Unexpected '%'");
    // Backslash, control characters, DEL and bytes above 127 are not quoted; only the generic text
    // is written.
    for (char c : {'\\', '\n', '\0', '\x7f', '\x01', static_cast<char>(0xE9)}) {
        znLexFormatUnexpected(buffer, sizeof buffer, nullptr, c);
        EXPECT_STREQ(buffer, "Unexpected input") << static_cast<int>(c);
    }
}

TEST(LexKit, ReportsStackOverflowOnStandardError)
{
    ZnLexPosition p{3, 17};
    testing::internal::CaptureStderr();
    znLexReportStackOverflow(&p);
    // The report starts with a newline and names the line and column of the position passed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nParser stack overflow, line 3, column 17\n");
}

} // namespace
