/*
 * Keeps the per-source sequence, loss and jitter counts that RTCP receiver reports carry. Each RTP
 * packet first takes the source through probation, then moves the highest sequence on with wrap
 * cycles, drops packets after a large jump unless the next one follows it, and updates jitter.
 * Building a report block reads these counts and moves the interval baselines on.
 */
#include "core/rtp/znrtcpstats.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kSeqMod = 1u << 16;
constexpr uint32_t kMaxDropout = 3000;
constexpr uint32_t kMaxMisorder = 100;
// Cumulative lost is a signed 24-bit field.
constexpr int64_t kLostMax = 0x7FFFFF;
constexpr int64_t kLostMin = -0x800000;

void initSequence(ZnRtcpSequenceState* s, uint32_t sequence)
{
    s->base = sequence;
    s->highest = sequence;
    // One above any 16-bit sequence, so no packet matches it until a jump sets it.
    s->bad = kSeqMod + 1;
    s->cycles = 0;
    s->received = 0;
    s->expectedPrior = 0;
    s->receivedPrior = 0;
}

} // namespace

void znRtcpMemberConstruct(ZnRtcpMember* member, uint32_t ssrc)
{
    std::memset(member, 0, sizeof *member);
    member->ssrc = ssrc;
    member->sentBlock.ssrc = ssrc;
    member->sequence.probation = 1;
}

ZnRtcpMember* znRtcpMemberFind(_ZnListZnRtcpMember* members, uint32_t ssrc)
{
    for (_ZnListZnRtcpMemberNode* n = members->first; n != &members->end; n = n->next) {
        if (n->element.ssrc == ssrc) {
            return &n->element;
        }
    }
    return nullptr;
}

int znRtcpMemberUpdate(ZnRtcpMember* member, uint32_t sequence, uint32_t timestamp, uint32_t arrival)
{
    ZnRtcpSequenceState* s = &member->sequence;
    sequence &= kSeqMod - 1;
    // A new member starts with probation 1 and highest 0: a packet numbered one above the last
    // seen ends probation and restarts counting from it as the first received; any other keeps
    // probation at 1 with that packet as the last seen.
    if (s->probation != 0) {
        if (sequence == s->highest + 1) {
            --s->probation;
            s->highest = sequence;
            if (s->probation == 0) {
                initSequence(s, sequence);
                s->received = 1;
            }
        } else {
            s->probation = 1;
            s->highest = sequence;
        }
        return 0;
    }
    const uint32_t delta = (sequence - s->highest) & (kSeqMod - 1);
    // delta is the forward distance mod 65536: highest 65530 and sequence 5 give 11, and as 5 <
    // 65530 a wrap adds 65536 to cycles. Distances of 65437 and up are late or repeated packets,
    // counted without moving highest.
    if (delta < kMaxDropout) {
        if (sequence < s->highest) {
            s->cycles += kSeqMod;
        }
        s->highest = sequence;
    } else if (delta < kSeqMod - kMaxMisorder + 1) {
        if (sequence != s->bad) {
            s->bad = (sequence + 1) & (kSeqMod - 1);
            return 0;
        }
        // Two packets in a row after the jump: the source restarted.
        initSequence(s, sequence);
    }
    // Jitter is kept scaled by 16: J += |D| - (J + 8) / 16, the rounded form of J += (|D| - J) /
    // 16.
    const uint32_t transit = timestamp - arrival;
    const int32_t d = static_cast<int32_t>(transit - s->transit);
    const int64_t magnitude = d < 0 ? -int64_t{d} : int64_t{d};
    s->transit = transit;
    const int64_t jitter = int64_t{s->jitter} + magnitude - (int64_t{s->jitter} + 8) / 16;
    s->jitter = static_cast<uint32_t>(std::clamp<int64_t>(jitter, 0, UINT32_MAX));
    ++s->received;
    return 1;
}

const ZnRtcpReportBlock* znRtcpMemberMakeReportBlock(ZnRtcpMember* member, uint32_t nowMiddle)
{
    ZnRtcpSequenceState* s = &member->sequence;
    ZnRtcpReportBlock* b = &member->sentBlock;
    // Base 100, highest 199, no cycles: expected 100; with 95 received, cumulative lost 5. If the
    // last report saw 40 expected and 40 received, this interval lost 5 of 60, fraction 5 * 256 /
    // 60 = 21.
    const uint32_t extended = s->cycles + s->highest;
    const uint32_t expected = extended - s->base + 1;
    const int64_t lost = int64_t{expected} - int64_t{s->received};
    const int64_t expectedInterval = int64_t{expected} - int64_t{s->expectedPrior};
    const int64_t receivedInterval = int64_t{s->received} - int64_t{s->receivedPrior};
    s->expectedPrior = expected;
    s->receivedPrior = s->received;
    const int64_t lostInterval = expectedInterval - receivedInterval;
    uint32_t fraction = 0;
    if (expectedInterval > 0 && lostInterval > 0) {
        fraction = static_cast<uint32_t>(std::min<int64_t>((lostInterval << 8) / expectedInterval, 255));
    }
    // Clamped to the signed 24-bit range and kept in two's complement, so -1 goes out as 0xFFFFFF.
    const auto cumulative = static_cast<uint32_t>(std::clamp(lost, kLostMin, kLostMax)) & 0xFFFFFFu;
    b->lost = fraction << 24 | cumulative;
    b->extendedHighest = extended;
    b->jitter = s->jitter / 16;
    // DLSR stays 0 until an SR from this member has arrived, as lastSrArrival starts at 0.
    b->dlsr = member->lastSrArrival != 0 ? nowMiddle - member->lastSrArrival : 0;
    return b;
}
