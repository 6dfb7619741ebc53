#include "gateway/call/velcor_call.h"
#include "gateway/call/velcor_call_pair.h"
#include "gateway/call/velcor_call_ways.h"
#include "gateway/tests/call/gateway_media_fixture.h"
#include "gateway/call/velcor_call_hold.h"
#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_playback.h"
#include "media/mmp/mmp_cmd.h"

namespace {

std::string audioSdp(const std::string& port)
{
    return "v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio " + port + " RTP/AVP 0\r\n";
}

// A call of phone line 0 with an IP line to 192.0.2.7:5004, on the
// simulated media processor answering as itself (where a line sits
// included), so the state it holds is what the call's commands built.
class CallWaysTest : public GatewayMediaTest {
protected:
    void SetUp() override
    {
        GatewayMediaTest::SetUp();
        // The device's own answers: no reply or result set by a test.
        pfDevSimInstall();
        ASSERT_EQ(velcor_media_codec_init(config_), 0);
        velcor_media_set_local_addresses(config_);
        ASSERT_EQ(tavgw_call_init(), 0);
        ASSERT_EQ(velcor_call_create_call(1, "rtp/1"), 0);
        call_ = velcor_call_find_by_name("rtp/1");
        ASSERT_EQ(velcor_call_join_locall_call(call_, 0), 0);
        SdpList remote({audioSdp("5004")});
        ASSERT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), 0);
        pfSimMmpClearCommands();
    }
    void TearDown() override
    {
        tavgw_call_hangup_all();
        GatewayMediaTest::TearDown();
    }

    // The one IP line open, its direction word and whether it shares the
    // bridge of phone line 0; id -1 when there is not exactly one.
    struct IpLine {
        int32_t id = -1;
        int32_t direction = -1;
        bool withLine = false;
        std::string remote;
        int32_t jitter = -1;
    };
    static IpLine ipLine()
    {
        const PfSimMmpState s = pfSimMmpState();
        IpLine out;
        int open = 0;
        for (const auto& [id, line] : s.lines) {
            if (line.kind != "ip")
                continue;
            ++open;
            out = IpLine{id, line.direction, line.bridge >= 0 && s.lines.count(0) != 0 && s.lines.at(0).bridge == line.bridge,
                         line.remote, line.jitter};
        }
        EXPECT_TRUE(s.refused.empty());
        return open == 1 ? out : IpLine{};
    }

    velcor_call* call_ = nullptr;
};

TEST_F(CallWaysTest, OneWayOpensTheIpLineInItsDirectionAndNoWayTakesItOutOfTheBridge)
{
    const IpLine first = ipLine();
    ASSERT_GE(first.id, 0);
    EXPECT_EQ(first.direction, 3);
    EXPECT_TRUE(first.withLine);
    const timeval started = call_->session->start_time;

    EXPECT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_TO_FAR_END), 1);
    const IpLine sending = ipLine();
    EXPECT_NE(sending.id, first.id);
    EXPECT_EQ(sending.direction, 1);
    EXPECT_TRUE(sending.withLine);
    EXPECT_EQ(sending.remote, first.remote);
    EXPECT_EQ(values(16, "line"), (std::vector<uint32_t>{static_cast<uint32_t>(first.id)}));
    EXPECT_EQ(call_->session->start_time.tv_sec, started.tv_sec) << "the call's duration runs on";
    EXPECT_EQ(call_->session->start_time.tv_usec, started.tv_usec);

    // No way: out of the bridge, the direction kept, the line not reopened.
    pfSimMmpClearCommands();
    EXPECT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_NO_WAY), 0);
    const IpLine none = ipLine();
    EXPECT_EQ(none.id, sending.id);
    EXPECT_EQ(none.direction, 1);
    EXPECT_FALSE(none.withLine);
    EXPECT_GE(pfSimMmpState().lines.at(0).bridge, 0) << "the phone line stays in the call's bridge";
    EXPECT_TRUE(commands(19).empty());

    EXPECT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_FROM_FAR_END), 1);
    EXPECT_EQ(ipLine().direction, 2);
    EXPECT_TRUE(ipLine().withLine);

    // The same ways again ask nothing of the media processor.
    pfSimMmpClearCommands();
    EXPECT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_FROM_FAR_END), 0);
    EXPECT_TRUE(pfSimMmpCommands().empty());
    EXPECT_EQ(velcor_call_set_ways(nullptr, VELCOR_CALL_NO_WAY), 0);
}

