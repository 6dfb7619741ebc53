// Where a line's call stands, as mipc request 5 reports it, through every
// way a line leaves a call: joined as a whole to its context's RTP
// termination, with a stream of its own, or with the other line; left by a
// Subtract of the line, of the RTP termination or of all, by a Move out, or
// by the other line leaving. Each time the line is back in the state its
// hook says, and its hook changes after the call are reported again.

#include <chrono>
#include <thread>

#include "e2e/tests/unit_fixture.h"
#include "platform/mipc/mipcclient.h"
#include "platform/pfbytes.h"
#include "testing/wait_bounds.h"

namespace {

constexpr int kOnHook = 1;
constexpr int kOffHook = 2;
constexpr int kConnected = 7;

const std::string kRtpMedia =
    "Media { Stream = 1 { LocalControl { Mode = SendReceive }, "
    "Local { \\nv=0\\nc=IN IP4 $\\nm=audio $ RTP/AVP 0\\n}, "
    "Remote { \\nv=0\\nc=IN IP4 127.0.0.3\\nm=audio 7000 RTP/AVP 0\\n} } }";
const std::string kLineMedia = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";

// One way into a call and out of it. In the texts, {ctx} stands for the
// call's context, {rtp} for its RTP termination and {new} for the context
// the ending made (a Move out).
struct Ending {
    std::string name;
    std::string actions;               // the call's context: what joins it
    std::vector<std::string> end;      // transactions that take the lines out
    std::vector<std::string> cleanUp;  // what is left in a context afterwards
    std::vector<int> lines;            // the lines of the call
    bool offHookInCall = false;        // the subscriber is off hook while the call ends
};

class LineCallState : public UnitE2e {
protected:
    // Request 5 for the line; -1 when the gateway does not answer.
    static int potsState(int line)
    {
        MipcClient client{};
        if (mipc_client_open(&client, "tavrin") != 0) {
            return -1;
        }
        uint8_t request[4] = {};
        pfStoreU32(request, static_cast<uint32_t>(line));
        uint8_t reply[4] = {};
        uint32_t length = 0;
        const int rc =
            mipc_client_call(&client, 5, request, sizeof request, reply, sizeof reply, &length, zntest::kAnswerMs);
        mipc_client_close(&client);
        return rc == 0 && length == sizeof reply ? static_cast<int>(pfLoadU32(reply)) : -1;
    }

    // The line's state once it reads state, or the last reading after a
    // generous deadline (hook changes reach it through the line handling).
    static int potsStateBecomes(int line, int state)
    {
        int now = potsState(line);
        for (zntest::Deadline deadline(zntest::kAnswerMs); now != state && deadline.nextWaitMs() > 0;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            now = potsState(line);
        }
        return now;
    }

    void hook(int line, bool off)
    {
        EXPECT_EQ(devsim("hook " + std::to_string(line) + (off ? " off" : " on")).rfind("ok", 0), 0u);
    }

    std::string ok(const std::string& actions)
    {
        const std::string reply = send(actions);
        EXPECT_NE(reply.find("reply\t"), std::string::npos) << actions << "\n" << reply;
        EXPECT_EQ(reply.find("rror"), std::string::npos) << actions << "\n" << reply;
        return reply;
    }

