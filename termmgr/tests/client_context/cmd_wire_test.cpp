#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "megaco/common/parser/znmegacofromtext.h"
#include "termmgr/tests/client_context/cmd_testkit.h"

namespace {

using Calls = std::vector<std::string>;

const std::regex kOutOfService(R"((TS|TerminationState)\s*\{\s*(SI|ServiceStates)\s*=\s*(OS|OutOfService))");
// 529 naming a refused join (510) as its cause.
const char* const kNotPutBackAfter510 =
    R"re((ER|Error)\s*=\s*529\s*\{\s*"[^"]*not put back as it was \(refused: 510 Insufficient resources\)")re";
const std::regex kInService(R"((TS|TerminationState)\s*\{\s*(SI|ServiceStates)\s*=\s*(IV|InService))");

std::string addChoose()
{
    return std::string("Context = $ { Add = $ { ") + kAudioStream + " } }";
}

TEST_F(CmdFixture, ChooseWithNothingChosenAnswers510WithTheChooseIdAndLeavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.10", "127.0.3.11"));
    wire_.chooseNothing = true;
    const std::string reply = request(addChoose());
    EXPECT_NE(reply.find("510"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Insufficient resources"), std::string::npos) << reply;
    EXPECT_TRUE(std::regex_search(reply, std::regex(R"((A|Add)\s*=\s*\$)"))) << reply;
    EXPECT_EQ(errorCount(reply), 1u) << reply;
    EXPECT_EQ(contextCount(), 0u) << "the emptied context is deleted";
    EXPECT_EQ(wire_.take(), Calls{"select $ type 0"});
    EXPECT_EQ(znMegacoContextGetNumTerms(manager_.ephemeralHolder), 0u);
}

TEST_F(CmdFixture, ChooseAddsAnEphemeralTerminationAndConnectsItToTheLine)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.12", "127.0.3.13"));
    const std::string first = request(std::string("Context = $ { Add = line/1 { ") + kAudioStream + " }, Add = $ { " +
                                      kAudioStream + " } }");
    EXPECT_EQ(errorCount(first), 0u) << first;
    EXPECT_NE(first.find("rtp/1"), std::string::npos) << first;
    EXPECT_EQ(wire_.take(), (Calls{"create line/1/1", "select $ type 0", "create rtp/1/1", "connect line/1 rtp/1 2"}));
    ZnMegacoContext* c = context(contextOf(first));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(znMegacoContextGetNumTerms(c), 2u);

    // A failed Add of a chosen termination leaves nothing and answers with the CHOOSE id.
    wire_.rtpCreateResult = 0;
    const std::string failed =
        request("Context = " + std::to_string(contextOf(first)) + " { Add = $ { " + kAudioStream + " } }");
    EXPECT_NE(failed.find("500"), std::string::npos) << failed;
    EXPECT_TRUE(std::regex_search(failed, std::regex(R"((A|Add)\s*=\s*\$)"))) << failed;
    EXPECT_EQ(errorCount(failed), 1u) << failed;
    // The new termination's stream was never joined: nobody is asked to
    // disconnect it; it is released with the termination, so the class
    // ends whatever the failed request left of its media.
    EXPECT_EQ(wire_.take(), (Calls{"select $ type 0", "create rtp/2/1", "destroy rtp/2/1", "delete rtp/2"}));
    EXPECT_EQ(znMegacoContextGetNumTerms(c), 2u);
    EXPECT_EQ(znMegacoContextFindTerm(manager_.ephemeralHolder, "rtp/2"), nullptr);
}

TEST_F(CmdFixture, AddFindsOneErrorForATerminationInAContextOrUnknown)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.14", "127.0.3.15"));
    const std::string first = request("Context = $ { Add = line/1 }");
    EXPECT_EQ(errorCount(first), 0u) << first;
    const std::string again = request("Context = $ { Add = line/1 }");
    EXPECT_NE(again.find("433"), std::string::npos) << again;
    EXPECT_NE(again.find("TerminationID is already in a Context"), std::string::npos) << again;
    EXPECT_EQ(errorCount(again), 1u) << again;
    const std::string unknown = request("Context = $ { Add = line/9 }");
    EXPECT_NE(unknown.find("430"), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("Unknown TerminationID"), std::string::npos) << unknown;
    EXPECT_EQ(errorCount(unknown), 1u) << unknown;
    EXPECT_EQ(contextCount(), 1u) << "only the first context holds something";
    // A Notify from the controller names nothing the gateway knows.
    const std::string notify = request("Context = - { Notify = line/1 { ObservedEvents = 1 { al/of } } }");
    EXPECT_NE(notify.find("430"), std::string::npos) << notify;
}

TEST_F(CmdFixture, AddAllGivesOneReplyPerLineAndAuditAllListsThem)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.16", "127.0.3.17"));
    const std::string added = request("Context = $ { Add = * }");
    EXPECT_EQ(errorCount(added), 0u) << added;
    EXPECT_NE(added.find("line/1"), std::string::npos) << added;
    EXPECT_NE(added.find("line/2"), std::string::npos) << added;
    EXPECT_EQ(added.find("ROOT"), std::string::npos) << added;
    const std::regex addReply(R"((^|[^A-Za-z])(A|Add)\s*=)");
    EXPECT_EQ(std::distance(std::sregex_iterator(added.begin(), added.end(), addReply), std::sregex_iterator()), 2)
        << added;
    const uint32_t id = contextOf(added);
    ASSERT_NE(context(id), nullptr);
    EXPECT_EQ(contextOfLine(0), context(id));
    EXPECT_EQ(inNullContext(0), 0u);

