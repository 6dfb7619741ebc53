// Call flows as a controller drives them every day, one table of them run
// on one gateway in order: wildcards on the lines, a call whose line has a
// Media descriptor torn down in each order, two RTP terminations in one
// context, a third termination in a call, a line moved between calls with
// and without a Media descriptor, a signal list of two tones, ten
// overlapping calls, and Adds past the gateway's capacity.
// Each flow is checked by the replies, by audits and by the state of the
// simulated media processor; each ends with nothing left in a context or in
// the media processor, which the next flow relies on (it adds the same line
// again).

#include <algorithm>
#include <functional>

#include "e2e/tests/unit_fixture.h"
#include "testing/text_count.h"

namespace {

const std::string kLineMedia = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";
const std::string kRtpMedia =
    "Media { Stream = 1 { LocalControl { Mode = SendReceive }, "
    "Local { \\nv=0\\nc=IN IP4 $\\nm=audio $ RTP/AVP 0\\n}, "
    "Remote { \\nv=0\\nc=IN IP4 127.0.0.3\\nm=audio 7000 RTP/AVP 0\\n} } }";

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// One call as the controller knows it: its context, the RTP termination the
// gateway chose there, that termination's local RTP port, and the phone
// line in the call (-1 for none).
struct Call {
    std::string context;
    std::string rtp;
    std::string port;
    int phone = -1;
};

// Every call's Remote, as the controller gives it.
const std::string kRemote = "127.0.0.3:7000";

// The state's text without the rows of one bridge and one line: what is
// left when exactly that call's media are gone.
std::string without(const std::string& text, int bridge, int line)
{
    std::istringstream in(text);
    std::string out;
    for (std::string row; std::getline(in, row);) {
        if (row.rfind("bridge id=" + std::to_string(bridge) + " ", 0) != 0 &&
            row.rfind("line id=" + std::to_string(line) + " ", 0) != 0) {
            out += row + "\n";
        }
    }
    return out;
}

class CallFlows : public UnitE2e {
protected:
    // The IP line the media processor opened for call c: the one whose
    // local end is the gateway's address and the call's port (id -1 when
    // there is none).
    DevsimState::Line ipLineOf(const DevsimState& s, const Call& c) const
    {
        for (const DevsimState::Line& line : s.ipLines()) {
            if (line.fields.at("local") == gatewayIp + ":" + c.port) {
                return line;
            }
        }
        return {};
    }

    // Whether call c's media are as the controller set them: its IP line
    // sends to the Remote it gave, in a bridge with the call's phone line
    // and nothing else (alone without one); nothing was refused.
    ::testing::AssertionResult wired(const DevsimState& s, const Call& c) const
    {
        const DevsimState::Line ip = ipLineOf(s, c);
        if (!s.refused.empty() || ip.id < 0 || ip.bridge < 0) {
            return ::testing::AssertionFailure() << "no IP line in a bridge on port " << c.port << ", or a refusal:\n"
                                                 << s.text;
        }
        if (c.phone < 0) {
            if (s.bridges.at(ip.bridge) != std::vector<int>{ip.id} || ip.fields.at("remote") != kRemote) {
                return ::testing::AssertionFailure() << "IP line " << ip.id << " is not alone in its bridge, sending to "
                                                     << kRemote << ":\n" << s.text;
            }
            return ::testing::AssertionSuccess();
        }
        DevsimState::Line held;
        ::testing::AssertionResult result = s.callWired(c.phone, kRemote, &held);
        if (result && held.id != ip.id) {
            return ::testing::AssertionFailure() << "phone line " << c.phone << " is with IP line " << held.id
                                                 << ", not the call's " << ip.id << ":\n" << s.text;
        }
        return result;
    }

    // A transaction whose reply must hold no error; the reply in lower case
    // (the controller writes names as it likes).
    std::string ok(const std::string& actions)
    {
        const std::string reply = lower(send(actions));
        EXPECT_NE(reply.find("reply = "), std::string::npos) << actions << "\n" << reply;
        EXPECT_EQ(reply.find("error"), std::string::npos) << actions << "\n" << reply;
        return reply;
    }

