#include "platform/shell/pfrun.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(PfRun, ArgumentsReachTheProgramUntouchedByAnyShell)
{
    const char* argv[] = {"printf", "%s|", "a b", "$(touch /tmp/never)", ";echo x", nullptr};
    std::string out;
    PfRunResult r{};
    ASSERT_EQ(pfRunCapture(argv, &out, &r), 0);
    EXPECT_EQ(r.exited, 1);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(out, "a b|$(touch /tmp/never)|;echo x|");
}

TEST(PfRun, ExitCodesAndSignalsAreReported)
{
    struct Case {
        const char* script;
        int exited;
        int code;
        int signalNumber;
    };
    const Case cases[] = {
        {"exit 0", 1, 0, 0},
        {"exit 3", 1, 3, 0},
        {"kill -TERM $$", 0, -1, SIGTERM},
    };
    for (const Case& c : cases) {
        const char* argv[] = {"sh", "-c", c.script, nullptr};
        PfRunResult r{};
        ASSERT_EQ(pfRun(argv, &r), 0) << c.script;
        EXPECT_EQ(r.exited, c.exited) << c.script;
        EXPECT_EQ(r.exitCode, c.code) << c.script;
        EXPECT_EQ(r.signalNumber, c.signalNumber) << c.script;
    }
}

TEST(PfRun, AMissingProgramExitsWith127AndBadArgumentsFail)
{
    const char* argv[] = {"no-such-tool-anywhere", nullptr};
    PfRunResult r{};
    ASSERT_EQ(pfRun(argv, &r), 0);
    EXPECT_EQ(r.exitCode, 127);
    const char* empty[] = {nullptr};
    EXPECT_EQ(pfRun(empty, &r), -1);
    EXPECT_EQ(pfRun(nullptr, &r), -1);
}

TEST(PfRun, TheToolsFolderComesBeforePath)
{
    char folder[] = "/tmp/pfrun-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string tool = std::string(folder) + "/vconfig";
    std::ofstream(tool) << "#!/bin/sh\necho shim \"$@\"\n";
    chmod(tool.c_str(), 0700);
    setenv("PLATFORM_TOOLS_DIR", folder, 1);
    const char* argv[] = {"vconfig", "add", "pon0", "7", nullptr};
    std::string out;
    PfRunResult r{};
    ASSERT_EQ(pfRunCapture(argv, &out, &r), 0);
    unsetenv("PLATFORM_TOOLS_DIR");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(out, "shim add pon0 7\n");
}

TEST(PfRun, OutputBeyondTheBoundIsDropped)
{
    const char* argv[] = {"sh", "-c", "yes | head -c 100000", nullptr};
    std::string out;
    PfRunResult r{};
    ASSERT_EQ(pfRunCapture(argv, &out, &r, 1000), 0);
    EXPECT_EQ(out.size(), 1000u);
    EXPECT_EQ(r.exitCode, 0);
}

// Past its limit a tool is stopped with everything it started, captured or
// not, and the run says so; a tool within its limit is untouched.
TEST(PfRun, ToolsPastTheirTimeLimitAreKilledWithTheirGroup)
{
    char folder[] = "/tmp/pfrun-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pidFile = std::string(folder) + "/child.pid";
    // The limit leaves the shell time to start its child even on a busy
    // machine; the child would outlive it by far.
    const std::string script = "sleep 30 & echo $! > " + pidFile + "; echo started; wait";
    for (bool capture : {false, true}) {
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        std::string out;
        PfRunResult r{};
        ASSERT_EQ(capture ? pfRunCapture(argv, &out, &r, 1000, 2000) : pfRun(argv, &r, 2000), 0);
        EXPECT_EQ(r.timedOut, 1);
        EXPECT_EQ(r.exited, 0);
        // The shell ends on the interrupt; its background child ignores
        // it and is killed with the group.
        EXPECT_EQ(r.signalNumber, SIGINT);
        if (capture) {
            EXPECT_EQ(out, "started\n");
        }
        std::ifstream in(pidFile);
        pid_t grandchild = 0;
        ASSERT_TRUE(in >> grandchild);
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            // Reaped by whoever inherited it, or at least dead.
            std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
            std::string line;
            gone = !std::getline(stat, line) || line.find(") Z ") != std::string::npos;
            usleep(10000);
        }
        EXPECT_TRUE(gone) << "the tool's own child outlived it";
    }
    // A tool that ignores the interrupt is killed a moment later, and what
    // it wrote is kept.
    const char* stubborn[] = {"sh", "-c", "trap '' INT; echo before; sleep 30", nullptr};
    std::string out;
    PfRunResult s{};
    ASSERT_EQ(pfRunCapture(stubborn, &out, &s, 1000, 500), 0);
    EXPECT_EQ(s.timedOut, 1);
    EXPECT_EQ(s.signalNumber, SIGKILL);
    EXPECT_EQ(out, "before\n");
    const char* quick[] = {"sh", "-c", "exit 4", nullptr};
    PfRunResult r{};
    ASSERT_EQ(pfRun(quick, &r, 5000), 0);
    EXPECT_EQ(r.timedOut, 0);
    EXPECT_EQ(r.exitCode, 4);
    std::filesystem::remove_all(folder);
}

} // namespace
