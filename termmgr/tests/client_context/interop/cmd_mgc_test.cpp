/*
 * Drives the gateway from an external controller tool, and skips when that tool can't be found.
 * The tool is started on one loopback address and the gateway on another, and the gateway
 * registers with it. The tool is then given a series of actions to send. Each reply is read back
 * from the tool's output lines by a per-command tag, its escaped newlines and tabs are turned into
 * blanks, and it is checked by substring. The run ends by checking the gateway's own state: no
 * contexts left, the line back in the null context, and no syntax errors logged by the tool.
 */
#include <string>

#include "termmgr/tests/client_context/cmd_testkit.h"
#include "testing/h248_mgc.h"

namespace {

// The gateway commanded by the independent controller: CHOOSE, Add of a
// line, wildcard audit, Move, Subtract and ServiceChange, each answered as
// the independent decoder reads it.
TEST_F(CmdFixture, CommandsFromTheIndependentController)
{
    if (!zntest::H248Mgc::available()) {
        GTEST_SKIP() << "h248-mgc not found at " << zntest::H248Mgc::tool();
    }
    zntest::H248Mgc mgc;
    const std::string mgcIp = zntest::loopbackAddress("127.0.3.61");
    ASSERT_TRUE(mgc.start(mgcIp));
    // ASSERT_NO_FATAL_FAILURE ends the test here if the helper hit a fatal assertion of its own.
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.3.60"));
    installCallbacks();
    ASSERT_NO_FATAL_FAILURE(registerAt(mgcIp)) << mgc.transcript();

    // Each command's reply line: "reply<TAB>TAG<TAB>Reply = ...".
    int tag = 0;
    // Tags run c1, c2, and so on, so the reply lines of different commands can't be confused. The
    // lambda waits for exactly one reply line with its tag. If none came it returns an empty
    // string, so the caller's substring checks then fail and print the transcript.
    auto send = [&](const std::string& actions) {
        const std::string name = "c" + std::to_string(++tag);
        mgc.command("send\t" + name + "\tlast\t" + actions);
        EXPECT_EQ(mgc.waitCount("reply\t" + name + "\t", 1), 1u) << mgc.transcript();
        const auto found = mgc.lines("reply\t" + name + "\t");
        // Its escaped white space back to blanks.
        std::string text = found.empty() ? std::string() : found.front();
        for (const char* escape : {"\\n", "\\t"}) {
            // Each search resumes at the spot just replaced, which now holds one blank, so text
            // like "a\nb" (backslash, n) becomes "a b".
            for (size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at)) {
                text.replace(at, 2, " ");
            }
        }
        return text;
    };

    // One action adds the physical line and a CHOOSE ($) termination. The reply must name rtp/1 as
    // the one chosen, and the wire must have seen exactly one connect joining the two.
    const std::string added = send("Context = $ { Add = line/1 { Media { Stream = 1 { LocalControl { Mode = "
                                   "SendReceive } } } }, Add = $ { Media { Stream = 1 { LocalControl { Mode = "
                                   "SendReceive } } } } }");
    EXPECT_NE(added.find("Add = line/1"), std::string::npos) << added;
    EXPECT_NE(added.find("Add = rtp/1"), std::string::npos) << added;
    EXPECT_EQ(added.find("Error"), std::string::npos) << added;
    // A zero id means no context number could be read from the reply, and every later step depends
    // on it.
    const uint32_t id = contextOf(added);
    ASSERT_NE(id, 0u) << added;
    EXPECT_EQ(wire_.count("connect line/1 rtp/1"), 1u);

    // Audits every termination in the new context, so both members must appear in the answer.
    const std::string audit = send("Context = " + std::to_string(id) + " { AuditValue = * { Audit { } } }");
    EXPECT_NE(audit.find("line/1"), std::string::npos) << audit;
    EXPECT_NE(audit.find("rtp/1"), std::string::npos) << audit;

    // An Add of a line the gateway doesn't have, sent to the null context, must be answered with
    // code 430.
    const std::string unknown = send("Context = - { Add = line/9 }");
    EXPECT_NE(unknown.find("430"), std::string::npos) << unknown;

    // Moves the line into a new context ($); the reply must echo the Move and carry no error.
    const std::string moved = send("Context = $ { Move = line/1 }");
    EXPECT_NE(moved.find("Move = line/1"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("Error"), std::string::npos) << moved;

    // A Disconnected ServiceChange with a reason, sent for line/2, must be answered with code 455.
    const std::string bad = send("Context = - { ServiceChange = line/2 { Services { Method = Disconnected, "
                                 "Reason = \"905\" } } }");
    EXPECT_NE(bad.find("455"), std::string::npos) << bad;

    // The check on the context table is polled with waitUntil rather than read once when the reply
    // arrives.
    const std::string subtracted = send("Context = * { Subtract = * }");
    EXPECT_EQ(subtracted.find("Error"), std::string::npos) << subtracted;
    EXPECT_TRUE(waitUntil([&] { return manager_.contextTable.count == 0; })) << mgc.transcript();
    EXPECT_EQ(line(0)->inNullContext, 1u);
    EXPECT_EQ(mgc.lines("syntax_error").size(), 0u) << mgc.transcript();
}

} // namespace