    const std::string audit = request("Context = " + std::to_string(id) + " { AuditValue = * { Audit { } } }");
    EXPECT_EQ(errorCount(audit), 0u) << audit;
    EXPECT_TRUE(std::regex_search(
        audit, std::regex(R"((AV|AuditValue)\s*=\s*(C|Context)\s*\{\s*line/1\s*,\s*line/2\s*\})")))
        << audit;

    // Nothing left to add: 431 with the pattern.
    const std::string none = request("Context = $ { Add = line* }");
    EXPECT_NE(none.find("431"), std::string::npos) << none;
    EXPECT_EQ(contextCount(), 1u);
}

// No wildcard addresses ROOT: each walk of the null context reaches the
// lines only, and ROOT still answers to its own name.
TEST_F(CmdFixture, WildcardsInTheNullContextLeaveRootAlone)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.28", "127.0.3.29"));
    const std::string armed = request("Context = - { Modify = * { Events = 61 { al/of } } }");
    EXPECT_EQ(errorCount(armed), 0u) << armed;
    EXPECT_EQ(armed.find("ROOT"), std::string::npos) << armed;
    for (int i = 0; i < 2; ++i) {
        ZnMutexLock lock(&line(i)->lock);
        ASSERT_EQ(znMegacoEventsDescriptorGetNumEvents(&line(i)->events), 1u) << i;
        EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(&line(i)->events), 61u) << i;
    }
    const std::string audits[] = {"AuditValue = * { Audit { } }", "AuditValue = * { Audit { Events } }",
                                  "AuditCapability = line* { Audit { Events } }"};
    for (const std::string& audit : audits) {
        const std::string reply = request("Context = - { " + audit + " }");
        EXPECT_EQ(reply.find("ROOT"), std::string::npos) << reply;
        EXPECT_NE(reply.find("line/1"), std::string::npos) << reply;
    }
    const std::string root = request("Context = - { AuditValue = ROOT { Audit { Events } } }");
    EXPECT_EQ(errorCount(root), 0u) << root;
    EXPECT_NE(root.find("ROOT"), std::string::npos) << root;
    EXPECT_EQ(root.find("61"), std::string::npos) << "ROOT was never armed: " << root;

    const std::string forced = request("Context = - { ServiceChange = * { Services { Method = Forced } } }");
    EXPECT_EQ(errorCount(forced), 0u) << forced;
    EXPECT_EQ(forced.find("ROOT"), std::string::npos) << forced;
    EXPECT_EQ(line(0)->outOfService.load(), 1u);
    EXPECT_EQ(line(1)->outOfService.load(), 1u);
    EXPECT_EQ(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_REGISTERED) << "the gateway stays";
}

TEST_F(CmdFixture, MoveAllSkipsWhatIsAlreadyInTheDestination)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.18", "127.0.3.19"));
    const uint32_t a = contextOf(request("Context = $ { Add = line/1 }"));
    const uint32_t b = contextOf(request("Context = $ { Add = line/2 }"));
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const std::string moved = request("Context = " + std::to_string(a) + " { Move = * }");
    EXPECT_EQ(errorCount(moved), 0u) << moved;
    EXPECT_NE(moved.find("line/2"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("line/1"), std::string::npos) << "line/1 is already there: " << moved;
    EXPECT_EQ(context(b), nullptr) << "the emptied source is deleted";
    ASSERT_NE(context(a), nullptr);
    EXPECT_EQ(znMegacoContextGetNumTerms(context(a)), 2u);
    EXPECT_EQ(contextOfLine(1), context(a));
    // Moving to the null context is refused.
    const std::string toNull = request("Context = - { Move = line/1 }");
    EXPECT_NE(toNull.find("401"), std::string::npos) << toNull;
    EXPECT_NE(toNull.find("Cannot move termination to NULL context"), std::string::npos) << toNull;
    EXPECT_EQ(contextOfLine(0), context(a));
}

