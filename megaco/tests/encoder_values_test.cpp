/*
 * Checks the writers for single values: entity addresses (mId), time stamps, context ids,
 * termination ids, names, package items, quoted values, parameter values and parameter lists. Each
 * case expects either exact text from encodeIn or the "<state 1>" marker, which is how a writer
 * rejects input it cannot encode. Tests that switch the mid-as-name flag set it back to 0 straight
 * after, since it is process-wide and would change every later mId.
 */
#include <gtest/gtest.h>

#include "encoder_test_support.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/common/parser/znmegacoencodervalues.h"

namespace {

// Writes one entity address in compact form and returns its text or the failure marker.
std::string mId(const ZnMegacoEntityAddress* a)
{
    return encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeEntityAddress(ts, a); });
}

TEST(EncoderValues, EntityAddressForms)
{
    ZnMegacoEntityAddress a;
    znMegacoEntityAddressConstruct(&a, "192.0.2.1", "", 2944);
    // An IPv4 address goes in square brackets, and a nonzero port follows after a colon.
    EXPECT_EQ(mId(&a), "[192.0.2.1]:2944");
    znMegacoEncoderSetMidAsName(1);
    // With the flag on, the same IPv4 address is written as a name in angle brackets.
    EXPECT_EQ(mId(&a), "<192.0.2.1>:2944");
    znMegacoEncoderSetMidAsName(0);
    znMegacoEntityAddressDestruct(&a);

    znMegacoEntityAddressConstruct(&a, "192.0.2.1", "", 0);
    // Port 0 means no port: the address is written without a colon suffix.
    EXPECT_EQ(mId(&a), "[192.0.2.1]");
    znMegacoEntityAddressDestruct(&a);

    znMegacoEntityAddressConstruct(&a, "mg.example.net", "", 2944);
    // A domain name goes in angle brackets with the flag off.
    EXPECT_EQ(mId(&a), "<mg.example.net>:2944");
    znMegacoEntityAddressDestruct(&a);

    znMegacoEntityAddressConstruct(&a, "2001:db8::1", "", 0);
    // IPv6 text also goes in square brackets.
    EXPECT_EQ(mId(&a), "[2001:db8::1]");
    znMegacoEncoderSetMidAsName(1);
    EXPECT_EQ(mId(&a), "<state 1>"); // a colon has no place in angle brackets
    znMegacoEncoderSetMidAsName(0);
    znMegacoEntityAddressDestruct(&a);

    znMegacoEntityAddressConstructDevice(&a, "gw/line1");
    // A device name is written as given, and an MTP address inside MTP{...}.
    EXPECT_EQ(mId(&a), "gw/line1");
    znMegacoEntityAddressDestruct(&a);

    znMegacoEntityAddressConstructMtp(&a, "0A1b2C");
    EXPECT_EQ(mId(&a), "MTP{0A1b2C}");
    znMegacoEntityAddressDestruct(&a);
}

TEST(EncoderValues, EntityAddressOutsideItsProductionFailsTheStream)
{
    struct Case {
        const char* text;
        int kind; // 0 general constructor, 1 device, 2 MTP
    };
    // Each case is text the encoder must refuse with state 1 instead of writing an invalid mId.
    // The general ones cover names with a space or bracket, and dotted quads with too few or too
    // many parts, an octet above 255, a leading zero or an empty octet.
    const Case cases[] = {
        {"", 0},        {"mg example", 0}, {"mg]x", 0}, {"1.2.3.4]{", 0}, {"966666666", 0},
        {"1.2.3", 0},   {"1.2.3.256", 0},  {"1.2.03.4", 0}, {"1..2.3", 0}, {"1.2.3.4.5", 0},
        {"gw line", 1}, {"gw{1}", 1},       {"", 1},     {"12G4", 2},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE names the offending text in any failure message from this iteration.
        SCOPED_TRACE(c.text);
        ZnMegacoEntityAddress a;
        if (c.kind == 0) {
            znMegacoEntityAddressConstruct(&a, c.text, "", 0);
        } else if (c.kind == 1) {
            znMegacoEntityAddressConstructDevice(&a, c.text);
        } else {
            znMegacoEntityAddressConstructMtp(&a, c.text);
        }
        EXPECT_EQ(mId(&a), "<state 1>");
        znMegacoEntityAddressDestruct(&a);
    }
}

