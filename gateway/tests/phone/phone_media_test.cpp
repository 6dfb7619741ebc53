#include <memory>

#include "gateway/tests/phone/phone_fixture.h"
#include "gateway/call/velcor_call_pair.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermmgr.h"

namespace {

class PhoneMediaTest : public PhoneMgrTest {
protected:
    void SetUp() override
    {
        PhoneMgrTest::SetUp();
        term = registerLine(0);
        ASSERT_NE(term, nullptr);
        znMdmMediaStreamConstruct(&stream, nullptr, &znDefaultAlloc);
        znMdmErrorConstruct(&error);
        clearDevices();
    }
    void TearDown() override
    {
        if (znMdmMediaStreamGetUserData(&stream) != nullptr) {
            znPhoneMgrDestroyMedia(term, &stream, &error);
        }
        znMdmMediaStreamDestruct(&stream);
        PhoneMgrTest::TearDown();
    }

    int create(ZnMegacoParameterList* parameters, ZnMdmStreamMode mode = ZN_MDMSTREAMMODE_NOTSET)
    {
        ZnMdmMediaStreamInfo info{};
        info.parameters = parameters;
        info.mode = mode;
        return znPhoneMgrCreateMedia(term, &stream, &info, &error);
    }

    ZnPhoneMedia* media() { return static_cast<ZnPhoneMedia*>(znMdmMediaStreamGetUserData(&stream)); }

    ZnMdmTerm* term = nullptr;
    ZnMdmMediaStream stream{};
    ZnMdmError error{};
};

TEST_F(PhoneMediaTest, EchoCancellerFollowsTdmcEc)
{
    struct Case {
        const char* value;
        int enable; // -1: nothing sent
    };
    const Case cases[] = {{"ON", 1}, {"on", 1}, {"off", 0}, {"Off", 0}, {"maybe", -1}};
    for (const Case& c : cases) {
        clearDevices();
        Parameters parameters{{"tdmc", "ec", c.value}};
        ASSERT_EQ(create(&parameters.list), 1) << c.value;
        znPhoneMgrDestroyMedia(term, &stream, &error);
        auto ec = commands(15);
        if (c.enable < 0) {
            EXPECT_TRUE(ec.empty()) << c.value;
        } else {
            ASSERT_EQ(ec.size(), 1u) << c.value;
            EXPECT_EQ(ec[0].values.at("line"), 0u);
            EXPECT_EQ(ec[0].values.at("enable"), static_cast<uint32_t>(c.enable));
        }
    }
}

TEST_F(PhoneMediaTest, GainFixedOrAutomaticForBothDirections)
{
    Parameters fixed{{"tdmc", "gain", "-6"}};
    ASSERT_EQ(create(&fixed.list), 1);
    auto gain = commands(17);
    ASSERT_EQ(gain.size(), 1u);
    EXPECT_EQ(gain[0].values.at("direction"), 3u);
    EXPECT_EQ(gain[0].values.at("gain"), 0xFFFAu);

    ZnMdmMediaStreamInfo info{};
    Parameters automatic{{"tdmc", "gain", "Automatic"}};
    info.parameters = &automatic.list;
    ASSERT_EQ(znPhoneMgrModifyMedia(term, &stream, &info, &error), 1);
    auto agc = commands(37);
    ASSERT_EQ(agc.size(), 1u);
    EXPECT_EQ(agc[0].values.at("line"), 0u);
    EXPECT_EQ(agc[0].values.at("direction"), 3u);
    EXPECT_EQ(agc[0].values.at("enable"), 1u);

    clearDevices();
    Parameters junk{{"tdmc", "gain", "loud"}};
    info.parameters = &junk.list;
    EXPECT_EQ(znPhoneMgrModifyMedia(term, &stream, &info, &error), 1);
    EXPECT_TRUE(commands(17).empty());
}

TEST_F(PhoneMediaTest, CreateWithoutStreamInformationIsSendReceive)
{
    ASSERT_EQ(znPhoneMgrCreateMedia(term, &stream, nullptr, &error), 1);
    ASSERT_NE(media(), nullptr);
    EXPECT_EQ(media()->line, 0u);
    EXPECT_EQ(media()->rtpLink.mode, static_cast<uint32_t>(ZN_MDMSTREAMMODE_SENDRECV));
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_CONNETING);
}

