// A request the media processor refuses a step of is undone; these refuse
// the undo too, or two steps of a tear-down, and read what the controller
// is answered and told, what the media processor runs afterwards and the
// line's call state (request 5). A refused step is found by its place among
// the commands a run of the same request sent: the run refusing only the
// first shows the commands of its undo, among which the second is found;
// each place is tried until the run's own command there is the one meant.

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>

#include "e2e/tests/media_text.h"
#include "e2e/tests/unit_fixture.h"

namespace {

using namespace media_text;

const std::string kLineMedia = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The place (from 1) of the first command after `after` whose line in
// `devsim-ctl mmp-commands` matches pattern; 0 for none.
int placeOf(const std::string& commands, const std::string& pattern, int after = 0)
{
    std::istringstream in(commands);
    std::string line;
    std::getline(in, line);  // "ok"
    for (int place = 1; std::getline(in, line); ++place) {
        if (place > after && std::regex_search(line, std::regex(pattern))) {
            return place;
        }
    }
    return 0;
}

class UndoRefused : public UnitE2e {
protected:
    struct Call {
        std::string context;
        std::string rtp;
    };

    // A call of aaln/0 to the far end at port 5004, on PCMU.
    Call callOnLine0(const std::string& line = "Add = aaln/0 { " + kLineMedia + " }")
    {
        const std::string reply = lower(send("Context = $ { " + line + ", Add = $ { " +
                                             stream({mode("SendReceive"), local("0"), remote("0", {}, "5004")}) +
                                             " } }"));
        std::smatch m;
        Call call;
        EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
        if (std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
            call.context = m[1];
        }
        if (std::regex_search(reply, m, std::regex(R"(add = ((?!aaln)[a-z0-9/]+) \{)"))) {
            call.rtp = m[1];
        }
        return call;
    }

    std::string ok(const std::string& actions)
    {
        const std::string reply = lower(send(actions));
        EXPECT_EQ(reply.find("error"), std::string::npos) << actions << "\n" << reply;
        return reply;
    }

    // The request with the media processor's commands at places n and m
    // from now refused (0: none); the reply. *commands are those it sent.
    std::string refusing(const std::string& actions, int n, int m, std::string* commands)
    {
        devsim("clear");
        EXPECT_EQ(devsim("fail " + std::to_string(n) + " " + std::to_string(m)).rfind("ok", 0), 0u);
        const std::string reply = lower(send(actions));
        devsim("fail 0");
        *commands = devsim("mmp-commands");
        return reply;
    }

    // A request run afresh each time: set up, sent, taken down. It returns
    // the reply and *commands, the commands the request sent.
    using Run = std::function<std::string(int n, int m, std::string* commands)>;

    // The place of the command matching pattern when the request runs with
    // the command at `first` refused (0: none) and that place refused too
    // (unless it is `first` itself); 0 when no run sends one. A refusal may
    // move what follows it, so each place is tried until the run's own
    // command there is the one meant.
    static int settle(const Run& run, const std::string& pattern, int first = 0)
    {
        std::string commands;
        run(first, 0, &commands);
        int place = placeOf(commands, pattern, first);
        for (int tries = 0; place > 0 && tries < 8; ++tries) {
            run(first, place, &commands);
            if (sentAt(commands, place, pattern)) {
                return place;
            }
            place = placeOf(commands, pattern, first);
        }
        return 0;
    }

    // Whether the run's own command at place matches pattern.
    static bool sentAt(const std::string& commands, int place, const std::string& pattern)
    {
        return place > 0 && placeOf(commands, pattern, place - 1) == place;
    }

    void takeDown(const std::vector<std::string>& contexts)
    {
        for (const std::string& context : contexts) {
            if (!context.empty()) {
                send("Context = " + context + " { Subtract = * }");
            }
        }
    }

    // The IP lines' far ends and directions, and line 0's bridge.
    static std::string wiring(const DevsimState& s)
    {
        std::string out;
        for (const DevsimState::Line& ip : s.ipLines()) {
            out += ip.fields.at("remote") + " dir=" + ip.fields.at("dir") + " bridge=" + std::to_string(ip.bridge) +
                   "; ";
        }
        const auto line0 = s.lines.find(0);
        return out + "line0 bridge=" + std::to_string(line0 != s.lines.end() ? line0->second.bridge : -1);
    }

