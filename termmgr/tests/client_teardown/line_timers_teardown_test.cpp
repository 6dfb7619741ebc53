// A line's own timers (digit collection, the retry of its events) on their
// way as the line is taken down: their expiry never reaches the freed line,
// nor does the timer thread read their records there, and every timer of the
// gateway goes on running.

#include <unistd.h>

#include "termmgr/tests/client_teardown/teardown_testkit.h"

namespace {

// A digit map whose short timer falls due at the next tick once a first
// digit is in.
const char* const kDialTone =
    "Context = - { Modify = line/1 { Signals { cg/dt }, "
    "Events = 1 { dd/ce { KeepActive, DigitMap = { T:4, S:0, (1x|2xx) } } } } }";

class DigitTimerTeardown : public TeardownFlow, public ::testing::WithParamInterface<Timing> {};

} // namespace

// The subscriber dials 1 under dial tone, and the line is taken down while
// its device is slow to stop the tone: the short timer falls due meanwhile
// and waits for the line's lock.
TEST_P(DigitTimerTeardown, ShortTimerOnItsWayAsTheLineGoesNeverTouchesIt)
{
    // Each round waits for two ticks of the timer thread (a tenth of a
    // second each).
    lateWakeups.store(GetParam().late);
    int raced = 0;
    for (int round = 0; round < 10 && lines_[0] != nullptr && !HasFailure(); ++round) {
        ASSERT_TRUE(run(kDialTone));
        // The digit collected stays in until the line goes, however late
        // this thread looks: the short timer cannot fall due before.
        holdTimerThread();
        event(0, "dd", "d1");
        ASSERT_TRUE(waitUntil([&] { return dialled(0) == "1"; }, zntest::kAnswerMs));
        raced += cycleLine() ? 1 : 0;
    }
    lateWakeups.store(false);
    EXPECT_GT(raced, 0);
    expectTimerThreadRuns();
    // The line registered again times its collection out.
    ASSERT_NE(lines_[0], nullptr);
    ASSERT_TRUE(run("Context = - { Modify = line/1 { Events = 1 { dd/ce { DigitMap = { T:0, (1x|2xx) } } } } }"));
    EXPECT_TRUE(waitUntil(
        [&] {
            ZnMutexLock lock(&line(0)->lock);
            return line(0)->digitMapActive == 0;
        },
        5000));
}

INSTANTIATE_TEST_SUITE_P(Timings, DigitTimerTeardown,
                         ::testing::Values(Timing{"WokenLate", true}, Timing{"SchedulersOwn", false}), timingName);

namespace {

// A timer of line/1, armed with the line's Events in place.
struct LineTimer {
    const char* name;
    const char* events;
    bool retry;
};

class TimerInBatch : public TeardownFlow, public ::testing::WithParamInterface<LineTimer> {
protected:
    void armLineTimer()
    {
        if (GetParam().retry) {
            // An off-hook that comes while a command holds the line waits
            // for the retry; its 20 ms fall due before the tone's 10 ms
            // armed after this.
            znMegacoTermLock(line(0));
            event(0, "al", "of");
            znMegacoTermUnlock(line(0));
            usleep(15000);
        } else {
            // A first digit starts the short timer.
            event(0, "dd", "d1");
            ASSERT_TRUE(waitUntil([&] { return dialled(0) == "1"; }, zntest::kAnswerMs));
        }
    }
};

} // namespace

// line/1's timer is taken in the same tick behind line/2's tone time-out,
// which waits for line/2's lock: the event thread holds it while line/2's
// device stops the tone on an off-hook. line/1 is taken down meanwhile.
TEST_P(TimerInBatch, TimerTakenBehindAnotherLinesTimeOutNeverReachesTheFreedLine)
{
    ASSERT_TRUE(run("Context = - { Modify = line/2 { Events = 2 { al/of } } }"));
    ASSERT_TRUE(run(std::string("Context = - { Modify = line/1 { ") + GetParam().events + " } }"));
    holdTimerThread();
    armLineTimer();
    ASSERT_TRUE(run("Context = - { Modify = line/2 { Signals { cg/dt { Duration = 1 } } } }"));
    // Both due before the timer thread's next look.
    usleep(20000);
    stopping().store(false);
    heldLine().store(lines_[1]);
    event(1, "al", "of");
    ASSERT_TRUE(waitUntil([] { return stopping().load(); }, zntest::kAnswerMs));
    watchedContended.store(false);
    watched.store(&line(1)->lock);
    releaseTimerThread();
    ASSERT_TRUE(waitUntil([] { return watchedContended.load(); }, zntest::kAnswerMs));
    watched.store(nullptr);
    unregister(0);
    heldLine().store(nullptr);
    expectTimerThreadRuns();
    reregister(0);
}

INSTANTIATE_TEST_SUITE_P(
    LineTimers, TimerInBatch,
    ::testing::Values(LineTimer{"EventRetry", "Events = 1 { al/of }", true},
                      LineTimer{"DigitShortTimer", "Events = 1 { dd/ce { DigitMap = { T:4, S:0, (1x|2xx) } } }",
                                false}),
    [](const ::testing::TestParamInfo<LineTimer>& info) { return info.param.name; });
