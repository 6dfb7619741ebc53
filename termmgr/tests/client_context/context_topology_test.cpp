#include <map>
#include <string>
#include <vector>

#include "termmgr/tests/client_context/context_testkit.h"

namespace {

using Calls = std::vector<std::string>;

// Descriptor directions.
constexpr uint32_t kBothway = 0;
constexpr uint32_t kOneway = 1;
constexpr uint32_t kIsolate = 2;

struct Triple {
    const char* from;
    const char* to;
    uint32_t direction;
};

class Topology : public ContextFixture {
protected:
    // The triples as one Topology descriptor, for the caller to destruct.
    static void construct(ZnMegacoTopologyDescriptor* descriptor, const std::vector<Triple>& triples)
    {
        znMegacoTopologyDescriptorConstruct(descriptor);
        for (const Triple& t : triples) {
            ZnMegacoTerminationId from;
            ZnMegacoTerminationId to;
            znMegacoTerminationIdConstruct(&from, t.from);
            znMegacoTerminationIdConstruct(&to, t.to);
            znMegacoTopologyDescriptorAdd(descriptor, &from, &to, t.direction);
            znMegacoTerminationIdDestruct(&from);
            znMegacoTerminationIdDestruct(&to);
        }
    }

    // The triples as one Topology descriptor, applied to the whole context.
    void apply(const std::vector<Triple>& triples, ZnMegacoTerm* firstChosen = nullptr)
    {
        ZnMegacoTopologyDescriptor descriptor;
        construct(&descriptor, triples);
        znMegacoTopologyApply(&context_.graph, firstChosen, &descriptor);
        znMegacoTopologyDescriptorDestruct(&descriptor);
    }

