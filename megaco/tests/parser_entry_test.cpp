/*
 * Drives znMegacoTextParse through the recording helpers and checks the order of callbacks: the
 * mid first, then transactions in text order, delivery up to an error and none after it, refusal
 * of the body when onMid returns 0, acknowledgement ranges and message-level errors. Counting
 * allocators check three more things. A parse with no callbacks set still frees all it allocates.
 * Objects handed to a callback live only while it runs, while copies made with another allocator
 * stay. Cutting a rich message at any length leaks nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "megaco/tests/parser_testhelp.h"
#include "testing/counting_alloc.h"

namespace {

using Events = std::vector<std::string>;

const std::string kHeader = "MEGACO/1 [10.0.0.1]:2944\n";
const std::string kNotify = "Transaction = 1 { Context = 5 { Notify = a/1 { ObservedEvents = 9 { al/of } } } }\n";

TEST(ParserEntry, TransactionsArriveInTextOrderAfterTheMid)
{
    ParseLog log;
    parseInto(&log, kHeader + kNotify + "Reply = 2 { Context = - { Modify = a/1 } }\nPending = 3 { }\n" +
                        "TransactionResponseAck { 4 }");
    // A single acknowledged id arrives as a range whose first and last are equal, so "{ 4 }" is
    // logged as "ack 4-4".
    EXPECT_EQ(log.events, (Events{"mid 10.0.0.1 1", "request 1", "reply 2", "pending 3", "ack 4-4"}));
}

TEST(ParserEntry, TransactionsBeforeAnErrorAreDeliveredAndNothingAfter)
{
    ParseLog log;
    parseInto(&log, kHeader + kNotify + "Transaction = 2 { Context = 5 { Notify = a/1 { ObservedEvents = 9 { al/of } } "
                                        "} }\nTransaction = 3 { Context = 5 { Add = a/2 { % } } }\n" + kNotify);
    // Transaction 3 fails at the '%', so it is never delivered and the final kNotify is never
    // reached; the error is the last event.
    EXPECT_EQ(log.events, (Events{"mid 10.0.0.1 1", "request 1", "request 2", "error Unexpected '%'"}));
}

TEST(ParserEntry, RejectedMidDeliversNothingOfTheBody)
{
    ParseLog log;
    // onMid answers 0, and the parser reports "invalid entity" instead of delivering the
    // transaction that follows.
    log.midResult = 0;
    parseInto(&log, kHeader + kNotify);
    EXPECT_EQ(log.events, (Events{"mid 10.0.0.1 1", "error invalid entity"}));
}

TEST(ParserEntry, ResponseAcknowledgementRanges)
{
    ParseLog good;
    parseInto(&good, kHeader + "TransactionResponseAck { 3-5, 7 }");
    EXPECT_EQ(good.events, (Events{"mid 10.0.0.1 1", "ack 3-5", "ack 7-7"}));

    ParseLog bad;
    // "K" is the short form of TransactionResponseAck. The descending range 5-3 is refused after
    // 1-1 was already delivered, and 9 is never reached.
    parseInto(&bad, kHeader + "K { 1, 5-3, 9 }");
    EXPECT_EQ(bad.events, (Events{"mid 10.0.0.1 1", "ack 1-1", "error Bad transaction ack range"}));
}

TEST(ParserEntry, ErrorBodyGoesToTheMessageErrorSlot)
{
    ParseLog log;
    // An Error body in place of transactions goes to onMessageError, with its code and its text
    // without quotes.
    parseInto(&log, kHeader + "Error = 402 { \"Unauthorized\" }");
    EXPECT_EQ(log.events, (Events{"mid 10.0.0.1 1", "message error 402 Unauthorized"}));
}

TEST(ParserEntry, NullSlotsAreSkipped)
{
    CountingAlloc alloc;
    // Every slot is null and there is no user pointer. The parse still allocates and must free
    // everything, both for a whole message and for one ending in a parse error.
    const ZnMegacoParserCallbacks none{};
    const std::string text = kHeader + kNotify + "Reply = 2 { Context = - { Modify = a/1 } }\nK { 4 }";
    znMegacoTextParse(text.c_str(), &none, nullptr, alloc.get());
    znMegacoTextParse((text + "%").c_str(), &none, nullptr, alloc.get());
    EXPECT_GT(alloc.allocations(), 0u);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST(ParserEntry, ObjectsLiveOnlyForTheCallbackAndCopiesStay)
{
    CountingAlloc parseAlloc;
    ZnMegacoTransaction kept;
    ParseLog log = parseRequest(kNotify, [&](ZnMegacoTransaction* t) {
        EXPECT_GT(parseAlloc.liveBlocks(), 0u);
        znMegacoTransactionConstructCopy(&kept, t, &znDefaultAlloc);
    }, parseAlloc.get());
    // Once the parse returns, nothing from the parse allocator is live, yet the copy made with
    // znDefaultAlloc still holds context 5.
    EXPECT_EQ(parseAlloc.liveBlocks(), 0u);
    ASSERT_EQ(znMegacoTransactionGetActionListSize(&kept), 1u);
    ZnMegacoAction* a = znMegacoTransactionGetActionListElem(&kept, 0);
    EXPECT_EQ(znMegacoContextIdGetId(znMegacoActionGetContextId(a)), 5u);
    znMegacoTransactionDestruct(&kept);
}

// A message that touches most rules; cutting it anywhere gives an error path.
const std::string kRich =
    "MEGACO/1 <mgc.example.net>:2944 ; comment\n"
    "Transaction = 10 { Context = $ { Topology { a/1, a/2, oneway }, Priority = 3, Emergency,\n"
    "  O-W-Add = $ { Media { TerminationState { ServiceStates = InService, Buffer = LockStep, tdmc/ec = on },\n"
    "    Stream = 1 { LocalControl { Mode = SendReceive, ReservedGroup = ON, nt/jit = [1:5] },\n"
    "      Local { v=0\nc=IN IP4 $\nm=audio $ RTP/AVP 0\n }, Remote { } } },\n"
    "    Events = 7 { al/on { KeepActive, Embed { Signals { cg/rt }, Events = 8 { dd/ce { DigitMap = dm1 } } } },\n"
    "                 dd/ce { DigitMap = { T:5, (x.|[2-9]xxxS) } } },\n"
    "    Signals { SignalList = 2 { al/ri { SignalType = TimeOut, Duration = 300, NotifyCompletion = { TimeOut } } },"
    " cg/dt { x = {a, b} } },\n"
    "    DigitMap = dm1 { (0|00|[1-7]xxx|8xxxxxxx|#xxxxxxx|*xx|91xxxxxxxxxx|9011x.) }, EventBuffer { al/of { Stream = 1 } },\n"
    "    Modem [ V18, V32b ] { m/p > 3 }, Mux = H221 { a/3, a/4 }, Audit { Media, Packages } },\n"
    "  Subtract = a/2 { Audit { } }, AuditValue = root { Audit { Events } },\n"
    "  ServiceChange = root { Services { Method = Restart, Reason = \"901 cold\", Delay = 4, Version = 1,\n"
    "    ServiceChangeAddress = [10.0.0.2]:2945, Profile = resgw/1, 20240101T12000000, X-foo = bar } } } }\n"
    "Reply = 11 { ImmAckRequired, Context = 7 { Topology { a/1, a/2, bothway },\n"
    "  Add = a/1 { Media { Stream = 1 { Local { v=0\n } } }, Statistics { nt/os = 3 }, Packages { nt-1 },\n"
    "    ObservedEvents = 3 { 20240101T12000000 : al/of { Stream = 2, x # 4 } }, Error = 400 { \"bad\" } },\n"
    "  AuditValue = Context { a/1, a/2 }, Notify = a/1 { Error = 401 { } },\n"
    "  ServiceChange = root { Services { MgcIdToTry = <other.example>, Version = 1 } } } }\n";

TEST(ParserEntry, RichMessageParsesWhole)
{
    ParseLog log;
    parseInto(&log, kRich);
    EXPECT_EQ(log.events, (Events{"mid mgc.example.net 1", "request 10", "reply 11"}))
        << log.error << " at " << log.line << ":" << log.column;
}

TEST(ParserEntry, EveryTruncationStopsWithoutLeaking)
{
    // The offset just before "Reply" is the newline that closes transaction 10. Any shorter cut, n
    // = 0 included, leaves that transaction unfinished, so an error must be reported. Longer cuts
    // can end between transactions and parse cleanly, so only leaks are checked there.
    const size_t firstEnds = kRich.find("Reply") - 1;
    for (size_t n = 0; n < kRich.size(); ++n) {
        // A fresh allocator for each cut, so liveBlocks counts only this parse.
        CountingAlloc alloc;
        ParseLog log;
        parseInto(&log, kRich.substr(0, n), alloc.get());
        if (n < firstEnds) {
            EXPECT_FALSE(log.error.empty()) << "cut at " << n;
        }
        EXPECT_EQ(alloc.liveBlocks(), 0u) << "cut at " << n;
    }
}

} // namespace
