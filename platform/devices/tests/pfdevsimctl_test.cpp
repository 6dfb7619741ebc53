/*
 * Drives the device simulator's control channel from outside. The fixture installs the simulator
 * and starts the channel on a socket in a scratch folder; ctl runs the real client binary against
 * that socket as a separate process, while pfDevSimControlRun hands a command line straight to the
 * channel in-process. The tests check that commands become simulated driver events and state
 * changes, how the channel counts handled events, how media state prints and resets, how injected
 * command failures are scheduled, which replies bad commands get, that the client's usage lists
 * the command table, and the socket's permissions.
 */
#include "platform/devices/pfdevsimctl.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>

#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevpath.h"
#include "platform/devices/pfdevsim.h"
#include "platform/devices/pfdevsimcommands.h"
#include "platform/pfbytes.h"
#include "testing/spawned_process.h"

namespace {

class DevSimControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        pfDevSimInstall();
        socket = scratch.file("ctl/devsim.sock");
        // The channel starts after the simulator is installed; TearDown stops the channel before
        // uninstalling the simulator.
        ASSERT_EQ(pfDevSimControlStart(socket), 0);
    }
    void TearDown() override
    {
        pfDevSimControlStop();
        pfDevSimUninstall();
    }

    // Runs the command-line client as a real process; its output and exit code.
    std::pair<std::string, int> ctl(const std::vector<std::string>& words)
    {
        // The client's path and the socket flag come first, so words become the command and its
        // arguments.
        std::vector<std::string> argv = {DEVSIM_CTL, "-s", socket};
        argv.insert(argv.end(), words.begin(), words.end());
        zntest::SpawnedProcess tool;
        std::string out = scratch.file("ctl.out");
        EXPECT_TRUE(tool.start(argv, {}, out));
        int status = tool.wait();
        // A process ended by a signal reports -1 instead of an exit status.
        return {zntest::readWholeFile(out), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    zntest::ScratchDir scratch;
    std::string socket;
};

TEST_F(DevSimControl, HookChangesReachTheDriverAsEvents)
{
    // Each hook change queues one batch for the SLIC driver, so two changes leave two pending.
    EXPECT_EQ(ctl({"hook", "1", "off"}), std::make_pair(std::string("ok\n"), 0));
    EXPECT_EQ(pfSimSlicPendingBatches(), 1u);
    EXPECT_EQ(ctl({"hook", "0", "on"}).second, 0);
    EXPECT_EQ(pfSimSlicPendingBatches(), 2u);
}

TEST_F(DevSimControl, DigitsBecomeToneDetectionEventsWithTheDigitBit)
{
    EXPECT_EQ(ctl({"digits", "0", "5*#"}).second, 0);
    ASSERT_EQ(pfSimMmpPendingEvents(), 3u);
    int fd = pfDevOpen(pfDevicePath(PF_DEVICE_MMP_EVENT).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Keys 5, * and # become tones 5, 10 and 11; each event is 240 bytes, with the kind at 0, the
    // line at 4, the tone at 12 and the digit bit 0x1000 at 16.
    for (uint32_t tone : {5u, 10u, 11u}) {
        uint8_t event[240];
        ASSERT_EQ(pfDevRead(fd, event, sizeof event), 240);
        EXPECT_EQ(pfLoadU32(event), 0u) << "tone detection";
        EXPECT_EQ(pfLoadU32(event + 4), 0u) << "line";
        EXPECT_EQ(pfLoadU32(event + 12), tone);
        EXPECT_EQ(pfLoadU32(event + 16), 0x1000u) << "a digit";
    }
    pfDevClose(fd);
    // Sixteen hex digits make one 8-byte raw event, which is then the only one pending since the
    // three digits were read.
    EXPECT_EQ(ctl({"mmp-event", "0300000001000000"}).second, 0);
    EXPECT_EQ(pfSimMmpPendingEvents(), 1u);
    EXPECT_EQ(pfDevSimKeyToneId('5'), 5);
    EXPECT_EQ(pfDevSimKeyToneId('*'), 10);
    EXPECT_EQ(pfDevSimKeyToneId('#'), 11);
    // D maps to 15; characters outside the keypad, the terminating zero included, map to -1.
    EXPECT_EQ(pfDevSimKeyToneId('D'), 15);
    EXPECT_EQ(pfDevSimKeyToneId('x'), -1);
    EXPECT_EQ(pfDevSimKeyToneId('\0'), -1);
}

// The program takes one event per wait on the event device and handles it
// before it waits again: the events are handled only once none is pending
// and the reader has come back to wait after the last one it read.
TEST_F(DevSimControl, EventsReadAreHandledOnceTheReaderWaitsAgain)
{
    // With nothing queued the channel already reports the events as handled.
    EXPECT_EQ(ctl({"mmp-events"}).first, "ok\npending=0 handled=1\n") << "nothing queued yet";
    EXPECT_EQ(ctl({"digits", "0", "12"}).second, 0);
    EXPECT_EQ(ctl({"mmp-events"}).first, "ok\npending=2 handled=0\n");
    const int fd = pfDevOpen(pfDevicePath(PF_DEVICE_MMP_EVENT).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto waitOnce = [fd] {
        fd_set except;
        FD_ZERO(&except);
        FD_SET(fd, &except);
        timeval none{0, 0};
        return pfDevSelect(fd + 1, nullptr, nullptr, &except, &none);
    };
    uint8_t event[240];
    // Trace: the two digits queue 2; each wait and read takes one out of pending, but handled
    // stays 0 until a wait finds nothing left after the last read.
    EXPECT_EQ(waitOnce(), 1);
    ASSERT_EQ(pfDevRead(fd, event, sizeof event), 240);
    EXPECT_EQ(ctl({"mmp-events"}).first, "ok\npending=1 handled=0\n");
    EXPECT_EQ(waitOnce(), 1);
    ASSERT_EQ(pfDevRead(fd, event, sizeof event), 240);
    EXPECT_EQ(ctl({"mmp-events"}).first, "ok\npending=0 handled=0\n") << "the last one read is still being handled";
    EXPECT_EQ(waitOnce(), 0);
    EXPECT_EQ(ctl({"mmp-events"}).first, "ok\npending=0 handled=1\n");
    // A new event sets handled back to 0 until it too is read and waited past.
    EXPECT_EQ(ctl({"mmp-event", "0300000001000000"}).second, 0);
    EXPECT_EQ(ctl({"mmp-events"}).first, "ok\npending=1 handled=0\n");
    pfDevClose(fd);
}

TEST_F(DevSimControl, RecordsAreListedAndCleared)
{
    auto [empty, code] = ctl({"mmp-commands"});
    EXPECT_EQ(empty, "ok\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ctl({"slic-calls"}).first, "ok\n");
    EXPECT_EQ(ctl({"clear"}).second, 0);
}

TEST_F(DevSimControl, MediaStateIsPrintedByIdAndReset)
{
    const int fd = pfDevOpen(pfDevicePath(PF_DEVICE_MMP).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Fills a 1440-byte block with the code at 0 and words at their offsets, issues it and returns
    // the word at replyAt; the ioctl returns 0 even for a refused command, whose outcome is the
    // result word at 4.
    const auto run = [fd](uint32_t code, const std::vector<std::pair<size_t, uint32_t>>& words, size_t replyAt) {
        std::vector<uint8_t> block(1440, 0);
        pfStoreU32(block.data(), code);
        for (const auto& [at, word] : words) {
            pfStoreU32(block.data() + at, word);
        }
        EXPECT_EQ(pfDevIoctl(fd, 0xC5A06B01ul, block.data()), 0);
        return pfLoadU32(block.data() + replyAt);
    };
    run(8, {{8, 1}}, 4);
    const uint32_t bridge = run(7, {}, 8);
    // From 127.0.0.1:6000 to 127.0.0.3:7000.
    // From 127.0.0.1:6000 to 127.0.0.3:7000, receiving only; RFC 2833
    // events received at 96 and sent at 101.
    const uint32_t ip =
        run(19, {{12, 0x0100007F}, {32, 6000}, {40, 0x0300007F}, {60, 7000}, {64, 2}, {68, 1}}, 72);
    run(6, {{8, bridge}, {12, ip}}, 4);
    run(6, {{8, bridge}, {12, 1}}, 4);
    // These words surface in the print: ptime=20 from code 21 at offset 20, both event payload
    // types from code 25 packed as low byte received and next byte sent, jit=80 from code 23 at
    // offset 20.
    run(21, {{8, ip}, {20, 20}, {260, 1}}, 4);
    run(25, {{8, ip}, {16, 96 | 101 << 8}}, 4);
    run(23, {{8, ip}, {20, 80}, {28, 1}}, 4);
    // Destroying bridge 999, never created, is refused and printed as a refused entry with its
    // code and bridge.
    run(4, {{8, 999}}, 4);
    pfDevClose(fd);

    const std::string b = std::to_string(bridge);
    const std::string i = std::to_string(ip);
    EXPECT_EQ(ctl({"state"}), std::make_pair("ok\nbridge id=" + b + " lines=1," + i + "\nline id=1 kind=phone bridge=" + b +
                                                 "\nline id=" + i + " kind=ip bridge=" + b +
                                                 " local=127.0.0.1:6000 remote=127.0.0.3:7000 mode=voip codec=0 tx_pt=0"
                                                 " rx_pt=0 ptime=20 jit=80 dir=2 ev_rx_pt=96 ev_tx_pt=101"
                                                 "\nrefused code=4 bridge=999\n",
                                             0));
    EXPECT_EQ(ctl({"reset"}).first, "ok\n");
    EXPECT_EQ(ctl({"state"}).first, "ok\n");
}

// "fail N" fails the Nth command from then on, whatever its code, once,
// leaving the device as it was, "fail N M" the Mth as well; "fail 0" takes
// the pending ones back.
TEST_F(DevSimControl, TheNthCommandFromNowFailsAndChangesNothing)
{
    const int fd = pfDevOpen(pfDevicePath(PF_DEVICE_MMP).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    auto run = [&](uint32_t code, uint32_t line) {
        std::vector<uint8_t> block(1440, 0);
        pfStoreU32(block.data(), code);
        pfStoreU32(block.data() + 8, line);
        EXPECT_EQ(pfDevIoctl(fd, 0xC5A06B01ul, block.data()), 0);
        return pfLoadI32(block.data() + 4);
    };
    EXPECT_EQ(ctl({"fail", "2"}).first, "ok\n");
    EXPECT_EQ(run(8, 0), 0);
    EXPECT_EQ(run(8, 1), -1);
    EXPECT_EQ(run(8, 1), 0);
    EXPECT_EQ(pfDevSimControlRun("fail 1"), "ok\n");
    EXPECT_EQ(pfDevSimControlRun("fail 0"), "ok\n");
    EXPECT_EQ(run(16, 0), 0);
    // Two at once: the second and the third command from now, not the
    // first nor the fourth; a new "fail" replaces both.
    EXPECT_EQ(ctl({"fail", "3", "2"}).first, "ok\n");
    // fail 3 2 fails the second and third list commands only; below, fail 2 1 is replaced by fail
    // 2, so only the second from then fails.
    EXPECT_EQ(run(34, 0), 0);
    EXPECT_EQ(run(34, 0), -1);
    EXPECT_EQ(run(34, 0), -1);
    EXPECT_EQ(run(34, 0), 0);
    EXPECT_EQ(pfDevSimControlRun("fail 2 1"), "ok\n");
    EXPECT_EQ(pfDevSimControlRun("fail 2"), "ok\n");
    EXPECT_EQ(run(34, 0), 0);
    EXPECT_EQ(run(34, 0), -1);
    EXPECT_EQ(run(34, 0), 0);
    pfDevClose(fd);
    EXPECT_EQ(ctl({"state"}).first, "ok\nline id=1 kind=phone bridge=-\n");
}

TEST_F(DevSimControl, BadCommandsAreRefusedWithTheirReason)
{
    // Covers a line number out of range, an unknown hook word, a non-key, a missing argument,
    // non-hex and 241-byte events, surplus words, a negative count and the empty line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hook 2 off", "error usage: hook LINE off|on\n"},
        {"hook 0 sideways", "error usage: hook LINE off|on\n"},
        {"digits 0 12x", "error not a key: x\n"},
        {"digits 1", "error usage: digits LINE KEYS\n"},
        {"mmp-event 0g", "error usage: mmp-event HEX (1 to 240 bytes)\n"},
        {"mmp-event " + std::string(482, '0'), "error usage: mmp-event HEX (1 to 240 bytes)\n"},
        {"clear now", "error too many words\n"},
        {"state 1", "error too many words\n"},
        {"fail", "error usage: fail N [M]\n"},
        {"fail -1", "error usage: fail N [M]\n"},
        {"fail 2 x", "error usage: fail N [M]\n"},
        {"fail 2 3 4", "error too many words\n"},
        {"reboot", "error unknown command\n"},
        {"", "error unknown command\n"},
    };
    for (const auto& [command, reply] : cases) {
        EXPECT_EQ(pfDevSimControlRun(command), reply) << command;
    }
    // No refused command queued a SLIC batch or an MMP event.
    EXPECT_EQ(pfSimSlicPendingBatches(), 0u);
    EXPECT_EQ(pfSimMmpPendingEvents(), 0u);
    // Through the client, an error answer exits with status 1.
    EXPECT_EQ(ctl({"reboot"}), std::make_pair(std::string("error unknown command\n"), 1));
}

// The channel takes every command of the table and the client's usage names
// each with its words; a name outside the table is refused.
TEST_F(DevSimControl, TheClientsUsageNamesEveryCommandTheChannelTakes)
{
    // With no command the client prints its usage and exits with 2.
    const auto [usage, status] = ctl({});
    EXPECT_EQ(status, 2);
    const size_t listed = usage.find("\ncommands: ");
    ASSERT_NE(listed, std::string::npos) << usage;
    // 11 is the length of "\ncommands: ", so what remains is the comma-separated list.
    const std::string commands = usage.substr(listed + 11);
    for (const PfDevSimCommand& c : PF_DEVSIM_COMMANDS) {
        const std::string named = std::string(c.name) + (c.words.empty() ? "" : " " + std::string(c.words));
        const size_t at = commands.find(named);
        // A name counts only at the start or after ", ", so a name found inside another name does
        // not pass.
        EXPECT_TRUE(at != std::string::npos && (at == 0 || commands.compare(at - 2, 2, ", ") == 0)) << named;
        // A bare name may be refused for its missing words, but never as an unknown command.
        EXPECT_NE(pfDevSimControlRun(std::string(c.name)), "error unknown command\n") << c.name;
    }
    EXPECT_NE(commands.find("state"), std::string::npos) << "the README's and the call-flow tests' command";
    EXPECT_EQ(pfDevSimCommandFind("reboot"), nullptr);
}

TEST_F(DevSimControl, TheSocketIsClosedToOtherUsers)
{
    struct stat st;
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    // Only the owner may use the socket, and the folder holding it is owner-only as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(scratch.file("ctl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(DevSimControlStart, ASocketInAFolderOthersCanWriteIsRefused)
{
    zntest::ScratchDir scratch;
    std::string open = scratch.file("open");
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    // chmod sets the mode exactly, since the mode given to mkdir is reduced by the process umask.
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    EXPECT_EQ(pfDevSimControlStart(open + "/devsim.sock"), -1);
}

}  // namespace
