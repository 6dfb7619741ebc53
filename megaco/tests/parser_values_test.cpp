/*
 * Checks the values the parser builds, looking at each request while it lives through
 * parseRequest. Cases cover Local SDP bodies split into sessions, stream parameters given outside
 * any Stream, parameter relations, digit maps, service change fields, observed events with time
 * stamps and parameters, and each text form of entity address. The helpers wrap descriptors in an
 * Add inside one transaction and hand its first command to the inspector.
 */
#include <gtest/gtest.h>

#include <string>

#include "megaco/tests/parser_testhelp.h"
#include "megaco/common/parser/znmegacofromtext.h"
#include "sdp/znsdpmsg.h"

namespace {

// The first command of the first action of a one-transaction message.
ZnMegacoCommand* firstCommand(ZnMegacoTransaction* t)
{
    // Assumes the transaction has at least one action and that action at least one command.
    return znMegacoActionGetCommandListElem(znMegacoTransactionGetActionListElem(t, 0), 0);
}

std::string inAdd(const std::string& descriptors)
{
    // Context 1, termination a/1; the descriptors go inside the Add's braces unchanged.
    return "Transaction = 1 { Context = 1 { Add = a/1 { " + descriptors + " } } }";
}

// Runs inspect on the first command of an Add carrying the descriptors; fails
// the test when the message did not reach the callback.
void withAdd(const std::string& descriptors, const std::function<void(ZnMegacoCommand*)>& inspect)
{
    // Without this flag, a message that fails before the request callback would skip every check
    // and pass.
    bool seen = false;
    const ParseLog log = parseRequest(inAdd(descriptors), [&](ZnMegacoTransaction* t) {
        seen = true;
        inspect(firstCommand(t));
    });
    EXPECT_TRUE(seen) << descriptors << ": " << log.error;
}

TEST(ParserValues, LocalBodies)
{
    // Each body is split into SDP sessions at lines starting with "v=". Whitespace alone gives
    // none, though Local still counts as set. A body without "v=" still gives one. The backslash
    // before '}' keeps that brace inside the body.
    struct Case {
        const char* body;
        uint32_t sessions;
        const char* firstAddress;
    } cases[] = {
        {" \r\n\t ", 0, nullptr},
        {"o=- 1 1 IN IP4 10.0.0.9\nc=IN IP4 10.0.0.9\n", 1, "10.0.0.9"},
        {"v=0\nc=IN IP4 10.0.0.1\nm=audio 1 RTP/AVP 0\nv=0\nc=IN IP4 10.0.0.2\n", 2, "10.0.0.1"},
        // A "v=" that does not start a line does not cut.
        {"v=0\nc=IN IP4 10.0.0.3\na=fmtp:x v=1\n", 1, "10.0.0.3"},
        {"v=0\nc=IN IP4 10.0.0.4\na=x:\\}\n", 1, "10.0.0.4"},
    };
    for (const Case& c : cases) {
        withAdd(std::string("Media { Stream = 1 { Local { ") + c.body + "} } }", [&](ZnMegacoCommand* cmd) {
            // Each body has a single Stream = 1, so index 0 is read.
            ZnMegacoStreamDescriptor* s = znMegacoMediaDescriptorGetStream(znMegacoAddCommandGetMedia(cmd), 0);
            EXPECT_TRUE(znMegacoStreamDescriptorIsLocalSet(s));
            ASSERT_EQ(znMegacoStreamDescriptorGetNumLocal(s), c.sessions) << c.body;
            if (c.firstAddress != nullptr) {
                EXPECT_STREQ(znSdpMsgGetConnectionAddress(znMegacoStreamDescriptorGetLocal(s, 0)), c.firstAddress);
            }
        });
    }
}

TEST(ParserValues, StreamParametersOutsideAStreamGoToStreamOne)
{
    // Remote and LocalControl written directly in Media apply to stream 1. Stream 2 is already
    // present, so stream 1 is added after it at index 1 and takes the Loopback mode, while stream
    // 2 keeps SendOnly.
    withAdd("Media { Stream = 2 { LocalControl { Mode = SendOnly } }, Remote { v=0\n }, LocalControl { Mode = "
            "Loopback, tdmc/gain = 2 } }",
            [](ZnMegacoCommand* cmd) {
                ZnMegacoMediaDescriptor* m = znMegacoAddCommandGetMedia(cmd);
                ASSERT_EQ(znMegacoMediaDescriptorGetNumStreams(m), 2u);
                ZnMegacoStreamDescriptor* one = znMegacoMediaDescriptorGetStream(m, 1);
                EXPECT_EQ(znMegacoStreamDescriptorGetId(one), 1u);
                EXPECT_EQ(znMegacoStreamDescriptorGetNumRemote(one), 1u);
                EXPECT_EQ(znMegacoStreamDescriptorGetMode(one), ZN_MEGACOSTREAMMODE_LOOPBACK);
                EXPECT_EQ(znMegacoStreamDescriptorGetMode(znMegacoMediaDescriptorGetStream(m, 0)),
                          ZN_MEGACOSTREAMMODE_SENDONLY);
            });
}

TEST(ParserValues, ParameterValueRelations)
{
    // The operators map to relation types: '<' is less, '>' greater and '#' unequal. Square
    // brackets give an AND list, braces an OR list and [a:b] a range. A quoted value is returned
    // without its quotes.
    withAdd("Media { LocalControl { p/eq = \"a b\", p/lt < 3, p/gt > 4, p/ne # 5, p/and = [x, y], p/or = { x, y, z "
            "}, p/rng = [1:9] } }",
            [](ZnMegacoCommand* cmd) {
                ZnMegacoStreamDescriptor* s = znMegacoMediaDescriptorGetStream(znMegacoAddCommandGetMedia(cmd), 0);
                // The name is destructed before the value is used, so the returned value does not
                // depend on the name staying alive.
                auto get = [s](const char* item) {
                    ZnMegacoPackageItem name;
                    znMegacoPackageItemConstruct(&name, "p", item);
                    ZnMegacoParameterValue* v = znMegacoStreamDescriptorGetLocalControlParameter(s, &name);
                    znMegacoPackageItemDestruct(&name);
                    return v;
                };
                EXPECT_STREQ(znMegacoParameterValueGetValue(get("eq")), "a b");
                EXPECT_EQ(znMegacoParameterValueGetType(get("lt")), ZN_RELATION_LESS);
                EXPECT_EQ(znMegacoParameterValueGetType(get("gt")), ZN_RELATION_GREATER);
                EXPECT_EQ(znMegacoParameterValueGetType(get("ne")), ZN_RELATION_UNEQUAL);
                EXPECT_EQ(znMegacoParameterValueGetType(get("and")), ZN_RELATION_AND);
                EXPECT_EQ(znMegacoParameterValueGetListSize(get("and")), 2u);
                EXPECT_EQ(znMegacoParameterValueGetType(get("or")), ZN_RELATION_OR);
                EXPECT_STREQ(znMegacoParameterValueGetListValue(get("or"), 2), "z");
                EXPECT_STREQ(znMegacoParameterValueGetRangeMin(get("rng")), "1");
                EXPECT_STREQ(znMegacoParameterValueGetRangeMax(get("rng")), "9");
            });
}

TEST(ParserValues, DigitMapPositionsAndTimers)
{
    // T, S and L set the start, short and long timers. Each letter in a digit string is one
    // position, markers included: "0s" yields two positions. The digit gives events 1, and the s
    // gives no events and timer 1.
    withAdd("DigitMap = dp { T:1, S:23, L:99, (0s| 00s|[1-7]xlxx|9l011x.s) }", [](ZnMegacoCommand* cmd) {
        ZnMegacoDigitMapDescriptor* d = znMegacoAddCommandGetDigitMap(cmd);
        EXPECT_STREQ(znMegacoDigitMapDescriptorGetName(d), "dp");
        ZnMegacoDigitMap* m = znMegacoDigitMapDescriptorGetDigitMap(d);
        EXPECT_EQ(znMegacoDigitMapGetStartTimer(m), 1u);
        EXPECT_EQ(znMegacoDigitMapGetShortTimer(m), 23u);
        EXPECT_EQ(znMegacoDigitMapGetLongTimer(m), 99u);
        ASSERT_EQ(znMegacoDigitMapGetSize(m), 4u);
        ZnMegacoDigitString* first = znMegacoDigitMapGetString(m, 0);
        ASSERT_EQ(znMegacoDigitStringGetSize(first), 2u);
        EXPECT_EQ(znMegacoDigitPositionGetEvents(znMegacoDigitStringGetPosition(first, 0)), 1u);
        EXPECT_EQ(znMegacoDigitPositionGetEvents(znMegacoDigitStringGetPosition(first, 1)), 0u);
        EXPECT_EQ(znMegacoDigitPositionGetTimer(znMegacoDigitStringGetPosition(first, 1)), 1u);
        ZnMegacoDigitString* third = znMegacoDigitMapGetString(m, 2);
        // 0xFE has exactly bits 1 to 7 set, as [1-7] lists. 1023 has bits 0 to 9 set, the ten
        // digits x stands for.
        EXPECT_EQ(znMegacoDigitPositionGetEvents(znMegacoDigitStringGetPosition(third, 0)), 0xFEu);
        EXPECT_EQ(znMegacoDigitPositionGetEvents(znMegacoDigitStringGetPosition(third, 1)), 1023u);
        ZnMegacoDigitString* last = znMegacoDigitMapGetString(m, 3);
        // The positions of "9l011x.s" are 9, l, 0, 1, 1 and x, so the x that '.' repeats is at
        // index 5.
        EXPECT_TRUE(znMegacoDigitPositionIsRepeat(znMegacoDigitStringGetPosition(last, 5)));
    });
}

TEST(ParserValues, ServiceChangeReasonAndNumbers)
{
    const ParseLog log = parseRequest(
        "T = 1234567890123456 { C = - { SC = ROOT { SV { MT = Restart, RE = \"901 mg col boot\", DL = 7 } } } }",
        [](ZnMegacoTransaction* t) {
            // The id does not fit in 32 bits; the expectation is its low 32 bits, which is what
            // static_cast to uint32_t keeps.
            EXPECT_EQ(znMegacoTransactionGetId(t), static_cast<uint32_t>(1234567890123456ull));
            ZnMegacoCommand* cmd = firstCommand(t);
            EXPECT_TRUE(znMegacoTerminationIdIsRoot(znMegacoCommandGetTerminationId(cmd)));
            ZnMegacoServiceChangeDescriptor* sc = znMegacoServiceChangeCommandGetServiceChange(cmd);
            // The reason text "901 mg col boot" yields its leading number, 901.
            EXPECT_EQ(znMegacoServiceChangeDescriptorGetReason(sc), 901u);
            EXPECT_EQ(znMegacoServiceChangeDescriptorGetMethod(sc), ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
            EXPECT_EQ(znMegacoServiceChangeDescriptorGetDelay(sc), 7u);
        });
    // Two events, the mid and this request, show that no error followed.
    EXPECT_EQ(log.events.size(), 2u) << log.error;
}

TEST(ParserValues, ObservedEventTimeStampsAndParameters)
{
    const ParseLog log = parseRequest(
        "T = 1 { C = 2 { N = a/1 { OE = 3 { 19990729T22010001 : dd/ce { dd/ds = \"91\", Stream = 4 }, al/on } }, "
        "ER = 9999 { } } } }",
        [](ZnMegacoTransaction* t) {
            ZnMegacoCommand* cmd = firstCommand(t);
            ZnMegacoObservedEventsDescriptor* oe = znMegacoNotifyCommandGetObservedEvents(cmd);
            EXPECT_EQ(znMegacoObservedEventsDescriptorGetRequestId(oe), 3u);
            ASSERT_EQ(znMegacoObservedEventsDescriptorGetNumEvents(oe), 2u);
            ZnMegacoObservedEvent* ce = znMegacoObservedEventsDescriptorGetEvent(oe, 0);
            const ZnMegacoTimeStamp* ts = znMegacoObservedEventGetTimeStamp(ce);
            EXPECT_EQ(znMegacoTimeStampGetYear(ts), 1999u);
            EXPECT_EQ(znMegacoTimeStampGetDay(ts), 29u);
            EXPECT_EQ(znMegacoTimeStampGetHour(ts), 22u);
            EXPECT_EQ(znMegacoTimeStampGetMinute(ts), 1u);
            EXPECT_EQ(znMegacoTimeStampGetHundredths(ts), 1u);
            EXPECT_EQ(znMegacoEventGetStreamId(ce), 4u);
            EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoEventGetParameter(ce, "ds")), "91");
            EXPECT_FALSE(znMegacoTimeStampIsSet(
                znMegacoObservedEventGetTimeStamp(znMegacoObservedEventsDescriptorGetEvent(oe, 1))));
            EXPECT_EQ(znMegacoErrorDescriptorGetCode(znMegacoNotifyCommandGetError(cmd)), 9999);
        });
    EXPECT_EQ(log.events.size(), 2u) << log.error;
}

