#include "core/rtp/znrtcp.h"

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int kNtpEpoch1900 = 1;

struct NtpBase {
    int64_t wallNs;
    int64_t monotonicNs;
};

} // namespace

// The wall clock is read once; later times move on with the monotonic clock,
// so a clock step cannot bend the round trips measured from these values.
ZnNtpTime* znRtcpGetNtpTime(ZnNtpTime* out)
{
    static const NtpBase base = [] {
        ZnTime wall{0, 0};
        znTimeGetCurrent(&wall);
        return NtpBase{znTimeToNs(&wall), znTimeGetMonotonicNs()};
    }();
    const int64_t ns = base.wallNs + (znTimeGetMonotonicNs() - base.monotonicNs);
    const ZnTime now{static_cast<int32_t>(ns / kNsPerSecond), static_cast<int32_t>(ns % kNsPerSecond)};
    return znTimeToNtp(&now, out, kNtpEpoch1900);
}

uint32_t znRtcpNtpMiddle(const ZnNtpTime* t)
{
    return t->seconds << 16 | t->fraction >> 16;
}