TEST_F(CallWaysTest, AnIpLineTheMediaProcessorRefusesLeavesTheCallAsItWas)
{
    const IpLine before = ipLine();
    pfSimMmpSetResult(19, -1, 1);
    EXPECT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_TO_FAR_END), -1);
    EXPECT_EQ(call_->ways, VELCOR_CALL_BOTH_WAYS);
    const IpLine after = ipLine();
    ASSERT_GE(after.id, 0) << "the old line is opened again";
    EXPECT_EQ(after.direction, 3);
    EXPECT_TRUE(after.withLine);
    EXPECT_EQ(after.remote, before.remote);
}

TEST_F(CallWaysTest, ANewIpLineTheBridgeRefusesBringsTheOldOneBack)
{
    const IpLine before = ipLine();
    pfSimMmpSetResult(6, -1, 1);
    SdpList remote({audioSdp("5006")});
    EXPECT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), -1);
    const IpLine after = ipLine();
    ASSERT_GE(after.id, 0);
    EXPECT_EQ(after.remote, before.remote) << "the call goes on with the far end it had";
    EXPECT_TRUE(after.withLine);
}

TEST_F(CallWaysTest, AnIpLineOpenedLaterOpensInTheCallsWays)
{
    velcor_call_media_session_close(call_);
    EXPECT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_NO_WAY), 0);
    pfSimMmpClearCommands();
    SdpList remote({audioSdp("5006")});
    ASSERT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), 0);
    EXPECT_EQ(commands(19).size(), 1u);
    EXPECT_TRUE(commands(6).empty()) << "an IP line that passes no way never joins the bridge";
    EXPECT_FALSE(ipLine().withLine);

    EXPECT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_TO_FAR_END), 1);
    pfSimMmpClearCommands();
    SdpList farther({audioSdp("5008")});
    ASSERT_EQ(tavgw_call_media_channel_update(call_, farther.get(), nullptr), 0);
    EXPECT_EQ(commands(19).size(), 1u);
    EXPECT_EQ(ipLine().direction, 1);
    EXPECT_TRUE(ipLine().withLine);

    // The same far end again opens nothing anew.
    pfSimMmpClearCommands();
    ASSERT_EQ(tavgw_call_media_channel_update(call_, farther.get(), nullptr), 0);
    EXPECT_TRUE(pfSimMmpCommands().empty());
    EXPECT_EQ(ipLine().direction, 1);
}

// The network jitter the controller set runs on the call's IP line and on
// every one the call opens afterwards, for a new direction, a new far end or
// the way back from a refusal; one the media processor refuses changes
// nothing.
TEST_F(CallWaysTest, EveryIpLineTheCallOpensRunsTheJitterTheControllerSet)
{
    EXPECT_EQ(ipLine().jitter, 120) << "the configuration's";
    ASSERT_EQ(velcor_call_set_network_jitter(call_, 80), 0);
    EXPECT_EQ(ipLine().jitter, 80);

    EXPECT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_TO_FAR_END), 1);
    EXPECT_EQ(ipLine().jitter, 80);
    SdpList remote({audioSdp("5006")});
    ASSERT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), 0);
    EXPECT_EQ(ipLine().remote, "192.0.2.7:5006");
    EXPECT_EQ(ipLine().jitter, 80);
    pfSimMmpSetResult(6, -1, 1);
    SdpList farther({audioSdp("5008")});
    EXPECT_EQ(tavgw_call_media_channel_update(call_, farther.get(), nullptr), -1);
    EXPECT_EQ(ipLine().remote, "192.0.2.7:5006") << "the line the call had, opened again";
    EXPECT_EQ(ipLine().jitter, 80);

    pfSimMmpSetResult(23, -1, 1);
    EXPECT_EQ(velcor_call_set_network_jitter(call_, 60), -1);
    EXPECT_EQ(call_->nt_jit, 80);
    EXPECT_EQ(ipLine().jitter, 80);
}

// What a request changed on the call is put back: the session, the ways,
// the IP line's place in the bridge and the jitter.
TEST_F(CallWaysTest, ARestoredCallRunsWhatItRanBefore)
{
    ASSERT_EQ(velcor_call_set_network_jitter(call_, 80), 0);
    const IpLine before = ipLine();
    const velcor_call_saved saved = velcor_call_save(call_);
    ASSERT_EQ(velcor_call_set_network_jitter(call_, 60), 0);
    SdpList remote({audioSdp("5006")});
    ASSERT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), 0);
    ASSERT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_NO_WAY), 0);
    EXPECT_EQ(velcor_call_restore(call_, saved), 0);
    const IpLine after = ipLine();
    EXPECT_EQ(after.remote, before.remote);
    EXPECT_EQ(after.direction, before.direction);
    EXPECT_TRUE(after.withLine);
    EXPECT_EQ(after.jitter, 80);
    EXPECT_EQ(call_->ways, VELCOR_CALL_BOTH_WAYS);

    // The same IP line, only its jitter and place changed.
    ASSERT_EQ(velcor_call_set_network_jitter(call_, 60), 0);
    ASSERT_EQ(velcor_call_set_ways(call_, VELCOR_CALL_NO_WAY), 0);
    pfSimMmpClearCommands();
    EXPECT_EQ(velcor_call_restore(call_, saved), 0);
    EXPECT_TRUE(commands(19).empty()) << "the line is not opened anew";
    EXPECT_EQ(ipLine().jitter, 80);
    EXPECT_TRUE(ipLine().withLine);
}

