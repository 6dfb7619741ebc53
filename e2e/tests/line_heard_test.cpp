// What a line hears belongs to the call it hears it in. A key the subscriber
// presses waits in the line's digit queue before it is reported, and a
// modem's answer tone (tone 2) is reported as ANS only once a second has
// passed without the tones that deny it. When the controller takes the line
// out of its call meanwhile (a Move to another call, or a Subtract and an
// Add there) with new Events, nothing heard in the first call is reported
// in the second, and what the line hears in the second is. A key or tone
// heard while the line stays in its call survives the controller's new
// Events there, and so does all it heard when the controller's Move is
// refused. A line made inactive and active again by the management side is
// registered afresh: it has left its call, and nothing of it is reported in
// the next.

#include <chrono>
#include <thread>

#include "e2e/tests/unit_fixture.h"
#include "platform/mipc/mipcclient.h"
#include "platform/pfbytes.h"

namespace {

const std::string kLineMedia = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";

std::string rtpMedia(int remotePort)
{
    return "Media { Stream = 1 { LocalControl { Mode = SendReceive }, "
           "Local { \\nv=0\\nc=IN IP4 $\\nm=audio $ RTP/AVP 0\\n}, "
           "Remote { \\nv=0\\nc=IN IP4 127.0.0.3\\nm=audio " +
           std::to_string(remotePort) + " RTP/AVP 0\\n} } }";
}

std::string events(int id)
{
    return "Events = " + std::to_string(id) + " { ctyp/dtone, tonedet/std }";
}

// How the line leaves its first call, or stays in it.
enum class Way { Move, SubtractAdd, StayNewEvents };
// What the line hears in it (a digit map collecting: for the second table).
enum class Heard { Key, AnswerTone, DigitMap };

struct Case {
    const char* name;
    Heard heard;
    Way way;
};

// Where the controller's next step leaves the line: still in its call (a
// Move refused), or out of it and registered again.
enum class After { RefusedMove, RegisteredAgain };

struct StayCase {
    const char* name;
    Heard heard;
    After after;
};

class LineHeard : public UnitE2e {
protected:
    std::string ok(const std::string& actions)
    {
        const std::string reply = send(actions);
        EXPECT_NE(reply.find("reply\t"), std::string::npos) << actions << "\n" << reply;
        EXPECT_EQ(reply.find("rror"), std::string::npos) << actions << "\n" << reply;
        return reply;
    }

    static std::string contextOf(const std::string& reply)
    {
        std::smatch m;
        return std::regex_search(reply, m, std::regex(R"(Context = ([0-9]+))")) ? std::string(m[1]) : "";
    }

    // The media processor detects tone 2 (a modem's answer tone) on line 0:
    // a whole tone detection event (240 bytes) of the fax-tone profile.
    void answerTone()
    {
        std::string hex = "000000000000000064000000020000000000000000000000";
        hex.resize(480, '0');
        EXPECT_EQ(devsim("mmp-event " + hex), "ok\n");
    }

    // The line hears a key or an answer tone, and the gateway has heard it
    // before the test goes on: a step the test takes next (the line made
    // inactive) runs on another thread of the gateway and could otherwise
    // come first.
    void hear(Heard heard, char key)
    {
        if (heard == Heard::Key) {
            EXPECT_EQ(devsim(std::string("digits 0 ") + key), "ok\n");
        } else {
            answerTone();
        }
        EXPECT_TRUE(mediaEventsHandled()) << devsim("mmp-events");
    }

    // The Notify lines of line 0 under a RequestID that report what was
    // heard (the key by its tone id).
    std::vector<std::string> reports(int id, Heard heard, char key, size_t count, int boundMs)
    {
        std::vector<std::string> parts{"request\t", "Notify = aaln/0", "ObservedEvents = " + std::to_string(id) + " {"};
        if (heard == Heard::Key) {
            parts.insert(parts.end(), {"tonedet/std", std::string("tid=d") + key});
        } else {
            parts.insert(parts.end(), {"ctyp/dtone", "dtt=ans"});
        }
        return mgc->waitLines(parts, count, boundMs);
    }

