/*
 * Turns measured round trips into retransmission timeouts. Update smooths samples into srtt and
 * rttvar. GetFirstTimeout adds variationFactor deviations, at least one clock tick, to srtt. Each
 * GetNextTimeout adds a random share of srtt and then doubles srtt, stopping at 60 s. Every result
 * is clamped to the params' range.
 */
#include "core/util/znrtt.h"

#include <algorithm>

#include "core/kernel/znclock.h"

namespace {

constexpr int64_t smoothingGain = 8;
constexpr int64_t variationGain = 4;
constexpr int64_t longestSrtt = 60000000000; // 60 s

int64_t clamp(int64_t v, const ZnRetransParams* params)
{
    if (v < params->minimum) {
        return params->minimum;
    }
    if (v >= params->maximum) {
        return params->maximum;
    }
    return v;
}

// (srtt + 1) x r / 2^31 with r below 2^31, rounded toward zero. The product
// needs up to 67 bits from an srtt of about 4.3 s on, and the unit's 32-bit
// compiler has no 128-bit integer: the magnitude splits at bit 31, so each
// partial product fits 64 bits.
int64_t scaledShare(int64_t srtt, uint32_t r)
{
    // Sign and magnitude of srtt + 1 are handled apart, so the split below works on unsigned
    // values; for srtt = -5 the magnitude is 4.
    const uint64_t magnitude = srtt >= 0 ? static_cast<uint64_t>(srtt) + 1 : static_cast<uint64_t>(-(srtt + 1));
    const uint64_t low = magnitude & 0x7fffffffu;
    // Example: srtt 1 s (magnitude 1000000001, below 2^31) and r = 2^30: the high part is 0 and
    // the share is 500000000 ns.
    const uint64_t share = (magnitude >> 31) * r + ((low * r) >> 31);
    return srtt >= 0 ? static_cast<int64_t>(share) : -static_cast<int64_t>(share);
}

} // namespace

ZnRetransParams* znRetransParamsConstruct(ZnRetransParams* params, int64_t initial, int64_t minimum, int64_t maximum)
{
    params->initial = initial;
    params->minimum = minimum;
    params->maximum = maximum;
    return params;
}

ZnRttEstimator* znRttEstimatorConstruct(ZnRttEstimator* estimator, ZnRandom* random)
{
    estimator->hasSample = 0;
    estimator->srtt = 0;
    estimator->rttvar = 0;
    estimator->variationFactor = 15;
    estimator->random = random;
    return estimator;
}

void znRttEstimatorUpdate(ZnRttEstimator* estimator, int64_t roundTrip)
{
    if (!estimator->hasSample) {
        estimator->srtt = roundTrip;
        estimator->rttvar = roundTrip / 2;
        estimator->hasSample = 1;
        return;
    }
    // The deviation is taken against the old srtt, so rttvar must be updated first. Example: srtt
    // 100 ms, rttvar 50 ms and a 140 ms sample give rttvar 47.5 ms and srtt 105 ms.
    const int64_t deviation = estimator->srtt > roundTrip ? estimator->srtt - roundTrip : roundTrip - estimator->srtt;
    estimator->rttvar = ((variationGain - 1) * estimator->rttvar + deviation) / variationGain;
    estimator->srtt = ((smoothingGain - 1) * estimator->srtt + roundTrip) / smoothingGain;
}

int64_t znRttEstimatorGetFirstTimeout(ZnRttEstimator* estimator, const ZnRetransParams* params)
{
    int64_t v;
    if (estimator->hasSample) {
        ZnTime resolution;
        znClockResolution(&resolution);
        v = estimator->srtt + std::max(estimator->variationFactor * estimator->rttvar, znTimeToNs(&resolution));
    } else {
        v = params->initial;
        // Without a sample, initial seeds srtt and rttvar so GetNextTimeout has a base to double;
        // hasSample stays 0, so the first Update still replaces them.
        estimator->srtt = v;
        estimator->rttvar = v / 2;
    }
    return clamp(v, params);
}

int64_t znRttEstimatorGetNextTimeout(ZnRttEstimator* estimator, const ZnRetransParams* params)
{
    // Example: srtt 100 ms, rttvar 50 ms and r = 2^30 give a 50 ms share and v = 100 + 50 + 750 =
    // 900 ms; srtt becomes 200 ms for the next call.
    const int64_t share = scaledShare(estimator->srtt, znRandomNext(estimator->random));
    const int64_t v = estimator->srtt + share + estimator->variationFactor * estimator->rttvar;
    // After this line srtt is at most 60 s: anything above 30 s becomes 60 s instead of being
    // doubled.
    estimator->srtt = estimator->srtt > longestSrtt / 2 ? longestSrtt : 2 * estimator->srtt;
    return clamp(v, params);
}