    // Line 0's call state as request 5 reads it.
    static int lineState()
    {
        MipcClient client{};
        if (mipc_client_open(&client, "tavrin") != 0) {
            return -1;
        }
        const uint8_t line[4] = {};
        uint8_t reply[4] = {};
        uint32_t length = 0;
        const int rc = mipc_client_call(&client, 5, line, sizeof line, reply, sizeof reply, &length, zntest::kAnswerMs);
        mipc_client_close(&client);
        return rc == 0 && length == sizeof reply ? static_cast<int>(pfLoadU32(reply)) : -1;
    }
};

// A new far end (5006) whose phone-line join is refused, and then the
// reopening of the saved session (5004) by its undo: the call ends on no IP
// line rather than on the refused far end, and the controller hears that
// the call is not as it was, by the answer and by nt/netfail.
TEST_F(UndoRefused, AnUndoRefusedAfterARefusedJoinLeavesNoIpLineAndSaysSo)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(70));
    const std::string joinOfLine0 = "^code=6 bridge=[0-9]+ line=0$";
    const std::string ipLineOpen = "^code=19 ";
    int join = 0;
    int reopen = 0;
    bool checked = false;
    const Run run = [&](int n, int m, std::string* commands) {
        const Call call = callOnLine0();
        // The line out of the call's media, so that the new Remote joins it.
        ok("Context = " + call.context + " { Topology { aaln/0, " + call.rtp + ", Isolate } }");
        ok("Context = " + call.context + " { Modify = " + call.rtp + " { Events = 71 { nt/netfail } } }");
        const std::string reply = refusing("Context = " + call.context + " { Modify = " + call.rtp + " { " +
                                               stream({remote("0", {}, "5006")}) + " } }",
                                           n, m, commands);
        if (n == join && m == reopen && sentAt(*commands, join, joinOfLine0) && sentAt(*commands, reopen, ipLineOpen)) {
            checked = true;
            EXPECT_NE(reply.find("error = 529"), std::string::npos) << reply << "\n" << *commands;
            const DevsimState s = devsimState();
            EXPECT_TRUE(s.ipLines().empty()) << "the call is left on an IP line:\n" << s.text << *commands;
            EXPECT_EQ(mgc->waitLines({"request\t", "Notify = " + call.rtp, "nt/netfail"}, 1, zntest::kAnswerMs).size(), 1u)
                << mgc->transcript();
            // A Remote given again opens the call's IP line anew.
            ok("Context = " + call.context + " { Modify = " + call.rtp + " { " + stream({remote("0", {}, "5004")}) +
               " } }");
            EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << devsimState().text;
        }
        takeDown({call.context});
        return reply;
    };
    join = settle(run, joinOfLine0);
    ASSERT_GT(join, 0) << "no join of line 0";
    reopen = settle(run, ipLineOpen, join);
    ASSERT_GT(reopen, 0) << "the undo opened no IP line";
    std::string commands;
    for (int tries = 0; tries < 4 && !checked; ++tries) {
        run(join, reopen, &commands);
    }
    EXPECT_TRUE(checked) << "no run refused the join and the reopening:\n" << commands;
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

// A join the media processor refuses leaves the line's call state as it
// found it: off hook, not "connecting" until its next on-hook.
TEST_F(UndoRefused, ARefusedJoinLeavesTheLineInTheStateItFound)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(71));
    devsim("hook 0 off");
    ASSERT_TRUE(lineReads(5, 4, 0, 2)) << "line 0 does not read off hook";
    const std::string joinOfLine0 = "^code=6 bridge=[0-9]+ line=0$";
    int join = 0;
    bool checked = false;
    const Run run = [&](int n, int m, std::string* commands) {
        // The line without a stream: joined by the RTP termination's Remote.
        const std::string reply = refusing("Context = $ { Add = aaln/0, Add = $ { " +
                                               stream({mode("SendReceive"), local("0"), remote("0", {}, "5004")}) +
                                               " } }",
                                           n, m, commands);
        if (m == 0) {
            EXPECT_EQ(lineState(), 7) << "the call is connected";
        } else if (m == join && sentAt(*commands, join, joinOfLine0)) {
            checked = true;
            EXPECT_NE(reply.find("error"), std::string::npos) << reply << "\n" << *commands;
            EXPECT_EQ(lineState(), 2) << "the refused join changed line 0's state";
        }
        std::smatch found;
        if (std::regex_search(reply, found, std::regex(R"(context = ([0-9]+))"))) {
            takeDown({found[1].str()});
        }
        EXPECT_TRUE(lineReads(5, 4, 0, 2)) << "line 0 does not read off hook once released";
        return reply;
    };
    join = settle(run, joinOfLine0);
    ASSERT_GT(join, 0) << "no join of line 0";
    std::string commands;
    for (int tries = 0; tries < 4 && !checked; ++tries) {
        run(0, join, &commands);
    }
    EXPECT_TRUE(checked) << "no run refused the join:\n" << commands;
    // Nothing of the calls is left (a try that refused another command may
    // have left its refusal listed).
    const DevsimState s = devsimState();
    EXPECT_TRUE(s.bridges.empty() && s.ipLines().empty()) << s.text;
}

