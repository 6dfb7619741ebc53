/*
 * Sends seven TCP segments of TPKT frames from a plain client socket to a transport listener. The
 * test checks that the receive callback gets each frame body once and in send order, and that the
 * client's close reaches the close callback. The same segment bytes are then captured by text2pcap
 * as one TCP segment each. tshark dissects them as TPKT, and the test checks each header's length
 * and the data length behind it.
 */
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/transport/zntransport.h"
#include "testing/spawned_process.h"
#include "testing/external_tools.h"

// The TPKT frames the transport tests send, checked against Wireshark's TPKT
// dissector: each is sent through a real transport connection and delivered,
// and the same bytes, one TCP segment each, are dissected by tshark.

namespace {

// The Length the dissector shows counts the whole frame: "abcdef" gives Length 10 and 6 data
// bytes.
std::string tpkt(const std::string& body)
{
    char header[ZN_TPKT_HEADER_SIZE];
    znTpktWriteHeader(header, static_cast<uint32_t>(body.size()));
    return std::string(header, sizeof(header)) + body;
}

// Repeats a to z, so pattern(28) is a...z followed by ab.
std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + i % 26);
    }
    return s;
}

// One send on the client: its frames go back to back in a single write, so the transport has to
// split them itself.
struct Segment {
    std::vector<std::string> bodies;
    std::string bytes() const
    {
        std::string out;
        for (const std::string& b : bodies) {
            out += tpkt(b);
        }
        return out;
    }
};

// A short frame, two frames in one segment, Megaco text and bodies of 2003 and 4000 bytes. The
// list is built once for sending and again for checking, so both builds must give the same result.
std::vector<Segment> segments()
{
    return {
        {{"abcdef"}},
        {{"one at a time"}},
        {{"first of two", "second of two"}},
        {{"from the controller"}},
        {{"MEGACO/1 [127.0.0.1]:2944\r\nTransaction = 1 {\r\n  Context = - {\r\n    ServiceChange = ROOT "
          "{Services {Method = Restart, ServiceChangeAddress = 2944, Profile = ResGW/1}}\r\n  }\r\n}\r\n"}},
        {{pattern(2003)}},
        {{pattern(4000)}},
    };
}

// Written by the transport's callbacks and read by the test thread; each access holds
// deliveredMutex and each change notifies deliveredChanged.
std::mutex deliveredMutex;
std::condition_variable deliveredChanged;
std::vector<std::string> delivered;
int closed = 0;

void onClose(ZnSocket*, void*)
{
    std::lock_guard<std::mutex> hold(deliveredMutex);
    ++closed;
    deliveredChanged.notify_all();
}

// Stores each body as its own string in arrival order, to be compared with the bodies in send
// order.
int receive(char* data, uint32_t length, ZnSocket*, ZnSocketAddr*, uint32_t, void*)
{
    std::lock_guard<std::mutex> hold(deliveredMutex);
    delivered.emplace_back(data, length);
    deliveredChanged.notify_all();
    return 0;
}

TEST(TpktInterop, TransportFramesAreDeliveredAndWellFormedForWireshark)
{
    if (!haveProgram("text2pcap") || !haveProgram("tshark")) {
        GTEST_SKIP() << "text2pcap or tshark is not installed";
    }
    ZnTransport transport;
    ASSERT_NE(znTransportConstruct(&transport, receive, 1, 0, &znDefaultAlloc, &znDefaultAlloc), nullptr);
    znTransportSetCloseCallback(&transport, onClose);
    znTransportStart(&transport);
    ZnSocket* listener = znTransportListenTcp(&transport, 0, nullptr);
    ASSERT_NE(listener, nullptr);
    ZnSocketAddr to;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    znSocketAddrConstructIpv4(&to, &loopback, znSocketGetLocalPort(listener));
    ZnSocket client = -1;
    ASSERT_NE(znSocketConstructTcpConnect(&client, 0, &to), nullptr);

    std::vector<std::string> packets;
    std::vector<std::string> expected;
    for (const Segment& s : segments()) {
        const std::string bytes = s.bytes();
        packets.push_back(bytes);
        expected.insert(expected.end(), s.bodies.begin(), s.bodies.end());
        ASSERT_EQ(znSocketSend(&client, bytes.data(), static_cast<uint32_t>(bytes.size())), 1);
    }
    {
        std::unique_lock<std::mutex> hold(deliveredMutex);
        // Waits up to 30 s for as many bodies as were sent; the equality then catches lost,
        // merged, split or reordered frames.
        ASSERT_TRUE(deliveredChanged.wait_for(hold, std::chrono::seconds(30),
                                              [&] { return delivered.size() >= expected.size(); }));
        EXPECT_EQ(delivered, expected);
    }
    znSocketDestruct(&client);
    {
        // The accepted connection ends when the transport sees the close.
        std::unique_lock<std::mutex> hold(deliveredMutex);
        // The client's close is seen on the accepted connection and counted by onClose.
        ASSERT_TRUE(deliveredChanged.wait_for(hold, std::chrono::seconds(30), [] { return closed == 1; }));
    }
    znTransportStop(&transport);
    znTransportCloseSocket(&transport, listener);
    znTransportDestruct(&transport);

    zntest::ScratchDir dir;
    std::ofstream(dir.file("frames.hex")) << text2pcapHexDump(packets);
    int status = 0;
    // -T 2945,2945 makes each packet one TCP segment on port 2945, which tshark decodes as TPKT.
    runCommand("text2pcap -q -T 2945,2945 " + dir.file("frames.hex") + " " + dir.file("frames.pcap") + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    // TPKT alone: what the bodies hold is no concern of the framing.
    const std::string dissected = runCommand("tshark -r " + dir.file("frames.pcap") +
                                          " -V -d tcp.port==2945,tpkt --disable-protocol megaco"
                                          " --disable-protocol h248 --disable-protocol cotp 2>/dev/null",
                                      &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> frames;
    for (size_t at = dissected.find("Frame "); at != std::string::npos;) {
        const size_t next = dissected.find("\nFrame ", at);
        frames.push_back(dissected.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next == std::string::npos ? next : next + 1;
    }
    const std::vector<Segment> sent = segments();
    ASSERT_EQ(frames.size(), sent.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        const std::string& frame = frames[i];
        EXPECT_EQ(frame.find("Malformed"), std::string::npos);
        // Any expert note fails the segment, not only errors.
        EXPECT_EQ(frame.find("Expert Info"), std::string::npos);
        size_t from = 0;
        // Each header is searched from just past the previous match, so frames sharing a segment
        // must appear in order with their own lengths.
        for (const std::string& body : sent[i].bodies) {
            const std::string header = "TPKT, Version: 3, Length: " + std::to_string(body.size() + 4) + "\n";
            const size_t at = frame.find(header, from);
            ASSERT_NE(at, std::string::npos) << header << frame;
            const std::string data = "Data (" + std::to_string(body.size()) + " bytes)";
            EXPECT_NE(frame.find(data, at), std::string::npos) << data;
            from = at + header.size();
        }
    }
}

} // namespace