// The position, among the commands the call sends to go to a new far end,
// of the join of its new IP line: the step whose refusal is undone by
// closing that line.
size_t joinOfNewLine()
{
    const std::vector<PfSimMmpCommand> sent = pfSimMmpCommands();
    bool opened = false;
    for (size_t i = 0; i < sent.size(); ++i) {
        opened = opened || sent[i].code == 19;
        if (opened && sent[i].code == 6)
            return i + 1;
    }
    return 0;
}

// A new IP line whose join and then whose close the media processor refuses
// is not left open behind the call: the call keeps it until its undo can
// close it, and then runs what it ran before, one IP line in all.
TEST_F(CallWaysTest, ANewIpLineThatCannotBeClosedIsNotLeftBehind)
{
    ASSERT_EQ(velcor_call_set_network_jitter(call_, 80), 0);
    pfSimMmpClearCommands();
    SdpList farther({audioSdp("5008")});
    ASSERT_EQ(tavgw_call_media_channel_update(call_, farther.get(), nullptr), 0);
    const size_t join = joinOfNewLine();
    ASSERT_GT(join, 0u);
    const IpLine before = ipLine();
    ASSERT_EQ(before.remote, "192.0.2.7:5008");
    const velcor_call_saved saved = velcor_call_save(call_);

    pfSimMmpClearCommands();
    pfSimMmpSetResult(6, -1, 1);
    pfSimMmpFailNth(static_cast<int>(join) + 1);
    SdpList remote({audioSdp("5006")});
    EXPECT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), -1);
    pfSimMmpFailNth(0);
    ASSERT_EQ(commands(16).size(), 2u) << "the old line closed, the new one refused its close";
    int open = 0;
    for (const auto& [id, line] : pfSimMmpState().lines)
        open += line.kind == "ip" ? 1 : 0;
    EXPECT_EQ(open, 1) << "no IP line is left open that the call does not hold";
    ASSERT_NE(call_->session, nullptr);

    EXPECT_EQ(velcor_call_restore(call_, saved), 0);
    const IpLine after = ipLine();
    EXPECT_EQ(after.id, velcor_media_session_get_line_id(call_->session));
    EXPECT_EQ(after.remote, before.remote);
    EXPECT_TRUE(after.withLine);
    EXPECT_EQ(after.jitter, 80);
}

// A call whose IP line opened before its phone line joined (the order a
// request takes), put back after a later step of a request: the line opened
// again runs the phone line's silence suppression, as the one it replaces.
TEST_F(CallWaysTest, ARestoredIpLineRunsThePhoneLinesSilenceSuppression)
{
    config_->voice[0].silence_compression = 1;
    tavgw_call_hangup_all();
    ASSERT_EQ(velcor_call_create_call(2, "rtp/2"), 0);
    velcor_call* call = velcor_call_find_by_name("rtp/2");
    SdpList remote({audioSdp("5004")});
    ASSERT_EQ(tavgw_call_media_channel_update(call, remote.get(), nullptr), 0);
    ASSERT_EQ(velcor_call_join_locall_call(call, 0), 0);
    const velcor_call_saved saved = velcor_call_save(call);
    SdpList farther({audioSdp("5006")});
    ASSERT_EQ(tavgw_call_media_channel_update(call, farther.get(), nullptr), 0);

    pfSimMmpClearCommands();
    ASSERT_EQ(velcor_call_restore(call, saved), 0);
    const IpLine restored = ipLine();
    EXPECT_EQ(restored.remote, "192.0.2.7:5004");
    EXPECT_TRUE(restored.withLine);
    ASSERT_EQ(commands(26).size(), 1u);
    EXPECT_EQ(commands(26).at(0).values.at("line"), static_cast<uint32_t>(restored.id));
    EXPECT_EQ(commands(26).at(0).values.at("enable"), 1u);
}

// The place (from 1) of the first command of that code after `after` among
// those the simulator recorded; 0 for none.
size_t placeOf(uint32_t code, size_t after = 0)
{
    const std::vector<PfSimMmpCommand> sent = pfSimMmpCommands();
    for (size_t i = after; i < sent.size(); ++i) {
        if (sent[i].code == code)
            return i + 1;
    }
    return 0;
}

size_t openIpLines()
{
    size_t open = 0;
    for (const auto& [id, line] : pfSimMmpState().lines)
        open += line.kind == "ip" ? 1 : 0;
    return open;
}

