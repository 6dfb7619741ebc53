/*
 * Tests RTP sessions over real loopback UDP sockets. A Peer socket stands for the remote end: it
 * sends datagrams built by rtpPacket and reads what the session sends. The RtpTest fixture
 * initializes RTP and RTCP on the loopback host, then opens a session; after each test it closes
 * the session and ends both layers in reverse order. Tests outside the fixture do their own init
 * and end calls. The cases cover writing and parsing headers, sequence numbering and wrap,
 * dropping the session's own packets, SSRC shaping, construction in caller memory, waking a
 * blocked receive, event handlers on socket engines, and statistics fed to an attached RTCP
 * session.
 */
#include "core/rtp/znrtp.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kLoopbackHost = 0x7F000001;
// Only a guard against a hang: the waits end as soon as the event happens.
constexpr auto kHangGuard = std::chrono::seconds(30);

uint32_t be32(const uint8_t* at)
{
    // Reads four bytes as a big-endian word, the order the header is sent in; the bytes 80 88 00
    // 00 give 0x80880000.
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

void putBe32(std::vector<uint8_t>* out, uint32_t w)
{
    // Appends the most significant byte first, so 0x80C90001 becomes 80 C9 00 01.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out->push_back(static_cast<uint8_t>(w >> shift));
    }
}

uint32_t hostWord(const uint8_t* at)
{
    // Reads four bytes in the machine's own order, unlike be32; memcpy avoids an unaligned or
    // aliased read. It checks that receive left header words in host order inside the buffer.
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A plain UDP socket on a loopback address standing for the peer.
struct Peer {
    ZnSocket socket = -1;
    explicit Peer(uint32_t hostAddress = kLoopbackHost)
    {
        ZnSocketAddr a;
        const uint32_t address = htonl(hostAddress);
        // Port 0 lets the system pick a free port, which port() reads back.
        znSocketAddrConstructIpv4(&a, &address, 0);
        EXPECT_NE(znSocketConstructUdpEx(&socket, &a), nullptr);
        timeval wait{static_cast<time_t>(kHangGuard.count()), 0};
        // With a receive timeout, a datagram that never comes ends receive() after kHangGuard with
        // an empty vector instead of blocking forever.
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Peer() { znSocketDestruct(&socket); }
    uint16_t port() const { return znSocketGetLocalPort(&socket); }
    void sendTo(uint16_t port, const std::vector<uint8_t>& bytes)
    {
        ZnSocketAddr to;
        const uint32_t address = htonl(INADDR_LOOPBACK);
        znSocketAddrConstructIpv4(&to, &address, port);
        EXPECT_EQ(znSocketSendTo(&socket, bytes.data(), static_cast<uint32_t>(bytes.size()), &to), 1);
    }
    std::vector<uint8_t> receive()
    {
        std::vector<uint8_t> buffer(2048);
        ZnSocketAddr from;
        const int n = znSocketRecvFrom(&socket, buffer.data(), static_cast<uint32_t>(buffer.size()), &from);
        // A failed or timed-out read gives n <= 0, which becomes an empty vector so the size
        // assertions fail plainly.
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }
};

class RtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(znRtpInitEx(kLoopbackHost), 0);
        // RTCP is initialized too because some fixture tests use it; TearDown ends the two layers
        // in the reverse order.
        ASSERT_EQ(znRtcpInitEx(kLoopbackHost), 0);
        session_ = znRtpSessionOpen(0, 0, 0);
        ASSERT_NE(session_, nullptr);
    }
    void TearDown() override
    {
        // Tests that close the session themselves set session_ to nullptr before this runs.
        znRtpSessionClose(session_);
        znRtcpEnd();
        znRtpEnd();
    }
    // Sends a payload of n bytes behind a 12-byte header room.
    int send(uint32_t n, ZnRtpParam* p)
    {
        // The first 12 bytes are room for the header that send writes; the rest is n bytes of
        // payload filled with 0xAB.
        std::vector<uint8_t> buffer(12 + n, 0xAB);
        p->headerLength = 12;
        return znRtpSessionSend(session_, buffer.data(), static_cast<uint32_t>(buffer.size()), p);
    }
    int receive(std::vector<uint8_t>* buffer, ZnRtpParam* p)
    {
        buffer->assign(1500, 0);
        return znRtpSessionReceive(session_, buffer->data(), static_cast<uint32_t>(buffer->size()), p);
    }

    ZnRtpSession* session_ = nullptr;
};

