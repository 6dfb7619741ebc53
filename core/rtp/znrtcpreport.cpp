/*
 * Fills the buffer under the session's lock, choosing SR only when sent is 1, and clears sent,
 * each reported member's received count and a noted collision as their parts go out, so each
 * report covers only what happened since the previous one. Parts that no longer fit are left out.
 */
#include "core/rtp/znrtcp.h"
#include "core/rtp/znrtcpstats.h"
#include "core/rtp/znrtpbytes.h"

// The compound report the timer sends: SR or RR with up to 31 report
// blocks, the SDES packet with the CNAME, and a BYE once after a collision.

namespace {

constexpr uint32_t kWord = 4;
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kSenderInfoBytes = 20;
constexpr uint32_t kReportBlockBytes = 24;
constexpr uint32_t kMaxBlocks = 31;
constexpr uint32_t kVersion = 2;

uint32_t headerWord(uint32_t count, uint32_t type, uint32_t bytes)
{
    uint32_t w = znRtpBitsSet(0, kVersion, 30, 2);
    w = znRtpBitsSet(w, count, 24, 5);
    w = znRtpBitsSet(w, type, 16, 8);
    // The length field is words minus one: an SR with one block is 8 + 20 + 24 = 52 bytes, field
    // 12.
    return znRtpBitsSet(w, bytes / kWord - 1, 0, 16);
}

void storeWords(uint8_t* at, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words) {
        znRtpStoreBe32(at, w);
        at += kWord;
    }
}

} // namespace

uint32_t znRtcpSessionBuildReport(ZnRtcpSession* s, uint8_t* buffer, uint32_t size, const ZnNtpTime* now)
{
    ZnMutexLock hold(&s->lock);
    // This check leaves room for the header and sender info, so the later size - at never wraps.
    if (size < kHeaderBytes + kSenderInfoBytes) {
        return 0;
    }
    const uint32_t type = s->sent == 1 ? ZN_RTCP_TYPE_SR : ZN_RTCP_TYPE_RR;
    uint32_t at = kHeaderBytes;
    if (type == ZN_RTCP_TYPE_SR) {
        s->sent = 0;
        const ZnRtcpSenderInfo& i = s->senderInfo;
        storeWords(buffer + at, {i.ntpSeconds, i.ntpFraction, i.rtpTimestamp, i.packetCount, i.octetCount});
        at += kSenderInfoBytes;
    }
    const uint32_t nowMiddle = znRtcpNtpMiddle(now);
    uint32_t blocks = 0;
    for (_ZnListZnRtcpMemberNode* n = s->members.first; n != &s->members.end && blocks < kMaxBlocks; n = n->next) {
        ZnRtcpMember* m = &n->element;
        if (m->received == 0) {
            continue;
        }
        if (size - at < kReportBlockBytes) {
            break;
        }
        const ZnRtcpReportBlock* b = znRtcpMemberMakeReportBlock(m, nowMiddle);
        storeWords(buffer + at, {b->ssrc, b->lost, b->extendedHighest, b->jitter, b->lsr, b->dlsr});
        at += kReportBlockBytes;
        ++blocks;
        m->received = 0;
    }
    // Written last, once the block count and the length are known.
    storeWords(buffer, {headerWord(blocks, type, at), s->ssrc});

    const uint32_t textLength = s->cnameItem[1];
    // cnameItem[1] holds the text length; the item is padded with 1 to 4 bytes to the next word,
    // so 10 bytes of text give 12 + 4 = 16.
    const uint32_t item = textLength + 2 + (kWord - (textLength + 2) % kWord);
    if (size - at >= kHeaderBytes + item) {
        storeWords(buffer + at, {headerWord(1, ZN_RTCP_TYPE_SDES, kHeaderBytes + item), s->ssrc});
        std::memcpy(buffer + at + kHeaderBytes, s->cnameItem, item);
        at += kHeaderBytes + item;
    }
    if (s->collision == ZN_RTCP_COLLISION_NOTED && size - at >= kHeaderBytes) {
        storeWords(buffer + at, {headerWord(1, ZN_RTCP_TYPE_BYE, kHeaderBytes), s->ssrc});
        at += kHeaderBytes;
        s->collision = ZN_RTCP_COLLISION_BYE_SENT;
    }
    return at;
}
