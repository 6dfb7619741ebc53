#ifndef ZN_MEGACO_TESTS_CLIENT_TEARDOWN_TEARDOWN_TESTKIT_H
#define ZN_MEGACO_TESTS_CLIENT_TEARDOWN_TEARDOWN_TESTKIT_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/kernel/zntimer.h"
#include "megaco/common/parser/znmegacofromtext.h"
#include "termmgr/tests/client_s1/events_testkit.h"
#include "termmgr/tests/client_teardown/late_locks.h"

// Lines and the controller entity taken down or rebuilt while one of their
// timers is on its way: the gateway of the events tests, unregistered unless
// a test connects it (so taking a line down sends nothing), whose line class
// can be made slow to stop a tone.

// Whether a woken locker runs late or as the scheduler has it.
struct Timing {
    const char* name;
    bool late;
};

inline std::string timingName(const ::testing::TestParamInfo<Timing>& info)
{
    return info.param.name;
}

class TeardownFlow : public EventFlow {
protected:
    void SetUp() override
    {
        testThread = true;
        EventFlow::SetUp();
        znMdmTermClassRegisterStopSignalCB(lineClass_, [](ZnMdmTerm* term, ZnMdmSignal* s, ZnMdmError*) {
            // A line being taken down: its device is slow to stop the tone,
            // long enough for a timer of the line to fall due and wait for
            // the lock. A timer thread the test holds goes on from here, so
            // a timer of the line armed meanwhile is still on its way.
            if (tearingDown().load()) {
                held().store(0);
                waitUntil([] { return watchedContended.load(); }, 2000);
            }
            // The held line's device stops its tone only when the test lets
            // it.
            if (term == heldLine().load()) {
                stopping().store(true);
                waitUntil([] { return heldLine().load() == nullptr; }, zntest::kAnswerMs);
            }
            return note("stop", s);
        });
    }

    void TearDown() override
    {
        releaseTimerThread();
        lateWakeups.store(false);
        watched.store(nullptr);
        heldLine().store(nullptr);
        EventFlow::TearDown();
    }

    static std::atomic<bool>& tearingDown()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<ZnMdmTerm*>& heldLine()
    {
        static std::atomic<ZnMdmTerm*> held{nullptr};
        return held;
    }
    static std::atomic<bool>& stopping()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }

    // One action run as the controller's request would run it; true when it
    // succeeded.
    bool run(const std::string& action)
    {
        const std::string text = "Transaction = 1 { " + action + " }";
        ZnMegacoTransaction transaction;
        if (znMegacoTransactionConstructFromTextA(&transaction, text.c_str(), nullptr, &znDefaultAlloc) == nullptr) {
            ADD_FAILURE() << "unparsed: " << action;
            return false;
        }
        ZnMegacoTransactionReply reply;
        znMegacoTransactionReplyConstructFromTransactionA(&reply, &transaction, &znDefaultAlloc);
        const int done =
            znMegacoTermMgrProcessAction(&manager_, znMegacoTransactionGetActionListElem(&transaction, 0), &reply);
        znMegacoTransactionReplyDestruct(&reply);
        znMegacoTransactionDestruct(&transaction);
        return done == 1;
    }

    // Taken down as the phone manager does when the line goes inactive.
    void unregister(int index)
    {
        ZnMegacoServiceChangeDescriptor serviceChange;
        znMegacoServiceChangeDescriptorConstruct(&serviceChange);
        znMegacoServiceChangeDescriptorSetMethod(&serviceChange, ZN_MEGACOSERVICECHANGEMETHOD_FORCED);
        znMegacoServiceChangeDescriptorSetReason(&serviceChange, 905);
        EXPECT_EQ(znMdmTermMgrUnregisterTerm(&mdm_, lines_[index], &serviceChange), 1);
        znMegacoServiceChangeDescriptorDestruct(&serviceChange);
        lines_[index] = nullptr;
    }

    void reregister(int index)
    {
        ZnMdmTermInitialState state;
        znMdmTermInitialStateConstruct(&state);
        const std::string name = "line/" + std::to_string(index + 1);
        lines_[index] = znMdmTermMgrRegisterPhysTerm(&mdm_, lineClass_, name.c_str(), &state, nullptr);
        znMdmTermInitialStateDestruct(&state);
        EXPECT_NE(lines_[index], nullptr);
    }

    // line/1 taken down with its device slow to stop the tone, and
    // registered again; true when a timer of the line was seen waiting for
    // its lock as it went. A held timer thread is let go once the teardown
    // holds that lock.
    bool cycleLine()
    {
        watchedContended.store(false);
        watched.store(&line(0)->lock);
        tearingDown().store(true);
        unregister(0);
        tearingDown().store(false);
        watched.store(nullptr);
        reregister(0);
        return watchedContended.load();
    }

    // The digits a line has collected so far.
    std::string dialled(int index)
    {
        ZnMutexLock lock(&line(index)->lock);
        return line(index)->dialString;
    }

    // A timer thread blocked for good (on a lock freed under it) would hang
    // the manager's teardown: a probe timer tells, and the program then ends
    // at once with the failure instead of at the run's time limit.
    void expectTimerThreadRuns()
    {
        probed_.store(false);
        znTimerConstruct(&probe_, 1, [](ZnTimer*, void* data) { static_cast<std::atomic<bool>*>(data)->store(true); },
                         &probed_);
        ASSERT_EQ(znTimerStart(&probe_), 1);
        if (!waitUntil([&] { return probed_.load(); }, zntest::kAnswerMs)) {
            ADD_FAILURE() << "the timer thread no longer runs";
            std::fflush(stdout);
            std::_Exit(1);
        }
    }

    // Arms a timer whose call holds the timer thread (*held then 2) until
    // *held is set to 0.
    static void armHold(ZnTimer* timer, std::atomic<int>* held)
    {
        held->store(1);
        znTimerConstruct(
            timer, 1,
            [](ZnTimer*, void* data) {
                auto* state = static_cast<std::atomic<int>*>(data);
                state->store(2);
                waitUntil([&] { return state->load() == 0; }, zntest::kAnswerMs);
            },
            held);
        ASSERT_EQ(znTimerStart(timer), 1);
    }

    // Holds the timer thread inside a callback until released, so timers
    // armed meanwhile fall due together and are taken in one batch.
    void holdTimerThread()
    {
        armHold(&holder_, &held());
        ASSERT_TRUE(waitUntil([] { return held().load() == 2; }, zntest::kAnswerMs));
    }

    void releaseTimerThread() { held().store(0); }

private:
    // The hold's state, where the line class's callbacks reach it.
    static std::atomic<int>& held()
    {
        static std::atomic<int> state{0};
        return state;
    }

    ZnTimer holder_{};
    ZnTimer probe_{};
    std::atomic<bool> probed_{false};
};

#endif
