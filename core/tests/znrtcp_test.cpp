/*
 * Tests an RTCP session end to end. The tests cover construction checks, RTP sequence validation,
 * and loss and jitter in report blocks. They also cover the compound reports the session builds
 * (RR or SR, then SDES CNAME, then a BYE after a collision) and its parsing of SR, RR, SDES and
 * BYE, including malformed input. Round-trip delay, the NTP clock, and the UDP socket and timer
 * path that carry reports are checked too. Packet writes big-endian words and be32 reads them
 * back. The fixture opens one session per test, and addMember creates members by feeding the
 * session an empty RR.
 */
#include "core/rtp/znrtcp.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/zntimermgr.h"
#include "core/rtp/znrtcpstats.h"

namespace {

constexpr uint32_t kLoopbackHost = 0x7F000001;
constexpr uint32_t kOwnSsrc = 0x11223344;
// Only a guard against a hang: the waits end as soon as the event happens.
constexpr auto kHangGuard = std::chrono::seconds(30);

// htonl turns the loopback address into network byte order, the form the socket and remote-address
// calls here are given.
uint32_t loopbackNet()
{
    return htonl(INADDR_LOOPBACK);
}

// Compound packets written by the test itself, word by word in network order.
class Packet {
public:
    // Appends the most significant byte first, so 0x11223344 becomes 11 22 33 44.
    Packet& word(uint32_t w)
    {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<uint8_t>(w >> shift));
        }
        return *this;
    }
    // Sets the top bit (version 2, no padding), puts the count in bits 24–28 and the type in bits
    // 16–23, and puts the length, counted in words after the header, in the low 16 bits. header(1,
    // type, 1) thus gives 0x81TT0001, where TT is the type.
    Packet& header(uint32_t count, uint32_t type, uint32_t lengthWords)
    {
        return word(0x80000000u | count << 24 | type << 16 | lengthWords);
    }
    Packet& byte(uint8_t b)
    {
        bytes_.push_back(b);
        return *this;
    }
    Packet& text(const std::string& t)
    {
        bytes_.insert(bytes_.end(), t.begin(), t.end());
        return *this;
    }
    const uint8_t* data() const { return bytes_.data(); }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads four bytes as one big-endian word, the inverse of Packet::word.
uint32_t be32(const uint8_t* at)
{
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

ZnNtpTime ntpAt(uint32_t seconds, uint32_t fraction)
{
    return ZnNtpTime{seconds, fraction};
}

// An RR from ssrc with no report blocks.
Packet emptyReceiverReport(uint32_t ssrc)
{
    return Packet().header(0, ZN_RTCP_TYPE_RR, 1).word(ssrc);
}

class RtcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(znRtcpInitEx(kLoopbackHost), 0);
        session_ = znRtcpSessionOpen(kOwnSsrc, 0, "me@127.0.0.1");
        ASSERT_NE(session_, nullptr);
    }
    void TearDown() override
    {
        znRtcpSessionClose(session_);
        znRtcpEnd();
    }
    // Makes ssrc a member and feeds it packets with the given numbers.
    void addMember(uint32_t ssrc, std::initializer_list<uint32_t> sequences = {})
    {
        const Packet rr = emptyReceiverReport(ssrc);
        const ZnNtpTime now = ntpAt(1000, 0);
        ASSERT_EQ(znRtcpSessionProcess(session_, rr.data(), rr.size(), &now), 0);
        for (uint32_t s : sequences) {
            // Sequence numbers go in with zero timestamps; an RTP packet from an SSRC that is not
            // yet a member creates none, which is why the RR comes first.
            znRtcpRtpPacketReceived(session_, ssrc, 0, 0, s);
        }
    }
    std::vector<uint8_t> report(const ZnNtpTime& now)
    {
        std::vector<uint8_t> buffer(ZN_RTCP_DATAGRAM_SIZE);
        // The buffer starts at the largest datagram size and is cut to the byte count the build
        // returns.
        buffer.resize(znRtcpSessionBuildReport(session_, buffer.data(), ZN_RTCP_DATAGRAM_SIZE, &now));
        return buffer;
    }
    // The member callback is a lambda without captures, converted to a plain function pointer. It
    // therefore collects SSRCs into the function-local static returned by seen(), and members
    // returns a copy of it.
    static std::vector<uint32_t> members(ZnRtcpSession* s)
    {
        seen().clear();
        znRtcpSessionForEachMember(s, [](ZnRtcpSession*, uint32_t ssrc) {
            seen().push_back(ssrc);
            return 0;
        });
        return seen();
    }
    static std::vector<uint32_t>& seen()
    {
        static std::vector<uint32_t> v;
        return v;
    }

    ZnRtcpSession* session_ = nullptr;
};