    // The context and the chosen RTP termination of a reply to an Add of one.
    static Call added(const std::string& reply)
    {
        std::smatch m;
        Call c;
        if (std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
            c.context = m[1];
        }
        if (std::regex_search(reply, m, std::regex(R"(add = ((?!aaln)[a-z0-9/]+) \{)"))) {
            c.rtp = m[1];
        }
        EXPECT_FALSE(c.context.empty() || c.rtp.empty()) << reply;
        return c;
    }

    // Sets up a call in a new context: the line (if any) with a Media
    // descriptor, and a chosen RTP termination with Local and Remote; its
    // media are checked at once.
    Call call(const std::string& line)
    {
        const std::string lineAdd = line.empty() ? "" : "Add = " + line + " { " + kLineMedia + " }, ";
        const std::string reply = ok("Context = $ { " + lineAdd + "Add = $ { " + kRtpMedia + " } }");
        std::smatch m;
        Call c = added(reply);
        if (std::regex_search(reply, m, std::regex(R"(local \{[^}]*m=audio ([0-9]+))"))) {
            c.port = m[1];
        }
        c.phone = line.empty() ? -1 : line.back() - '0';
        EXPECT_FALSE(c.port.empty()) << reply;
        EXPECT_TRUE(wired(devsimState(), c)) << "call on " << (line.empty() ? "no line" : line);
        return c;
    }

    // The context is gone, the line is back in the null context, and the
    // media processor holds nothing of any call (with no bridge left, no
    // line is in one) and refused nothing.
    void gone(const Call& c, const std::string& line)
    {
        const std::string audit = lower(send("Context = " + c.context + " { AuditValue = * { Audit { } } }"));
        EXPECT_NE(audit.find("411"), std::string::npos) << "context " << c.context << " is left: " << audit;
        if (!line.empty()) {
            ok("Context = - { AuditValue = " + line + " { Audit { } } }");
        }
        EXPECT_TRUE(devsimState().idle());
    }

    // aaln/0 in a call with the given Media descriptor on the line (none
    // when empty), a second call in another context with a far end of its
    // own; the line moved to the second: it speaks with the second far end
    // only, the first call goes on alone, and the contexts hold what the
    // controller was told.
    void moveLine(const std::string& media)
    {
        const std::string lineMedia = media.empty() ? "" : " { " + media + " }";
        const Call from = added(ok("Context = $ { Add = aaln/0" + lineMedia + ", Add = $ { " + kRtpMedia + " } }"));
        std::string otherMedia = kRtpMedia;
        otherMedia.replace(otherMedia.find("7000"), 4, "7100");
        const Call to = added(ok("Context = $ { Add = $ { " + otherMedia + " } }"));
        ASSERT_TRUE(devsimState().callWired(0, kRemote));
        const std::string moved = ok("Context = " + to.context + " { Move = aaln/0" + lineMedia + " }");
        EXPECT_NE(moved.find("move = aaln/0"), std::string::npos) << moved;
        const DevsimState s = devsimState();
        EXPECT_TRUE(s.callWired(0, "127.0.0.3:7100"));
        EXPECT_TRUE(s.refused.empty()) << s.text;
        for (const DevsimState::Line& ip : s.ipLines()) {
            if (ip.fields.at("remote") == kRemote) {
                EXPECT_EQ(s.bridges.at(ip.bridge), std::vector<int>{ip.id}) << "the first call is not alone:\n" << s.text;
            }
        }
        const std::string left = ok("Context = " + from.context + " { AuditValue = * { Audit { } } }");
        EXPECT_EQ(left.find("aaln/0"), std::string::npos) << left;
        EXPECT_NE(left.find(from.rtp), std::string::npos) << left;
        const std::string joined = ok("Context = " + to.context + " { AuditValue = * { Audit { } } }");
        EXPECT_NE(joined.find("aaln/0"), std::string::npos) << joined;
        EXPECT_NE(joined.find(to.rtp), std::string::npos) << joined;
        ok("Context = " + to.context + " { Subtract = * }");
        ok("Context = " + from.context + " { Subtract = * }");
        gone(from, "aaln/0");
        gone(to, "");
    }

