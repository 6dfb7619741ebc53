/*
 * Walks a received compound datagram under the session's lock, one packet header after another,
 * and hands SR and RR, SDES and BYE bodies to their handlers; other types are stepped over by
 * their length. Reports add or update the sending member, store its sender info and the LSR to
 * echo, and add round trips to the session's sum when a block is about this session. A handler's
 * error ends the walk, and the packets before it stay applied.
 */
#include "core/rtp/znrtcp.h"
#include "core/rtp/znrtcpstats.h"
#include "core/rtp/znrtpbytes.h"

// Reading a received compound packet. Every count and length of the datagram
// is checked against the bytes that are there before anything is read.

namespace {

constexpr uint32_t kWord = 4;
constexpr uint32_t kSenderInfoBytes = 20;
constexpr uint32_t kReportBlockBytes = 24;
constexpr uint32_t kItemHeaderBytes = 2;

// Adds a zeroed member at the front when none has this SSRC; nullptr when the list hands back its
// end node instead of a new one, and the caller then drops the report.
ZnRtcpMember* findOrAdd(ZnRtcpSession* s, uint32_t ssrc)
{
    if (ZnRtcpMember* m = znRtcpMemberFind(&s->members, ssrc)) {
        return m;
    }
    ZnRtcpMember fresh;
    znRtcpMemberConstruct(&fresh, ssrc);
    _ZnListZnRtcpMemberNode* n = _ZnListZnRtcpMemberPushFront(&s->members, &fresh);
    return n == _ZnListZnRtcpMemberEnd(&s->members) ? nullptr : &n->element;
}

// x in units of 1/65536 s.
uint32_t toMilliseconds(uint32_t x)
{
    // Whole seconds and the remainder are scaled apart, so x * 1000 cannot overflow 32 bits; e.g.
    // 0x18000 gives 1 * 1000 + 32768 * 1000 / 65536 = 1500.
    return (x / 65536) * 1000 + ((x % 65536) * 1000) / 65536;
}

ZnRtcpReportBlock loadBlock(const uint8_t* at)
{
    ZnRtcpReportBlock b;
    b.ssrc = znRtpLoadBe32(at);
    b.lost = znRtpLoadBe32(at + 4);
    b.extendedHighest = znRtpLoadBe32(at + 8);
    b.jitter = znRtpLoadBe32(at + 12);
    b.lsr = znRtpLoadBe32(at + 16);
    b.dlsr = znRtpLoadBe32(at + 20);
    return b;
}

// Round trip = now - LSR - DLSR in 1/65536 s, added in ms: now 0x30000, LSR 0x10000 and DLSR
// 0x8000 give 0x18000, 1500 ms. The subtraction is modular, so a wrap between LSR and now still
// gives the difference.
void noteRoundTrip(ZnRtcpSession* s, const ZnRtcpReportBlock& b, uint32_t nowMiddle)
{
    // A peer that has no SR of ours sends LSR 0; a delay longer than the time
    // since our SR is no round trip either.
    const uint32_t sinceSr = nowMiddle - b.lsr;
    if (b.lsr == 0 || sinceSr < b.dlsr) {
        return;
    }
    s->roundTripSum += toMilliseconds(sinceSr - b.dlsr);
    ++s->roundTripCount;
}

int handleReport(ZnRtcpSession* s, uint32_t type, uint32_t count, const uint8_t* body, uint32_t length,
                 uint32_t nowMiddle)
{
    const uint32_t fixed = kWord + (type == ZN_RTCP_TYPE_SR ? kSenderInfoBytes : 0);
    // Dividing keeps count * 24 from overflowing; an SR with 2 blocks needs 4 + 20 + 48 = 72
    // bytes.
    if (length < fixed || (length - fixed) / kReportBlockBytes < count) {
        return ZN_RTCP_ERR_MALFORMED;
    }
    const uint32_t ssrc = znRtpLoadBe32(body);
    // Another source using this session's SSRC is only noted here; the next built report appends a
    // BYE.
    if (ssrc == s->ssrc) {
        s->collision = ZN_RTCP_COLLISION_NOTED;
        return 0;
    }
    ZnRtcpMember* m = findOrAdd(s, ssrc);
    if (m == nullptr) {
        return 0;
    }
    if (type == ZN_RTCP_TYPE_SR) {
        const uint8_t* info = body + kWord;
        m->senderInfo.ntpSeconds = znRtpLoadBe32(info);
        m->senderInfo.ntpFraction = znRtpLoadBe32(info + 4);
        m->senderInfo.rtpTimestamp = znRtpLoadBe32(info + 8);
        m->senderInfo.packetCount = znRtpLoadBe32(info + 12);
        m->senderInfo.octetCount = znRtpLoadBe32(info + 16);
        const ZnNtpTime sent{m->senderInfo.ntpSeconds, m->senderInfo.ntpFraction};
        // Kept in the block this session sends about the member, so the next report echoes it as
        // LSR.
        m->sentBlock.lsr = znRtcpNtpMiddle(&sent);
        m->lastSrArrival = nowMiddle;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const ZnRtcpReportBlock b = loadBlock(body + fixed + i * kReportBlockBytes);
        if (b.ssrc == s->ssrc) {
            m->receivedBlock = b;
            noteRoundTrip(s, b, nowMiddle);
        }
    }
    return 0;
}

int handleSdes(ZnRtcpSession* s, uint32_t count, const uint8_t* body, uint32_t length)
{
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (at > length || length - at < kWord + kItemHeaderBytes) {
            return ZN_RTCP_ERR_MALFORMED;
        }
        const uint32_t ssrc = znRtpLoadBe32(body + at);
        const uint8_t type = body[at + kWord];
        const uint8_t textLength = body[at + kWord + 1];
        if (length - at - kWord - kItemHeaderBytes < textLength) {
            return ZN_RTCP_ERR_MALFORMED;
        }
        ZnRtcpMember* m = znRtcpMemberFind(&s->members, ssrc);
        if (m != nullptr && type == ZN_RTCP_SDES_CNAME) {
            m->cnameType = type;
            m->cnameLength = textLength;
            std::memcpy(m->cname, body + at + kWord + kItemHeaderBytes, textLength);
            m->cname[textLength] = '\0';
        }
        // Steps over the SSRC, the one item read and 1 to 4 padding bytes up to the next word: a
        // 10-byte text gives 12 + 4 = 16 item bytes. at can then pass length, hence the first
        // check of the loop.
        const uint32_t item = uint32_t{textLength} + kItemHeaderBytes;
        at += kWord + item + (kWord - item % kWord);
    }
    return 0;
}

