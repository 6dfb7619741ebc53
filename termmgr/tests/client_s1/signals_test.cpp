#include <algorithm>
#include <atomic>
#include <thread>

#include "core/util/znstring.h"
#include "termmgr/tests/client_s1/events_testkit.h"

// Signals descriptors from a UDP controller carried out through the line
// class's start, play and stop callbacks, their timers and their g/sc
// completion Notify.

namespace {

bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// How many holders share the texts of a signal's name.
uint32_t sharers(const ZnMegacoSignal* signal)
{
    const ZnMegacoPackageItem* name = znMegacoEventGetName(signal);
    return std::max(znStringHeader(name->package)->refs, znStringHeader(name->item)->refs);
}

bool replied(const std::string& text)
{
    return std::regex_search(text, std::regex(R"((MF|Modify)\s*=\s*line/1\b)")) && !has(text, "rror");
}

} // namespace

class Signals : public EventFlow {
protected:
    ZnMegacoTerm* term() { return line(0); }

    // The long timer of the first current signal, NULL when none.
    ZnMegacoLongTimer* firstTimer()
    {
        ZnMutexLock lock(&term()->lock);
        auto* list = &term()->currentSignals;
        auto* n = _ZnListZnMegacoCurSignalBegin(list);
        return n == _ZnListZnMegacoCurSignalEnd(list) ? nullptr : n->element.timer;
    }

    uint32_t currentSignals()
    {
        ZnMutexLock lock(&term()->lock);
        return _ZnListZnMegacoCurSignalSize(&term()->currentSignals);
    }

    // The timer of the first signal list's running signal, NULL when none.
    ZnMegacoLongTimer* listTimer()
    {
        ZnMutexLock lock(&term()->lock);
        auto* lists = &term()->currentSignalLists;
        auto* n = _ZnListZnMegacoCurSignalListBegin(lists);
        return n == _ZnListZnMegacoCurSignalListEnd(lists) ? nullptr : n->element.timer;
    }

    uint32_t currentLists()
    {
        ZnMutexLock lock(&term()->lock);
        return _ZnListZnMegacoCurSignalListSize(&term()->currentSignalLists);
    }

    bool called(const std::string& what, int boundMs = 5000)
    {
        return waitUntil(
            [&] {
                const auto c = calls();
                return std::find(c.begin(), c.end(), what) != c.end();
            },
            boundMs);
    }
};

TEST_F(Signals, CallProgressToneRunsItsDefaultDurationOrTheGivenOne)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Signals { cg/dt }")));
    EXPECT_EQ(calls(), std::vector<std::string>{"start:cg/dt"});
    ZnMegacoLongTimer* timer = firstTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->timer.interval, 16000ull * 1000000ull);
    EXPECT_EQ(timer->periods, 0u);
    // The expiry is driven here rather than waited for.
    znMegacoLongTimerExpire(&timer->timer, timer);
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:cg/dt", "stop:cg/dt"}));
    EXPECT_EQ(currentSignals(), 0u);

    ASSERT_TRUE(replied(modify("line/1", "Signals { cg/dt { Duration = 50 } }")));
    EXPECT_EQ(firstTimer()->timer.interval, 500ull * 1000000ull);
    // 500 ms on the real timer thread; the bound is generous.
    EXPECT_TRUE(waitUntil([&] { return currentSignals() == 0; }, 10000));
    EXPECT_EQ(calls().back(), "stop:cg/dt");
}

TEST_F(Signals, BriefSignalIsPlayedNotStarted)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Signals { alert/ri { SignalType = Brief } }")));
    EXPECT_EQ(calls(), std::vector<std::string>{"play:alert/ri"});
    EXPECT_EQ(currentSignals(), 0u);
    // Brief by the package: digits.
    ASSERT_TRUE(replied(modify("line/1", "Signals { dg/d5 }")));
    EXPECT_EQ(calls().back(), "play:dg/d5");
    EXPECT_EQ(currentSignals(), 0u);
}

TEST_F(Signals, KeepActiveRepeatNeitherStopsNorRestarts)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Signals { cg/dt }")));
    ASSERT_TRUE(replied(modify("line/1", "Signals { cg/dt { KeepActive } }")));
    EXPECT_EQ(calls(), std::vector<std::string>{"start:cg/dt"});
    EXPECT_EQ(currentSignals(), 1u);
    // Without KeepActive the running one is stopped and a new one started.
    ASSERT_TRUE(replied(modify("line/1", "Signals { cg/dt }")));
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:cg/dt", "stop:cg/dt", "start:cg/dt"}));
    EXPECT_EQ(currentSignals(), 1u);
}

