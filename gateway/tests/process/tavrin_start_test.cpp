// tavrin as a process: registration with the controller, its signals, the
// one-endpoint rule and the mipc sender check.

#include "gateway/tests/process/tavrin_process.h"

namespace {

class TavrinStart : public TavrinProcess {};

TEST_F(TavrinStart, RegistersRootThenBothLinesOnItsOwnPort)
{
    setUpAddresses(0);
    ASSERT_NO_FATAL_FAILURE(start());
    // The mId announces mg_port, and the controller sees the datagrams come
    // from that same port.
    const std::string port = std::to_string(mgPort);
    EXPECT_FALSE(
        mgc->waitLine({"connect\t[" + gatewayIp + "]:" + port, gatewayIp + ":" + port}, zntest::kStartMs).empty())
        << mgc->transcript();
    waitRegistered(*mgc);
    EXPECT_TRUE(waitWord(6, {}, 1)) << "gateway registration state";
    // Its line event queue lives in an IPC namespace of its own, which goes
    // with it.
    const std::string own = ipcNamespace(std::to_string(pid));
    EXPECT_FALSE(own.empty());
    EXPECT_NE(own, ipcNamespace("self"));
    // The toolkit log files are private and no symbolic link.
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/log_mg_1.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TavrinStart, SignalsSecondInstanceAndForeignSender)
{
    setUpAddresses(1);
    ASSERT_NO_FATAL_FAILURE(start());
    waitRegistered(*mgc);
    ASSERT_TRUE(waitWord(6, {}, 1));

    // SIGTERM and SIGUSR1 are logged and the process goes on serving.
    kill(pid, SIGTERM);
    kill(pid, SIGUSR1);
    Reply r = call(6, {});
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.bytes.size(), 4u);
    EXPECT_EQ(r.word(0), 1);

    // A second instance finds the endpoint taken and says so.
    const pid_t second = spawn();
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitExit(second), 255);
    EXPECT_NE(readFile(dir + "/stderr.txt").find("tavrin: unable to initialize mipc: endpoint \"tavrin\" is held by "
                                                 "another process"),
              std::string::npos);

    // A request from another user is dropped even when the socket lets it
    // through.
    chmod(dir.c_str(), 0711);
    chmod(runDir.c_str(), 0711);
    chmod((runDir + "/tavrin.sock").c_str(), 0666);
    const pid_t foreign = fork();
    if (foreign == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        MipcClient client{};
        if (mipc_client_open(&client, "tavrin") != 0) {
            _exit(4);
        }
        uint8_t reply[16];
        uint32_t length = 0;
        const int rc = mipc_client_call(&client, 6, nullptr, 0, reply, sizeof reply, &length, 1500);
        _exit(rc == MIPC_CLIENT_TIMEOUT ? 0 : 5);
    }
    const int foreignStatus = waitExit(foreign);
    if (foreignStatus == 3) {
        GTEST_SKIP() << "cannot change user here (not root)";
    }
    EXPECT_EQ(foreignStatus, 0) << "a request from uid 65534 was answered (or could not be sent)";
    chmod(runDir.c_str(), 0700);
    chmod(dir.c_str(), 0700);
    chmod((runDir + "/tavrin.sock").c_str(), 0600);

    // SIGINT ends the process with status 1.
    kill(pid, SIGINT);
    EXPECT_EQ(waitExit(pid), 1);
    pid = -1;
}

// A configuration file that cannot be read is retried for ever; each cause
// reaches stderr once, with the file's name, long before any log listener
// exists. A correct command line prints no usage.
TEST_F(TavrinStart, ConfigurationFailuresReachStderrOncePerCause)
{
    setUpAddresses(6);
    const std::string file = dir + "/late.xml";
    const std::string err = dir + "/stderr.txt";
    pid = spawn({"-f", file});
    ASSERT_GT(pid, 0);
    const std::string missing = "configuration file " + file + ": not readable: No such file or directory";
    ASSERT_TRUE(waitFileHas(err, missing)) << readFile(err);
    std::ofstream(file) << config(gatewayIp, mgcIp);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_TRUE(waitFileHas(err, "configuration file " + file + ": refused: writable by others")) << readFile(err);
    std::ofstream(file, std::ios::trunc) << "<config><h248_parameter>";
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(waitFileHas(err, "configuration file " + file + ": not valid XML: ")) << readFile(err);
    // The file is tried again every few seconds meanwhile: each cause was
    // said once.
    const std::string text = readFile(err);
    EXPECT_EQ(zntest::occurrences(text, missing), 1u) << text;
    EXPECT_EQ(zntest::occurrences(text, "writable by others"), 1u) << text;
    EXPECT_EQ(text.find("Usage:"), std::string::npos) << text;
}