TEST_F(RtcpTest, ConstructionRefusesBadCnamesAndShortMemory)
{
    // A static buffer aligned like ZnRtcpSession and exactly its size, for construction in caller
    // memory.
    alignas(ZnRtcpSession) static uint8_t memory[sizeof(ZnRtcpSession)];
    const std::string longest(ZN_RTCP_CNAME_MAX, 'c');
    // Each of these gives null: a null CNAME, a CNAME one character over ZN_RTCP_CNAME_MAX, a
    // buffer one byte short, and a buffer misaligned by one byte.
    EXPECT_EQ(znRtcpSessionConstruct(1, 0, nullptr, memory, sizeof memory), nullptr);
    EXPECT_EQ(znRtcpSessionConstruct(1, 0, (longest + "c").c_str(), memory, sizeof memory), nullptr);
    EXPECT_EQ(znRtcpSessionConstruct(1, 0, "x", memory, sizeof memory - 1), nullptr);
    EXPECT_EQ(znRtcpSessionConstruct(1, 0, "x", memory + 1, sizeof memory - 1), nullptr);
    EXPECT_EQ(znRtcpGetSessionSize(), sizeof(ZnRtcpSession));

    // A CNAME of exactly the maximum length is accepted. The session is built in the given memory,
    // so allocated is 0, while znRtcpSessionOpen gives 1.
    ZnRtcpSession* s = znRtcpSessionConstruct(1, 0, longest.c_str(), memory, sizeof memory);
    ASSERT_EQ(static_cast<void*>(s), static_cast<void*>(memory));
    EXPECT_EQ(s->allocated, 0u);
    EXPECT_NE(znRtcpSessionGetPort(s), 0);
    ZnRtcpSourceInfo info;
    ASSERT_EQ(znRtcpSessionGetSourceInfo(s, 1, &info), 0);
    EXPECT_EQ(std::string(info.cname), longest);
    EXPECT_EQ(znRtcpSessionClose(s), 0);
}

TEST(RtcpMember, SequenceValidation)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> sequences;
        uint32_t received;
        uint32_t probation;
        uint32_t highest;
        uint32_t cycles;
    };
    // Only a first number of 1 ends probation at once; another needs one in-order successor, and a
    // gap during probation starts it again. A jump of 3000 is dropped but 2999 is taken; repeating
    // a dropped jump in order restarts the count at 1. In the wrap case all 36 numbers are
    // accepted, since each step is under 3000, and 65535 followed by 4 adds 65536 to cycles.
    const Case cases[] = {
        {"sequence 1 ends probation at once", {1}, 1, 0, 1, 0},
        {"another first number needs one more", {7}, 0, 1, 7, 0},
        {"then the next in order ends it", {7, 8}, 1, 0, 8, 0},
        {"out of order in probation starts again", {7, 9}, 0, 1, 9, 0},
        {"in-order packets count", {1, 2, 3, 5}, 4, 0, 5, 0},
        {"a jump of 3000 is dropped", {1, 2, 3002}, 2, 0, 2, 0},
        {"a jump of 2999 is taken", {1, 2, 3001}, 3, 0, 3001, 0},
        {"the jump repeated in order is a restart", {1, 2, 5000, 5001}, 1, 0, 5001, 0},
        {"a duplicate counts without moving on", {1, 2, 2}, 3, 0, 2, 0},
        {"a wrap adds a cycle", {1, 2, 2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000, 18000, 20000, 22000,
                                 24000, 26000, 28000, 30000, 32000, 34000, 36000, 38000, 40000, 42000, 44000,
                                 46000, 48000, 50000, 52000, 54000, 56000, 58000, 60000, 62000, 64000, 65535, 4},
         36, 0, 4, 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZnRtcpMember m;
        znRtcpMemberConstruct(&m, 42);
        for (uint32_t s : c.sequences) {
            znRtcpMemberUpdate(&m, s, 0, 0);
        }
        EXPECT_EQ(m.sequence.received, c.received);
        EXPECT_EQ(m.sequence.probation, c.probation);
        EXPECT_EQ(m.sequence.highest, c.highest);
        EXPECT_EQ(m.sequence.cycles, c.cycles);
    }
}