TEST_F(Signals, EmptyDescriptorStopsEverythingReportingOnlyWhereAsked)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 20 { g/sc }")));
    ASSERT_TRUE(replied(modify("line/1", "Signals { cg/dt { NotifyCompletion = { IntBySigDescr } }, alert/ri }")));
    EXPECT_EQ(currentSignals(), 2u);
    ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
    EXPECT_EQ(currentSignals(), 0u);
    EXPECT_TRUE(called("stop:cg/dt"));
    EXPECT_TRUE(called("stop:alert/ri"));
    const std::string n = notify();
    EXPECT_TRUE(has(n, "g/sc")) << n;
    EXPECT_TRUE(has(n, "cg/dt")) << n;
    EXPECT_TRUE(has(n, "Meth=SD")) << n;
    EXPECT_FALSE(has(n, "alert/ri")) << n;
    EXPECT_EQ(notify(500), "");
}

TEST_F(Signals, ListRepeatedByIdKeepsRunningAndAnOmittedOneIsStopped)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 21 { g/sc { KeepActive } }")));
    const std::string list1 = "SignalList = 1 { cg/dt { NotifyCompletion = { IntBySigDescr } }, cg/rt }";
    ASSERT_TRUE(replied(modify("line/1", "Signals { " + list1 + " }")));
    EXPECT_EQ(calls(), std::vector<std::string>{"start:cg/dt"});
    EXPECT_EQ(currentLists(), 1u);
    ASSERT_TRUE(replied(modify("line/1", "Signals { " + list1 + " }")));
    EXPECT_EQ(calls(), std::vector<std::string>{"start:cg/dt"});
    EXPECT_EQ(currentLists(), 1u);
    ASSERT_TRUE(replied(modify("line/1", "Signals { SignalList = 2 { cg/bt } }")));
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:cg/dt", "stop:cg/dt", "start:cg/bt"}));
    EXPECT_EQ(currentLists(), 1u);
    const std::string n = notify();
    EXPECT_TRUE(has(n, "cg/1{cg/dt}")) << n;
    EXPECT_TRUE(has(n, "Meth=SD")) << n;
}

TEST_F(Signals, ListOfBriefSignalsPlaysAllAndLeavesNothing)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Signals { SignalList = 3 { dg/d1, dg/d2, dg/d3 } }")));
    EXPECT_EQ(calls(), (std::vector<std::string>{"play:dg/d1", "play:dg/d2", "play:dg/d3"}));
    EXPECT_EQ(currentLists(), 0u);
}

TEST_F(Signals, UnknownSignalOrUnsupportedPackageGives513Or440)
{
    connect();
    const std::string unknown = modify("line/1", "Signals { cg/zz }");
    EXPECT_TRUE(has(unknown, "513")) << unknown;
    const std::string unsupported = modify("line/1", "Signals { xcg/roh }");
    EXPECT_TRUE(has(unsupported, "513")) << unsupported;
}

