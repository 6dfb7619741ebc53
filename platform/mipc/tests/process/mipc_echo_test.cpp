/*
 * Runs the echo server as a separate process under the private runtime folder the fixture sets up,
 * and checks it through three paths: the client library, datagrams built by hand with
 * sendRawRequest, and the mipc_call tool. Each test starts the server with startServer, which
 * returns only once a probe client can open the endpoint. Every check rests on the server's rule
 * that id n is answered with the first n bytes of its receive buffer. Tests that switch users or
 * forge credentials skip unless run as root. Others read the server's /proc entries to count
 * descriptors and processor time.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "platform/mipc/mipcwire.h"
#include "platform/mipc/tests/process/mipc_echo_fixture.h"
#include "testing/spawned_process.h"

namespace {

using mipctest::datagramWithin;
using mipctest::EchoServer;
using mipctest::filled;
using mipctest::sendRawRequest;
using mipctest::SILENCE_MS;
using mipctest::TIMEOUT_MS;

TEST_F(EchoServer, EndpointFolderAndSocketArePrivate)
{
    startServer(server, "echo");
    struct stat dir;
    struct stat sock;
    ASSERT_EQ(stat(runtimeDir.c_str(), &dir), 0);
    ASSERT_EQ(stat((runtimeDir + "/echo.sock").c_str(), &sock), 0);
    // Masking with 0777 drops the file type and special bits, so only the permission bits are
    // compared.
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    EXPECT_TRUE(S_ISSOCK(sock.st_mode));
    EXPECT_EQ(sock.st_mode & 0777, 0600u);
}

TEST_F(EchoServer, AnswersTwoInterleavedClientsEachWithTheirOwnReply)
{
    startServer(server, "echo");
    MipcClient a;
    MipcClient b;
    openClient(a);
    openClient(b);
    // Both requests are outstanding before either reply is read, and b's is read first; the two
    // ids and byte values differ (32 of 0xA0 against 48 of 0xB0), so a reply delivered to the
    // wrong client shows as a wrong id or payload.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(mipc_client_send(&a, 32, filled(32, 0xA0).data(), 32), 0);
        ASSERT_EQ(mipc_client_send(&b, 48, filled(48, 0xB0).data(), 48), 0);
        std::vector<uint8_t> reply(MIPC_MAX_PAYLOAD);
        int32_t id = 0;
        uint32_t len = 0;
        ASSERT_EQ(mipc_client_wait(&b, &id, reply.data(), MIPC_MAX_PAYLOAD, &len, TIMEOUT_MS), 0);
        EXPECT_EQ(id, 48);
        reply.resize(len);
        EXPECT_EQ(reply, filled(48, 0xB0));
        // The buffer is grown back before the next wait, because the wait is told MIPC_MAX_PAYLOAD
        // bytes are free while the last resize shrank it to 48.
        reply.resize(MIPC_MAX_PAYLOAD);
        ASSERT_EQ(mipc_client_wait(&a, &id, reply.data(), MIPC_MAX_PAYLOAD, &len, TIMEOUT_MS), 0);
        EXPECT_EQ(id, 32);
        reply.resize(len);
        EXPECT_EQ(reply, filled(32, 0xA0));
    }
    mipc_client_close(&a);
    mipc_client_close(&b);
}

// Replies a client leaves unread must not use up what the endpoint can send:
// once that client's queue is full its own replies are dropped, each drop
// said once, and every other client is answered all along.
TEST_F(EchoServer, ClientThatNeverReadsLosesOnlyItsOwnReplies)
{
    startServer(server, "echo");
    MipcClient deaf;
    MipcClient live;
    openClient(deaf);
    openClient(live);
    // Far more reply bytes than any socket's send buffer holds.
    constexpr int SENT = 200;
    const std::vector<uint8_t> large = filled(MIPC_MAX_PAYLOAD, 0xD0);
    for (int i = 0; i < SENT; ++i) {
        // Id MIPC_MAX_PAYLOAD makes every reply the largest the server sends, so the deaf client's
        // receive queue fills after few of them.
        ASSERT_EQ(mipc_client_send(&deaf, MIPC_MAX_PAYLOAD, large.data(), MIPC_MAX_PAYLOAD), 0) << i;
        // Every twentieth request (i = 0, 20, …, 180, ten calls in all) the live client calls,
        // with i as the byte value, proving it is served while the deaf queue is filling.
        if (i % 20 == 0) {
            EXPECT_EQ(call(live, 16, filled(16, static_cast<uint8_t>(i))), filled(16, static_cast<uint8_t>(i)))
                << "after " << i << " unread replies";
        }
    }
    // Served after every request of the deaf client.
    EXPECT_EQ(call(live, 16, filled(16, 0xEE)), filled(16, 0xEE));

    std::vector<uint8_t> reply(MIPC_MAX_PAYLOAD);
    int32_t id = 0;
    uint32_t len = 0;
    int kept = 0;
    // Drains what the deaf client's queue kept; the loop ends at the first wait that sees nothing
    // for SILENCE_MS.
    while (mipc_client_wait(&deaf, &id, reply.data(), MIPC_MAX_PAYLOAD, &len, SILENCE_MS) == 0) {
        ++kept;
    }
    EXPECT_LT(kept, SENT) << "the deaf client's queue never filled";
    // Each reply not kept must show as exactly one printed failure: for example 40 kept means 160
    // lines of "failed to send response message" in the server's output.
    EXPECT_EQ(failedSends(), static_cast<size_t>(SENT - kept));
    // With its queue drained, the deaf client has room again, so its next call is answered.
    EXPECT_EQ(call(deaf, 8, filled(8, 0x0D)), filled(8, 0x0D)) << "a client that reads again is answered again";
    mipc_client_close(&deaf);
    mipc_client_close(&live);
}

// More clients than the endpoint keeps reply channels for, each served in
// turn again and again: every call is answered, and the channels of the
// requests answered are closed, not piled up.
TEST_F(EchoServer, ManyClientsInTurnAreAllAnsweredWithBoundedDescriptors)
{
    startServer(server, "echo");
    std::vector<MipcClient> clients(40);
    for (MipcClient& c : clients) {
        openClient(c);
    }
    // The baseline is taken after one answered call, so descriptors that exist once any request
    // has been served are already counted.
    EXPECT_EQ(call(clients[0], 4, filled(4, 1)), filled(4, 1));
    const size_t withOne = serverDescriptors();
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < clients.size(); ++i) {
            // Lengths run 4 to 43 and the id equals the length, so each reply must be the whole
            // request; the round number is the byte value.
            const std::vector<uint8_t> request = filled(4 + i, static_cast<uint8_t>(round));
            EXPECT_EQ(call(clients[i], static_cast<int32_t>(request.size()), request), request) << i;
        }
    }
    // 3 rounds of 40 clients make 120 answered calls, far above the allowance of 15 over the
    // baseline, so keeping a descriptor per answered request would exceed it; waitFor gives the
    // server time to close them.
    EXPECT_TRUE(zntest::waitFor([&] { return serverDescriptors() <= withOne + 15; }))
        << "reply channels of answered requests stay open: " << serverDescriptors() << " against " << withOne;
    for (MipcClient& c : clients) {
        mipc_client_close(&c);
    }
}

TEST_F(EchoServer, OneWayIdGetsNoReplyAndTheNextRequestIsAnswered)
{
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    // The server returns on any id of 0 or below without replying, so only the second request, id
    // 8, produces a reply.
    ASSERT_EQ(mipc_client_send(&client, 0, filled(8, 1).data(), 8), 0);
    ASSERT_EQ(mipc_client_send(&client, 8, filled(8, 2).data(), 8), 0);
    std::vector<uint8_t> reply(MIPC_MAX_PAYLOAD);
    int32_t id = -1;
    uint32_t len = 0;
    ASSERT_EQ(mipc_client_wait(&client, &id, reply.data(), MIPC_MAX_PAYLOAD, &len, TIMEOUT_MS), 0);
    EXPECT_EQ(id, 8);
    reply.resize(len);
    EXPECT_EQ(reply, filled(8, 2));
    reply.resize(MIPC_MAX_PAYLOAD);
    // A second wait must time out, showing id 0 produced nothing queued behind the reply to id 8.
    EXPECT_EQ(mipc_client_wait(&client, &id, reply.data(), MIPC_MAX_PAYLOAD, &len, SILENCE_MS), MIPC_CLIENT_TIMEOUT);
    mipc_client_close(&client);
}

TEST_F(EchoServer, ShortRequestAfterALongOneReadsZerosPastItsEnd)
{
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    // This 200-byte request leaves 0xEE in the server's receive buffer.
    EXPECT_EQ(call(client, 200, filled(200, 0xEE)), filled(200, 0xEE));
    std::vector<uint8_t> expected = filled(10, 0x55);
    expected.resize(200, 0);
    // Id 200 with only 10 bytes sent: the reply is the 10 bytes of 0x55 followed by 190 zeros, not
    // 0xEE from the earlier request.
    EXPECT_EQ(call(client, 200, filled(10, 0x55)), expected);
    mipc_client_close(&client);
}

TEST_F(EchoServer, LargestRequestIsServedAndALargerOneIsDropped)
{
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    EXPECT_EQ(call(client, MIPC_MAX_PAYLOAD, filled(MIPC_MAX_PAYLOAD, 7)), filled(MIPC_MAX_PAYLOAD, 7));
    // A payload one byte over MIPC_MAX_PAYLOAD is refused with -1, and the call after it is still
    // answered.
    EXPECT_EQ(mipc_client_send(&client, 4, filled(MIPC_MAX_PAYLOAD + 1, 9).data(), MIPC_MAX_PAYLOAD + 1), -1);
    EXPECT_EQ(call(client, 4, filled(4, 3)), filled(4, 3));
    mipc_client_close(&client);
}

TEST_F(EchoServer, LateReplyToAnEarlierRequestIsNotTakenForTheAwaitedOne)
{
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    // The reply to this request is left unread; both requests use id 16, so the call cannot tell
    // the replies apart by id, and getting 0x22 shows the stale 0x11 reply is not returned.
    ASSERT_EQ(mipc_client_send(&client, 16, filled(16, 0x11).data(), 16), 0);
    EXPECT_EQ(call(client, 16, filled(16, 0x22)), filled(16, 0x22));
    mipc_client_close(&client);
}

// Another user is kept out twice: the endpoint's folder stops its send, and
// past the folder (a socket connected to the endpoint while it was root) the
// endpoint drops its request, so its channel stays empty.
TEST_F(EchoServer, ClientRunningAsAnotherUserGetsNoReply)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch a child to user nobody";
    }
    startServer(server, "echo");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MipcClient client;
        const int connected = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int channel[2];
        // The client is opened and the socket connected while still root; setgroups and setgid
        // come before setuid, since after setuid to an unprivileged user the group could no longer
        // be changed.
        if (mipc_client_open(&client, "echo") != 0 || connected < 0 ||
            connect(connected, reinterpret_cast<const sockaddr*>(&client.endpoint), client.endpointLength) != 0 ||
            socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel) != 0 || setgroups(0, nullptr) != 0 ||
            setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(10);
        }
        uint8_t request[8] = {};
        uint8_t reply[64];
        uint32_t len = 0;
        // This call goes by path through the root-owned 0700 folder, so after dropping to user
        // 65534 it must fail with EACCES.
        const int result = mipc_client_call(&client, 8, request, sizeof request, reply, sizeof reply, &len, SILENCE_MS);
        if (result != -1 || errno != EACCES) {
            _exit(result == 0 ? 1 : 2);
        }
        // With to null the datagram goes to the socket's connected peer, which the folder no
        // longer guards; channel[1] is the reply channel carried as a descriptor.
        if (!sendRawRequest(connected, nullptr, 0, 8, filled(8, 0), {channel[1]})) {
            _exit(11);
        }
        // The exit codes are the ones spelled out in the expectation message below.
        _exit(datagramWithin(channel[0], SILENCE_MS) ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered through the folder; 2: not stopped by the folder; "
                                         "3: answered past the folder; 10, 11: the child could not set up";

    // Root, the server's own user, is still answered after the refused user's attempts.
    MipcClient client;
    openClient(client);
    EXPECT_EQ(call(client, 4, filled(4, 6)), filled(4, 6));
    mipc_client_close(&client);
}

// Past the folder, the endpoint itself drops a request of another user:
// root may put any user's credentials on a datagram.
TEST_F(EchoServer, RequestBearingAnotherUsersCredentialsGetsNoReply)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to send another user's credentials";
    }
    startServer(server, "echo");
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    int channel[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel), 0);
    sockaddr_un to;
    socklen_t toLength;
    ASSERT_TRUE(mipcEndpointAddress("echo", &to, &toLength));
    // The ucred fields are pid, uid and gid; only a privileged sender may claim a uid other than
    // its own.
    const ucred nobody = {getpid(), 65534, 65534};
    const ucred root = {getpid(), 0, 0};
    ASSERT_TRUE(sendRawRequest(fd, &to, toLength, 4, filled(4, 0), {channel[1]}, &nobody));
    EXPECT_FALSE(datagramWithin(channel[0], SILENCE_MS)) << "the other user was answered";
    // Nothing arrived on channel[0] from the first request, so it is reused; an answer here shows
    // the same frame is a valid request and only the credentials differed.
    ASSERT_TRUE(sendRawRequest(fd, &to, toLength, 4, filled(4, 0), {channel[1]}, &root));
    EXPECT_TRUE(datagramWithin(channel[0], TIMEOUT_MS)) << "root was not answered either: the request was not one";
    // No failed send means the request bearing nobody's credentials was dropped before any reply
    // was attempted.
    EXPECT_EQ(failedSends(), 0u);
    for (int f : {fd, channel[0], channel[1]}) {
        close(f);
    }
}

TEST_F(EchoServer, SecondRegistrationOfALiveNameFails)
{
    startServer(server, "echo");
    zntest::SpawnedProcess second;
    // mipc_init fails while the first server holds the name, so the second exits with 3.
    ASSERT_TRUE(second.start({MIPC_ECHO_SERVER, "echo"}, {{"MIPC_RUNTIME_DIR", runtimeDir}}));
    int status = second.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    MipcClient client;
    openClient(client);
    EXPECT_EQ(call(client, 4, filled(4, 1)), filled(4, 1));
    mipc_client_close(&client);
}

TEST_F(EchoServer, StaleSocketOfADeadProcessIsTakenOver)
{
    startServer(server, "echo");
    // stop kills the server, which leaves its socket file behind; the next server must register
    // over it.
    server.stop();
    ASSERT_EQ(access((runtimeDir + "/echo.sock").c_str(), F_OK), 0) << "a killed server leaves its socket file";
    zntest::SpawnedProcess next;
    startServer(next, "echo");
    MipcClient client;
    openClient(client);
    EXPECT_EQ(call(client, 4, filled(4, 5)), filled(4, 5));
    mipc_client_close(&client);
}

// Whether the named endpoint answers a call now.
bool answers(const char* name)
{
    MipcClient client;
    if (mipc_client_open(&client, name) != 0) {
        return false;
    }
    uint8_t request[4] = {1, 2, 3, 4};
    uint8_t reply[4] = {};
    uint32_t len = 0;
    // A 500 ms limit keeps each probe short inside waitFor; the reply must match in length and
    // bytes.
    const bool ok = mipc_client_call(&client, 4, request, 4, reply, sizeof reply, &len, 500) == 0 && len == 4 &&
                    std::memcmp(reply, request, 4) == 0;
    mipc_client_close(&client);
    return ok;
}

TEST_F(EchoServer, RemovedSocketFileIsBoundAgain)
{
    startServer(server, "echo");
    ASSERT_EQ(unlink((runtimeDir + "/echo.sock").c_str()), 0);
    // waitFor is needed because the server binds the path again some time after the unlink, not at
    // once.
    EXPECT_TRUE(zntest::waitFor([&] { return answers("echo"); })) << "the endpoint stayed deaf";
}

// Liveness is the holder's, not a file's: with its lock file gone a live
// endpoint is still not taken over, and it locks its name again.
TEST_F(EchoServer, RemovedLockFileLetsNoSecondInstanceIn)
{
    startServer(server, "echo");
    const std::string lockPath = runtimeDir + "/echo.lock";
    ASSERT_EQ(unlink(lockPath.c_str()), 0);
    zntest::SpawnedProcess second;
    ASSERT_TRUE(second.start({MIPC_ECHO_SERVER, "echo"}, {{"MIPC_RUNTIME_DIR", runtimeDir}}));
    int status = second.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_TRUE(answers("echo"));
    EXPECT_TRUE(zntest::waitFor([&] {
        const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        // Held means the file exists again and a non-blocking exclusive lock fails because another
        // process holds it; while the file is missing, open fails and the check stays false.
        const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) {
            close(fd);
        }
        return held;
    })) << "the endpoint did not lock its name again";
}

TEST_F(EchoServer, IdleServerSleepsAndUsesNoProcessorTime)
{
    startServer(server, "echo");
    MipcClient client;
    openClient(client);
    EXPECT_EQ(call(client, 4, filled(4, 5)), filled(4, 5));
    auto cpuTicksAndState = [&](char* state) {
        std::string stat = zntest::readWholeFile("/proc/" + std::to_string(server.pid()) + "/stat");
        // Searching from the last ')' skips the command name, which may contain spaces or
        // parentheses; the +2 also skips the space, so the first field read is field 3, the state.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 3) {
                *state = field[0];
            }
            // Fields 14 and 15 are user and system time in clock ticks; their sum is the processor
            // time used so far.
            if (i == 14 || i == 15) {
                ticks += std::stol(field);
            }
        }
        return ticks;
    };
    char state = '?';
    long before = cpuTicksAndState(&state);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    long after = cpuTicksAndState(&state);
    // 'S' is interruptible sleep, the state of a process blocked waiting for input.
    EXPECT_EQ(state, 'S');
    // A spinning loop would use the whole second (100 ticks); a blocked one
    // none. The margin absorbs a busy machine finishing the first reply.
    EXPECT_LE(after - before, 10);
    mipc_client_close(&client);
}

TEST_F(EchoServer, MipcCallPrintsTheReplyAsHexAndTheResult)
{
    startServer(server, "echo");
    zntest::SpawnedProcess tool;
    std::string out = scratch.file("call.out");
    // The hex words with spaces and colons join into 20 bytes, 2a 00 00 00 then 00 to 0f; id 20
    // echoes them all, and the first four read little-endian give the result 42.
    ASSERT_TRUE(tool.start({MIPC_CALL, "echo", "20", "2a000000 00:01:02:03 0405060708090a0b0c0d0e0f"},
                           {{"MIPC_RUNTIME_DIR", runtimeDir}}, out));
    int status = tool.wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(zntest::readWholeFile(out),
              "reply: 20 bytes\n"
              "0000  2a 00 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b\n"
              "0010  0c 0d 0e 0f\n"
              "result: 42 (0x0000002a)\n");
}

TEST_F(EchoServer, MipcCallSendsAFileAndReportsASilentId)
{
    startServer(server, "echo");
    std::string payload = scratch.file("payload.bin");
    {
        std::ofstream f(payload, std::ios::binary);
        // These four bytes read little-endian make the result -2, printed as 0xfffffffe.
        f << std::string("\xfe\xff\xff\xff", 4);
    }
    struct Case {
        std::vector<std::string> args;
        int exitStatus;
        std::string output;
    };
    // Id 0 gets no reply, so the tool reports it after 200 ms with exit 3; "0g" is not hex and "x"
    // is not a number, both exit 1; an endpoint with no server exits 2; empty output is not
    // checked.
    const std::vector<Case> cases = {
        {{"echo", "4", "@" + payload}, 0, "reply: 4 bytes\n0000  fe ff ff ff\nresult: -2 (0xfffffffe)\n"},
        {{"-t", "200", "echo", "0", "01"}, 3, "no reply within 200 ms\n"},
        {{"echo", "4", "0g"}, 1, ""},
        {{"echo", "x"}, 1, ""},
        {{"nobody-here", "4"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {MIPC_CALL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        zntest::SpawnedProcess tool;
        std::string out = scratch.file("tool.out");
        ASSERT_TRUE(tool.start(argv, {{"MIPC_RUNTIME_DIR", runtimeDir}}, out));
        int status = tool.wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitStatus) << c.args.back();
        if (!c.output.empty()) {
            EXPECT_EQ(zntest::readWholeFile(out), c.output);
        }
    }
}

// An endpoint that is bound but never reads (a program busy before its
// receive loop) fills its datagram queue: each call still ends at its time
// limit with "no reply", however many come.
TEST_F(EchoServer, MipcCallToADeafEndpointEndsAtItsLimitEveryTime)
{
    // No server is started here, so the runtime folder the fixture named must be made by hand.
    ASSERT_EQ(mkdir(runtimeDir.c_str(), 0700), 0);
    const std::string path = runtimeDir + "/deaf.sock";
    const int deaf = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(deaf, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The socket is bound and never read, so requests pile up in its queue until sends can no
    // longer get in.
    ASSERT_EQ(bind(deaf, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string out = scratch.file("deaf.out");
    for (int i = 0; i < 20; ++i) {
        zntest::SpawnedProcess tool;
        ASSERT_TRUE(tool.start({MIPC_CALL, "-t", "200", "deaf", "6"}, {{"MIPC_RUNTIME_DIR", runtimeDir}}, out));
        // Far beyond the limit: only a call that never ends runs into it.
        const bool ended = zntest::waitFor([&] {
            siginfo_t info = {};
            // WNOWAIT leaves the exited child waitable, so tool.wait() below can still collect its
            // status.
            return waitid(P_PID, static_cast<id_t>(tool.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == tool.pid();
        });
        ASSERT_TRUE(ended) << "call " << i << " still blocked";
        const int status = tool.wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << "call " << i;
        EXPECT_EQ(zntest::readWholeFile(out), "no reply within 200 ms\n") << "call " << i;
    }
    close(deaf);
}

}  // namespace
