/*
 * Tests of the stack's transport edges, each against a gateway on its own loopback address.
 * Authentication is checked by rebuilding, on the test side, the header the gateway must send and
 * feeding back replies with broken, mismatched, missing and correct headers. Other cases check
 * that a stream wrapper in received text sets the encoder's wrap flag, that an oversized request
 * fails, that acknowledgements too long for a message wait for a larger one, and that TCP output
 * carries a length header.
 */
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "megaco/common/parser/znmegacoencoderoptions.h"
#include "megaco/common/transport/znmegacoedge.h"
#include "megaco/tests/stack/stack_testkit.h"

namespace {

// Four digest bytes give eight hex digits, which sizes the hex buffers below.
constexpr uint32_t kDigestLength = 4;

// A keyed checksum standing in for a real digest: what matters here is that
// both ends compute it over the same prefix and text.
void testDigest(const uint8_t* data, uint32_t length, const char* key, uint32_t keyLength, uint8_t* digest)
{
    std::memset(digest, 0, kDigestLength);
    for (uint32_t i = 0; i < length; ++i) {
        // Each byte is folded into slot i % 4 and mixed with the key byte at i % keyLength, so
        // keyLength must not be zero.
        digest[i % kDigestLength] = static_cast<uint8_t>(digest[i % kDigestLength] * 31 + data[i] +
                                                         static_cast<uint8_t>(key[i % keyLength]));
    }
}

// Returns the same key for every peer, matching the "secret" of six bytes that authHeader digests
// with.
const char* sharedKey(const ZnSocketAddr*, uint32_t, void*)
{
    return "secret";
}

// The header a peer puts in front of text sent from one address to another.
std::string authHeader(const char* source, const char* destination, uint16_t port, const std::string& text)
{
    // The digest covers the binary address-and-port prefix followed by the text, so both ends must
    // build the same prefix.
    std::string data(ZN_MEGACO_AUTH_PREFIX_SIZE, '\0');
    uint32_t from = 0;
    uint32_t to = 0;
    inet_pton(AF_INET, source, &from);
    inet_pton(AF_INET, destination, &to);
    znMegacoAuthPrefixBuild(reinterpret_cast<uint8_t*>(data.data()), &from, &to, port);
    data += text;
    uint8_t digest[kDigestLength];
    testDigest(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), "secret", 6,
               digest);
    char hex[2 * kDigestLength + 1];
    znMegacoHexEncode(hex, digest, kDigestLength);
    // Only the last field depends on the text; the first two are fixed at zero.
    return "AU=0x00000000:0x00000000:0x" + std::string(hex) + "\n";
}

class StackEdge : public StackFixture {};

TEST(StackEdgeHelpers, HexAndPrefix)
{
    char hex[9];
    const uint8_t bytes[] = {0x00, 0xAB, 0x5F, 0xFF};
    znMegacoHexEncode(hex, bytes, 4);
    EXPECT_STREQ(hex, "00AB5FFF");
    uint8_t prefix[ZN_MEGACO_AUTH_PREFIX_SIZE];
    const uint32_t from = htonl(0x0A000001);
    const uint32_t to = htonl(0x0A000002);
    znMegacoAuthPrefixBuild(prefix, &from, &to, 2944);
    // Source bytes, destination bytes, then the port in network order: 2944 is 0x0B80.
    const uint8_t expected[] = {10, 0, 0, 1, 10, 0, 0, 2, 0x0B, 0x80};
    EXPECT_EQ(std::memcmp(prefix, expected, sizeof expected), 0);
}