// Only a command line it does not take gets the usage, and the usage names
// nothing it does not take.
TEST_F(TavrinStart, UsageOnlyOnMisuseAndAsAccepted)
{
    setUpAddresses(7);
    writeConfig(config(gatewayIp, mgcIp));
    pid = spawn({"-f", dir + "/velcor.xml", "-d"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitFileHas(dir + "/stderr.txt", "Usage: ")) << readFile(dir + "/stderr.txt");
    ASSERT_TRUE(waitFileHas(dir + "/stdout.txt", "-f configuration file"));
    const std::string summary = readFile(dir + "/stdout.txt");
    EXPECT_EQ(summary.find("daemonize"), std::string::npos) << summary;
    EXPECT_NE(readFile(dir + "/stderr.txt").find("[-f configurationFile]"), std::string::npos);
}

// Names from the file that are no line's name are refused at start: the
// line is left out, the other line and the gateway register as usual, and
// nothing goes out under ROOT or a broken name.
TEST_F(TavrinStart, RefusedLineNamesLeaveTheLineOutAndTheRestRegisters)
{
    setUpAddresses(8);
    const std::string bad[] = {"ROOT", "a,b"};
    writeConfig(config(gatewayIp, mgcIp, 1, 1, "", bad[0], "aaln/1"));
    ASSERT_TRUE(startMgc());
    pid = spawn();
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(mgc->waitLine({"request\t", "ServiceChange = root", "901"}, zntest::kStartMs).empty())
        << mgc->transcript();
    ASSERT_FALSE(mgc->waitLines({"request\t", "ServiceChange = aaln/1", "900"}, 1, zntest::kStartMs).empty())
        << mgc->transcript();
    EXPECT_TRUE(mgc->waitLines({"request\t", "ServiceChange = root", "900"}, 1, 0).empty()) << mgc->transcript();
    EXPECT_TRUE(mgc->waitLines({"syntax_error"}, 1, 0).empty()) << mgc->transcript();
    EXPECT_TRUE(waitWord(5, words({1}), 1)) << "line 2 registered";
    EXPECT_EQ(call(0, words({0})).word(1), 0) << "line 1 is not registered";
    EXPECT_NE(readFile(dir + "/stderr.txt").find("line 0 user_tid_name \"ROOT\" refused"), std::string::npos);

    // The other name, through a reconfiguration: refused the same way.
    writeConfig(config(gatewayIp, mgcIp, 1, 1, "", bad[1], "aaln/1"));
    call(9, words({1, 0}), 300);
    EXPECT_TRUE(waitFileHas(dir + "/stderr.txt", "line 0 user_tid_name \"a,b\" refused"));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "tavrin ended";
}

// The controller stops answering Notifies: each heartbeat fails, the
// gateway fails over (to the same controller, its backup here) again and
// again, and after each re-registration the lines are registered and on hook
// as they were.
TEST_F(TavrinStart, LinesKeepTheirStateThroughRepeatedFailovers)
{
    setUpAddresses(9);
    std::string text = config(gatewayIp, mgcIp);
    const std::string noHeartbeat = "<heart_beat_type>0</heart_beat_type>";
    text.replace(text.find(noHeartbeat), noHeartbeat.size(),
                 "<heart_beat_type>1</heart_beat_type><heart_beat_cycle>1</heart_beat_cycle>"
                 "<heart_beat_count>100</heart_beat_count>");
    writeConfig(text);
    ASSERT_TRUE(startMgc());
    pid = spawn();
    ASSERT_GT(pid, 0);
    waitRegistered(*mgc);
    ASSERT_TRUE(waitWord(5, words({0}), 1)) << "line 1 on hook";
    ASSERT_TRUE(waitWord(5, words({1}), 1)) << "line 2 on hook";

    mgc->command("policy\tnotify\tignore");
    ASSERT_FALSE(mgc->waitLine("policy\tnotify\tignore").empty());
    const std::vector<std::string> failover = {"request\t", "ServiceChange = root", "Disconnected"};
    ASSERT_EQ(mgc->waitLines(failover, 2, 90000).size(), 2u) << mgc->transcript();
    mgc->command("policy\tnotify\taccept");
    ASSERT_FALSE(mgc->waitLine("policy\tnotify\taccept").empty());
    // A heartbeat goes out only while the gateway is registered, one at a
    // time: once one is answered, the gateway stays registered.
    ASSERT_FALSE(mgc->waitLine(std::vector<std::string>{"replied\t", "Notify = root"}, 60000).empty()) << mgc->transcript();
    EXPECT_TRUE(waitWord(6, {}, 1));
    for (uint32_t line : {0u, 1u}) {
        EXPECT_TRUE(waitWord(5, words({line}), 1)) << "line " << line + 1 << " on hook";
        const Reply state = call(0, words({line}));
        EXPECT_EQ(state.word(1), 1) << "line " << line + 1 << " registered";
    }
}

} // namespace