TEST_F(RtpTest, SendWritesTheHeaderInFrontOfThePayload)
{
    Peer peer;
    // Sends from the session now go to the peer's port on 127.0.0.1.
    znRtpSessionSetRemoteAddress(session_, htonl(INADDR_LOOPBACK), peer.port());
    std::vector<uint8_t> buffer(172);
    // Each payload byte equals its index, so any shift or overwrite shows in the comparison below.
    for (size_t i = 12; i < buffer.size(); ++i) {
        buffer[i] = static_cast<uint8_t>(i);
    }
    ZnRtpParam p{};
    p.timestamp = 0x01020304;
    p.marker = 1;
    p.payloadType = 8;
    p.headerLength = 12;
    ASSERT_EQ(znRtpSessionSend(session_, buffer.data(), 172, &p), 1);
    // On send, length counts the payload alone: 172 - 12 = 160.
    EXPECT_EQ(p.length, 160u);
    EXPECT_EQ(p.sequenceNumber, 0u);
    const std::vector<uint8_t> got = peer.receive();
    ASSERT_EQ(got.size(), 172u);
    // 0x80 is version 2 with no padding, extension or CSRCs; 0x88 is the marker bit 0x80 plus
    // payload type 8; the low 16 bits are the first sequence number, 0.
    EXPECT_EQ(be32(got.data()), 0x80880000u);
    EXPECT_EQ(be32(got.data() + 4), 0x01020304u);
    EXPECT_EQ(be32(got.data() + 8), session_->ssrc);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 12, got.end()),
              std::vector<uint8_t>(buffer.begin() + 12, buffer.end()));

    // The payload may sit further in; the header goes right in front of it.
    std::vector<uint8_t> roomy(40 + 4, 0x55);
    // With headerLength 40 the payload starts at offset 40, the header fills 28..39, and only 12 +
    // 4 bytes go out.
    p.headerLength = 40;
    p.marker = 0;
    ASSERT_EQ(znRtpSessionSend(session_, roomy.data(), 44, &p), 1);
    EXPECT_EQ(p.length, 4u);
    const std::vector<uint8_t> second = peer.receive();
    ASSERT_EQ(second.size(), 16u);
    // With the marker cleared the second byte is 0x08, and the sequence number has moved on to 1.
    EXPECT_EQ(be32(second.data()), 0x80080001u);
    // A payload offset that leaves no room for the header is refused.
    p.headerLength = 11;
    // An offset of 11 cannot hold the 12-byte header, so send returns 0.
    EXPECT_EQ(znRtpSessionSend(session_, roomy.data(), 44, &p), 0);
    p.headerLength = 12;
    // A buffer of 11 bytes, shorter than its own headerLength of 12, is refused as well.
    EXPECT_EQ(znRtpSessionSend(session_, roomy.data(), 11, &p), 0);
}

TEST_F(RtpTest, SequenceNumbersCountAndWrap)
{
    Peer peer;
    znRtpSessionSetRemoteAddress(session_, htonl(INADDR_LOOPBACK), peer.port());
    ZnRtpParam p{};
    for (uint32_t expected : {0u, 1u, 2u}) {
        ASSERT_EQ(send(4, &p), 1);
        EXPECT_EQ(p.sequenceNumber, expected);
        // The low 16 bits of the first header word carry the sequence number.
        EXPECT_EQ(be32(peer.receive().data()) & 0xFFFF, expected);
    }
    // Forcing the counter to 65535 shows the wrap: the next two packets carry 65535 and then 0.
    session_->nextSequence = 65535;
    for (uint32_t expected : {65535u, 0u}) {
        ASSERT_EQ(send(4, &p), 1);
        EXPECT_EQ(p.sequenceNumber, expected);
        EXPECT_EQ(be32(peer.receive().data()) & 0xFFFF, expected);
    }
    // The caller numbers the packets from now on.
    znRtpSessionUseSequenceNumber(session_);
    // After UseSequenceNumber, the number in p is sent unchanged instead of the session's counter.
    p.sequenceNumber = 500;
    ASSERT_EQ(send(4, &p), 1);
    EXPECT_EQ(p.sequenceNumber, 500u);
    EXPECT_EQ(be32(peer.receive().data()) & 0xFFFF, 500u);
}