TEST(RtcpMember, ListElementsAreEqualOnlyToThemselves)
{
    ZnRtcpMember m;
    znRtcpMemberConstruct(&m, 42);
    // Both lists hold m pushed at the front, and equality holds only for the same list object. As
    // the test's own comment puts it, removing by &m finds nothing, while removing the stored
    // element's own address does.
    _ZnListZnRtcpMember a;
    _ZnListZnRtcpMember b;
    _ZnListZnRtcpMemberConstruct(&a, &znDefaultAlloc);
    _ZnListZnRtcpMemberConstruct(&b, &znDefaultAlloc);
    _ZnListZnRtcpMemberPushFront(&a, &m);
    _ZnListZnRtcpMemberPushFront(&b, &m);
    EXPECT_EQ(_ZnListZnRtcpMemberEqual(&a, &a), 1);
    EXPECT_EQ(_ZnListZnRtcpMemberEqual(&a, &b), 0);
    // Removing by a copy's value finds nothing; by the element itself, it goes.
    _ZnListZnRtcpMemberRemove(&a, &m);
    EXPECT_EQ(_ZnListZnRtcpMemberSize(&a), 1u);
    _ZnListZnRtcpMemberRemove(&a, &a.first->element);
    EXPECT_EQ(_ZnListZnRtcpMemberSize(&a), 0u);
    _ZnListZnRtcpMemberDestruct(&b);
}

TEST(RtcpMember, ReportBlockCountsLossAndJitter)
{
    ZnRtcpMember m;
    znRtcpMemberConstruct(&m, 42);
    znRtcpMemberUpdate(&m, 1, 0, 0);
    // Transit -1000, then -1010: D is 1000, then 10.
    znRtcpMemberUpdate(&m, 2, 160, 1160);
    znRtcpMemberUpdate(&m, 3, 320, 1330);
    // 4 is lost: 11 packets expected by 11, 10 arrive.
    for (uint32_t s = 5; s <= 10; ++s) {
        znRtcpMemberUpdate(&m, s, 0, 0);
    }
    m.sequence.jitter = 0;
    znRtcpMemberUpdate(&m, 11, 480, 1480);
    // jitter = 0 + |-1000 - 0| - (0 + 8) / 16 = 1000 scaled, 62 reported.
    const ZnRtcpReportBlock* b = znRtcpMemberMakeReportBlock(&m, 0x12345678);
    EXPECT_EQ(b->ssrc, 42u);
    EXPECT_EQ(b->extendedHighest, 11u);
    // Expected is 11 − 1 + 1 = 11 and received is 10, so one is lost. The fraction is 1 * 256 / 11
    // = 23 in the top byte, and the cumulative count of 1 sits in the low 24 bits.
    EXPECT_EQ(b->lost >> 24, 1u * 256 / 11);
    EXPECT_EQ(b->lost & 0xFFFFFF, 1u);
    EXPECT_EQ(b->jitter, 1000u / 16);
    // No SR has come from this member, so the delay since the last SR stays 0.
    EXPECT_EQ(b->dlsr, 0u);
    // The next interval lost nothing; the cumulative count stays.
    znRtcpMemberUpdate(&m, 12, 0, 0);
    b = znRtcpMemberMakeReportBlock(&m, 0x12345678);
    EXPECT_EQ(b->lost, 1u);

    // Duplicates make the loss negative: the field keeps its fraction clean.
    znRtcpMemberUpdate(&m, 12, 0, 0);
    znRtcpMemberUpdate(&m, 12, 0, 0);
    b = znRtcpMemberMakeReportBlock(&m, 0x12345678);
    EXPECT_EQ(b->lost, 0xFFFFFFu);
}

TEST(RtcpMember, JitterFollowsTransitChanges)
{
    ZnRtcpMember m;
    znRtcpMemberConstruct(&m, 42);
    znRtcpMemberUpdate(&m, 1, 0, 0);
    znRtcpMemberUpdate(&m, 2, 160, 1160);
    EXPECT_EQ(m.sequence.jitter, 1000u);
    znRtcpMemberUpdate(&m, 3, 320, 1330);
    // Jitter is kept scaled by 16: 1000 + |−1010 − (−1000)| − (1000 + 8) / 16 = 1000 + 10 − 63 =
    // 947.
    EXPECT_EQ(m.sequence.jitter, 1000u + 10 - 63);
}