// An event parameter's name is read with or without a package before it.
TEST(ParserValues, EventParameterNamesWithOrWithoutPackage)
{
    // The lookups below use the bare names SigID and Meth for both spellings.
    for (const char* parameters : {"SigID = cg/dt, Meth = TO", "g/SigID = cg/dt, g/Meth = TO"}) {
        bool seen = false;
        const ParseLog log = parseRequest(
            std::string("T = 1 { C = 2 { N = a/1 { OE = 3 { g/sc { ") + parameters + " } } } } }",
            [&](ZnMegacoTransaction* t) {
                seen = true;
                ZnMegacoObservedEventsDescriptor* oe = znMegacoNotifyCommandGetObservedEvents(firstCommand(t));
                ASSERT_EQ(znMegacoObservedEventsDescriptorGetNumEvents(oe), 1u) << parameters;
                ZnMegacoObservedEvent* sc = znMegacoObservedEventsDescriptorGetEvent(oe, 0);
                ASSERT_NE(znMegacoEventGetParameter(sc, "SigID"), nullptr) << parameters;
                EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoEventGetParameter(sc, "SigID")), "cg/dt");
                ASSERT_NE(znMegacoEventGetParameter(sc, "Meth"), nullptr) << parameters;
                EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoEventGetParameter(sc, "Meth")), "TO");
            });
        EXPECT_TRUE(seen) << parameters << ": " << log.error;
    }
}