// A Move of the RTP termination to the other line whose join is refused,
// and then the rejoin of the line it leaves: the answer says the call is
// not as it was, the line keeps the state it found, and the next update of
// the call's context joins the line again, as no refused join counts as
// done.
TEST_F(UndoRefused, AMoveWhoseJoinAndRejoinAreRefusedSaysSoAndJoinsAgainLater)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(72));
    devsim("hook 0 off");
    ASSERT_TRUE(lineReads(5, 4, 0, 2)) << "line 0 does not read off hook";
    const std::string joinOfLine1 = "^code=6 bridge=[0-9]+ line=1$";
    const std::string joinOfLine0 = "^code=6 bridge=[0-9]+ line=0$";
    int join = 0;
    int rejoin = 0;
    bool checked = false;
    const Run run = [&](int n, int m, std::string* commands) {
        const Call call = callOnLine0();
        const std::string added = ok("Context = $ { Add = aaln/1 { " + kLineMedia + " } }");
        std::smatch found;
        const std::string other =
            std::regex_search(added, found, std::regex(R"(context = ([0-9]+))")) ? found[1].str() : "";
        const std::string reply = refusing("Context = " + other + " { Move = " + call.rtp + " }", n, m, commands);
        if (n == join && m == rejoin && sentAt(*commands, join, joinOfLine1) &&
            sentAt(*commands, rejoin, joinOfLine0)) {
            checked = true;
            EXPECT_NE(reply.find("error = 529"), std::string::npos) << reply << "\n" << *commands;
            EXPECT_EQ(lineState(), 2);
            // The next update of the call's context joins the line again.
            ok("Context = " + call.context + " { Modify = " + call.rtp + " { " + stream({mode("SendReceive")}) +
               " } }");
            EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << devsimState().text;
            EXPECT_EQ(lineState(), 7);
        }
        takeDown({other, call.context});
        return reply;
    };
    join = settle(run, joinOfLine1);
    ASSERT_GT(join, 0) << "no join of line 1";
    rejoin = settle(run, joinOfLine0, join);
    ASSERT_GT(rejoin, 0) << "the Move's undo joined line 0 to nothing";
    std::string commands;
    for (int tries = 0; tries < 4 && !checked; ++tries) {
        run(join, rejoin, &commands);
    }
    EXPECT_TRUE(checked) << "no run refused the two joins:\n" << commands;
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

// A Subtract of the RTP termination whose bridge destroy and IP line close
// are refused is answered with an error, and what the media processor kept
// is let go of once it will: by the next call's set-up.
TEST_F(UndoRefused, ASubtractWhoseDestroyAndCloseAreRefusedSaysSoAndLetsGoLater)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(73));
    const std::string destroyOfBridge = "^code=4 ";
    // After the bridge, the first line closed is the IP line: the phone
    // line left the call before.
    const std::string lineClose = "^code=16 ";
    int destroy = 0;
    int close = 0;
    bool checked = false;
    const Run run = [&](int n, int m, std::string* commands) {
        const Call call = callOnLine0();
        const std::string reply =
            refusing("Context = " + call.context + " { Subtract = " + call.rtp + " }", n, m, commands);
        if (n == destroy && m == close && sentAt(*commands, destroy, destroyOfBridge) &&
            sentAt(*commands, close, lineClose)) {
            checked = true;
            EXPECT_NE(reply.find("error = 500"), std::string::npos) << reply << "\n" << *commands;
            const DevsimState s = devsimState();
            EXPECT_EQ(s.ipLines().size(), 1u) << "what the media processor kept:\n" << s.text;
            EXPECT_EQ(s.bridges.size(), 1u) << s.text;
        }
        takeDown({call.context});
        // What a refusal kept goes with the next call, which is wired as
        // any other, and whose tear-down leaves nothing.
        const Call next = callOnLine0();
        EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << devsimState().text;
        takeDown({next.context});
        EXPECT_TRUE(devsimState().idle()) << devsimState().text;
        return reply;
    };
    destroy = settle(run, destroyOfBridge);
    ASSERT_GT(destroy, 0) << "no bridge destroyed";
    close = settle(run, lineClose, destroy);
    ASSERT_GT(close, 0) << "no IP line closed";
    std::string commands;
    for (int tries = 0; tries < 4 && !checked; ++tries) {
        run(destroy, close, &commands);
    }
    EXPECT_TRUE(checked) << "no run refused the destroy and the close:\n" << commands;
}