    static std::string filled(std::string text, const std::map<std::string, std::string>& names)
    {
        for (const auto& [key, value] : names) {
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    }

    static std::string first(const std::string& text, const std::string& pattern)
    {
        std::smatch m;
        return std::regex_search(text, m, std::regex(pattern, std::regex::icase)) ? std::string(m[1]) : "";
    }

    void run(const Ending& e)
    {
        SCOPED_TRACE(e.name);
        for (const int line : e.lines) {
            if (e.offHookInCall) {
                hook(line, true);
                ASSERT_EQ(potsStateBecomes(line, kOffHook), kOffHook);
            }
        }
        const std::string joined = ok("Context = $ { " + e.actions + " }");
        std::map<std::string, std::string> names{{"{ctx}", first(joined, R"(Context = ([0-9]+))")},
                                                 {"{rtp}", first(joined, R"(Add = ((?!aaln)[a-z0-9/]+))")}};
        ASSERT_FALSE(names["{ctx}"].empty()) << joined;
        for (const int line : e.lines) {
            EXPECT_EQ(potsState(line), kConnected) << "line " << line << " in the call";
        }
        for (const std::string& transaction : e.end) {
            const std::string reply = ok(filled(transaction, names));
            const std::string made = first(reply, R"(Context = ([0-9]+) \{\\n\s*(?:\\t)*Move)");
            if (!made.empty()) {
                names["{new}"] = made;
            }
        }
        const int left = e.offHookInCall ? kOffHook : kOnHook;
        for (const int line : e.lines) {
            EXPECT_EQ(potsState(line), left) << "line " << line << " after the call";
        }
        for (const std::string& transaction : e.cleanUp) {
            ok(filled(transaction, names));
        }
        // The subscriber hangs up (if off hook), picks up and hangs up again:
        // each change reads as it is.
        for (const int line : e.lines) {
            if (e.offHookInCall) {
                hook(line, false);
                EXPECT_EQ(potsStateBecomes(line, kOnHook), kOnHook) << "line " << line << " hung up after the call";
            }
            hook(line, true);
            EXPECT_EQ(potsStateBecomes(line, kOffHook), kOffHook) << "line " << line << " off hook after the call";
            hook(line, false);
            EXPECT_EQ(potsStateBecomes(line, kOnHook), kOnHook) << "line " << line << " on hook after the call";
        }
        EXPECT_TRUE(devsimState().idle()) << devsimState().text;
    }
};

TEST_F(LineCallState, EveryWayOutOfACallGivesTheLineBackItsHookState)
{
    ASSERT_NO_FATAL_FAILURE(start(4));
    ASSERT_FALSE(HasFatalFailure());
    const std::string whole = "Add = aaln/1, Add = $ { " + kRtpMedia + " }";
    const std::string pair = "Add = aaln/0, Add = aaln/1";
    const std::vector<Ending> endings = {
        {"whole line, Subtract of the line", whole, {"Context = {ctx} { Subtract = aaln/1 }"},
         {"Context = {ctx} { Subtract = * }"}, {1}},
        {"whole line, Subtract of the RTP termination", whole, {"Context = {ctx} { Subtract = {rtp} }"},
         {"Context = {ctx} { Subtract = * }"}, {1}},
        {"whole line, Subtract = *", whole, {"Context = {ctx} { Subtract = * }"}, {}, {1}},
        {"whole line, Move out to a context of its own", whole, {"Context = $ { Move = aaln/1 }"},
         {"Context = {ctx} { Subtract = * }", "Context = {new} { Subtract = * }"}, {1}},
        {"whole line, Subtract = * while off hook", whole, {"Context = {ctx} { Subtract = * }"}, {}, {1}, true},
        {"line with a stream, Subtract = *", "Add = aaln/1 { " + kLineMedia + " }, Add = $ { " + kRtpMedia + " }",
         {"Context = {ctx} { Subtract = * }"}, {}, {1}},
        {"two lines, Subtract = *", pair, {"Context = {ctx} { Subtract = * }"}, {}, {0, 1}},
        {"two lines, one subtracted", pair, {"Context = {ctx} { Subtract = aaln/0 }"},
         {"Context = {ctx} { Subtract = * }"}, {0, 1}},
        {"two lines, one moved out", pair, {"Context = $ { Move = aaln/0 }"},
         {"Context = {ctx} { Subtract = * }", "Context = {new} { Subtract = * }"}, {0, 1}},
        {"two lines, Subtract = * while off hook", pair, {"Context = {ctx} { Subtract = * }"}, {}, {0, 1}, true},
    };
    for (const Ending& e : endings) {
        run(e);
        ASSERT_FALSE(HasFatalFailure()) << e.name;
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the gateway ended during: " << e.name;
    }
}

} // namespace