// Builds an RTP datagram in network order: a first word, the timestamp 160000, the SSRC, csrcCount
// CSRC words, an optional extension header with its words, then payload bytes of 0x11.
std::vector<uint8_t> rtpPacket(uint32_t csrcCount, bool extension, uint32_t extensionWords, bool padding,
                               uint32_t payload, uint8_t padCount, uint32_t ssrc = 0xCAFE0001)
{
    std::vector<uint8_t> out;
    // Sets version 2, the optional P and X bits, the CSRC count, the marker, payload type 96 and
    // sequence 4321; two CSRCs with an extension give 0x92E010E1.
    putBe32(&out, 0x80000000u | (padding ? 1u << 29 : 0) | (extension ? 1u << 28 : 0) | csrcCount << 24 |
                      1u << 23 | 96u << 16 | 4321);
    putBe32(&out, 160000);
    putBe32(&out, ssrc);
    for (uint32_t i = 0; i < csrcCount; ++i) {
        putBe32(&out, 0x10000000u + i);
    }
    if (extension) {
        // The low 16 bits of the extension header hold its word count.
        putBe32(&out, 0xBEDE0000u | extensionWords);
        for (uint32_t i = 0; i < extensionWords; ++i) {
            putBe32(&out, 0x20000000u + i);
        }
    }
    out.insert(out.end(), payload, 0x11);
    // The last byte carries the pad count, which counts itself among the bytes to strip.
    if (padding && !out.empty()) {
        out.back() = padCount;
    }
    return out;
}

TEST_F(RtpTest, ReceiveReadsTheHeader)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        int result;
        uint32_t headerLength;
        uint32_t length;
        size_t keep = 0; // the datagram cut to this many bytes, 0 for all
    };
    // On receive, length counts header plus payload with padding removed. With a 12-byte header
    // and 8 payload bytes, padding 4 leaves 16 and padding 8 leaves 12. Truncated cases are cut
    // short of what the header claims: 15 CSRCs need 72 bytes but get 68, and an empty extension
    // needs 16 but gets 14. One CSRC with three extension words needs 32 but gets 28.
    const Case cases[] = {
        {"fixed header only", rtpPacket(0, false, 0, false, 160, 0), 0, 12, 172},
        {"two CSRCs", rtpPacket(2, false, 0, false, 160, 0), 0, 20, 180},
        {"two CSRCs and an extension word", rtpPacket(2, true, 1, false, 160, 0), 0, 28, 188},
        {"padding of 4", rtpPacket(0, false, 0, true, 8, 4), 0, 12, 16},
        {"padding up to the header", rtpPacket(0, false, 0, true, 8, 8), 0, 12, 12},
        {"padding beyond the header", rtpPacket(0, false, 0, true, 8, 9), -1, 0, 0},
        {"CSRC list beyond the datagram", rtpPacket(15, false, 0, false, 0, 0), -1, 0, 0, 12 + 4 * 14},
        {"extension header beyond the datagram", rtpPacket(0, true, 0, false, 0, 0), -1, 0, 0, 14},
        {"extension words beyond the datagram", rtpPacket(1, true, 3, false, 0, 0), -1, 0, 0, 16 + 4 + 8},
        {"shorter than a header", std::vector<uint8_t>(11, 0x80), -1, 0, 0},
    };
    Peer peer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> packet = c.packet;
        if (c.keep != 0) {
            packet.resize(c.keep);
        }
        peer.sendTo(znRtpSessionGetPort(session_), packet);
        std::vector<uint8_t> buffer;
        ZnRtpParam p{};
        ASSERT_EQ(receive(&buffer, &p), c.result);
        // Failing cases check only the result.
        if (c.result != 0) {
            continue;
        }
        EXPECT_EQ(p.headerLength, c.headerLength);
        EXPECT_EQ(p.length, c.length);
        EXPECT_EQ(p.timestamp, 160000u);
        EXPECT_EQ(p.sequenceNumber, 4321u);
        EXPECT_EQ(p.ssrc, 0xCAFE0001u);
        EXPECT_EQ(p.marker, 1u);
        EXPECT_EQ(p.payloadType, 96u);
        // The header words are left in host order.
        EXPECT_EQ(hostWord(buffer.data() + 8), 0xCAFE0001u);
        if (c.headerLength >= 20) {
            // The second CSRC sits at 16 after the first at 12, so this also shows the CSRC words
            // were converted.
            EXPECT_EQ(hostWord(buffer.data() + 16), 0x10000001u);
        }
        if (c.headerLength == 28) {
            // After two CSRCs the extension header sits at 20 with word count 1, and its first
            // word sits at 24.
            EXPECT_EQ(hostWord(buffer.data() + 20), 0xBEDE0001u);
            EXPECT_EQ(hostWord(buffer.data() + 24), 0x20000000u);
        }
    }
}

