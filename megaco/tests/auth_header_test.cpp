/*
 * Tests for the authentication header: parsing of accepted and rejected texts, failure of
 * allocation, both encoded forms, encode-then-parse round trips, and copying and equality. On
 * success, a parse must fill the three fields and leave the text pointer on the message that
 * follows the header. On any rejection, the pointer must stay exactly where it was. Encoding goes
 * through a helper that writes into a text stream and checks that the stream ended in state zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "megaco/common/parser/znmegacoauth.h"
#include "testing/counting_alloc.h"

namespace {

// The text is copied into the string before znTextStreamDestruct, so the result does not refer to
// the stream's buffer. A nonzero stream state fails the test, but the text is still returned.
std::string encode(const ZnMegacoAuthHeader* h, uint32_t compact)
{
    ZnTextStream ts;
    znTextStreamConstruct(&ts, 0, &znDefaultAlloc);
    znMegacoAuthHeaderEncode(h, &ts, compact);
    EXPECT_EQ(znTextStreamGetState(&ts), 0);
    std::string out(znTextStreamGetBuffer(&ts), znTextStreamGetLength(&ts));
    znTextStreamDestruct(&ts);
    return out;
}

// Also reused for round-trip values, where text and rest are left empty and are not read.
struct AcceptCase {
    const char* text;
    uint32_t spi;
    uint32_t sequence;
    const char* data;
    const char* rest; // the message proper
};

// The cases show what the parser tolerates. The keyword matches in any letter case, in its long or
// short form, and the prefix may be "0X". Blanks, line ends and ';' comments are skipped before
// the keyword, around '=' and after the data, including several blank lines before "Transaction".
// Data digits keep their case, e.g. "aB01".
TEST(AuthHeaderParse, AcceptsAndLeavesPointerOnTheMessage)
{
    const AcceptCase cases[] = {
        {"AU=0x00000001:0x00000002:0xABCDEF MEGACO/1 [1.2.3.4]", 1, 2, "ABCDEF", "MEGACO/1 [1.2.3.4]"},
        {"Authentication=0x0000000a:0x00000001:0x3f\nMEGACO/1", 10, 1, "3f", "MEGACO/1"},
        {"authentication = 0xFFFFFFFF:0X00000000:0x0\t!/1", 0xFFFFFFFFu, 0, "0", "!/1"},
        {"Au=0x12345678:0x9abcdef0:0xaB01 !/1", 0x12345678u, 0x9abcdef0u, "aB01", "!/1"},
        {" \t\r\n; note\nAU\t=\n0x00000001:0x00000002:0x1 ; c\r\n M", 1, 2, "1", "M"},
        {"AU=0x00000001:0x00000002:0x1\r\n\r\nTransaction", 1, 2, "1", "Transaction"},
        {"AU=0x00000001:0x00000002:0x1 $", 1, 2, "1", "$"},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.text);
        CountingAlloc alloc;
        ZnMegacoAuthHeader h;
        const char* p = c.text;
        ASSERT_EQ(znMegacoAuthHeaderParse(&h, &p, alloc.get()), &h);
        EXPECT_EQ(znMegacoAuthHeaderGetSpi(&h), c.spi);
        EXPECT_EQ(znMegacoAuthHeaderGetSequenceNum(&h), c.sequence);
        EXPECT_STREQ(znMegacoAuthHeaderGetData(&h), c.data);
        // The reported length must match strlen of the expected data: "ABCDEF" gives 6.
        EXPECT_EQ(znMegacoAuthHeaderGetDataLength(&h), std::string(c.data).size());
        EXPECT_STREQ(p, c.rest);
        znMegacoAuthHeaderDestruct(&h);
    }
}

// The SPI and the sequence number each need exactly eight hex digits after "0x", and no blank may
// stand beside a colon. After the data, at least one blank or comment must be followed by a
// character that may start a message. A text that ends, or goes on with any of the listed
// characters, is rejected. A ';' comment must close with a line end and hold no control
// characters.
TEST(AuthHeaderParse, RejectsAndLeavesPointerUnchanged)
{
    const char* cases[] = {
        "",
        "AU",
        "AU=0x00000001:0x00000002:0xABCDEF",           // nothing after the separator
        "AU=0x00000001:0x00000002:0xABCDEF ",          // separator at the very end
        "AU=0x00000001:0x00000002:0xABCDEFMEGACO/1",   // no separator before the message
        "AU=0x00000001 :0x00000002:0x1 M",             // blank before a colon
        "AU=0x00000001: 0x00000002:0x1 M",             // blank after a colon
        "AU=0x0000001:0x00000002:0x1 M",               // seven digits
        "AU=0x000000001:0x00000002:0x1 M",             // nine digits
        "AU=0x00000001:0x0000002:0x1 M",
        "AU=0x00000001:0x000000002:0x1 M",
        "AU=0x00000001:0x00000002:0x M",               // no data digits
        "AU=00000001:0x00000002:0x1 M",                // no prefix
        "AU=0x0000000g:0x00000002:0x1 M",
        "AUTH=0x00000001:0x00000002:0x1 M",
        "AX=0x00000001:0x00000002:0x1 M",
        "AU:0x00000001:0x00000002:0x1 M",
        "AU=0x00000001:0x00000002:0x1 =",              // not a SafeChar
        "AU=0x00000001:0x00000002:0x1 :",
        "AU=0x00000001:0x00000002:0x1 \"",
        "AU=0x00000001:0x00000002:0x1 #",
        "AU=0x00000001:0x00000002:0x1 ,",
        "AU=0x00000001:0x00000002:0x1 <",
        "AU=0x00000001:0x00000002:0x1 [",
        "AU=0x00000001:0x00000002:0x1 {",
        "AU=0x00000001:0x00000002:0x1 }",
        "AU=0x00000001:0x00000002:0x1 \x7f",
        "AU=0x00000001:0x00000002:0x1 \xe9",
        "AU=0x00000001:0x00000002:0x1 ; open comment",  // comment without a line end
        "AU=0x00000001:0x00000002:0x1 ;\x01\nM",         // control character in a comment
        "\001AU=0x00000001:0x00000002:0x1 M",
        "AU\x0b=0x00000001:0x00000002:0x1 M",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        CountingAlloc alloc;
        ZnMegacoAuthHeader h;
        const char* p = text;
        EXPECT_EQ(znMegacoAuthHeaderParse(&h, &p, alloc.get()), nullptr);
        // Even when the keyword and numbers were read before the failure, the caller's pointer
        // must not move.
        EXPECT_EQ(p, text);
    }
}

TEST(AuthHeaderParse, AllocationFailureRejects)
{
    CountingAlloc alloc;
    // failAfter(0) makes the very first allocation fail. Copying the data is enough to trigger it,
    // so a text that is otherwise valid is still rejected.
    alloc.failAfter(0);
    ZnMegacoAuthHeader h;
    const char* text = "AU=0x00000001:0x00000002:0xAB M";
    const char* p = text;
    EXPECT_EQ(znMegacoAuthHeaderParse(&h, &p, alloc.get()), nullptr);
    EXPECT_EQ(p, text);
}

// The long form writes "Authentication", the compact form "AU", and each ends with a newline.
// Numbers are padded to eight lowercase digits, so 10 becomes "0000000a" and 0xFFFFFFFF becomes
// "ffffffff", while the data is written as stored.
TEST(AuthHeaderEncode, BothFormsAndPadding)
{
    ZnMegacoAuthHeader h;
    znMegacoAuthHeaderConstruct(&h, 10, 1, "3f");
    EXPECT_EQ(encode(&h, 0), "Authentication=0x0000000a:0x00000001:0x3f\n");
    EXPECT_EQ(encode(&h, 1), "AU=0x0000000a:0x00000001:0x3f\n");
    znMegacoAuthHeaderDestruct(&h);

    znMegacoAuthHeaderConstruct(&h, 0xFFFFFFFFu, 0, "ABCdef");
    EXPECT_EQ(encode(&h, 1), "AU=0xffffffff:0x00000000:0xABCdef\n");
    znMegacoAuthHeaderDestruct(&h);
}

TEST(AuthHeaderEncode, EncodeThenParseGivesTheSameHeader)
{
    const AcceptCase values[] = {
        {"", 0, 0, "0", ""},
        {"", 1, 2, "ABCDEF", ""},
        {"", 0xFFFFFFFFu, 0x80000000u, "0123456789abcdefABCDEF0123456789abcdefABCDEF0123456789abcdefABCDEF0123", ""},
    };
    for (const AcceptCase& v : values) {
        for (uint32_t compact = 0; compact < 2; ++compact) {
            ZnMegacoAuthHeader h;
            znMegacoAuthHeaderConstruct(&h, v.spi, v.sequence, v.data);
            // The message start is appended because a header with nothing after its separator is
            // rejected. The encoded newline serves as that separator.
            const std::string text = encode(&h, compact) + "MEGACO/1 [1.2.3.4]";
            const char* p = text.c_str();
            ZnMegacoAuthHeader back;
            ASSERT_EQ(znMegacoAuthHeaderParse(&back, &p, &znDefaultAlloc), &back);
            EXPECT_TRUE(znMegacoAuthHeaderEqual(&h, &back));
            EXPECT_STREQ(p, "MEGACO/1 [1.2.3.4]");
            znMegacoAuthHeaderDestruct(&back);
            znMegacoAuthHeaderDestruct(&h);
        }
    }
}

// The A variants take an explicit allocator. Equality compares the data case-sensitively and also
// compares the sequence number. Copy onto the already constructed c replaces its contents with
// a's.
TEST(AuthHeader, CopyAndEqual)
{
    CountingAlloc alloc;
    ZnMegacoAuthHeader a;
    ZnMegacoAuthHeader b;
    ZnMegacoAuthHeader c;
    znMegacoAuthHeaderConstructA(&a, 1, 2, "ab", alloc.get());
    znMegacoAuthHeaderConstructCopyA(&b, &a, alloc.get());
    EXPECT_TRUE(znMegacoAuthHeaderEqual(&a, &b));
    znMegacoAuthHeaderConstructA(&c, 1, 2, "AB", alloc.get());
    EXPECT_FALSE(znMegacoAuthHeaderEqual(&a, &c)); // data case is significant
    znMegacoAuthHeaderCopy(&c, &a);
    EXPECT_TRUE(znMegacoAuthHeaderEqual(&a, &c));
    c.sequenceNum = 3;
    EXPECT_FALSE(znMegacoAuthHeaderEqual(&a, &c));
    znMegacoAuthHeaderDestruct(&a);
    znMegacoAuthHeaderDestruct(&b);
    znMegacoAuthHeaderDestruct(&c);
}

} // namespace
