#ifndef ZN_CORE_UTIL_ZNRTT_H
#define ZN_CORE_UTIL_ZNRTT_H

#include <cstdint>

#include "core/util/znrandom.h"

// How long to wait before a request is sent again: a round-trip estimator in
// the manner of TCP (smoothed time and mean deviation, gains 1/8 and 1/4) fed
// with request-to-reply times from the monotonic clock. The first timeout is
// the smoothed time plus fifteen deviations; each further one doubles the
// smoothed time and adds a random share of it. A caller that keeps the
// back-off of one request to that request asks the next timeouts of a copy of
// the estimator, taken when the request first leaves, and feeds the original
// only with clean round trips. All times are nanoseconds.

struct ZnRetransParams {
    int64_t initial; // before any round trip was measured
    int64_t minimum;
    int64_t maximum;
};

struct ZnRttEstimator {
    uint32_t hasSample;
    int64_t srtt;
    int64_t rttvar;
    uint32_t variationFactor;
    ZnRandom* random; // shared with the owner
};

ZnRetransParams* znRetransParamsConstruct(ZnRetransParams* params, int64_t initial, int64_t minimum, int64_t maximum);
ZnRttEstimator* znRttEstimatorConstruct(ZnRttEstimator* estimator, ZnRandom* random);
void znRttEstimatorUpdate(ZnRttEstimator* estimator, int64_t roundTrip);
int64_t znRttEstimatorGetFirstTimeout(ZnRttEstimator* estimator, const ZnRetransParams* params);
int64_t znRttEstimatorGetNextTimeout(ZnRttEstimator* estimator, const ZnRetransParams* params);

#endif