    uint32_t directionBetween(ZnMegacoTerm* older, ZnMegacoTerm* newer)
    {
        ZnGraphVertexNode* v = znGraphFindVertex(&context_.graph, older);
        for (ZnGraphEdgeNode* e = znGraphVertexOutEdgesBegin(v); e != znGraphVertexOutEdgesEnd(v); e = e->next) {
            if (e->element.other->id == newer) {
                return static_cast<ZnMegacoTopologyRecord*>(e->element.data)->current;
            }
        }
        return 0;
    }
};

TEST_F(Topology, ThreeTerminationsConnectEachPairOnceBothway)
{
    addTerm("P");
    addTerm("Q");
    addTerm("R");
    EXPECT_EQ(update(), (Calls{"connect P/1 Q/1 2", "connect P/1 R/1 2", "connect Q/1 R/1 2"}));
    EXPECT_EQ(lastUpdate_, 1);
    EXPECT_EQ(update(), Calls{});
}

// Each step applies its triples to the context P, Q, R (connected bothway)
// and updates the connections; the calls are what the application is asked.
struct Step {
    std::vector<Triple> triples;
    Calls calls;
};

struct DirectionCase {
    const char* name;
    std::vector<Step> steps;
};

class TopologyDirections : public Topology, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(TopologyDirections, ReconnectWhatChanged)
{
    addTerm("P");
    addTerm("Q");
    addTerm("R");
    update();
    for (const Step& step : GetParam().steps) {
        apply(step.triples);
        EXPECT_EQ(update(), step.calls);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TopologyDirections,
    ::testing::Values(
        DirectionCase{"OnewayFromNewerReconnectsItOneway",
                      {{{{"R", "P", kOneway}}, {"disconnect P/1 R/1", "connect R/1 P/1 3"}}}},
        DirectionCase{"OnewayFromOlderFollowsTheEdge",
                      {{{{"p", "q", kOneway}}, {"disconnect P/1 Q/1", "connect P/1 Q/1 3"}}}},
        DirectionCase{"IsolateThenBothwayDisconnectsAndReconnects",
                      {{{{"P", "Q", kIsolate}}, {"disconnect P/1 Q/1"}},
                       {{{"P", "Q", kBothway}}, {"connect P/1 Q/1 2"}}}},
        DirectionCase{"SameDirectionAgainChangesNothing", {{{{"P", "Q", kBothway}}, {}}}},
        DirectionCase{"UnknownSideAppliesToEveryPairWithTheOther",
                      {{{{"X", "R", kIsolate}}, {"disconnect P/1 R/1", "disconnect Q/1 R/1"}}}},
        DirectionCase{"AllWildcardIsolatesEveryPair",
                      {{{{"*", "*", kIsolate}},
                        {"disconnect P/1 Q/1", "disconnect P/1 R/1", "disconnect Q/1 R/1"}}}}),
    [](const ::testing::TestParamInfo<DirectionCase>& info) { return info.param.name; });

TEST_F(Topology, OnlyStreamsOfTheSameIdConnect)
{
    addTerm("P", {1, 2});
    addTerm("Q", {1});
    EXPECT_EQ(update(), Calls{"connect P/1 Q/1 2"});
    // A stream the other side gains later connects on the next update.
    addStreams(terms_[1], {2});
    EXPECT_EQ(update(), Calls{"connect P/2 Q/2 2"});
}

TEST_F(Topology, ChooseStandsForTheFirstChosenTermination)
{
    ZnMegacoTerm* p = addTerm("P");
    ZnMegacoTerm* q = addTerm("Q");
    update();
    apply({{"$", "P", kOneway}}, q);
    EXPECT_EQ(directionBetween(p, q), ZN_MEGACOTOPOLOGY_ONEWAY_REVERSE);
    EXPECT_EQ(update(), (Calls{"disconnect P/1 Q/1", "connect Q/1 P/1 3"}));
}

TEST_F(Topology, TriplesForOneTerminationTouchOnlyItsEdges)
{
    ZnMegacoTerm* p = addTerm("P");
    ZnMegacoTerm* q = addTerm("Q");
    ZnMegacoTerm* r = addTerm("R");
    ZnMegacoTopologyDescriptor descriptor;
    znMegacoTopologyDescriptorConstruct(&descriptor);
    ZnMegacoTerminationId from;
    ZnMegacoTerminationId to;
    znMegacoTerminationIdConstruct(&from, "P");
    znMegacoTerminationIdConstruct(&to, "Q");
    znMegacoTopologyDescriptorAdd(&descriptor, &from, &to, kIsolate);
    znMegacoTerminationIdDestruct(&to);
    // R's triple names nobody the graph has: every earlier vertex goes oneway to R.
    znMegacoTerminationIdConstruct(&to, "R");
    znMegacoTerminationIdDestruct(&from);
    znMegacoTerminationIdConstruct(&from, "ROOT");
    znMegacoTopologyDescriptorAdd(&descriptor, &from, &to, kOneway);
    znMegacoTerminationIdDestruct(&from);
    znMegacoTerminationIdDestruct(&to);

    znMegacoTopologyApplyTerm(&context_.graph, nullptr, &descriptor, znGraphFindVertex(&context_.graph, r));
    EXPECT_EQ(directionBetween(p, q), ZN_MEGACOTOPOLOGY_BOTHWAY) << "P-Q is not R's";
    EXPECT_EQ(directionBetween(p, r), ZN_MEGACOTOPOLOGY_ONEWAY);
    EXPECT_EQ(directionBetween(q, r), ZN_MEGACOTOPOLOGY_ONEWAY);
    znMegacoTopologyApplyTerm(&context_.graph, nullptr, &descriptor, znGraphFindVertex(&context_.graph, p));
    EXPECT_EQ(directionBetween(p, q), ZN_MEGACOTOPOLOGY_ISOLATE);
    znMegacoTopologyDescriptorDestruct(&descriptor);
}

TEST_F(Topology, LastOrderIndexRenumbersAndTheTopologyHolds)
{
    ZnMegacoTerm* p = addTerm("P");
    ZnMegacoTerm* q = addTerm("Q");
    update();
    q->orderIndex = 4294967294u;
    p->orderIndex = 4294967293u;
    ZnMegacoTerm* r = addTerm("R");
    EXPECT_EQ(p->orderIndex, 0u);
    EXPECT_EQ(q->orderIndex, 1u);
    EXPECT_EQ(r->orderIndex, 2u);
    EXPECT_EQ(update(), (Calls{"connect P/1 R/1 2", "connect Q/1 R/1 2"}));
    apply({{"R", "P", kOneway}, {"Q", "P", kIsolate}});
    EXPECT_EQ(directionBetween(p, r), ZN_MEGACOTOPOLOGY_ONEWAY_REVERSE);
    EXPECT_EQ(update(), (Calls{"disconnect P/1 Q/1", "disconnect P/1 R/1", "connect R/1 P/1 3"}));
}

// P with these streams beside Q with stream 1, and the connect asked for.
struct FailedConnectCase {
    const char* name;
    std::vector<uint32_t> streams;
    const char* call;
};

class FailedConnect : public Topology, public ::testing::WithParamInterface<FailedConnectCase> {};

TEST_P(FailedConnect, StopsTheUpdateAndIsRetried)
{
    addTerm("P", GetParam().streams);
    addTerm("Q");
    recorder_.connectResult = 0;
    EXPECT_EQ(update(), Calls{GetParam().call});
    EXPECT_EQ(lastUpdate_, 0);
    recorder_.connectResult = 1;
    // Q's stream was never marked connected, nor the pair of wholes joined,
    // so the next update connects it.
    EXPECT_EQ(update(), Calls{GetParam().call});
    EXPECT_EQ(lastUpdate_, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedConnect,
                         ::testing::Values(FailedConnectCase{"Streams", {1}, "connect P/1 Q/1 2"},
                                           FailedConnectCase{"Wholes", {}, "connect P/- Q/- 2"}),
                         [](const ::testing::TestParamInfo<FailedConnectCase>& info) { return info.param.name; });

TEST_F(Topology, ProcessSetsInsufficientResourcesOrTheCallbacksError)
{
    ZnMegacoTerm* p = addTerm("P");
    addTerm("Q");
    for (uint32_t code : {0u, 534u}) {
        recorder_.connectResult = 0;
        recorder_.errorCode = code;
        recorder_.errorText = code == 0 ? "" : "No bandwidth";
        ZnMegacoTerminationId id;
        znMegacoTerminationIdConstruct(&id, "P");
        ZnMegacoCommandReply reply;
        znMegacoCommandReplyConstruct(&reply, ZN_MEGACOCOMMANDTYPE_ADD, &id);
        EXPECT_EQ(znMegacoTopologyProcess(&context_.graph, p, nullptr, nullptr, &reply, &znDefaultAlloc), 0);
        const ZnMegacoErrorDescriptor* error = znMegacoCommandReplyGetError(&reply);
        EXPECT_EQ(znMegacoErrorDescriptorGetCode(error), code == 0 ? 510 : 534);
        EXPECT_STREQ(znMegacoErrorDescriptorGetText(error), code == 0 ? "Insufficient resources" : "No bandwidth");
        // A reply that already failed is not processed again.
        recorder_.take();
        EXPECT_EQ(znMegacoTopologyProcess(&context_.graph, p, nullptr, nullptr, &reply, &znDefaultAlloc), 0);
        EXPECT_EQ(recorder_.take(), Calls{});
        znMegacoCommandReplyDestruct(&reply);
        znMegacoTerminationIdDestruct(&id);
    }
}

// P with these streams (none: joined as wholes) beside Q with stream 1,
// joined both ways, and Q's command with Topology { P, Q, Oneway }, the
// connects at these places refused: the step's own join, then its
// put-back's.
struct RefusedStepCase {
    const char* name;
    std::vector<uint32_t> streams;
    std::vector<int> refused;
    int32_t code; // answered
    Calls later;  // what the context's next update does
};

class RefusedTopologyStep : public Topology, public ::testing::WithParamInterface<RefusedStepCase> {};

// A refused topology step puts back the connections, not only the
// directions: the pair it separated is joined again as it was. Refused
// that too, the command is answered 529 naming the step's own error, the
// record tells that the pair is apart, and the next update joins it.
TEST_P(RefusedTopologyStep, JoinsThePairItSeparatedAgain)
{
    const RefusedStepCase& c = GetParam();
    ZnMegacoTerm* p = addTerm("P", c.streams);
    ZnMegacoTerm* q = addTerm("Q");
    update();
    const std::string pair = c.streams.empty() ? "P/- Q/-" : "P/1 Q/1";
    ZnMegacoTopologyDescriptor descriptor;
    construct(&descriptor, {{"P", "Q", kOneway}});
    ZnMegacoTerminationId id;
    znMegacoTerminationIdConstruct(&id, "Q");
    ZnMegacoCommandReply reply;
    znMegacoCommandReplyConstruct(&reply, ZN_MEGACOCOMMANDTYPE_MOVE, &id);
    recorder_.connects = 0;
    recorder_.refusedConnects = c.refused;
    EXPECT_EQ(znMegacoTopologyProcess(&context_.graph, q, nullptr, &descriptor, &reply, &znDefaultAlloc), 0);
    recorder_.refusedConnects.clear();
    EXPECT_EQ(recorder_.take(), (Calls{"disconnect " + pair, "connect " + pair + " 3", "connect " + pair + " 2"}));
    const ZnMegacoErrorDescriptor* error = znMegacoCommandReplyGetError(&reply);
    EXPECT_EQ(znMegacoErrorDescriptorGetCode(error), c.code);
    EXPECT_STREQ(znMegacoErrorDescriptorGetText(error),
                 c.code == 510 ? "Insufficient resources"
                               : "Internal hardware failure in MG: not put back as it was (refused: 510 Insufficient "
                                 "resources)");
    EXPECT_EQ(directionBetween(p, q), ZN_MEGACOTOPOLOGY_BOTHWAY);
    EXPECT_EQ(update(), c.later);
    EXPECT_EQ(update(), Calls{});
    znMegacoCommandReplyDestruct(&reply);
    znMegacoTerminationIdDestruct(&id);
    znMegacoTopologyDescriptorDestruct(&descriptor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTopologyStep,
    ::testing::Values(RefusedStepCase{"Streams", {1}, {1}, 510, {}}, RefusedStepCase{"Wholes", {}, {1}, 510, {}},
                      RefusedStepCase{"StreamsPutBackRefused", {1}, {1, 2}, 529, {"connect P/1 Q/1 2"}},
                      RefusedStepCase{"WholesPutBackRefused", {}, {1, 2}, 529, {"connect P/- Q/- 2"}}),
    [](const ::testing::TestParamInfo<RefusedStepCase>& info) { return info.param.name; });

// An action's topology step refused while R, just added, waits for its
// first joins: the pair of P and Q it changed is joined again as it was,
// and R's pairs keep what the step did (no join tried again, none undone
// but by R's own leave).
TEST_F(Topology, ARefusedStepPutsBackWhatWasJoinedAndLeavesANewTerminationsPairsToIt)
{
    ZnMegacoTerm* p = addTerm("P");
    ZnMegacoTerm* q = addTerm("Q");
    update();
    ZnMegacoTerm* r = addTerm("R");
    const ZnMegacoTopologyDirections found(&context_.graph);
    apply({{"P", "Q", kOneway}});
    recorder_.connects = 0;
    recorder_.refusedConnects = {3};
    EXPECT_EQ(update(), (Calls{"disconnect P/1 Q/1", "connect P/1 Q/1 3", "connect P/1 R/1 2", "connect Q/1 R/1 2"}));
    EXPECT_EQ(lastUpdate_, 0);
    recorder_.refusedConnects.clear();
    EXPECT_EQ(found.putBack(), 1);
    EXPECT_EQ(recorder_.take(), (Calls{"disconnect P/1 Q/1", "connect P/1 Q/1 2"}));
    EXPECT_EQ(directionBetween(p, q), ZN_MEGACOTOPOLOGY_BOTHWAY);
    forget(r);
    znMegacoTermLeaveContext(&context_, r, nullptr, 1, 0);
    EXPECT_EQ(recorder_.take(), (Calls{"disconnect P/1 R/1", "destroy R/1"}));
    EXPECT_EQ(update(), Calls{});
    znMegacoTermDestruct(r);
    delete r;
}

// Every edge record is freed exactly once however often the terminations are
// connected, isolated, removed and added again (the counting allocator and
// ASan check the frees).
TEST_F(Topology, RecordsAreFreedOnceThroughRepeatedChanges)
{
    ZnMegacoTerm* p = addTerm("P");
    ZnMegacoTerm* q = addTerm("Q");
    ZnMegacoTerm* r = addTerm("R");
    const size_t baseline = counting_.liveBlocks();
    for (int round = 0; round < 20; ++round) {
        update();
        apply({{"P", "Q", kIsolate}, {"R", "*", kIsolate}});
        update();
        apply({{"*", "*", kBothway}});
        update();
        ZnMegacoTerm* moved = round % 3 == 0 ? p : (round % 3 == 1 ? q : r);
        znMegacoTopologyDisconnectTerm(&context_.graph, moved);
        znMegacoTopologyRemoveTerm(&context_.graph, moved, counting_.get());
        EXPECT_EQ(znMegacoTopologyCount(&context_.graph), 2u);
        ASSERT_EQ(znMegacoTopologyAddTerm(&context_.graph, moved, counting_.get()), 1);
        recorder_.take();
    }
    EXPECT_EQ(counting_.liveBlocks(), baseline);
}

TEST_F(Topology, CopiedEdgesShareTheirRecords)
{
    ZnMegacoTerm* p = addTerm("P");
    ZnMegacoTerm* q = addTerm("Q");
    update();
    ZnGraph other;
    znGraphConstruct(&other, counting_.get());
    znGraphAddVertex(&other, p);
    ASSERT_EQ(znMegacoTopologyCopyEdges(&context_.graph, q, &other, q), 1);
    EXPECT_EQ(znMegacoTopologyCount(&other), 2u);
    // One record, two references: a direction set in one graph is seen in the other.
    znMegacoTopologySetDirection(&other, p, q, kIsolate);
    EXPECT_EQ(directionBetween(p, q), ZN_MEGACOTOPOLOGY_ISOLATE);
    znMegacoTopologyRemoveTerm(&context_.graph, q, counting_.get());
    znMegacoTopologySetDirection(&other, q, p, kOneway);
    znMegacoTopologyRemoveTerm(&other, q, counting_.get());
    znMegacoTopologyRemoveTerm(&other, p, counting_.get());
    znGraphDestruct(&other);
}

TEST_F(Topology, LookupsCountAndPositions)
{
    ZnMegacoTerm* p = addTerm("Line1");
    ZnMegacoTerm* q = addTerm("rtp/7");
    EXPECT_EQ(znMegacoTopologyCount(&context_.graph), 2u);
    EXPECT_EQ(znMegacoTopologyGetTerm(&context_.graph, 1), q);
    EXPECT_EQ(znMegacoTopologyGetTerm(&context_.graph, 2), nullptr);
    EXPECT_EQ(znMegacoTopologyContains(&context_.graph, p), 1);
    EXPECT_EQ(znMegacoContextGetTerm(&context_, "LINE1"), p);
    EXPECT_EQ(znMegacoContextFindTerm(&context_, "rtp/8"), nullptr);
}

TEST_F(Topology, LeavingWithRemovalDestroysStreamsAndCallsTheClassInOrder)
{
    ZnMegacoTerm* p = addTerm("P", {1, 2});
    addTerm("Q", {1, 2});
    update();
    forget(p);
    znMegacoTermLeaveContext(&context_, p, nullptr, 1, 1);
    EXPECT_EQ(recorder_.take(), (Calls{"disconnect P/1 Q/1", "disconnect P/2 Q/2", "destroy P/1", "destroy P/2",
                                       "statistics P"}));
    EXPECT_EQ(p->mediaStreams.size, 0u);
    EXPECT_EQ(znMegacoMediaDescriptorGetNumStreams(&p->media), 0u);
    EXPECT_EQ(znMegacoTopologyContains(&context_.graph, p), 0);
    EXPECT_EQ(p->previousContext, &context_);
    znMegacoTermDestruct(p);
    delete p;
}

TEST_F(Topology, LeavingForAMoveKeepsTheVertexAndTheStreams)
{
    ZnMegacoTerm* p = addTerm("P");
    addTerm("Q");
    update();
    znMegacoTermLeaveContext(&context_, p, nullptr, 0, 0);
    EXPECT_EQ(recorder_.take(), Calls{"disconnect P/1 Q/1"});
    EXPECT_EQ(p->mediaStreams.size, 1u);
    EXPECT_EQ(p->mediaStreams.data[0].connected, 0u);
    EXPECT_EQ(znMegacoTopologyContains(&context_.graph, p), 1);
    // Back in: the disconnected stream connects again.
    EXPECT_EQ(update(), Calls{"connect P/1 Q/1 2"});
}

// A termination without a media stream (a line added without a Media
// descriptor) is joined with the others as a whole, and follows the
// topology like a stream does.
TEST_F(Topology, TerminationWithoutStreamsIsJoinedAsAWhole)
{
    addTerm("P", {});
    addTerm("Q");
    addTerm("R", {});
    EXPECT_EQ(update(), (Calls{"connect P/- Q/- 2", "connect P/- R/- 2", "connect Q/- R/- 2"}));
    EXPECT_EQ(update(), Calls{});
    apply({{"Q", "P", kIsolate}});
    EXPECT_EQ(update(), Calls{"disconnect P/- Q/-"});
    apply({{"Q", "P", kOneway}});
    EXPECT_EQ(update(), Calls{"connect Q/- P/- 3"});
    apply({{"P", "Q", kBothway}});
    EXPECT_EQ(update(), (Calls{"disconnect P/- Q/-", "connect P/- Q/- 2"}));
}

// Leaving for a Move (or going out of service) separates a whole from
// every termination it was joined with, and only those: an isolated pair
// is not disconnected again; back in, the next update joins it again.
TEST_F(Topology, LeavingSeparatesAWholeFromWhatItWasJoinedWith)
{
    ZnMegacoTerm* p = addTerm("P", {});
    addTerm("Q");
    addTerm("R");
    update();
    apply({{"P", "R", kIsolate}});
    EXPECT_EQ(update(), Calls{"disconnect P/- R/-"});
    znMegacoTermLeaveContext(&context_, p, nullptr, 0, 0);
    EXPECT_EQ(recorder_.take(), Calls{"disconnect P/- Q/-"});
    EXPECT_EQ(update(), Calls{"connect P/- Q/- 2"});
    // Removed for good: nothing is left joined.
    forget(p);
    znMegacoTermLeaveContext(&context_, p, nullptr, 1, 0);
    EXPECT_EQ(recorder_.take(), Calls{"disconnect P/- Q/-"});
    znMegacoTermDestruct(p);
    delete p;
}

// A termination out of service stays out of every connection: neither the
// update at the end of an action nor a topology change while it is out
// joins it again; back in service, the next update joins it as the
// topology then says. P with these streams beside Q and R with stream 1.
struct OutOfServiceCase {
    const char* name;
    std::vector<uint32_t> streams;
    Calls leaving;
    const char* back;
};

class OutOfService : public Topology, public ::testing::WithParamInterface<OutOfServiceCase> {};

TEST_P(OutOfService, IsJoinedAgainOnlyBackInService)
{
    ZnMegacoTerm* p = addTerm("P", GetParam().streams);
    addTerm("Q");
    addTerm("R");
    update();
    znMegacoTermSetOutOfService(p);
    EXPECT_EQ(recorder_.take(), GetParam().leaving);
    EXPECT_EQ(update(), Calls{});
    EXPECT_EQ(lastUpdate_, 1);
    apply({{"P", "Q", kIsolate}, {"R", "P", kOneway}});
    EXPECT_EQ(update(), Calls{}) << "a topology change joined a termination out of service";
    znMegacoTermSetInService(p);
    EXPECT_EQ(update(), Calls{GetParam().back});
    EXPECT_EQ(update(), Calls{});
}

// A separation the application refuses as P goes out of service is not
// counted as done: each update while P is out tries it again, until it
// holds, and then none does.
TEST_P(OutOfService, ARefusedSeparationIsTriedAgainByEachUpdate)
{
    ZnMegacoTerm* p = addTerm("P", GetParam().streams);
    addTerm("Q");
    addTerm("R");
    update();
    recorder_.disconnectResult = 0;
    znMegacoTermSetOutOfService(p);
    EXPECT_EQ(recorder_.take(), GetParam().leaving);
    EXPECT_EQ(update(), GetParam().leaving) << "a refused separation was counted as done";
    recorder_.disconnectResult = 1;
    EXPECT_EQ(update(), GetParam().leaving);
    EXPECT_EQ(update(), Calls{});
    znMegacoTermSetInService(p);
    Calls joined;
    for (const std::string& separation : GetParam().leaving) {
        joined.push_back(separation.substr(3) + " 2"); // "connect P/1 Q/1 2"
    }
    EXPECT_EQ(update(), joined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutOfService,
    ::testing::Values(OutOfServiceCase{"Streams", {1}, {"disconnect P/1 Q/1", "disconnect P/1 R/1"}, "connect R/1 P/1 3"},
                      OutOfServiceCase{"Whole", {}, {"disconnect P/- Q/-", "disconnect P/- R/-"}, "connect R/- P/- 3"}),
    [](const ::testing::TestParamInfo<OutOfServiceCase>& info) { return info.param.name; });

} // namespace

// P and Q joined both ways by streams 1 and 2, and a step that joins them
// one way refused at its join: the put-back joins again what the step
// separated, once, and nothing it left joined; a put-back refused in turn
// leaves the records telling what the application runs, so that a later
// update joins the rest once and a leave of Q separates all that is joined.
TEST_F(Topology, ARefusedStepOfAPairOfTwoStreamsJoinsEachStreamOnce)
{
    struct Case {
        const char* name;
        std::vector<int> refused; // connects, counted from the step's
    };
    for (const Case& c : {Case{"put back", {1}}, Case{"its put-back refused at stream 2", {1, 3}}}) {
        SCOPED_TRACE(c.name);
        ZnMegacoTerm* p = addTerm("P", {1, 2});
        ZnMegacoTerm* q = addTerm("Q", {1, 2});
        EXPECT_EQ(update(), (Calls{"connect P/1 Q/1 2", "connect P/2 Q/2 2"}));
        // What the application runs: each stream pair's joins less its
        // separations, a refused connect joining nothing.
        std::map<std::string, int> joins{{"P/1 Q/1", 1}, {"P/2 Q/2", 1}};
        int connects = 0;
        const auto count = [&](const Calls& calls) {
            for (const std::string& call : calls) {
                const std::string pair = call.substr(call.find(' ') + 1, 7);
                if (call.rfind("disconnect ", 0) == 0)
                    --joins[pair];
                else if (std::ranges::find(c.refused, ++connects) == c.refused.end())
                    ++joins[pair];
            }
        };
        const ZnMegacoTopologyDirections found(&context_.graph);
        apply({{"P", "Q", kOneway}});
        recorder_.connects = 0;
        recorder_.refusedConnects = c.refused;
        count(update());
        EXPECT_EQ(lastUpdate_, 0);
        found.putBack();
        count(recorder_.take());
        recorder_.refusedConnects.clear();
        for (const auto& [pair, n] : joins)
            EXPECT_LE(n, 1) << pair << " joined twice by the put-back";
        count(update());
        for (const auto& [pair, n] : joins)
            EXPECT_EQ(n, 1) << pair << " after the next update";
        znMegacoTopologyDisconnectTerm(&context_.graph, q);
        count(recorder_.take());
        for (const auto& [pair, n] : joins)
            EXPECT_EQ(n, 0) << pair << " after Q's leave";
        for (ZnMegacoTerm* t : {p, q}) {
            forget(t);
            znMegacoTopologyRemoveTerm(&context_.graph, t, counting_.get());
            znMegacoTermDestruct(t);
            delete t;
        }
    }
}

// A pair joined by two streams, given a new direction: both streams take
// it, not only the first, each separated before any joins again.
TEST_F(Topology, ADirectionChangeReachesEveryStreamOfThePair)
{
    addTerm("P", {1, 2});
    addTerm("Q", {1, 2});
    update();
    apply({{"P", "Q", kOneway}});
    EXPECT_EQ(update(),
              (Calls{"disconnect P/1 Q/1", "disconnect P/2 Q/2", "connect P/1 Q/1 3", "connect P/2 Q/2 3"}));
    EXPECT_EQ(update(), Calls{});
}