TEST_F(StackEdge, AuthenticatedExchange)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.41", [](ZnMegacoStack* s) {
        s->keyCallback = sharedKey;
        s->digestCallback = testDigest;
        s->digestLength = kDigestLength;
    }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    ZnMegacoTransaction t;
    ASSERT_NE(makeTransaction(&t, kServiceChange), nullptr);
    ASSERT_NE(znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe), nullptr);
    znMegacoTransactionDestruct(&t);
    const std::string sent = controller.receive();
    // Without a newline find gives npos and npos + 1 wraps to 0, which the next assertion rejects.
    const size_t bodyAt = sent.find('\n') + 1;
    ASSERT_GT(bodyAt, 0u);
    // The gateway's socket is bound to its own address, which is the source.
    EXPECT_EQ(sent.substr(0, bodyAt), authHeader(ip_.c_str(), "127.0.0.1", controller.port(), sent.substr(bodyAt)));

    const std::string reply = "MEGACO/1 " + controller.mid() + "\nReply = 1 { Context = - { ServiceChange = ROOT } }";
    std::string shortHeader = authHeader("127.0.0.1", ip_.c_str(), 2944, reply);
    // Drops the last hex digit, just before the newline, so the header is one digit short.
    shortHeader.erase(shortHeader.size() - 2, 1);
    controller.sendTo(ip_, shortHeader + reply);
    // The digest covers the text with a trailing space, so it does not match the reply actually
    // sent.
    std::string wrongKey = authHeader("127.0.0.1", ip_.c_str(), 2944, reply + " ");
    controller.sendTo(ip_, wrongKey + reply);
    // A reply with no header at all is refused as well, making three refusals before the good one.
    controller.sendTo(ip_, reply);
    controller.sendTo(ip_, authHeader("127.0.0.1", ip_.c_str(), 2944, reply) + reply);
    ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    // Two workers take the messages in parallel: the dropped ones may still
    // be in hand when the accepted one has been delivered.
    for (int i = 0; i < 500 && stack_.authenticationFailures < 3; ++i) {
        // Polls for up to 500 × 10 ms = 5 s for the refused messages to be counted.
        usleep(10000);
    }
    EXPECT_EQ(stack_.authenticationFailures, 3u);
    EXPECT_EQ(probe.count(ZNTRANSACTIONSTATUS_RCV_REPLY), 1u);
}

// The stream form follows the last message received, as parsed: a Stream
// wrapper however it is spaced sets the flag; the same letters inside a
// quoted value, or no wrapper at all, clear it.
TEST_F(StackEdge, AStreamWrapperInAReceivedMessageSetsTheWrapFlag)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.42"));
    TestController controller;
    ZnSocketAddr sender;
    znSocketAddrConstructInetByName(&sender, "127.0.0.1", controller.port());
    const struct {
        const char* text;
        uint32_t wrap;
    } cases[] = {
        {"MEGACO/1 [127.0.0.1]:9\nT=9{C=1{MF=a{M{ST=1{O{MO=SR}}}}}}", 1},
        {"MEGACO/1 [127.0.0.1]:9\nT=10{C=1{MF=a}}", 0},
        {"MEGACO/1 [127.0.0.1]:9\nTransaction = 11 { Context = 1 { Modify = a { Media { Stream = 1 { "
         "LocalControl { Mode = SendReceive } } } } } }",
         1},
        {"MEGACO/1 [127.0.0.1]:9\nT=12{C=1{MF=a{E=1{al/of{ds=\"ST=1 Stream=1\"}}}}}", 0},
        {"MEGACO/1 [127.0.0.1]:9\nT=13{C=1{MF=a{M{O{MO=SR}}}}}", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // The flag is read right after each message, and the cases run in order, so each case must
        // set or clear whatever the case before it left.
        znMegacoStackRecvMessage(text.data(), static_cast<uint32_t>(text.size()), local_.socket, &sender,
                                 ZN_TRANSPORT_UDP, &local_);
        EXPECT_EQ(znMegacoEncoderGetStreamWrap(), c.wrap);
    }
}

