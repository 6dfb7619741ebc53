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
        estimator->srtt = v;
        estimator->rttvar = v / 2;
    }
    return clamp(v, params);
}

int64_t znRttEstimatorGetNextTimeout(ZnRttEstimator* estimator, const ZnRetransParams* params)
{
    const int64_t r = znRandomNext(estimator->random);
    // (srtt + 1) x r needs up to 67 bits from an srtt of about 4.3 s on.
    const auto share = static_cast<int64_t>((static_cast<__int128>(estimator->srtt) + 1) * r / (int64_t{1} << 31));
    const int64_t v = estimator->srtt + share + estimator->variationFactor * estimator->rttvar;
    estimator->srtt = estimator->srtt > longestSrtt / 2 ? longestSrtt : 2 * estimator->srtt;
    return clamp(v, params);
}