TEST_F(PhoneMediaTest, ModeComesFromTheRequest)
{
    ASSERT_EQ(create(nullptr, ZN_MDMSTREAMMODE_RECVONLY), 1);
    EXPECT_EQ(media()->rtpLink.mode, static_cast<uint32_t>(ZN_MDMSTREAMMODE_RECVONLY));
    ZnMdmMediaStreamInfo info{};
    info.mode = ZN_MDMSTREAMMODE_SENDONLY;
    ASSERT_EQ(znPhoneMgrModifyMedia(term, &stream, &info, &error), 1);
    EXPECT_EQ(media()->rtpLink.mode, static_cast<uint32_t>(ZN_MDMSTREAMMODE_SENDONLY));
}

TEST_F(PhoneMediaTest, CreateRefusesWithoutTerminationOrLink)
{
    EXPECT_EQ(znPhoneMgrCreateMedia(nullptr, &stream, nullptr, &error), 0);
    void* link = znMdmTermGetUserData(term);
    znMdmTermSetUserData(term, nullptr);
    EXPECT_EQ(znPhoneMgrCreateMedia(term, &stream, nullptr, &error), 0);
    znMdmTermSetUserData(term, link);
    EXPECT_EQ(media(), nullptr);
    EXPECT_EQ(znPhoneMgrModifyMedia(nullptr, &stream, nullptr, &error), 0);
}

TEST_F(PhoneMediaTest, DestroyClosesTheLineAndLeavesItOnHook)
{
    ASSERT_EQ(velcor_media_port_open_line(0), 0); // the off-hook opened it
    ASSERT_EQ(create(nullptr), 1);
    clearDevices();
    EXPECT_EQ(znPhoneMgrDestroyMedia(term, &stream, &error), 1);
    EXPECT_EQ(media(), nullptr);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_ONHOOK);
    auto close = commands(16);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0].values.at("line"), 0u);
}

// A subscriber still off hook (for the line's events) when the call's
// media go is reported off hook, as the line is.
TEST_F(PhoneMediaTest, DestroyLeavesALineOffHookOffHook)
{
    g_tavgw_line_hook[0] = 1;
    ASSERT_EQ(create(nullptr), 1);
    EXPECT_EQ(znPhoneMgrDestroyMedia(term, &stream, &error), 1);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_OFFHOOK);
}

TEST_F(PhoneMediaTest, TerminationStateKeepsTheCallType)
{
    CALLFAXTYPE = 0;
    Parameters empty{};
    EXPECT_EQ(znPhoneMgrsettermState(term, &empty.list, &error), 1);
    EXPECT_EQ(CALLFAXTYPE, 0u);
    Parameters root{{"", "maxNumberOfContexts", "4"}, {"fax", "faxstate", "Idle"}};
    EXPECT_EQ(znPhoneMgrsettermState(term, &root.list, &error), 1);
    EXPECT_EQ(CALLFAXTYPE, 0u);
    Parameters fax{{"ctyp", "calltyp", "Fax"}};
    EXPECT_EQ(znPhoneMgrsettermState(term, &fax.list, &error), 1);
    EXPECT_EQ(CALLFAXTYPE, 1u);
    CALLFAXTYPE = 0;
}

TEST_F(PhoneMediaTest, ConnectJoinsTheLineToTheCallOfTheRtpTermination)
{
    ZnMdmTerm* rtp = stack->ephemeral("RTP/7");
    // No call of that name: nothing joined, still success.
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, rtp, nullptr, 0, &error), 1);
    EXPECT_TRUE(commands(6).empty());

    ASSERT_EQ(velcor_call_create_call(7, "RTP/7"), 0);
    pfSimMmpSetReply(3, 12, {0xFF, 0xFF, 0xFF, 0xFF}); // the line is in no bridge yet
    pfSimMmpClearCommands();
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, rtp, nullptr, term, nullptr, 0, &error), 1);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_CONNECTED);
    auto join = commands(6);
    ASSERT_EQ(join.size(), 1u);
    EXPECT_EQ(join[0].values.at("line"), 0u);
    ASSERT_NE(velcor_call_find_by_name("RTP/7"), nullptr);
    EXPECT_EQ(velcor_call_find_by_name("RTP/7")->acc_id, 0);

    // A refused join leaves the line's call state as it found it.
    pfSimMmpSetResult(6, 3);
    g_tavgw_pots_line[0].pots_state = MEGACO_PORT_OFFHOOK;
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, rtp, nullptr, 0, &error), 0);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_OFFHOOK);
}