    // In call B, under second, the line reports what it hears there (the
    // key 7, or an answer tone) and nothing it heard in A (the key 5, or
    // A's answer tone).
    void onlyItsOwn(Heard heard, int second)
    {
        if (heard == Heard::AnswerTone) {
            // Room for call A's ANS to come out (a second after its tone)
            // before call B hears its own: a tone 2 in B would restart the
            // same timer and hide it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            EXPECT_EQ(reports(second, heard, '5', 1, 0).size(), 0u)
                << "call A's answer tone reported in call B:\n" << mgc->transcript();
        }
        // What B hears is reported in B; a key of A would have left the
        // line's queue before it.
        hear(heard, '7');
        ASSERT_EQ(reports(second, heard, '7', 1, zntest::kAnswerMs).size(), 1u) << mgc->transcript();
        // Call B's own ANS is the only one there (an ANS names no tone).
        const size_t fromA = reports(second, heard, '5', 1, 0).size() - (heard == Heard::Key ? 0 : 1);
        EXPECT_EQ(fromA, 0u) << "call A's key or tone reported in call B:\n" << mgc->transcript();
    }

    // Line 0 (off hook, so that its keys leave the queue) in call A asking
    // for both events under first; it hears something, then the controller
    // takes it to call B (or leaves it in A) with the same events under
    // second.
    void run(const Case& c, int first, int second)
    {
        SCOPED_TRACE(c.name);
        const std::string a = contextOf(ok("Context = $ { Add = aaln/0 { " + kLineMedia + ", " + events(first) +
                                           " }, Add = $ { " + rtpMedia(7000) + " } }"));
        const std::string b =
            c.way == Way::StayNewEvents ? a : contextOf(ok("Context = $ { Add = $ { " + rtpMedia(7100) + " } }"));
        ASSERT_FALSE(a.empty() || b.empty()) << mgc->transcript();

        hear(c.heard, '5');
        if (c.way == Way::Move) {
            ok("Context = " + b + " { Move = aaln/0 { " + events(second) + " } }");
        } else if (c.way == Way::SubtractAdd) {
            ok("Context = " + a + " { Subtract = aaln/0 }");
            ok("Context = " + b + " { Add = aaln/0 { " + kLineMedia + ", " + events(second) + " } }");
        } else {
            ok("Context = " + a + " { Modify = aaln/0 { " + events(second) + " } }");
        }

        if (c.way == Way::StayNewEvents) {
            // Reported once, under whichever descriptor was in place then
            // (the new one unless the Modify came after the report): the wait
            // is for either, as a wait for the new one alone runs to its
            // bound whenever the gateway reported it first.
            const auto reported = [&] {
                return reports(first, c.heard, '5', 1, 0).size() + reports(second, c.heard, '5', 1, 0).size();
            };
            for (zntest::Deadline deadline(zntest::kAnswerMs); reported() == 0 && deadline.nextWaitMs() > 0;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_EQ(reported(), 1u) << mgc->transcript();
        } else {
            onlyItsOwn(c.heard, second);
        }
        ok("Context = " + b + " { Subtract = * }");
        if (b != a) {
            ok("Context = " + a + " { Subtract = * }");
        }
        EXPECT_TRUE(devsimState().idle()) << devsimState().text;
    }

    // The subscriber hangs up and the gateway reports it in the null
    // context, where a line out of its call hears al/* under RequestID 0.
    void hangUp()
    {
        EXPECT_EQ(devsim("hook 0 on"), "ok\n");
        ++hangUps;
        EXPECT_EQ(mgc->waitLines({"request\t", "Notify = aaln/0", "ObservedEvents = 0 {", "al/on"}, hangUps)
                      .size(),
                  hangUps)
            << mgc->transcript();
    }

    // The Notify lines of line 0 under a RequestID holding a digit map's
    // completion.
    std::vector<std::string> completions(int id, size_t count, int boundMs)
    {
        return mgc->waitLines(
            {"request\t", "Notify = aaln/0", "ObservedEvents = " + std::to_string(id) + " {", "dd/ce"}, count,
            boundMs);
    }

    // Line 0, on hook, in call A under first. It hears something in A while
    // its digit gate is shut, so a key waits in its queue until the line
    // goes off hook: a key; two digits its digit map has collected and two
    // more waiting; a modem's answer tone, reported only a second later.
    // Then the controller's Move to call B is refused, or the management
    // side makes the line inactive and active again and the controller adds
    // the new registration to B under second. The line goes off hook: after
    // the refused Move it reports all it heard in A, under A's events; in B
    // it reports only what it hears there.
    void stay(const StayCase& c, int first, int second)
    {
        SCOPED_TRACE(c.name);
        const auto eventsOf = [&](int id) {
            return c.heard == Heard::DigitMap
                       ? "Events = " + std::to_string(id) + " { dd/ce { DigitMap = { T:30, S:30, L:30, (xxxx) } } }"
                       : events(id);
        };
        const std::string a = contextOf(
            ok("Context = $ { Add = aaln/0 { " + kLineMedia + ", " + eventsOf(first) + " }, Add = $ { " + rtpMedia(7000) + " } }"));
        const std::string b = contextOf(ok("Context = $ { Add = $ { " + rtpMedia(7100) + " } }"));
        ASSERT_FALSE(a.empty() || b.empty()) << mgc->transcript();

        if (c.heard == Heard::DigitMap) {
            EXPECT_EQ(devsim("hook 0 off"), "ok\n");
            EXPECT_EQ(devsim("digits 0 12"), "ok\n");
            bool collected = false;
            for (zntest::Deadline deadline(zntest::kAnswerMs); !collected && deadline.nextWaitMs() > 0;) {
                const std::string audit = send("Context = " + a + " { AuditValue = aaln/0 { Audit { ObservedEvents } } }");
                collected = audit.find("\"12\"") != std::string::npos;
                if (!collected) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
            ASSERT_TRUE(collected) << mgc->transcript();
            // Once the on-hook is confirmed the gate is shut: the next two
            // digits wait in the queue.
            EXPECT_EQ(devsim("hook 0 on"), "ok\n");
            ASSERT_TRUE(onHookConfirmed());
            EXPECT_EQ(devsim("digits 0 34"), "ok\n");
            EXPECT_TRUE(mediaEventsHandled()) << devsim("mmp-events");
        } else {
            hear(c.heard, '5');
        }

        if (c.after == After::RefusedMove) {
            const std::string refused = send("Context = " + b + " { Move = aaln/0 { Events = " +
                                             std::to_string(first + 5) + " { al/zz } } }");
            EXPECT_NE(refused.find("512"), std::string::npos) << refused;
        } else {
            setLineActive(false);
            ++reRegistrations;
            ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "905"}, reRegistrations, 30000).size(),
                      reRegistrations)
                << mgc->transcript();
            setLineActive(true);
            ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "900"}, starts + reRegistrations, 30000)
                          .size(),
                      starts + reRegistrations)
                << mgc->transcript();
            ASSERT_TRUE(lineRegistered());
            ok("Context = " + b + " { Add = aaln/0 { " + kLineMedia + ", " + eventsOf(second) + " } }");
        }
        EXPECT_EQ(devsim("hook 0 off"), "ok\n");

        if (c.after == After::RefusedMove) {
            // All the line heard is reported in the call it stayed in.
            if (c.heard == Heard::DigitMap) {
                const auto done = completions(first, 1, zntest::kAnswerMs);
                EXPECT_TRUE(done.size() == 1 && done[0].find("\"1234\"") != std::string::npos)
                    << mgc->transcript();
            } else {
                EXPECT_EQ(reports(first, c.heard, '5', 1, zntest::kAnswerMs).size(), 1u) << mgc->transcript();
            }
        } else if (c.heard == Heard::DigitMap) {
            // B's digit map collects B's digits only.
            EXPECT_EQ(devsim("digits 0 5678"), "ok\n");
            const auto done = completions(second, 1, zntest::kAnswerMs);
            EXPECT_TRUE(done.size() == 1 && done[0].find("\"5678\"") != std::string::npos) << mgc->transcript();
        } else {
            onlyItsOwn(c.heard, second);
        }
        ok("Context = " + b + " { Subtract = * }");
        ok("Context = " + a + " { Subtract = * }");
        hangUp();
        EXPECT_TRUE(devsimState().idle()) << devsimState().text;
    }

    size_t hangUps = 0;
    size_t reRegistrations = 0;
};

