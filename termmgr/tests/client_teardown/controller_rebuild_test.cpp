// The controller entity rebuilt by the walk timer (a hand-off), or taken
// down by the app's restart of the registration, while its own send timer is
// on its way in a batch: every other timer of that batch still gets its call,
// and the send timer's call finds the entity it was armed for whole.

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

    bool sendTimerArmed() { return manager_.mgcEntity->sendTimer.state.load() == ZN_TIMER_STATE_ALIVE; }

    bool handOffPending()
    {
        ZnMutexLock lock(&manager_.mutex);
        return manager_.handOffPending != 0;
    }

    ZnTimer mark_{};
    std::atomic<bool> marked_{false};
    ZnTimer gate_{};
    std::atomic<int> gateState_{0};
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
    ASSERT_TRUE(waitUntil([&] { return sendTimerArmed(); }, zntest::kAnswerMs));
    // Past that window, so the walk timer armed now falls due after it.
    usleep(60000);
    mgc().sendTo(ip_, mgc().header() + "Transaction = 9001 { Context = - { ServiceChange = ROOT { Services { "
                                       "Method = HandOff, MgcIdToTry = [" + mgc().ip() + "]:2944 } } } }");
    ASSERT_TRUE(waitUntil([&] { return handOffPending(); }, zntest::kAnswerMs));
    // One batch: the walk timer, which rebuilds the controller entity, runs
    // first; then the entity's send timer, then the mark.
    releaseTimerThread();
    EXPECT_TRUE(waitUntil([&] { return marked_.load(); }, zntest::kAnswerMs)) << "a timer of the batch was never called back";
    EXPECT_FALSE(mgc().receiveMatching(kServiceChangeRequest).empty());
    expectTimerThreadRuns();
}

TEST_F(ControllerRebuild, SendTimerOnItsWayOutlivesTheEntityTheAppTakesDown)
{
    connect();
    const std::string reply = modify("line/1", "Events = 1 { al/of }");
    ASSERT_FALSE(reply.empty());
    ASSERT_FALSE(hasError(reply)) << reply;
    holdTimerThread();
    event(0, "al", "of");
    ASSERT_TRUE(waitUntil([&] { return sendTimerArmed(); }, zntest::kAnswerMs));
    // Past the bundling window, so the gate armed now falls due after the
    // send timer: both are taken in one batch, the gate's call first.
    usleep(60000);
    // The gate's call holds the timer thread until the test opens it: the
    // send timer's call is then on its way behind it.
    armHold(&gate_, &gateState_);
    releaseTimerThread();
    ASSERT_TRUE(waitUntil([&] { return gateState_.load() == 2; }, zntest::kAnswerMs));
    // The app restarts the registration at a controller whose address cannot
    // be had: the entity goes and none is built in its place.
    lockErrors.store(0);
    ZnMegacoEntityAddress unreachable;
    znMegacoEntityAddressConstructMtp(&unreachable, "0A0B");
    znMegacoTermMgrRestartRegistration(&manager_, &unreachable);
    znMegacoEntityAddressDestruct(&unreachable);
    gateState_.store(0);
    expectTimerThreadRuns();
    EXPECT_EQ(lockErrors.load(), 0) << "the send timer's call locked the mutex of the entity taken down";
}

TEST_F(ControllerRebuild, ReplyReadBeforeTheAppTakesTheEntityDownRegistersNothing)
{
    ZnMegacoEntityAddress mid;
    znMegacoEntityAddressConstruct(&mid, mgc().ip().c_str(), "", 2944);
    znMegacoTermMgrRestartRegistration(&manager_, &mid);
    znMegacoEntityAddressDestruct(&mid);
    const std::string sc = mgc().receiveMatching(kServiceChangeRequest);
    ASSERT_FALSE(sc.empty());
    // No walk timer may build another entity before the reply's call has run.
    holdTimerThread();
    watched.store(&manager_.mutex);
    watchedContended.store(false);
    pthread_mutex_lock(&manager_.mutex);
    ZnMegacoEntity* taken = manager_.mgcEntity;
    mgc().sendTo(ip_, mgc().header() + "Reply = " + std::to_string(requestId(sc)) +
                          " { Context = - { ServiceChange = ROOT } }");
    // The reply has been read: its call waits for the manager.
    const bool waiting = waitUntil([] { return watchedContended.load(); }, zntest::kAnswerMs);
    // Meanwhile the app restarts the registration at a controller whose
    // address cannot be had: the entity the reply came for goes, and none is
    // built in its place.
    ZnMegacoEntityAddress unreachable;
    znMegacoEntityAddressConstructMtp(&unreachable, "0A0B");
    znMegacoTermMgrRestartRegistration(&manager_, &unreachable);
    znMegacoEntityAddressDestruct(&unreachable);
    pthread_mutex_unlock(&manager_.mutex);
    ASSERT_TRUE(waiting);
    watched.store(nullptr);
    // The reply's call is over once its reader has let go of the entity:
    // only the registration's block, which the held timer thread has not
    // freed yet, holds it then.
    EXPECT_TRUE(waitUntil([&] { return taken->holders.load() == 1; }, zntest::kAnswerMs));
    EXPECT_NE(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_REGISTERED);
    releaseTimerThread();
    expectTimerThreadRuns();
}