    // Tone starts (code 12: "start TONE") and stops (code 13: "stop") the
    // media processor was asked for on a line, in order.
    std::vector<std::string> tones(int line)
    {
        std::vector<std::string> out;
        std::istringstream rows(devsim("mmp-commands"));
        for (std::string row; std::getline(rows, row);) {
            std::smatch m;
            if (row.find(" line=" + std::to_string(line)) == std::string::npos) {
                continue;
            }
            if (std::regex_search(row, m, std::regex(R"(^code=12 .*tone=([0-9]+))"))) {
                out.push_back("start " + std::string(m[1]));
            } else if (row.rfind("code=13 ", 0) == 0) {
                out.push_back("stop");
            }
        }
        return out;
    }

    // Each tone runs its 500 ms and is stopped before the next starts, each
    // completion is reported (without a package on its parameter names),
    // and the list ends with its last tone.
    void signalList()
    {
        devsim("clear");
        ok("Context = - { Modify = aaln/1 { Events = 71 { g/sc { KeepActive } }, Signals { SignalList = 7 { "
           "cg/dt { Duration = 50, NotifyCompletion = { TimeOut } }, "
           "cg/bt { Duration = 50, NotifyCompletion = { TimeOut } } } } } }");
        ASSERT_EQ(mgc->waitLines({"request\t", "aaln/1", "g/sc", "cg/bt"}, 1, 20000).size(), 1u) << mgc->transcript();
        EXPECT_EQ(tones(1), (std::vector<std::string>{"start 101", "stop", "start 109", "stop"}));
        std::vector<std::string> reports;
        for (const auto& [direction, text] : datagrams()) {
            if (direction == "in" && text.find("g/sc") != std::string::npos) {
                reports.push_back(text);
                EXPECT_NE(text.find("Meth=TO"), std::string::npos) << text;
                EXPECT_EQ(text.find("g/SigI"), std::string::npos) << text;
                EXPECT_EQ(text.find("g/Meth"), std::string::npos) << text;
            }
        }
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_NE(reports[0].find("SigID=\"cg/7{cg/dt}\""), std::string::npos) << reports[0];
        EXPECT_NE(reports[1].find("SigID=\"cg/7{cg/bt}\""), std::string::npos) << reports[1];
        ok("Context = - { Modify = aaln/1 { Events = 61 { al/of } } }");
    }

