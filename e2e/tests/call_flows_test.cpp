// Call flows as a controller drives them every day, one table of them run
// on one gateway in order: wildcards on the lines, a call whose line has a
// Media descriptor torn down in each order, two RTP terminations in one
// context, a third termination in a call, a line moved between calls with
// and without a Media descriptor, a signal list of two tones, ten
// overlapping calls, Adds past the gateway's capacity, errors in the middle
// of a transaction, wildcard-response commands, a line taken out of
// service, hook changes of a line after its call, Remotes the gateway
// cannot send to, a move of the gateway's own address with a call up, caller
// ID withheld in any case, Remotes that refuse a stream beside their audio,
// two lines in one context, actions of context properties alone, an address
// move while the controller holds its answer, and `strict` on the hook
// events against the line's own hook state.
// Each flow is checked by the replies, by audits and by the state of the
// simulated media processor; each ends with nothing left in a context or in
// the media processor, which the next flow relies on (it adds the same line
// again).

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

#include "e2e/tests/unit_fixture.h"
#include "platform/mipc/mipcclient.h"
#include "platform/pfbytes.h"
#include "testing/external_tools.h"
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

// Remote bodies the gateway cannot send to: a rejected stream, an IPv6
// address; and the usable one of kRtpMedia.
const std::string kRejectedRemote = "\\nv=0\\nc=IN IP4 127.0.74.9\\nm=audio 0 RTP/AVP 0\\n";
const std::string kIpv6Remote = "\\nv=0\\nc=IN IP6 ::1\\nm=audio 45010 RTP/AVP 0\\n";
const std::string kUsableRemote = "\\nv=0\\nc=IN IP4 127.0.0.3\\nm=audio 7000 RTP/AVP 0\\n";