TEST_F(CmdFixture, SubtractReturnsTheLineWithEventsAlAll)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.20", "127.0.3.21"));
    const uint32_t id = contextOf(request(std::string("Context = $ { Add = line/1 { ") + kAudioStream + " } }"));
    ASSERT_NE(id, 0u);
    wire_.take();
    const std::string reply =
        request("Context = " + std::to_string(id) + " { Subtract = line/1 { Audit { Statistics } } }");
    EXPECT_EQ(errorCount(reply), 0u) << reply;
    EXPECT_EQ(contextCount(), 0u);
    EXPECT_EQ(inNullContext(0), 1u);
    EXPECT_EQ(contextOfLine(0), manager_.nullContext);
    {
        ZnMutexLock lock(&line(0)->lock);
        EXPECT_EQ(line(0)->mediaStreams.size, 0u);
        ASSERT_EQ(znMegacoEventsDescriptorGetNumEvents(&line(0)->events), 1u);
        EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(&line(0)->events), 0u);
        const ZnMegacoPackageItem* name = &znMegacoEventsDescriptorGetEvent(&line(0)->events, 0)->name;
        EXPECT_STREQ(znMegacoPackageItemGetPackage(name), "al");
        EXPECT_STREQ(znMegacoPackageItemGetItem(name), "*");
    }
    const Calls calls = wire_.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy line/1/1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "statistics line/1"), calls.end());
    // The controller's audit shows what the line listens for.
    const std::string audit = request("Context = - { AuditValue = line/1 { Audit { Events } } }");
    EXPECT_TRUE(std::regex_search(audit, std::regex(R"((E|Events)\s*=\s*0\s*\{\s*al/\*\s*\})"))) << audit;
    // Between calls the line is heard without being asked again: the
    // on-hook that ends the call and the next off-hook come under request
    // id 0.
    znMdmTermProcessEvent(lines_[0], "al", "on", nullptr, nullptr);
    const std::string on = mgc_->receiveMatching(R"((OE|ObservedEvents)\s*=\s*0\s*\{[^}]*al/on)");
    EXPECT_TRUE(std::regex_search(on, std::regex(R"((N|Notify)\s*=\s*line/1)"))) << on;
    znMdmTermProcessEvent(lines_[0], "al", "of", nullptr, nullptr);
    const std::string off = mgc_->receiveMatching(R"((OE|ObservedEvents)\s*=\s*0\s*\{[^}]*al/of)");
    EXPECT_TRUE(std::regex_search(off, std::regex(R"((N|Notify)\s*=\s*line/1)"))) << off;
    // Back in the null context it can be added again.
    EXPECT_EQ(errorCount(request("Context = $ { Add = line/1 }")), 0u);
}

TEST_F(CmdFixture, ServiceChangeOnLinesAndForcedRootEmptiesEverything)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.22", "127.0.3.23"));
    const std::string bad = request("Context = - { ServiceChange = line/1 { Services { Method = Disconnected } } }");
    EXPECT_NE(bad.find("455"), std::string::npos) << bad;
    EXPECT_NE(bad.find("Invalid SVC Method"), std::string::npos) << bad;
    EXPECT_EQ(errorCount(bad), 1u) << bad;

    const std::string forced = request("Context = - { ServiceChange = line/1 { Services { Method = Forced } } }");
    EXPECT_EQ(errorCount(forced), 0u) << forced;
    EXPECT_EQ(line(0)->outOfService.load(), 1u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state.load(), TAVGW_SERVICE_FORCED_OUT);
    const std::string out = request("Context = - { AuditValue = line/1 { Audit { Media } } }");
    EXPECT_TRUE(std::regex_search(out, kOutOfService)) << out;
    const std::string restart = request("Context = - { ServiceChange = line/1 { Services { Method = Restart } } }");
    EXPECT_EQ(errorCount(restart), 0u) << restart;
    EXPECT_EQ(line(0)->outOfService.load(), 0u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state.load(), TAVGW_SERVICE_IN);
    const std::string in = request("Context = - { AuditValue = line/1 { Audit { Media } } }");
    EXPECT_TRUE(std::regex_search(in, kInService)) << in;
    EXPECT_FALSE(std::regex_search(in, kOutOfService)) << in;

    EXPECT_NE(contextOf(request("Context = $ { Add = line/1 }")), 0u);
    EXPECT_NE(contextOf(request("Context = $ { Add = line/2, Add = $ }")), 0u);
    EXPECT_EQ(contextCount(), 2u);
    const std::string root = request("Context = - { ServiceChange = ROOT { Services { Method = Forced } } }");
    EXPECT_EQ(errorCount(root), 0u) << root;
    // The subtraction may follow the reply.
    EXPECT_TRUE(waitUntil([&] { return contextCount() == 0; }));
    EXPECT_EQ(inNullContext(0), 1u);
    EXPECT_EQ(inNullContext(1), 1u);
    EXPECT_EQ(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_OUT_OF_SERVICE);
    const std::string after = request("Context = - { AuditValue = line/1 { Audit { } } }");
    EXPECT_NE(after.find("505"), std::string::npos) << after;
}

