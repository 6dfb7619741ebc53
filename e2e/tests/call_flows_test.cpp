// Call flows as a controller drives them every day, one table of them run
// on one gateway in order: wildcards on the lines, a call whose line has a
// Media descriptor torn down in each order, two RTP terminations in one
// context, a third termination in a call, ten overlapping calls, Adds past
// the gateway's capacity, errors in the middle of a transaction,
// wildcard-response commands, a line taken out of service and an on-hook
// that comes after its call.
// Each flow is checked by the replies, by audits and by the state of the
// simulated media processor; each ends with nothing left in a context or in
// the media processor, which the next flow relies on (it adds the same line
// again).

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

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

    // Sets up a call in a new context: the line (if any) with a Media
    // descriptor, and a chosen RTP termination with Local and Remote; its
    // media are checked at once.
    Call call(const std::string& line)
    {
        const std::string lineAdd = line.empty() ? "" : "Add = " + line + " { " + kLineMedia + " }, ";
        const std::string reply = ok("Context = $ { " + lineAdd + "Add = $ { " + kRtpMedia + " } }");
        std::smatch m;
        Call c;
        if (std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
            c.context = m[1];
        }
        if (std::regex_search(reply, m, std::regex(R"(add = ((?!aaln)[a-z0-9/]+) \{)"))) {
            c.rtp = m[1];
        }
        if (std::regex_search(reply, m, std::regex(R"(local \{[^}]*m=audio ([0-9]+))"))) {
            c.port = m[1];
        }
        c.phone = line.empty() ? -1 : line.back() - '0';
        EXPECT_FALSE(c.context.empty() || c.rtp.empty() || c.port.empty()) << reply;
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
    // Text the controller's own encoder does not write ("W-") goes out as
    // written.
    auto raw = [&](const std::string& actions) {
        const std::string tag = "t" + std::to_string(++tags);
        mgc->command("sendraw\t" + tag + "\tlast\t" + actions);
        return lower(mgc->waitLine("reply\t" + tag + "\t", 30000));
    };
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
        {"an RTP termination added to a call of a line and an RTP termination",
         [&] {
             const Call c = call("aaln/0");
             // Added with or without media, or refused: the call's own
             // media stay as they were, and the gateway lives on.
             const DevsimState before = devsimState();
             const std::string third = lower(send("Context = " + c.context + " { Add = $ { " + kRtpMedia + " } }"));
             EXPECT_TRUE(wired(devsimState(), c)) << "before:\n" << before.text;
             // And stay so when the third goes alone.
             std::smatch m;
             if (std::regex_search(third, m, std::regex(R"(add = ((?!aaln)[a-z0-9/]+) \{)"))) {
                 ok("Context = " + c.context + " { Subtract = " + std::string(m[1]) + " }");
                 EXPECT_TRUE(wired(devsimState(), c)) << third;
             }
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "aaln/0");
         }},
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
        // Errors in the middle of a transaction, wildcard-response commands
        // and a line taken out of service.
        {"a failing middle command or an unknown middle context stops the transaction",
         [&] {
             for (const std::string middle :
                  {"Context = - { Modify = aaln/9 }", "Context = 4000000 { Modify = aaln/0 }"}) {
                 const std::string reply =
                     lower(send("Context = $ { Add = aaln/0 }, " + middle + ", Context = $ { Add = aaln/1 }"));
                 EXPECT_EQ(zntest::occurrences(reply, "error = "), 1u) << reply;
                 EXPECT_TRUE(std::regex_search(reply, std::regex(R"(modify = aaln/9 \{\\n(\\t)+error = 430)")) ||
                             std::regex_search(reply, std::regex(R"(context = 4000000 \{\\n(\\t)+error = 411)")))
                     << reply;
                 EXPECT_EQ(reply.find("aaln/1"), std::string::npos) << reply;
                 std::smatch m;
                 ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(context = ([0-9]+) \{\\n(\\t)+add = aaln/0)")))
                     << reply;
                 // The third action never ran: aaln/1 is in the null context
                 // and no context came after the first.
                 ok("Context = - { AuditValue = aaln/1 { Audit { } } }");
                 const std::string next = std::to_string(std::stoul(m[1]) + 1);
                 const std::string none = lower(send("Context = " + next + " { AuditValue = * { Audit { } } }"));
                 EXPECT_NE(none.find("411"), std::string::npos) << none;
                 ok("Context = " + std::string(m[1]) + " { Subtract = * }");
                 gone(Call{m[1], "", "", 0}, "aaln/0");
             }
         }},
        {"W-Modify and W-Subtract do their work with one reply each",
         [&] {
             const std::string armed = raw("Context = - { W-Modify = aaln/* { Events = 131 { al/of } } }");
             EXPECT_EQ(armed.find("error"), std::string::npos) << armed;
             EXPECT_EQ(zntest::occurrences(armed, "modify = "), 1u) << armed;
             const std::string lines = ok("Context = - { AuditValue = aaln/* { Audit { Events } } }");
             EXPECT_EQ(zntest::occurrences(lines, "events = 131"), 2u) << lines;
             const Call c = call("aaln/0");
             const std::string subtracted = raw("Context = " + c.context + " { W-Subtract = * }");
             EXPECT_EQ(subtracted.find("error"), std::string::npos) << subtracted;
             EXPECT_EQ(zntest::occurrences(subtracted, "subtract = "), 1u) << subtracted;
             gone(c, "aaln/0");
         }},
        {"a line forced out of service and restarted says so in its audits",
         [&] {
             const std::string audit = "Context = - { AuditValue = aaln/1 { Audit { Media } } }";
             ok("Context = - { ServiceChange = aaln/1 { Services { Method = Forced, Reason = 905 } } }");
             const std::string out = ok(audit);
             EXPECT_NE(out.find("servicestates = outofservice"), std::string::npos) << out;
             ok("Context = - { ServiceChange = aaln/1 { Services { Method = Restart, Reason = 900 } } }");
             const std::string in = ok(audit);
             EXPECT_NE(in.find("servicestates = inservice"), std::string::npos) << in;
             // Back in service, its off-hook is reported again.
             const std::vector<std::string> offHook = {"request\t", "Notify = aaln/1", "al/of"};
             const size_t before = mgc->waitLines(offHook, 0).size();
             ok("Context = - { Modify = aaln/1 { Events = 77 { al/of } } }");
             EXPECT_EQ(devsim("hook 1 off").rfind("ok", 0), 0u);
             EXPECT_EQ(mgc->waitLines(offHook, before + 1, 20000).size(), before + 1) << mgc->transcript();
             EXPECT_EQ(devsim("hook 1 on").rfind("ok", 0), 0u);
         }},
        {"an on-hook confirmed after the line left its call is not reported",
         [&] {
             const auto notified = [&](const std::string& observed, size_t count) {
                 return mgc->waitLines({"request\t", "Notify = aaln/0", "ObservedEvents = " + observed + " {"}, count,
                                       20000)
                     .size();
             };
             ok("Context = - { Modify = aaln/0 { Events = 301 { al/of } } }");
             EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
             ASSERT_EQ(notified("301", 1), 1u) << mgc->transcript();
             std::smatch m;
             const std::string added = ok("Context = $ { Add = aaln/0 { Events = 302 { al/on } } }");
             ASSERT_TRUE(std::regex_search(added, m, std::regex(R"(context = ([0-9]+))"))) << added;
             // The controller ends the call as the subscriber hangs up; the
             // gateway confirms the on-hook only after the flash window
             // (900 ms), when the line is back in the null context.
             EXPECT_EQ(devsim("hook 0 on").rfind("ok", 0), 0u);
             ok("Context = " + std::string(m[1]) + " { Subtract = aaln/0 }");
             std::this_thread::sleep_for(std::chrono::seconds(2));
             ok("Context = - { Modify = aaln/0 { Events = 303 { al/of } } }");
             EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
             ASSERT_EQ(notified("303", 1), 1u) << mgc->transcript();
             EXPECT_EQ(notified("0", 0), 0u) << "a Notify nobody asked for:\n" << mgc->transcript();
             // The line ends on hook, reported under the events that ask.
             ok("Context = - { Modify = aaln/0 { Events = 304 { al/on } } }");
             EXPECT_EQ(devsim("hook 0 on").rfind("ok", 0), 0u);
             ASSERT_EQ(notified("304", 1), 1u) << mgc->transcript();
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