// kRtpMedia with another Remote body.
std::string rtpMediaTo(const std::string& remote)
{
    const std::string opening = "Remote { ";
    const size_t begin = kRtpMedia.find(opening) + opening.size();
    return kRtpMedia.substr(0, begin) + remote + kRtpMedia.substr(kRtpMedia.find('}', begin));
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

    // Whether the two phone lines, and nothing else, share a bridge, and
    // nothing was refused.
    static ::testing::AssertionResult linesTogether(const DevsimState& s)
    {
        const int bridge = s.lines.count(0) != 0 ? s.lines.at(0).bridge : -1;
        std::vector<int> members = bridge >= 0 ? s.bridges.at(bridge) : std::vector<int>{};
        std::sort(members.begin(), members.end());
        if (members != std::vector<int>{0, 1} || !s.refused.empty()) {
            return ::testing::AssertionFailure() << "lines 0 and 1 are not alone together in a bridge:\n" << s.text;
        }
        return ::testing::AssertionSuccess();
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
        ASSERT_EQ(mgc->waitLines({"request\t", "aaln/1", "g/sc", "cg/bt"}, 1, zntest::kAnswerMs).size(), 1u) << mgc->transcript();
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

    // Whether no IP line sends where nothing listens (port 0, 0.0.0.0) and
    // nothing was refused.
    static ::testing::AssertionResult sendsNowhereUnusable(const DevsimState& s)
    {
        for (const DevsimState::Line& line : s.ipLines()) {
            const std::string& remote = line.fields.at("remote");
            if (remote.rfind("0.0.0.0:", 0) == 0 || remote.substr(remote.rfind(':')) == ":0") {
                return ::testing::AssertionFailure() << "IP line " << line.id << " sends to " << remote << ":\n"
                                                     << s.text;
            }
        }
        if (!s.refused.empty()) {
            return ::testing::AssertionFailure() << "refused:\n" << s.text;
        }
        return ::testing::AssertionSuccess();
    }

    // The WAN address moves to address: the configuration file names it,
    // then the WAN-change indication (request 9, address flag) says so.
    void moveGatewayTo(const std::string& address)
    {
        std::ifstream in(dir + "/velcor.xml");
        std::stringstream text;
        text << in.rdbuf();
        std::string config = text.str();
        const std::regex host("<host_addr>[^<]*</host_addr>");
        ASSERT_TRUE(std::regex_search(config, host)) << config;
        std::ofstream(dir + "/velcor.xml")
            << std::regex_replace(config, host, "<host_addr>" + address + "</host_addr>");
        MipcClient client{};
        ASSERT_EQ(mipc_client_open(&client, "tavrin"), 0);
        const uint8_t indication[8] = {2, 0, 0, 0, 1, 0, 0, 0};
        EXPECT_EQ(mipc_client_send(&client, 9, indication, sizeof indication), 0);
        mipc_client_close(&client);
    }

    // The gateway moves back to its home address after a move away: the
    // controller forgets it there first, so it comes back as the
    // controller's latest gateway, announces itself and takes a call again.
    void moveHome(const std::string& home)
    {
        mgc->command("disconnect\t[" + home + "]:2944");
        // Forgotten before the gateway speaks from there again, or its
        // ServiceChange would meet the old connection and give no new one.
        ASSERT_FALSE(mgc->waitLine(std::vector<std::string>{"disconnect\t", "by_command"}).empty()) << mgc->transcript();
        moveGatewayTo(home);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_FALSE(mgc->waitLine({"connect\t", "[" + home + "]:2944"}, 30000).empty()) << mgc->transcript();
        ASSERT_FALSE(mgc->waitLine(std::vector<std::string>{"replied\t", "ServiceChange = root"}, 30000).empty())
            << mgc->transcript();
        const Call back = call("aaln/1");
        ok("Context = " + back.context + " { Subtract = * }");
        gone(back, "aaln/1");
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
    ASSERT_NO_FATAL_FAILURE(start(3));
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
             // Back in service, the line on hook is reported so at once (the
             // state found, as strict is absent), then its off-hook, and its
             // on-hook, which the next flow waits for.
             const std::vector<std::string> offHook = {"request\t", "Notify = aaln/1", "al/of"};
             const std::vector<std::string> onHook = {"request\t", "Notify = aaln/1", "ObservedEvents = 77 {", "al/on"};
             const size_t before = mgc->waitLines(offHook, 0).size();
             ok("Context = - { Modify = aaln/1 { Events = 77 { al/of, al/on } } }");
             const std::vector<std::string> state = mgc->waitLines(onHook, 1, zntest::kAnswerMs);
             ASSERT_EQ(state.size(), 1u) << mgc->transcript();
             EXPECT_NE(lower(state[0]).find("init"), std::string::npos) << state[0];
             EXPECT_EQ(devsim("hook 1 off").rfind("ok", 0), 0u);
             EXPECT_EQ(mgc->waitLines(offHook, before + 1, zntest::kAnswerMs).size(), before + 1)
                 << mgc->transcript();
             EXPECT_EQ(devsim("hook 1 on").rfind("ok", 0), 0u);
             const std::vector<std::string> on = mgc->waitLines(onHook, 2, zntest::kAnswerMs);
             ASSERT_EQ(on.size(), 2u) << mgc->transcript();
             EXPECT_EQ(lower(on[1]).find("init"), std::string::npos) << on[1];
         }},
        {"a line taken out of service in a call leaves its bridge until it is back in service",
         [&] {
             // Each way out of service and back: the line's TerminationState,
             // and a Forced ServiceChange then a Restart.
             const std::vector<std::tuple<std::string, std::string, std::string>> ways = {
                 {"aaln/0", "Modify = aaln/0 { Media { TerminationState { ServiceStates = OutOfService } } }",
                  "Modify = aaln/0 { Media { TerminationState { ServiceStates = InService } } }"},
                 {"aaln/1", "ServiceChange = aaln/1 { Services { Method = Forced, Reason = 905 } }",
                  "ServiceChange = aaln/1 { Services { Method = Restart, Reason = 900 } }"},
             };
             for (const auto& [line, out, in] : ways) {
                 SCOPED_TRACE(out);
                 const Call c = call(line);
                 Call alone = c;
                 alone.phone = -1;
                 // The media processor's commands on the line during the one
                 // command that takes it out: it leaves the bridge, and is
                 // neither joined again nor closed and opened again.
                 devsim("clear");
                 ok("Context = " + c.context + " { " + out + " }");
                 std::vector<std::string> churn;
                 std::istringstream rows(devsim("mmp-commands"));
                 for (std::string row; std::getline(rows, row);) {
                     std::smatch m;
                     if (std::regex_search(row, m, std::regex("^code=(5|6|8|16) .*line=" +
                                                              std::to_string(c.phone) + "( |$)"))) {
                         churn.push_back(m[1]);
                     }
                 }
                 EXPECT_TRUE(std::find(churn.begin(), churn.end(), "6") == churn.end() &&
                             std::find(churn.begin(), churn.end(), "8") == churn.end())
                     << "codes " << ::testing::PrintToString(churn);
                 DevsimState s = devsimState();
                 EXPECT_LT(s.lines.count(c.phone) != 0 ? s.lines.at(c.phone).bridge : -1, 0)
                     << line << " is still in a bridge:\n" << s.text;
                 EXPECT_TRUE(wired(s, alone));
                 const std::string audit = ok("Context = " + c.context + " { AuditValue = " + line + " { Audit { Media } } }");
                 EXPECT_NE(audit.find("servicestates = outofservice"), std::string::npos) << audit;
                 // A topology change does not join it while it is out.
                 ok("Context = " + c.context + " { Topology { " + line + ", " + c.rtp + ", bothway } }");
                 s = devsimState();
                 EXPECT_LT(s.lines.count(c.phone) != 0 ? s.lines.at(c.phone).bridge : -1, 0)
                     << line << " joined while out of service:\n" << s.text;
                 // Back in service it speaks in the call again.
                 ok("Context = " + c.context + " { " + in + " }");
                 EXPECT_TRUE(wired(devsimState(), c));
                 ok("Context = " + c.context + " { Subtract = * }");
                 gone(c, line);
             }
         }},
        {"a line back in the null context is heard under RequestID 0: the on-hook after its call, the next off-hook",
         [&] {
             const auto notified = [&](const std::string& observed, const std::string& event, size_t count) {
                 return mgc->waitLines({"request\t", "Notify = aaln/0", "ObservedEvents = " + observed + " {", event},
                                       count, zntest::kAnswerMs)
                     .size();
             };
             ok("Context = - { Modify = aaln/0 { Events = 301 { al/of } } }");
             EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
             ASSERT_EQ(notified("301", "al/of", 1), 1u) << mgc->transcript();
             std::smatch m;
             const std::string added = ok("Context = $ { Add = aaln/0 { Events = 302 { al/on } } }");
             ASSERT_TRUE(std::regex_search(added, m, std::regex(R"(context = ([0-9]+))"))) << added;
             const size_t onBefore = notified("0", "al/on", 0);
             const size_t offBefore = notified("0", "al/of", 0);
             // The controller ends the call; the line comes back listening
             // for every hook change (al/*) under RequestID 0.
             ok("Context = " + std::string(m[1]) + " { Subtract = aaln/0 }");
             const std::string events = ok("Context = - { AuditValue = aaln/0 { Audit { Events } } }");
             EXPECT_TRUE(std::regex_search(events, std::regex(R"(events = 0 \{[^}]*al/\*)"))) << events;
             // The subscriber hangs up after the call and picks up again; the
             // controller asked for nothing since, and hears both.
             EXPECT_EQ(devsim("hook 0 on").rfind("ok", 0), 0u);
             EXPECT_EQ(notified("0", "al/on", onBefore + 1), onBefore + 1) << mgc->transcript();
             EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
             EXPECT_EQ(notified("0", "al/of", offBefore + 1), offBefore + 1) << mgc->transcript();
             EXPECT_EQ(notified("302", "al/", 0), 0u) << "reported under the events of the call:\n"
                                                       << mgc->transcript();
             // The line ends on hook, heard the same way.
             EXPECT_EQ(devsim("hook 0 on").rfind("ok", 0), 0u);
             EXPECT_EQ(notified("0", "al/on", onBefore + 2), onBefore + 2) << mgc->transcript();
         }},
        // Remotes the gateway cannot send to, and a move of its own address
        // with a call up, which ends where it began.
        {"a Remote with port 0 is answered and opens no media",
         [&] {
             const std::string reply = ok("Context = $ { Add = $ { " + rtpMediaTo(kRejectedRemote) + " } }");
             EXPECT_NE(reply.find("m=audio"), std::string::npos) << "no Local answer: " << reply;
             std::smatch m;
             ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) << reply;
             const DevsimState s = devsimState();
             EXPECT_TRUE(s.ipLines().empty()) << s.text;
             EXPECT_TRUE(sendsNowhereUnusable(s));
             const Call c{m[1], "", "", -1};
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "");
         }},
        {"an IPv6 Remote is refused with an error and opens nothing",
         [&] {
             const std::string reply = lower(send("Context = $ { Add = $ { " + rtpMediaTo(kIpv6Remote) + " } }"));
             EXPECT_NE(reply.find("error = 500"), std::string::npos) << reply;
             EXPECT_TRUE(devsimState().idle());
             std::smatch m;
             if (std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
                 gone(Call{m[1], "", "", -1}, "");
             }
         }},
        {"a Remote changed mid-call: IPv6 leaves the call as it was, port 0 closes its IP line",
         [&] {
             const Call c = call("aaln/0");
             const std::string modify = "Context = " + c.context + " { Modify = " + c.rtp + " { Media { Stream = 1 { ";
             const std::string refused = lower(send(modify + "Remote { " + kIpv6Remote + " } } } } }"));
             EXPECT_NE(refused.find("error = 500"), std::string::npos) << refused;
             EXPECT_TRUE(wired(devsimState(), c)) << "after the IPv6 Remote";
             ok(modify + "Remote { " + kRejectedRemote + " } } } } }");
             const DevsimState s = devsimState();
             EXPECT_LT(ipLineOf(s, c).id, 0) << s.text;
             EXPECT_TRUE(sendsNowhereUnusable(s));
             // A usable Remote brings the media back.
             ok(modify + "Remote { " + kUsableRemote + " } } } } }");
             EXPECT_TRUE(wired(devsimState(), c)) << "after a usable Remote again";
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "aaln/0");
         }},
        {"the gateway's address moves with a call up: it announces itself there first, the call is kept",
         [&] {
             const Call c = call("aaln/0");
             const std::string home = gatewayIp;
             const std::string away = zntest::loopbackAddress("127.0.6.200");
             moveGatewayTo(away);
             ASSERT_FALSE(HasFatalFailure());
             ASSERT_FALSE(mgc->waitLine({"connect\t", "[" + away + "]:2944"}, 30000).empty()) << mgc->transcript();
             ASSERT_FALSE(mgc->waitLine(std::vector<std::string>{"replied\t", "ServiceChange = root"}, 30000).empty())
                 << mgc->transcript();
             // The controller audits and clears the call at the new address.
             const std::string audit =
                 ok("Context = " + c.context + " { AuditValue = " + c.rtp + " { Audit { Media } } }");
             EXPECT_NE(audit.find("m=audio 7000"), std::string::npos) << audit;
             EXPECT_TRUE(wired(devsimState(), c)) << "after the move";
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "aaln/0");

             // Every message names the address it left from, and the first
             // from the new address is the ServiceChange on ROOT.
             std::vector<std::string> peers;
             const auto all = datagrams(&peers);
             const std::regex header(R"(^\s*(?:MEGACO|!)/1\s+\[([0-9.]+)\]:([0-9]+))");
             bool firstAway = true;
             for (size_t i = 0; i < all.size(); ++i) {
                 if (all[i].first != "in") {
                     continue;
                 }
                 std::smatch m;
                 ASSERT_TRUE(std::regex_search(all[i].second, m, header)) << all[i].second;
                 EXPECT_EQ(std::string(m[1]) + ":" + std::string(m[2]), peers[i]) << all[i].second;
                 if (firstAway && peers[i].rfind(away + ":", 0) == 0) {
                     firstAway = false;
                     const std::string text = lower(all[i].second);
                     EXPECT_TRUE(std::regex_search(text, std::regex(R"(servicechange\s*=\s*root)"))) << all[i].second;
                     EXPECT_EQ(text.find("notify"), std::string::npos) << all[i].second;
                 }
             }
             EXPECT_FALSE(firstAway) << "nothing came from " << away;

             // And back home, where the rows after this one expect it.
             moveHome(home);
         }},
        // A move of the gateway's address while the controller holds its
        // answer to the announcement.
        {"the gateway's address moves while the controller holds its answer: calls, events and commands go on",
         [&] {
             const std::string home = gatewayIp;
             const std::string away = zntest::loopbackAddress("127.0.6.201");
             ok("Context = - { Modify = aaln/0 { Events = 4561 { al/of } } }");
             EXPECT_EQ(devsim("hook 0 off").rfind("ok", 0), 0u);
             ASSERT_EQ(mgc->waitLines({"request\t", "Notify = aaln/0", "ObservedEvents = 4561 {"}, 1, zntest::kAnswerMs).size(), 1u)
                 << mgc->transcript();
             const Call c = call("aaln/0");
             ok("Context = " + c.context + " { Modify = aaln/0 { Events = 4562 { al/on } } }");
             mgc->command("policy\tservicechange\tignore");
             ASSERT_FALSE(mgc->waitLine({"policy\t", "servicechange", "ignore"}).empty()) << mgc->transcript();
             moveGatewayTo(away);
             ASSERT_FALSE(HasFatalFailure());
             const std::string connected = mgc->waitLine({"connect\t", "[" + away + "]:2944"}, 30000);
             ASSERT_FALSE(connected.empty()) << mgc->transcript();
             const std::string from = connected.substr(connected.rfind('\t') + 1);
             ASSERT_FALSE(mgc->waitLine({"ignored\t" + from + "\t"}, 30000).empty()) << mgc->transcript();

             // Unanswered, the announcement holds nothing up: the controller's
             // command is carried out (not refused with 505), the call keeps
             // its media, and the subscriber's on-hook is reported.
             const std::string audit =
                 ok("Context = " + c.context + " { AuditValue = " + c.rtp + " { Audit { Media } } }");
             EXPECT_NE(audit.find("m=audio 7000"), std::string::npos) << audit;
             EXPECT_TRUE(wired(devsimState(), c)) << "while the announcement is unanswered";
             EXPECT_EQ(devsim("hook 0 on").rfind("ok", 0), 0u);
             EXPECT_EQ(mgc->waitLines({"request\t" + from + "\t", "Notify = aaln/0", "ObservedEvents = 4562 {", "al/on"},
                                      1, zntest::kAnswerMs)
                           .size(),
                       1u)
                 << mgc->transcript();
             EXPECT_TRUE(mgc->lines("replied\t" + from + "\t", "ServiceChange = root").empty())
                 << "the announcement was answered before the line and the command were seen to:\n"
                 << mgc->transcript();

             // The controller answers the next copy at last; the gateway never
             // failed over.
             mgc->command("policy\tservicechange\taccept");
             ASSERT_FALSE(mgc->waitLine({"replied\t" + from + "\t", "ServiceChange = root"}, 30000).empty())
                 << mgc->transcript();
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "aaln/0");
             EXPECT_TRUE(mgc->lines("request\t" + from + "\t", "909").empty()) << mgc->transcript();

             moveHome(home);
         }},
        // Caller-ID privacy in whatever case the controller writes it, and
        // Remotes that refuse one stream beside their audio.
        {"a withheld number reaches the line in no case of its privacy value",
         [&] {
             // "5551234" as the media processor's caller-ID record holds it.
             const std::string number = "35353531323334";
             for (const std::string privacy : {"Private", "private", "PRIVATE", "pRiVaTe"}) {
                 EXPECT_EQ(devsim("clear").rfind("ok", 0), 0u);
                 const std::string reply =
                     raw("Context = - { Modify = aaln/1 { Signals { andisp/dwa { c=5551234, r=" + privacy + " } } } }");
                 EXPECT_NE(reply.find("modify = aaln/1"), std::string::npos) << privacy << ": " << reply;
                 EXPECT_EQ(reply.find("error"), std::string::npos) << privacy << ": " << reply;
                 const std::string sent = devsim("mmp-commands");
                 EXPECT_EQ(sent.find("code=9 "), std::string::npos) << privacy << " sent caller ID:\n" << sent;
                 EXPECT_EQ(sent.find(number), std::string::npos) << privacy << ":\n" << sent;
             }
             // The same signal with the number not withheld puts it on the
             // line: the check above looks where it would be.
             EXPECT_EQ(devsim("clear").rfind("ok", 0), 0u);
             const std::string shown = raw("Context = - { Modify = aaln/1 { Signals { andisp/dwa { c=5551234 } } } }");
             EXPECT_EQ(shown.find("error"), std::string::npos) << shown;
             // The display goes on after the reply: the record comes after a
             // ring and two pauses.
             const std::regex record("code=9 line=1 .*" + number);
             std::string sent = devsim("mmp-commands");
             for (zntest::Deadline deadline(zntest::kAnswerMs); !std::regex_search(sent, record) && deadline.nextWaitMs() > 0;) {
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                 sent = devsim("mmp-commands");
             }
             EXPECT_TRUE(std::regex_search(sent, record)) << sent;
         }},
        {"a Remote that refuses its first stream opens the call's IP line to its audio",
         [&] {
             for (const std::string refused : {"m=image 0 udptl t38", "m=video 0 RTP/AVP 31"}) {
                 SCOPED_TRACE(refused);
                 const std::string remote = "\\nv=0\\nc=IN IP4 127.0.0.3\\n" + refused + "\\nm=audio 7000 RTP/AVP 0\\n";
                 const std::string reply = ok("Context = $ { Add = aaln/0 { " + kLineMedia + " }, Add = $ { " +
                                              rtpMediaTo(remote) + " } }");
                 Call c = added(reply);
                 std::smatch m;
                 ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(local \{[^}]*m=audio ([0-9]+))"))) << reply;
                 c.port = m[1];
                 c.phone = 0;
                 // The line hears the far end's audio port; the controller
                 // still finds the Remote as it gave it.
                 EXPECT_TRUE(wired(devsimState(), c));
                 const std::string audit =
                     ok("Context = " + c.context + " { AuditValue = " + c.rtp + " { Audit { Media } } }");
                 EXPECT_NE(audit.find(lower(refused)), std::string::npos) << audit;
                 EXPECT_NE(audit.find("m=audio 7000"), std::string::npos) << audit;
                 ok("Context = " + c.context + " { Subtract = * }");
                 gone(c, "aaln/0");
             }
         }},
        {"a Remote whose streams are all refused opens nothing; refused beside audio mid-call brings the media",
         [&] {
             const auto remote = [](const std::string& streams) { return "\\nv=0\\nc=IN IP4 127.0.0.3" + streams; };
             const std::string reply =
                 ok("Context = $ { Add = aaln/0 { " + kLineMedia + " }, Add = $ { " +
                    rtpMediaTo(remote("\\nm=image 0 udptl t38\\nm=audio 0 RTP/AVP 0\\n")) + " } }");
             Call c = added(reply);
             std::smatch m;
             ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(local \{[^}]*m=audio ([0-9]+))"))) << reply;
             c.port = m[1];
             c.phone = 0;
             DevsimState s = devsimState();
             EXPECT_TRUE(s.ipLines().empty()) << s.text;
             EXPECT_TRUE(sendsNowhereUnusable(s));
             const std::string modify = "Context = " + c.context + " { Modify = " + c.rtp + " { Media { Stream = 1 { ";
             ok(modify + "Remote { " + remote("\\nm=video 0 RTP/AVP 31\\nm=audio 7000 RTP/AVP 0\\n") + " } } } } }");
             EXPECT_TRUE(wired(devsimState(), c)) << "after the refused video beside the audio";
             ok(modify + "Remote { " + remote("\\nm=video 0 RTP/AVP 31\\nm=audio 0 RTP/AVP 0\\n") + " } } } } }");
             s = devsimState();
             EXPECT_LT(ipLineOf(s, c).id, 0) << s.text;
             EXPECT_TRUE(sendsNowhereUnusable(s));
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "aaln/0");
         }},
        // Two lines in one context, and an action of context properties
        // alone.
        {"two lines in one context speak in one bridge; isolate, Move and Subtract separate them",
         [&] {
             for (const std::string& media : {std::string(), " { " + kLineMedia + " }"}) {
                 SCOPED_TRACE("line media: " + media);
                 const std::string reply = ok("Context = $ { Add = aaln/0" + media + ", Add = aaln/1" + media + " }");
                 std::smatch m;
                 ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) << reply;
                 const Call pair{m[1], "", "", 0};
                 EXPECT_TRUE(linesTogether(devsimState()));
                 ok("Context = " + pair.context + " { Topology { aaln/0, aaln/1, Isolate } }");
                 EXPECT_TRUE(devsimState().idle()) << "isolated";
                 ok("Context = " + pair.context + " { Topology { aaln/1, aaln/0, Bothway } }");
                 EXPECT_TRUE(linesTogether(devsimState())) << "both ways again";
                 // aaln/1 goes to a call of its own, and comes back.
                 Call far = call("");
                 ok("Context = " + far.context + " { Move = aaln/1" + media + " }");
                 far.phone = 1;
                 DevsimState s = devsimState();
                 EXPECT_TRUE(wired(s, far)) << "moved to the call";
                 EXPECT_LT(s.lines.count(0) != 0 ? s.lines.at(0).bridge : -1, 0) << s.text;
                 ok("Context = " + pair.context + " { Move = aaln/1" + media + " }");
                 far.phone = -1;
                 s = devsimState();
                 EXPECT_TRUE(linesTogether(s)) << "moved back";
                 EXPECT_TRUE(wired(s, far)) << "the call goes on alone";
                 const std::string held = ok("Context = " + pair.context + " { AuditValue = * { Audit { } } }");
                 EXPECT_NE(held.find("aaln/0"), std::string::npos) << held;
                 EXPECT_NE(held.find("aaln/1"), std::string::npos) << held;
                 ok("Context = " + far.context + " { Subtract = * }");
                 ok("Context = " + pair.context + " { Subtract = aaln/1 }");
                 EXPECT_TRUE(devsimState().idle()) << "aaln/1 subtracted";
                 ok("Context = " + pair.context + " { Subtract = * }");
                 gone(pair, "aaln/0");
                 gone(far, "aaln/1");
             }
         }},
        {"a line in a call does not join the other line, nor a call two lines: 510 and nothing changed",
         [&] {
             const Call c = call("aaln/0");
             DevsimState before = devsimState();
             const std::string added = lower(send("Context = " + c.context + " { Add = aaln/1 }"));
             EXPECT_NE(added.find("error = 510"), std::string::npos) << added;
             EXPECT_EQ(devsimState().text, before.text) << added;
             ok("Context = - { AuditValue = aaln/1 { Audit { } } }");
             const std::string lone = ok("Context = $ { Add = aaln/1 }");
             std::smatch m;
             ASSERT_TRUE(std::regex_search(lone, m, std::regex(R"(context = ([0-9]+))"))) << lone;
             const Call pair{m[1], "", "", 1};
             const std::string moved = lower(send("Context = " + c.context + " { Move = aaln/1 }"));
             EXPECT_NE(moved.find("error = 510"), std::string::npos) << moved;
             EXPECT_EQ(devsimState().text, before.text) << moved;
             const std::string kept = ok("Context = " + pair.context + " { AuditValue = * { Audit { } } }");
             EXPECT_NE(kept.find("aaln/1"), std::string::npos) << kept;
             const std::string call = ok("Context = " + c.context + " { AuditValue = * { Audit { } } }");
             EXPECT_EQ(call.find("aaln/1"), std::string::npos) << call;
             EXPECT_TRUE(wired(devsimState(), c));
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "aaln/0");
             // The two lines together take no RTP termination.
             ok("Context = " + pair.context + " { Add = aaln/0 }");
             before = devsimState();
             ASSERT_TRUE(linesTogether(before));
             const std::string rtp = lower(send("Context = " + pair.context + " { Add = $ { " + kRtpMedia + " } }"));
             EXPECT_NE(rtp.find("error = 510"), std::string::npos) << rtp;
             EXPECT_EQ(devsimState().text, before.text) << rtp;
             ok("Context = " + pair.context + " { Subtract = * }");
             gone(pair, "aaln/1");
         }},
        {"an action of context properties alone is answered with them, which the controller reads",
         [&] {
             const Call c = call("aaln/0");
             const DevsimState before = devsimState();
             const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
                 {"Priority = 5", {"priority = 5"}},
                 {"Emergency", {"emergency"}},
                 {"Priority = 3, Emergency", {"priority = 3", "emergency"}},
             };
             for (const auto& [properties, answered] : cases) {
                 const std::string reply = ok("Context = " + c.context + " { " + properties + " }");
                 // The action's reply holds the properties and nothing else.
                 std::smatch m;
                 ASSERT_TRUE(std::regex_search(reply, m, std::regex("context = " + c.context + R"( \{([^{}]*)\})")))
                     << properties << ": " << reply;
                 const std::string body = m[1];
                 for (const std::string& property : answered) {
                     EXPECT_NE(body.find(property), std::string::npos) << properties << ": " << reply;
                 }
                 EXPECT_FALSE(std::regex_search(body, std::regex("add|modify|move|subtract|audit")))
                     << properties << ": " << reply;
             }
             EXPECT_EQ(devsimState().text, before.text) << "the properties change no media";
             const std::string unknown = lower(send("Context = 4000000 { Priority = 5 }"));
             EXPECT_NE(unknown.find("error = 411"), std::string::npos) << unknown;
             // A context to choose would hold nothing: refused, none made.
             const std::string chosen = lower(send("Context = $ { Priority = 5 }"));
             EXPECT_NE(chosen.find("error = 421"), std::string::npos) << chosen;
             EXPECT_EQ(devsimState().text, before.text) << chosen;
             // The gateway's own replies, as they left it, pass the
             // independent decoder.
             std::vector<std::string> replies;
             for (const auto& [direction, text] : datagrams()) {
                 if (direction == "in" && (text.find("Priority") != std::string::npos ||
                                           text.find("Emergency") != std::string::npos ||
                                           text.find("PR=") != std::string::npos)) {
                     replies.push_back(text);
                 }
             }
             EXPECT_EQ(replies.size(), 3u);
             if (h248CheckMissing().empty()) {
                 const H248CheckVerdict verdict = h248Check(replies);
                 EXPECT_EQ(verdict.status, 0) << verdict.report;
                 EXPECT_EQ(verdict.ok, replies.size()) << verdict.report;
             }
             ok("Context = " + c.context + " { Subtract = * }");
             gone(c, "aaln/0");
         }},
        // The hook-state check of al/of and al/on ("strict") judged by the
        // line's own hook state.
        {"strict on al/of and al/on against the line's hook state: state, failWrong, exact",
         [&] {
             // The Notify lines of aaln/1 under a request id holding the
             // event; with count 0 those so far.
             const auto notifies = [&](int id, const std::string& event, size_t count) {
                 return mgc->waitLines(
                     {"request\t", "Notify = aaln/1", "ObservedEvents = " + std::to_string(id) + " {", event}, count,
                     zntest::kAnswerMs);
             };
             // Line 1's hook as the gateway reads it (request 0: result,
             // registered, hook, usable); -1 when it does not answer.
             const auto gatewayOffHook = [&] {
                 MipcClient client{};
                 if (mipc_client_open(&client, "tavrin") != 0) {
                     return -1;
                 }
                 const uint8_t request[4] = {1, 0, 0, 0};
                 uint8_t reply[16] = {};
                 uint32_t length = 0;
                 const int rc = mipc_client_call(&client, 0, request, sizeof request, reply, sizeof reply, &length, zntest::kAnswerMs);
                 mipc_client_close(&client);
                 return rc == 0 && length == sizeof reply ? (pfLoadU32(reply + 8) != 0 ? 1 : 0) : -1;
             };
             // The subscriber moves the hook; the change is heard under the
             // events of request id `heard`.
             const auto hook = [&](bool off, int heard) {
                 const std::string event = off ? "al/of" : "al/on";
                 const size_t before = notifies(heard, event, 0).size();
                 EXPECT_EQ(devsim(std::string("hook 1 ") + (off ? "off" : "on")).rfind("ok", 0), 0u);
                 EXPECT_EQ(notifies(heard, event, before + 1).size(), before + 1) << mgc->transcript();
             };
             int id = 600;
             for (const bool off : {true, false}) {
                 for (const std::string event : {"of", "on"}) {
                     for (const std::string strict : {"state", "failWrong", "exact"}) {
                         SCOPED_TRACE(std::string(off ? "off hook, al/" : "on hook, al/") + event + " strict=" + strict);
                         // The line is put where the case wants it, every
                         // change heard (al/*) under events of their own.
                         const int previous = ++id;
                         ok("Context = - { Modify = aaln/1 { Events = " + std::to_string(previous) + " { al/* } } }");
                         if (gatewayOffHook() != (off ? 1 : 0)) {
                             hook(off, previous);
                         }
                         ASSERT_EQ(gatewayOffHook(), off ? 1 : 0);
                         const int requested = ++id;
                         const std::string other = event == "of" ? "on" : "of";
                         const bool already = (event == "of") == off;
                         const std::string reply = lower(send(
                             "Context = - { Modify = aaln/1 { Events = " + std::to_string(requested) + " { al/" + event +
                             " { strict = " + strict + " }, al/" + other + " } } }"));
                         if (already && strict == "failWrong") {
                             // Refused, and nothing of it installed: the line
                             // keeps the events it had and its next change
                             // is heard under them.
                             EXPECT_NE(reply.find("error = 540"), std::string::npos) << reply;
                             const std::string audit = ok("Context = - { AuditValue = aaln/1 { Audit { Events } } }");
                             EXPECT_NE(audit.find("events = " + std::to_string(previous) + " {"), std::string::npos)
                                 << audit;
                             hook(!off, previous);
                             EXPECT_TRUE(notifies(requested, "al/", 0).empty()) << mgc->transcript();
                             continue;
                         }
                         EXPECT_NE(reply.find("reply = "), std::string::npos) << reply;
                         EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
                         if (already && strict == "state") {
                             // Reported at once, marked as the state found.
                             const std::vector<std::string> now = notifies(requested, "al/" + event, 1);
                             ASSERT_EQ(now.size(), 1u) << mgc->transcript();
                             EXPECT_NE(lower(now[0]).find("init"), std::string::npos) << now[0];
                             EXPECT_EQ(gatewayOffHook(), off ? 1 : 0);
                             continue;
                         }
                         // Nothing until the line changes: for exact out
                         // and back, otherwise into the event's state. The
                         // first report of the event is that change's.
                         if (already) {
                             hook(!off, requested);
                         }
                         hook(event == "of", requested);
                         const std::vector<std::string> reports = notifies(requested, "al/" + event, 0);
                         ASSERT_EQ(reports.size(), 1u) << mgc->transcript();
                         EXPECT_EQ(lower(reports[0]).find("init"), std::string::npos) << reports[0];
                         EXPECT_EQ(gatewayOffHook(), event == "of" ? 1 : 0);
                     }
                 }
             }
             // The line ends on hook.
             const int last = ++id;
             ok("Context = - { Modify = aaln/1 { Events = " + std::to_string(last) + " { al/* } } }");
             if (gatewayOffHook() != 0) {
                 hook(false, last);
             }
             EXPECT_EQ(gatewayOffHook(), 0);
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

namespace {

// Refused Events descriptors (in the command, and embedded ones at the event
// that installs them), and actions of context properties alone on the null
// context and on every context, as a controller sees them.
TEST_F(CallFlows, RefusedEventsAndPropertiesOnlyActions)
{
    ASSERT_NO_FATAL_FAILURE(start(3));
    ASSERT_FALSE(HasFatalFailure());
    const auto raw = [&](const std::string& actions) {
        const std::string tag = "t" + std::to_string(++tags);
        mgc->command("sendraw\t" + tag + "\tlast\t" + actions);
        return lower(mgc->waitLine("reply\t" + tag + "\t", 30000));
    };
    const auto notifies = [&](const std::string& what, size_t count, int ms) {
        return mgc->waitLines({"request\t", "Notify = aaln/1", what}, count, ms).size();
    };

    // An off-hook the controller asked for and heard once.
    ok("Context = - { Modify = aaln/1 { Events = 701 { al/of } } }");
    EXPECT_EQ(devsim("hook 1 off").rfind("ok", 0), 0u);
    ASSERT_EQ(notifies("ObservedEvents = 701 {", 1, zntest::kAnswerMs), 1u) << mgc->transcript();
    // A descriptor refused for its second event reports nothing: the
    // controller was told it failed, and the line has not changed.
    const std::string refused = raw("Context = - { Modify = aaln/1 { Events = 702 { al/of, al/zz } } }");
    EXPECT_NE(refused.find("error"), std::string::npos) << refused;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(notifies("ObservedEvents = 701 {", 0, 0), 1u) << "a second off-hook under 701:\n" << mgc->transcript();
    EXPECT_EQ(notifies("ObservedEvents = 702 {", 0, 0), 0u) << mgc->transcript();

    // A descriptor refused for its digit map installs nothing either: the
    // on-hook is not reported under the refused request id.
    const std::string noMap =
        lower(send("Context = - { Modify = aaln/1 { Events = 703 { al/on, dd/ce { DigitMap = nosuchmap } } } }"));
    EXPECT_NE(noMap.find("error"), std::string::npos) << noMap;
    EXPECT_EQ(devsim("hook 1 on").rfind("ok", 0), 0u);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(notifies("ObservedEvents = 703 {", 0, 0), 0u) << "reported under a refused request id:\n"
                                                              << mgc->transcript();

    // Actions without a command: each answered with something a decoder
    // reads, never "Reply = N { }".
    const Call c = call("aaln/0");
    for (const std::string& action :
         {std::string("Context = - { Priority = 5 }"), std::string("Context = * { Priority = 5 }")}) {
        const std::string reply = raw(action);
        EXPECT_FALSE(reply.empty()) << action << ": no reply\n" << mgc->transcript();
        EXPECT_FALSE(std::regex_search(reply, std::regex(R"(reply = [0-9]+ \{(\\n|\\t|\s)*\})"))) << action << ": " << reply;
    }
    std::vector<std::string> replies;
    for (const auto& [direction, text] : datagrams()) {
        if (direction == "in" && text.find("Reply") != std::string::npos && text.find("Notify") == std::string::npos) {
            replies.push_back(text);
        }
    }
    if (h248CheckMissing().empty()) {
        const H248CheckVerdict verdict = h248Check(replies);
        EXPECT_EQ(verdict.ok, replies.size()) << verdict.report;
    }
    ok("Context = " + c.context + " { Subtract = * }");
    gone(c, "aaln/0");

    // An embedded Events descriptor refused at the off-hook that installs
    // it: the off-hook is reported, then the error in a Notify that repeats
    // the off-hook under its RequestID, as the controller's log has the
    // datagram. The line keeps listening for what it had. (The controller's
    // decoder takes a Notify with an observed event or an error, not both:
    // it answers this one with a syntax error, so it comes last here.) That
    // Notify leaves alone every time, so the refusal takes nothing else with
    // it: the controller reads the off-hook's Notify from the first datagram
    // that carries it, and no reply or acknowledgement is lost with it.
    ok("Context = - { Modify = aaln/1 { Events = 1712 { al/of { Embed { Events = 1713 { al/zz } } } } } }");
    EXPECT_EQ(devsim("hook 1 off").rfind("ok", 0), 0u);
    const std::vector<std::string> offHook =
        mgc->waitLines({"request\t", "Notify = aaln/1", "ObservedEvents = 1712 {"}, 1, zntest::kAnswerMs);
    ASSERT_EQ(offHook.size(), 1u) << mgc->transcript();
    const std::regex withError(
        R"((Notify|N)\s*=\s*aaln/1\s*\{\s*(ObservedEvents|OE)\s*=\s*1712\s*\{[^{}]*al/of[^{}]*\}\s*,\s*(Error|ER)\s*=\s*512\b)");
    std::smatch id;
    ASSERT_TRUE(std::regex_search(offHook[0], id, std::regex("^request\t[0-9]+\t([0-9]+)\t"))) << offHook[0];
    const std::regex offHookNotify("(^|[^A-Za-z])(Transaction|T)\\s*=\\s*" + id[1].str() + "\\s*\\{");
    // The datagrams from the gateway that match, once there are count of
    // them (fewer at the bound).
    const auto fromGateway = [&](const std::regex& what, size_t count) {
        std::vector<std::string> found;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             found.size() < count && std::chrono::steady_clock::now() < deadline;) {
            found.clear();
            for (const auto& [direction, text] : datagrams()) {
                if (direction == "in" && std::regex_search(text, what)) {
                    found.push_back(text);
                }
            }
            if (found.size() < count) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return found;
    };
    const std::vector<std::string> offHookDatagrams = fromGateway(offHookNotify, 1);
    ASSERT_FALSE(offHookDatagrams.empty()) << mgc->transcript();
    ASSERT_EQ(h248CheckMissing(), "");
    const H248CheckVerdict firstRead = h248Check({offHookDatagrams[0]});
    EXPECT_EQ(firstRead.ok, 1u) << "the controller cannot read the first datagram of the off-hook:\n"
                                << offHookDatagrams[0] << "\n" << firstRead.report;
    const std::string events = ok("Context = - { AuditValue = aaln/1 { Audit { Events } } }");
    EXPECT_NE(events.find("events = 1712 {"), std::string::npos) << events;
    EXPECT_NE(events.find("al/of"), std::string::npos) << events;
    // The Notify with the error, sent and sent again.
    const std::vector<std::string> reported = fromGateway(withError, 2);
    EXPECT_GE(reported.size(), 2u) << "no Notify of the off-hook with error 512, or never sent again:\n"
                                   << mgc->transcript();
    // A transaction's head, or acknowledgements.
    const std::regex head(
        R"((^|[^A-Za-z])(Transaction|T|Reply|P|Pending|PN)\s*=\s*[0-9]+|TransactionResponseAck|\bK\s*\{)");
    for (const std::string& text : reported) {
        EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), head), std::sregex_iterator()), 1)
            << "the Notify with the error shares its datagram:\n" << text;
    }
    EXPECT_EQ(devsim("hook 1 on").rfind("ok", 0), 0u);
}