TEST_F(CmdFixture, FullContextRefusesWithNothingChanged)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.26", "127.0.3.27"));
    {
        // The stack reads the limit under the manager's mutex.
        ZnMutexLock lock(&manager_.mutex);
        mdm_.maxTerminationsPerContext = 1;
    }
    const uint32_t id = contextOf(request("Context = $ { Add = line/1 }"));
    ASSERT_NE(id, 0u);
    const std::string full = request("Context = " + std::to_string(id) + " { Add = line/2 }");
    EXPECT_NE(full.find("432"), std::string::npos) << full;
    EXPECT_EQ(errorCount(full), 1u) << full;
    EXPECT_EQ(znMegacoContextGetNumTerms(context(id)), 1u);
    EXPECT_EQ(inNullContext(1), 1u);
    EXPECT_EQ(contextOfLine(1), manager_.nullContext);
}

TEST_F(CmdFixture, OptionalFailureAndNotifyAllLetTheActionGoOn)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.28", "127.0.3.29"));
    const std::string reply =
        request("Context = $ { O-Add = line/9, Notify = * { ObservedEvents = 1 { al/of } }, Add = line/1 }");
    EXPECT_NE(reply.find("430"), std::string::npos) << reply;
    EXPECT_EQ(errorCount(reply), 1u) << reply;
    EXPECT_NE(reply.find("line/1"), std::string::npos) << reply;
    EXPECT_EQ(inNullContext(0), 0u);
    // Without "O-" the first failure ends the action.
    const std::string stopped = request("Context = $ { Add = line/9, Add = line/2 }");
    EXPECT_NE(stopped.find("430"), std::string::npos) << stopped;
    EXPECT_EQ(stopped.find("line/2"), std::string::npos) << stopped;
    EXPECT_EQ(inNullContext(1), 1u);
}

TEST_F(CmdFixture, SubtractOfAnEphemeralTerminationDeletesIt)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.30", "127.0.3.31"));
    const uint32_t id = contextOf(request(std::string("Context = $ { Add = line/1 { ") + kAudioStream +
                                          " }, Add = $ { " + kAudioStream + " } }"));
    ASSERT_NE(id, 0u);
    wire_.take();
    const std::string reply = request("Context = " + std::to_string(id) + " { Subtract = rtp/1 }");
    EXPECT_EQ(errorCount(reply), 0u) << reply;
    // A Subtract without an Audit descriptor asks for Statistics: once for
    // the audit, once as the termination leaves.
    EXPECT_EQ(wire_.take(), (Calls{"statistics rtp/1", "disconnect line/1 rtp/1", "destroy rtp/1/1",
                                   "statistics rtp/1", "delete rtp/1"}));
    EXPECT_EQ(znMegacoContextFindTerm(manager_.ephemeralHolder, "rtp/1"), nullptr);
    ASSERT_NE(context(id), nullptr) << "line/1 is still there";
    EXPECT_EQ(znMegacoContextGetNumTerms(context(id)), 1u);
}

