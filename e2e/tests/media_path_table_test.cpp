// The media path of a call read whole, as one table: for each way a stream
// is set (an Add with the Local and the Remote at once, the Remote in a
// later Modify, a new far end, a new codec from the Remote or from the
// Local alone, telephone-event at a dynamic number, a packet time, each
// mode, a refused offer or Modify, a Move, the Subtract of either
// termination and of both), what the controller is answered (the error, the
// payloads of the Local answer, an audit of the stream) and what the media
// processor runs: the IP line's far end, codec, send and receive payloads,
// packet time, RFC 2833 payloads and direction, and the bridges with the
// phone lines. Each row sets up a call of its own and ends with nothing
// left; the rows run in groups, each group shared out among a few tests of
// a gateway each.

#include <algorithm>
#include <regex>

#include "e2e/tests/media_text.h"
#include "e2e/tests/unit_fixture.h"

namespace {

using namespace media_text;

const std::string kLineMedia = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";

// A call of aaln/0: the line and a chosen RTP termination in a new context.
std::string call(const std::vector<std::string>& rtpParts)
{
    return "Context = $ { Add = aaln/0 { " + kLineMedia + " }, Add = $ { " + stream(rtpParts) + " } }";
}

// A Remote of several alternatives (session descriptions), each "FORMATS"
// at its own port of the far end.
std::string alternatives(const std::vector<std::pair<std::string, std::string>>& formatsAndPorts)
{
    std::string text = "Remote { ";
    for (const auto& [formats, port] : formatsAndPorts) {
        text += body(kFarEndAddress, port, formats);
    }
    return text + "}";
}

std::string modify(const std::vector<std::string>& parts)
{
    return "Context = {c} { Modify = {rtp} { " + stream(parts) + " } }";
}

// A Modify of the stream with one more descriptor after its Media.
std::string modifyWith(const std::vector<std::string>& parts, const std::string& descriptor)
{
    return "Context = {c} { Modify = {rtp} { " + stream(parts) + ", " + descriptor + " } }";
}

// One row. Every step but the last must be answered without an error; the
// last is the one the row reads. {c} and {c2} stand for the contexts the
// row's Adds of `$` created, in order, {rtp} for the RTP termination chosen.
struct Row {
    std::string name;
    std::vector<std::string> steps;
    // What the controller is answered: the error code ("" none, "*" any),
    // the payloads of the Local answer's m= line ("-" no Local answered),
    // and text the stream's audit afterwards holds ("" not audited).
    std::string error;
    std::string answer;
    std::string audit;
    // What the media processor runs (MediaPathTable::runs).
    std::string media;
    // Whether the last step is run again with each media processor command
    // it sends refused in turn, one at a time: refused, it must leave what
    // the media processor runs and the stream's audit as they were; taken,
    // it must run what the row says.
    bool everyStep = false;
};

// The IP line in its usual setting: PCMU (codec 2), payload 0 both ways,
// 20 ms, telephone-event at 101 both ways, both directions.
const std::string kPcmu = "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=3";
const std::string kPcma = "127.0.0.3:7000 codec=1 pt=8/8 ptime=20 jit=120 ev=101/101 dir=3";

std::vector<Row> settingRows()
{
    return {
        {"an Add with the Local chosen by the gateway and the Remote at once",
         {call({mode("SendReceive"), local("0"), remote("0")})}, "", "0", "", kPcmu + " | {line0 ip}"},
        {"an Add offering 0 8 to a far end preferring 8 0: the offer's order wins, both ends run it",
         {call({local("0 8"), remote("8 0")})}, "", "0", "", kPcmu + " | {line0 ip}"},
        {"an Add offering 8 0 to a far end preferring 0 8",
         {call({local("8 0"), remote("0 8")})}, "", "8", "", kPcma + " | {line0 ip}"},
        {"a far end led by a codec the unit does not enable shares the one it does",
         {call({local("18 0"), remote("18 0")})}, "", "0", "", kPcmu + " | {line0 ip}"},
        {"the Remote in a later Modify", {call({local("0")}), modify({remote("0")})}, "", "-", "",
         kPcmu + " | {line0 ip}", true},
        {"a new far end", {call({local("0"), remote("0")}), modify({remote("0", {}, "7100")})}, "", "-",
         "m=audio 7100", "127.0.0.3:7100 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=3 | {line0 ip}", true},
        {"a new codec from the Remote: the IP line and the Local answer move to it together",
         {call({local("0 8"), remote("0 8")}), modify({remote("8")})}, "", "8", "", kPcma + " | {line0 ip}", true},
        {"a new codec from the Local alone", {call({local("0 8"), remote("0 8")}), modify({local("8")})}, "", "8", "",
         kPcma + " | {line0 ip}", true},
        {"telephone-event at a dynamic number both ways",
         {call({local("0 96", kEvent96), remote("0 96", kEvent96)})}, "", "0 96", "",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 jit=120 ev=96/96 dir=3 | {line0 ip}"},
        {"the packet time the far end asks for", {call({local("0"), remote("0", {"ptime:30"})})}, "", "0", "",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=30 jit=120 ev=101/101 dir=3 | {line0 ip}"},
        {"a Remote of alternatives answered from the second, the first sharing no codec with the Local",
         {call({local("0"), alternatives({{"8", "7000"}, {"0", "7100"}})})}, "", "0", "m=audio 7100",
         "127.0.0.3:7100 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=3 | {line0 ip}"},
        {"a Remote of alternatives in a later Modify answered from the third, the only one with the answered codec",
         {call({local("0")}), modify({alternatives({{"8", "7000"}, {"18 101", "7100"}, {"8 0", "7200"}})})}, "", "-",
         "m=audio 7200", "127.0.0.3:7200 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=3 | {line0 ip}", true},
        {"a Remote of alternatives with no Local: the first with a codec the unit enables",
         {call({alternatives({{"18", "7000"}, {"8", "7100"}})})}, "", "-", "",
         "127.0.0.3:7100 codec=1 pt=8/8 ptime=20 jit=120 ev=101/101 dir=3 | {line0 ip}"},
        {"a Remote of alternatives none of which shares a codec is refused",
         {call({local("0")}), modify({alternatives({{"8", "7000"}, {"18", "7100"}})})}, "500", "-", "", "| {line0}"},
        {"an offer of nothing the unit can take is refused and opens nothing",
         {"Context = $ { Add = $ { " + stream({local("97", {"rtpmap:97 iLBC/8000"})}) + " } }"}, "*", "-", "", ""},
        {"a refused Modify changes nothing",
         {call({local("0"), remote("0")}), modify({remote("97", {"rtpmap:97 iLBC/8000"})})}, "*", "-",
         "m=audio 7000 rtp/avp 0", kPcmu + " | {line0 ip}"},
    };
}

// A Modify whose Media would move the call, refused for an event or a
// signal the RTP termination does not know: the call as it was.
std::vector<Row> refusedAfterMediaRows(const std::string& setUp)
{
    struct Change {
        const char* name;
        std::string part;
        const char* audit;
    };
    const Change changes[] = {{"a new far end", remote("0", {}, "7100"), "m=audio 7000"},
                              {"send-only", mode("SendOnly"), "mode = sendreceive"},
                              {"inactive", mode("Inactive"), "mode = sendreceive"}};
    const std::pair<std::string, std::string> refusals[] = {{"Events = 1 { zz/zz }", "512"},
                                                            {"Signals { zz/zz }", "513"}};
    std::vector<Row> rows;
    for (const Change& change : changes) {
        for (const auto& [descriptor, code] : refusals) {
            rows.push_back({std::string(change.name) + " refused for its " + descriptor.substr(0, descriptor.find(' ')) +
                                " leaves the call as it was",
                            {setUp, modifyWith({change.part}, descriptor)}, code, "-", change.audit,
                            kPcmu + " | {line0 ip}"});
        }
    }
    return rows;
}

std::vector<Row> modeRows()
{
    const std::string setUp = call({mode("SendReceive"), local("0"), remote("0")});
    std::vector<Row> rows = {
        {"inactive", {setUp, modify({mode("Inactive")})}, "", "-", "mode = inactive", kPcmu + " | {line0}", true},
        {"send-only", {setUp, modify({mode("SendOnly")})}, "", "-", "mode = sendonly",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=1 | {line0 ip}", true},
        {"receive-only", {setUp, modify({mode("ReceiveOnly")})}, "", "-", "mode = receiveonly",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=2 | {line0 ip}"},
        {"loopback is refused, the call as it was", {setUp, modify({mode("Loopback")})}, "449", "-",
         "mode = sendreceive", kPcmu + " | {line0 ip}"},
        {"back to send-receive", {setUp, modify({mode("Inactive")}), modify({mode("SendReceive")})}, "", "-",
         "mode = sendreceive", kPcmu + " | {line0 ip}", true},
        {"a new far end for an inactive call",
         {call({mode("Inactive"), local("0"), remote("0")}), modify({remote("0", {}, "7100")})}, "", "-",
         "m=audio 7100", "127.0.0.3:7100 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=3 | {line0}", true},
        {"inactive before the Remote", {call({mode("Inactive"), local("0")}), modify({remote("0")})}, "", "-",
         "mode = inactive", kPcmu + " | {line0}", true},
    };
    const std::vector<Row> refused = refusedAfterMediaRows(setUp);
    rows.insert(rows.end(), refused.begin(), refused.end());
    return rows;
}

// The controller's network jitter, set once, on every IP line the call opens
// afterwards, whatever opens it; a new one where the request gives it.
std::vector<Row> jitterRows()
{
    const std::string jitter = "LocalControl { Mode = SendReceive, nt/jit = 80 }";
    const std::string setUp = call({jitter, local("0 8"), remote("0 8")});
    const std::string pcmu80 = "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 jit=80 ev=101/101 dir=3";
    return {
        {"set with the call", {setUp}, "", "0", "nt/jit=80", pcmu80 + " | {line0 ip}"},
        {"the first IP line, opened by a later Remote", {call({jitter, local("0")}), modify({remote("0")})}, "", "-",
         "", pcmu80 + " | {line0 ip}", true},
        {"a new far end", {setUp, modify({remote("0", {}, "7100")})}, "", "-", "",
         "127.0.0.3:7100 codec=2 pt=0/0 ptime=20 jit=80 ev=101/101 dir=3 | {line0 ip}", true},
        {"a codec the Remote moves", {setUp, modify({remote("8")})}, "", "8", "",
         "127.0.0.3:7000 codec=1 pt=8/8 ptime=20 jit=80 ev=101/101 dir=3 | {line0 ip}"},
        {"a codec the Local moves", {setUp, modify({local("8")})}, "", "8", "",
         "127.0.0.3:7000 codec=1 pt=8/8 ptime=20 jit=80 ev=101/101 dir=3 | {line0 ip}"},
        {"a new direction", {setUp, modify({mode("SendOnly")})}, "", "-", "",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 jit=80 ev=101/101 dir=1 | {line0 ip}", true},
        {"a Move to the other line's context",
         {setUp, "Context = $ { Add = aaln/1 { " + kLineMedia + " } }", "Context = {c2} { Move = {rtp} }"}, "", "-",
         "", pcmu80 + " | {line1 ip}"},
        {"a new jitter with a new far end",
         {setUp, modify({"LocalControl { nt/jit = 60 }", remote("0", {}, "7100")})}, "", "-", "nt/jit=60",
         "127.0.0.3:7100 codec=2 pt=0/0 ptime=20 jit=60 ev=101/101 dir=3 | {line0 ip}", true},
        {"a new jitter alone", {setUp, modify({"LocalControl { nt/jit = 60 }"})}, "", "-", "nt/jit=60",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 jit=60 ev=101/101 dir=3 | {line0 ip}", true},
        {"a refused Modify with a new jitter keeps the old one",
         {setUp, modify({"LocalControl { nt/jit = 60 }", remote("97", {"rtpmap:97 iLBC/8000"})})}, "*", "-",
         "nt/jit=80", pcmu80 + " | {line0 ip}"},
    };
}

std::vector<Row> leavingRows()
{
    const std::string setUp = call({mode("SendReceive"), local("0"), remote("0")});
    return {
        {"a Move of the RTP termination to the other line's context",
         {setUp, "Context = $ { Add = aaln/1 { " + kLineMedia + " } }", "Context = {c2} { Move = {rtp} }"}, "", "-",
         "", kPcmu + " | {line1 ip}"},
        {"the Subtract of the line", {setUp, "Context = {c} { Subtract = aaln/0 }"}, "", "-", "",
         kPcmu + " | {ip}"},
        {"the Subtract of the RTP termination", {setUp, "Context = {c} { Subtract = {rtp} }"}, "", "-", "", ""},
        {"Subtract = *", {setUp, "Context = {c} { Subtract = * }"}, "", "-", "", ""},
    };
}

// A Move of the RTP termination within its context, with the action's
// topology of the line and the RTP termination: a topology step refused
// after the Move's Media held puts the Media back, and a topology the
// action alone sets is answered with the refusal of its step.
std::vector<Row> topologyRows()
{
    const std::string setUp = call({mode("SendReceive"), local("0"), remote("0")});
    const std::string isolate = "Context = {c} { Topology { aaln/0, {rtp}, Isolate } }";
    auto moveInPlace = [](const std::string& direction, const std::vector<std::string>& parts) {
        return "Context = {c} { Topology { aaln/0, {rtp}, " + direction + " }, Move = {rtp} { " + stream(parts) +
               " } }";
    };
    const std::string sendOnly = "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=1";
    return {
        {"a Move within the context to send-only that joins the isolated line again",
         {setUp, isolate, moveInPlace("Bothway", {mode("SendOnly")})}, "", "-", "mode = sendonly",
         sendOnly + " | {line0 ip}"},
        {"a Move within the context to send-only that isolates the line",
         {setUp, moveInPlace("Isolate", {mode("SendOnly")})}, "", "-", "mode = sendonly", sendOnly + " | {ip}", true},
        {"a Move within the context to a new far end that isolates the line",
         {setUp, moveInPlace("Isolate", {remote("0", {}, "7100")})}, "", "-", "m=audio 7100",
         "127.0.0.3:7100 codec=2 pt=0/0 ptime=20 jit=120 ev=101/101 dir=3 | {ip}", true},
        {"the line isolated by the action's topology alone", {setUp, isolate}, "", "-", "", kPcmu + " | {ip}", true},
    };
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A group's rows are shared out in turn among `parts` tests, each with a
// gateway of its own on the loopback addresses of unit + its part, so that
// they run at once.
struct Group {
    const char* name;
    int unit;
    std::vector<Row> (*rows)();
    int parts;
};

struct Part {
    Group group;
    int part;
};

void PrintTo(const Part& p, std::ostream* out)
{
    *out << p.group.name << " " << p.part + 1 << " of " << p.group.parts;
}

std::vector<Part> parts(const std::vector<Group>& groups)
{
    std::vector<Part> out;
    for (const Group& g : groups) {
        for (int part = 0; part < g.parts; ++part) {
            out.push_back({g, part});
        }
    }
    return out;
}

class MediaPathTable : public UnitE2e, public ::testing::WithParamInterface<Part> {
protected:
    // What the media processor runs, as the table writes it: each IP line
    // ("FAR-END codec=N pt=SEND/RECEIVE ptime=N jit=N ev=RECEIVE/SEND dir=N"), then
    // "|" and each bridge with its members by id ("{line0 ip}"), by id; "" when no
    // line but the phone lines is open and no bridge is left. A refusal is
    // written as one.
    static std::string runs(const DevsimState& s)
    {
        std::string out;
        for (const DevsimState::Line& ip : s.ipLines()) {
            auto f = [&](const char* key) {
                auto it = ip.fields.find(key);
                return it != ip.fields.end() ? it->second : std::string("?");
            };
            out += (out.empty() ? "" : "; ") + f("remote") + " codec=" + f("codec") + " pt=" + f("tx_pt") + "/" +
                   f("rx_pt") + " ptime=" + f("ptime") + " jit=" + f("jit") + " ev=" + f("ev_rx_pt") + "/" + f("ev_tx_pt") + " dir=" +
                   f("dir");
        }
        if (!s.bridges.empty()) {
            out += out.empty() ? "|" : " |";
        }
        for (const auto& [id, members] : s.bridges) {
            std::vector<std::string> names;
            for (int m : members) {
                names.push_back(s.lines.at(m).kind == "phone" ? "line" + std::to_string(m) : s.lines.at(m).kind);
            }
            std::string text;
            for (const std::string& n : names) {
                text += (text.empty() ? "" : " ") + n;
            }
            out += " {" + text + "}";
        }
        for (const std::string& refused : s.refused) {
            out += " refused " + refused;
        }
        return out;
    }

    // The payloads of the Local answered in a reply; "-" for none.
    static std::string answered(const std::string& reply)
    {
        std::smatch m;
        if (!std::regex_search(reply, m, std::regex(R"(local \{[^}]*?m=audio [0-9]+ rtp/avp ([0-9 ]+?)\s*\\)"))) {
            return "-";
        }
        return m[1];
    }

    std::string substitute(std::string actions, const std::map<std::string, std::string>& names)
    {
        for (const auto& [key, value] : names) {
            for (size_t at = actions.find(key); at != std::string::npos; at = actions.find(key)) {
                actions.replace(at, key.size(), value);
            }
        }
        return actions;
    }

    // Sends the row's steps from `from` up to the last but `spare`; false
    // when one but the last was not answered without an error. *reply is
    // the last reply.
    bool sendSteps(const Row& row, size_t from, size_t spare, std::map<std::string, std::string>* names,
                   std::string* last = nullptr)
    {
        bool ok = true;
        std::string reply;
        for (size_t i = from; i + spare < row.steps.size(); ++i) {
            const std::string actions = substitute(row.steps[i], *names);
            reply = lower(send(actions));
            EXPECT_NE(reply.find("reply = "), std::string::npos) << actions << "\n" << reply;
            const bool refused = reply.find("error = ") != std::string::npos;
            if (i + 1 < row.steps.size()) {
                EXPECT_FALSE(refused) << actions << "\n" << reply;
            }
            ok = ok && reply.find("reply = ") != std::string::npos && (i + 1 == row.steps.size() || !refused);
            std::smatch m;
            // A context is taken down afterwards even when its Add failed
            // in part.
            if (actions.rfind("Context = $", 0) == 0 &&
                std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
                (*names)[names->count("{c}") == 0 ? "{c}" : "{c2}"] = m[1];
            }
            if (!refused && std::regex_search(reply, m, std::regex(R"(add = ((?!aaln)[a-z0-9/]+) \{)"))) {
                (*names)["{rtp}"] = m[1];
            }
        }
        if (last != nullptr) {
            *last = reply;
        }
        return ok;
    }

    // How many media processor commands an answer to "mmp-commands" lists:
    // one line for "ok", one for each command sent.
    static size_t sentIn(const std::string& commands)
    {
        const auto lines = static_cast<size_t>(std::count(commands.begin(), commands.end(), '\n'));
        return lines > 0 ? lines - 1 : 0;
    }

    // The stream's audit without its transaction's number; "" when the row
    // names no RTP termination.
    std::string audit(const std::map<std::string, std::string>& names)
    {
        if (names.count("{rtp}") == 0) {
            return "";
        }
        const std::string reply = lower(send(substitute("Context = {c} { AuditValue = {rtp} { Audit { Media } } }", names)));
        return std::regex_replace(reply, std::regex(R"(\bt[0-9]+\b|reply = [0-9]+)"), "");
    }

    void takeDown(const std::map<std::string, std::string>& names, const Row& row)
    {
        for (const char* key : {"{c2}", "{c}"}) {
            if (names.count(key) != 0) {
                send("Context = " + names.at(key) + " { Subtract = * }");
            }
        }
        EXPECT_TRUE(devsimState().idle()) << "left by: " << row.name;
    }

    void run(const Row& row)
    {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(devsim("clear").rfind("ok", 0), 0u);
        std::map<std::string, std::string> names;
        std::string reply;
        if (!sendSteps(row, 0, 1, &names)) {
            takeDown(names, row);
            return;
        }
        // The last step's commands, which its refusals below refuse in turn.
        const size_t sentBefore = sentIn(devsim("mmp-commands"));
        const bool ok = sendSteps(row, row.steps.size() - 1, 0, &names, &reply);
        const size_t lastStepSent = sentIn(devsim("mmp-commands")) - sentBefore;
        if (!ok) {
            takeDown(names, row);
            return;
        }
        if (row.error.empty()) {
            EXPECT_EQ(reply.find("error = "), std::string::npos) << "answered: " << reply;
        } else {
            EXPECT_NE(reply.find("error = " + (row.error == "*" ? "" : row.error)), std::string::npos)
                << "answered: " << reply;
        }
        EXPECT_EQ(answered(reply), row.answer) << "answered: " << reply;
        if (!row.audit.empty()) {
            const std::string audited = audit(names);
            EXPECT_NE(audited.find(row.audit), std::string::npos) << "audited: " << audited;
        }
        const DevsimState s = devsimState();
        EXPECT_EQ(runs(s), row.media) << s.text;
        takeDown(names, row);
        if (row.everyStep) {
            EXPECT_EQ(reply.find("error = "), std::string::npos) << "with none of its commands refused: " << reply;
            refuseEveryStep(row, lastStepSent);
        }
    }

    // The row's last step with its first media processor command refused,
    // then its second, and so on to the last of the `sent` it sends taken
    // (the run above is the one with none refused).
    void refuseEveryStep(const Row& row, size_t sent)
    {
        for (size_t n = 1; n <= sent; ++n) {
            SCOPED_TRACE("media processor command " + std::to_string(n) + " of the last step refused");
            std::map<std::string, std::string> names;
            if (!sendSteps(row, 0, 1, &names)) {
                takeDown(names, row);
                return;
            }
            const std::string before = runs(devsimState());
            const std::string auditBefore = audit(names);
            devsim("clear");
            ASSERT_EQ(devsim("fail " + std::to_string(n)).rfind("ok", 0), 0u);
            const std::string reply = lower(send(substitute(row.steps.back(), names)));
            devsim("fail 0");
            const std::string commands = devsim("mmp-commands");
            const bool refused = reply.find("error = ") != std::string::npos;
            const DevsimState s = devsimState();
            EXPECT_GE(sentIn(commands), n) << "the command to refuse was never sent\n" << commands;
            if (refused) {
                EXPECT_EQ(runs(s), before) << commands << s.text;
                EXPECT_EQ(audit(names), auditBefore);
            } else {
                EXPECT_EQ(runs(s), row.media) << commands << s.text;
            }
            takeDown(names, row);
        }
    }
};

TEST_P(MediaPathTable, EachWayAStreamIsSetAgainstWhatIsAnsweredAndRun)
{
    const Part& p = GetParam();
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(p.group.unit + p.part));
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Row> rows = p.group.rows();
    for (size_t i = static_cast<size_t>(p.part); i < rows.size(); i += static_cast<size_t>(p.group.parts)) {
        run(rows[i]);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the gateway ended during: " << rows[i].name;
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, MediaPathTable,
                         ::testing::ValuesIn(parts({{"Setting", 80, settingRows, 3},
                                                    {"Modes", 84, modeRows, 2},
                                                    {"Leaving", 86, leavingRows, 1},
                                                    {"Topology", 87, topologyRows, 1},
                                                    {"Jitter", 88, jitterRows, 3}})),
                         [](const ::testing::TestParamInfo<Part>& info) {
                             const Group& g = info.param.group;
                             return std::string(g.name) + (g.parts > 1 ? std::to_string(info.param.part + 1) : "");
                         });

} // namespace
