// A line taken down while its signal's time-out is on its way to the
// termination's lock, then registered again, over and over: the time-out
// never touches the freed termination, and the new one times its signals
// out as before.

#include <algorithm>

#include "termmgr/tests/client_teardown/teardown_testkit.h"

namespace {

class LineTeardown : public TeardownFlow, public ::testing::WithParamInterface<Timing> {
protected:
    // A call progress tone of 10 ms on line/1, started as a command does.
    void startTone()
    {
        ZnMegacoPackageItem dt;
        znMegacoPackageItemConstruct(&dt, "cg", "dt");
        ZnMegacoSignal signal;
        znMegacoSignalConstruct(&signal, &dt);
        znMegacoSignalSetDuration(&signal, 1);
        ZnMegacoSignalsDescriptor signals;
        znMegacoSignalsDescriptorConstruct(&signals);
        znMegacoSignalsDescriptorAddSignal(&signals, &signal);
        znMegacoTermLock(line(0));
        znMegacoTermProcessSignals(line(0), &signals, nullptr);
        znMegacoTermUnlock(line(0));
        znMegacoSignalsDescriptorDestruct(&signals);
        znMegacoSignalDestruct(&signal);
        znMegacoPackageItemDestruct(&dt);
    }

    uint32_t currentSignals()
    {
        ZnMutexLock lock(&line(0)->lock);
        return _ZnListZnMegacoCurSignalSize(&line(0)->currentSignals);
    }
};

} // namespace

TEST_P(LineTeardown, TimeOutOnItsWayAsTheLineGoesNeverTouchesItAndTheNextLineTimesOut)
{
    // Each round waits for a tick of the timer thread (a tenth of a second).
    lateWakeups.store(GetParam().late);
    int raced = 0;
    for (int round = 0; round < 50 && lines_[0] != nullptr && !HasFailure(); ++round) {
        startTone();
        raced += cycleLine() ? 1 : 0;
    }
    lateWakeups.store(false);
    // Whatever the machine's timing, some rounds had the time-out waiting
    // for the lock as the line went.
    EXPECT_GT(raced, 0);
    ASSERT_NE(lines_[0], nullptr);
    callbacks().clear();
    startTone();
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto c = calls();
            return std::find(c.begin(), c.end(), "stop:cg/dt") != c.end();
        },
        5000));
    EXPECT_TRUE(waitUntil([&] { return currentSignals() == 0; }, zntest::kAnswerMs));
}

INSTANTIATE_TEST_SUITE_P(Timings, LineTeardown,
                         ::testing::Values(Timing{"WokenLate", true}, Timing{"SchedulersOwn", false}), timingName);