TEST_F(LineHeard, WhatALineHeardInOneCallIsNotReportedInTheNext)
{
    ASSERT_NO_FATAL_FAILURE(start(5));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(devsim("hook 0 off"), "ok\n");
    const Case cases[] = {
        {"key, Move", Heard::Key, Way::Move},
        {"key, Subtract and Add", Heard::Key, Way::SubtractAdd},
        {"answer tone, Move", Heard::AnswerTone, Way::Move},
        {"answer tone, Subtract and Add", Heard::AnswerTone, Way::SubtractAdd},
        {"key, new Events in the same call", Heard::Key, Way::StayNewEvents},
        {"answer tone, new Events in the same call", Heard::AnswerTone, Way::StayNewEvents},
    };
    int id = 700;
    for (const Case& c : cases) {
        run(c, id + 1, id + 2);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        id += 10;
    }
}

TEST_F(LineHeard, WhatALineHeardStaysWithTheCallItIsStillIn)
{
    ASSERT_NO_FATAL_FAILURE(start(7));
    ASSERT_FALSE(HasFatalFailure());
    const StayCase cases[] = {
        {"key waiting, Move refused", Heard::Key, After::RefusedMove},
        {"digit map collecting, Move refused", Heard::DigitMap, After::RefusedMove},
        {"answer tone armed, Move refused", Heard::AnswerTone, After::RefusedMove},
        {"key waiting, registered again", Heard::Key, After::RegisteredAgain},
        {"digit map collecting, registered again", Heard::DigitMap, After::RegisteredAgain},
        {"answer tone armed, registered again", Heard::AnswerTone, After::RegisteredAgain},
    };
    int id = 800;
    for (const StayCase& c : cases) {
        stay(c, id + 1, id + 2);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        id += 10;
    }
}