TEST_F(RtpTest, OwnPacketsAreDroppedOnlyFromThisHost)
{
    // Both datagrams below carry the session's own SSRC.
    const uint32_t own = session_->ssrc;
    Peer local;
    local.sendTo(znRtpSessionGetPort(session_), rtpPacket(0, false, 0, false, 20, 0, own));
    std::vector<uint8_t> buffer;
    ZnRtpParam p{};
    EXPECT_EQ(receive(&buffer, &p), -1);
    // Another address of the loopback network is another host.
    Peer remote(0x7F000002);
    remote.sendTo(znRtpSessionGetPort(session_), rtpPacket(0, false, 0, false, 20, 0, own));
    EXPECT_EQ(receive(&buffer, &p), 0);
    EXPECT_EQ(p.ssrc, own);
}

TEST(RtpSsrc, MaskAndPatternShapeEveryGeneratedSsrc)
{
    ASSERT_EQ(znRtpInitEx(kLoopbackHost), 0);
    // With 0x5 under the mask 0xFF, the low byte of each regenerated SSRC is 5.
    ZnRtpSession* s = znRtpSessionOpen(0, 0x5, 0xFF);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 50; ++i) {
        const uint32_t ssrc = znRtpSessionRegenSsrc(s);
        EXPECT_EQ(ssrc & 0xFF, 0x05u);
        // Regenerating also stores the new SSRC in the session.
        EXPECT_EQ(ssrc, s->ssrc);
    }
    znRtpSessionClose(s);
    znRtpEnd();
}

TEST(RtpSession, ConstructionInCallersMemory)
{
    ASSERT_EQ(znRtpInitEx(kLoopbackHost), 0);
    // Caller-owned storage of exactly the session's size and alignment.
    alignas(ZnRtpSession) static uint8_t memory[sizeof(ZnRtpSession)];
    EXPECT_EQ(znRtpGetSessionSize(), sizeof(ZnRtpSession));
    // One byte too small is refused.
    EXPECT_EQ(znRtpSessionConstruct(0, 0, 0, memory, sizeof memory - 1), nullptr);
    // memory + 1 is off the session's alignment, so this is refused too.
    EXPECT_EQ(znRtpSessionConstruct(0, 0, 0, memory + 1, sizeof memory - 1), nullptr);
    ZnRtpSession* s = znRtpSessionConstruct(0, 0, 0, memory, sizeof memory);
    ASSERT_EQ(static_cast<void*>(s), static_cast<void*>(memory));
    EXPECT_EQ(s->allocated, 0u);
    EXPECT_EQ(s->nextSequence, 0u);
    EXPECT_EQ(s->rtcp, nullptr);
    // Asking for port 0 still leaves the session bound to a real port.
    EXPECT_NE(znRtpSessionGetPort(s), 0);
    // A port in use cannot be bound twice.
    alignas(ZnRtpSession) static uint8_t second[sizeof(ZnRtpSession)];
    // A second session on the first one's port fails to bind, and construct returns nullptr.
    EXPECT_EQ(znRtpSessionConstruct(znRtpSessionGetPort(s), 0, 0, second, sizeof second), nullptr);
    EXPECT_EQ(znRtpSessionClose(s), 0);
    znRtpEnd();
}

