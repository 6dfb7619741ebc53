/*
 * Checks the parser's error reports through parseInto and ParseLog: the message text, line and
 * column for each kind of failure, the nesting limit, and that keywords match in any case while
 * termination names keep theirs. Each case parses one message into a fresh ParseLog and compares
 * its fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "megaco/tests/parser_testhelp.h"

namespace {

// One expected diagnosis: the input, the exact message, and the reported line, counted from 1, and
// column.
struct Diagnosis {
    const char* text;
    const char* message;
    uint32_t line;
    uint32_t column;
};

// The words of every kind of diagnosis, with the position each reports: just
// after the first character of the offending token for syntax errors, the end
// of the last token read for semantic ones.
const Diagnosis kDiagnoses[] = {
    // One token expected: "Missing" names it.
    {"MEGACO/1 [1.2.3.4]\nTransaction 1 { }", "Missing '='", 2, 14},
    {"MEGACO/1 [1.2.3.4]\nT = 1 { Add = a }", "Missing \"CONTEXT\"", 2, 10},
    {"\t%", "Missing \"MEGACO\"", 1, 10},
    {"!/1 [1.2.3.4] Error = 400 { } x", "Missing eof", 1, 32},
    {"!/1 [1.2.3.4] T=1{C=1{N=a{OE=1{al of}}}}", "Missing '/'", 1, 35},
    // Several tokens possible: "Unexpected" names what stands there.
    {"!/1 [1.2.3.4] %", "Unexpected '%'", 1, 16},
    {"!/1 [1.2.3.4] \x01", "Unexpected input", 1, 16},
    {"!/1 [1.2.3.4] \\", "Unexpected input", 1, 16},
    {"!/1 [1.2.3.4] T=1{C=1{", "Unexpected eof", 1, 24},
    {"!/1 [1.2.3.4] T=1{C=1{Segment=a}}", "Unexpected 'S'", 1, 24},
    {"!/1 [1.2.3.4]\n\nT=1{C=1{A=a{M{ST=1{O{MO=Sideways}}}}}}", "Unexpected 'S'", 3, 26},
    {"!/1 [1.2.3.4] T=1{C=1{O- A=a}}", "Unexpected WSP", 1, 26},
    // Semantic errors: the text the failing check sets.
    {"!/100 [1.2.3.4] T=1{C=1{A=a}}", "Bad version number", 1, 6},
    {"!/1 [1.2.3.4]:70000 T=1{C=1{A=a}}", "Integer out of range", 1, 20},
    {"!/1 [1.2.256.4] T=1{C=1{A=a}}", "Bad IP address", 1, 13},
    {"!/1 [1.2.3.4] ER=10000{}", "Illegal error code", 1, 23},
    {"!/1 [1.2.3.4] T=1{C=1{A=a{DM={[5-3]}}}}", "Bad digit map", 1, 35},
    {"!/1 [1.2.3.4] T=1{C=1{A=a{DM={T:100,x}}}}", "Bad timer value", 1, 36},
    {"!/1 [1.2.3.4] T=1{C=1{SC=ROOT{SV{MT=RS,RE=\"abc\"}}}}", "Bad service change reason", 1, 48},
    {"!/1 [1.2.3.4] T=1{C=1{SC=ROOT{SV{MT=RS,RE=\"-901\"}}}}", "Bad service change reason", 1, 49},
    {"!/1 [1.2.3.4] T=1{C=1{A=a{M{L{v=0\nbogus\n}}}}}", "SDP parse failed", 3, 2},
};

TEST(ParserDiagnostics, MessagesAndPositions)
{
    // Each case uses its own ParseLog, so an earlier failure cannot carry over; the input is
    // printed with any mismatch.
    for (const Diagnosis& d : kDiagnoses) {
        ParseLog log;
        parseInto(&log, d.text);
        EXPECT_EQ(log.error, d.message) << d.text;
        EXPECT_EQ(log.line, d.line) << d.text;
        EXPECT_EQ(log.column, d.column) << d.text;
    }
}

std::string nested(int extraBraces)
{
    // A header and T=1{ followed by extraBraces more opening braces, with nothing to close them.
    return "!/1 [1.2.3.4] T=1{" + std::string(static_cast<size_t>(extraBraces), '{');
}

TEST(ParserDiagnostics, NestingBeyondTheStackIsAStackOverflow)
{
    ParseLog deep;
    testing::internal::CaptureStderr();
    // The header and T=1{ take 18 characters and the extra braces 144, one level too many, so the
    // overflow is reported at column 18 + 144 = 162, the last character read.
    parseInto(&deep, nested(144));
    const std::string err = testing::internal::GetCapturedStderr();
    // The overflow replaces the grammar's message with "Parsing Error" and writes its own line to
    // stderr, which is captured for comparison.
    EXPECT_EQ(deep.error, "Parsing Error");
    EXPECT_EQ(err, "\nParser stack overflow, line 1, column 162\n");
    EXPECT_EQ(deep.column, 162u);

    // 144 levels are within the stack: the grammar's own error stands.
    ParseLog within;
    parseInto(&within, nested(143));
    EXPECT_EQ(within.error, "Missing \"CONTEXT\"");
}

TEST(ParserDiagnostics, BracesInQuotedStringsAndCommentsDoNotCount)
{
    ParseLog log;
    // If braces inside the quoted string counted toward nesting, 200 of them would overflow the
    // stack; instead parsing reaches the % and reports that.
    parseInto(&log, "!/1 [1.2.3.4] T=1{C=1{A=a{E=1{al/of{x=\"" + std::string(200, '{') + "\"},%;" +
                        std::string(200, '{') + "\n}}}}");
    EXPECT_EQ(log.error, "Unexpected '%'");
}

TEST(ParserDiagnostics, KeywordsInAnyCaseAndNamesAsWritten)
{
    // The first two texts use the long keywords in upper and lower case, the third the short ones
    // in mixed case.
    for (const char* text : {"MEGACO/1 [1.2.3.4] TRANSACTION=1{CONTEXT=1{ADD=Line/1}}",
                             "megaco/1 [1.2.3.4] transaction=1{context=1{add=Line/1}}",
                             "MeGaCo/1 [1.2.3.4] t=1{c=1{a=Line/1}}"}) {
        std::string id;
        ParseLog log = {};
        // Reads the first command of the first action of each parsed request and records its
        // termination id.
        log.onRequest = [&](ZnMegacoTransaction* t) {
            ZnMegacoAction* a = znMegacoTransactionGetActionListElem(t, 0);
            ZnMegacoCommand* c = znMegacoActionGetCommandListElem(a, 0);
            EXPECT_EQ(znMegacoCommandGetType(c), ZN_MEGACOCOMMANDTYPE_ADD);
            id = znMegacoTerminationIdGetId(znMegacoCommandGetTerminationId(c));
        };
        parseInto(&log, text);
        // The id must keep its written case, Line/1, whatever case the keywords used.
        EXPECT_EQ(id, "Line/1") << text << " " << log.error;
    }
}

} // namespace
