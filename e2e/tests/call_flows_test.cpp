// Call flows as a controller drives them every day, one table of them run
// on one gateway in order: wildcards on the lines, a call whose line has a
// Media descriptor torn down in each order, two RTP terminations in one
// context, ten overlapping calls, and Adds past the gateway's capacity.
// Each flow is checked by the replies, by audits and by what the media
// processor was told; each ends with nothing left in a context, which the
// next flow relies on (it adds the same line again).

#include <algorithm>
#include <functional>
#include <set>

#include "e2e/tests/unit_fixture.h"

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

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// One call as the controller knows it: its context, the RTP termination the
// gateway chose there and that termination's local RTP port.
struct Call {
    std::string context;
    std::string rtp;
    std::string port;
};

// What the media processor holds, from what it was told since the flow
// began. The simulator answers every id with 0 for now, so the ledger
// counts; the counts are read here alone.
struct Ledger {
    int bridgesCreated = 0;
    int bridgesDestroyed = 0;
    int ipLinesOpened = 0;
    int linesClosed = 0;
    int joins = 0;
};

class CallFlows : public UnitE2e {
protected:
    Ledger ledger()
    {
        std::map<int, int> c = mmpCounts();
        return {c[7], c[4], c[19], c[16], c[6]};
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
    // descriptor, and a chosen RTP termination with Local and Remote.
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
        EXPECT_FALSE(c.context.empty() || c.rtp.empty() || c.port.empty()) << reply;
        return c;
    }

    // The context is gone and the line is back in the null context.
    void gone(const Call& c, const std::string& line)
    {
        const std::string audit = lower(send("Context = " + c.context + " { AuditValue = * { Audit { } } }"));
        EXPECT_NE(audit.find("411"), std::string::npos) << "context " << c.context << " is left: " << audit;
        if (!line.empty()) {
            ok("Context = - { AuditValue = " + line + " { Audit { } } }");
        }
    }