TEST_F(RtpTest, ResumeWakesAWaitingReceive)
{
    std::vector<uint8_t> buffer(1500);
    ZnRtpParam p{};
    int result = 1;
    // result starts at 1, so a receive that never ran cannot pass as -1.
    std::thread waiter([&] { result = znRtpSessionReceive(session_, buffer.data(), 1500, &p); });
    // Whether the wake comes before or during the wait, the receive returns.
    znRtpSessionResume(session_);
    waiter.join();
    // A receive woken by resume returns -1 and reports a length of 1.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(p.length, 1u);
}

// Shared between the engine thread and the test: mutex guards both vectors, and changed is
// signalled after each packet is logged.
struct HandlerLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> sequences;
    std::vector<std::thread::id> threads;
};

// Event handler: reads one packet per call and logs its sequence number and the calling thread.
void readPacket(ZnRtpSession* s, void* context)
{
    auto* log = static_cast<HandlerLog*>(context);
    uint8_t buffer[1500];
    ZnRtpParam p{};
    // Only successful receives are logged.
    if (znRtpSessionReceive(s, buffer, sizeof buffer, &p) == 0) {
        std::lock_guard<std::mutex> hold(log->mutex);
        log->sequences.push_back(p.sequenceNumber);
        log->threads.push_back(std::this_thread::get_id());
        log->changed.notify_all();
    }
}

TEST_F(RtpTest, HandlerRunsOnTheRtpEngineWhenAPacketWaits)
{
    ZnSocketEngine engine;
    ASSERT_EQ(znRtpSocketEngineConstruct(&engine, 10), &engine);
    HandlerLog log;
    znRtpSessionSetEventHandler(session_, readPacket, &log);
    // Setting the handler again on the same engine registers nothing twice.
    znRtpSessionSetEventHandler(session_, readPacket, &log);
    // Without an engine argument, the handler attaches the session to the RTP socket engine built
    // above.
    EXPECT_EQ(session_->engine, &engine);
    // Two calls with the same handler leave one record on the engine.
    EXPECT_EQ(engine.records.size, 1u);

    Peer peer;
    std::vector<uint8_t> packet = rtpPacket(0, false, 0, false, 20, 0);
    peer.sendTo(znRtpSessionGetPort(session_), packet);
    // Byte 3 is the low byte of the sequence number: 4321 is 0x10E1, so 0xE2 makes it 4322.
    packet[3] = 0xE2;
    peer.sendTo(znRtpSessionGetPort(session_), packet);
    {
        std::unique_lock<std::mutex> hold(log.mutex);
        // wait_for returns false only if kHangGuard passes before both packets are logged.
        ASSERT_TRUE(log.changed.wait_for(hold, kHangGuard, [&] { return log.sequences.size() >= 2; }));
        EXPECT_EQ(log.sequences, (std::vector<uint32_t>{4321, 4322}));
        // The handler ran on the engine's thread, not the test's.
        EXPECT_NE(log.threads[0], std::this_thread::get_id());
    }
    // The session is closed before its engine is destructed, and nulled so TearDown skips it.
    znRtpSessionClose(session_);
    session_ = nullptr;
    znRtpSocketEngineDestruct(&engine);
    // A NULL session is ignored.
    znRtpSessionSetEventHandler(nullptr, readPacket, &log);
}

