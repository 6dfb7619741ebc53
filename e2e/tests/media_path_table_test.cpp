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
// left; the rows run in groups, one gateway each.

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

std::string modify(const std::vector<std::string>& parts)
{
    return "Context = {c} { Modify = {rtp} { " + stream(parts) + " } }";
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
};

// The IP line in its usual setting: PCMU (codec 2), payload 0 both ways,
// 20 ms, telephone-event at 101 both ways, both directions.
const std::string kPcmu = "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 ev=101/101 dir=3";
const std::string kPcma = "127.0.0.3:7000 codec=1 pt=8/8 ptime=20 ev=101/101 dir=3";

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
         kPcmu + " | {line0 ip}"},
        {"a new far end", {call({local("0"), remote("0")}), modify({remote("0", {}, "7100")})}, "", "-",
         "m=audio 7100", "127.0.0.3:7100 codec=2 pt=0/0 ptime=20 ev=101/101 dir=3 | {line0 ip}"},
        {"a new codec from the Remote: the IP line and the Local answer move to it together",
         {call({local("0 8"), remote("0 8")}), modify({remote("8")})}, "", "8", "", kPcma + " | {line0 ip}"},
        {"a new codec from the Local alone", {call({local("0 8"), remote("0 8")}), modify({local("8")})}, "", "8", "",
         kPcma + " | {line0 ip}"},
        {"telephone-event at a dynamic number both ways",
         {call({local("0 96", kEvent96), remote("0 96", kEvent96)})}, "", "0 96", "",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 ev=96/96 dir=3 | {line0 ip}"},
        {"the packet time the far end asks for", {call({local("0"), remote("0", {"ptime:30"})})}, "", "0", "",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=30 ev=101/101 dir=3 | {line0 ip}"},
        {"an offer of nothing the unit can take is refused and opens nothing",
         {"Context = $ { Add = $ { " + stream({local("97", {"rtpmap:97 iLBC/8000"})}) + " } }"}, "*", "-", "", ""},
        {"a refused Modify changes nothing",
         {call({local("0"), remote("0")}), modify({remote("97", {"rtpmap:97 iLBC/8000"})})}, "*", "-",
         "m=audio 7000 rtp/avp 0", kPcmu + " | {line0 ip}"},
    };
}

std::vector<Row> modeRows()
{
    const std::string setUp = call({mode("SendReceive"), local("0"), remote("0")});
    return {
        {"inactive", {setUp, modify({mode("Inactive")})}, "", "-", "mode = inactive", kPcmu + " | {line0}"},
        {"send-only", {setUp, modify({mode("SendOnly")})}, "", "-", "mode = sendonly",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 ev=101/101 dir=1 | {line0 ip}"},
        {"receive-only", {setUp, modify({mode("ReceiveOnly")})}, "", "-", "mode = receiveonly",
         "127.0.0.3:7000 codec=2 pt=0/0 ptime=20 ev=101/101 dir=2 | {line0 ip}"},
        {"loopback is refused, the call as it was", {setUp, modify({mode("Loopback")})}, "449", "-",
         "mode = sendreceive", kPcmu + " | {line0 ip}"},
        {"back to send-receive", {setUp, modify({mode("Inactive")}), modify({mode("SendReceive")})}, "", "-",
         "mode = sendreceive", kPcmu + " | {line0 ip}"},
        {"inactive before the Remote", {call({mode("Inactive"), local("0")}), modify({remote("0")})}, "", "-",
         "mode = inactive", kPcmu + " | {line0}"},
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

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct Group {
    const char* name;
    int unit;  // the loopback addresses of its gateway
    std::vector<Row> (*rows)();
};

void PrintTo(const Group& group, std::ostream* out)
{
    *out << group.name;
}

class MediaPathTable : public UnitE2e, public ::testing::WithParamInterface<Group> {
protected:
    // What the media processor runs, as the table writes it: each IP line
    // ("FAR-END codec=N pt=SEND/RECEIVE ptime=N ev=RECEIVE/SEND dir=N"), then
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
                   f("rx_pt") + " ptime=" + f("ptime") + " ev=" + f("ev_rx_pt") + "/" + f("ev_tx_pt") + " dir=" +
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

    void run(const Row& row)
    {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(devsim("clear").rfind("ok", 0), 0u);
        std::map<std::string, std::string> names;
        std::string reply;
        for (size_t i = 0; i < row.steps.size(); ++i) {
            const std::string actions = substitute(row.steps[i], names);
            reply = lower(send(actions));
            ASSERT_NE(reply.find("reply = "), std::string::npos) << actions << "\n" << reply;
            const bool last = i + 1 == row.steps.size();
            const bool refused = reply.find("error = ") != std::string::npos;
            if (!last) {
                ASSERT_FALSE(refused) << actions << "\n" << reply;
            }
            std::smatch m;
            // A context is taken down afterwards even when its Add failed
            // in part.
            if (actions.rfind("Context = $", 0) == 0 &&
                std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
                names[names.count("{c}") == 0 ? "{c}" : "{c2}"] = m[1];
            }
            if (!refused && std::regex_search(reply, m, std::regex(R"(add = ((?!aaln)[a-z0-9/]+) \{)"))) {
                names["{rtp}"] = m[1];
            }
        }
        if (row.error.empty()) {
            EXPECT_EQ(reply.find("error = "), std::string::npos) << "answered: " << reply;
        } else {
            EXPECT_NE(reply.find("error = " + (row.error == "*" ? "" : row.error)), std::string::npos)
                << "answered: " << reply;
        }
        EXPECT_EQ(answered(reply), row.answer) << "answered: " << reply;
        if (!row.audit.empty()) {
            const std::string audit =
                lower(send(substitute("Context = {c} { AuditValue = {rtp} { Audit { Media } } }", names)));
            EXPECT_NE(audit.find(row.audit), std::string::npos) << "audited: " << audit;
        }
        const DevsimState s = devsimState();
        EXPECT_EQ(runs(s), row.media) << s.text;
        for (const char* key : {"{c2}", "{c}"}) {
            if (names.count(key) != 0) {
                send("Context = " + names[key] + " { Subtract = * }");
            }
        }
        EXPECT_TRUE(devsimState().idle()) << "left by: " << row.name;
    }
};

TEST_P(MediaPathTable, EachWayAStreamIsSetAgainstWhatIsAnsweredAndRun)
{
    mediaConfig = kCodecs;
    ASSERT_NO_FATAL_FAILURE(start(GetParam().unit));
    ASSERT_FALSE(HasFatalFailure());
    for (const Row& row : GetParam().rows()) {
        run(row);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the gateway ended during: " << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, MediaPathTable,
                         ::testing::Values(Group{"Setting", 62, settingRows}, Group{"Modes", 63, modeRows},
                                           Group{"Leaving", 64, leavingRows}),
                         [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });

} // namespace