TEST_F(CmdFixture, FailedMoveReturnsTheTerminationToItsSource)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.32", "127.0.3.33"));
    const auto [a, b] = callAndOtherLine();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const uint32_t index = orderIndexOfLine(0);
    wire_.take();
    // An event of a package the line's class lacks fails the Move before
    // the line leaves its call; a signal the class refuses to start, only
    // once it joined the other context.
    struct Case {
        const char* descriptors;
        const char* code;
        Calls calls;
    };
    const Case cases[] = {
        {"Events = 9 { xx/yy }", "512", {}},
        // line/2 has no stream: the two lines were joined as wholes in b
        // until the Move failed; back in its context line/1 is joined again
        // at once.
        {"Signals { al/ri }", "513",
         {"disconnect line/1 rtp/1", "connect line/2 line/1 2", "disconnect line/2 line/1", "connect line/1 rtp/1 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptors);
        const std::string failed =
            request("Context = " + std::to_string(b) + " { Move = line/1 { " + c.descriptors + " } }");
        EXPECT_NE(failed.find(c.code), std::string::npos) << failed;
        EXPECT_EQ(errorCount(failed), 1u) << failed;
        EXPECT_EQ(contextOfLine(0), context(a));
        EXPECT_EQ(orderIndexOfLine(0), index);
        EXPECT_EQ(znMegacoContextGetNumTerms(context(a)), 2u);
        EXPECT_EQ(znMegacoContextGetNumTerms(context(b)), 1u);
        EXPECT_EQ(wire_.take(), c.calls);
    }
    const std::string modified = request("Context = " + std::to_string(a) + " { Modify = line/1 }");
    EXPECT_EQ(errorCount(modified), 0u) << modified;
    EXPECT_EQ(wire_.take(), Calls{});
}

// A Move to another context whose topology step there is refused after its
// Media held: back in its source, line/1 has the Media it had, whatever the
// Move gave, as a Move whose Signals are refused does.
TEST_F(CmdFixture, AMoveRefusedForItsTopologyReturnsWithTheMediaItHad)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.34", "127.0.3.35"));
    const auto [a, b] = callAndOtherLine();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const std::string audit = "Context = " + std::to_string(a) + " { AuditValue = line/1 { Audit { Media } } }";
    const std::string before = std::regex_replace(request(audit), std::regex(R"((P|Reply)\s*=\s*\d+)"), "");
    ASSERT_TRUE(std::regex_search(before, std::regex(R"((MO|Mode)\s*=\s*(SR|SendReceive))"))) << before;
    struct Case {
        const char* name;
        const char* descriptors;
    };
    const Case cases[] = {
        {"a new mode", "Media { Stream = 1 { LocalControl { Mode = SendOnly } } }"},
        {"inactive", "Media { Stream = 1 { LocalControl { Mode = Inactive } } }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wire_.connectResult.store(0);
        const std::string failed =
            request("Context = " + std::to_string(b) + " { Move = line/1 { " + c.descriptors + " } }");
        wire_.connectResult.store(1);
        EXPECT_EQ(errorCount(failed), 1u) << failed;
        EXPECT_EQ(contextOfLine(0), context(a));
        EXPECT_EQ(std::regex_replace(request(audit), std::regex(R"((P|Reply)\s*=\s*\d+)"), ""), before);
    }
}

// A Move whose topology step in the other context is refused, and then its
// source's rejoin: answered 529, what the controller must act on (line/1
// is back in its call but not joined), with the Move's own error as the
// cause; the next update of the call joins the line again.
TEST_F(CmdFixture, AMoveWhoseRejoinIsRefusedAnswers529WithItsCause)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.44", "127.0.3.45"));
    const auto [a, b] = callAndOtherLine();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    wire_.take();
    wire_.connectsToRefuse.store(2);
    const std::string failed = request("Context = " + std::to_string(b) + " { Move = line/1 }");
    EXPECT_EQ(errorCount(failed), 1u) << failed;
    EXPECT_TRUE(std::regex_search(failed, std::regex(kNotPutBackAfter510))) << failed;
    EXPECT_EQ(contextOfLine(0), context(a));
    EXPECT_EQ(wire_.take(), (Calls{"disconnect line/1 rtp/1", "connect line/2 line/1 2", "connect line/1 rtp/1 2"}));
    EXPECT_EQ(errorCount(request("Context = " + std::to_string(a) + " { Modify = line/1 }")), 0u);
    EXPECT_EQ(wire_.take(), Calls{"connect line/1 rtp/1 2"});
}

