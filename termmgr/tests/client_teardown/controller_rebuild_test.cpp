// The controller entity rebuilt by the walk timer (a hand-off) while its own
// send timer is on its way in the same batch: every other timer of that
// batch still gets its call.

#include <unistd.h>

#include "termmgr/tests/client_teardown/teardown_testkit.h"

namespace {

class ControllerRebuild : public TeardownFlow {
protected:
    // A toolkit timer armed before the others, so it falls due first.
    void armMark()
    {
        znTimerConstruct(&mark_, 1, [](ZnTimer*, void* data) { static_cast<std::atomic<bool>*>(data)->store(true); },
                         &marked_);
        ASSERT_EQ(znTimerStart(&mark_), 1);
    }

    bool handOffPending()
    {
        ZnMutexLock lock(&manager_.mutex);
        return manager_.handOffPending != 0;
    }

    ZnTimer mark_{};
    std::atomic<bool> marked_{false};
};

} // namespace

TEST_F(ControllerRebuild, SendTimerOnItsWayBehindTheWalkTimerLosesNoTimerOfItsBatch)
{
    connect();
    const std::string reply = modify("line/1", "Events = 1 { al/of }");
    ASSERT_FALSE(reply.empty());
    ASSERT_FALSE(hasError(reply)) << reply;
    holdTimerThread();
    armMark();
    // The off-hook's Notify waits for the bundling window of the controller
    // entity's send timer.
    event(0, "al", "of");
    ASSERT_TRUE(waitUntil(
        [&] { return manager_.mgcEntity.sendTimer.state.load() == ZN_TIMER_STATE_ALIVE; }, 5000));
    // Past that window, so the walk timer armed now falls due after it.
    usleep(60000);
    mgc().sendTo(ip_, mgc().header() + "Transaction = 9001 { Context = - { ServiceChange = ROOT { Services { "
                                       "Method = HandOff, MgcIdToTry = [" + mgc().ip() + "]:2944 } } } }");
    ASSERT_TRUE(waitUntil([&] { return handOffPending(); }, 5000));
    // One batch: the walk timer, which rebuilds the controller entity, runs
    // first; then the entity's send timer, then the mark.
    releaseTimerThread();
    EXPECT_TRUE(waitUntil([&] { return marked_.load(); }, 5000)) << "a timer of the batch was never called back";
    EXPECT_FALSE(mgc().receiveMatching(kServiceChangeRequest).empty());
    expectTimerThreadRuns();
}