    // A line call torn down by the given Subtracts ({rtp} and {line}
    // stand for the two names): no error, the call's statistics in the
    // RTP termination's Subtract, nothing left behind.
    void tearDownCall(const std::string& subtracts)
    {
        devsim("clear");
        const Call c = call("aaln/0");
        std::string actions = subtracts;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{rtp}", c.rtp}, {"{line}", "aaln/0"}}) {
            for (size_t at = actions.find(key); at != std::string::npos; at = actions.find(key)) {
                actions.replace(at, key.size(), value);
            }
        }
        const std::string reply = ok("Context = " + c.context + " { " + actions + " }");
        // The RTP termination's Subtract, up to the next command's.
        const size_t begin = reply.find("subtract = " + c.rtp);
        ASSERT_NE(begin, std::string::npos) << reply;
        const std::string rtpReply = reply.substr(begin, reply.find("subtract = ", begin + 1) - begin);
        for (const char* statistic : {"nt/dur", "rtp/ps", "rtp/pr", "rtp/pl"}) {
            EXPECT_NE(rtpReply.find(statistic), std::string::npos) << statistic << " missing: " << reply;
        }
        gone(c, "aaln/0");
        const Ledger l = ledger();
        EXPECT_EQ(l.bridgesCreated, 1);
        EXPECT_EQ(l.bridgesDestroyed, 1);
        EXPECT_EQ(l.ipLinesOpened, 1);
        EXPECT_GE(l.linesClosed, l.ipLinesOpened) << "the IP line is closed";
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
             EXPECT_EQ(occurrences(lines, "al/of"), 2u) << lines;
             EXPECT_EQ(occurrences(lines, "events = 61"), 2u) << lines;
             const std::string root = ok("Context = - { AuditValue = ROOT { Audit { Events } } }");
             EXPECT_EQ(root.find("al/of"), std::string::npos) << root;
         }},
        {"line with Media, RTP termination subtracted first",
         [&] { tearDownCall("Subtract = {rtp}, Subtract = {line}"); }},
        {"line with Media, line subtracted first", [&] { tearDownCall("Subtract = {line}, Subtract = {rtp}"); }},
        {"line with Media, Subtract = *", [&] { tearDownCall("Subtract = *"); }},
        {"two RTP terminations in one context",
         [&] {
             devsim("clear");
             const std::string reply =
                 ok("Context = $ { Add = $ { " + kLineMedia + " }, Add = $ { " + kLineMedia + " } }");
             std::smatch m;
             ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) << reply;
             const Call c{m[1], "", ""};
             EXPECT_EQ(ledger().joins, 0) << "nothing is connected";
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "");
             const Ledger l = ledger();
             EXPECT_EQ(l.bridgesCreated, 2);
             EXPECT_EQ(l.bridgesDestroyed, 2);
         }},
        {"ten overlapping calls keep distinct names, ports and media",
         [&] {
             devsim("clear");
             const Call first = call("aaln/0");
             std::vector<Call> others;
             int ended = 0;
             for (int i = 1; i < 10; ++i) {
                 const Call next = call("");
                 std::set<std::string> names{first.rtp};
                 std::set<std::string> ports{first.port};
                 for (const Call& o : others) {
                     names.insert(o.rtp);
                     ports.insert(o.port);
                 }
                 EXPECT_EQ(names.count(next.rtp), 0u) << "call " << i << " got a live name: " << next.rtp;
                 EXPECT_EQ(ports.count(next.port), 0u) << "call " << i << " got a live port: " << next.port;
                 others.push_back(next);
                 if (others.size() == 2) {
                     ok("Context = " + others.front().context + " { Subtract = * }");
                     others.erase(others.begin());
                     ++ended;
                     // The first call keeps its termination, its Remote and
                     // its bridge.
                     const std::string kept = ok("Context = " + first.context + " { AuditValue = " + first.rtp +
                                                 " { Audit { Media } } }");
                     EXPECT_NE(kept.find("m=audio 7000"), std::string::npos) << kept;
                     EXPECT_EQ(ledger().bridgesDestroyed, ended);
                 }
             }
             for (const Call& c : others) {
                 ok("Context = " + c.context + " { Subtract = * }");
             }
             ok("Context = " + first.context + " { Subtract = aaln/0, Subtract = " + first.rtp + " }");
             gone(first, "aaln/0");
             const Ledger l = ledger();
             EXPECT_EQ(l.bridgesCreated, 10);
             EXPECT_EQ(l.bridgesDestroyed, 10);
         }},
        {"Add past the gateway's capacity gets 510 and creates nothing",
         [&] {
             const std::string root = ok("Context = - { AuditValue = ROOT { Audit { Media } } }");
             std::smatch m;
             ASSERT_TRUE(std::regex_search(root, m, std::regex(R"(maxnumberofcontexts\s*=\s*([0-9]+))"))) << root;
             EXPECT_EQ(m[1], "6") << "two lines and four calls";
             devsim("clear");
             std::vector<Call> calls;
             for (int i = 0; i < 4; ++i) {
                 calls.push_back(call(""));
             }
             const std::string full = lower(send("Context = $ { Add = $ { " + kRtpMedia + " } }"));
             EXPECT_NE(full.find("510"), std::string::npos) << full;
             EXPECT_NE(full.find("insufficient resources"), std::string::npos) << full;
             EXPECT_EQ(ledger().bridgesCreated, 4);
             for (const Call& c : calls) {
                 ok("Context = " + c.context + " { Subtract = * }");
             }
             // Room again, for as many as before.
             const Call again = call("aaln/1");
             ok("Context = " + again.context + " { Subtract = * }");
             gone(again, "aaln/1");
             const Ledger l = ledger();
             EXPECT_EQ(l.bridgesCreated, 5);
             EXPECT_EQ(l.bridgesDestroyed, 5);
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