// Only a phone line and an RTP termination make a pair: two RTP
// terminations, or a line with itself, connect nothing and read nothing as
// the other class's data.
TEST_F(PhoneMediaTest, OtherPairsConnectNothing)
{
    ZnMdmTerm* a = stack->ephemeral("RTP/8");
    ZnMdmTerm* b = stack->ephemeral("RTP/9");
    ASSERT_EQ(velcor_call_create_call(8, "RTP/8"), 0);
    ASSERT_EQ(velcor_call_create_call(9, "RTP/9"), 0);
    pfSimMmpClearCommands();
    const std::pair<ZnMdmTerm*, ZnMdmTerm*> pairs[] = {{a, b}, {b, a}, {term, term}};
    for (const auto& [one, other] : pairs) {
        EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, one, nullptr, other, nullptr, 0, &error), 1);
        EXPECT_EQ(znPhoneMgrMediaDisconnect(&termMgr, one, nullptr, other, nullptr, &error), 1);
    }
    EXPECT_TRUE(pfSimMmpCommands().empty());
    EXPECT_EQ(velcor_call_find_by_name("RTP/8")->acc_id, -1);
    EXPECT_EQ(velcor_call_find_by_name("RTP/9")->acc_id, -1);
}

// The disconnect takes the line out of the call and keeps the call's
// bridge, which the RTP termination's own release ends.
TEST_F(PhoneMediaTest, DisconnectTakesTheLineOutOfTheCallOnly)
{
    ZnMdmTerm* rtp = stack->ephemeral("RTP/7");
    ASSERT_EQ(velcor_call_create_call(7, "RTP/7"), 0);
    pfSimMmpSetReply(3, 12, {0xFF, 0xFF, 0xFF, 0xFF}); // the line is in no bridge yet
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, rtp, nullptr, 0, &error), 1);
    velcor_call* call = velcor_call_find_by_name("RTP/7");
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->acc_id, 0);
    const int32_t bridge = call->conf_slot;
    pfSimMmpSetReply(3, 12, {static_cast<uint8_t>(bridge), 0, 0, 0}); // the line sits in the bridge
    pfSimMmpClearCommands();
    EXPECT_EQ(znPhoneMgrMediaDisconnect(&termMgr, rtp, nullptr, term, nullptr, &error), 1);
    EXPECT_EQ(call->acc_id, -1);
    EXPECT_EQ(call->conf_slot, bridge);
    EXPECT_EQ(call->valid, 1);
    ASSERT_EQ(commands(5).size(), 1u);
    EXPECT_EQ(commands(5)[0].values.at("line"), 0u);
    EXPECT_TRUE(commands(4).empty()) << "the bridge stays";
}

// The stack's side of one context: terminations of these names, the phone
// line's among them, which the class looks at through the line's owner.
class StackContext {
public:
    StackContext(ZnMdmTermMgr* mdm, ZnMdmTerm* phone, const std::vector<const char*>& others) : phone_(phone)
    {
        manager_->mdmTermMgr = mdm;
        znMegacoContextConstruct(&context_, 1, manager_.get(), &znDefaultAlloc);
        for (const char* name : others) {
            add(name);
        }
        savedOwner_ = phone->owner;
        phone->owner = add(znMdmTermGetId(phone));
    }
    ~StackContext()
    {
        phone_->owner = savedOwner_;
        for (auto& term : terms_) {
            znMegacoTopologyRemoveTerm(&context_.graph, term.get(), &znDefaultAlloc);
            znMegacoTermDestruct(term.get());
        }
        znMegacoContextDestruct(&context_);
    }
    StackContext(const StackContext&) = delete;
    StackContext& operator=(const StackContext&) = delete;

private:
    ZnMegacoTerm* add(const char* name)
    {
        terms_.push_back(std::make_unique<ZnMegacoTerm>());
        ZnMegacoTerm* term = terms_.back().get();
        znMegacoTermConstruct(term, name, &context_, &znDefaultAlloc);
        EXPECT_EQ(znMegacoTopologyAddTerm(&context_.graph, term, nullptr), 1);
        return term;
    }

    ZnMdmTerm* phone_;
    ZnMegacoTerm* savedOwner_ = nullptr;
    std::unique_ptr<ZnMegacoTermMgr> manager_ = std::make_unique<ZnMegacoTermMgr>();
    ZnMegacoContext context_{};
    std::vector<std::unique_ptr<ZnMegacoTerm>> terms_;
};

