// A request the media processor refuses a step of is undone; these refuse
// the undo too, or two steps of a tear-down, and read what the controller
// is answered and told, what the media processor runs afterwards and the
// line's call state (request 5). A refused step is found by its place among
// the commands a run of the same request sent: the run refusing only the
// first shows the commands of its undo, among which the second is found.

#include <algorithm>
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

    void takeDown(const std::vector<std::string>& contexts)
    {
        for (const std::string& context : contexts) {
            if (!context.empty()) {
                send("Context = " + context + " { Subtract = * }");
            }
        }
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
        const int rc = mipc_client_call(&client, 5, line, sizeof line, reply, sizeof reply, &length, 5000);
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
    // The line out of the call's media, so that the new Remote joins it.
    auto setUp = [&] {
        const Call call = callOnLine0();
        ok("Context = " + call.context + " { Topology { aaln/0, " + call.rtp + ", Isolate } }");
        ok("Context = " + call.context + " { Modify = " + call.rtp + " { Events = 71 { nt/netfail } } }");
        return call;
    };
    auto step = [](const Call& call) {
        return "Context = " + call.context + " { Modify = " + call.rtp + " { " +
               stream({remote("0", {}, "5006")}) + " } }";
    };

    Call call = setUp();
    std::string commands;
    ASSERT_EQ(refusing(step(call), 0, 0, &commands).find("error"), std::string::npos);
    const int join = placeOf(commands, "^code=6 bridge=[0-9]+ line=0$");
    ASSERT_GT(join, 0) << "no join of line 0:\n" << commands;
    takeDown({call.context});

    call = setUp();
    EXPECT_NE(refusing(step(call), join, 0, &commands).find("error"), std::string::npos);
    const int reopen = placeOf(commands, "^code=19 ", join);
    ASSERT_GT(reopen, 0) << "the undo opened no IP line:\n" << commands;
    takeDown({call.context});

    call = setUp();
    const std::string reply = refusing(step(call), join, reopen, &commands);
    EXPECT_NE(reply.find("error = 529"), std::string::npos) << reply << "\n" << commands;
    const DevsimState s = devsimState();
    EXPECT_TRUE(s.ipLines().empty()) << "the call is left on an IP line:\n" << s.text << commands;
    EXPECT_EQ(mgc->waitLines({"request\t", "Notify = " + call.rtp, "nt/netfail"}, 1, 20000).size(), 1u)
        << mgc->transcript();
    // A Remote given again opens the call's IP line anew.
    ok("Context = " + call.context + " { Modify = " + call.rtp + " { " + stream({remote("0", {}, "5004")}) + " } }");
    EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << devsimState().text;
    takeDown({call.context});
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
    // The line without a stream: joined by the RTP termination's Remote.
    const std::string line = "Add = aaln/0";
    std::string commands;
    devsim("clear");
    Call call = callOnLine0(line);
    commands = devsim("mmp-commands");
    const int join = placeOf(commands, "^code=6 bridge=[0-9]+ line=0$");
    ASSERT_GT(join, 0) << "no join of line 0:\n" << commands;
    EXPECT_EQ(lineState(), 7);
    takeDown({call.context});
    ASSERT_TRUE(lineReads(5, 4, 0, 2)) << "line 0 does not read off hook once released";

    const std::string reply =
        refusing("Context = $ { " + line + ", Add = $ { " +
                     stream({mode("SendReceive"), local("0"), remote("0", {}, "5004")}) + " } }",
                 join, 0, &commands);
    EXPECT_NE(reply.find("error"), std::string::npos) << reply << "\n" << commands;
    EXPECT_EQ(lineState(), 2) << "the refused join left line 0 " << lineState();
    std::smatch m;
    if (std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
        takeDown({m[1]});
    }
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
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
    auto setUp = [&](std::string* other) {
        const Call call = callOnLine0();
        const std::string reply = ok("Context = $ { Add = aaln/1 { " + kLineMedia + " } }");
        std::smatch m;
        if (std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
            *other = m[1];
        }
        return call;
    };
    std::string other;
    Call call = setUp(&other);
    const std::string move = "Context = " + other + " { Move = " + call.rtp + " }";
    std::string commands;
    ASSERT_EQ(refusing(move, 0, 0, &commands).find("error"), std::string::npos);
    const int join = placeOf(commands, "^code=6 bridge=[0-9]+ line=1$");
    ASSERT_GT(join, 0) << "no join of line 1:\n" << commands;
    takeDown({other, call.context});

    call = setUp(&other);
    EXPECT_NE(refusing(move, join, 0, &commands).find("error"), std::string::npos);
    const int rejoin = placeOf(commands, "^code=6 bridge=[0-9]+ line=0$", join);
    ASSERT_GT(rejoin, 0) << "the Move's undo joined line 0 to nothing:\n" << commands;
    EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << devsimState().text;
    takeDown({other, call.context});

    call = setUp(&other);
    const std::string reply = refusing(move, join, rejoin, &commands);
    EXPECT_NE(reply.find("error = 529"), std::string::npos) << reply << "\n" << commands;
    EXPECT_EQ(lineState(), 2);
    // The next update of the call's context joins the line again.
    ok("Context = " + call.context + " { Modify = " + call.rtp + " { " + stream({mode("SendReceive")}) + " } }");
    EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << devsimState().text;
    EXPECT_EQ(lineState(), 7);
    takeDown({other, call.context});
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

// A Subtract of the RTP termination whose IP line close and bridge destroy
// are refused is answered with an error, and what the media processor kept
// is let go of once it will: by the next call's set-up.
TEST_F(UndoRefused, ASubtractWhoseCloseAndDestroyAreRefusedSaysSoAndLetsGoLater)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(73));
    Call call = callOnLine0();
    DevsimState s = devsimState();
    ASSERT_EQ(s.ipLines().size(), 1u) << s.text;
    const std::string ipLine = std::to_string(s.ipLines()[0].id);
    const std::string subtract = "Context = " + call.context + " { Subtract = " + call.rtp + " }";
    std::string commands;
    ASSERT_EQ(refusing(subtract, 0, 0, &commands).find("error"), std::string::npos);
    const int close = placeOf(commands, "^code=16 line=" + ipLine + "$");
    const int destroy = placeOf(commands, "^code=4 ");
    ASSERT_GT(close, 0) << "no close of IP line " << ipLine << ":\n" << commands;
    ASSERT_GT(destroy, 0) << "no bridge destroyed:\n" << commands;
    takeDown({call.context});
    ASSERT_TRUE(devsimState().idle()) << devsimState().text;

    call = callOnLine0();
    s = devsimState();
    ASSERT_EQ(s.ipLines().size(), 1u) << s.text;
    const std::string reply = refusing(subtract, close, destroy, &commands);
    EXPECT_NE(reply.find("error = 500"), std::string::npos) << reply << "\n" << commands;
    s = devsimState();
    EXPECT_EQ(s.ipLines().size(), 1u) << "what the media processor kept:\n" << s.text;
    EXPECT_EQ(s.bridges.size(), 1u) << s.text;
    takeDown({call.context});

    // The next call lets go of them first, and its own tear-down of its own.
    call = callOnLine0();
    EXPECT_TRUE(devsimState().callWired(0, "127.0.0.3:5004")) << devsimState().text;
    EXPECT_EQ(devsimState().ipLines().size(), 1u) << devsimState().text;
    takeDown({call.context});
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

} // namespace
