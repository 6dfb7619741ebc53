/*
 * Tests the simulated media processor through the same ioctl blocks the device library sends. The
 * fixture installs the simulator and opens the MMP device; run writes a code and its words into a
 * 1440-byte block and returns the result word and one reply word. The tests cover how bridge and
 * line ids are allotted, how lines join and leave bridges and keep their IP settings, that
 * commands naming absent objects are refused and recorded without changing state, that results and
 * replies set by a test override the device, and that a fresh install drops them.
 */
#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevpath.h"
#include "platform/devices/pfdevsim.h"
#include "platform/pfbytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Every command block goes through this one request; which command runs is the word at offset 0.
constexpr unsigned long kCommand = 0xC5A06B01ul;

// The media processor as the device library drives it: one block per
// command, words at byte offsets, the result word at 4.
class SimulatedMmp : public ::testing::Test {
protected:
    void SetUp() override
    {
        pfDevSimInstall();
        fd = pfDevOpen(pfDevicePath(PF_DEVICE_MMP).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override
    {
        pfDevClose(fd);
        pfDevSimUninstall();
    }

    // Issues code with the given words; the result word, and the word at
    // replyAt afterwards.
    std::pair<int32_t, int32_t> run(uint32_t code, const std::vector<std::pair<size_t, uint32_t>>& words = {},
                                    size_t replyAt = 8)
    {
        std::vector<uint8_t> block(1440, 0);
        pfStoreU32(block.data(), code);
        for (const auto& [at, word] : words) {
            pfStoreU32(block.data() + at, word);
        }
        EXPECT_EQ(pfDevIoctl(fd, kCommand, block.data()), 0);
        // The ioctl returns 0 even when the command fails; the command's own outcome is the signed
        // word at 4.
        return {pfLoadI32(block.data() + 4), pfLoadI32(block.data() + replyAt)};
    }
    int32_t createBridge() { return run(7).second; }
    int32_t openIpLine() { return run(19, {}, 72).second; }
    int32_t bridgeOf(int32_t line)
    {
        // Code 3 answers the line's bridge at 12; a nonzero result, as for a line in no bridge,
        // becomes -1.
        const auto [result, bridge] = run(3, {{8, static_cast<uint32_t>(line)}}, 12);
        return result == 0 ? bridge : -1;
    }

    int fd = -1;
};

TEST_F(SimulatedMmp, IdsAreDistinctAndComeBackOnlyOnceFreed)
{
    std::set<int32_t> bridges;
    // 64 creations give 64 distinct non-negative ids and fill the table: the 65th fails and is the
    // single refusal counted below.
    for (int i = 0; i < 64; ++i) {
        bridges.insert(createBridge());
    }
    EXPECT_EQ(bridges.size(), 64u);
    EXPECT_GE(*bridges.begin(), 0);
    EXPECT_EQ(run(7).first, -1) << "every bridge is in use";
    const int32_t freed = *bridges.begin();
    EXPECT_EQ(run(4, {{8, static_cast<uint32_t>(freed)}}).first, 0);
    // With one id freed it is the only free one, so the next bridge gets it.
    EXPECT_EQ(createBridge(), freed) << "the only free id";

    // IP and playback lines: above the phone lines, apart from the bridges,
    // never one that is open.
    const int32_t first = openIpLine();
    // Code 20 with 1 at offset 8 opens another line, whose id comes back at 16.
    const int32_t second = run(20, {{8, 1}}, 16).second;
    // Ids 0 and 1 are the phone lines, so opened lines start at 2.
    EXPECT_GE(first, 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(bridges.count(first) + bridges.count(second), 0u);
    EXPECT_EQ(run(16, {{8, static_cast<uint32_t>(first)}}).first, 0);
    const int32_t third = openIpLine();
    EXPECT_NE(third, second);
    // Closing first and opening again does not hand first back at once.
    EXPECT_NE(third, first) << "a freed id waits for the others first";
    EXPECT_EQ(pfSimMmpState().refused.size(), 1u) << "only the full bridge table";

    // The bridge list answers the bridges alive.
    pfSimMmpResetState();
    const int32_t a = createBridge();
    const int32_t b = createBridge();
    run(4, {{8, static_cast<uint32_t>(a)}});
    // Code 34 with 64 at offset 264 lists live bridges; with a destroyed, the first id at 8 is b
    // and the word at 264 comes back as 1.
    const auto [result, listed] = run(34, {{264, 64}});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(listed, b);
    EXPECT_EQ(run(34, {{264, 64}}, 264).second, 1);
}

TEST_F(SimulatedMmp, LinesJoinBridgesAndIpLinesKeepWhatTheyWereTold)
{
    ASSERT_EQ(run(8, {{8, 0}}).first, 0);
    const int32_t bridge = createBridge();
    // An IP line from 192.0.2.1:6000 to [2001:db8::5]:7000 that only sends.
    std::vector<std::pair<size_t, uint32_t>> words = {{8 + 24, 6000}, {8 + 28, 1}, {8 + 52, 7000}, {8 + 56, 1}, {68, 1}};
    in_addr local{};
    inet_pton(AF_INET, "192.0.2.1", &local);
    words.push_back({8 + 4, local.s_addr});
    in6_addr remote{};
    inet_pton(AF_INET6, "2001:db8::5", &remote);
    for (size_t i = 0; i < 4; ++i) {
        words.push_back({8 + 36 + 4 * i, pfLoadU32(remote.s6_addr + 4 * i)});
    }
    const int32_t ip = run(19, words, 72).second;
    // A new IP line is in no bridge, so bridgeOf gives -1.
    EXPECT_EQ(bridgeOf(ip), -1);
    EXPECT_EQ(run(6, {{8, static_cast<uint32_t>(bridge)}, {12, 0}}).first, 0);
    EXPECT_EQ(run(6, {{8, static_cast<uint32_t>(bridge)}, {12, static_cast<uint32_t>(ip)}}).first, 0);
    EXPECT_EQ(bridgeOf(0), bridge);
    EXPECT_EQ(bridgeOf(ip), bridge);
    // Voice mode: codec 4, send 18, receive 96, 30 ms.
    EXPECT_EQ(run(21, {{8, static_cast<uint32_t>(ip)}, {12, 4}, {16, 18}, {20, 30}, {28, 96}, {260, 1}}).first, 0);
    // RFC 2833 events received at 97, sent at 98.
    EXPECT_EQ(run(25, {{8, static_cast<uint32_t>(ip)}, {16, 97 | 98 << 8}}).first, 0);

    // The IPv6 remote prints in brackets before its port, and the words of codes 21 and 25 land in
    // codec, the payload types and ptime.
    PfSimMmpState state = pfSimMmpState();
    EXPECT_EQ(state.bridges.at(bridge), (std::vector<int32_t>{0, ip}));
    const PfSimMmpLine& line = state.lines.at(ip);
    EXPECT_EQ(line.kind, "ip");
    EXPECT_EQ(line.local, "192.0.2.1:6000");
    EXPECT_EQ(line.remote, "[2001:db8::5]:7000");
    EXPECT_EQ(line.mode, "voip");
    EXPECT_EQ(line.codec, 4);
    EXPECT_EQ(line.txPt, 18);
    EXPECT_EQ(line.rxPt, 96);
    EXPECT_EQ(line.ptime, 30);
    EXPECT_EQ(line.direction, 1);
    EXPECT_EQ(line.eventRxPt, 97);
    EXPECT_EQ(line.eventTxPt, 98);
    EXPECT_EQ(state.lines.at(0).kind, "phone");
    EXPECT_TRUE(state.refused.empty()) << "a line in no bridge is an answer, not a refusal";

    // Leaving, closing and destroying take the lines out again.
    EXPECT_EQ(run(5, {{8, static_cast<uint32_t>(bridge)}, {12, static_cast<uint32_t>(ip)}}).first, 0);
    EXPECT_EQ(bridgeOf(ip), -1);
    EXPECT_EQ(run(16, {{8, static_cast<uint32_t>(ip)}}).first, 0);
    EXPECT_EQ(run(4, {{8, static_cast<uint32_t>(bridge)}}).first, 0);
    EXPECT_EQ(bridgeOf(0), -1);
    state = pfSimMmpState();
    EXPECT_TRUE(state.bridges.empty());
    EXPECT_EQ(state.lines.size(), 1u) << "the phone line stays open";
    EXPECT_TRUE(state.refused.empty());
}

TEST_F(SimulatedMmp, CommandsNamingWhatDoesNotExistAreRefused)
{
    // Sets up two bridges, an IP line in the first, a closed line and a destroyed bridge, so each
    // case below names something absent or held elsewhere.
    const int32_t bridge = createBridge();
    const int32_t other = createBridge();
    const int32_t ip = openIpLine();
    run(6, {{8, static_cast<uint32_t>(bridge)}, {12, static_cast<uint32_t>(ip)}});
    const int32_t closed = openIpLine();
    run(16, {{8, static_cast<uint32_t>(closed)}});
    const int32_t gone = createBridge();
    run(4, {{8, static_cast<uint32_t>(gone)}});
    const PfSimMmpState before = pfSimMmpState();
    ASSERT_TRUE(before.refused.empty());

    const auto u = [](int32_t id) { return static_cast<uint32_t>(id); };
    const struct {
        const char* what;
        uint32_t code;
        std::vector<std::pair<size_t, uint32_t>> words;
    } cases[] = {
        {"destroy a destroyed bridge", 4, {{8, u(gone)}}},
        {"join an unknown bridge", 6, {{8, u(gone)}, {12, u(ip)}}},
        {"join a closed line", 6, {{8, u(bridge)}, {12, u(closed)}}},
        {"join a line held by another bridge", 6, {{8, u(other)}, {12, u(ip)}}},
        {"leave a bridge the line is not in", 5, {{8, u(other)}, {12, u(ip)}}},
        {"close a closed line", 16, {{8, u(closed)}}},
        {"close a bridge id", 16, {{8, u(bridge)}}},
        {"ask the bridge of a closed line", 3, {{8, u(closed)}}},
        {"open a line that is no phone line", 8, {{8, u(ip)}}},
        {"a tone on no line", 12, {{8, 0xFFFFFFFFu}}},
        {"a mode on a closed line", 21, {{8, u(closed)}}},
    };
    size_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each refusal gives a nonzero result and adds one record with its command code, leaving
        // bridges and the line count as before.
        EXPECT_NE(run(c.code, c.words).first, 0);
        const PfSimMmpState state = pfSimMmpState();
        ASSERT_EQ(state.refused.size(), ++refused);
        EXPECT_EQ(state.refused.back().code, c.code);
        EXPECT_EQ(state.bridges, before.bridges);
        EXPECT_EQ(state.lines.size(), before.lines.size());
    }
    pfSimMmpResetState();
    const PfSimMmpState reset = pfSimMmpState();
    EXPECT_TRUE(reset.bridges.empty() && reset.lines.empty() && reset.refused.empty());
}

TEST_F(SimulatedMmp, ResultsAndRepliesATestSetsStandOverTheDevice)
{
    // A failed command changes nothing.
    pfSimMmpSetResult(7, 5);
    // Result 5 answers in the device's place, so no bridge is created.
    EXPECT_EQ(run(7).first, 5);
    EXPECT_TRUE(pfSimMmpState().bridges.empty());
    // A creating command's reply names the id held.
    pfSimMmpSetResult(7, 0);
    // Replies force the ids, 9 at offset 8 for the bridge and 40 at 72 for the IP line, and the
    // state tracks those ids, so joining 40 into 9 is accepted.
    pfSimMmpSetReply(7, 8, {9, 0, 0, 0});
    pfSimMmpSetReply(19, 72, {40, 0, 0, 0});
    EXPECT_EQ(run(7), std::make_pair(0, 9));
    EXPECT_EQ(openIpLine(), 40);
    EXPECT_EQ(run(6, {{8, 9}, {12, 40}}).first, 0);
    EXPECT_EQ(pfSimMmpState().bridges.at(9), (std::vector<int32_t>{40}));
    EXPECT_TRUE(pfSimMmpState().refused.empty());
    // A result set for two commands answers those two, the device the next.
    pfSimMmpSetResult(16, -1, 2);
    EXPECT_EQ(run(16, {{8, 40}}).first, -1);
    EXPECT_EQ(run(16, {{8, 40}}).first, -1);
    EXPECT_EQ(pfSimMmpState().lines.count(40), 1u);
    EXPECT_EQ(run(16, {{8, 40}}).first, 0);
    EXPECT_EQ(pfSimMmpState().lines.count(40), 0u);
}

// The simulator installed afresh answers as the device, whatever a test
// before it asked to fail: a result set, an ioctl failure, the Nth command.
TEST_F(SimulatedMmp, AFreshInstallForgetsEveryFailureAsked)
{
    // Each pass arms one kind of failure for code 7 or the first command, then reinstalls; the
    // create succeeds and exactly one bridge exists, so installing also clears the bridge from the
    // pass before.
    for (int asked = 0; asked < 3; ++asked) {
        SCOPED_TRACE(asked);
        if (asked == 0)
            pfSimMmpSetResult(7, -1);
        else if (asked == 1)
            pfSimMmpFailIoctl(7);
        else
            pfSimMmpFailNth(1);
        pfDevSimInstall();
        EXPECT_EQ(run(7).first, 0);
        EXPECT_EQ(pfSimMmpState().bridges.size(), 1u);
    }
}

} // namespace
