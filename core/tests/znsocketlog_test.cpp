/*
 * Tests the exact log lines that host, address and socket operations write to the default log. The
 * SocketLog fixture installs its own log as default with a listener for every mask bit, collects
 * (mask, text) pairs under a mutex, and restores the previous default afterwards. Each test runs
 * an operation and looks for one mask with one exact text, printing every collected line through
 * dump when a check fails. The expected texts keep their spacing and the function names that enter
 * and leave lines carry, so any change in a message breaks these tests.
 */
#include <arpa/inet.h>
#include <netdb.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znhost.h"
#include "core/kernel/znlog.h"
#include "core/kernel/znsocket.h"
#include "core/kernel/znsocketaddr.h"

// What the host and socket operations write on the default log.

namespace {

class SocketLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        znLogConstruct(&log);
        // 0xFFFFFFFF selects every event mask, so enter, leave, info, warning and error lines all
        // arrive.
        znLogListenerConstruct(&listener, 0xFFFFFFFFu, &SocketLog::print, this);
        znLogAddListener(&log, &listener);
        previous = znLogDefault();
        znLogSetDefault(&log);
    }
    void TearDown() override
    {
        // The previous default comes back before the listener is removed and the log destroyed, so
        // later log calls do not reach a destroyed log.
        znLogSetDefault(previous);
        znLogRemoveListener(&log, &listener);
        znLogDestruct(&log);
    }

    // Takes the mutex before appending, so lines added from any thread do not race with has and
    // dump.
    static void print(const ZnLogRecord* record, void* data)
    {
        auto* self = static_cast<SocketLog*>(data);
        std::lock_guard<std::mutex> hold(self->mutex);
        self->lines.emplace_back(record->mask, record->text);
    }

    bool has(uint32_t event, const std::string& text)
    {
        std::lock_guard<std::mutex> hold(mutex);
        for (const auto& [mask, line] : lines) {
            if (mask == event && line == text) {
                return true;
            }
        }
        return false;
    }

    std::string dump()
    {
        std::lock_guard<std::mutex> hold(mutex);
        std::string out;
        for (const auto& [mask, line] : lines) {
            out += std::to_string(mask) + " " + line + "\n";
        }
        return out;
    }

    ZnLog log;
    ZnLogListener listener;
    ZnLog* previous = nullptr;
    std::mutex mutex;
    std::vector<std::pair<uint32_t, std::string>> lines;
};

TEST_F(SocketLog, UdpConstructionTracesAndTellsThePortAskedFor)
{
    ZnSocket s;
    // Stdout is captured and dropped so whatever the construction prints there stays out of the
    // test output.
    testing::internal::CaptureStdout();
    ASSERT_NE(znSocketConstructUdp(&s, 0), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(ZN_LOG_ENTER, "znSocketConstructUdp")) << dump();
    EXPECT_TRUE(has(ZN_LOG_LEAVE, "znSocketConstructUdp"));
    EXPECT_TRUE(has(ZN_LOG_ENTER, "znSocketBind"));
    EXPECT_TRUE(has(ZN_LOG_INFO4, "ZnSocket: Bound to 0.0.0.0:0."));
    EXPECT_TRUE(has(ZN_LOG_INFO4, "znSocketConstructUdp: UdpPort=0"));
    znSocketDestruct(&s);
    EXPECT_TRUE(has(ZN_LOG_ENTER, "znSocketDestruct"));
}

TEST_F(SocketLog, BindFailureGivesTheErrorAndTheAddress)
{
    ZnSocket first;
    ASSERT_NE(znSocketConstructUdp(&first, 0), nullptr);
    const uint16_t port = znSocketGetLocalPort(&first);
    ZnSocket second;
    // Binding a second socket to the port the first one holds fails with EADDRINUSE.
    EXPECT_EQ(znSocketConstructUdp(&second, port), nullptr);
    // The expected text has a space before the closing parenthesis and two spaces after "to".
    const std::string expected = "ZnSocket: Failed to Bind (Error = " + std::to_string(EADDRINUSE) + ", " +
                                 znSocketErrorText(EADDRINUSE) + " ) to  0.0.0.0:" + std::to_string(port) + ".";
    EXPECT_TRUE(has(ZN_LOG_ERROR, expected)) << dump();
    znSocketDestruct(&first);
}

TEST_F(SocketLog, UdpExLeavesUnderTheOtherNameOnFailure)
{
    ZnSocketAddr empty;
    znSocketAddrConstruct(&empty);
    ZnSocket s;
    // An empty address has no usable family, so UdpEx fails; its leave line then carries
    // znSocketConstructUdp, and none carries the UdpEx name.
    EXPECT_EQ(znSocketConstructUdpEx(&s, &empty), nullptr);
    EXPECT_TRUE(has(ZN_LOG_ENTER, "znSocketConstructUdpEx"));
    EXPECT_TRUE(has(ZN_LOG_ERROR, "znSocketConstructUdp: Invalid Address family"));
    EXPECT_TRUE(has(ZN_LOG_LEAVE, "znSocketConstructUdp"));
    EXPECT_FALSE(has(ZN_LOG_LEAVE, "znSocketConstructUdpEx"));
    lines.clear();
    ZnSocketAddr any;
    znSocketAddrConstructAny(&any, 0);
    testing::internal::CaptureStdout();
    ASSERT_NE(znSocketConstructUdpEx(&s, &any), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(ZN_LOG_LEAVE, "znSocketConstructUdpEx"));
    // On success UdpEx leaves under its own name and writes no UdpPort line.
    EXPECT_FALSE(has(ZN_LOG_INFO4, "znSocketConstructUdp: UdpPort=0"));
    znSocketDestruct(&s);
}