TEST_F(Signals, TimeOutAndEventOnTheSameLineNeverDeadlock)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 22 { al/of { KeepActive }, g/sc }")));
    ZnMegacoSignalsDescriptor signals;
    znMegacoSignalsDescriptorConstruct(&signals);
    ZnMegacoPackageItem dt;
    znMegacoPackageItemConstruct(&dt, "cg", "dt");
    ZnMegacoSignal signal;
    znMegacoSignalConstruct(&signal, &dt);
    znMegacoSignalSetDuration(&signal, 1);
    znMegacoSignalSetNotifyCompletion(&signal, ZN_MEGACO_SIGNAL_REASON_TIMEOUT | ZN_MEGACO_SIGNAL_REASON_EVENT);
    znMegacoSignalsDescriptorAddSignal(&signals, &signal);
    std::atomic<bool> stop{false};
    std::thread events([&] {
        while (!stop.load()) {
            event(0, "al", "of");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // A bounded loop: each round a command starts a 10 ms signal whose
    // time-out races the events; the test ends only if nothing deadlocks.
    for (int round = 0; round < 100; ++round) {
        znMegacoTermLock(term());
        znMegacoTermProcessSignals(term(), &signals, nullptr);
        znMegacoTermUnlock(term());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (!notify(1).empty()) {
        }
    }
    stop.store(true);
    events.join();
    znMegacoSignalDestruct(&signal);
    znMegacoPackageItemDestruct(&dt);
    znMegacoSignalsDescriptorDestruct(&signals);
    EXPECT_TRUE(waitUntil([&] { return currentSignals() == 0; }, 10000));
}

// A running signal outlives the command that started it and may be ended on
// the timer thread while the command's descriptor goes on its worker; an
// audit's copy goes on a worker too. The toolkit's strings count their
// sharers without atomics (ThreadSanitizer once caught the time-out and the
// descriptor's end racing on a count), so none of them shares a text.
TEST_F(Signals, RunningSignalsShareNoTextWithTheCommandOrAnAudit)
{
    connect();
    ZnMegacoPackageItem dt;
    znMegacoPackageItemConstruct(&dt, "cg", "dt");
    ZnMegacoSignal tone;
    znMegacoSignalConstruct(&tone, &dt);
    // Ten minutes: nothing ends it during the test.
    znMegacoSignalSetDuration(&tone, 60000);
    ZnMegacoPackageItem ri;
    znMegacoPackageItemConstruct(&ri, "alert", "ri");
    ZnMegacoSignal ring;
    znMegacoSignalConstruct(&ring, &ri);
    znMegacoSignalSetDuration(&ring, 60000);
    ZnMegacoSignalList list;
    znMegacoSignalListConstruct(&list, 7);
    znMegacoSignalListAddSignal(&list, &ring);
    ZnMegacoSignalsDescriptor signals;
    znMegacoSignalsDescriptorConstruct(&signals);
    znMegacoSignalsDescriptorAddSignal(&signals, &tone);
    znMegacoSignalsDescriptorAddSignalList(&signals, &list);
    const ZnMegacoSignal* requested = znMegacoSignalsDescriptorGetSignal(&signals, 0);
    const uint32_t before = sharers(requested);

    znMegacoTermLock(term());
    EXPECT_EQ(znMegacoTermProcessSignals(term(), &signals, nullptr), 1);
    znMegacoTermUnlock(term());
    ZnMegacoSignalsDescriptor audit;
    znMegacoSignalsDescriptorConstruct(&audit);
    znMegacoTermAuditSignals(term(), &audit);
    EXPECT_EQ(znMegacoSignalsDescriptorGetNumSignals(&audit), 1u);
    {
        ZnMutexLock lock(&term()->lock);
        auto* single = _ZnListZnMegacoCurSignalBegin(&term()->currentSignals);
        ASSERT_NE(single, _ZnListZnMegacoCurSignalEnd(&term()->currentSignals));
        EXPECT_EQ(sharers(&single->element.signal), 1u);
        auto* running = _ZnListZnMegacoCurSignalListBegin(&term()->currentSignalLists);
        ASSERT_NE(running, _ZnListZnMegacoCurSignalListEnd(&term()->currentSignalLists));
        EXPECT_EQ(sharers(znMegacoSignalListGetSignal(&running->element.list, 0)), 1u);
    }
    EXPECT_EQ(sharers(requested), before);
    znMegacoSignalsDescriptorDestruct(&audit);
    znMegacoSignalsDescriptorDestruct(&signals);
    znMegacoSignalListDestruct(&list);
    znMegacoSignalDestruct(&ring);
    znMegacoPackageItemDestruct(&ri);
    znMegacoSignalDestruct(&tone);
    znMegacoPackageItemDestruct(&dt);
}

TEST_F(Signals, FreshClassAnswersSignalsWith513AndItsDefaultText)
{
    ZnMdmTermClass* fresh = znMdmTermMgrCreateTermClass(&mdm_);
    znMdmTermClassAddPackage(fresh, "cg", 1);
    ZnMdmTermInitialState state;
    znMdmTermInitialStateConstruct(&state);
    ASSERT_NE(znMdmTermMgrRegisterPhysTerm(&mdm_, fresh, "line/9", &state, nullptr), nullptr);
    znMdmTermInitialStateDestruct(&state);
    connect();
    const std::string reply = modify("line/9", "Signals { cg/dt }");
    EXPECT_TRUE(has(reply, "513")) << reply;
    EXPECT_TRUE(has(reply, "Media Gateway unequipped to generate requested Signals")) << reply;
}

TEST_F(Signals, CompletionReportedByTheClassEndsTheSignal)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 23 { g/sc { KeepActive } }")));
    ASSERT_TRUE(replied(modify("line/1", "Signals { alert/ri { NotifyCompletion = { TimeOut, OtherReason } } }")));
    EXPECT_EQ(currentSignals(), 1u);
    // The signal gave no type of its own: a kind 1 completion is "TO".
    znMdmTermSignalCompleted(lines_[0], "ri", "alert", nullptr, ZN_MDM_SIGNAL_COMPLETED_TIMEOUT);
    EXPECT_EQ(currentSignals(), 0u);
    const std::string n = notify();
    EXPECT_TRUE(has(n, "alert/ri")) << n;
    EXPECT_TRUE(has(n, "Meth=TO")) << n;
    // With its own timeout type the same report is "NC".
    ASSERT_TRUE(replied(modify(
        "line/1", "Signals { alert/ri { SignalType = TimeOut, NotifyCompletion = { TimeOut, OtherReason } } }")));
    znMdmTermSignalCompleted(lines_[0], "ri", "alert", nullptr, ZN_MDM_SIGNAL_COMPLETED_TIMEOUT);
    const std::string other = notify();
    EXPECT_TRUE(has(other, "Meth=NC")) << other;
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:alert/ri", "start:alert/ri"}));
}

// Each signal of a list that ends is stopped before the next starts (the
// line's port takes no second tone while one plays), the next one really
// starts, each completion is reported where asked, and the list ends with
// its last signal.
TEST_F(Signals, ListGoesOnSignalBySignalStoppingEachThatEnds)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 24 { g/sc { KeepActive } }")));
    ASSERT_TRUE(replied(modify("line/1", "Signals { SignalList = 7 { cg/dt { Duration = 50, NotifyCompletion = { "
                                         "TimeOut } }, cg/bt { NotifyCompletion = { TimeOut } } } }")));
    EXPECT_EQ(calls(), std::vector<std::string>{"start:cg/dt"});
    ZnMegacoLongTimer* timer = listTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->timer.interval, 500ull * 1000000ull);
    znMegacoLongTimerExpire(&timer->timer, timer);
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:cg/dt", "stop:cg/dt", "start:cg/bt"}));
    EXPECT_EQ(currentLists(), 1u);
    const std::string first = notify();
    EXPECT_TRUE(has(first, "SigID=\"cg/7{cg/dt}\"")) << first;
    EXPECT_TRUE(has(first, "Meth=TO")) << first;
    // Written as the grammar names event parameters: no package.
    EXPECT_FALSE(has(first, "g/SigI")) << first;
    EXPECT_FALSE(has(first, "g/Meth")) << first;
    // The busy tone runs its own 30 s, then the list is done.
    timer = listTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->timer.interval, 30000ull * 1000000ull);
    znMegacoLongTimerExpire(&timer->timer, timer);
    EXPECT_EQ(calls().back(), "stop:cg/bt");
    EXPECT_EQ(currentLists(), 0u);
    const std::string last = notify();
    EXPECT_TRUE(has(last, "SigID=\"cg/7{cg/bt}\"")) << last;
}

// A signal the class reports complete moves its list on the same way; an
// on/off signal last holds the list until it is stopped.
TEST_F(Signals, CompletionReportedByTheClassMovesTheListOn)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 25 { g/sc { KeepActive } }")));
    ASSERT_TRUE(replied(modify("line/1", "Signals { SignalList = 8 { alert/ri { NotifyCompletion = { TimeOut, "
                                         "OtherReason } }, cg/rt { SignalType = OnOff } } }")));
    EXPECT_EQ(calls(), std::vector<std::string>{"start:alert/ri"});
    znMdmTermSignalCompleted(lines_[0], "ri", "alert", nullptr, ZN_MDM_SIGNAL_COMPLETED_TIMEOUT);
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:alert/ri", "stop:alert/ri", "start:cg/rt"}));
    const std::string n = notify();
    EXPECT_TRUE(has(n, "SigID=\"alert/8{alert/ri}\"")) << n;
    EXPECT_TRUE(has(n, "Meth=TO")) << n;
    EXPECT_EQ(currentLists(), 1u);
    EXPECT_EQ(listTimer(), nullptr);
    ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
    EXPECT_EQ(calls().back(), "stop:cg/rt");
    EXPECT_EQ(currentLists(), 0u);
}