TEST_F(RtcpTest, ReportIsReceiverReportUntilRtpIsSent)
{
    const ZnNtpTime now = ntpAt(5000, 0);
    std::vector<uint8_t> r = report(now);
    const uint32_t cname = static_cast<uint32_t>(std::strlen("me@127.0.0.1"));
    // The CNAME item is type and length bytes plus text plus at least one zero byte, padded to a
    // word: for 12 characters, (12 + 2 + 4) / 4 * 4 = 16.
    const uint32_t item = (cname + 2 + 4) / 4 * 4;
    ASSERT_EQ(r.size(), 8 + 8 + item);
    EXPECT_EQ(be32(r.data()), 0x80000000u | ZN_RTCP_TYPE_RR << 16 | 1u);
    EXPECT_EQ(be32(r.data() + 4), kOwnSsrc);
    EXPECT_EQ(be32(r.data() + 8), 0x81000000u | ZN_RTCP_TYPE_SDES << 16 | ((8 + item) / 4 - 1));
    EXPECT_EQ(be32(r.data() + 12), kOwnSsrc);
    EXPECT_EQ(r[16], ZN_RTCP_SDES_CNAME);
    EXPECT_EQ(r[17], cname);
    EXPECT_EQ(std::string(r.begin() + 18, r.begin() + 18 + cname), "me@127.0.0.1");
    EXPECT_EQ(r.back(), 0);

    // Two sent packets turn the next report into an SR. Its 28 bytes are header, SSRC, NTP time,
    // RTP timestamp, packet count and octet count. At offsets 16, 20 and 24 come the last
    // timestamp 8160, 2 packets and 160 + 100 = 260 octets.
    EXPECT_EQ(znRtcpRtpPacketSent(session_, 160, 8000), 0);
    EXPECT_EQ(znRtcpRtpPacketSent(session_, 100, 8160), 0);
    r = report(now);
    ASSERT_EQ(r.size(), 28 + 8 + item);
    EXPECT_EQ(be32(r.data()), 0x80000000u | ZN_RTCP_TYPE_SR << 16 | 6u);
    EXPECT_NE(be32(r.data() + 8), 0u); // NTP seconds
    EXPECT_EQ(be32(r.data() + 16), 8160u);
    EXPECT_EQ(be32(r.data() + 20), 2u);
    EXPECT_EQ(be32(r.data() + 24), 260u);
    // The flag is spent: the next report is an RR again.
    EXPECT_EQ(report(now).size(), 8 + 8 + item);
    // 27 bytes cannot hold even the 32-byte RR and SDES report, so the build writes nothing and
    // returns 0.
    EXPECT_EQ(znRtcpSessionBuildReport(session_, r.data(), 27, &now), 0u);
}

// Forty members with one packet each. The first report carries 31 blocks, the most a 5-bit count
// allows, with length (8 + 31 * 24) / 4 − 1, starting with the newest member, 139. The next report
// carries the other 9, starting at 108. The third carries none.
TEST_F(RtcpTest, ReportCarriesAtMost31Blocks)
{
    for (uint32_t i = 0; i < 40; ++i) {
        addMember(100 + i, {1});
    }
    const ZnNtpTime now = ntpAt(5000, 0);
    std::vector<uint8_t> r = report(now);
    EXPECT_EQ(be32(r.data()) >> 24 & 0x1F, 31u);
    EXPECT_EQ(be32(r.data()) & 0xFFFF, (8u + 31 * 24) / 4 - 1);
    // The newest member comes first.
    EXPECT_EQ(be32(r.data() + 8), 139u);
    r = report(now);
    EXPECT_EQ(be32(r.data()) >> 24 & 0x1F, 9u);
    EXPECT_EQ(be32(r.data() + 8), 108u);
    r = report(now);
    EXPECT_EQ(be32(r.data()) >> 24 & 0x1F, 0u);
}

TEST_F(RtcpTest, RoundTripFromReceiverReport)
{
    ASSERT_EQ(znRtcpRtpPacketSent(session_, 160, 0), 0);
    ZnRtcpSourceInfo self;
    ASSERT_EQ(znRtcpSessionGetSourceInfo(session_, kOwnSsrc, &self), 0);
    EXPECT_EQ(self.self, 1u);
    EXPECT_EQ(self.valid, 1u);
    const ZnNtpTime t = ntpAt(self.senderInfo.ntpSeconds, self.senderInfo.ntpFraction);
    // The middle 32 bits of the NTP time of the session's own SR; a peer echoes this as LSR.
    const uint32_t lsr = znRtcpNtpMiddle(&t);
    EXPECT_EQ(znRtcpSessionGetAverageDelay(session_), 0u);

    // LSR = T, DLSR = 0.25 s, arriving at T + 0.5 s.
    const Packet rr = Packet()
                          .header(1, ZN_RTCP_TYPE_RR, 7)
                          .word(77)
                          .word(kOwnSsrc)
                          .word(0x05000003)
                          .word(1234)
                          .word(9)
                          .word(lsr)
                          .word(0x4000);
    // Adding 0x80000000 to the fraction adds half a second. The seconds carry when the fraction
    // already has its top bit set.
    const ZnNtpTime later = ntpAt(t.seconds + (t.fraction >= 0x80000000u ? 1 : 0), t.fraction + 0x80000000u);
    ASSERT_EQ(znRtcpSessionProcess(session_, rr.data(), rr.size(), &later), 0);
    // Round trip = arrival − LSR − DLSR = 0.5 − 0.25 = 0.25 s; the expected 125 is half of 250 ms.
    EXPECT_EQ(znRtcpSessionGetAverageDelay(session_), 125u);

    ZnRtcpSourceInfo member;
    ASSERT_EQ(znRtcpSessionGetSourceInfo(session_, 77, &member), 0);
    EXPECT_EQ(member.self, 0u);
    EXPECT_EQ(member.valid, 1u);
    EXPECT_EQ(member.fromSource.valid, 1u);
    EXPECT_EQ(member.fromSource.fractionLost, 5u);
    EXPECT_EQ(member.fromSource.cumulativeLost, 3u);
    EXPECT_EQ(member.fromSource.extendedHighest, 1234u);
    EXPECT_EQ(member.fromSource.jitter, 9u);
    EXPECT_EQ(member.fromSource.lsr, lsr);
    EXPECT_EQ(member.fromSource.dlsr, 0x4000u);

    // A peer without an SR of ours reports LSR 0: no round trip in that.
    const Packet noSr =
        Packet().header(1, ZN_RTCP_TYPE_RR, 7).word(78).word(kOwnSsrc).word(0).word(0).word(0).word(0).word(0);
    ASSERT_EQ(znRtcpSessionProcess(session_, noSr.data(), noSr.size(), &later), 0);
    EXPECT_EQ(znRtcpSessionGetAverageDelay(session_), 125u);
    EXPECT_EQ(znRtcpSessionGetSourceInfo(session_, 79, &member), ZN_RTCP_ERR_NO_SOURCE);
}

