#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>

#include <grp.h>
#include <sched.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <net/if.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "wan/src/wan_if.h"
#include "wan/tests/wan_test_env.h"

namespace {

using wantest::ip;
using wantest::WanEnv;

class WanIf : public WanEnv {
protected:
    // A connection's DHCP client or dialler is found among the processes of
    // lintaro's network: the tools a test starts run in a network of the
    // test's own, or a suite run beside this one, starting the same tools
    // for the same connections, would have its tools taken for this one's.
    // The network is the thread's: the cases after this one, in the same
    // program, run in the one it came from.
    void inOwnNetwork()
    {
        if (geteuid() == 0) {
            home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(home_, 0) << std::strerror(errno);
            ASSERT_EQ(unshare(CLONE_NEWNET), 0) << std::strerror(errno);
        }
    }

    void TearDown() override
    {
        if (home_ >= 0) {
            EXPECT_EQ(setns(home_, CLONE_NEWNET), 0) << std::strerror(errno);
            close(home_);
        }
    }

    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(scratch.file(name)) << text;
    }

    // A client as it runs: the tool (doing body) with wan3's interface and
    // pid file, its pid in that file. False when it could not be started.
    bool startClient(zntest::SpawnedProcess* client, const std::string& body)
    {
        recordingTool("udhcpc", body);
        const std::vector<std::string> argv = {"/bin/sh", scratch.file("tools/udhcpc"), "-i", "wan3",
                                               "-p",      wan3PidFile(),                "-S", "2"};
        if (!client->start(argv, {}) || !zntest::waitFor([&] { return !calls("udhcpc").empty(); })) {
            return false;
        }
        write("dhcpc-wan3.pid", std::to_string(client->pid()) + "\n");
        return true;
    }

    std::string wan3PidFile() const { return scratch.file("dhcpc-wan3.pid"); }

private:
    int home_ = -1;
};

TEST(WanIfText, DottedQuadsBothWays)
{
    EXPECT_EQ(wan_ip_aton("10.1.2.3"), (10u << 24) + (1u << 16) + (2u << 8) + 3u);
    EXPECT_EQ(wan_ip_aton("10.1.2"), 0u);
    EXPECT_EQ(wan_ip_aton(""), 0u);
    EXPECT_EQ(wan_ip_aton(nullptr), 0u);
    EXPECT_STREQ(wan_ip_ntoa(ip(198, 51, 100, 7)), "198.51.100.7");
    EXPECT_STREQ(wan_ip_ntoa(0), "0.0.0.0");
}

TEST(WanIfText, MaskLengths)
{
    EXPECT_EQ(wan_mask_len(ip(255, 255, 255, 0)), 24);
    EXPECT_EQ(wan_mask_len(ip(255, 255, 255, 255)), 32);
    EXPECT_EQ(wan_mask_len(ip(128, 0, 0, 0)), 1);
    EXPECT_EQ(wan_mask_len(0), 0);
    EXPECT_EQ(wan_mask_len(ip(255, 0, 255, 0)), 0);
    EXPECT_EQ(wan_mask_len(ip(255, 255, 0, 255)), 0);
}

TEST(WanIfText, SlotNumbersFromNames)
{
    EXPECT_EQ(wan_if_index("wan9"), 9);
    EXPECT_EQ(wan_if_index("wan17"), 17);
    EXPECT_EQ(wan_if_index(""), -1);
    EXPECT_EQ(wan_if_index(nullptr), -1);
}

TEST(WanIfText, UsableAddresses)
{
    EXPECT_TRUE(wan_ip_usable(ip(10, 0, 0, 1)));
    EXPECT_TRUE(wan_ip_usable(ip(223, 1, 1, 1)));
    EXPECT_FALSE(wan_ip_usable(ip(10, 0, 0, 0)));
    EXPECT_FALSE(wan_ip_usable(ip(10, 0, 0, 255)));
    EXPECT_FALSE(wan_ip_usable(ip(127, 0, 0, 1)));
    EXPECT_FALSE(wan_ip_usable(ip(224, 0, 0, 1)));
}