int handleBye(ZnRtcpSession* s, uint32_t count, const uint8_t* body, uint32_t length)
{
    if (length / kWord < count) {
        return ZN_RTCP_ERR_MALFORMED;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (ZnRtcpMember* m = znRtcpMemberFind(&s->members, znRtpLoadBe32(body + i * kWord))) {
            m->left = 1;
            // The member stays listed, but a lookup by its old SSRC no longer finds it, so a later
            // report from that source adds a new member.
            m->ssrc = 0;
        }
    }
    return 0;
}

} // namespace

int znRtcpSessionProcess(ZnRtcpSession* s, const uint8_t* data, uint32_t length, const ZnNtpTime* now)
{
    ZnMutexLock hold(&s->lock);
    const uint32_t nowMiddle = znRtcpNtpMiddle(now);
    uint32_t at = 0;
    while (at < length) {
        if (length - at < kWord) {
            return ZN_RTCP_ERR_MALFORMED;
        }
        const uint32_t header = znRtpLoadBe32(data + at);
        // The length field counts the words after the header word: a field of 6 gives a 24-byte
        // body.
        const uint32_t count = znRtpBitsGet(header, 24, 5);
        const uint32_t type = znRtpBitsGet(header, 16, 8);
        const uint32_t bodyLength = znRtpBitsGet(header, 0, 16) * kWord;
        // length - at is at least 4 here, so this cannot wrap.
        if (length - at - kWord < bodyLength) {
            return ZN_RTCP_ERR_MALFORMED;
        }
        const uint8_t* body = data + at + kWord;
        int result = 0;
        switch (type) {
        case ZN_RTCP_TYPE_SR:
        case ZN_RTCP_TYPE_RR:
            result = handleReport(s, type, count, body, bodyLength, nowMiddle);
            break;
        case ZN_RTCP_TYPE_SDES:
            result = handleSdes(s, count, body, bodyLength);
            break;
        case ZN_RTCP_TYPE_BYE:
            result = handleBye(s, count, body, bodyLength);
            break;
        default:
            break;
        }
        if (result != 0) {
            return result;
        }
        at += kWord + bodyLength;
    }
    return 0;
}