// A line in the call of a termination of its own context cannot join a
// second call: the pair is refused, and the line stays where it was.
TEST_F(PhoneMediaTest, LineInACallOfItsContextRefusesASecondCall)
{
    ZnMdmTerm* first = stack->ephemeral("RTP/7");
    ZnMdmTerm* second = stack->ephemeral("RTP/8");
    ASSERT_EQ(velcor_call_create_call(7, "RTP/7"), 0);
    ASSERT_EQ(velcor_call_create_call(8, "RTP/8"), 0);
    StackContext context(&termMgr, term, {"RTP/7", "RTP/8"});
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, first, nullptr, 2, &error), 1);
    const int32_t bridge = velcor_call_find_by_name("RTP/7")->conf_slot;
    ASSERT_EQ(pfSimMmpState().lines.at(0).bridge, bridge);
    pfSimMmpClearCommands();
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, second, nullptr, term, nullptr, 2, &error), 0);
    EXPECT_TRUE(commands(5).empty());
    EXPECT_TRUE(commands(6).empty());
    EXPECT_EQ(pfSimMmpState().lines.at(0).bridge, bridge);
    EXPECT_EQ(velcor_call_find_by_name("RTP/7")->acc_id, 0);
    EXPECT_EQ(velcor_call_find_by_name("RTP/8")->acc_id, -1);
}

// A call that holds a line takes no second one.
TEST_F(PhoneMediaTest, CallWithALineRefusesASecondLine)
{
    ZnMdmTerm* other = registerLine(1);
    ASSERT_NE(other, nullptr);
    ZnMdmTerm* rtp = stack->ephemeral("RTP/7");
    ASSERT_EQ(velcor_call_create_call(7, "RTP/7"), 0);
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, rtp, nullptr, 2, &error), 1);
    pfSimMmpClearCommands();
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, rtp, nullptr, other, nullptr, 2, &error), 0);
    EXPECT_TRUE(commands(6).empty());
    EXPECT_EQ(velcor_call_find_by_name("RTP/7")->acc_id, 0);
    const PfSimMmpState state = pfSimMmpState();
    EXPECT_EQ(state.lines.count(1) != 0 ? state.lines.at(1).bridge : -1, -1);
}

// A line still in the call of a termination it no longer shares a context
// with leaves that call and joins the new one.
TEST_F(PhoneMediaTest, LineMovedAwayFromItsCallJoinsTheNewOne)
{
    ZnMdmTerm* old = stack->ephemeral("RTP/7");
    ZnMdmTerm* fresh = stack->ephemeral("RTP/8");
    ASSERT_EQ(velcor_call_create_call(7, "RTP/7"), 0);
    ASSERT_EQ(velcor_call_create_call(8, "RTP/8"), 0);
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, old, nullptr, 2, &error), 1);
    StackContext context(&termMgr, term, {"RTP/8"});
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, fresh, nullptr, term, nullptr, 2, &error), 1);
    const PfSimMmpState state = pfSimMmpState();
    EXPECT_EQ(state.lines.at(0).bridge, velcor_call_find_by_name("RTP/8")->conf_slot);
    EXPECT_TRUE(state.refused.empty());
    EXPECT_EQ(velcor_call_find_by_name("RTP/7")->acc_id, -1);
    EXPECT_EQ(velcor_call_find_by_name("RTP/8")->acc_id, 0);
}

// Two lines connected speak with each other in a bridge of their own, which
// the disconnect ends; connecting them again changes nothing.
TEST_F(PhoneMediaTest, TwoLinesSpeakInABridgeOfTheirOwn)
{
    ZnMdmTerm* other = registerLine(1);
    ASSERT_NE(other, nullptr);
    pfSimMmpClearCommands();
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, other, nullptr, 2, &error), 1);
    PfSimMmpState state = pfSimMmpState();
    ASSERT_EQ(state.bridges.size(), 1u) << "one bridge";
    EXPECT_EQ(state.bridges.begin()->second, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(state.refused.empty());
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_CONNECTED);
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_CONNECTED);
    const size_t sent = pfSimMmpCommands().size();
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, other, nullptr, term, nullptr, 2, &error), 1);
    EXPECT_EQ(pfSimMmpCommands().size(), sent) << "already joined";

    EXPECT_EQ(znPhoneMgrMediaDisconnect(&termMgr, other, nullptr, term, nullptr, &error), 1);
    state = pfSimMmpState();
    EXPECT_TRUE(state.bridges.empty());
    EXPECT_TRUE(state.refused.empty());
    EXPECT_EQ(velcor_call_pair_holds(0), 0);
    EXPECT_EQ(velcor_call_pair_holds(1), 0);
    // Joined again after the separation, as an isolate undone.
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, other, nullptr, 2, &error), 1);
    EXPECT_EQ(pfSimMmpState().bridges.size(), 1u);
    EXPECT_EQ(znPhoneMgrMediaDisconnect(&termMgr, term, nullptr, other, nullptr, &error), 1);
    EXPECT_TRUE(pfSimMmpState().bridges.empty());
    // A join the media processor fails is refused and leaves no bridge.
    pfSimMmpSetResult(6, 3);
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, other, nullptr, 2, &error), 0);
    EXPECT_TRUE(pfSimMmpState().bridges.empty());
    EXPECT_EQ(velcor_call_pair_holds(0), 0);
}