// An action's Topology that separates line/1 from rtp/1 to join them one
// way, the join refused: the action is answered with the error and the
// pair is joined both ways again at once. Refused that too, it is answered
// 529 naming the join's refusal, and the call's next update joins it.
TEST_F(CmdFixture, ARefusedTopologyActionJoinsThePairAgain)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.42", "127.0.3.43"));
    const uint32_t a = callAndOtherLine().first;
    ASSERT_NE(a, 0u);
    const std::string call = std::to_string(a);
    struct Case {
        const char* name;
        int refused;        // connects
        const char* error;  // the action's
        Calls later;        // the next update's
    };
    const Case cases[] = {
        {"the join refused", 1, R"((ER|Error)\s*=\s*510\s*\{\s*"Insufficient resources")", {}},
        {"its put-back refused too", 2, kNotPutBackAfter510, {"connect line/1 rtp/1 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wire_.take();
        wire_.connectsToRefuse.store(c.refused);
        const std::string reply = request("Context = " + call + " { Topology { line/1, rtp/1, Oneway } }");
        EXPECT_EQ(errorCount(reply), 1u) << reply;
        EXPECT_TRUE(std::regex_search(reply, std::regex("(C|Context)\\s*=\\s*" + call + "\\s*\\{\\s*" + c.error)))
            << reply;
        EXPECT_EQ(wire_.take(),
                  (Calls{"disconnect line/1 rtp/1", "connect line/1 rtp/1 3", "connect line/1 rtp/1 2"}));
        EXPECT_EQ(errorCount(request("Context = " + call + " { Modify = line/1 }")), 0u);
        EXPECT_EQ(wire_.take(), c.later);
    }
}

// The event thread works on line/1's events while commands add and subtract
// it; ASan and ThreadSanitizer runs show the two never meet in the
// termination.
TEST_F(CmdFixture, SubtractWhileTheEventThreadProcessesTheLine)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.24", "127.0.3.25"));
    std::atomic<bool> stop{false};
    std::thread events([&] {
        while (!stop.load()) {
            // Digits nobody asked for: processed by the event thread, never
            // reported, so no Notify waits on this controller.
            znMdmTermProcessEvent(lines_[0], "dd", "d1", nullptr, nullptr);
            znMdmTermProcessEvent(lines_[0], "dd", "d2", nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner()
        {
            stop = true;
            if (thread.joinable()) {
                thread.join();
            }
        }
    } joiner{stop, events};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
        const uint32_t id = contextOf(request(std::string("Context = $ { Add = line/1 { ") + kAudioStream + " } }"));
        ASSERT_NE(id, 0u);
        const std::string sub = request("Context = " + std::to_string(id) + " { Subtract = line/1 }");
        ASSERT_EQ(errorCount(sub), 0u) << sub;
        ++rounds;
    }
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(inNullContext(0), 1u);
    EXPECT_EQ(contextCount(), 0u);
    // The event thread catches up before the gateway is taken down.
    stop = true;
    events.join();
    ZnMegacoTerm* term = line(0);
    EXPECT_TRUE(waitUntil([&] {
        ZnMutexLock lock(&term->eventMutex);
        return term->queued == 0 && term->processing == 0 && _ZnListZnMegacoObservedEventSize(&term->pendingEvents) == 0;
    }));
}

// A command that fails and is not optional stops the whole transaction: the
// reply names every action that ran, the failing one with its error, and
// nothing runs after it.
TEST_F(CmdFixture, TransactionStopsAtTheFirstFailedCommand)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.34", "127.0.3.35"));
    struct Case {
        const char* name;
        const char* middle;
        const char* error; // the failing action's reply
        bool lastRuns;
        uint32_t maxContexts = UINT32_MAX;
    };
    const Case cases[] = {
        {"failing command", "Context = - { Modify = line/9 }", R"((C|Context)\s*=\s*-\s*\{\s*(MF|Modify)\s*=\s*line/9\s*\{\s*(ER|Error)\s*=\s*430)",
         false},
        {"unknown context", "Context = 4000000 { Modify = line/1 }",
         R"((C|Context)\s*=\s*4000000\s*\{\s*(ER|Error)\s*=\s*411)", false},
        {"nothing matched in any context", "Context = * { AuditValue = line/9 { Audit { } } }",
         R"((C|Context)\s*=\s*\*\s*\{\s*(ER|Error)\s*=\s*431)", false},
        {"optional failing command", "Context = - { O-Modify = line/9 }", R"((ER|Error)\s*=\s*430)", true},
        {"no context left to choose", "Context = $ { Add = line/2 }",
         R"((C|Context)\s*=\s*\$\s*\{\s*(ER|Error)\s*=\s*412)", false, 1},
    };
    for (const Case& c : cases) {
        {
            ZnMutexLock lock(&manager_.mutex);
            mdm_.maxNumberOfContexts = c.maxContexts;
        }
        const std::string reply =
            request(std::string("Context = $ { Add = line/1 }, ") + c.middle + ", Context = $ { Add = line/2 }");
        EXPECT_EQ(errorCount(reply), 1u) << c.name << ": " << reply;
        EXPECT_TRUE(std::regex_search(reply, std::regex(c.error))) << c.name << ": " << reply;
        // The first action's reply stays, with the context it made.
        const uint32_t first = contextOf(reply);
        ASSERT_NE(context(first), nullptr) << c.name << ": " << reply;
        EXPECT_EQ(contextOfLine(0), context(first)) << c.name;
        EXPECT_EQ(reply.find("line/2") != std::string::npos, c.lastRuns) << c.name << ": " << reply;
        EXPECT_EQ(inNullContext(1), c.lastRuns ? 0u : 1u) << c.name;
        EXPECT_EQ(contextCount(), c.lastRuns ? 2u : 1u) << c.name;
        EXPECT_EQ(errorCount(request("Context = * { Subtract = * }")), 0u) << c.name;
        ASSERT_EQ(contextCount(), 0u) << c.name;
    }
}

// An action of context properties alone is answered with its context and
// the properties; alone in an unknown context it gets the unknown-context
// error.
TEST_F(CmdFixture, PropertiesAloneAreAnsweredWithTheirContext)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.62", "127.0.3.63"));
    const uint32_t id = contextOf(request("Context = $ { Add = line/1 }"));
    ASSERT_NE(id, 0u);
    const std::string ctx = std::to_string(id);
    struct Case {
        const char* properties;
        const char* answer; // the whole action reply
    };
    const Case cases[] = {
        {"Priority = 5", R"((C|Context)\s*=\s*ID\s*\{\s*(PR|Priority)\s*=\s*5\s*\}\s*\}\s*$)"},
        {"Emergency", R"((C|Context)\s*=\s*ID\s*\{\s*(EG|Emergency)\s*\}\s*\}\s*$)"},
        {"Priority = 7, Emergency",
         R"((C|Context)\s*=\s*ID\s*\{\s*(PR|Priority)\s*=\s*7\s*,\s*(EG|Emergency)\s*\}\s*\}\s*$)"},
    };
    for (const Case& c : cases) {
        const std::string reply = request("Context = " + ctx + " { " + c.properties + " }");
        std::string answer = c.answer;
        answer.replace(answer.find("ID"), 2, ctx);
        EXPECT_TRUE(std::regex_search(reply, std::regex(answer))) << c.properties << ": " << reply;
        EXPECT_EQ(errorCount(reply), 0u) << c.properties << ": " << reply;
    }
    // The null context answers for itself the same way.
    const std::string null = request("Context = - { Priority = 5 }");
    EXPECT_TRUE(std::regex_search(null, std::regex(R"((C|Context)\s*=\s*-\s*\{\s*(PR|Priority)\s*=\s*5\s*\})")))
        << null;
    const std::string unknown = request("Context = 4000000 { Priority = 5 }");
    EXPECT_TRUE(std::regex_search(unknown, std::regex(R"((ER|Error)\s*=\s*411)"))) << unknown;
    EXPECT_EQ(errorCount(unknown), 1u) << unknown;
    // A context to choose for properties alone would hold nothing: the
    // action is refused and no context is made.
    const std::string chosen = request("Context = $ { Priority = 5 }");
    EXPECT_TRUE(std::regex_search(chosen, std::regex(R"((ER|Error)\s*=\s*421)"))) << chosen;
    EXPECT_EQ(errorCount(chosen), 1u) << chosen;
    EXPECT_EQ(contextCount(), 1u);
    // A command after the properties answers as before, without them.
    const std::string modified = request("Context = " + ctx + " { Priority = 2, Modify = line/1 }");
    EXPECT_TRUE(std::regex_search(modified, std::regex(R"((MF|Modify)\s*=\s*line/1)"))) << modified;
    EXPECT_EQ(errorCount(modified), 0u) << modified;
    EXPECT_EQ(errorCount(request("Context = * { Subtract = * }")), 0u);
    EXPECT_EQ(contextCount(), 0u);
}

