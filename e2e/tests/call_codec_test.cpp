// A call's codec as the controller and the far end agree it: the Local
// answer names one codec, which the media processor's IP line receives and
// sends, with the payload numbers each side gave it; telephone-event keeps
// the numbers the SDP gives it; the Remote's packet time reaches the IP
// line. A later Remote or Local moves the answer and the IP line together
// or is refused, and a refused one leaves the call, its IP line and what an
// audit answers as they were. An offer with nothing the gateway can take is
// refused and opens nothing.

#include <algorithm>
#include <cctype>

#include "e2e/tests/media_text.h"
#include "e2e/tests/unit_fixture.h"

namespace {

using namespace media_text;

const std::string kFarEnd = kFarEndAddress + ":7000";

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A stream in send-receive with these Local and Remote descriptors.
std::string media(const std::string& descriptors)
{
    return stream({mode("SendReceive"), descriptors});
}

// The body of the first "local {" or "remote {" of a reply in lower case;
// "" when there is none.
std::string body(const std::string& reply, const std::string& name)
{
    const size_t at = reply.find(name + " {");
    if (at == std::string::npos) {
        return "";
    }
    const size_t begin = at + name.size() + 2;
    return reply.substr(begin, reply.find('}', begin) - begin);
}

// The formats of a body's m= line ("0 96"); "" when it has none.
std::string formats(const std::string& sdp)
{
    std::smatch m;
    return std::regex_search(sdp, m, std::regex(R"(m=audio [0-9]+ rtp/avp ([0-9 ]*[0-9]))")) ? std::string(m[1]) : "";
}

// What the media processor runs for a call: its IP line's codec type,
// payload numbers and packet time, and the RFC 2833 payloads it was given
// last.
struct IpLineRun {
    std::string codec;
    std::string txPt;
    std::string rxPt;
    std::string ptime;
    std::string eventRx;
    std::string eventTx;
};

class CallCodec : public UnitE2e {
protected:
    void SetUp() override
    {
        UnitE2e::SetUp();
        mediaConfig = kCodecs;
    }

    // The transaction's reply in lower case; it must hold an error or not.
    std::string expect(const std::string& actions, bool error)
    {
        const std::string reply = lower(send(actions));
        EXPECT_NE(reply.find("reply = "), std::string::npos) << actions << "\n" << reply;
        EXPECT_EQ(reply.find("error") != std::string::npos, error) << actions << "\n" << reply;
        return reply;
    }

    // aaln/0 and a chosen RTP termination with these descriptors in a new
    // context: the context and the RTP termination, from the reply.
    std::pair<std::string, std::string> call(const std::string& descriptors, std::string* reply)
    {
        *reply = expect("Context = $ { Add = aaln/0 { Media { Stream = 1 { LocalControl { Mode = SendReceive } } } }, "
                        "Add = $ { " + media(descriptors) + " } }",
                        false);
        std::smatch m;
        std::pair<std::string, std::string> out;
        if (std::regex_search(*reply, m, std::regex(R"(context = ([0-9]+))"))) {
            out.first = m[1];
        }
        if (std::regex_search(*reply, m, std::regex(R"(add = ((?!aaln)[a-z0-9/]+))"))) {
            out.second = m[1];
        }
        EXPECT_FALSE(out.first.empty() || out.second.empty()) << *reply;
        return out;
    }

    // The call's IP line as the simulator holds it (wired with aaln/0 to the
    // far end) and the last RFC 2833 command.
    IpLineRun running()
    {
        IpLineRun run;
        DevsimState::Line ip;
        const DevsimState s = devsimState();
        EXPECT_TRUE(s.callWired(0, kFarEnd, &ip));
        EXPECT_TRUE(s.refused.empty()) << s.text;
        if (ip.id >= 0) {
            run = {ip.fields["codec"], ip.fields["tx_pt"], ip.fields["rx_pt"], ip.fields["ptime"], "", ""};
        }
        std::istringstream rows(devsim("mmp-commands"));
        for (std::string row; std::getline(rows, row);) {
            std::smatch m;
            if (std::regex_search(row, m, std::regex(R"(^code=25 .*rx_pt=([0-9]+) tx_pt=([0-9]+))"))) {
                run.eventRx = m[1];
                run.eventTx = m[2];
            }
        }
        return run;
    }