// A phone off hook before the gateway starts: the line chip reads it so and
// reports no change. The controller finds the line off hook: failWrong on
// al/of is refused, al/of reports the state at once, and the hang-up is the
// first change it hears, once.
TEST_F(CallFlows, APhoneOffHookSinceBeforeTheStart)
{
    setenv("PLATFORM_DEVSIM_OFF_HOOK", "0", 1);
    ASSERT_NO_FATAL_FAILURE(start(4));
    unsetenv("PLATFORM_DEVSIM_OFF_HOOK");
    ASSERT_FALSE(HasFatalFailure());
    const auto notifies = [&](int id, const std::string& event, size_t count, int ms) {
        return mgc->waitLines({"request\t", "Notify = aaln/0", "ObservedEvents = " + std::to_string(id) + " {", event},
                              count, ms);
    };
    const std::string refused =
        lower(send("Context = - { Modify = aaln/0 { Events = 801 { al/of { strict = failWrong } } } }"));
    EXPECT_NE(refused.find("error = 540"), std::string::npos) << refused;

    ok("Context = - { Modify = aaln/0 { Events = 802 { al/of, al/on { strict = failWrong } } } }");
    const std::vector<std::string> state = notifies(802, "al/of", 1, zntest::kAnswerMs);
    ASSERT_EQ(state.size(), 1u) << mgc->transcript();
    EXPECT_NE(lower(state[0]).find("init"), std::string::npos) << state[0];

    EXPECT_EQ(devsim("hook 0 on").rfind("ok", 0), 0u);
    const std::vector<std::string> on = notifies(802, "al/on", 1, zntest::kAnswerMs);
    ASSERT_EQ(on.size(), 1u) << mgc->transcript();
    EXPECT_EQ(lower(on[0]).find("init"), std::string::npos) << on[0];
    EXPECT_EQ(notifies(801, "al/", 0, 0).size(), 0u) << mgc->transcript();
    EXPECT_EQ(notifies(802, "al/of", 0, 0).size(), 1u) << mgc->transcript();
}

