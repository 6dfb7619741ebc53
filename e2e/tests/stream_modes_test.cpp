// The mode of a call's RTP stream, end to end, in every way the stream gets
// one: an Add that gives it, a Modify, a Move, a mode given before the
// Remote, a Remote that comes after it, and back to SendReceive; and a
// Modify that repeats what the call runs. After each transaction the table
// reads what the controller was answered and what the media processor runs:
// whether the phone line hears the far end and the far end the phone line
// (the IP line's place in the call's bridge and its direction word), and how
// many IP lines the transaction opened and closed. Each flow starts a call of
// its own and ends with nothing left.

#include <algorithm>
#include <regex>

#include "e2e/tests/media_text.h"
#include "e2e/tests/unit_fixture.h"

namespace {

using namespace media_text;

const std::string kLineMedia = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";
const std::string kLocal = local("0");

std::string remoteAt(const std::string& port)
{
    return remote("0", {}, port);
}

// What the media processor runs for the call's far end: both ways between
// the phone line and the far end, to the far end alone (the IP line sends
// only), from it alone (the IP line receives only), neither (the IP line
// out of the bridge the phone line sits in), or no IP line at all.
enum class Path { BothWays, ToFarEnd, FromFarEnd, Neither, NoIpLine };

const char* name(Path p)
{
    switch (p) {
    case Path::BothWays:
        return "both ways";
    case Path::ToFarEnd:
        return "to the far end";
    case Path::FromFarEnd:
        return "from the far end";
    case Path::Neither:
        return "neither way";
    default:
        return "no IP line";
    }
}

// One transaction of a flow: {c} and {c2} stand for the contexts the flow's
// first two Adds of `$` created, {rtp} for the RTP termination chosen.
struct Step {
    std::string actions;
    std::string error;  // the error code answered, "" for none
    int phone;          // the phone line in the call after the step, -1 none
    std::string remote; // the far end the IP line sends to
    Path path;
    int opened;         // IP lines the step opened
    int closed;         // IP lines the step closed
};

struct Flow {
    std::string name;
    std::vector<Step> steps;
};

const std::string kFarEnd = "127.0.0.3:7000";
const std::string kNewFarEnd = "127.0.0.3:7100";

std::string addCall(const std::vector<std::string>& rtpParts)
{
    return "Context = $ { Add = aaln/0 { " + kLineMedia + " }, Add = $ { " + stream(rtpParts) + " } }";
}

std::string modifyRtp(const std::vector<std::string>& parts)
{
    return "Context = {c} { Modify = {rtp} { " + stream(parts) + " } }";
}

std::vector<Flow> flows()
{
    const std::string remote = remoteAt("7000");
    return {
        {"inactive takes the line out of the far end's media both ways; SendReceive brings it back",
         {
             {addCall({mode("SendReceive"), kLocal, remote}), "", 0, kFarEnd, Path::BothWays, 1, 0},
             {modifyRtp({mode("Inactive")}), "", 0, kFarEnd, Path::Neither, 0, 0},
             // A new far end while inactive: the new IP line starts out of
             // the bridge too.
             {modifyRtp({remoteAt("7100")}), "", 0, kNewFarEnd, Path::Neither, 1, 1},
             {modifyRtp({mode("SendReceive")}), "", 0, kNewFarEnd, Path::BothWays, 0, 0},
         }},
        {"send-only and receive-only pass media one way",
         {
             {addCall({mode("SendReceive"), kLocal, remote}), "", 0, kFarEnd, Path::BothWays, 1, 0},
             {modifyRtp({mode("SendOnly")}), "", 0, kFarEnd, Path::ToFarEnd, 1, 1},
             {modifyRtp({mode("ReceiveOnly")}), "", 0, kFarEnd, Path::FromFarEnd, 1, 1},
             // Inactive keeps the direction: only the bridge changes.
             {modifyRtp({mode("Inactive")}), "", 0, kFarEnd, Path::Neither, 0, 0},
             {modifyRtp({mode("ReceiveOnly")}), "", 0, kFarEnd, Path::FromFarEnd, 0, 0},
             {modifyRtp({mode("SendReceive")}), "", 0, kFarEnd, Path::BothWays, 1, 1},
         }},
        {"an Add with a one-way mode opens the IP line in it; loopback is refused and changes nothing",
         {
             {addCall({mode("SendOnly"), kLocal, remote}), "", 0, kFarEnd, Path::ToFarEnd, 1, 0},
             {modifyRtp({mode("Loopback")}), "449", 0, kFarEnd, Path::ToFarEnd, 0, 0},
             // What a later request without a mode carries on is the mode
             // the call runs, not the refused one.
             {modifyRtp({remoteAt("7100")}), "", 0, kNewFarEnd, Path::ToFarEnd, 1, 1},
             {modifyRtp({mode("SendReceive")}), "", 0, kNewFarEnd, Path::BothWays, 1, 1},
             {"Context = $ { Add = $ { " + stream({mode("Loopback"), kLocal, remote}) + " } }", "449", 0, kNewFarEnd,
              Path::BothWays, 0, 0},
         }},
        {"a mode given before the Remote: the IP line opens in it, with the line joining in between",
         {
             {"Context = $ { Add = $ { " + stream({mode("ReceiveOnly"), kLocal}) + " } }", "", -1, "",
              Path::NoIpLine, 0, 0},
             {"Context = {c} { Add = aaln/0 { " + kLineMedia + " } }", "", 0, "", Path::NoIpLine, 0, 0},
             {modifyRtp({remote}), "", 0, kFarEnd, Path::FromFarEnd, 1, 0},
             {modifyRtp({mode("Inactive")}), "", 0, kFarEnd, Path::Neither, 0, 0},
             {modifyRtp({mode("SendReceive")}), "", 0, kFarEnd, Path::BothWays, 1, 1},
         }},
        {"inactive before the Remote: the IP line never joins the bridge",
         {
             {addCall({mode("Inactive"), kLocal}), "", 0, "", Path::NoIpLine, 0, 0},
             {modifyRtp({remote}), "", 0, kFarEnd, Path::Neither, 1, 0},
             {modifyRtp({mode("SendOnly")}), "", 0, kFarEnd, Path::ToFarEnd, 1, 1},
         }},
        {"a Move with a mode carries it out in the new context, with the line there",
         {
             {addCall({mode("SendReceive"), kLocal, remote}), "", 0, kFarEnd, Path::BothWays, 1, 0},
             {"Context = $ { Add = aaln/1 { " + kLineMedia + " } }", "", 0, kFarEnd, Path::BothWays, 0, 0},
             {"Context = {c2} { Move = {rtp} { " + stream({mode("Inactive")}) + " } }", "", 1, kFarEnd,
              Path::Neither, 0, 0},
             {"Context = {c2} { Modify = {rtp} { " + stream({mode("SendOnly")}) + " } }", "", 1, kFarEnd,
              Path::ToFarEnd, 1, 1},
         }},
        {"a Modify repeating what the call runs opens nothing anew; a new packet time does",
         {
             {addCall({mode("SendReceive"), kLocal, remote}), "", 0, kFarEnd, Path::BothWays, 1, 0},
             {modifyRtp({remote}), "", 0, kFarEnd, Path::BothWays, 0, 0},
             {modifyRtp({mode("SendReceive"), kLocal, remote}), "", 0, kFarEnd, Path::BothWays, 0, 0},
             {modifyRtp({media_text::remote("0", {"ptime:30"})}), "", 0, kFarEnd, Path::BothWays, 1, 1},
         }},
        {"the Subtract of an inactive call leaves nothing behind",
         {
             {addCall({mode("Inactive"), kLocal, remote}), "", 0, kFarEnd, Path::Neither, 1, 0},
             {"Context = {c} { Subtract = {rtp} }", "", 0, "", Path::NoIpLine, 0, 1},
         }},
    };
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class StreamModes : public UnitE2e {
protected:
    // Whether the media processor runs path for the call of the phone line
    // (-1: none) with its far end at remote, and refused nothing.
    static ::testing::AssertionResult runs(const DevsimState& s, int phone, const std::string& remote, Path path)
    {
        if (!s.refused.empty()) {
            return ::testing::AssertionFailure() << "refused:\n" << s.text;
        }
        const std::vector<DevsimState::Line> ips = s.ipLines();
        if (path == Path::NoIpLine) {
            return ips.empty() ? ::testing::AssertionSuccess()
                               : ::testing::AssertionFailure() << "an IP line is open:\n" << s.text;
        }
        if (ips.size() != 1 || ips[0].fields.at("remote") != remote) {
            return ::testing::AssertionFailure() << "not one IP line sending to " << remote << ":\n" << s.text;
        }
        const DevsimState::Line& ip = ips[0];
        if (path == Path::Neither) {
            const int bridge = phone >= 0 && s.lines.count(phone) != 0 ? s.lines.at(phone).bridge : -1;
            if (ip.bridge >= 0 || (phone >= 0 && (bridge < 0 || s.bridges.at(bridge) != std::vector<int>{phone}))) {
                return ::testing::AssertionFailure() << "the IP line is not out of the bridge phone line " << phone
                                                     << " sits in alone:\n" << s.text;
            }
            return ::testing::AssertionSuccess();
        }
        ::testing::AssertionResult wired = s.callWired(phone, remote);
        if (!wired) {
            return wired;
        }
        const std::string want = path == Path::ToFarEnd ? "1" : path == Path::FromFarEnd ? "2" : "3";
        auto dir = ip.fields.find("dir");
        if (dir == ip.fields.end() || dir->second != want) {
            return ::testing::AssertionFailure() << "IP line " << ip.id << " is not opened " << name(path) << " (dir="
                                                 << want << "):\n" << s.text;
        }
        return ::testing::AssertionSuccess();
    }

    // IP lines opened (code 19) and closed (code 16 of a line that is no
    // phone line) since the last clear.
    std::pair<int, int> openedClosed()
    {
        std::istringstream rows(devsim("mmp-commands"));
        std::pair<int, int> n{0, 0};
        const std::regex closed(R"(^code=16 line=([0-9]+))");
        for (std::string row; std::getline(rows, row);) {
            std::smatch m;
            n.first += row.rfind("code=19 ", 0) == 0 ? 1 : 0;
            n.second += std::regex_search(row, m, closed) && std::stoi(m[1]) > 1 ? 1 : 0;
        }
        return n;
    }

    void run(const Flow& flow)
    {
        SCOPED_TRACE(flow.name);
        std::map<std::string, std::string> names;
        for (const Step& step : flow.steps) {
            std::string actions = step.actions;
            for (const auto& [key, value] : names) {
                for (size_t at = actions.find(key); at != std::string::npos; at = actions.find(key)) {
                    actions.replace(at, key.size(), value);
                }
            }
            SCOPED_TRACE(actions);
            ASSERT_EQ(devsim("clear").rfind("ok", 0), 0u);
            const std::string reply = lower(send(actions));
            ASSERT_NE(reply.find("reply = "), std::string::npos) << reply;
            if (step.error.empty()) {
                EXPECT_EQ(reply.find("error"), std::string::npos) << reply;
            } else {
                EXPECT_NE(reply.find("error = " + step.error), std::string::npos) << reply;
            }
            std::smatch m;
            if (step.error.empty() && actions.rfind("Context = $", 0) == 0 &&
                std::regex_search(reply, m, std::regex(R"(context = ([0-9]+))"))) {
                names[names.count("{c}") == 0 ? "{c}" : "{c2}"] = m[1];
            }
            if (step.error.empty() && std::regex_search(reply, m, std::regex(R"(add = ((?!aaln)[a-z0-9/]+) \{)"))) {
                names["{rtp}"] = m[1];
            }
            EXPECT_TRUE(runs(devsimState(), step.phone, step.remote, step.path));
            EXPECT_EQ(openedClosed(), std::make_pair(step.opened, step.closed)) << devsim("mmp-commands");
        }
        for (const char* key : {"{c}", "{c2}"}) {
            if (names.count(key) != 0) {
                send("Context = " + names[key] + " { Subtract = * }");
            }
        }
        EXPECT_TRUE(devsimState().idle());
    }
};

TEST_F(StreamModes, EachModeInEachWayTheStreamGetsIt)
{
    ASSERT_NO_FATAL_FAILURE(start(61));
    ASSERT_FALSE(HasFatalFailure());
    for (const Flow& flow : flows()) {
        run(flow);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the gateway ended during: " << flow.name;
    }
}

} // namespace