TEST_F(RtcpTest, SenderReportSetsLsrAndDelaySinceIt)
{
    // SR from 55, NTP seconds 0xAABB1234 and fraction 0x56780000. Its middle bits give LSR
    // 0x12345678, the low 16 bits of the seconds followed by the high 16 bits of the fraction.
    const Packet sr = Packet()
                          .header(0, ZN_RTCP_TYPE_SR, 6)
                          .word(55)
                          .word(0xAABB1234)
                          .word(0x56780000)
                          .word(320)
                          .word(4)
                          .word(640);
    const ZnNtpTime arrival = ntpAt(0x00000100, 0);
    ASSERT_EQ(znRtcpSessionProcess(session_, sr.data(), sr.size(), &arrival), 0);
    znRtcpRtpPacketReceived(session_, 55, 0, 0, 1);
    ZnRtcpSourceInfo info;
    ASSERT_EQ(znRtcpSessionGetSourceInfo(session_, 55, &info), 0);
    EXPECT_EQ(info.senderInfo.ntpSeconds, 0xAABB1234u);
    EXPECT_EQ(info.senderInfo.rtpTimestamp, 320u);
    EXPECT_EQ(info.senderInfo.packetCount, 4u);
    EXPECT_EQ(info.senderInfo.octetCount, 640u);
    EXPECT_EQ(info.toSource.lsr, 0x12345678u);

    // Reported 1.5 s after the SR came.
    const std::vector<uint8_t> r = report(ntpAt(0x00000101, 0x80000000));
    ASSERT_EQ(be32(r.data()) >> 24 & 0x1F, 1u);
    EXPECT_EQ(be32(r.data() + 8), 55u);
    EXPECT_EQ(be32(r.data() + 24), 0x12345678u);
    EXPECT_EQ(be32(r.data() + 28), 0x00018000u);
}

TEST_F(RtcpTest, ByeKeepsTheMemberAsLeft)
{
    addMember(60, {1});
    addMember(61, {1});
    // The walk lists members newest first.
    EXPECT_EQ(members(session_), (std::vector<uint32_t>{61, 60}));
    const Packet bye = Packet().header(1, ZN_RTCP_TYPE_BYE, 1).word(60);
    const ZnNtpTime now = ntpAt(1000, 0);
    ASSERT_EQ(znRtcpSessionProcess(session_, bye.data(), bye.size(), &now), 0);
    EXPECT_EQ(members(session_), (std::vector<uint32_t>{61}));
    ZnRtcpSourceInfo info;
    EXPECT_EQ(znRtcpSessionGetSourceInfo(session_, 60, &info), ZN_RTCP_ERR_NO_SOURCE);
    ASSERT_EQ(znRtcpSessionGetSourceInfo(session_, 0, &info), 0);
    EXPECT_EQ(info.valid, 0u);
    // The walk stops when the function asks.
    EXPECT_EQ(znRtcpSessionForEachMember(session_, [](ZnRtcpSession*, uint32_t) { return 1; }), 0);
}

TEST_F(RtcpTest, SdesCnameReachesTheMember)
{
    addMember(70);
    const std::string name(250, 'n');
    Packet sdes;
    // The chunk is SSRC (4) + type and length (2) + 250 characters + four zero bytes = 260 bytes.
    // With the header that is 264 bytes, length 264 / 4 − 1 = 65.
    sdes.header(1, ZN_RTCP_TYPE_SDES, (8 + 256) / 4 - 1).word(70).byte(1).byte(250).text(name);
    for (int i = 0; i < 4; ++i) {
        sdes.byte(0);
    }
    const ZnNtpTime now = ntpAt(1000, 0);
    ASSERT_EQ(znRtcpSessionProcess(session_, sdes.data(), sdes.size(), &now), 0);
    ZnRtcpSourceInfo info;
    ASSERT_EQ(znRtcpSessionGetSourceInfo(session_, 70, &info), 0);
    EXPECT_EQ(std::string(info.cname), name);
}

