// tavrin as a process: registration with the controller, its signals, the
// one-endpoint rule and the mipc sender check.

#include "gateway/tests/process/tavrin_process.h"

namespace {

class TavrinStart : public TavrinProcess {};

TEST_F(TavrinStart, RegistersRootThenBothLinesOnItsOwnPort)
{
    setUpAddresses(0);
    start();
    // The mId announces mg_port, and the controller sees the datagrams come
    // from that same port.
    const std::string port = std::to_string(mgPort);
    EXPECT_FALSE(mgc->waitLine({"connect\t[" + gatewayIp + "]:" + port, gatewayIp + ":" + port}, 30000).empty())
        << mgc->transcript();
    waitRegistered(*mgc);
    EXPECT_TRUE(waitWord(6, {}, 1)) << "gateway registration state";
    // The toolkit log files are private and no symbolic link.
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/log_mg_1.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TavrinStart, SignalsSecondInstanceAndForeignSender)
{
    setUpAddresses(1);
    start();
    waitRegistered(*mgc);
    ASSERT_TRUE(waitWord(6, {}, 1));

    // SIGTERM and SIGUSR1 are logged and the process goes on serving.
    kill(pid, SIGTERM);
    kill(pid, SIGUSR1);
    Reply r = call(6, {});
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.bytes.size(), 4u);
    EXPECT_EQ(r.word(0), 1);

    // A second instance finds the endpoint taken.
    const pid_t second = spawn();
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitExit(second), 255);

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

} // namespace
