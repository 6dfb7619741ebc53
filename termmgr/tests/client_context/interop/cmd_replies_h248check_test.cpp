/*
 * Sends the gateway a long run of requests chosen to give many kinds of reply. These include
 * successes and errors, audits, moves, priority and emergency, wildcards, service changes,
 * multi-action transactions and a context limit. Every recorded reply is then handed to the
 * independent decoder. The test skips, giving the tool's reason, when the decoder is not
 * available. Each request must have produced a non-empty reply. The verdict must show a zero
 * status, no "invalid" in its report, and one ok per reply.
 */
#include <string>

#include "termmgr/tests/client_context/cmd_testkit.h"
#include "testing/external_tools.h"

namespace {

// Every kind of reply command processing gives, each message as it left the
// gateway, read by the independent decoder.
TEST_F(CmdFixture, EveryReplyPassesTheIndependentDecoder)
{
    const std::string missing = h248CheckMissing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    ASSERT_NO_FATAL_FAILURE(start("127.0.3.40", "127.0.3.41"));
    const std::string stream = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";
    // The flag is set for this one request and cleared before the next.
    wire_.chooseNothing = true;
    request("Context = $ { Add = $ { " + stream + " } }");
    wire_.chooseNothing = false;
    // Context a holds line/1 and a chosen termination. The audits, moves, priority and emergency
    // requests below all address it.
    const uint32_t a = contextOf(request("Context = $ { Add = line/1 { " + stream + " }, Add = $ { " + stream +
                                         " } }"));
    // Adds line/1 again while it already sits in context a.
    request("Context = $ { Add = line/1 }");
    request("Context = $ { Add = line/9 }");
    // Notify is sent by the controller here, the reverse of its usual direction.
    request("Context = - { Notify = line/1 { ObservedEvents = 1 { al/of } } }");
    request("Context = " + std::to_string(a) + " { AuditValue = * { Audit { } } }");
    request("Context = " + std::to_string(a) + " { AuditValue = line/1 { Audit { Media, Events } } }");
    request("Context = - { AuditCapability = * { Audit { Media } } }");
    const uint32_t b = contextOf(request("Context = $ { Add = line/2 }"));
    // Move = * into context a, then line/2 back into the null context.
    request("Context = " + std::to_string(a) + " { Move = * }");
    request("Context = - { Move = line/2 }");
    request("Context = " + std::to_string(a) + " { Modify = * { Events = 3 { al/on } } }");
    request("Context = " + std::to_string(a) + " { Priority = 5 }");
    request("Context = " + std::to_string(a) + " { Emergency }");
    request("Context = " + std::to_string(a) + " { Priority = 0, Emergency }");
    // Priority and emergency are also sent to the null context, to a context id no earlier request
    // made, and to CHOOSE.
    request("Context = - { Priority = 5 }");
    request("Context = 4000000 { Emergency }");
    request("Context = $ { Priority = 5 }");
    request("Context = " + std::to_string(b) + " { Subtract = line/2 }");
    // Subtracting with a Statistics audit asks for the removed terminations' statistics in the
    // reply.
    request("Context = " + std::to_string(a) + " { Subtract = * { Audit { Statistics } } }");
    request("Context = $ { Add = foo* }");
    request("Context = - { ServiceChange = line/1 { Services { Method = Disconnected } } }");
    request("Context = - { ServiceChange = line/1 { Services { Method = Graceful } } }");
    request("Context = - { ServiceChange = line/1 { Services { Method = Restart } } }");
    // One transaction with three actions, the middle one addressed to a context number no request
    // created.
    const uint32_t c = contextOf(request("Context = $ { Add = line/2 }, Context = 4000000 { Modify = line/2 }, "
                                         "Context = $ { Add = line/1 }"));
    request("Context = - { W-Modify = line* { Events = 4 { al/of } } }");
    request("Context = - { AuditValue = line/1 { Audit { Media } } }");
    request("Context = " + std::to_string(c) + " { W-Subtract = * }");
    // Writes the context limit while holding the manager's mutex.
    const auto limitContexts = [&](uint32_t limit) {
        ZnMutexLock lock(&manager_.mutex);
        mdm_.maxNumberOfContexts = limit;
    };
    // The two-action transaction below runs under a limit of one context. The limit is then lifted
    // back to UINT32_MAX for the remaining requests.
    limitContexts(1);
    const uint32_t d = contextOf(request("Context = $ { Add = line/2 }, Context = $ { Add = line/1 }"));
    request("Context = " + std::to_string(d) + " { Subtract = * }");
    limitContexts(UINT32_MAX);
    request("Context = $ { Add = line/1, Add = line/2 }");
    request("Context = - { ServiceChange = ROOT { Services { Method = Forced } } }");
    request("Context = - { AuditValue = line/1 { Audit { } } }");

    // Checking for empty replies before decoding reports which request index went unanswered,
    // instead of a bare count mismatch from the decoder.
    for (size_t i = 0; i < replies_.size(); ++i) {
        ASSERT_FALSE(replies_[i].empty()) << "request " << i << " got no reply";
    }
    const H248CheckVerdict verdict = h248Check(replies_);
    EXPECT_EQ(verdict.status, 0) << verdict.report;
    EXPECT_EQ(verdict.report.find("invalid"), std::string::npos) << verdict.report;
    // Every reply, not merely most, must have been read as valid.
    EXPECT_EQ(verdict.ok, replies_.size()) << verdict.report;
}

} // namespace