// Ports absent from the text read as 0. Brackets and angle brackets are stripped from IP and
// domain addresses, and MTP keeps only the text inside its braces.
TEST(ParserValues, MidForms)
{
    struct Case {
        const char* mid;
        ZnMegacoEntityAddressType type;
        const char* address;
        uint16_t port;
    } cases[] = {
        {"[10.0.0.1]:2944", ZN_MEGACOENTITYADDRESSTYPE_IP, "10.0.0.1", 2944},
        {"[2001:db8::1]", ZN_MEGACOENTITYADDRESSTYPE_IP, "2001:db8::1", 0},
        {"<mgc.example.net>:2945", ZN_MEGACOENTITYADDRESSTYPE_DOMAIN, "mgc.example.net", 2945},
        {"gw/Line1", ZN_MEGACOENTITYADDRESSTYPE_DEVICE, "gw/Line1", 0},
        {"MTP{0A1B}", ZN_MEGACOENTITYADDRESSTYPE_MTP, "0A1B", 0},
    };
    for (const Case& c : cases) {
        ZnMegacoEntityAddress a;
        ASSERT_NE(znMegacoEntityAddressConstructFromText(&a, c.mid), nullptr) << c.mid;
        EXPECT_EQ(znMegacoEntityAddressGetType(&a), c.type) << c.mid;
        EXPECT_STREQ(znMegacoEntityAddressGetAddress(&a), c.address);
        EXPECT_EQ(znMegacoEntityAddressGetPort(&a), c.port);
        znMegacoEntityAddressDestruct(&a);
    }
    ZnMegacoEntityAddress a;
    // An IPv4 octet above 255 makes construction fail and return nullptr.
    EXPECT_EQ(znMegacoEntityAddressConstructFromText(&a, "[10.0.0.300]"), nullptr);
}

} // namespace