// "W-" asks for one reply for all matches; each command still runs on every
// termination it matches.
TEST_F(CmdFixture, WildcardResponseModifyAndSubtractRunOnEveryMatch)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.36", "127.0.3.37"));
    const std::regex modifyReply(R"((^|[^A-Za-z-])(MF|Modify)\s*=)");
    const std::string armed = request("Context = - { W-Modify = line* { Events = 131 { al/of } } }");
    EXPECT_EQ(errorCount(armed), 0u) << armed;
    EXPECT_EQ(std::distance(std::sregex_iterator(armed.begin(), armed.end(), modifyReply), std::sregex_iterator()), 1)
        << armed;
    for (int i = 0; i < 2; ++i) {
        ZnMutexLock lock(&line(i)->lock);
        ASSERT_EQ(znMegacoEventsDescriptorGetNumEvents(&line(i)->events), 1u) << i;
        EXPECT_EQ(znMegacoEventsDescriptorGetRequestId(&line(i)->events), 131u) << i;
    }
    // A failure is the one reply's error.
    const std::string failed = request("Context = - { W-Modify = line* { Events = 9 { xx/yy } } }");
    EXPECT_NE(failed.find("512"), std::string::npos) << failed;
    EXPECT_EQ(errorCount(failed), 1u) << failed;

    const uint32_t id = contextOf(request(std::string("Context = $ { Add = line/1 { ") + kAudioStream +
                                          " }, Add = $ { " + kAudioStream + " } }"));
    ASSERT_NE(id, 0u);
    wire_.take();
    const std::string subtracted = request("Context = " + std::to_string(id) + " { W-Subtract = * }");
    EXPECT_EQ(errorCount(subtracted), 0u) << subtracted;
    EXPECT_EQ(context(id), nullptr) << "the emptied context is deleted";
    EXPECT_EQ(inNullContext(0), 1u);
    EXPECT_EQ(znMegacoContextFindTerm(manager_.ephemeralHolder, "rtp/1"), nullptr);
    const Calls calls = wire_.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "delete rtp/1"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy line/1/1"), calls.end());
}