TEST_F(RtcpTest, CnameOf250CharactersMakesA256ByteItem)
{
    alignas(ZnRtcpSession) static uint8_t memory[sizeof(ZnRtcpSession)];
    const std::string name(250, 'n');
    ZnRtcpSession* s = znRtcpSessionConstruct(9, 0, name.c_str(), memory, sizeof memory);
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> r(ZN_RTCP_DATAGRAM_SIZE);
    const ZnNtpTime now = ntpAt(1000, 0);
    r.resize(znRtcpSessionBuildReport(s, r.data(), ZN_RTCP_DATAGRAM_SIZE, &now));
    // Item size (250 + 2 + 4) / 4 * 4 = 256, so the report is 8 for the RR, plus 8 for SDES header
    // and SSRC, plus 256. The item ends in four zero bytes.
    ASSERT_EQ(r.size(), 8u + 8 + 256);
    EXPECT_EQ(be32(r.data() + 8) & 0xFFFF, (8u + 256) / 4 - 1);
    EXPECT_EQ(r[16 + 1], 250);
    EXPECT_EQ(std::vector<uint8_t>(r.end() - 4, r.end()), std::vector<uint8_t>(4, 0));
    znRtcpSessionClose(s);
}

TEST_F(RtcpTest, MalformedCompoundPackets)
{
    struct Case {
        const char* name;
        Packet packet;
        uint32_t memberAfter; // a member the packets before the fault made, or 0
    };
    // Every case must be refused as malformed. A member made by a complete packet before the fault
    // stays: 81 in the first case and 82 in the second. In the other cases the fault is in the
    // first packet, and no member appears even where its SSRC word is present.
    const Case cases[] = {
        {"length beyond the datagram after a good RR",
         Packet().header(0, ZN_RTCP_TYPE_RR, 1).word(81).header(1, ZN_RTCP_TYPE_SDES, 9).word(81), 81},
        {"a stray half header", Packet().header(0, ZN_RTCP_TYPE_RR, 1).word(82).byte(0x80).byte(0xC9), 82},
        {"more report blocks than the body holds", Packet().header(2, ZN_RTCP_TYPE_RR, 7).word(83).word(0).word(0)
                                                        .word(0).word(0).word(0).word(0), 0},
        {"an SR too short for its sender info", Packet().header(0, ZN_RTCP_TYPE_SR, 2).word(84).word(0), 0},
        {"an RR without its SSRC", Packet().header(0, ZN_RTCP_TYPE_RR, 0), 0},
        {"an SDES item longer than its packet", Packet().header(1, ZN_RTCP_TYPE_SDES, 2).word(85).byte(1).byte(40)
                                                    .byte('a').byte(0), 0},
        {"more BYE sources than words", Packet().header(3, ZN_RTCP_TYPE_BYE, 1).word(86), 0},
    };
    const ZnNtpTime now = ntpAt(1000, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(znRtcpSessionProcess(session_, c.packet.data(), c.packet.size(), &now), ZN_RTCP_ERR_MALFORMED);
        if (c.memberAfter != 0) {
            ZnRtcpSourceInfo info;
            EXPECT_EQ(znRtcpSessionGetSourceInfo(session_, c.memberAfter, &info), 0);
        }
    }
    // Only the members from the good leading RRs remain, newest first.
    EXPECT_EQ(members(session_), (std::vector<uint32_t>{82, 81}));
    // Unknown packet types are stepped over.
    const Packet app = Packet().header(0, 204, 2).word(87).word(0).header(0, ZN_RTCP_TYPE_RR, 1).word(88);
    EXPECT_EQ(znRtcpSessionProcess(session_, app.data(), app.size(), &now), 0);
    EXPECT_EQ(members(session_), (std::vector<uint32_t>{88, 82, 81}));
}