// A key pressed while the line is out of every call (on hook in the null
// context, so it waits in the line's queue) was heard under the registration
// in place. The management side makes the line inactive and active again: it
// is registered afresh, a new line, and the key is not reported in the call
// the new registration joins.
TEST_F(LineHeard, AKeyPressedBeforeARegistrationAgainIsNotReportedAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(start(8));
    ASSERT_FALSE(HasFatalFailure());
    hear(Heard::Key, '5');
    setLineActive(false);
    ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "905"}, 1, 30000).size(), 1u)
        << mgc->transcript();
    setLineActive(true);
    ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "900"}, starts + 1, 30000).size(), starts + 1)
        << mgc->transcript();
    ASSERT_TRUE(lineRegistered());
    const std::string b = contextOf(
        ok("Context = $ { Add = aaln/0 { " + kLineMedia + ", " + events(901) + " }, Add = $ { " + rtpMedia(7100) + " } }"));
    ASSERT_FALSE(b.empty()) << mgc->transcript();
    EXPECT_EQ(devsim("hook 0 off"), "ok\n");
    onlyItsOwn(Heard::Key, 901);
    ok("Context = " + b + " { Subtract = * }");
    hangUp();
    EXPECT_TRUE(devsimState().idle()) << devsimState().text;
}

// What the line did not hear goes with it. Line 0 plays dial tone in call
// A, its end by a new Signals descriptor asked for; the same descriptors, by
// a Modify in A and by a Move to call B, stop it, and each reports the
// completion under the new Events.
TEST_F(LineHeard, TheSignalCompletionACommandCausesIsReportedWhereverTheLineGoes)
{
    ASSERT_NO_FATAL_FAILURE(start(21));
    ASSERT_FALSE(HasFatalFailure());
    struct Way {
        const char* name;
        bool move;
    };
    const Way ways[] = {{"Modify in the call", false}, {"Move to another call", true}};
    int id = 960;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        ++id;
        const std::string a = contextOf(ok("Context = $ { Add = aaln/0 { " + kLineMedia +
                                           ", Signals { cg/dt { NotifyCompletion = { IntBySigDescr } } } }, Add = $ { " +
                                           rtpMedia(7000) + " } }"));
        const std::string b = contextOf(ok("Context = $ { Add = $ { " + rtpMedia(7100) + " } }"));
        ASSERT_FALSE(a.empty() || b.empty()) << mgc->transcript();
        const std::string descriptors =
            "Events = " + std::to_string(id) + " { g/sc }, Signals { cg/bt }";
        ok(w.move ? "Context = " + b + " { Move = aaln/0 { " + descriptors + " } }"
                  : "Context = " + a + " { Modify = aaln/0 { " + descriptors + " } }");
        const auto told = mgc->waitLines({"request\t", "Notify = aaln/0", "ObservedEvents = " + std::to_string(id) + " {",
                                          "g/sc", "meth=sd", "sigid=cg/dt"},
                                         1, zntest::kAnswerMs);
        EXPECT_EQ(told.size(), 1u) << mgc->transcript();
        ok("Context = " + b + " { Subtract = * }");
        ok("Context = " + a + " { Subtract = * }");
        EXPECT_TRUE(devsimState().idle()) << devsimState().text;
    }
}

} // namespace
