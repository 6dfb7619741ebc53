#ifndef ZN_CORE_UTIL_ZNRTT_H
#define ZN_CORE_UTIL_ZNRTT_H

#include <cstdint>

#include "core/util/znrandom.h"

// How long to wait before a request is sent again: a round-trip estimator in
// the manner of TCP (smoothed time and mean deviation, gains 1/8 and 1/4) fed
// with request-to-reply times from the monotonic clock. The first timeout is
// the smoothed time plus fifteen deviations; each further one doubles the
// smoothed time and adds a random share of it. That back-off holds for later
// requests too until the next sample, which is smoothed into the estimate as
// it was before the back-off: retransmissions never enter the estimate. The
// caller feeds only requests answered without a retransmission, whose reply
// cannot belong to an earlier copy. All times are nanoseconds.

struct ZnRetransParams {
    int64_t initial; // before any round trip was measured
    int64_t minimum;
    int64_t maximum;
};

struct ZnRttEstimator {
    uint32_t hasSample;
    int64_t srtt;
    int64_t rttvar;
    // srtt as the last sample left it, before any doubling since.
    int64_t sampledSrtt;
    uint32_t variationFactor;
    ZnRandom* random; // shared with the owner
};

ZnRetransParams* znRetransParamsConstruct(ZnRetransParams* params, int64_t initial, int64_t minimum, int64_t maximum);
ZnRttEstimator* znRttEstimatorConstruct(ZnRttEstimator* estimator, ZnRandom* random);
void znRttEstimatorUpdate(ZnRttEstimator* estimator, int64_t roundTrip);
int64_t znRttEstimatorGetFirstTimeout(ZnRttEstimator* estimator, const ZnRetransParams* params);
int64_t znRttEstimatorGetNextTimeout(ZnRttEstimator* estimator, const ZnRetransParams* params);

#endif
