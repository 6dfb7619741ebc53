// What a line hears belongs to the call it hears it in. A key the subscriber
// presses waits in the line's digit queue before it is reported, and a
// modem's answer tone (tone 2) is reported as ANS only once a second has
// passed without the tones that deny it. When the controller takes the line
// out of its call meanwhile (a Move to another call, or a Subtract and an
// Add there) with new Events, nothing heard in the first call is reported
// in the second, and what the line hears in the second is. A key or tone
// heard while the line stays in its call survives the controller's new
// Events there.

#include <chrono>
#include <thread>

#include "e2e/tests/unit_fixture.h"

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
// What the line hears in it.
enum class Heard { Key, AnswerTone };

struct Case {
    const char* name;
    Heard heard;
    Way way;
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

    void hear(Heard heard, char key)
    {
        if (heard == Heard::Key) {
            EXPECT_EQ(devsim(std::string("digits 0 ") + key), "ok\n");
        } else {
            answerTone();
        }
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
            // (the new one unless the Modify came after the report).
            const size_t underSecond = reports(second, c.heard, '5', 1, 20000).size();
            EXPECT_EQ(reports(first, c.heard, '5', 1, 0).size() + underSecond, 1u) << mgc->transcript();
        } else {
            if (c.heard == Heard::AnswerTone) {
                // Room for call A's ANS to come out (a second after its tone)
                // before call B hears its own: a tone 2 in B would restart the
                // same timer and hide it.
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                EXPECT_EQ(reports(second, c.heard, '5', 1, 0).size(), 0u)
                    << "call A's answer tone reported in call B:\n" << mgc->transcript();
            }
            // What B hears is reported in B; a key of A would have left the
            // line's queue before it.
            hear(c.heard, '7');
            ASSERT_EQ(reports(second, c.heard, '7', 1, 20000).size(), 1u) << mgc->transcript();
            // Call B's own ANS is the only one there (an ANS names no tone).
            const size_t fromA = reports(second, c.heard, '5', 1, 0).size() - (c.heard == Heard::Key ? 0 : 1);
            EXPECT_EQ(fromA, 0u) << "call A's key or tone reported in call B:\n" << mgc->transcript();
        }
        ok("Context = " + b + " { Subtract = * }");
        if (b != a) {
            ok("Context = " + a + " { Subtract = * }");
        }
        EXPECT_TRUE(devsimState().idle()) << devsimState().text;
    }
};

TEST_F(LineHeard, WhatALineHeardInOneCallIsNotReportedInTheNext)
{
    start(5);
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

} // namespace