    // The Local and Remote an audit of the RTP termination answers.
    std::pair<std::string, std::string> audited(const std::string& context, const std::string& rtp)
    {
        const std::string audit = expect("Context = " + context + " { AuditValue = " + rtp + " { Audit { Media } } }", false);
        return {body(audit, "local"), body(audit, "remote")};
    }

    void end(const std::string& context)
    {
        expect("Context = " + context + " { Subtract = * }", false);
        EXPECT_TRUE(devsimState().idle());
    }
};

// Each call on its own: the Local offer and the Remote given at once.
TEST_F(CallCodec, TheAnswerAndTheIpLineNameOneCodec)
{
    const struct {
        const char* name;
        std::string local;
        std::string remote;
        std::string answered;   // the answer's formats
        std::string answerHas;  // a line the answer carries too ("" for none)
        IpLineRun run;
    } cases[] = {
        {"Local 0 8, Remote 8 0", local("0 8"), remote("8 0"), "0", "", {"2", "0", "0", "20", "101", "101"}},
        {"Local 8 0, Remote 0 8", local("8 0"), remote("0 8"), "8", "", {"1", "8", "8", "20", "101", "101"}},
        {"a Remote led by a codec the unit lacks", local("18 0 101"), remote("18 0 101"), "0 101", "",
         {"2", "0", "0", "20", "101", "101"}},
        {"telephone-event at 96 both ways", local("0 96", kEvent96),
         remote("0 96", {"rtpmap:96 telephone-event/8000"}), "0 96", "a=fmtp:96 0-15",
         {"2", "0", "0", "20", "96", "96"}},
        {"telephone-event received at 96, sent at 97", local("8 96", kEvent96),
         remote("8 97", {"rtpmap:97 telephone-event/8000"}), "8 96", "a=rtpmap:96 telephone-event/8000",
         {"1", "8", "8", "20", "96", "97"}},
        {"a codec at dynamic numbers found by name", local("97", {"rtpmap:97 PCMA/8000"}),
         remote("98", {"rtpmap:98 PCMA/8000"}), "97", "a=rtpmap:97 pcma/8000",
         {"1", "98", "97", "20", "101", "101"}},
        {"ptime 30", local("0"), remote("0", {"ptime:30"}), "0", "", {"2", "0", "0", "30", "101", "101"}},
        {"ptime before maxptime", local("0"), remote("0", {"maxptime:60", "ptime:30"}), "0", "",
         {"2", "0", "0", "30", "101", "101"}},
        {"a ptime the codec does not take", local("0"), remote("0", {"ptime:25"}), "0", "",
         {"2", "0", "0", "20", "101", "101"}},
    };
    ASSERT_NO_FATAL_FAILURE(start(51));
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devsim("clear");
        std::string reply;
        const auto [context, rtp] = call(c.local + ", " + c.remote, &reply);
        const std::string answer = body(reply, "local");
        EXPECT_EQ(formats(answer), c.answered) << reply;
        if (!c.answerHas.empty()) {
            EXPECT_NE(answer.find(c.answerHas), std::string::npos) << reply;
        }
        const IpLineRun run = running();
        EXPECT_EQ(run.codec, c.run.codec);
        EXPECT_EQ(run.txPt, c.run.txPt);
        EXPECT_EQ(run.rxPt, c.run.rxPt);
        EXPECT_EQ(run.ptime, c.run.ptime);
        EXPECT_EQ(run.eventRx, c.run.eventRx);
        EXPECT_EQ(run.eventTx, c.run.eventTx);
        EXPECT_EQ(formats(audited(context, rtp).first), c.answered);
        end(context);
    }
}

