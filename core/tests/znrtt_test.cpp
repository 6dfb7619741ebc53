/*
 * Tests the round-trip estimator and the retransmission timeouts it derives, using a seeded
 * ZnRandom that tests set directly through random.state to fix the next draw. The stack parameters
 * start at 2 s with a 100 ms floor and an 8 s ceiling; wide starts at 1 s with floor 0 and ceiling
 * 1000 s. GetFirstTimeout reads the estimate, while GetNextTimeout doubles srtt on each call. Some
 * tests back off on a copy so the shared estimate stays.
 */
#include "core/util/znrtt.h"

#include <gtest/gtest.h>

#include "core/kernel/znclock.h"

namespace {

// Durations are in nanoseconds.
constexpr int64_t ms = 1000000;
constexpr int64_t s = 1000 * ms;

// States whose next draw is 2^31 - 1 and 0.
constexpr uint32_t drawsLargest = 2378021662u;
constexpr uint32_t drawsZero = 4235699843u;

class Rtt : public ::testing::Test {
protected:
    void SetUp() override
    {
        znRandomConstruct(&random, 1);
        znRttEstimatorConstruct(&e, &random);
        znRetransParamsConstruct(&stack, 2 * s, 100 * ms, 8 * s);
        znRetransParamsConstruct(&wide, 1 * s, 0, 1000 * s);
    }