// A leave of the phone line the media processor refuses: the line still
// speaks in the call's bridge, so the call keeps it, open, and a later leave
// takes it out.
TEST_F(CallWaysTest, APhoneLineTheBridgeKeepsStaysTheCalls)
{
    pfSimMmpSetResult(5, -1, 1);
    velcor_call_leave_local_call(call_, 0);
    EXPECT_EQ(call_->acc_id, 0);
    EXPECT_EQ(velcor_call_find_by_line(0), call_);
    EXPECT_TRUE(ipLine().withLine);
    EXPECT_EQ(velcor_media_port_get(0)->open, 1);
    velcor_call_leave_local_call(call_, 0);
    EXPECT_EQ(call_->acc_id, -1);
    EXPECT_FALSE(ipLine().withLine);
}

// An undo that closes the call's new IP line, refused its close: the call
// keeps the line, out of the bridge, so its phone line hears nothing of the
// far end the request was refused for.
TEST_F(CallWaysTest, AnUndoRefusedItsCloseKeepsTheLineOutOfTheBridge)
{
    tavgw_call_hangup_all();
    ASSERT_EQ(velcor_call_create_call(2, "rtp/2"), 0);
    velcor_call* call = velcor_call_find_by_name("rtp/2");
    ASSERT_EQ(velcor_call_join_locall_call(call, 0), 0);
    const velcor_call_saved saved = velcor_call_save(call);
    SdpList remote({audioSdp("5006")});
    ASSERT_EQ(tavgw_call_media_channel_update(call, remote.get(), nullptr), 0);
    ASSERT_TRUE(ipLine().withLine);

    pfSimMmpSetResult(16, -1, 1);
    EXPECT_EQ(velcor_call_restore(call, saved), -1);
    ASSERT_NE(call->session, nullptr) << "the line it could not close stays the call's";
    EXPECT_EQ(ipLine().id, velcor_media_session_get_line_id(call->session));
    EXPECT_FALSE(ipLine().withLine);
    EXPECT_EQ(velcor_call_restore(call, saved), 0);
    EXPECT_EQ(openIpLines(), 0u);
}

// A new IP line whose set-up and then whose cleanup close the media
// processor refuses stays the call's, for its undo to close: no IP line is
// left open that nobody holds.
TEST_F(CallWaysTest, ANewIpLineRefusedItsSetUpAndItsCloseStaysTheCalls)
{
    const velcor_call_saved saved = velcor_call_save(call_);
    SdpList remote({audioSdp("5006")});
    ASSERT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), 0);
    const size_t mode = placeOf(21);
    ASSERT_GT(mode, 0u);
    ASSERT_EQ(velcor_call_restore(call_, saved), 0);

    pfSimMmpClearCommands();
    pfSimMmpFailNth(static_cast<int>(mode), static_cast<int>(mode) + 1);
    EXPECT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), -1);
    pfSimMmpFailNth(0);
    ASSERT_EQ(openIpLines(), 1u) << "no IP line is left open that the call does not hold";
    ASSERT_NE(call_->session, nullptr);
    EXPECT_EQ(ipLine().id, velcor_media_session_get_line_id(call_->session));
    EXPECT_EQ(velcor_call_restore(call_, saved), 0);
    EXPECT_EQ(ipLine().remote, "192.0.2.7:5004");
    EXPECT_TRUE(ipLine().withLine);
}

// An undo of the jitter the media processor refuses: the IP line is opened
// anew as saved, with the jitter it ran.
TEST_F(CallWaysTest, ARefusedUndoOfTheJitterOpensTheLineAnewAsSaved)
{
    ASSERT_EQ(velcor_call_set_network_jitter(call_, 80), 0);
    const velcor_call_saved saved = velcor_call_save(call_);
    ASSERT_EQ(velcor_call_set_network_jitter(call_, 60), 0);
    ASSERT_EQ(ipLine().jitter, 60);
    pfSimMmpClearCommands();
    pfSimMmpSetResult(23, -1, 1);
    EXPECT_EQ(velcor_call_restore(call_, saved), 0);
    EXPECT_EQ(ipLine().jitter, 80);
    EXPECT_TRUE(ipLine().withLine);
    EXPECT_EQ(commands(19).size(), 1u) << "opened anew";
}