TEST_F(SocketLog, SendToFailureNamesTheDestination)
{
    ZnSocket closed = -1;
    ZnSocketAddr to;
    const uint32_t address = inet_addr("10.1.2.3");
    znSocketAddrConstructIpv4(&to, &address, 2944);
    // A -1 socket makes the send fail with EBADF; the send returns 0 and the error line names the
    // destination as address:port.
    EXPECT_EQ(znSocketSendTo(&closed, "x", 1, &to), 0);
    const std::string expected = std::string("znSocketSendTo: ") + znSocketErrorText(EBADF) +
                                 " (Error=" + std::to_string(EBADF) + "). Dest=10.1.2.3:2944";
    EXPECT_TRUE(has(ZN_LOG_ERROR, expected)) << dump();
    char buffer[4];
    ZnSocketAddr sender;
    EXPECT_EQ(znSocketRecvFrom(&closed, buffer, sizeof(buffer), &sender), -1);
    EXPECT_TRUE(has(ZN_LOG_ERROR, std::string("znSocketRecvFrom: ") + znSocketErrorText(EBADF) +
                                      " (Error=" + std::to_string(EBADF) + ")"));
    // An unresolvable name fails before any send and gets its own error line.
    EXPECT_EQ(znSocketSendToInetEx(&closed, "x", 1, "no-such-host.invalid", 1), 0);
    EXPECT_TRUE(has(ZN_LOG_ERROR, "znSocketSendToInetEx: unknown destination"));
}

TEST_F(SocketLog, OptionMessagesCarryTheLocalPort)
{
    ZnSocket s;
    testing::internal::CaptureStdout();
    ASSERT_NE(znSocketConstructUdp(&s, 0), nullptr);
    testing::internal::GetCapturedStdout();
    const std::string prefix = "ZnSocket(Port = " + std::to_string(znSocketGetLocalPort(&s)) + "): ";
    znSocketJoinMulticastGroup(&s, inet_addr("10.0.0.1"), htonl(INADDR_ANY));
    const std::string join = prefix + "Failed to join multicast group (Error = " + std::to_string(EINVAL) + ", " +
                             znSocketErrorText(EINVAL) + "): \n  10.0.0.1:0.0.0.0.";
    EXPECT_TRUE(has(ZN_LOG_ERROR, join)) << dump();
#ifdef ZN_TEST_EMULATOR
    znSocketDestruct(&s);
    GTEST_SKIP() << "qemu-user refuses IP_MULTICAST_IF (ENOPROTOOPT) instead of passing it to the kernel";
#endif
    ASSERT_EQ(znSocketSetMulticastInterface(&s, htonl(INADDR_LOOPBACK)), 1);
    // The interface line has two spaces before the address and nothing after the colon.
    EXPECT_TRUE(has(ZN_LOG_INFO4, prefix + "Set multicast interface to  127.0.0.1:.")) << dump();
    znSocketDestruct(&s);
}

TEST_F(SocketLog, AddressAndHostOperationsTrace)
{
    ZnHost host;
    ASSERT_NE(znHostConstruct(&host, "10.0.0.1"), nullptr);
    EXPECT_TRUE(has(ZN_LOG_ENTER, "znHostConstruct"));
    EXPECT_TRUE(has(ZN_LOG_LEAVE, "znHostConstruct"));
    ZnSocketAddr a;
    znSocketAddrConstructInetByName(&a, "10.0.0.1", 5);
    // The by-name constructor enters as znSocketAddrConstructInetName but leaves as
    // znSocketAddrConstructInetByName.
    EXPECT_TRUE(has(ZN_LOG_ENTER, "znSocketAddrConstructInetName"));
    EXPECT_TRUE(has(ZN_LOG_LEAVE, "znSocketAddrConstructInetByName"));
    // Asking for the family traces an enter of znSocketAddrSetProtocolFromSockAddr.
    znSocketAddrGetAddressFamily(&a);
    EXPECT_TRUE(has(ZN_LOG_ENTER, "znSocketAddrSetProtocolFromSockAddr"));
}

TEST_F(SocketLog, CutHostCopyIsAWarning)
{
    // Thirty aliases of 20 characters make the host entry large enough that its copy is cut, which
    // must be logged as a warning naming the host.
    std::vector<std::string> aliasTexts(30, std::string(20, 'a'));
    std::vector<char*> aliases;
    for (auto& t : aliasTexts) {
        aliases.push_back(t.data());
    }
    aliases.push_back(nullptr);
    uint32_t address = inet_addr("10.0.0.1");
    char* addresses[] = {reinterpret_cast<char*>(&address), nullptr};
    char name[] = "big.example";
    hostent entry{};
    entry.h_name = name;
    entry.h_aliases = aliases.data();
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = addresses;
    // The source host is built by hand with count 1 around the hand-made entry.
    ZnHost source{1, &entry, {}};
    ZnHost copy;
    znHostCopy(&copy, &source);
    // The copy still gets an entry after being cut.
    ASSERT_NE(copy.entry, nullptr);
    bool warned = false;
    for (const auto& [mask, line] : lines) {
        warned = warned || (mask == ZN_LOG_WARNING && line.find("big.example") != std::string::npos);
    }
    EXPECT_TRUE(warned) << dump();
}

} // namespace