    // A line call torn down by the given transactions of Subtracts ({rtp}
    // and {line} stand for the two names): no error, the call's statistics
    // in the RTP termination's Subtract, the line out of the bridge once it
    // is subtracted, nothing left behind.
    void tearDownCall(const std::vector<std::string>& transactions)
    {
        const Call c = call("aaln/0");
        bool statistics = false;
        for (std::string actions : transactions) {
            const bool lineGoes = actions.find("{line}") != std::string::npos || actions.find('*') != std::string::npos;
            for (const auto& [key, value] :
                 {std::pair<std::string, std::string>{"{rtp}", c.rtp}, {"{line}", "aaln/0"}}) {
                for (size_t at = actions.find(key); at != std::string::npos; at = actions.find(key)) {
                    actions.replace(at, key.size(), value);
                }
            }
            const std::string reply = ok("Context = " + c.context + " { " + actions + " }");
            // The RTP termination's Subtract, up to the next command's.
            const size_t begin = reply.find("subtract = " + c.rtp);
            if (begin != std::string::npos) {
                statistics = true;
                const std::string rtpReply = reply.substr(begin, reply.find("subtract = ", begin + 1) - begin);
                for (const char* statistic : {"nt/dur", "rtp/ps", "rtp/pr", "rtp/pl"}) {
                    EXPECT_NE(rtpReply.find(statistic), std::string::npos) << statistic << " missing: " << reply;
                }
            }
            const DevsimState s = devsimState();
            EXPECT_TRUE(s.refused.empty()) << actions << ":\n" << s.text;
            if (lineGoes) {
                EXPECT_LT(s.lines.count(0) != 0 ? s.lines.at(0).bridge : -1, 0)
                    << "aaln/0 is still in a bridge after " << actions << ":\n" << s.text;
            }
        }
        EXPECT_TRUE(statistics) << "no reply subtracts " << c.rtp;
        gone(c, "aaln/0");
    }
};

TEST_F(CallFlows, ControllerFlows)
{
    start(3);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::pair<std::string, std::function<void()>>> flows = {
        {"Modify = * arms both lines and leaves ROOT alone",
         [&] {
             const std::string armed = ok("Context = - { Modify = * { Events = 61 { al/of } } }");
             EXPECT_EQ(armed.find("root"), std::string::npos) << armed;
             const std::string lines = ok("Context = - { AuditValue = aaln/* { Audit { Events } } }");
             EXPECT_EQ(zntest::occurrences(lines, "al/of"), 2u) << lines;
             EXPECT_EQ(zntest::occurrences(lines, "events = 61"), 2u) << lines;
             const std::string root = ok("Context = - { AuditValue = ROOT { Audit { Events } } }");
             EXPECT_EQ(root.find("al/of"), std::string::npos) << root;
         }},
        {"line with Media, RTP termination subtracted first",
         [&] { tearDownCall({"Subtract = {rtp}, Subtract = {line}"}); }},
        {"line with Media, line subtracted first", [&] { tearDownCall({"Subtract = {line}, Subtract = {rtp}"}); }},
        {"line with Media, Subtract = *", [&] { tearDownCall({"Subtract = *"}); }},
        {"line with Media, line subtracted in a transaction before the RTP termination",
         [&] { tearDownCall({"Subtract = {line}", "Subtract = {rtp}"}); }},
        {"two RTP terminations in one context",
         [&] {
             const std::string reply =
                 ok("Context = $ { Add = $ { " + kLineMedia + " }, Add = $ { " + kLineMedia + " } }");
             std::smatch m;
             ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) << reply;
             // Each keeps its own media; nothing joins one to the other.
             const DevsimState s = devsimState();
             EXPECT_TRUE(s.refused.empty()) << s.text;
             for (const auto& [bridge, members] : s.bridges) {
                 EXPECT_LE(members.size(), 1u) << "bridge " << bridge << " joins the two:\n" << s.text;
             }
             const Call c{m[1], "", "", -1};
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "");
         }},
        // A third termination, Move with and without a Media descriptor on
        // the line, a signal list of two tones.
        {"a third termination in a call is refused; isolate and both-way on the line still work",
         [&] {
             const Call c = call("aaln/0");
             const DevsimState before = devsimState();
             const std::string third = lower(send("Context = " + c.context + " { Add = $ { " + kRtpMedia + " } }"));
             EXPECT_NE(third.find("error = 510"), std::string::npos) << third;
             EXPECT_EQ(devsimState().text, before.text) << third;
             const std::string held = ok("Context = " + c.context + " { AuditValue = * { Audit { } } }");
             EXPECT_EQ(zntest::occurrences(held, c.rtp.substr(0, c.rtp.find('/') + 1)), 1u) << held;
             ok("Context = " + c.context + " { Topology { aaln/0, " + c.rtp + ", Isolate } }");
             const DevsimState isolated = devsimState();
             EXPECT_LT(isolated.lines.count(0) != 0 ? isolated.lines.at(0).bridge : -1, 0) << isolated.text;
             EXPECT_TRUE(isolated.refused.empty()) << isolated.text;
             ok("Context = " + c.context + " { Topology { aaln/0, " + c.rtp + ", Bothway } }");
             EXPECT_TRUE(wired(devsimState(), c));
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "aaln/0");
         }},
        {"Move carries a line without a Media descriptor to the call of its new context", [&] { moveLine(""); }},
        {"Move carries a line with a Media descriptor to the call of its new context",
         [&] { moveLine(kLineMedia); }},
        {"Move of a line into the call of the other line is refused; the line stays in its own call",
         [&] {
             const Call own = call("aaln/0");
             const Call other = call("aaln/1");
             const DevsimState before = devsimState();
             const std::string moved =
                 lower(send("Context = " + other.context + " { Move = aaln/0 { " + kLineMedia + " } }"));
             EXPECT_NE(moved.find("error = 510"), std::string::npos) << moved;
             EXPECT_EQ(devsimState().text, before.text) << moved;
             const std::string held = ok("Context = " + own.context + " { AuditValue = * { Audit { } } }");
             EXPECT_NE(held.find("aaln/0"), std::string::npos) << held;
             const std::string kept = ok("Context = " + other.context + " { AuditValue = * { Audit { } } }");
             EXPECT_EQ(kept.find("aaln/0"), std::string::npos) << kept;
             ok("Context = " + other.context + " { Subtract = * }");
             ok("Context = " + own.context + " { Subtract = * }");
             gone(own, "aaln/0");
             gone(other, "aaln/1");
         }},
        {"a signal list of two tones plays them one after the other", [&] { signalList(); }},
        {"ten overlapping calls keep distinct names, ports and media",
         [&] {
             const Call first = call("aaln/0");
             std::vector<Call> others;
             for (int i = 1; i < 10; ++i) {
                 const Call next = call("");
                 const DevsimState s = devsimState();
                 const DevsimState::Line ip = ipLineOf(s, next);
                 for (const Call& o : others) {
                     const DevsimState::Line theirs = ipLineOf(s, o);
                     EXPECT_NE(next.rtp, o.rtp) << "call " << i << " got a live name";
                     EXPECT_NE(next.port, o.port) << "call " << i << " got a live port";
                     EXPECT_NE(ip.id, theirs.id) << "call " << i << " got a live IP line:\n" << s.text;
                     EXPECT_NE(ip.bridge, theirs.bridge) << "call " << i << " got a live bridge:\n" << s.text;
                 }
                 EXPECT_TRUE(wired(s, first)) << "call " << i;
                 EXPECT_NE(next.rtp, first.rtp);
                 EXPECT_NE(next.port, first.port);
                 others.push_back(next);
                 if (others.size() == 2) {
                     // The oldest goes; everything else stays exactly as
                     // it was.
                     const DevsimState::Line going = ipLineOf(s, others.front());
                     ok("Context = " + others.front().context + " { Subtract = * }");
                     others.erase(others.begin());
                     EXPECT_EQ(devsimState().text, without(s.text, going.bridge, going.id)) << "call " << i;
                     // The first call keeps its termination and its Remote.
                     const std::string kept = ok("Context = " + first.context + " { AuditValue = " + first.rtp +
                                                 " { Audit { Media } } }");
                     EXPECT_NE(kept.find("m=audio 7000"), std::string::npos) << kept;
                 }
             }
             for (const Call& c : others) {
                 ok("Context = " + c.context + " { Subtract = * }");
             }
             ok("Context = " + first.context + " { Subtract = aaln/0, Subtract = " + first.rtp + " }");
             gone(first, "aaln/0");
         }},
        {"Add past the gateway's capacity gets 510 and creates nothing",
         [&] {
             const std::string root = ok("Context = - { AuditValue = ROOT { Audit { Media } } }");
             std::smatch m;
             ASSERT_TRUE(std::regex_search(root, m, std::regex(R"(maxnumberofcontexts\s*=\s*([0-9]+))"))) << root;
             EXPECT_EQ(m[1], "6") << "two lines and four calls";
             std::vector<Call> calls;
             for (int i = 0; i < 4; ++i) {
                 calls.push_back(call(""));
             }
             const std::string before = devsimState().text;
             const std::string full = lower(send("Context = $ { Add = $ { " + kRtpMedia + " } }"));
             EXPECT_NE(full.find("510"), std::string::npos) << full;
             EXPECT_NE(full.find("insufficient resources"), std::string::npos) << full;
             EXPECT_EQ(devsimState().text, before);
             for (const Call& c : calls) {
                 ok("Context = " + c.context + " { Subtract = * }");
             }
             EXPECT_TRUE(devsimState().idle());
             // Room again, for as many as before.
             const Call again = call("aaln/1");
             ok("Context = " + again.context + " { Subtract = * }");
             gone(again, "aaln/1");
         }},
    };
    for (const auto& [name, flow] : flows) {
        SCOPED_TRACE(name);
        flow();
        ASSERT_FALSE(HasFatalFailure()) << name;
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the gateway ended during: " << name;
    }
}

} // namespace