// A hang-up the media processor refuses steps of: the record stays, with no
// name, holding what it kept, and the next record taken lets go of it.
TEST_F(CallWaysTest, AHangUpRefusedItsStepsKeepsTheRecordUntilTheNextCall)
{
    velcor_call_leave_local_call(call_, 0);
    pfSimMmpClearCommands();
    pfSimMmpSetResult(16, -1, 1);
    pfSimMmpSetResult(4, -1, 1);
    EXPECT_EQ(tavgw_call_hangup(call_), -1);
    EXPECT_EQ(velcor_call_find_by_name("rtp/1"), nullptr);
    EXPECT_EQ(openIpLines(), 1u);
    EXPECT_EQ(pfSimMmpState().bridges.size(), 1u);
    EXPECT_EQ(velcor_call_manager.count, 1u);

    ASSERT_EQ(velcor_call_create_call(2, "rtp/2"), 0);
    EXPECT_EQ(openIpLines(), 0u);
    EXPECT_EQ(pfSimMmpState().bridges.size(), 1u) << "the new call's bridge alone";
    EXPECT_EQ(velcor_call_manager.count, 1u);
}

// A join the media processor refuses, at the bridge or at the IP line's
// silence suppression: the line is not the call's and out of its bridge, a
// line the join opened is closed again, and one open before stays open.
TEST_F(CallWaysTest, ARefusedJoinLeavesTheLineOutOfTheCallAndClosesOnlyWhatItOpened)
{
    velcor_call_leave_local_call(call_, 0);
    ASSERT_EQ(pfSimMmpState().lines.count(0), 0u);
    for (const bool openBefore : {false, true}) {
        for (const uint32_t code : {6u, 26u}) {
            SCOPED_TRACE(std::to_string(code) + (openBefore ? " open before" : " closed before"));
            if (openBefore)
                ASSERT_EQ(velcor_media_port_open_line(0), 0);
            pfSimMmpSetResult(code, -1, 1);
            EXPECT_NE(velcor_call_join_locall_call(call_, 0), 0);
            EXPECT_EQ(call_->acc_id, -1);
            EXPECT_EQ(velcor_call_find_by_line(0), nullptr);
            EXPECT_FALSE(ipLine().withLine);
            EXPECT_EQ(pfSimMmpState().lines.count(0), openBefore ? 1u : 0u);
            EXPECT_EQ(velcor_media_port_get(0)->open, openBefore ? 1 : 0);
        }
    }
    EXPECT_EQ(velcor_call_join_locall_call(call_, 0), 0);
    EXPECT_TRUE(ipLine().withLine);
}

// The places of the two joins among the commands of a join of lines 1 and
// 0, line 0 taken out of the call and line 1 open (off hook) first; the
// lines leave again.
std::pair<size_t, size_t> pairJoinPlaces(velcor_call* call)
{
    velcor_call_leave_local_call(call, 0);
    EXPECT_EQ(velcor_media_port_open_line(1), 0);
    pfSimMmpClearCommands();
    EXPECT_EQ(velcor_call_pair_join(1, 0), 0);
    const size_t first = placeOf(6);
    const size_t second = placeOf(6, first);
    velcor_call_pair_leave(1, 0);
    return {first, second};
}

// A join of the two lines refused for either line: the lines that joined
// leave, nothing is left bridged, and only a line the join opened is
// closed again; the off-hook line, open before, stays open.
TEST_F(CallWaysTest, ARefusedJoinOfTheTwoLinesClosesOnlyWhatItOpened)
{
    const auto [first, second] = pairJoinPlaces(call_);
    ASSERT_GT(second, 0u);
    for (const size_t place : {first, second}) {
        SCOPED_TRACE(place == first ? "the first join refused" : "the second join refused");
        ASSERT_EQ(velcor_media_port_open_line(1), 0);
        pfSimMmpClearCommands();
        pfSimMmpFailNth(static_cast<int>(place));
        EXPECT_NE(velcor_call_pair_join(1, 0), 0);
        pfSimMmpFailNth(0);
        const PfSimMmpState s = pfSimMmpState();
        EXPECT_TRUE(s.refused.empty());
        EXPECT_EQ(s.lines.count(0), 0u) << "the line the join opened is closed again";
        EXPECT_EQ(s.bridges.size(), 1u) << "the call's bridge alone";
        ASSERT_EQ(s.lines.count(1), 1u) << "the off-hook line stays open";
        EXPECT_LT(s.lines.at(1).bridge, 0);
        EXPECT_EQ(velcor_call_pair_holds(1), 0);
    }
}