// One call, changed step by step: a Remote that lists the answered codec
// keeps it; one that lists only another codec of the offer moves the
// answer and the IP line to it; one that shares none, or a Local naming a
// codec the Remote lacks, is refused and leaves the call, its IP line and
// the audit as they were; a Local naming another codec the Remote lists
// moves the IP line with the answer.
TEST_F(CallCodec, ALaterRemoteOrLocalMovesTheAnswerAndTheIpLineTogether)
{
    const struct {
        const char* name;
        std::string descriptors;
        bool refused;
        std::string replyLocal;  // the formats the reply's Local gives ("" for no Local)
        std::string answered;    // the audited Local's formats afterwards
        std::string remote;      // the audited Remote's formats afterwards
        std::string codec;       // the IP line's codec type afterwards
        std::string pt;          // its payload number, both ways
    } steps[] = {
        {"a Remote listing the answered codec second", remote("8 0"), false, "", "0", "8 0", "2", "0"},
        {"a Remote listing another codec of the offer", remote("8"), false, "8", "8", "8", "1", "8"},
        {"a Remote of a codec the unit lacks", remote("97", {"rtpmap:97 iLBC/8000"}), true, "", "8", "8", "1", "8"},
        {"a Remote of a disabled codec", remote("18"), true, "", "8", "8", "1", "8"},
        {"a Local naming a codec the Remote lacks", local("0"), true, "", "8", "8", "1", "8"},
        {"a Remote listing the answered codec again", remote("0 8"), false, "", "8", "0 8", "1", "8"},
        {"a Local naming another codec the Remote lists", local("0"), false, "0", "0", "0 8", "2", "0"},
    };
    ASSERT_NO_FATAL_FAILURE(start(52));
    ASSERT_FALSE(HasFatalFailure());
    std::string reply;
    const auto [context, rtp] = call(local("0 8") + ", " + remote("0"), &reply);
    ASSERT_EQ(formats(body(reply, "local")), "0") << reply;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const DevsimState before = devsimState();
        const std::string answer =
            expect("Context = " + context + " { Modify = " + rtp + " { " + media(step.descriptors) + " } }", step.refused);
        if (step.refused) {
            EXPECT_EQ(devsimState().text, before.text) << answer;
        }
        EXPECT_EQ(formats(body(answer, "local")), step.replyLocal) << answer;
        const auto [local, remote] = audited(context, rtp);
        EXPECT_EQ(formats(local), step.answered);
        EXPECT_EQ(formats(remote), step.remote);
        const IpLineRun run = running();
        EXPECT_EQ(run.codec, step.codec);
        EXPECT_EQ(run.txPt, step.pt);
        EXPECT_EQ(run.rxPt, step.pt);
    }
    end(context);
}

// Nothing is opened, nothing is left in a context, and the line (which the
// action would add after the refused termination) stays in the null context.
TEST_F(CallCodec, AnOfferOfNothingTheGatewayTakesIsRefused)
{
    const struct {
        const char* name;
        std::string actions;
        std::string error; // what the reply's error says
    } cases[] = {
        {"a Local of an unknown payload alone", "Context = $ { Add = $ { " + media(local("97")) + " } }",
         "error = 500 { \"no codec offered that the gateway takes\" }"},
        {"a Local of a disabled and an unknown codec with a Remote",
         "Context = $ { Add = $ { " + media(local("97 18") + ", " + remote("0")) + " }, Add = aaln/0 }",
         "error = 500 { \"no codec offered that the gateway takes\" }"},
        {"a Local and a Remote that share no codec",
         "Context = $ { Add = $ { " + media(local("0") + ", " + remote("8")) + " }, Add = aaln/0 }",
         "error = 500 { \"no codec offered that the remote lists too\" }"},
        {"a Remote alone of a disabled codec", "Context = $ { Add = $ { " + media(remote("18")) + " } }",
         "error = 500"},
    };
    ASSERT_NO_FATAL_FAILURE(start(53));
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reply = expect(c.actions, true);
        EXPECT_NE(reply.find(c.error), std::string::npos) << reply;
        EXPECT_TRUE(devsimState().idle()) << reply;
        const std::string line = expect("Context = - { AuditValue = aaln/0 { Audit { } } }", false);
        EXPECT_NE(line.find("context = -"), std::string::npos) << line;
    }
}

} // namespace
