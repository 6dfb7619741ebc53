// A line taken down while its signal's time-out is on its way to the
// termination's lock, then registered again, over and over: the time-out
// never touches the freed termination, and the new one times its signals
// out as before.

#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "termmgr/tests/client_s1/events_testkit.h"

namespace {

// Set while the test wants a woken locker to run late.
std::atomic<bool> lateWakeups{false};
// The lock the test watches, and whether a thread other than the test's
// own (the timer thread, as nothing else takes it) found it held.
std::atomic<const void*> watched{nullptr};
std::atomic<bool> watchedContended{false};
thread_local bool testThread = false;

// AddressSanitizer does not see libc's own accesses to a mutex: the wrapper
// reads it where it does.
void touch(pthread_mutex_t* mutex)
{
    static_cast<void>(*reinterpret_cast<volatile const unsigned char*>(mutex));
}

} // namespace

extern "C" int __real_pthread_mutex_lock(pthread_mutex_t* mutex);

// Every pthread_mutex_lock of this program (linked with --wrap). A lock held
// by another thread is noted when it is the watched one, and with
// lateWakeups it is tried every millisecond instead of waited for, so the
// thread its release would wake takes it a little later.
extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex)
{
    touch(mutex);
    int rc = pthread_mutex_trylock(mutex);
    if (rc != EBUSY) {
        return rc;
    }
    if (mutex == watched.load() && !testThread) {
        watchedContended.store(true);
    }
    if (!lateWakeups.load()) {
        return __real_pthread_mutex_lock(mutex);
    }
    while (rc == EBUSY) {
        usleep(1000);
        touch(mutex);
        rc = pthread_mutex_trylock(mutex);
    }
    return rc;
}

namespace {

// Set while a line is being taken down: its device is slow to stop the tone,
// long enough for the tone's time-out to fall due and wait for the lock.
std::atomic<bool> tearingDown{false};

struct Timing {
    const char* name;
    bool late;
};

class LineTeardown : public EventFlow, public ::testing::WithParamInterface<Timing> {
protected:
    void SetUp() override
    {
        testThread = true;
        EventFlow::SetUp();
        znMdmTermClassRegisterStopSignalCB(lineClass_, [](ZnMdmTerm*, ZnMdmSignal* s, ZnMdmError*) {
            if (tearingDown.load()) {
                waitUntil([] { return watchedContended.load(); }, 2000);
            }
            return note("stop", s);
        });
    }

    void TearDown() override
    {
        lateWakeups.store(false);
        watched.store(nullptr);
        EventFlow::TearDown();
    }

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

    // Taken down as the phone manager does when the line goes inactive, and
    // registered again; true when the tone's time-out was seen waiting for
    // the lock as the line went.
    bool cycleLine()
    {
        watchedContended.store(false);
        watched.store(&line(0)->lock);
        ZnMegacoServiceChangeDescriptor serviceChange;
        znMegacoServiceChangeDescriptorConstruct(&serviceChange);
        znMegacoServiceChangeDescriptorSetMethod(&serviceChange, ZN_MEGACOSERVICECHANGEMETHOD_FORCED);
        znMegacoServiceChangeDescriptorSetReason(&serviceChange, 905);
        tearingDown.store(true);
        EXPECT_EQ(znMdmTermMgrUnregisterTerm(&mdm_, lines_[0], &serviceChange), 1);
        tearingDown.store(false);
        znMegacoServiceChangeDescriptorDestruct(&serviceChange);
        watched.store(nullptr);
        ZnMdmTermInitialState state;
        znMdmTermInitialStateConstruct(&state);
        lines_[0] = znMdmTermMgrRegisterPhysTerm(&mdm_, lineClass_, "line/1", &state, nullptr);
        znMdmTermInitialStateDestruct(&state);
        EXPECT_NE(lines_[0], nullptr);
        return watchedContended.load();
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
    EXPECT_TRUE(waitUntil([&] { return currentSignals() == 0; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Timings, LineTeardown,
                         ::testing::Values(Timing{"WokenLate", true}, Timing{"SchedulersOwn", false}),
                         [](const ::testing::TestParamInfo<Timing>& info) { return info.param.name; });