// A join of the two lines refused whose undo the media processor refuses
// too, the bridge's destroy, or the first line's leave and the destroy:
// what it keeps stays the pair's, left over (the bridge, with the line it
// keeps), and the next join lets go of it and holds.
TEST_F(CallWaysTest, ARefusedJoinOfTheTwoLinesWhoseUndoIsRefusedLeavesNothingUnheld)
{
    const auto [first, second] = pairJoinPlaces(call_);
    ASSERT_GT(second, 0u);
    struct Case {
        const char* what;
        size_t join;    // the join refused
        bool lineKept;  // line 1's leave refused too
    };
    const Case cases[] = {{"the destroy refused", first, false}, {"a leave and the destroy refused", second, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(velcor_media_port_open_line(1), 0);
        pfSimMmpClearCommands();
        pfSimMmpFailNth(static_cast<int>(c.join));
        if (c.lineKept)
            pfSimMmpSetResult(5, -1, 1);
        pfSimMmpSetResult(4, -1, 1);
        EXPECT_NE(velcor_call_pair_join(1, 0), 0);
        pfSimMmpFailNth(0);
        PfSimMmpState s = pfSimMmpState();
        ASSERT_EQ(s.bridges.size(), 2u) << "the call's bridge and the one kept";
        EXPECT_EQ(velcor_call_pair_holds(1), c.lineKept ? 1 : 0);
        EXPECT_EQ(velcor_call_pair_holds(0), 0);
        if (c.lineKept)
            EXPECT_GE(s.lines.at(1).bridge, 0);

        ASSERT_EQ(velcor_call_pair_join(1, 0), 0);
        EXPECT_EQ(pfSimMmpState().bridges.size(), 2u) << "the call's bridge and the lines' new one";
        ASSERT_EQ(velcor_call_pair_leave(1, 0), 0);
        s = pfSimMmpState();
        EXPECT_EQ(s.bridges.size(), 1u) << "the call's bridge alone";
        EXPECT_EQ(s.lines.count(0) + s.lines.count(1), 0u);
        EXPECT_EQ(velcor_call_pair_holds(1), 0);
    }
}

// The same join, line 1 off hook (open before the join) kept in the bridge
// the media processor will not destroy: the let-go of what is left over,
// at the next connect of a line, leaves line 1 open, as the join found it,
// hearing its digits.
TEST_F(CallWaysTest, TheLetGoOfARefusedJoinsLeftOverLeavesTheOffHookLineOpen)
{
    const size_t second = pairJoinPlaces(call_).second;
    ASSERT_GT(second, 0u);
    ASSERT_EQ(velcor_media_port_open_line(1), 0);
    pfSimMmpClearCommands();
    pfSimMmpFailNth(static_cast<int>(second));
    pfSimMmpSetResult(5, -1, 1);
    pfSimMmpSetResult(4, -1, 1);
    EXPECT_NE(velcor_call_pair_join(1, 0), 0);
    pfSimMmpFailNth(0);
    ASSERT_EQ(velcor_call_pair_holds(1), 1);

    EXPECT_EQ(velcor_call_pair_release_left_over(), 0);
    const PfSimMmpState s = pfSimMmpState();
    EXPECT_EQ(s.bridges.size(), 1u) << "the call's bridge alone";
    EXPECT_EQ(velcor_call_pair_holds(1), 0);
    ASSERT_EQ(s.lines.count(1), 1u) << "the off-hook line closed by the let-go";
    EXPECT_EQ(s.lines.at(1).bridge, -1);
    EXPECT_EQ(velcor_media_port_get(1)->open, 1);
    EXPECT_EQ(velcor_media_port_close_line(1), 0);
}

// A new IP line whose silence suppression, which its phone line's settings
// ask for, the media processor refuses is not made: the call stays on the
// line it ran, to the far end it had.
TEST_F(CallWaysTest, ANewIpLineRefusedItsSilenceSuppressionIsNotMade)
{
    config_->voice[0].silence_compression = 1;
    pfSimMmpSetResult(26, -1, 1);
    SdpList remote({audioSdp("5006")});
    EXPECT_EQ(tavgw_call_media_channel_update(call_, remote.get(), nullptr), -1);
    const IpLine after = ipLine();
    EXPECT_EQ(after.remote, "192.0.2.7:5004");
    EXPECT_TRUE(after.withLine);
}

// A leave of the two lines' bridge the media processor refuses, for a line
// or for the bridge's destroy: what it keeps stays the pair's (a line in its
// bridge and open, or the bridge alone), the leave is answered -1, and the
// next leave or join lets go of it.
TEST_F(CallWaysTest, TwoLinesWhoseLeaveIsRefusedKeepWhatTheMediaProcessorKeeps)
{
    velcor_call_leave_local_call(call_, 0);
    struct Case {
        const char* what;
        uint32_t code;
        bool lineKept; // line 0, the first to leave, stays in the bridge
    };
    for (const Case& c : {Case{"a line's leave refused", 5, true}, Case{"the destroy refused", 4, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(velcor_call_pair_join(0, 1), 0);
        const int32_t bridge = pfSimMmpState().lines.at(0).bridge;
        pfSimMmpSetResult(c.code, -1, 1);
        EXPECT_EQ(velcor_call_pair_leave(0, 1), -1);
        PfSimMmpState s = pfSimMmpState();
        EXPECT_EQ(s.bridges.count(bridge), 1u);
        EXPECT_EQ(velcor_call_pair_holds(0), c.lineKept ? 1 : 0);
        EXPECT_EQ(velcor_call_pair_holds(1), 0);
        EXPECT_EQ(s.lines.count(0), c.lineKept ? 1u : 0u);
        if (c.lineKept)
            EXPECT_EQ(s.lines.at(0).bridge, bridge);
        EXPECT_EQ(s.lines.count(1), 0u);

        // The kept line is not closed under the pair, and the kept bridge
        // keeps the lines from joining again until it is let go of.
        velcor_call_close_line_unless_held(0);
        EXPECT_EQ(pfSimMmpState().lines.count(0), c.lineKept ? 1u : 0u);
        if (c.lineKept) {
            EXPECT_EQ(velcor_call_pair_leave(0, 1), 0);
        } else {
            ASSERT_EQ(velcor_call_pair_join(0, 1), 0);
            EXPECT_EQ(pfSimMmpState().bridges.count(bridge), 0u) << "the left-over bridge is destroyed first";
            EXPECT_EQ(velcor_call_pair_leave(0, 1), 0);
        }
        s = pfSimMmpState();
        EXPECT_EQ(s.bridges.size(), 1u) << "the call's bridge alone";
        EXPECT_EQ(s.lines.count(0), 0u);
        EXPECT_EQ(velcor_call_pair_holds(0), 0);
        EXPECT_TRUE(s.refused.empty());
    }
}

// A line that a record left over from a refused hang-up, or the two lines'
// bridge left over from a refused leave, still holds: a call's join of it
// is refused while the media processor keeps it there, and takes it once
// that leave holds.
TEST_F(CallWaysTest, ALineALeftOverRecordKeepsJoinsOnlyOnceItsLeaveHolds)
{
    // The hang-up refused its bridge's destroy and the line's leave, and
    // so is the next record's try at them.
    pfSimMmpSetResult(4, -1, 2);
    pfSimMmpSetResult(5, -1, 3);
    ASSERT_EQ(tavgw_call_hangup(call_), -1);
    ASSERT_EQ(velcor_call_create_call(2, "rtp/2"), 0);
    velcor_call* call = velcor_call_find_by_name("rtp/2");
    ASSERT_EQ(velcor_call_find_by_line(0), call_) << "the left-over record keeps the line";

    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "the two lines' bridge" : "a left-over call record");
        if (pair) {
            ASSERT_EQ(velcor_call_leave_local_call(call, 0), 0);
            ASSERT_EQ(velcor_call_pair_join(0, 1), 0);
            pfSimMmpSetResult(5, -1, 1);
            ASSERT_EQ(velcor_call_pair_leave(0, 1), -1);
        }
        const int32_t kept = pfSimMmpState().lines.at(0).bridge;
        pfSimMmpSetResult(5, -1, 1);
        EXPECT_NE(velcor_call_join_locall_call(call, 0), 0);
        EXPECT_EQ(call->acc_id, -1);
        EXPECT_EQ(pfSimMmpState().lines.at(0).bridge, kept);

        EXPECT_EQ(velcor_call_join_locall_call(call, 0), 0);
        EXPECT_EQ(call->acc_id, 0);
        EXPECT_EQ(velcor_call_find_by_line(0), call);
        EXPECT_EQ(velcor_call_pair_holds(0), 0);
        EXPECT_EQ(pfSimMmpState().lines.at(0).bridge, call->conf_slot);
    }
}

// A player the media processor keeps in the call's bridge, or keeps open,
// stays the call's, playing where it played, and the next stop ends it.
TEST_F(CallWaysTest, APlayerWhoseStopIsRefusedStaysTheCalls)
{
    velcor_media_playback_init();
    voiceSetStr(&config_->accounts[0].spare_name, "announcement.raw");
    for (const uint32_t code : {5u, 16u}) {
        SCOPED_TRACE(code == 5 ? "its leave refused" : "its close refused");
        const int32_t player = velcor_call_start_player(call_);
        ASSERT_GE(player, 0);
        ASSERT_EQ(pfSimMmpState().lines.at(player).bridge, call_->conf_slot);
        pfSimMmpSetResult(code, -1, 1);
        EXPECT_EQ(velcor_call_stop_player(call_), -1);
        EXPECT_EQ(call_->player, player);
        PfSimMmpState s = pfSimMmpState();
        ASSERT_EQ(s.lines.count(player), 1u);
        EXPECT_EQ(s.lines.at(player).bridge, call_->conf_slot);

        EXPECT_EQ(velcor_call_stop_player(call_), 0);
        EXPECT_EQ(call_->player, -1);
        s = pfSimMmpState();
        EXPECT_EQ(s.lines.count(player), 0u);
        EXPECT_TRUE(s.refused.empty());
    }
    velcor_media_playback_shutdown();
}

// A player its bridge refuses would play to nobody: it is destroyed again,
// or, where the media processor keeps it open too, stays the call's, out of
// the bridge, until the call's end destroys it.
TEST_F(CallWaysTest, APlayerItsBridgeRefusesIsNotLeftPlayingToNobody)
{
    velcor_media_playback_init();
    voiceSetStr(&config_->accounts[0].spare_name, "announcement.raw");
    const auto players = [] {
        std::vector<PfSimMmpLine> out;
        for (const auto& [id, line] : pfSimMmpState().lines) {
            if (line.kind == "playback")
                out.push_back(line);
        }
        return out;
    };
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "its destroy refused too" : "destroyed again");
        pfSimMmpSetResult(6, -1, 1);
        if (kept)
            pfSimMmpSetResult(16, -1, 1);
        EXPECT_EQ(velcor_call_start_player(call_), -1);
        const std::vector<PfSimMmpLine> open = players();
        if (!kept) {
            EXPECT_EQ(call_->player, -1);
            EXPECT_TRUE(open.empty());
            continue;
        }
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(call_->player, open[0].id);
        EXPECT_EQ(open[0].bridge, -1);
    }
    EXPECT_EQ(tavgw_call_hangup(call_), 0);
    EXPECT_TRUE(players().empty());
    velcor_media_playback_shutdown();
}