// A Subtract of one of two lines in one context whose leave of their bridge
// is refused is answered with an error, the media processor keeping the
// line in the bridge, and what it kept is let go of once it will: by the
// lines' next join, which holds as any other.
TEST_F(UndoRefused, ASubtractOfOneOfTwoLinesWhoseLeaveIsRefusedSaysSoAndLetsGoLater)
{
    ASSERT_NO_FATAL_FAILURE(start(74));
    const std::string twoLines =
        "Context = $ { Add = aaln/0 { " + kLineMedia + " }, Add = aaln/1 { " + kLineMedia + " } }";
    const std::string leave = "^code=5 ";
    int place = 0;
    bool checked = false;
    const Run run = [&](int n, int m, std::string* commands) {
        std::smatch found;
        const std::string added = ok(twoLines);
        const std::string context =
            std::regex_search(added, found, std::regex(R"(context = ([0-9]+))")) ? std::string(found[1]) : "";
        const std::string reply = refusing("Context = " + context + " { Subtract = aaln/0 }", n, m, commands);
        if (n == place && sentAt(*commands, place, leave)) {
            checked = true;
            EXPECT_NE(reply.find("error"), std::string::npos) << reply << "\n" << *commands;
            const DevsimState s = devsimState();
            EXPECT_EQ(s.bridges.size(), 1u) << "the bridge keeps the line it was refused:\n" << s.text;
        }
        takeDown({context});
        const std::string again = ok(twoLines);
        const std::string next =
            std::regex_search(again, found, std::regex(R"(context = ([0-9]+))")) ? std::string(found[1]) : "";
        const DevsimState s = devsimState();
        EXPECT_EQ(s.bridges.size(), 1u) << "the lines' one bridge:\n" << s.text;
        takeDown({next});
        EXPECT_TRUE(devsimState().idle()) << devsimState().text;
        return reply;
    };
    place = settle(run, leave);
    ASSERT_GT(place, 0) << "no line left the bridge";
    std::string commands;
    for (int tries = 0; tries < 4 && !checked; ++tries) {
        run(place, 0, &commands);
    }
    EXPECT_TRUE(checked) << "no run refused the leave:\n" << commands;
}

// A Move of the RTP termination within its context to send-only, whose
// topology joins the line the call had isolated: the join refused, the
// Move is answered with an error and its Media are put back, the far end,
// the mode, the bridge, the audit and the line's state as they were, and
// its topology too, which no later update of the context carries out.
TEST_F(UndoRefused, AMoveWithinItsContextWhoseJoinIsRefusedPutsItsMediaBack)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(75));
    const std::string joinOfLine0 = "^code=6 bridge=[0-9]+ line=0$";
    int join = 0;
    bool checked = false;
    const Run run = [&](int n, int m, std::string* commands) {
        const Call call = callOnLine0();
        ok("Context = " + call.context + " { Topology { aaln/0, " + call.rtp + ", Isolate } }");
        // The stream's audit without its transaction's number.
        auto audit = [&] {
            return std::regex_replace(lower(send("Context = " + call.context + " { AuditValue = " + call.rtp +
                                                 " { Audit { Media } } }")),
                                      std::regex(R"(\bt[0-9]+\b|reply = [0-9]+)"), "");
        };
        const std::string auditBefore = audit();
        const std::string before = wiring(devsimState());
        const int stateBefore = lineState();
        const std::string reply = refusing("Context = " + call.context + " { Topology { aaln/0, " + call.rtp +
                                               ", Bothway }, Move = " + call.rtp + " { " + stream({mode("SendOnly")}) +
                                               " } }",
                                           n, m, commands);
        if (m == 0) {
            EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
        } else if (m == join && sentAt(*commands, join, joinOfLine0)) {
            checked = true;
            EXPECT_NE(reply.find("error"), std::string::npos) << reply << "\n" << *commands;
            EXPECT_EQ(wiring(devsimState()), before) << devsimState().text << *commands;
            const std::string auditAfter = audit();
            EXPECT_EQ(auditAfter, auditBefore);
            EXPECT_NE(auditAfter.find("mode = sendreceive"), std::string::npos) << auditAfter;
            EXPECT_EQ(lineState(), stateBefore) << "the refused join changed line 0's state";
            // Nor does a later update carry out the topology the refused
            // Move brought.
            ok("Context = " + call.context + " { Modify = " + call.rtp + " { " + stream({mode("SendReceive")}) +
               " } }");
            EXPECT_EQ(wiring(devsimState()), before) << devsimState().text;
        }
        takeDown({call.context});
        return reply;
    };
    join = settle(run, joinOfLine0);
    ASSERT_GT(join, 0) << "the Move joined no line";
    std::string commands;
    for (int tries = 0; tries < 4 && !checked; ++tries) {
        run(0, join, &commands);
    }
    EXPECT_TRUE(checked) << "no run refused the join:\n" << commands;
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