TEST_F(RtcpTest, CollisionSendsOneBye)
{
    // An RTP packet carrying the session's own SSRC is a collision, and sending is refused from
    // then on.
    EXPECT_EQ(znRtcpRtpPacketReceived(session_, kOwnSsrc, 0, 0, 1), ZN_RTCP_ERR_COLLISION);
    EXPECT_EQ(znRtcpRtpPacketSent(session_, 10, 0), ZN_RTCP_ERR_COLLISION);
    const ZnNtpTime now = ntpAt(1000, 0);
    std::vector<uint8_t> r = report(now);
    ASSERT_GE(r.size(), 8u);
    EXPECT_EQ(be32(r.data() + r.size() - 8), 0x81000000u | ZN_RTCP_TYPE_BYE << 16 | 1u);
    EXPECT_EQ(be32(r.data() + r.size() - 4), kOwnSsrc);
    const size_t withBye = r.size();
    r = report(now);
    // The first report ended with a BYE (8 bytes) for the old SSRC and was an SR (20 bytes longer
    // than an RR). The second has neither.
    EXPECT_EQ(r.size() + 8 + 20, withBye); // no BYE, and an RR now

    // A report that carries the session's own SSRC is a collision too.
    znRtcpSessionSetSsrc(session_, 5);
    EXPECT_EQ(znRtcpRtpPacketSent(session_, 10, 0), 0);
    const Packet mine = emptyReceiverReport(5);
    ASSERT_EQ(znRtcpSessionProcess(session_, mine.data(), mine.size(), &now), 0);
    EXPECT_EQ(members(session_), std::vector<uint32_t>{});
    EXPECT_EQ(znRtcpRtpPacketSent(session_, 10, 0), ZN_RTCP_ERR_COLLISION);
}

TEST_F(RtcpTest, UnknownSourceIsNoMemberAndLeftOnesAreIgnored)
{
    // RTP from an unknown SSRC returns 0 but creates no member.
    EXPECT_EQ(znRtcpRtpPacketReceived(session_, 90, 0, 0, 1), 0);
    EXPECT_EQ(members(session_), std::vector<uint32_t>{});
    addMember(91);
    const Packet bye = Packet().header(1, ZN_RTCP_TYPE_BYE, 1).word(91);
    const ZnNtpTime now = ntpAt(1000, 0);
    ASSERT_EQ(znRtcpSessionProcess(session_, bye.data(), bye.size(), &now), 0);
    // After member 91's BYE, an RTP packet from SSRC 0 returns 0. The report that follows carries
    // no blocks.
    EXPECT_EQ(znRtcpRtpPacketReceived(session_, 0, 0, 0, 1), 0);
    const std::vector<uint8_t> r = report(now);
    EXPECT_EQ(be32(r.data()) >> 24 & 0x1F, 0u);
}

TEST_F(RtcpTest, ClearingTheRemoteAddressResetsTheSession)
{
    addMember(95, {1});
    znRtcpRtpPacketSent(session_, 10, 0);
    // Setting an address keeps the members; clearing it to 0 and 0 drops them, resets the
    // session's own sender counts and validity, and zeroes remotePort.
    znRtcpSessionSetRemoteAddress(session_, loopbackNet(), 9);
    EXPECT_EQ(members(session_), std::vector<uint32_t>{95});
    znRtcpSessionSetRemoteAddress(session_, 0, 0);
    EXPECT_EQ(members(session_), std::vector<uint32_t>{});
    ZnRtcpSourceInfo self;
    ASSERT_EQ(znRtcpSessionGetSourceInfo(session_, kOwnSsrc, &self), 0);
    EXPECT_EQ(self.valid, 0u);
    EXPECT_EQ(self.senderInfo.packetCount, 0u);
    EXPECT_EQ(session_->remotePort, 0);
}

TEST(RtcpNtp, FollowsTheWallClock)
{
    ZnNtpTime a;
    ZnNtpTime b;
    znRtcpGetNtpTime(&a);
    znRtcpGetNtpTime(&b);
    // Two readings compared as 64-bit fixed point must not go backwards.
    EXPECT_GE(uint64_t{b.seconds} << 32 | b.fraction, uint64_t{a.seconds} << 32 | a.fraction);
    ZnTime wall;
    znTimeGetCurrent(&wall);
    ZnNtpTime expected;
    znTimeToNtp(&wall, &expected, 1);
    // Unsigned wrap makes this accept b.seconds from one second above the wall-clock value to two
    // seconds below it.
    EXPECT_LE(expected.seconds - b.seconds + 1, 3u);
    // The middle word is the low 16 bits of the seconds followed by the high 16 bits of the
    // fraction; the uint32 shift drops the upper seconds bits.
    EXPECT_EQ(znRtcpNtpMiddle(&b), b.seconds << 16 | b.fraction >> 16);
}