TEST_F(WanIf, RunnerReportsExitCodes)
{
    recordingTool("succeed", "exit 0");
    recordingTool("fail", "exit 3");
    const char* ok[] = {"succeed", "a b", nullptr};
    const char* bad[] = {"fail", nullptr};
    const char* none[] = {nullptr};
    EXPECT_EQ(wan_run_cmd(ok), 0);
    EXPECT_EQ(calls("succeed"), "a b\n");  // one argument, not two
    testing::internal::CaptureStdout();
    EXPECT_EQ(wan_run_cmd(bad), -1);
    EXPECT_EQ(wan_run_cmd(none), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("system() exited status: 3"), std::string::npos);
    EXPECT_NE(out.find("system() command string unavailable."), std::string::npos);
}

TEST_F(WanIf, PidFiles)
{
    int pid = 0;
    EXPECT_EQ(wan_get_pid(scratch.file("missing.pid").c_str(), &pid), 0);
    EXPECT_EQ(pid, -1);
    write("empty.pid", "");
    EXPECT_EQ(wan_get_pid(scratch.file("empty.pid").c_str(), &pid), 0);
    EXPECT_EQ(pid, -1);
    write("one.pid", "777\n");
    EXPECT_EQ(wan_get_pid(scratch.file("one.pid").c_str(), &pid), 0);
    EXPECT_EQ(pid, 777);
    // A pid that would signal a process group is never taken.
    write("group.pid", "0\n");
    EXPECT_EQ(wan_get_pid(scratch.file("group.pid").c_str(), &pid), 0);
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(wan_get_pid("", &pid), -1);
}