// A Topology that takes line 0 out of its call's bridge to join it one way,
// on a call joined both ways: the join refused, the action is answered
// with the error and the line is joined again at once as it was (the
// bridge, the IP line and the line's state), which no later update
// changes; its put-back refused too, the action is answered 529 and the
// call's next update joins the line.
TEST_F(UndoRefused, ATopologyChangeWhoseJoinIsRefusedJoinsTheLineBack)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(76));
    const std::string joinOfLine0 = "^code=6 bridge=[0-9]+ line=0$";
    int join = 0;
    int rejoin = 0;
    bool joinChecked = false;
    bool rejoinChecked = false;
    const Run run = [&](int n, int m, std::string* commands) {
        const Call call = callOnLine0();
        const std::string before = wiring(devsimState());
        const int stateBefore = lineState();
        const std::string reply = refusing(
            "Context = " + call.context + " { Topology { aaln/0, " + call.rtp + ", Oneway } }", n, m, commands);
        const std::string modify =
            "Context = " + call.context + " { Modify = " + call.rtp + " { " + stream({mode("SendReceive")}) + " } }";
        if (n > 0 && n == join && m == 0 && sentAt(*commands, join, joinOfLine0)) {
            joinChecked = true;
            EXPECT_NE(reply.find("error"), std::string::npos) << reply << "\n" << *commands;
            EXPECT_EQ(reply.find("error = 529"), std::string::npos) << reply;
            EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << *commands;
            EXPECT_EQ(wiring(devsimState()), before) << devsimState().text << *commands;
            EXPECT_EQ(lineState(), stateBefore) << "the refused join changed line 0's state";
            ok(modify);
            EXPECT_EQ(wiring(devsimState()), before) << devsimState().text;
        } else if (n > 0 && n == join && m == rejoin && sentAt(*commands, join, joinOfLine0) &&
                   sentAt(*commands, rejoin, joinOfLine0)) {
            rejoinChecked = true;
            EXPECT_NE(reply.find("error = 529"), std::string::npos) << reply << "\n" << *commands;
            const DevsimState s = devsimState();
            const auto line0 = s.lines.find(0);
            EXPECT_TRUE(line0 == s.lines.end() || line0->second.bridge < 0) << "line 0 is in a bridge:\n" << s.text;
            ok(modify);
            EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004"));
            EXPECT_EQ(wiring(devsimState()), before) << devsimState().text;
            EXPECT_EQ(lineState(), stateBefore);
        }
        takeDown({call.context});
        return reply;
    };
    join = settle(run, joinOfLine0);
    ASSERT_GT(join, 0) << "the Topology joined no line";
    std::string commands;
    for (int tries = 0; tries < 4 && !joinChecked; ++tries) {
        run(join, 0, &commands);
    }
    EXPECT_TRUE(joinChecked) << "no run refused the join:\n" << commands;
    rejoin = settle(run, joinOfLine0, join);
    ASSERT_GT(rejoin, 0) << "the refused join's put-back joined line 0 to nothing";
    for (int tries = 0; tries < 4 && !rejoinChecked; ++tries) {
        run(join, rejoin, &commands);
    }
    EXPECT_TRUE(rejoinChecked) << "no run refused the join and its put-back:\n" << commands;
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

