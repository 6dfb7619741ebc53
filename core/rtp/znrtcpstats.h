#ifndef ZN_CORE_RTP_ZNRTCPSTATS_H
#define ZN_CORE_RTP_ZNRTCPSTATS_H

#include <cstdint>

#include "core/rtp/znrtcp.h"

// Reception statistics of one remote source (RFC 3550 appendix A.1, A.3 and
// A.8), with MAX_DROPOUT 3000, MAX_MISORDER 100 and MIN_SEQUENTIAL 2.

// All zero with the SSRC in the member and its report block, one packet of
// probation to go.
void znRtcpMemberConstruct(ZnRtcpMember* member, uint32_t ssrc);
// The member with that SSRC, the newest first; NULL when there is none.
ZnRtcpMember* znRtcpMemberFind(_ZnListZnRtcpMember* members, uint32_t ssrc);
// Feeds one RTP packet: 1 when it counts as received, 0 while in probation or
// when it is dropped as a jump.
int znRtcpMemberUpdate(ZnRtcpMember* member, uint32_t sequence, uint32_t timestamp, uint32_t arrival);
// Fills the member's report block for a report sent at nowMiddle (middle 32
// bits of the NTP time) and moves its interval counts on.
const ZnRtcpReportBlock* znRtcpMemberMakeReportBlock(ZnRtcpMember* member, uint32_t nowMiddle);

#endif
