#ifndef ZN_TESTING_DEADLINE_H
#define ZN_TESTING_DEADLINE_H

#include <algorithm>
#include <chrono>

namespace zntest {

// The end of a test's wait for something that should come, moved on by every
// stretch in which the test process did not run. A loaded host can stall a
// whole machine for seconds; on waking, a wait measured only by the clock
// would end before the thread that sends the awaited reply had run again, and
// a reply on its way would read as "none came". The waiter asks for its next
// wait often (a slice at most), so a stall shows as a look at the clock that
// came far later than the wait asked for allowed. The end moves on by half a
// minute at most, so a waiter whose own work between looks is slow still ends.
class Deadline {
public:
    explicit Deadline(int boundMs) : end_(Clock::now() + std::chrono::milliseconds(boundMs)), last_(Clock::now()) {}

    // How long the caller may wait before asking again (it may wait less): at
    // most a slice, 0 once the bound is spent.
    int nextWaitMs()
    {
        const Clock::time_point now = Clock::now();
        const Clock::duration late = std::min(now - last_ - asked_, kMostMovedOn - movedOn_);
        if (late > kStall) {
            end_ += late;
            movedOn_ += late;
        }
        last_ = now;
        asked_ = std::clamp<Clock::duration>(end_ - now, Clock::duration::zero(), kSlice);
        spent_ = asked_ == Clock::duration::zero();
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(asked_).count());
    }

    // Whether the last answer was 0: the caller's last look is behind it.
    bool spent() const { return spent_; }

private:
    using Clock = std::chrono::steady_clock;
    // Longer than any wait a busy scheduler alone causes, shorter than the
    // bounds tests give.
    static constexpr Clock::duration kStall = std::chrono::milliseconds(1000);
    static constexpr Clock::duration kSlice = std::chrono::milliseconds(100);
    static constexpr Clock::duration kMostMovedOn = std::chrono::seconds(30);

    Clock::time_point end_;
    Clock::time_point last_;
    Clock::duration asked_ = Clock::duration::zero();
    Clock::duration movedOn_ = Clock::duration::zero();
    bool spent_ = false;
};

} // namespace zntest

#endif
