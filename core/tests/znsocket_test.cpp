/*
 * Exercises the socket wrappers over the loopback interface: UDP and TCP construction, sending and
 * receiving, local and remote address queries, blocking mode and socket options. Each socket lives
 * in a Sock, which closes it when the test ends; the constructors take the socket word by address
 * and on failure leave it at -1 with no descriptor behind. Most sockets bind port 0 so the system
 * picks a free port, which znSocketGetLocalPort reads back to aim a second socket at it.
 */
#include "core/kernel/znsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znsock.h"

namespace {

// The address is passed in network byte order, the port in host order.
ZnSocketAddr loopback(uint16_t port)
{
    ZnSocketAddr a;
    const uint32_t address = htonl(INADDR_LOOPBACK);
    return *znSocketAddrConstructIpv4(&a, &address, port);
}

// A failed fcntl counts as not close-on-exec.
bool closeOnExec(ZnSocket s)
{
    const int flags = fcntl(s, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// A descriptor is open when F_GETFD succeeds on it.
bool isOpen(int descriptor)
{
    return fcntl(descriptor, F_GETFD) >= 0;
}

// A socket word that is closed when the test ends.
struct Sock {
    ZnSocket s = -1;
    // Destructs whatever the word holds, -1 included.
    ~Sock() { znSocketDestruct(&s); }
    // The overloaded address-of hands out the word itself, so &s goes straight to the wrappers and
    // comparing a result with &s checks it is that word.
    ZnSocket* operator&() { return &s; }
};

// Port 0 gets a nonzero system-chosen port, the socket is close-on-exec, and the local address is
// INADDR_ANY.
TEST(Socket, UdpOnPortZeroTakesAPortTheSystemChooses)
{
    Sock s;
    ASSERT_EQ(znSocketConstructUdp(&s, 0), &s);
    EXPECT_NE(znSocketGetLocalPort(&s), 0);
    EXPECT_TRUE(closeOnExec(s.s));
    ZnSocketAddr local;
    ASSERT_EQ(znSocketGetLocalAddress(&s, &local), &local);
    EXPECT_EQ(local.type, ZN_SOCKETADDRTYPE_IPV4);
    EXPECT_EQ(*znSocketAddrGetIpv4Addr(&local), htonl(INADDR_ANY));
}

// The word holds 12345 beforehand, so seeing -1 afterwards shows the failed bind set it.
TEST(Socket, UdpOnATakenPortFailsAndLeavesNoDescriptor)
{
    Sock first;
    ASSERT_NE(znSocketConstructUdp(&first, 0), nullptr);
    Sock second;
    second.s = 12345;
    EXPECT_EQ(znSocketConstructUdp(&second, znSocketGetLocalPort(&first)), nullptr);
    EXPECT_EQ(second.s, -1);
}

// The two lines printed to stdout are matched exactly, padding spaces included.
TEST(Socket, UdpLocalBindsTheGivenAddressAndSaysSo)
{
    Sock s;
    testing::internal::CaptureStdout();
    ASSERT_EQ(znSocketConstructUdpLocal(&s, 0, "127.0.0.1"), &s);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Megaco][Info]: znSocketConstructUdp: wish binding to                     "
                       "localAddr 127.0.0.1 , mgIp 0x100007f , port 0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[MG][INFO]:ZnSocket: Bound to 127.0.0.1:0.\n"), std::string::npos) << out;
    ZnSocketAddr local;
    znSocketGetLocalAddress(&s, &local);
    EXPECT_EQ(*znSocketAddrGetIpv4Addr(&local), htonl(INADDR_LOOPBACK));
}

// A null, non-numeric or empty address binds INADDR_ANY and prints no binding message.
TEST(Socket, UdpLocalWithoutAnAddressBindsAny)
{
    for (const char* text : {static_cast<const char*>(nullptr), "gateway", ""}) {
        Sock s;
        testing::internal::CaptureStdout();
        ASSERT_EQ(znSocketConstructUdpLocal(&s, 0, text), &s);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("wish binding"), std::string::npos);
        ZnSocketAddr local;
        znSocketGetLocalAddress(&s, &local);
        EXPECT_EQ(*znSocketAddrGetIpv4Addr(&local), htonl(INADDR_ANY));
    }
}

// dup(0) followed by close finds the lowest free descriptor number; a socket the constructor left
// open would now hold it.
TEST(Socket, UdpExNeedsAnAddressFamily)
{
    ZnSocketAddr empty;
    znSocketAddrConstruct(&empty);
    Sock s;
    s.s = 77;
    const int next = dup(0);
    close(next);
    EXPECT_EQ(znSocketConstructUdpEx(&s, &empty), nullptr);
    EXPECT_EQ(s.s, -1);
    // No descriptor was made: the lowest free number is still free.
    EXPECT_FALSE(isOpen(next));
}

