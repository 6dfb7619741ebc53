/*
 * Drives a real RTP session with RTCP over loopback and checks what it sends against Wireshark's
 * dissectors. Five RTP packets are caught on a Sink socket. The session is then fed a peer's SR
 * and four RTP packets. Two timed RTCP reports are caught, one before and one after an SSRC
 * collision. Once the session is closed and both libraries are ended, the caught datagrams are
 * turned into captures by text2pcap and dissected by tshark. Each frame's text is then searched
 * for expected fields and for any malformed or expert warning marks.
 */
#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/rtp/znrtp.h"
#include "testing/external_tools.h"
#include "testing/spawned_process.h"

// What the RTP and RTCP sessions put on the wire, checked against Wireshark's
// RTP and RTCP dissectors: the datagrams are caught on loopback sockets and
// dissected by tshark from a capture that text2pcap builds.

namespace {

constexpr uint32_t kLoopbackHost = 0x7F000001;
constexpr auto kHangGuard = std::chrono::seconds(30);
constexpr const char* kCname = "gw@127.0.0.1";
constexpr uint32_t kPeerSsrc = 0x0BADCAFE;

// A UDP socket bound to loopback on a port the system picks, used both to catch what the session
// sends and to play the peer; the kHangGuard receive timeout turns a missing datagram into an
// empty string instead of a hang.
struct Sink {
    ZnSocket socket = -1;
    Sink()
    {
        ZnSocketAddr a;
        const uint32_t address = htonl(INADDR_LOOPBACK);
        znSocketAddrConstructIpv4(&a, &address, 0);
        EXPECT_NE(znSocketConstructUdpEx(&socket, &a), nullptr);
        timeval wait{static_cast<time_t>(kHangGuard.count()), 0};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Sink() { znSocketDestruct(&socket); }
    uint16_t port() const { return znSocketGetLocalPort(&socket); }
    std::string receive()
    {
        char buffer[2048];
        ZnSocketAddr from;
        const int n = znSocketRecvFrom(&socket, buffer, sizeof buffer, &from);
        // An error or timeout (n <= 0) comes back empty, which the callers' size and empty checks
        // then catch.
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    void sendTo(uint16_t port, const std::string& bytes)
    {
        ZnSocketAddr to;
        const uint32_t address = htonl(INADDR_LOOPBACK);
        znSocketAddrConstructIpv4(&to, &address, port);
        EXPECT_EQ(znSocketSendTo(&socket, bytes.data(), static_cast<uint32_t>(bytes.size()), &to), 1);
    }
};

// Most significant byte first, as RTP and RTCP fields go on the wire: 0x80C80006 gives bytes 0x80,
// 0xC8, 0x00, 0x06.
std::string be32(uint32_t w)
{
    return std::string{static_cast<char>(w >> 24), static_cast<char>(w >> 16), static_cast<char>(w >> 8),
                       static_cast<char>(w)};
}

// The frames of tshark -V output, one string each.
std::vector<std::string> dissect(const std::vector<std::string>& packets, const std::string& dir,
                                 const std::string& name, int port, const std::string& protocol)
{
    const std::string hex = dir + "/" + name + ".hex";
    const std::string pcap = dir + "/" + name + ".pcap";
    std::ofstream(hex) << text2pcapHexDump(packets);
    int status = 0;
    // text2pcap -u takes source,destination, so each datagram is wrapped as UDP from port+1000 to
    // port; tshark then decodes that destination port as the given protocol.
    const std::string ports = std::to_string(port + 1000) + "," + std::to_string(port);
    runCommand("text2pcap -q -u " + ports + " " + hex + " " + pcap + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string out = runCommand("tshark -r " + pcap + " -V -d udp.port==" + std::to_string(port) + "," +
                                           protocol + " 2>/dev/null",
                                       &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> frames;
    // Each tshark -V frame starts at a line beginning "Frame "; a slice ends at the newline before
    // the next such line.
    for (size_t at = out.find("Frame "); at != std::string::npos;) {
        const size_t next = out.find("\nFrame ", at);
        frames.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? next : next + 1;
    }
    return frames;
}

void expectClean(const std::string& frame)
{
    EXPECT_EQ(frame.find("Malformed"), std::string::npos) << frame;
    EXPECT_EQ(frame.find("Severity level: Error"), std::string::npos) << frame;
    EXPECT_EQ(frame.find("Severity level: Warning"), std::string::npos) << frame;
}

TEST(RtpInterop, SentPacketsAndReportsAreWellFormedForWireshark)
{
    if (!haveProgram("text2pcap") || !haveProgram("tshark")) {
        GTEST_SKIP() << "text2pcap or tshark is not installed";
    }
    ASSERT_EQ(znRtpInitEx(kLoopbackHost), 0);
    ASSERT_EQ(znRtcpInitEx(kLoopbackHost), 0);
    ZnRtpSession* session = znRtpSessionOpenWithRtcp(0, 0, 0, kCname);
    ASSERT_NE(session, nullptr);
    ZnRtcpSession* rtcp = session->rtcp;
    Sink rtpSink;
    Sink rtcpSink;
    znRtpSessionSetRemoteAddress(session, htonl(INADDR_LOOPBACK), rtpSink.port());

    // RTP: a few payload types and sizes, one with the marker.
    std::vector<std::string> rtpPackets;
    const struct {
        uint32_t payloadType;
        uint32_t marker;
        uint32_t payload;
    } sends[] = {{0, 1, 160}, {0, 0, 160}, {8, 0, 80}, {18, 0, 20}, {96, 0, 1}};
    uint32_t timestamp = 1000;
    for (const auto& s : sends) {
        // The buffer holds the 12 header bytes the session fills plus the payload; the datagram
        // caught must be exactly that long.
        std::vector<uint8_t> buffer(12 + s.payload, 0x5A);
        ZnRtpParam p{};
        p.headerLength = 12;
        p.payloadType = s.payloadType;
        p.marker = s.marker;
        p.timestamp = timestamp;
        timestamp += 160;
        ASSERT_EQ(znRtpSessionSend(session, buffer.data(), static_cast<uint32_t>(buffer.size()), &p), 1);
        rtpPackets.push_back(rtpSink.receive());
        ASSERT_EQ(rtpPackets.back().size(), 12 + s.payload);
    }

    // A peer announces itself with an SR, then sends RTP the session receives.
    const std::string sr = be32(0x80C80006) + be32(kPeerSsrc) + be32(0xE0000000) + be32(0x40000000) +
                           be32(5000) + be32(3) + be32(480);
    // RFC 3550 layout: version 2, no report blocks, type 200 and length 6, meaning seven 32-bit
    // words, then SSRC, a two-word NTP time, RTP timestamp 5000, packet count 3 and octet count
    // 480.
    rtcpSink.sendTo(znRtcpSessionGetPort(rtcp), sr);
    // The SR is taken in outside this thread, so the loop polls every 10 ms until the peer is
    // known or kHangGuard passes.
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    ZnRtcpSourceInfo info;
    while (znRtcpSessionGetSourceInfo(rtcp, kPeerSsrc, &info) != 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(znRtcpSessionGetSourceInfo(rtcp, kPeerSsrc, &info), 0);
    // Each first word is version 2, payload type 0 and sequence seq, so the peer's highest
    // sequence is 4; that is the value the first report's block must carry.
    for (uint32_t seq = 1; seq <= 4; ++seq) {
        rtpSink.sendTo(znRtpSessionGetPort(session),
                       be32(0x80000000u | seq) + be32(seq * 160) + be32(kPeerSsrc) + std::string(160, '\x7f'));
        std::vector<uint8_t> in(1500);
        ZnRtpParam p{};
        ASSERT_EQ(znRtpSessionReceiveWithTime(session, in.data(), 1500, seq * 160 + 3, &p), 0);
    }

    // The first timed report: SR with a block about the peer, SDES. After a
    // collision the next one: RR, SDES, BYE.
    znRtcpSessionSetRemoteAddress(rtcp, htonl(INADDR_LOOPBACK), rtcpSink.port());
    // The RTCP address is set only after the peer's packets were received, so the first report
    // caught already includes a block about the peer.
    std::vector<std::string> reports;
    reports.push_back(rtcpSink.receive());
    ASSERT_FALSE(reports.back().empty());
    // Reporting RTP under the session's own SSRC counts as a collision; the next report must then
    // hold RR, SDES and BYE.
    EXPECT_EQ(znRtcpRtpPacketReceived(rtcp, session->ssrc, 0, 0, 1), ZN_RTCP_ERR_COLLISION);
    reports.push_back(rtcpSink.receive());
    ASSERT_FALSE(reports.back().empty());

    znRtpSessionClose(session);
    znRtcpEnd();
    znRtpEnd();

    zntest::ScratchDir dir;
    const std::vector<std::string> rtpFrames = dissect(rtpPackets, dir.path(), "rtp", 5004, "rtp");
    ASSERT_EQ(rtpFrames.size(), rtpPackets.size());
    for (size_t i = 0; i < rtpFrames.size(); ++i) {
        SCOPED_TRACE("RTP packet " + std::to_string(i));
        expectClean(rtpFrames[i]);
        EXPECT_NE(rtpFrames[i].find("Real-Time Transport Protocol"), std::string::npos);
        EXPECT_NE(rtpFrames[i].find("Version: RFC 1889 Version (2)"), std::string::npos);
        // Timestamps run 1000, 1160, 1320, ... and sequence numbers from 0; the trailing newline
        // keeps 1 from matching 10.
        EXPECT_NE(rtpFrames[i].find("Sequence number: " + std::to_string(i) + "\n"), std::string::npos);
        EXPECT_NE(rtpFrames[i].find("Timestamp: " + std::to_string(1000 + 160 * i) + "\n"), std::string::npos);
        EXPECT_NE(rtpFrames[i].find("Marker: " + std::string(sends[i].marker ? "True" : "False")),
                  std::string::npos);
    }

    const std::vector<std::string> rtcpFrames = dissect(reports, dir.path(), "rtcp", 5005, "rtcp");
    ASSERT_EQ(rtcpFrames.size(), 2u);
    for (const std::string& f : rtcpFrames) {
        expectClean(f);
        EXPECT_NE(f.find("Packet type: Source description (202)"), std::string::npos);
        EXPECT_NE(f.find(std::string("Text: ") + kCname), std::string::npos);
    }
    // The sender count 5 is the five packets sent above.
    EXPECT_NE(rtcpFrames[0].find("Packet type: Sender Report (200)"), std::string::npos);
    EXPECT_NE(rtcpFrames[0].find("Sender's packet count: 5"), std::string::npos);
    EXPECT_NE(rtcpFrames[0].find("Reception report count: 1"), std::string::npos);
    EXPECT_NE(rtcpFrames[0].find("Extended highest sequence number received: 4"), std::string::npos);
    EXPECT_NE(rtcpFrames[1].find("Packet type: Receiver Report (201)"), std::string::npos);
    EXPECT_NE(rtcpFrames[1].find("Packet type: Goodbye (203)"), std::string::npos);
}

} // namespace