// A phone line whose close the media processor refuses as it leaves the
// call: the port keeps the line open, as the media processor does, and the
// next close (its on-hook's) closes it.
TEST_F(CallWaysTest, APhoneLineWhoseCloseIsRefusedStaysOpenForTheNextClose)
{
    pfSimMmpSetResult(16, -1, 1);
    velcor_call_leave_local_call(call_, 0);
    EXPECT_EQ(call_->acc_id, -1);
    ASSERT_EQ(pfSimMmpState().lines.count(0), 1u);
    EXPECT_EQ(velcor_media_port_get(0)->open, 1);
    velcor_call_close_line_unless_held(0);
    EXPECT_EQ(pfSimMmpState().lines.count(0), 0u);
    EXPECT_EQ(velcor_media_port_get(0)->open, 0);
    EXPECT_TRUE(pfSimMmpState().refused.empty());
}

} // namespace

// A phone line the media processor keeps open after a refused close, at a
// call's leave, the two lines' leave or its on-hook, is the open line the
// port says it is: it still hears its digits, here and in the call it joins
// next.
TEST_F(CallWaysTest, APhoneLineKeptOpenByARefusedCloseStillHearsItsDigits)
{
    // The state of line 0's digit detection the last command set, -1 for
    // no command since the last clear.
    const auto detecting = [] {
        int32_t enable = -1;
        for (const PfSimMmpCommand& c : pfSimMmpCommands()) {
            if (c.code == 14 && c.values.at("line") == 0 && c.values.at("path") == MMP_MEDIA_PATH_FORWARD &&
                c.values.at("profile") == 0)
                enable = static_cast<int32_t>(c.values.at("enable"));
        }
        return enable;
    };
    struct Case {
        const char* what;
        bool pair;   // the line leaves the two lines' bridge, else the call
        bool onHook; // the refused close is the on-hook's, the leave's holding
    };
    for (const Case& c : {Case{"the call's leave", false, false}, Case{"the two lines' leave", true, false},
                          Case{"the on-hook", false, true}}) {
        SCOPED_TRACE(c.what);
        if (c.pair) {
            ASSERT_EQ(velcor_call_leave_local_call(call_, 0), 0);
            ASSERT_EQ(velcor_call_pair_join(0, 1), 0);
        }
        pfSimMmpClearCommands();
        if (c.onHook) {
            ASSERT_EQ(velcor_call_leave_local_call(call_, 0), 0);
            ASSERT_EQ(velcor_media_port_open_line(0), 0) << "off-hook";
        }
        pfSimMmpSetResult(16, -1, 1);
        if (c.onHook)
            velcor_call_close_line_unless_held(0);
        else if (c.pair)
            EXPECT_EQ(velcor_call_pair_leave(0, 1), 0);
        else
            EXPECT_EQ(velcor_call_leave_local_call(call_, 0), 0);
        ASSERT_EQ(pfSimMmpState().lines.count(0), 1u);
        ASSERT_EQ(velcor_media_port_get(0)->open, 1);
        EXPECT_EQ(detecting(), 1) << "kept open";

        ASSERT_EQ(velcor_call_join_locall_call(call_, 0), 0);
        EXPECT_EQ(detecting(), 1) << "in the call it joins next";
        EXPECT_EQ(pfSimMmpState().lines.at(0).bridge, call_->conf_slot);
    }
}