// The socket binds the loopback address given rather than INADDR_ANY, and is close-on-exec.
TEST(Socket, UdpExBindsExactlyTheAddress)
{
    Sock s;
    ZnSocketAddr address = loopback(0);
    ASSERT_EQ(znSocketConstructUdpEx(&s, &address), &s);
    ZnSocketAddr local;
    znSocketGetLocalAddress(&s, &local);
    EXPECT_EQ(*znSocketAddrGetIpv4Addr(&local), htonl(INADDR_LOOPBACK));
    EXPECT_TRUE(closeOnExec(s.s));
}

// Send reports success as 1, receive returns the byte count, and the sender's address equals a's
// loopback address with a's port.
TEST(Socket, DatagramsRoundTripWithTheirSender)
{
    Sock a;
    Sock b;
    ASSERT_NE(znSocketConstructUdp(&a, 0), nullptr);
    ASSERT_NE(znSocketConstructUdp(&b, 0), nullptr);
    const ZnSocketAddr toB = loopback(znSocketGetLocalPort(&b));
    ASSERT_EQ(znSocketSendTo(&a, "hello", 5, &toB), 1);
    char buffer[32];
    ZnSocketAddr sender;
    ASSERT_EQ(znSocketRecvFrom(&b, buffer, sizeof(buffer), &sender), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    const ZnSocketAddr fromA = loopback(znSocketGetLocalPort(&a));
    EXPECT_EQ(znSocketAddrEqual(&sender, &fromA), 1);
}

// Index 0 of the host and the name localhost reach b; index 1 and an unresolvable name fail with 0
// and send nothing, so exactly the two good datagrams arrive, in order.
TEST(Socket, SendToHostAndName)
{
    Sock a;
    Sock b;
    ASSERT_NE(znSocketConstructUdp(&a, 0), nullptr);
    ASSERT_NE(znSocketConstructUdp(&b, 0), nullptr);
    const uint16_t port = znSocketGetLocalPort(&b);
    ZnHost host;
    ASSERT_NE(znHostConstruct(&host, "127.0.0.1"), nullptr);
    EXPECT_EQ(znSocketSendToInet(&a, "one", 3, &host, 0, port), 1);
    EXPECT_EQ(znSocketSendToInet(&a, "bad", 3, &host, 1, port), 0);
    EXPECT_EQ(znSocketSendToInetEx(&a, "two", 3, "localhost", port), 1);
    EXPECT_EQ(znSocketSendToInetEx(&a, "bad", 3, "no-such-host.invalid", port), 0);
    char buffer[8];
    ZnSocketAddr sender;
    ASSERT_EQ(znSocketRecvFrom(&b, buffer, sizeof(buffer), &sender), 3);
    EXPECT_EQ(std::string(buffer, 3), "one");
    ASSERT_EQ(znSocketRecvFrom(&b, buffer, sizeof(buffer), &sender), 3);
    EXPECT_EQ(std::string(buffer, 3), "two");
}

// On a -1 word each call fails with its own value, 0, -1 or nullptr, and destructing leaves the
// word at -1.
TEST(Socket, FailuresOnAClosedWordAreResults)
{
    ZnSocket closed = -1;
    const ZnSocketAddr to = loopback(9);
    char buffer[4];
    ZnSocketAddr sender;
    EXPECT_EQ(znSocketSendTo(&closed, "x", 1, &to), 0);
    EXPECT_EQ(znSocketRecvFrom(&closed, buffer, sizeof(buffer), &sender), -1);
    EXPECT_EQ(znSocketGetLocalPort(&closed), 0);
    EXPECT_EQ(znSocketGetLocalAddress(&closed, &sender), nullptr);
    EXPECT_EQ(znSocketGetRemoteAddress(&closed, &sender), 0);
    znSocketDestruct(&closed);
    EXPECT_EQ(closed, -1);
}

// The descriptor number is kept before destructing to prove it was closed, not just forgotten.
TEST(Socket, DestructClosesAndClearsTheWord)
{
    ZnSocket s;
    ASSERT_NE(znSocketConstructUdp(&s, 0), nullptr);
    const int descriptor = s;
    znSocketDestruct(&s);
    EXPECT_EQ(s, -1);
    EXPECT_FALSE(isOpen(descriptor));
}

// TCP may deliver the six bytes in pieces, so the reader loops until all arrive. The accepted
// side's peer port equals the client's local port, and after the client closes a receive returns
// 0.
TEST(Socket, TcpListenConnectAcceptAndTalk)
{
    Sock listener;
    ASSERT_EQ(znSocketConstructTcpListen(&listener, 0), &listener);
    const uint16_t port = znSocketGetLocalPort(&listener);
    EXPECT_NE(port, 0);
    Sock client;
    const ZnSocketAddr server = loopback(port);
    ASSERT_EQ(znSocketConstructTcpConnect(&client, 0, &server), &client);
    Sock accepted;
    ASSERT_EQ(znSocketAccept(&listener, &accepted), 1);
    for (ZnSocket s : {listener.s, client.s, accepted.s}) {
        EXPECT_TRUE(closeOnExec(s));
    }
    ZnSocketAddr peer;
    ASSERT_EQ(znSocketGetRemoteAddress(&accepted, &peer), 1);
    EXPECT_EQ(znSocketAddrGetInetPort(&peer), znSocketGetLocalPort(&client));
    EXPECT_EQ(znSocketSend(&client, "abcdef", 6), 1);
    char buffer[16];
    int got = 0;
    while (got < 6) {
        const int r = znSocketRecv(&accepted, buffer + got, sizeof(buffer) - got);
        ASSERT_GT(r, 0);
        got += r;
    }
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    znSocketDestruct(&client.s);
    EXPECT_EQ(znSocketRecv(&accepted, buffer, sizeof(buffer)), 0);
}

// The port is taken from a listener that is then closed, so nothing listens there when the client
// connects.
TEST(Socket, TcpConnectToAClosedPortLeavesNothing)
{
    Sock probe;
    ASSERT_NE(znSocketConstructTcpListen(&probe, 0), nullptr);
    const ZnSocketAddr gone = loopback(znSocketGetLocalPort(&probe));
    znSocketDestruct(&probe.s);
    Sock client;
    EXPECT_EQ(znSocketConstructTcpConnect(&client, 0, &gone), nullptr);
    EXPECT_EQ(client.s, -1);
}

TEST(Socket, TcpListenOnATakenPortFails)
{
    Sock first;
    ASSERT_NE(znSocketConstructTcpListen(&first, 0), nullptr);
    Sock second;
    EXPECT_EQ(znSocketConstructTcpListen(&second, znSocketGetLocalPort(&first)), nullptr);
    EXPECT_EQ(second.s, -1);
}

// Accept on a UDP socket fails with 0 and sets the accepted word to -1.
TEST(Socket, FailedAcceptLeavesMinusOne)
{
    Sock notListening;
    ASSERT_NE(znSocketConstructUdp(&notListening, 0), nullptr);
    Sock accepted;
    EXPECT_EQ(znSocketAccept(&notListening, &accepted), 0);
    EXPECT_EQ(accepted.s, -1);
}

// The peer reads nothing and the client is non-blocking, so 16 MiB cannot be taken whole; a
// partial send returns 0. The flag checks show both helpers change only O_NONBLOCK as expected.
TEST(Socket, PartialSendIsAFailure)
{
    Sock listener;
    ASSERT_NE(znSocketConstructTcpListen(&listener, 0), nullptr);
    const ZnSocketAddr server = loopback(znSocketGetLocalPort(&listener));
    Sock client;
    ASSERT_NE(znSocketConstructTcpConnect(&client, 0, &server), nullptr);
    Sock accepted;
    ASSERT_EQ(znSocketAccept(&listener, &accepted), 1);
    ASSERT_EQ(znSockSetNonBlocking(client.s), 0);
    // The peer reads nothing, so the system takes only what its buffers hold.
    std::vector<char> big(16 * 1024 * 1024, 'x');
    EXPECT_EQ(znSocketSend(&client, big.data(), static_cast<uint32_t>(big.size())), 0);
    EXPECT_NE(fcntl(client.s, F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(znSockSetBlocking(client.s), 0);
    EXPECT_EQ(fcntl(client.s, F_GETFL) & O_NONBLOCK, 0);
}

// After the peer closes, sends can still succeed until the system reports the broken connection;
// up to 100 tries wait for that failure, which must come back as 0 rather than end the process.
TEST(Socket, SendToAPeerThatLeftFailsWithoutKillingTheProcess)
{
    Sock listener;
    ASSERT_NE(znSocketConstructTcpListen(&listener, 0), nullptr);
    const ZnSocketAddr server = loopback(znSocketGetLocalPort(&listener));
    Sock client;
    ASSERT_NE(znSocketConstructTcpConnect(&client, 0, &server), nullptr);
    Sock accepted;
    ASSERT_EQ(znSocketAccept(&listener, &accepted), 1);
    znSocketDestruct(&accepted.s);
    int result = 1;
    for (int i = 0; i < 100 && result == 1; ++i) {
        result = znSocketSend(&client, "data", 4);
    }
    EXPECT_EQ(result, 0);
}

// Both helpers return a negative value for descriptor -1.
TEST(Socket, BlockingModeHelpersReportABadDescriptor)
{
    EXPECT_LT(znSockSetNonBlocking(-1), 0);
    EXPECT_LT(znSockSetBlocking(-1), 0);
    EXPECT_EQ(znSockInit(), 1);
}

// The loop option reads back as 0 or 1, so setting 5 reads 1; TTL and type of service read back
// the byte that was set.
TEST(SocketOptions, ByteOptionsReadBackWhatWasSet)
{
    Sock s;
    ASSERT_NE(znSocketConstructUdp(&s, 0), nullptr);
    int loop = -1;
    ASSERT_EQ(znSocketSetMulticastLoop(&s, 0), 1);
    ASSERT_EQ(znSocketGetMulticastLoop(&s, &loop), 1);
    EXPECT_EQ(loop, 0);
    ASSERT_EQ(znSocketSetMulticastLoop(&s, 5), 1);
    ASSERT_EQ(znSocketGetMulticastLoop(&s, &loop), 1);
    EXPECT_EQ(loop, 1);
    uint8_t ttl = 0;
    ASSERT_EQ(znSocketSetMulticastTtl(&s, 7), 1);
    ASSERT_EQ(znSocketGetMulticastTtl(&s, &ttl), 1);
    EXPECT_EQ(ttl, 7);
    uint8_t tos = 0;
    ASSERT_EQ(znSocketSetTypeOfService(&s, 0xB8), 1);
    ASSERT_EQ(znSocketGetTypeOfService(&s, &tos), 1);
    EXPECT_EQ(tos, 0xB8);
}

// The system may adjust the size it applies, so the test only checks that asking for double makes
// it grow.
TEST(SocketOptions, BufferSizes)
{
    Sock s;
    ASSERT_NE(znSocketConstructUdp(&s, 0), nullptr);
    int before = 0;
    ASSERT_EQ(znSocketGetReceiveBufferSize(&s, &before), 1);
    ASSERT_EQ(znSocketSetReceiveBufferSize(&s, before * 2), 1);
    int after = 0;
    ASSERT_EQ(znSocketGetReceiveBufferSize(&s, &after), 1);
    EXPECT_GT(after, before);
    ASSERT_EQ(znSocketGetSendBufferSize(&s, &before), 1);
    ASSERT_EQ(znSocketSetSendBufferSize(&s, before * 2), 1);
    ASSERT_EQ(znSocketGetSendBufferSize(&s, &after), 1);
    EXPECT_GT(after, before);
}

// Every option call on a -1 word returns 0. On a real socket, joining with a non-multicast address
// fails, and so does leaving a group never joined.
TEST(SocketOptions, FailuresReportZero)
{
    ZnSocket closed = -1;
    int value = 0;
    uint8_t byte = 0;
    EXPECT_EQ(znSocketSetMulticastLoop(&closed, 1), 0);
    EXPECT_EQ(znSocketGetMulticastLoop(&closed, &value), 0);
    EXPECT_EQ(znSocketSetMulticastTtl(&closed, 1), 0);
    EXPECT_EQ(znSocketGetMulticastTtl(&closed, &byte), 0);
    EXPECT_EQ(znSocketSetTypeOfService(&closed, 1), 0);
    EXPECT_EQ(znSocketGetTypeOfService(&closed, &byte), 0);
    EXPECT_EQ(znSocketSetMulticastInterface(&closed, htonl(INADDR_LOOPBACK)), 0);
    EXPECT_EQ(znSocketSetReceiveBufferSize(&closed, 1024), 0);
    EXPECT_EQ(znSocketGetSendBufferSize(&closed, &value), 0);
    Sock s;
    ASSERT_NE(znSocketConstructUdp(&s, 0), nullptr);
    // 10.0.0.1 is no multicast group.
    EXPECT_EQ(znSocketJoinMulticastGroup(&s, inet_addr("10.0.0.1"), htonl(INADDR_ANY)), 0);
    EXPECT_EQ(znSocketLeaveMulticastGroup(&s, inet_addr("239.1.2.3"), htonl(INADDR_ANY)), 0);
}

} // namespace
