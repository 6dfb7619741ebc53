// Lines completing their digit maps at once, one by its timer on the timer
// thread and one by a digit on the event thread. The gateway is left
// unregistered: no Notify goes, so nothing else joins the two threads, and a
// text the completions shared would show under ThreadSanitizer.

#include "termmgr/tests/client_teardown/teardown_testkit.h"

namespace {

class DigitCompletion : public TeardownFlow {
protected:
    bool collecting(int index)
    {
        ZnMutexLock lock(&line(index)->lock);
        return line(index)->digitMapActive != 0;
    }
};

} // namespace

TEST_F(DigitCompletion, OneLineTimesOutWhileAnotherCompletesByADigit)
{
    ASSERT_TRUE(run("Context = - { Modify = line/1 { Events = 1 { dd/ce { DigitMap = { T:1, (1x) } } } } }"));
    ASSERT_TRUE(run("Context = - { Modify = line/2 { Events = 1 { dd/ce { DigitMap = { T:4, (1x) } } } } }"));
    event(1, "dd", "d1");
    event(1, "dd", "d2");
    // line/1 first: the test looks at a line under its lock, and a look at
    // line/2 before line/1's time-out would join the two threads.
    EXPECT_TRUE(waitUntil([&] { return !collecting(0); }, zntest::kAnswerMs));
    EXPECT_TRUE(waitUntil([&] { return !collecting(1); }, zntest::kAnswerMs));
}