TEST_F(RtpTest, WithoutAHandlerWaitingPacketsAreDropped)
{
    ZnSocketEngine engine;
    // A plain engine with the default allocator, started so it can poll the session's socket.
    ASSERT_EQ(znSocketEngineConstruct(&engine, 0, &znDefaultAlloc), &engine);
    znSocketEngineStart(&engine);
    znRtpSessionSetEventHandlerEx(session_, &engine, nullptr, nullptr);
    Peer peer;
    std::vector<uint8_t> packet = rtpPacket(0, false, 0, false, 20, 0);
    peer.sendTo(znRtpSessionGetPort(session_), packet);
    int waiting = 1;
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    // FIONREAD falling to 0 means the engine read and discarded the datagram; the loop gives up
    // after kHangGuard.
    while (std::chrono::steady_clock::now() < until) {
        ioctl(session_->socket, FIONREAD, &waiting);
        if (waiting == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(waiting, 0);

    HandlerLog log;
    znRtpSessionSetEventHandlerEx(session_, &engine, readPacket, &log);
    // 0x10E9 is sequence 4329.
    packet[3] = 0xE9;
    peer.sendTo(znRtpSessionGetPort(session_), packet);
    {
        std::unique_lock<std::mutex> hold(log.mutex);
        ASSERT_TRUE(log.changed.wait_for(hold, kHangGuard, [&] { return !log.sequences.empty(); }));
        EXPECT_EQ(log.sequences, std::vector<uint32_t>{4329});
    }
    znRtpSessionClose(session_);
    session_ = nullptr;
    znSocketEngineDestruct(&engine);
}

TEST(RtpWithRtcp, PacketsReachTheAttachedRtcpSession)
{
    ASSERT_EQ(znRtpInitEx(kLoopbackHost), 0);
    ASSERT_EQ(znRtcpInitEx(kLoopbackHost), 0);
    ZnRtpSession* s = znRtpSessionOpenWithRtcp(0, 0, 0, "rtp@127.0.0.1");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->rtcp, nullptr);
    // The RTCP session shares the RTP SSRC but listens on its own port.
    EXPECT_EQ(s->rtcp->ssrc, s->ssrc);
    EXPECT_NE(znRtcpSessionGetPort(s->rtcp), znRtpSessionGetPort(s));
    // A 256-character name is refused, and no session is opened.
    EXPECT_EQ(znRtpSessionOpenWithRtcp(0, 0, 0, std::string(256, 'x').c_str()), nullptr);

    Peer peer;
    znRtpSessionSetRemoteAddress(s, htonl(INADDR_LOOPBACK), peer.port());
    std::vector<uint8_t> buffer(12 + 160);
    ZnRtpParam p{};
    p.headerLength = 12;
    p.timestamp = 777;
    // A sent packet is counted by the attached RTCP session: one packet, 160 payload octets,
    // timestamp 777.
    ASSERT_EQ(znRtpSessionSend(s, buffer.data(), 172, &p), 1);
    ZnRtcpSourceInfo self;
    ASSERT_EQ(znRtcpSessionGetSourceInfo(s->rtcp, s->ssrc, &self), 0);
    EXPECT_EQ(self.valid, 1u);
    EXPECT_EQ(self.senderInfo.packetCount, 1u);
    EXPECT_EQ(self.senderInfo.octetCount, 160u);
    EXPECT_EQ(self.senderInfo.rtpTimestamp, 777u);

    // The peer is a member once its report came; its packets then count.
    std::vector<uint8_t> rr;
    // Version 2 with no report blocks, packet type 201 (receiver report), and length 1, meaning
    // one word after the first: the sender's SSRC.
    putBe32(&rr, 0x80C90001);
    putBe32(&rr, 0xCAFE0001);
    const ZnNtpTime now{1000, 0};
    ASSERT_EQ(znRtcpSessionProcess(s->rtcp, rr.data(), static_cast<uint32_t>(rr.size()), &now), 0);
    std::vector<uint8_t> packet = rtpPacket(0, false, 0, false, 20, 0);
    // Bytes 2 and 3 set the sequence number to 1.
    packet[2] = 0;
    packet[3] = 1;
    peer.sendTo(znRtpSessionGetPort(s), packet);
    std::vector<uint8_t> in(1500);
    ASSERT_EQ(znRtpSessionReceiveWithTime(s, in.data(), 1500, 160000, &p), 0);
    uint8_t report[ZN_RTCP_DATAGRAM_SIZE];
    ASSERT_GT(znRtcpSessionBuildReport(s->rtcp, report, sizeof report, &now), 8u);
    EXPECT_EQ(report[0] & 0x1F, 1); // one report block
    // After the 8-byte header and the 20-byte sender info, offset 28 holds the first report
    // block's SSRC.
    EXPECT_EQ(be32(report + 28), 0xCAFE0001u);
    // After the block's SSRC and its loss word: the only packet had sequence 1 and no wrap, so the
    // value is 1.
    EXPECT_EQ(be32(report + 28 + 8), 1u); // extended highest sequence

    znRtpSessionClose(s);
    znRtcpEnd();
    znRtpEnd();
}

} // namespace