TEST(EncoderValues, TimeStampIsSeventeenZeroPaddedCharacters)
{
    ZnMegacoTimeStamp t;
    znMegacoTimeStampConstructWithValues(&t, 1999, 7, 29, 22, 1, 1);
    // Year gives four digits, month, day, hour and minute two each, and the last argument four, so
    // 1 becomes 0001; with T between date and time that is 8 + 1 + 8 = 17 characters.
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeTimeStamp(ts, &t); }), "19990729T22010001");
    znMegacoTimeStampConstructWithValues(&t, 2024, 12, 31, 23, 59, 5999);
    // The long form writes the same text, so a time stamp has no abbreviated variant.
    EXPECT_EQ(encodeLong([&](ZnTextStream* ts) { znMegacoEncodeTimeStamp(ts, &t); }), "20241231T23595999");
}

TEST(EncoderValues, ContextIds)
{
    struct Case {
        ZnMegacoContextIdType type;
        uint32_t id;
        const char* text;
    };
    // The largest normal id tested is 4294967294; the three special types ignore id and print one
    // symbol each, and type value 4 has no text and fails the stream.
    const Case cases[] = {
        {ZN_MEGACOCONTEXTID_NORMAL, 0, "0"},
        {ZN_MEGACOCONTEXTID_NORMAL, 4294967294u, "4294967294"},
        {ZN_MEGACOCONTEXTID_NULL, 0, "-"},
        {ZN_MEGACOCONTEXTID_CHOOSE, 0, "$"},
        {ZN_MEGACOCONTEXTID_ALL, 0, "*"},
        {static_cast<ZnMegacoContextIdType>(4), 0, "<state 1>"},
    };
    for (const Case& c : cases) {
        // Aggregate initialisation sets id first and type second.
        ZnMegacoContextId id{c.id, c.type};
        EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeContextId(ts, &id); }), c.text);
    }
}

TEST(EncoderValues, TerminationIdsAndNames)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Accepted ids come out unchanged, including the wildcards * and $ inside a path and an @
    // part; an empty id, or one with a space, brace, comma or double quote, fails.
    const Case ids[] = {
        {"ROOT", "ROOT"}, {"*", "*"}, {"$", "$"}, {"11111111/00000000/00000000", "11111111/00000000/00000000"},
        {"line/*", "line/*"}, {"rtp/$@gw-1.example", "rtp/$@gw-1.example"},
        {"", "<state 1>"}, {"a b", "<state 1>"}, {"t{1}", "<state 1>"}, {"t,1", "<state 1>"}, {"t\"", "<state 1>"},
    };
    for (const Case& c : ids) {
        SCOPED_TRACE(c.text);
        ZnMegacoTerminationId t;
        znMegacoTerminationIdConstruct(&t, c.text);
        EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeTerminationId(ts, &t); }), c.expected);
        znMegacoTerminationIdDestruct(&t);
    }
    // A leading digit fails, a hyphen fails in a-b but passes after the X prefix, and X- with
    // nothing after it fails.
    const Case items[] = {
        {"al", "al"}, {"tdmc_2", "tdmc_2"}, {"*", "*"}, {"X-ext1", "X-ext1"}, {"X+a", "X+a"},
        {"", "<state 1>"}, {"1al", "<state 1>"}, {"a-b", "<state 1>"}, {"a=b", "<state 1>"}, {"X-", "<state 1>"},
    };
    for (const Case& c : items) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeName(ts, c.text); }), c.expected);
    }
    ZnMegacoPackageItem p;
    znMegacoPackageItemConstruct(&p, "", "strict");
    // With an empty package the item is written as its name alone, with no slash.
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodePackageItem(ts, &p); }), "strict");
    znMegacoPackageItemDestruct(&p);
    znMegacoPackageItemConstruct(&p, "al", "of");
    // Otherwise package and name are joined by a slash.
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodePackageItem(ts, &p); }), "al/of");
    znMegacoPackageItemDestruct(&p);
}

TEST(EncoderValues, ValuesAreQuotedWhenTheyMustBe)
{
    struct Case {
        const char* value;
        const char* expected;
    };
    // Plain tokens pass unquoted; values that are empty or hold a space, = or comma are wrapped in
    // double quotes. A value already in quotes keeps them, and inner double quotes become single
    // quotes, so a lone quote turns into "'".
    const Case cases[] = {
        {"g165", "g165"},
        {"0.2", "0.2"},
        {"a$b*(c)", "a$b*(c)"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"a=b,c", "\"a=b,c\""},
        {"\"already quoted\"", "\"already quoted\""},
        {"\"\"", "\"\""},
        {"say \"hi\"", "\"say 'hi'\""},
        {"\"in\"side\"", "\"in'side\""},
        {"\"", "\"'\""},
        {"line\nbreak", "<state 1>"},
        {"caf\xc3\xa9", "<state 1>"},
    };
    // The last two cases, a line break and a high byte sequence, fail the stream instead of being
    // quoted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeValue(ts, c.value); }), c.expected);
    }
}