// A call up on PCMU, a reread that takes PCMU out of the table in force,
// then a Move within the call's context whose topology join is refused
// after its Media opened the IP line anew: the put-back reopens the call's
// media from the call's own table, as they were, and the Move is answered
// with the join's refusal, not as a call it could not put back.
TEST_F(UndoRefused, APutBackAfterARereadTookTheCallsCodecOutReopensItsMedia)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(77));
    const std::string joinOfLine0 = "^code=6 bridge=[0-9]+ line=0$";
    const auto isolated = [&] {
        const Call call = callOnLine0();
        ok("Context = " + call.context + " { Topology { aaln/0, " + call.rtp + ", Isolate } }");
        return call;
    };
    const auto move = [](const Call& call) {
        return "Context = " + call.context + " { Topology { aaln/0, " + call.rtp + ", Bothway }, Move = " + call.rtp +
               " { " + stream({mode("SendOnly")}) + " } }";
    };
    // The IP lines as the media processor runs them, whatever their ids.
    const auto ipLines = [&] {
        std::string out;
        for (DevsimState::Line ip : devsimState().ipLines()) {
            ip.fields.erase("id");
            for (const auto& [name, value] : ip.fields) {
                out += name + "=" + value + " ";
            }
            out += "; ";
        }
        return out;
    };
    // The place of line 0's join among the Move's commands, from a call set
    // up the same way with nothing refused.
    std::string commands;
    Call call = isolated();
    EXPECT_EQ(refusing(move(call), 0, 0, &commands).find("error"), std::string::npos) << commands;
    const int join = placeOf(commands, joinOfLine0);
    ASSERT_GT(join, 0) << "the Move joined no line:\n" << commands;
    takeDown({call.context});

    call = isolated();
    const std::string before = ipLines();
    ASSERT_NE(before.find("codec=2 "), std::string::npos) << "not on PCMU: " << before;
    mediaConfig = "<codecs><codec><name>PCMA</name><payload_type>8</payload_type><status>1</status></codec></codecs>";
    writeConfig(mgcIp, mgcIp, "");
    ASSERT_EQ(request(9, {1, 0}, true), 0);  // RECONFIG
    request(6, {0});                           // answered once the reread is done
    const std::string reply = refusing(move(call), join, 0, &commands);
    ASSERT_TRUE(sentAt(commands, join, joinOfLine0)) << commands;
    EXPECT_NE(reply.find("error"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("error = 529"), std::string::npos) << reply << "\n" << commands;
    EXPECT_EQ(ipLines(), before) << devsimState().text << commands;
    takeDown({call.context});
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

// A line taken out of service whose leave of its call the media processor
// refuses: the Modify is answered with an error rather than a success the
// line does not hear, the line stays in the call's bridge as the media
// processor keeps it, and the context's next update, which tries again,
// takes it out.
TEST_F(UndoRefused, AnOutOfServiceWhoseLeaveIsRefusedSaysSoAndLeavesLater)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(74));
    const std::string leaveOfLine0 = "^code=5 bridge=[0-9]+ line=0$";
    const std::string outOfService = "Media { TerminationState { ServiceStates = OutOfService } }";
    int leave = 0;
    bool checked = false;
    const Run run = [&](int n, int m, std::string* commands) {
        const Call call = callOnLine0();
        const std::string reply =
            refusing("Context = " + call.context + " { Modify = aaln/0 { " + outOfService + " } }", n, m, commands);
        if (m == 0) {
            EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
        } else if (m == leave && sentAt(*commands, leave, leaveOfLine0)) {
            checked = true;
            EXPECT_NE(reply.find("error = 500"), std::string::npos) << reply << "\n" << *commands;
            EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << devsimState().text;
            ok("Context = " + call.context + " { Modify = " + call.rtp + " { " + stream({mode("SendReceive")}) +
               " } }");
            const DevsimState s = devsimState();
            const auto line0 = s.lines.find(0);
            EXPECT_TRUE(line0 == s.lines.end() || line0->second.bridge < 0)
                << "the line out of service is still in the call:\n" << s.text;
        }
        ok("Context = " + call.context +
           " { Modify = aaln/0 { Media { TerminationState { ServiceStates = InService } } } }");
        takeDown({call.context});
        return reply;
    };
    leave = settle(run, leaveOfLine0);
    ASSERT_GT(leave, 0) << "line 0 never left its call";
    std::string commands;
    for (int tries = 0; tries < 4 && !checked; ++tries) {
        run(0, leave, &commands);
    }
    EXPECT_TRUE(checked) << "no run refused the leave:\n" << commands;
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

} // namespace