// The subscriber hangs up and the controller puts the line in a call at
// once, within the flash window: the on-hook confirmed after that leaves the
// line in the call's media, as does the next off-hook, and the call's end
// leaves nothing. Once with an RTP termination, once with the other line.
// The window is widened so that the Add lands inside it on a loaded machine
// too; that the line was not closed before the Add tells that it did.
TEST_F(CallFlows, ALinePutInACallWithinTheFlashWindowStaysInItThroughTheOnHook)
{
    ASSERT_NO_FATAL_FAILURE(start(5, "<voip_advanced><fhook_max_time>2000</fhook_max_time></voip_advanced>\n"));
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        std::string name;
        int line;             // the line whose subscriber hangs up
        // What puts it in the call, {id} its events' request id. The line reads
        // off hook until its on-hook is confirmed: al/of is exact, so that only
        // the next off-hook is reported, not the state the Add finds.
        std::string actions;
        std::function<::testing::AssertionResult(const DevsimState&)> inCall;
    };
    const std::vector<Case> cases = {
        {"with an RTP termination", 1,
         "Add = aaln/1 { " + kLineMedia + ", Events = {id} { al/on, al/of { strict = exact } } }, Add = $ { " +
             kRtpMedia + " }",
         [](const DevsimState& s) { return s.callWired(1, kRemote); }},
        {"with the other line", 0, "Add = aaln/0 { Events = {id} { al/on, al/of { strict = exact } } }, Add = aaln/1",
         [](const DevsimState& s) { return linesTogether(s); }},
    };
    int id = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "aaln/" + std::to_string(c.line);
        const auto notifies = [&](int requestId, const std::string& event, size_t count) {
            const std::string observed = "ObservedEvents = " + std::to_string(requestId) + " {";
            return mgc->waitLines({"request\t", "Notify = " + name, observed, event}, count, zntest::kAnswerMs).size();
        };
        // Off hook first: the line is open in the media processor.
        const int before = ++id;
        ok("Context = - { Modify = " + name + " { Events = " + std::to_string(before) + " { al/of } } }");
        EXPECT_EQ(devsim("hook " + std::to_string(c.line) + " off").rfind("ok", 0), 0u);
        ASSERT_EQ(notifies(before, "al/of", 1), 1u) << mgc->transcript();

        const int requested = ++id;
        std::string actions = c.actions;
        actions.replace(actions.find("{id}"), 4, std::to_string(requested));
        EXPECT_EQ(devsim("clear").rfind("ok", 0), 0u);
        EXPECT_EQ(devsim("hook " + std::to_string(c.line) + " on").rfind("ok", 0), 0u);
        const std::string reply = ok("Context = $ { " + actions + " }");
        const std::string commands = devsim("mmp-commands");
        ASSERT_FALSE(std::regex_search(commands, std::regex("(^|\n)code=16 [^\n]*line=" + std::to_string(c.line) +
                                                           "( |\n|$)")))
            << "the on-hook was confirmed before the Add:\n" << commands;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) << reply;
        const std::string context = m[1];
        EXPECT_TRUE(c.inCall(devsimState())) << "after the Add";

        ASSERT_EQ(notifies(requested, "al/on", 1), 1u) << mgc->transcript();
        EXPECT_TRUE(c.inCall(devsimState())) << "after the on-hook";
        EXPECT_EQ(devsim("hook " + std::to_string(c.line) + " off").rfind("ok", 0), 0u);
        ASSERT_EQ(notifies(requested, "al/of", 1), 1u) << mgc->transcript();
        EXPECT_TRUE(c.inCall(devsimState())) << "after the off-hook";

        ok("Context = " + context + " { Subtract = * }");
        EXPECT_TRUE(devsimState().idle());
    }
}