TEST(EncoderValues, ParameterValuesByRelation)
{
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "2");
    // A plain value is written after =.
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeParameterValue(ts, &v); }), "=2");
    znMegacoParameterValueDestruct(&v);

    const ZnRelation singles[] = {ZN_RELATION_LESS, ZN_RELATION_GREATER, ZN_RELATION_UNEQUAL};
    const char* expected[] = {"<7", ">7", "#7"};
    // Each single relation replaces = with its own symbol: less, greater and unequal give <, > and
    // #.
    for (int i = 0; i < 3; ++i) {
        znMegacoParameterValueConstructSpecial(&v, "7", singles[i]);
        EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeParameterValue(ts, &v); }), expected[i]);
        znMegacoParameterValueDestruct(&v);
    }

    znMegacoParameterValueConstructRange(&v, "1", "5");
    // A range is written as =[low:high].
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeParameterValue(ts, &v); }), "=[1:5]");
    znMegacoParameterValueDestruct(&v);

    znMegacoParameterValueConstructList(&v, ZN_RELATION_AND);
    // An AND list with no members fails; with two members it is written in square brackets, each
    // member quoted by the same rules as single values.
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeParameterValue(ts, &v); }), "<state 1>");
    znMegacoParameterValueAddToList(&v, "a");
    znMegacoParameterValueAddToList(&v, "b c");
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeParameterValue(ts, &v); }), "=[a,\"b c\"]");
    // The long form only adds a space after each comma.
    EXPECT_EQ(encodeLong([&](ZnTextStream* ts) { znMegacoEncodeParameterValue(ts, &v); }), "=[a, \"b c\"]");
    znMegacoParameterValueDestruct(&v);

    znMegacoParameterValueConstructList(&v, ZN_RELATION_OR);
    znMegacoParameterValueAddToList(&v, "x");
    znMegacoParameterValueAddToList(&v, "y");
    // An OR list uses braces instead of square brackets.
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeParameterValue(ts, &v); }), "={x,y}");
    znMegacoParameterValueDestruct(&v);

    znMegacoParameterValueConstruct(&v, "1");
    // An out-of-range relation forces the failure path; the type is set back to EQUAL before
    // destruct, so the value is destroyed with the relation it was constructed with.
    v.type = static_cast<ZnRelation>(7);
    EXPECT_EQ(encodeCompact([&](ZnTextStream* ts) { znMegacoEncodeParameterValue(ts, &v); }), "<state 1>");
    v.type = ZN_RELATION_EQUAL;
    znMegacoParameterValueDestruct(&v);
}

TEST(EncoderValues, ParameterListsInKeyOrderAsParts)
{
    ZnMegacoParameterList l;
    znMegacoParameterListConstruct(&l);
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "2");
    ZnMegacoPackageItem gain;
    znMegacoPackageItemConstruct(&gain, "tdmc", "gain");
    znMegacoParameterListSet(&l, &gain, &v);
    znMegacoParameterValueDestruct(&v);
    znMegacoParameterValueConstruct(&v, "g165");
    ZnMegacoPackageItem ec;
    znMegacoPackageItemConstruct(&ec, "tdmc", "ec");
    znMegacoParameterListSet(&l, &ec, &v);
    znMegacoParameterValueDestruct(&v);
    znMegacoPackageItemDestruct(&gain);
    znMegacoPackageItemDestruct(&ec);

    auto write = [&](ZnTextStream* ts) {
        // An empty list produces no text at all, not even the braces, as the last check shows; the
        // separator follows the current form.
        ZnMegacoParts parts(ts, "{", znMegacoSeparator(ts, ZN_MEGACOSEP_LIST));
        znMegacoEncodeParameters(ts, &l, &parts);
        parts.close("}");
    };
    // Entries come out in key order, ec before gain, although gain was set first.
    EXPECT_EQ(encodeCompact(write), "{tdmc/ec=g165,tdmc/gain=2}");
    EXPECT_EQ(encodeLong(write), "{tdmc/ec=g165, tdmc/gain=2}");
    znMegacoParameterListDestruct(&l);

    znMegacoParameterListConstruct(&l);
    EXPECT_EQ(encodeCompact(write), "");
    znMegacoParameterListDestruct(&l);
}

} // namespace