// A Modify of the line in a call whose new tone the media processor
// refuses to start, or whose old tone it refuses to stop, after its Media,
// digit map, event buffer and events were checked and its Media applied:
// it is answered with an error (500 for the start, 501 for the stop) and
// the line is as it was. The audit reads the mode, events, event buffer,
// digit map and signals it had, the call's IP line and bridge are those it
// had, and the ringback plays: started again, or never stopped.
TEST_F(UndoRefused, ATonesRefusedStartOrStopLeavesTheLineAsItWas)
{
    struct Case {
        const char* name;
        bool start;        // the busy tone's start refused, else the ringback's stop
        const char* code;  // answered
    };
    const Case cases[] = {{"start refused", true, "500"}, {"stop refused", false, "501"}};
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(74));
    const std::string toneStart = "^code=12 .*line=0";
    const std::string toneStop = "^code=13 .*line=0";
    const Call call = callOnLine0();
    ok("Context = " + call.context + " { Modify = aaln/0 { EventBuffer { al/fl }, Events = 1 { al/on } } }");
    const std::string ringback = "Context = " + call.context + " { Modify = aaln/0 { Signals { cg/rt } } }";
    devsim("clear");
    ok(ringback);
    std::smatch played;
    const std::string started = devsim("mmp-commands");
    ASSERT_TRUE(std::regex_search(started, played, std::regex(R"(code=12 [^\n]*tone=([0-9]+))"))) << started;
    const std::string ringbackTone = played[1];
    const std::string audit = "Context = " + call.context +
                              " { AuditValue = aaln/0 { Audit { Media, Events, Signals, EventBuffer, DigitMap } } }";
    const auto audited = [&] {
        return std::regex_replace(lower(send(audit)), std::regex(R"(reply\tt[0-9]+\t|reply = [0-9]+)"), "");
    };
    const std::string before = audited();
    ASSERT_NE(before.find("cg/rt"), std::string::npos) << before;
    const DevsimState media = devsimState();
    ASSERT_EQ(media.ipLines().size(), 1u) << media.text;
    // The places of the ringback's stop and the busy tone's start, from a
    // run of the same device steps that changes no stored descriptor.
    std::string commands;
    refusing("Context = " + call.context + " { Modify = aaln/0 { Signals { cg/bt } } }", 0, 0, &commands);
    const int stop = placeOf(commands, toneStop);
    const int busy = placeOf(commands, toneStart, stop);
    ASSERT_GT(busy, 0) << "the busy tone was not started after the ringback's stop:\n" << commands;
    ok(ringback);
    ASSERT_EQ(audited(), before);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = refusing(
            "Context = " + call.context +
                " { Modify = aaln/0 { Media { Stream = 1 { LocalControl { Mode = SendOnly } } }, "
                "DigitMap = dm1 { xxxx }, EventBuffer { dd/ce }, Events = 2 { al/on, dd/ce { DigitMap = dm1 } }, "
                "Signals { cg/bt } } }",
            c.start ? busy : stop, 0, &commands);
        EXPECT_NE(reply.find(std::string("error = ") + c.code), std::string::npos) << reply << "\n" << commands;
        EXPECT_EQ(audited(), before) << commands;
        const DevsimState after = devsimState();
        EXPECT_EQ(after.bridges, media.bridges) << after.text;
        ASSERT_EQ(after.ipLines().size(), 1u) << after.text;
        EXPECT_EQ(after.ipLines()[0].fields, media.ipLines()[0].fields) << after.text;
        // The line's last tone command: the ringback started again, or its
        // refused stop.
        std::string last;
        std::istringstream rows(commands);
        for (std::string row; std::getline(rows, row);) {
            if (std::regex_search(row, std::regex("^code=1[23] .*line=0"))) {
                last = row;
            }
        }
        EXPECT_TRUE(std::regex_search(last, std::regex(c.start ? "^code=12 .*tone=" + ringbackTone + "\\b"
                                                               : std::string("^code=13 "))))
            << commands;
    }
    takeDown({call.context});
}