// A disconnect of the two lines that the media processor refuses a line's
// leave of is answered as refused, the line it keeps still connected in
// their bridge; the next disconnect ends the bridge.
TEST_F(PhoneMediaTest, TwoLinesWhoseLeaveIsRefusedAreAnsweredRefused)
{
    ZnMdmTerm* other = registerLine(1);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, other, nullptr, 2, &error), 1);
    pfSimMmpSetResult(5, -1, 1);
    EXPECT_EQ(znPhoneMgrMediaDisconnect(&termMgr, term, nullptr, other, nullptr, &error), 0);
    PfSimMmpState state = pfSimMmpState();
    ASSERT_EQ(state.bridges.size(), 1u);
    EXPECT_EQ(state.bridges.begin()->second, (std::vector<int32_t>{0}));
    EXPECT_EQ(velcor_call_pair_holds(0), 1);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_CONNECTED);

    EXPECT_EQ(znPhoneMgrMediaDisconnect(&termMgr, term, nullptr, other, nullptr, &error), 1);
    state = pfSimMmpState();
    EXPECT_TRUE(state.bridges.empty());
    EXPECT_TRUE(state.refused.empty());
    EXPECT_EQ(velcor_call_pair_holds(0), 0);

    // Left over by a leave refused again, the line joins a call only once
    // the media processor lets it go.
    ZnMdmTerm* rtp = stack->ephemeral("RTP/7");
    ASSERT_EQ(velcor_call_create_call(7, "RTP/7"), 0);
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, other, nullptr, 2, &error), 1);
    pfSimMmpSetResult(5, -1, 3); // both lines' leaves, and line 0's again at the first connect
    ASSERT_EQ(znPhoneMgrMediaDisconnect(&termMgr, term, nullptr, other, nullptr, &error), 0);
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, rtp, nullptr, 2, &error), 0);
    EXPECT_EQ(velcor_call_find_by_name("RTP/7")->acc_id, -1);
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, rtp, nullptr, 2, &error), 1);
    EXPECT_EQ(velcor_call_find_by_name("RTP/7")->acc_id, 0);
    EXPECT_EQ(velcor_call_pair_holds(0), 0);
    EXPECT_EQ(pfSimMmpState().bridges.size(), 1u) << "the call's bridge alone";
}

// A line in the call of its context does not join the other line, and a
// line that speaks with the other one joins no call: each pair is refused
// with nothing changed.
TEST_F(PhoneMediaTest, LinesAndCallsDoNotShareALine)
{
    ZnMdmTerm* other = registerLine(1);
    ASSERT_NE(other, nullptr);
    ZnMdmTerm* rtp = stack->ephemeral("RTP/7");
    ASSERT_EQ(velcor_call_create_call(7, "RTP/7"), 0);
    {
        StackContext context(&termMgr, term, {"RTP/7", "aaln/1"});
        ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, rtp, nullptr, 2, &error), 1);
        const PfSimMmpState before = pfSimMmpState();
        EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, other, nullptr, 2, &error), 0);
        const PfSimMmpState after = pfSimMmpState();
        EXPECT_EQ(after.bridges, before.bridges);
        EXPECT_TRUE(after.refused.empty());
        EXPECT_EQ(velcor_call_find_by_name("RTP/7")->acc_id, 0);
        EXPECT_EQ(velcor_call_pair_holds(1), 0);
        ASSERT_EQ(znPhoneMgrMediaDisconnect(&termMgr, term, nullptr, rtp, nullptr, &error), 1);
    }
    ASSERT_EQ(znPhoneMgrMediaConnect(&termMgr, term, nullptr, other, nullptr, 2, &error), 1);
    const PfSimMmpState paired = pfSimMmpState();
    pfSimMmpClearCommands();
    EXPECT_EQ(znPhoneMgrMediaConnect(&termMgr, rtp, nullptr, term, nullptr, 2, &error), 0);
    // Nor does the call's media update, which joins the line of its
    // context, take the line.
    EXPECT_EQ(velcor_call_join_locall_call(velcor_call_find_by_name("RTP/7"), 1), 0);
    EXPECT_TRUE(commands(5).empty());
    EXPECT_TRUE(commands(6).empty());
    EXPECT_EQ(pfSimMmpState().bridges, paired.bridges);
    EXPECT_EQ(velcor_call_find_by_name("RTP/7")->acc_id, -1);
    EXPECT_EQ(znPhoneMgrMediaDisconnect(&termMgr, term, nullptr, other, nullptr, &error), 1);
}

} // namespace