TEST_F(StackEdge, TooBigTransactionFailsItsRequest)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.43"));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    std::string big = "Transaction = 1 { Context = - { Notify = ROOT { ObservedEvents = 1 { al/on { p = \"";
    // The text alone exceeds the 65,535 bytes a UDP datagram can carry, so the request is expected
    // to end with a send-failed status.
    big += std::string(70000, 'x');
    big += "\" } } } } }";
    ZnMegacoTransaction t;
    ASSERT_NE(makeTransaction(&t, big.c_str()), nullptr);
    ASSERT_NE(znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe), nullptr);
    znMegacoTransactionDestruct(&t);
    EXPECT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_REQUEST_SEND_FAILED));
}

TEST_F(StackEdge, AcknowledgementsThatDoNotFitWaitForTheNextMessage)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.44", [](ZnMegacoStack* s) { s->bundlingDelayMs = 0; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    // Every other id, so each is a range of its own and the set is long.
    for (uint32_t id = 1; id < 1000; id += 2) {
        // Ids 1, 3, …, 999 make 500 separate ranges.
        znMegacoEntityAddResponseAck(&remote, id);
    }
    Probe& probe = newProbe();
    ZnMegacoTransaction t;
    ASSERT_NE(makeTransaction(&t, kServiceChange), nullptr);
    ASSERT_NE(znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe), nullptr);
    const std::string first = controller.receive();
    // Under the default limit the set fits beside no request, so the first message carries no
    // acknowledgement block.
    EXPECT_EQ(first.find("K{"), std::string::npos) << first;
    EXPECT_FALSE(znMegacoResponseAckIsEmpty(&remote.responseAck));
    // A 4000-byte limit lets the waiting set ride with the next request; t is reused, so it is
    // destructed only after this second send.
    stack_.maxMessageSize = 4000;
    ASSERT_NE(znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe), nullptr);
    znMegacoTransactionDestruct(&t);
    const std::string second = controller.receive();
    EXPECT_NE(second.find("K{1,3,5"), std::string::npos) << second;
    EXPECT_TRUE(znMegacoResponseAckIsEmpty(&remote.responseAck));
}

} // namespace

namespace {

TEST_F(StackEdge, TcpMessageGoesOutBehindATpktHeader)
{
    // Builds the stack directly rather than through startGateway, so the test tears it down itself
    // at the end.
    ASSERT_EQ(znMegacoSystemInit(), 1);
    ASSERT_NE(znMegacoStackConstruct(&stack_, 1, 1), nullptr);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t n = sizeof a;
    // Binding to port 0 lets the system pick a free port, read back here for the connection.
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    ZnSocketAddr peer;
    znSocketAddrConstructInetByName(&peer, "127.0.0.1", ntohs(a.sin_port));
    ZnSocket connection;
    ASSERT_NE(znSocketConstructTcpConnect(&connection, 0, &peer), nullptr);
    const int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    ZnTextStream message;
    znTextStreamConstruct(&message, 2048, stack_.textAlloc);
    // Writing starts past the reserve, leaving room in front of the text for the send to place its
    // header.
    znTextStreamSeek(&message, ZN_MEGACO_MESSAGE_RESERVE);
    const std::string text(1000, 'a');
    znTextStreamWriteStr(&message, text.c_str());
    znTextStreamWriteNul(&message);
    EXPECT_NE(znMegacoStackSendMessage(&stack_, &message, &connection, &peer, ZN_TRANSPORT_TCP), 0);
    znTextStreamDestruct(&message);

    std::string got;
    char buffer[2048];
    // TCP may deliver the bytes in several pieces, so reading continues until all 1004 have
    // arrived.
    while (got.size() < 1004) {
        const ssize_t r = recv(accepted, buffer, sizeof buffer, 0);
        ASSERT_GT(r, 0);
        got.append(buffer, static_cast<size_t>(r));
    }
    ASSERT_EQ(got.size(), 1004u);
    // A TPKT header: version 3, a zero byte, then the total length 1000 + 4 = 1004 = 0x03EC in
    // network order.
    EXPECT_EQ(got.substr(0, 4), std::string("\x03\x00\x03\xEC", 4));
    EXPECT_EQ(got.substr(4), text);
    znSocketDestruct(&connection);
    close(accepted);
    close(listener);
    znMegacoStackDestruct(&stack_);
    znMegacoSystemEnd();
}

} // namespace