// The subscriber flashes in a call and the controller then takes the line
// out of it, leaving the far end in its context: the line leaves the far
// end's bridge at once, is closed by the hang-up confirmed after that, and
// the next off-hook finds it in no call. The gateway times the flash from
// its own handling of the two hook changes, which a loaded machine may run
// back to back or seconds apart: the window begins at the on-hook and ends
// far past the test's gap, so that the flash is one there too.
TEST_F(CallFlows, ALineTakenOutOfACallAfterAFlashLeavesItsFarEnd)
{
    ASSERT_NO_FATAL_FAILURE(start(6, "<voip_advanced><fhook_min_time>0</fhook_min_time>"
                                     "<fhook_max_time>6000</fhook_max_time></voip_advanced>\n"));
    ASSERT_FALSE(HasFatalFailure());
    const auto notified = [&](int requestId, const std::string& event) {
        const std::string observed = "ObservedEvents = " + std::to_string(requestId) + " {";
        return mgc->waitLines({"request\t", "Notify = aaln/1", observed, event}, 1, zntest::kAnswerMs).size();
    };
    const auto inNoBridge = [](const DevsimState& s) -> ::testing::AssertionResult {
        if (s.lines.count(1) != 0 && s.lines.at(1).bridge >= 0) {
            return ::testing::AssertionFailure() << "line 1 is in bridge " << s.lines.at(1).bridge << ":\n" << s.text;
        }
        return ::testing::AssertionSuccess();
    };
    ok("Context = - { Modify = aaln/1 { Events = 950 { al/of } } }");
    EXPECT_EQ(devsim("hook 1 off").rfind("ok", 0), 0u);
    ASSERT_EQ(notified(950, "al/of"), 1u) << mgc->transcript();
    const Call c =
        added(ok("Context = $ { Add = aaln/1 { " + kLineMedia + ", Events = 951 { al/fl } }, Add = $ { " + kRtpMedia + " } }"));
    ASSERT_TRUE(devsimState().callWired(1, kRemote));
    EXPECT_EQ(devsim("hook 1 on").rfind("ok", 0), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a subscriber's flash
    EXPECT_EQ(devsim("hook 1 off").rfind("ok", 0), 0u);
    ASSERT_EQ(notified(951, "al/fl"), 1u) << mgc->transcript();

    ok("Context = " + c.context + " { Subtract = aaln/1 }");
    EXPECT_TRUE(inNoBridge(devsimState())) << "after the Subtract";
    ok("Context = - { Modify = aaln/1 { Events = 952 { al/on, al/of { strict = exact } } } }");
    EXPECT_EQ(devsim("hook 1 on").rfind("ok", 0), 0u);
    ASSERT_EQ(notified(952, "al/on"), 1u) << mgc->transcript();
    EXPECT_TRUE(inNoBridge(devsimState())) << "after the on-hook";
    EXPECT_EQ(devsim("hook 1 off").rfind("ok", 0), 0u);
    ASSERT_EQ(notified(952, "al/of"), 1u) << mgc->transcript();
    EXPECT_TRUE(inNoBridge(devsimState())) << "after the next off-hook";

    ok("Context = " + c.context + " { Subtract = * }");
    EXPECT_TRUE(devsimState().idle());
}

// A call to a line on hook that nobody answers: the controller rings the
// line in a context with an RTP termination and takes the call down before
// the subscriber lifts the phone, in each order. The line the call opened in
// the media processor is closed again: every open of a phone line goes
// through the one record its close reads.
TEST_F(CallFlows, AnUnansweredCallLeavesNoLineOpen)
{
    ASSERT_NO_FATAL_FAILURE(start(37));
    ASSERT_FALSE(HasFatalFailure());
    // The media processor's commands 8 (open) or 16 (close) for phone line 0
    // since the last clear.
    const auto forLine0 = [&](int code) {
        std::istringstream rows(devsim("mmp-commands"));
        int count = 0;
        for (std::string row; std::getline(rows, row);) {
            count += row.rfind("code=" + std::to_string(code) + " ", 0) == 0 && row.find(" line=0") != std::string::npos;
        }
        return count;
    };
    // {c} the call's context, {rtp} its RTP termination.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Subtract = *", {"Context = {c} { Subtract = * }"}},
        {"the line, then the RTP termination",
         {"Context = {c} { Subtract = aaln/0 }", "Context = {c} { Subtract = {rtp} }"}},
        {"the RTP termination, then the line",
         {"Context = {c} { Subtract = {rtp} }", "Context = {c} { Subtract = aaln/0 }"}},
    };
    for (const auto& [name, takeDown] : cases) {
        SCOPED_TRACE(name);
        ASSERT_EQ(devsim("clear").rfind("ok", 0), 0u);
        const Call c = added(ok("Context = $ { Add = aaln/0 { Signals { al/ri } }, Add = $ { " + kRtpMedia + " } }"));
        ASSERT_TRUE(devsimState().callWired(0, kRemote)) << "the call rings line 0 in its bridge";
        for (std::string step : takeDown) {
            step = std::regex_replace(step, std::regex(R"(\{c\})"), c.context);
            ok(std::regex_replace(step, std::regex(R"(\{rtp\})"), c.rtp));
        }
        const DevsimState after = devsimState();
        EXPECT_EQ(after.lines.count(0), 0u) << "line 0 left open:\n" << after.text;
        EXPECT_TRUE(after.idle());
        EXPECT_EQ(forLine0(16), forLine0(8)) << devsim("mmp-commands");
    }
}

} // namespace