TEST_F(WanIf, StoppingTheDhcpClientSignalsThePidOfItsFile)
{
    ASSERT_NO_FATAL_FAILURE(inOwnNetwork());
    EXPECT_EQ(wan_stop_dhcpc("wan3"), 0);  // no pid file: nothing to stop

    zntest::SpawnedProcess client;
    ASSERT_TRUE(startClient(&client, "sleep 30 & wait $!"));
    EXPECT_EQ(wan_dhcpc_pid("wan3"), client.pid());
    EXPECT_EQ(wan_stop_dhcpc("wan3"), 0);
    EXPECT_TRUE(wantest::processEnded(client.pid()));  // the stop waits for the client to end
    int status = client.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// A client that outlives its SIGTERM past the tool time limit is not
// stopped: the stop fails, and the client is left running.
TEST_F(WanIf, DhcpClientStillRunningAtTheLimitFailsTheStop)
{
    ASSERT_NO_FATAL_FAILURE(inOwnNetwork());
    setenv("LINTARO_COMMAND_TIMEOUT", "1", 1);
    zntest::SpawnedProcess client;
    ASSERT_TRUE(startClient(&client, "trap '' TERM\nwhile :; do sleep 0.1; done"));
    EXPECT_EQ(wan_stop_dhcpc("wan3"), -1);
    EXPECT_FALSE(wantest::processEnded(client.pid()));
    connection(3, WAN_ADDR_DHCP, 2, true);
    EXPECT_EQ(wan_restart_dhcpc(wan_dhcpc_param{}, "wan3"), -1) << "no second client beside it";
    EXPECT_EQ(calls("udhcpc"), "-i wan3 -p " + wan3PidFile() + " -S 2\n");
    client.stop();
    unsetenv("LINTARO_COMMAND_TIMEOUT");
}

// A client that died leaves its pid file, and on a unit with few pids the
// number soon belongs to a process of another user, which can give itself
// the client's command line, and can make itself non-dumpable so that its
// /proc files belong to root. It is not our client: it is left alone, and
// the stop (and so the clear or restart of the connection) goes on as for a
// client already gone.
TEST_F(WanIf, ProcessOfAnotherUserAtADeadClientsPidNeverHoldsTheStop)
{
    ASSERT_NO_FATAL_FAILURE(inOwnNetwork());
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as user nobody";
    }
    setenv("LINTARO_COMMAND_TIMEOUT", "1", 1);
    const std::string pidFile = wan3PidFile();
    // A shell that user nobody may run but not read: what it runs is not
    // dumpable, as a process that asked for it itself.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0711), 0);
    const std::string unreadableShell = scratch.file("unreadable-sh");
    ASSERT_TRUE(std::filesystem::copy_file("/bin/sh", unreadableShell));
    ASSERT_EQ(chmod(unreadableShell.c_str(), 0711), 0);
    struct Case {
        const char* shell;
        uid_t procOwner;  // the owner of its /proc files
    };
    const Case cases[] = {{"/bin/sh", 65534}, {unreadableShell.c_str(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell);
        std::fflush(nullptr);
        const pid_t other = fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                setresuid(65534, 65534, 65534) != 0) {
                _exit(126);
            }
            execl(c.shell, "udhcpc", "-c", "trap '' TERM; while :; do sleep 0.1; done", "udhcpc", "-i", "wan3", "-p",
                  pidFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        struct Reaper {
            pid_t pid;
            ~Reaper()
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        } reaper{other};
        const std::string proc = "/proc/" + std::to_string(other);
        ASSERT_TRUE(zntest::waitFor(
            [&] { return zntest::readWholeFile(proc + "/cmdline").find("wan3") != std::string::npos; }));
        struct stat owner {};
        ASSERT_EQ(stat((proc + "/cmdline").c_str(), &owner), 0);
        ASSERT_EQ(owner.st_uid, c.procOwner);
        write("dhcpc-wan3.pid", std::to_string(other) + "\n");
        EXPECT_EQ(wan_dhcpc_pid("wan3"), -1);
        EXPECT_EQ(wan_stop_dhcpc("wan3"), 0);
        recordingTool("udhcpc");
        connection(3, WAN_ADDR_DHCP, 2, true);
        EXPECT_EQ(wan_restart_dhcpc(wan_dhcpc_param{}, "wan3"), 0) << "the connection's own client never came back";
    }
    unsetenv("LINTARO_COMMAND_TIMEOUT");
}

// A client killed outright leaves its pid file; the pid may since belong to
// anything, which is never signalled.
TEST_F(WanIf, PidFileOfADeadClientSignalsNobody)
{
    ASSERT_NO_FATAL_FAILURE(inOwnNetwork());
    const std::string pidFile = scratch.file("dhcpc-wan3.pid");
    recordingTool("udhcpc", "sleep 30 & wait $!");
    struct Case {
        std::vector<std::string> argv;
    };
    const Case cases[] = {
        {{"/bin/sleep", "30"}},
        {{"/bin/sh", scratch.file("tools/udhcpc"), "-i", "wan4", "-p", pidFile}},
        {{"/bin/sh", scratch.file("tools/udhcpc"), "-i", "wan3", "-p", scratch.file("other.pid")}},
    };
    for (const Case& c : cases) {
        zntest::SpawnedProcess other;
        ASSERT_TRUE(other.start(c.argv, {}));
        write("dhcpc-wan3.pid", std::to_string(other.pid()) + "\n");
        EXPECT_EQ(wan_dhcpc_pid("wan3"), -1) << c.argv[0];
        EXPECT_EQ(wan_stop_dhcpc("wan3"), 0);
        EXPECT_EQ(waitpid(other.pid(), nullptr, WNOHANG), 0) << c.argv[0] << " was signalled";
        other.stop();
    }
}

TEST_F(WanIf, DhcpClientCommandLine)
{
    ASSERT_NO_FATAL_FAILURE(inOwnNetwork());
    recordingTool("udhcpc");
    connection(3, WAN_ADDR_DHCP, 2, true);
    wan_dhcpc_param block{};
    ASSERT_EQ(wan_start_dhcpc(block, "wan3"), 0);
    const std::string pid = scratch.file("dhcpc-wan3.pid");
    EXPECT_TRUE(zntest::waitFor([&] { return calls("udhcpc") == "-i wan3 -p " + pid + " -S 2\n"; }))
        << calls("udhcpc");

    std::string vendor(63, 'v');
    std::memcpy(block.VendorClassID, vendor.c_str(), 64);
    ASSERT_EQ(wan_start_dhcpc(block, "wan3"), 0);
    EXPECT_TRUE(zntest::waitFor([&] { return calls("udhcpc").find("-S 2 -V " + vendor + "\n") != std::string::npos; }));
    EXPECT_EQ(wan_start_dhcpc(block, "wan18"), -1);
}

TEST_F(WanIf, DiallerCommandLine)
{
    ASSERT_NO_FATAL_FAILURE(inOwnNetwork());
    recordingTool("pppoe-connect");
    recordingTool("pppoe-stop");
    connection(3, WAN_ADDR_PPPOE, 1, true);
    wan_pppoe_param block{};
    std::strcpy(block.Username, "U");
    block.ConnectionType = 2;
    block.PppUnit = 259;
    EXPECT_EQ(wan_start_pppoe_dial(block, "wan3"), -1);  // no password
    std::strcpy(block.Password, "P");
    block.ConnectionType = 1;
    EXPECT_EQ(wan_start_pppoe_dial(block, "wan3"), static_cast<int>(WAN_ERR_NOT_ALLOWED));
    block.ConnectionType = 2;
    EXPECT_EQ(wan_start_pppoe_dial(block, "wan3"), 0);
    EXPECT_TRUE(zntest::waitFor([&] { return calls("pppoe-connect") == "wan3 U P 1492 60 259 1\n"; }))
        << calls("pppoe-connect");
    // The stop is done when it answers, and a stop tool that fails with
    // the dialler's PPP interface gone (its dialler already gone) does not
    // keep the connection from going.
    ASSERT_EQ(if_nametoindex("ppp259"), 0u);
    EXPECT_EQ(wan_stop_pppoe_dial(block, "wan3"), 0);
    EXPECT_EQ(calls("pppoe-stop"), "wan3\n");
    recordingTool("pppoe-stop", "exit 1");
    EXPECT_EQ(wan_stop_pppoe_dial(block, "wan3"), 0);
    EXPECT_EQ(calls("pppoe-stop"), "wan3\nwan3\n");
}

// A dialler still in its discovery (no PPP interface yet) that its stop
// tool fails to end is still the connection's: the stop fails, and neither
// a restart nor a start puts a second dialler beside it. Once it is gone,
// the failing tool no longer holds the stop.
TEST_F(WanIf, DiallerThatOutlivesAFailingStopToolFailsTheStop)
{
    ASSERT_NO_FATAL_FAILURE(inOwnNetwork());
    setenv("LINTARO_COMMAND_TIMEOUT", "1", 1);
    const std::string diallerPid = scratch.file("dialler.pid");
    recordingTool("pppoe-connect", "echo $$ > '" + diallerPid + "'\ntrap 'kill $!; exit 0' TERM\nsleep 30 & wait $!");
    recordingTool("pppoe-stop", "exit 1");
    connection(9, WAN_ADDR_PPPOE, 1, true);
    wan_pppoe_param block{};
    std::strcpy(block.Username, "U");
    std::strcpy(block.Password, "P");
    block.ConnectionType = 2;
    block.PppUnit = 265;
    ASSERT_EQ(if_nametoindex("ppp265"), 0u);
    ASSERT_EQ(wan_start_pppoe_dial(block, "wan9"), 0);
    int dialler = 0;
    ASSERT_TRUE(zntest::waitFor([&] {
        dialler = std::atoi(zntest::readWholeFile(diallerPid).c_str());
        return dialler > 0 && zntest::readWholeFile("/proc/" + std::to_string(dialler) + "/cmdline").find("wan9") !=
                                  std::string::npos;
    }));
    struct Ender {
        int pid;
        ~Ender() { kill(pid, SIGTERM); }
    } ender{dialler};

    EXPECT_EQ(wan_stop_pppoe_dial(block, "wan9"), -1);
    EXPECT_EQ(wan_restart_pppoe_dial(block, "wan9"), -1);
    EXPECT_EQ(wan_start_pppoe_dial(block, "wan9"), -1);
    EXPECT_EQ(calls("pppoe-stop"), "wan9\nwan9\n");
    EXPECT_EQ(calls("pppoe-connect"), "wan9 U P 1492 60 265 1\n") << "a second dialler was started";
    EXPECT_FALSE(wantest::processEnded(dialler));

    ASSERT_EQ(kill(dialler, SIGTERM), 0);
    ASSERT_TRUE(zntest::waitFor([&] { return wantest::processEnded(dialler); }));
    EXPECT_EQ(wan_stop_pppoe_dial(block, "wan9"), 0);
    unsetenv("LINTARO_COMMAND_TIMEOUT");
}

// Without pid descriptors (a kernel older than them, or a system call
// filter that refuses them) a dialler that takes a moment to hang up after
// its stop tool succeeded is still waited for within the time limit, and
// the stop is done once it has gone.
TEST_F(WanIf, DiallerHangingUpAfterItsStopToolIsWaitedForWithoutPidDescriptors)
{
    ASSERT_NO_FATAL_FAILURE(inOwnNetwork());
    setenv("LINTARO_COMMAND_TIMEOUT", "10", 1);
    const std::string diallerPid = scratch.file("dialler.pid");
    recordingTool("pppoe-connect",
                  "echo $$ > '" + diallerPid + "'\ntrap 'kill $!; sleep 1; exit 0' TERM\nsleep 30 & wait $!");
    recordingTool("pppoe-stop", "kill $(cat '" + diallerPid + "')");
    connection(11, WAN_ADDR_PPPOE, 1, true);
    wan_pppoe_param block{};
    std::strcpy(block.Username, "U");
    std::strcpy(block.Password, "P");
    block.ConnectionType = 2;
    block.PppUnit = 267;
    ASSERT_EQ(wan_start_pppoe_dial(block, "wan11"), 0);
    int dialler = 0;
    ASSERT_TRUE(zntest::waitFor([&] {
        dialler = std::atoi(zntest::readWholeFile(diallerPid).c_str());
        return dialler > 0 && wan_dialler_pids("wan11") == std::vector<int>{dialler};
    }));
    // Its trap ends the dialler's sleep too, which would hold the test's output.
    struct Ender {
        int pid;
        ~Ender() { kill(pid, SIGTERM); }
    } ender{dialler};

    std::fflush(nullptr);
    const pid_t stopper = fork();
    ASSERT_GE(stopper, 0);
    if (stopper == 0) {
        sock_filter refusePidfd[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program = {static_cast<unsigned short>(std::size(refusePidfd)), refusePidfd};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0 ||
            syscall(SYS_pidfd_open, getpid(), 0) != -1 || errno != ENOSYS) {
            _exit(2);
        }
        _exit(wan_stop_pppoe_dial(block, "wan11") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(stopper, &status, 0), stopper);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        // qemu-user, for one, takes no system-call filter from its guest.
        GTEST_SKIP() << "this system refuses the filter that takes pid descriptors away";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the stop did not wait for the dialler";
    EXPECT_TRUE(wantest::processEnded(dialler));
    EXPECT_EQ(calls("pppoe-stop"), "wan11\n");
    unsetenv("LINTARO_COMMAND_TIMEOUT");
}

TEST_F(WanIf, DnsServersOfAConnection)
{
    uint32_t primary = 1;
    uint32_t backup = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(wan_get_if_dns("wan3", &primary, &backup), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DNS not configed."), std::string::npos);
    EXPECT_EQ(primary, 0u);
    EXPECT_EQ(backup, 0u);

    write("wan3-resolv.conf", "nameserver 192.0.2.53\n");
    EXPECT_EQ(wan_get_if_dns("wan3", &primary, &backup), 0);
    EXPECT_EQ(primary, ip(192, 0, 2, 53));
    EXPECT_EQ(backup, 0u);

    write("wan3-resolv.conf", "nameserver 192.0.2.53\nnameserver 192.0.2.53\n");
    EXPECT_EQ(wan_get_if_dns("wan3", &primary, &backup), 0);
    EXPECT_EQ(backup, 0u);

    write("wan3-resolv.conf", "nameserver 192.0.2.53\nnameserver 192.0.2.54\nnameserver 192.0.2.55\n");
    EXPECT_EQ(wan_get_if_dns("wan3", &primary, &backup), 0);
    EXPECT_EQ(primary, ip(192, 0, 2, 53));
    EXPECT_EQ(backup, ip(192, 0, 2, 54));
}

TEST_F(WanIf, InterfaceQueries)
{
    uint32_t state = 0;
    EXPECT_EQ(wan_get_if_link("zn-no-such", &state), 0);
    EXPECT_EQ(state, 2u);
    uint32_t address = 1;
    EXPECT_EQ(wan_get_if_addr("zn-no-such", &address), -1);
    EXPECT_EQ(wan_get_if_addr("lo", &address), 0);
    EXPECT_EQ(address, ip(127, 0, 0, 1));
    EXPECT_EQ(wan_get_if_link(nullptr, &state), -1);

    wan_if_stat counters = {5, 5, 5, 5};
    testing::internal::CaptureStdout();
    EXPECT_EQ(wan_get_if_stat("zn-no-such", &counters), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("IF:zn-no-such not found."), std::string::npos);
    EXPECT_EQ(counters.BytesSent, 5u);
    EXPECT_EQ(counters.PacketsReceived, 5u);
}

TEST_F(WanIf, ConnectionMacAddressesWrapInTheLastByte)
{
    const uint8_t pon[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0xfe};
    std::memcpy(wan_pon_mac(), pon, 6);
    uint8_t mac[6];
    ASSERT_EQ(wan_gen_if_hwaddr("wan3", mac), 0);
    EXPECT_EQ(mac[5], 0x01);
    EXPECT_EQ(mac[4], 0x44);
    ASSERT_EQ(wan_gen_if_hwaddr("wan17", mac), 0);
    EXPECT_EQ(mac[5], static_cast<uint8_t>(0xfe + 17));
    EXPECT_EQ(wan_gen_if_hwaddr("wan18", mac), -1);
}

TEST_F(WanIf, RefusalsBeforeAnyCommand)
{
    recordingTool("ip");
    recordingTool("vconfig");
    EXPECT_EQ(wan_add_vif(4095, "wan3"), -1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(wan_add_vif(4094, "wan3"), static_cast<int>(WAN_ERR_PON_DOWN));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("DEV: zn-no-pon network is down."), std::string::npos);
    EXPECT_EQ(wan_add_if_gw(ip(10, 0, 0, 2), ip(255, 255, 0, 255), ip(10, 0, 0, 1), "wan3"),
              static_cast<int>(WAN_ERR_VALUE));
    EXPECT_EQ(wan_add_if_gw(ip(10, 0, 0, 2), ip(255, 255, 255, 0), ip(10, 0, 0, 1), "wan18"), -1);
    EXPECT_EQ(wan_set_vif_vlanpri("wan3", 8), -1);
    EXPECT_EQ(calls("ip"), "");
    EXPECT_EQ(calls("vconfig"), "");
}

TEST_F(WanIf, PolicyRoutesUseTheConnectionsTableAndPriority)
{
    recordingTool("ip");
    EXPECT_EQ(wan_add_if_gw(ip(198, 51, 100, 7), ip(255, 255, 255, 0), ip(198, 51, 100, 1), "wan12"), 0);
    EXPECT_EQ(calls("ip"),
              "rule del pri 32712\n"
              "rule add from 198.51.100.7 table 112 pri 32712\n"
              "route flush table 112\n"
              "route del 198.51.100.0/24 table 112\n"
              "route add default via 198.51.100.1 dev wan12 table 112\n"
              "route add 198.51.100.0/24 dev wan12 src 198.51.100.7 table 112\n"
              "route flush cache\n");
}

TEST_F(WanIf, AddressCommands)
{
    recordingTool("ifconfig");
    EXPECT_EQ(wan_set_if_addr(ip(10, 0, 0, 2), 0, "wan3"), 0);
    EXPECT_EQ(wan_set_if_addr(0, 0, "wan3"), 0);
    EXPECT_EQ(wan_set_if_addr(ip(10, 0, 0, 2), ip(255, 255, 255, 0), "wan3"), 0);
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x5a};
    EXPECT_EQ(wan_set_if_hwaddr(mac, "wan3"), 0);
    EXPECT_EQ(calls("ifconfig"),
              "wan3 10.0.0.2\n"
              "wan3 0.0.0.0\n"
              "wan3 10.0.0.2 netmask 255.255.255.0\n"
              "wan3 hw ether 00:11:22:33:44:5a\n");
}

TEST_F(WanIf, TheRuleOperationsAcceptAnything)
{
    EXPECT_EQ(wan_add_if_mac_rule(nullptr, nullptr), 0);
    EXPECT_EQ(wan_add_if_ip_rule(-1, "wan3"), 0);
    EXPECT_EQ(wan_del_if_ip_rule(7, nullptr), 0);
}

}  // namespace
