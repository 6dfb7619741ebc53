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
// came far later than the wait asked for allowed.
class Deadline {
public:
    explicit Deadline(int boundMs) : end_(Clock::now() + std::chrono::milliseconds(boundMs)), last_(Clock::now()) {}

    // How long the caller may wait before asking again (it may wait less): at
    // most a slice, 0 once the bound is spent.
    int nextWaitMs()
    {
        const Clock::time_point now = Clock::now();
        const Clock::duration late = now - last_ - asked_;
        if (late > kStall) {
            end_ += late;
        }
        last_ = now;
        asked_ = std::clamp<Clock::duration>(end_ - now, Clock::duration::zero(), kSlice);
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(asked_).count());
    }

private:
    using Clock = std::chrono::steady_clock;
    // Longer than any wait a busy scheduler alone causes, shorter than the
    // bounds tests give.
    static constexpr Clock::duration kStall = std::chrono::milliseconds(1000);
    static constexpr Clock::duration kSlice = std::chrono::milliseconds(100);

    Clock::time_point end_;
    Clock::time_point last_;
    Clock::duration asked_ = Clock::duration::zero();
};

} // namespace zntest

#endif