TEST_F(CmdFixture, AddInTheNullContextAndReleaseOfAStreamTheLineLacks)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.38", "127.0.3.39"));
    const std::string toNull = request("Context = - { Add = line/1 }");
    EXPECT_NE(toNull.find("421"), std::string::npos) << toNull;
    EXPECT_NE(toNull.find("Unknown action or illegal combination of actions"), std::string::npos) << toNull;
    EXPECT_EQ(inNullContext(0), 1u);

    const uint32_t id = contextOf(request(std::string("Context = $ { Add = line/1 { ") + kAudioStream + " } }"));
    ASSERT_NE(id, 0u);
    wire_.take();
    const std::string context = "Context = " + std::to_string(id);
    const std::string missing =
        request(context + " { Modify = line/1 { Media { Stream = 2 { Local { }, Remote { } } } } }");
    EXPECT_NE(missing.find("500"), std::string::npos) << missing;
    EXPECT_NE(missing.find("Stream Id not found"), std::string::npos) << missing;
    EXPECT_EQ(errorCount(missing), 1u) << missing;
    EXPECT_EQ(wire_.take(), Calls{}) << "stream 1 is untouched";
    const std::string released =
        request(context + " { Modify = line/1 { Media { Stream = 1 { Local { }, Remote { } } } } }");
    EXPECT_EQ(errorCount(released), 0u) << released;
    EXPECT_EQ(wire_.take(), Calls{"destroy line/1/1"});
    ZnMutexLock lock(&manager_.mutex);
    EXPECT_EQ(line(0)->mediaStreams.size, 0u);
}

// While the gateway is out of service every command but ServiceChange, and a
// ServiceChange on a line too, is answered 503. A request is refused before
// it gets there (505), so the actions are run here directly.
TEST_F(CmdFixture, OutOfServiceGatewayAnswersCommandsWith503)
{
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.60", "127.0.3.61"));
    const char* const actions[] = {
        "Context = - { AuditValue = line/1 { Audit { Media } } }",
        "Context = - { ServiceChange = line/1 { Services { Method = Restart } } }",
    };
    for (const char* text : actions) {
        const std::string wrapped = std::string("Transaction = 1 { ") + text + " }";
        ZnMegacoTransaction transaction;
        ASSERT_NE(znMegacoTransactionConstructFromTextA(&transaction, wrapped.c_str(), nullptr, &znDefaultAlloc),
                  nullptr)
            << text;
        ZnMegacoTransactionReply reply;
        znMegacoTransactionReplyConstructFromTransactionA(&reply, &transaction, &znDefaultAlloc);
        {
            ZnMutexLock lock(&manager_.mutex);
            manager_.registerState = ZN_MEGACO_REG_OUT_OF_SERVICE;
            EXPECT_EQ(znMegacoTermMgrProcessAction(&manager_, znMegacoTransactionGetActionListElem(&transaction, 0),
                                                   &reply),
                      0)
                << text;
            manager_.registerState = ZN_MEGACO_REG_REGISTERED;
            ASSERT_EQ(znMegacoTransactionReplyGetActionReplyListSize(&reply), 1u) << text;
            const ZnMegacoActionReply* action = znMegacoTransactionReplyGetActionReplyListElem(&reply, 0);
            ASSERT_EQ(znMegacoActionReplyGetCommandReplyListSize(action), 1u) << text;
            const ZnMegacoErrorDescriptor* error =
                znMegacoCommandReplyGetError(znMegacoActionReplyGetCommandReplyListElem(action, 0));
            EXPECT_EQ(znMegacoErrorDescriptorGetCode(error), 503) << text;
            EXPECT_STREQ(znMegacoErrorDescriptorGetText(error), "Service Unavailable") << text;
            znMegacoTransactionReplyDestruct(&reply);
        }
        znMegacoTransactionDestruct(&transaction);
    }
    EXPECT_EQ(line(0)->outOfService.load(), 0u) << "nothing ran";
    const std::string served = request("Context = - { AuditValue = line/1 { Audit { Media } } }");
    EXPECT_EQ(errorCount(served), 0u) << served;
    EXPECT_TRUE(std::regex_search(served, kInService)) << served;
}

} // namespace