// A UDP socket on 127.0.0.1 that stands for the peer.
struct Peer {
    ZnSocket socket = -1;
    Peer()
    {
        ZnSocketAddr a;
        const uint32_t address = loopbackNet();
        znSocketAddrConstructIpv4(&a, &address, 0);
        EXPECT_NE(znSocketConstructUdpEx(&socket, &a), nullptr);
        timeval wait{static_cast<time_t>(kHangGuard.count()), 0};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Peer() { znSocketDestruct(&socket); }
    uint16_t port() const { return znSocketGetLocalPort(&socket); }
    void sendTo(uint16_t port, const Packet& p)
    {
        ZnSocketAddr to;
        const uint32_t address = loopbackNet();
        znSocketAddrConstructIpv4(&to, &address, port);
        EXPECT_EQ(znSocketSendTo(&socket, p.data(), p.size(), &to), 1);
    }
    std::vector<uint8_t> receive()
    {
        std::vector<uint8_t> buffer(2048);
        ZnSocketAddr from;
        const int n = znSocketRecvFrom(&socket, buffer.data(), static_cast<uint32_t>(buffer.size()), &from);
        // A timeout or error (n ≤ 0) yields an empty buffer, which the size checks then reject.
        buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buffer;
    }
};

TEST_F(RtcpTest, ReportsTravelOverTheSockets)
{
    Peer peer;
    // Reception runs on the RTCP engine's thread.
    peer.sendTo(znRtcpSessionGetPort(session_), emptyReceiverReport(123));
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    // Polls every 10 ms until the engine's thread has processed the RR, giving up at the guard.
    while (members(session_).empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(members(session_), std::vector<uint32_t>{123});
    znRtcpRtpPacketReceived(session_, 123, 0, 0, 1);

    // The timer sends the compound report to the remote address.
    znRtcpSessionSetRemoteAddress(session_, loopbackNet(), peer.port());
    const std::vector<uint8_t> r = peer.receive();
    ASSERT_GE(r.size(), 32u);
    // One report block, since member 123 has received a packet: count 1, length 7. The SDES
    // follows after 8 + 24 = 32 bytes.
    EXPECT_EQ(be32(r.data()), 0x81000000u | ZN_RTCP_TYPE_RR << 16 | 7u);
    EXPECT_EQ(be32(r.data() + 4), kOwnSsrc);
    EXPECT_EQ(be32(r.data() + 8), 123u);
    EXPECT_EQ(be32(r.data() + 32) >> 16 & 0xFF, ZN_RTCP_TYPE_SDES);
}

TEST(RtcpModule, SessionsCloseWhileReportsRun)
{
    ASSERT_EQ(znRtcpInitEx(kLoopbackHost), 0);
    Peer peer;
    for (int i = 0; i < 4; ++i) {
        // znRtcpSessionOpen allocates the session (allocated 1). Each session is closed right
        // after its address is set, so a report may still be pending when close runs.
        ZnRtcpSession* s = znRtcpSessionOpen(static_cast<uint32_t>(i + 1), 0, "closing");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->allocated, 1u);
        znRtcpSessionSetRemoteAddress(s, loopbackNet(), peer.port());
        znRtcpSessionClose(s);
    }
    EXPECT_EQ(znRtcpEnd(), 0);
}

TEST(RtcpModule, CloseWaitsForAReportAlreadyDue)
{
    ASSERT_EQ(znRtcpInitEx(kLoopbackHost), 0);
    Peer peer;
    for (int round = 0; round < 3; ++round) {
        // The same static memory is reused every round, so each close must leave nothing in the
        // timer manager that refers to it.
        alignas(ZnRtcpSession) static uint8_t memory[sizeof(ZnRtcpSession)];
        ZnRtcpSession* s = znRtcpSessionConstruct(7, 0, "due", memory, sizeof memory);
        ASSERT_NE(s, nullptr);
        // The report callback is taken from the timer heap while the session
        // is locked, so it waits for the lock when the close comes.
        pthread_mutex_lock(&s->lock);
        znRtcpSessionSetRemoteAddress(s, loopbackNet(), peer.port());
        // A timeout of 0 makes the report due at once; the loop waits until the timer has left the
        // alive state.
        znTimerReset(&s->reportTimer, 0);
        const auto until = std::chrono::steady_clock::now() + kHangGuard;
        while (s->reportTimer.state.load() == ZN_TIMER_STATE_ALIVE && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(s->reportTimer.state.load(), ZN_TIMER_STATE_EXPIRED);
        std::thread closer([s] { EXPECT_EQ(znRtcpSessionClose(s), 0); });
        // The sleep gives the closer time to reach the lock, but the checks below hold in either
        // order.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_mutex_unlock(&s->lock);
        closer.join();
        // Whichever ran first, nothing re-armed the timer of the closed session.
        EXPECT_EQ(znTimerMgrPosition(znTimerMgrDefault(), &s->reportTimer), -1);
        EXPECT_NE(s->reportTimer.state.load(), ZN_TIMER_STATE_ALIVE);
        // No report is still marked pending after the close.
        EXPECT_EQ(s->reportPending.load(), 0u);
    }
    EXPECT_EQ(znRtcpEnd(), 0);
}

} // namespace