// A caller-ID display whose data block does not decode is answered 449 (a
// value the line cannot take) and puts back the line as its Modify found
// it. After a new TerminationState: in service and out of lock step, its
// service state (request 7) reads in service, the audit as before, and
// every hook change is reported, the on-hook after an off-hook too. After a
// display that decodes, the line's call state as found. Beside a tone that
// tells its completion: the tone plays again, and the one
// completion the controller hears is that of the later Signals descriptor
// that stops it (playing another), under that descriptor's Events.
TEST_F(UndoRefused, ARefusedDisplayPutsBackTheLinesStateAndToneAndTellsNothing)
{
    ASSERT_NO_FATAL_FAILURE(start(76));
    const std::string refusedDisplay = "Signals { andisp/dwa { ddb = 04 } }";
    const std::string audit = "Context = - { AuditValue = aaln/0 { Audit { Media, Events, Signals, EventBuffer } } }";
    const auto audited = [&] {
        return std::regex_replace(lower(send(audit)), std::regex(R"(reply\tt[0-9]+\t|reply = [0-9]+)"), "");
    };
    const auto modify = [&](const std::string& descriptors) {
        return lower(send("Context = - { Modify = aaln/0 { " + descriptors + " } }"));
    };
    ASSERT_EQ(modify("Events = 1 { al/of, al/on }").find("error"), std::string::npos);
    ASSERT_TRUE(lineReads(7, 4, 0, 3)) << "line 0 is not in service";
    const std::string before = audited();
    // Whether the hook change is reported once more (the on-hook once the
    // line confirms it, past a flash's time).
    const auto hook = [&](const std::string& way, const std::string& event) {
        const std::vector<std::string> notified{"request\t", "Notify = aaln/0", event};
        const size_t n = mgc->waitLines(notified, 0, 0).size() + 1;
        devsim("hook 0 " + way);
        return mgc->waitLines(notified, n, zntest::kAnswerMs).size() == n;
    };
    for (const char* state : {"ServiceStates = OutOfService", "Buffer = LockStep"}) {
        SCOPED_TRACE(state);
        const std::string reply =
            modify(std::string("Media { TerminationState { ") + state + " } }, " + refusedDisplay);
        EXPECT_NE(reply.find("error = 449"), std::string::npos) << reply;
        EXPECT_EQ(audited(), before);
        EXPECT_TRUE(lineReads(7, 4, 0, 3)) << "line 0's service state is not put back";
        EXPECT_TRUE(hook("off", "al/of")) << mgc->transcript();
        EXPECT_TRUE(hook("on", "al/on")) << mgc->transcript();
    }

    // A display that decodes, then the one that does not: the line, which
    // the controller has collecting digits (state 3), is not left on hook.
    ASSERT_EQ(modify("DigitMap = dm1 { (xxxx) }, Events = 2 { al/of, dd/ce { DigitMap = dm1 } }").find("error"),
              std::string::npos);
    ASSERT_TRUE(lineReads(5, 4, 0, 3)) << "line 0 is not collecting digits";
    const std::string shown = modify("Signals { andisp/dwa { c = 5551234 }, andisp/dwa { ddb = 04 } }");
    EXPECT_NE(shown.find("error = 449"), std::string::npos) << shown;
    EXPECT_EQ(lineState(), 3) << "the display's put-back changed line 0's state";

    ASSERT_EQ(modify("Events = 611 { g/sc }, Signals { cg/dt { NotifyCompletion = { IntBySigDescr } } }").find("error"),
              std::string::npos);
    const std::string playing = audited();
    ASSERT_NE(playing.find("cg/dt"), std::string::npos) << playing;
    devsim("clear");
    const std::string reply = modify(refusedDisplay);
    EXPECT_NE(reply.find("error = 449"), std::string::npos) << reply;
    EXPECT_EQ(audited(), playing);
    // The line's last tone command: the dial tone started again.
    const std::string commands = devsim("mmp-commands");
    std::string last;
    std::istringstream rows(commands);
    for (std::string row; std::getline(rows, row);) {
        if (std::regex_search(row, std::regex("^code=1[23] .*line=0"))) {
            last = row;
        }
    }
    EXPECT_EQ(last.rfind("code=12 ", 0), 0u) << commands;
    const std::string stopped = modify("Events = 612 { g/sc }, Signals { cg/bt }");
    ASSERT_EQ(stopped.find("error"), std::string::npos) << stopped;
    const std::vector<std::string> told =
        mgc->waitLines({"request\t", "Notify = aaln/0", "g/sc"}, 1, zntest::kAnswerMs);
    ASSERT_EQ(told.size(), 1u) << mgc->transcript();
    EXPECT_TRUE(std::regex_search(told[0], std::regex(R"(ObservedEvents = 612)"))) << told[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(mgc->waitLines({"request\t", "Notify = aaln/0", "g/sc"}, 2, 0).size(), 1u) << mgc->transcript();
}
