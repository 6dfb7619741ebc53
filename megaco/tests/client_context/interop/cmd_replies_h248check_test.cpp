/*
 * Drives a gateway started by CmdFixture through a run of requests that yields many kinds of
 * command reply: adds with and without a chosen context, Notify, audits, Move, Modify, Subtract, a
 * wildcard add and service changes. Each captured reply is then written to its own file, and the
 * external h248-check tool reads all the files in one run. The test passes only when the tool
 * exits with 0, prints no "invalid", and prints one "ok " per reply file.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "megaco/tests/client_context/cmd_testkit.h"
#include "testing/external_tools.h"

namespace fs = std::filesystem;

namespace {

const fs::path kChecker = fs::path(ZN_SHARED_DIR) / "tools" / "h248-check";

// Every kind of reply command processing gives, each message as it left the
// gateway, read by the independent decoder.
TEST_F(CmdFixture, EveryReplyPassesTheIndependentDecoder)
{
    // The checker and the escript interpreter it runs under must both be present; if either is
    // missing the test is skipped, not failed.
    if (!fs::exists(kChecker)) {
        GTEST_SKIP() << "h248-check not found at " << kChecker;
    }
    if (!haveProgram("escript")) {
        GTEST_SKIP() << "escript (erlang-base) is not installed";
    }
    start("127.0.3.40", "127.0.3.41");
    const std::string stream = "Media { Stream = 1 { LocalControl { Mode = SendReceive } } }";
    // The flag is raised for the first request only and lowered before the next, so every later
    // request runs with it cleared.
    wire_.chooseNothing = true;
    request("Context = $ { Add = $ { " + stream + " } }");
    wire_.chooseNothing = false;
    // The context id from this reply is reused by the audit, Move, Modify and Subtract requests
    // below, which address that context by number.
    const uint32_t a = contextOf(request("Context = $ { Add = line/1 { " + stream + " }, Add = $ { " + stream +
                                         " } }"));
    request("Context = $ { Add = line/1 }");
    request("Context = $ { Add = line/9 }");
    request("Context = - { Notify = line/1 { ObservedEvents = 1 { al/of } } }");
    request("Context = " + std::to_string(a) + " { AuditValue = * { Audit { } } }");
    request("Context = " + std::to_string(a) + " { AuditValue = line/1 { Audit { Media, Events } } }");
    request("Context = - { AuditCapability = * { Audit { Media } } }");
    // b is kept so that line/2 can later be subtracted from that context by number.
    const uint32_t b = contextOf(request("Context = $ { Add = line/2 }"));
    request("Context = " + std::to_string(a) + " { Move = * }");
    request("Context = - { Move = line/2 }");
    request("Context = " + std::to_string(a) + " { Modify = * { Events = 3 { al/on } } }");
    request("Context = " + std::to_string(b) + " { Subtract = line/2 }");
    request("Context = " + std::to_string(a) + " { Subtract = * { Audit { Statistics } } }");
    request("Context = $ { Add = foo* }");
    request("Context = - { ServiceChange = line/1 { Services { Method = Disconnected } } }");
    request("Context = - { ServiceChange = line/1 { Services { Method = Graceful } } }");
    request("Context = - { ServiceChange = line/1 { Services { Method = Restart } } }");
    request("Context = $ { Add = line/1, Add = line/2 }");
    request("Context = - { ServiceChange = ROOT { Services { Method = Forced } } }");
    request("Context = - { AuditValue = line/1 { Audit { } } }");

    // The process id in the directory name keeps concurrent test processes from writing into each
    // other's files.
    const fs::path dir = fs::temp_directory_path() / ("cmd_replies_h248check_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string files;
    for (size_t i = 0; i < replies_.size(); ++i) {
        // replies_ is expected to hold one entry per request, in request order; an empty entry
        // fails the test and the index names the request.
        ASSERT_FALSE(replies_[i].empty()) << "request " << i << " got no reply";
        const fs::path file = dir / ("reply" + std::to_string(i) + ".txt");
        std::ofstream(file, std::ios::binary) << replies_[i];
        files += " " + file.string();
    }
    int status = 0;
    // All files go to a single checker run, and "2>&1" folds its error output into the report, so
    // any failure prints everything the tool said.
    const std::string report = runCommand(kChecker.string() + files + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report.find("invalid"), std::string::npos) << report;
    size_t ok = 0;
    // Each hit restarts the search one past its own start, so every "ok " is counted once; three
    // accepted files give ok == 3.
    for (size_t at = report.find("ok "); at != std::string::npos; at = report.find("ok ", at + 1)) {
        ++ok;
    }
    EXPECT_EQ(ok, replies_.size()) << report;
    // Reached only when no ASSERT above returned early.
    fs::remove_all(dir);
}

} // namespace