    ZnRandom random{};
    ZnRttEstimator e{};
    ZnRetransParams stack{};
    ZnRetransParams wide{};
};

TEST_F(Rtt, FreshEstimatorStartsFromTheInitialTimeout)
{
    EXPECT_EQ(e.variationFactor, 15u);
    EXPECT_EQ(znRttEstimatorGetFirstTimeout(&e, &stack), 2 * s);
    // With no sample yet, srtt is the initial timeout and rttvar is half of it.
    EXPECT_EQ(e.srtt, 2 * s);
    EXPECT_EQ(e.rttvar, 1 * s);
    EXPECT_EQ(e.hasSample, 0u);
    EXPECT_EQ(znRttEstimatorGetNextTimeout(&e, &stack), 8 * s) << "17 s or more, clamped";
    EXPECT_EQ(e.srtt, 4 * s);
    EXPECT_EQ(e.rttvar, 1 * s);

    znRttEstimatorUpdate(&e, 300 * ms);
    // The first sample sets srtt to itself and rttvar to half of it.
    EXPECT_EQ(e.srtt, 300 * ms) << "the first real sample overwrites the initial guess";
    EXPECT_EQ(e.rttvar, 150 * ms);
}

TEST_F(Rtt, SamplesSmoothAsInTheWorkedNumbers)
{
    znRttEstimatorUpdate(&e, 100 * ms);
    EXPECT_EQ(e.srtt, 100 * ms);
    EXPECT_EQ(e.rttvar, 50 * ms);
    // 100 ms + 15 x 50 ms = 850 ms.
    EXPECT_EQ(znRttEstimatorGetFirstTimeout(&e, &stack), 850 * ms);
    znRttEstimatorUpdate(&e, 200 * ms);
    // rttvar = 3/4 x 50 + 1/4 x |100 - 200| = 62.5 ms; srtt = 7/8 x 100 + 1/8 x 200 = 112.5 ms.
    EXPECT_EQ(e.rttvar, 62500 * 1000);
    EXPECT_EQ(e.srtt, 112500 * 1000);
}

TEST_F(Rtt, ZeroSampleFallsBackToTheClockResolution)
{
    znRttEstimatorUpdate(&e, 0);
    // A zero sample gives a timeout of 0, raised to stack's 100 ms floor; with wide's floor of 0,
    // the clock resolution is used.
    EXPECT_EQ(znRttEstimatorGetFirstTimeout(&e, &stack), 100 * ms);
    ZnTime resolution;
    znClockResolution(&resolution);
    EXPECT_EQ(znRttEstimatorGetFirstTimeout(&e, &wide), znTimeToNs(&resolution));
    EXPECT_GT(znTimeToNs(&resolution), 0);
}

TEST_F(Rtt, NextTimeoutWithoutDeviationAndWithoutShareIsTheSmoothedTime)
{
    znRttEstimatorUpdate(&e, 1 * s);
    e.rttvar = 0;
    random.state = drawsZero;
    // With rttvar 0 and a zero draw, the timeout is srtt, 1 s, and srtt doubles to 2 s.
    EXPECT_EQ(znRttEstimatorGetNextTimeout(&e, &wide), 1 * s);
    EXPECT_EQ(e.srtt, 2 * s);
    random.state = drawsZero;
    EXPECT_EQ(znRttEstimatorGetNextTimeout(&e, &stack), 2 * s);
}

TEST_F(Rtt, LargestShareAtEightSecondsDoesNotOverflow)
{
    znRttEstimatorUpdate(&e, 8 * s);
    e.rttvar = 0;
    random.state = drawsLargest;
    // (8e9 + 1) x (2^31 - 1) / 2^31, truncated.
    EXPECT_EQ(znRttEstimatorGetNextTimeout(&e, &wide), 8 * s + 7999999997);
    EXPECT_EQ(e.srtt, 16 * s);
    random.state = drawsLargest;
    e.rttvar = 1 * s;
    // After doubling srtt to 16 s, the same draw adds 15999999993, and 15 x 1 s comes from rttvar.
    EXPECT_EQ(znRttEstimatorGetNextTimeout(&e, &wide), 16 * s + 15999999993 + 15 * s);
}

TEST_F(Rtt, SmoothedTimeIsCappedAtSixtySeconds)
{
    znRttEstimatorUpdate(&e, 40 * s);
    // The 40 s sample doubles to 80 s, which is held at 60 s, while the timeout is clamped to
    // stack's 8 s.
    const int64_t v = znRttEstimatorGetNextTimeout(&e, &stack);
    EXPECT_EQ(v, 8 * s);
    EXPECT_EQ(e.srtt, 60 * s);
    znRttEstimatorGetNextTimeout(&e, &stack);
    EXPECT_EQ(e.srtt, 60 * s);
}

// A sample after the back-off is smoothed into the doubled time: the
// doublings count as deviation, which is why a request backs off a copy.
TEST_F(Rtt, SampleAfterBackOffIsSmoothedIntoTheDoubledTime)
{
    znRttEstimatorUpdate(&e, 100 * ms);
    random.state = drawsZero;
    EXPECT_EQ(znRttEstimatorGetNextTimeout(&e, &wide), 850 * ms);
    znRttEstimatorUpdate(&e, 100 * ms);
    EXPECT_EQ(e.rttvar, 62500 * 1000);
    // srtt had doubled to 200 ms: 7/8 x 200 + 1/8 x 100 = 187.5 ms; rttvar = 3/4 x 50 + 1/4 x 100
    // = 62.5 ms.
    EXPECT_EQ(e.srtt, 187500 * 1000);
}

// One request's back-off on its own copy: the copy's waits double, the
// estimate the clean samples made stays, and losses over and over never
// grow the next request's first timeout.
TEST_F(Rtt, BackOffOfACopyLeavesTheEstimate)
{
    znRttEstimatorUpdate(&e, 100 * ms);
    const ZnRttEstimator clean = e;
    for (int episode = 0; episode < 50; ++episode) {
        ZnRttEstimator request = e;
        EXPECT_EQ(znRttEstimatorGetFirstTimeout(&request, &wide), 850 * ms) << episode;
        random.state = drawsZero;
        EXPECT_EQ(znRttEstimatorGetNextTimeout(&request, &wide), 850 * ms) << episode;
        random.state = drawsZero;
        // The copy's srtt is 200 ms after the first doubling: 200 + 15 x 50 = 950 ms, then srtt
        // doubles to 400 ms.
        EXPECT_EQ(znRttEstimatorGetNextTimeout(&request, &wide), 950 * ms) << episode;
        EXPECT_EQ(request.srtt, 400 * ms) << episode;
        EXPECT_EQ(e.srtt, clean.srtt) << episode;
        EXPECT_EQ(e.rttvar, clean.rttvar) << episode;
        EXPECT_EQ(znRttEstimatorGetFirstTimeout(&e, &wide), 850 * ms) << episode;
    }
    znRttEstimatorUpdate(&e, 100 * ms);
    EXPECT_EQ(e.srtt, 100 * ms);
    // The sample matches srtt, so rttvar = 3/4 x 50 = 37.5 ms, and the first timeout is 100 + 15 x
    // 37.5 = 662.5 ms.
    EXPECT_EQ(e.rttvar, 37500 * 1000);
    EXPECT_EQ(znRttEstimatorGetFirstTimeout(&e, &wide), 662500 * 1000);
}

TEST_F(Rtt, EveryTimeoutStaysWithinTheParameters)
{
    znRandomConstruct(&random, 99);
    // Samples from zero to above the 8 s ceiling, each followed by ten back-offs, must all stay
    // within the floor and ceiling.
    for (int64_t sample : {0 * ms, 5 * ms, 150 * ms, 3 * s, 20 * s}) {
        znRttEstimatorUpdate(&e, sample);
        const int64_t first = znRttEstimatorGetFirstTimeout(&e, &stack);
        EXPECT_GE(first, stack.minimum);
        EXPECT_LE(first, stack.maximum);
        for (int i = 0; i < 10; ++i) {
            const int64_t next = znRttEstimatorGetNextTimeout(&e, &stack);
            EXPECT_GE(next, stack.minimum);
            EXPECT_LE(next, stack.maximum);
        }
    }
}

} // namespace
