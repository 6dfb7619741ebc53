#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/util/znstring.h"
#include "termmgr/tests/client_s1/events_testkit.h"
#include "termmgr/tests/client_s1/longtimer_testkit.h"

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

    // Runs the next expiry of the line's timer that find reads, as the
    // timer thread would; false when there is none.
    template <class Find>
    bool expire(Find find)
    {
        return expireLongTimer(&term()->lock, find);
    }

    // The interval a timer that find reads is armed with, 0 when none.
    template <class Find>
    uint64_t intervalOf(Find find)
    {
        ZnMutexLock lock(&term()->lock);
        const ZnMegacoLongTimer* timer = find();
        return timer == nullptr ? 0 : timer->timer.interval;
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

    void forgetCalls()
    {
        std::lock_guard<std::mutex> hold(callbackMutex());
        callbacks().clear();
    }

    // The class's brief signals play for ms, and leave the line ringing
    // after them when rings is set, as a caller-ID display with its ring.
    void briefPlaysFor(uint32_t ms, uint32_t rings)
    {
        playMs() = ms;
        ringsOn() = rings;
        // Under the termination's lock, as the workers and the timer thread
        // read the class's slots under it.
        ZnMutexLock lock(&term()->lock);
        znMdmTermClassRegisterPlaySignalCB(lineClass_, [](ZnMdmTerm*, ZnMdmSignal* s, uint32_t, ZnMdmError*) {
            s->playMs = playMs();
            s->ringsOn = ringsOn();
            return note("play", s);
        });
    }
    static std::atomic<uint32_t>& playMs()
    {
        static std::atomic<uint32_t> ms{0};
        return ms;
    }
    static std::atomic<uint32_t>& ringsOn()
    {
        static std::atomic<uint32_t> rings{0};
        return rings;
    }

    bool called(const std::string& what, int boundMs = zntest::kAnswerMs)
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
    {
        ZnMutexLock lock(&term()->lock);
        ZnMegacoLongTimer* timer = firstTimer();
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->timer.interval, 16000ull * 1000000ull);
        EXPECT_EQ(timer->periods, 0u);
    }
    // The expiry is driven here rather than waited for.
    ASSERT_TRUE(expire([&] { return firstTimer(); }));
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:cg/dt", "stop:cg/dt"}));
    EXPECT_EQ(currentSignals(), 0u);

    // 500 ms on the real timer thread, which may have run it by the time
    // the reply is read: it ends no sooner, and well before the default.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(replied(modify("line/1", "Signals { cg/dt { Duration = 50 } }")));
    EXPECT_TRUE(waitUntil([&] { return currentSignals() == 0; }, zntest::kAnswerMs));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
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
    EXPECT_TRUE(waitUntil([&] { return currentSignals() == 0; }, zntest::kAnswerMs));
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
    // 10 s: the timer thread never gets there before the test runs it.
    ASSERT_TRUE(replied(modify("line/1", "Signals { SignalList = 7 { cg/dt { Duration = 1000, NotifyCompletion = { "
                                         "TimeOut } }, cg/bt { NotifyCompletion = { TimeOut } } } }")));
    EXPECT_EQ(calls(), std::vector<std::string>{"start:cg/dt"});
    const auto timer = [&] { return listTimer(); };
    EXPECT_EQ(intervalOf(timer), 10000ull * 1000000ull);
    ASSERT_TRUE(expire(timer));
    EXPECT_EQ(calls(), (std::vector<std::string>{"start:cg/dt", "stop:cg/dt", "start:cg/bt"}));
    EXPECT_EQ(currentLists(), 1u);
    const std::string first = notify();
    EXPECT_TRUE(has(first, "SigID=\"cg/7{cg/dt}\"")) << first;
    EXPECT_TRUE(has(first, "Meth=TO")) << first;
    // Written as the grammar names event parameters: no package.
    EXPECT_FALSE(has(first, "g/SigI")) << first;
    EXPECT_FALSE(has(first, "g/Meth")) << first;
    // The busy tone runs its own 30 s, then the list is done.
    EXPECT_EQ(intervalOf(timer), 30000ull * 1000000ull);
    ASSERT_TRUE(expire(timer));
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

// A new descriptor stops what it does not keep, lists and single signals
// alike, before it starts anything: the line's stop ends whatever the line
// plays, and would end what was just started.
TEST_F(Signals, WhatADescriptorDoesNotKeepStopsBeforeAnythingStarts)
{
    connect();
    struct Case {
        const char* first;
        const char* second;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"SignalList = 3 { cg/rt { SignalType = OnOff } }", "alert/ri",
         {"start:cg/rt", "stop:cg/rt", "start:alert/ri"}},
        {"cg/dt", "SignalList = 4 { cg/bt }", {"start:cg/dt", "stop:cg/dt", "start:cg/bt"}},
        {"SignalList = 5 { cg/rt }", "SignalList = 6 { cg/bt }", {"start:cg/rt", "stop:cg/rt", "start:cg/bt"}},
        {"cg/rt { SignalType = OnOff }, SignalList = 7 { cg/dt }", "cg/rt { KeepActive }, alert/ri",
         {"start:cg/rt", "start:cg/dt", "stop:cg/dt", "start:alert/ri"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
        forgetCalls();
        ASSERT_TRUE(replied(modify("line/1", std::string("Signals { ") + c.first + " }")));
        ASSERT_TRUE(replied(modify("line/1", std::string("Signals { ") + c.second + " }")));
        EXPECT_EQ(calls(), c.calls) << c.first << " then " << c.second;
    }
}

// A signal's completion is taken on the event thread after what ended it
// went on: the signals then running were started after it and it ends none
// of them.
TEST_F(Signals, ACompletionEndsNoSignalStartedAfterIt)
{
    connect();
    struct Case {
        const char* events;
        const char* first;
        const char* then; // a Signals descriptor, or "" for an off-hook
        const char* started;
        const char* meth;
    };
    const Case cases[] = {
        {"g/sc", "cg/rt { NotifyCompletion = { IntBySigDescr } }", "cg/bt", "start:cg/bt", "Meth=SD"},
        {"g/sc", "alert/ri { NotifyCompletion = { IntBySigDescr } }", "alert/ri", "start:alert/ri", "Meth=SD"},
        {"al/of { Embed { Signals { cg/dt } } }, g/sc", "cg/rt { NotifyCompletion = { IntByEvent } }", "",
         "start:cg/dt", "Meth=EV"},
    };
    uint32_t id = 30;
    for (const Case& c : cases) {
        ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
        ASSERT_TRUE(replied(modify("line/1", "Events = " + std::to_string(++id) + " { " + c.events + " }")));
        ASSERT_TRUE(replied(modify("line/1", std::string("Signals { ") + c.first + " }")));
        forgetCalls();
        if (*c.then != '\0') {
            ASSERT_TRUE(replied(modify("line/1", std::string("Signals { ") + c.then + " }")));
        } else {
            event(0, "al", "of");
            EXPECT_TRUE(has(notify(), "al/of")) << c.first;
        }
        // Its Notify leaves once the event thread took the completion.
        const std::string n = notify();
        EXPECT_TRUE(has(n, "g/sc") && has(n, c.meth)) << n;
        EXPECT_TRUE(called(c.started)) << c.first;
        const auto after = calls();
        EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& call) {
                      return call.rfind("stop:", 0) == 0;
                  }),
                  1)
            << c.first << ": " << ::testing::PrintToString(after);
        EXPECT_EQ(currentSignals(), 1u) << c.first;
    }
}

TEST_F(Signals, ABriefSignalReportsItsCompletionAloneOrInAList)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 40 { g/sc }")));
    const std::pair<const char*, const char*> cases[] = {
        {"dg/d5 { NotifyCompletion = { TimeOut } }", "SigID=dg/d5"},
        {"SignalList = 9 { dg/d1 { NotifyCompletion = { TimeOut } }, cg/rt }", "SigID=\"dg/9{dg/d1}\""},
    };
    for (const auto& [descriptor, sigId] : cases) {
        ASSERT_TRUE(replied(modify("line/1", std::string("Signals { ") + descriptor + " }")));
        const std::string n = notify();
        EXPECT_TRUE(has(n, sigId)) << n;
        EXPECT_TRUE(has(n, "Meth=TO")) << n;
    }
    // Asked for nothing, it tells nothing.
    ASSERT_TRUE(replied(modify("line/1", "Signals { dg/d7 }")));
    EXPECT_EQ(notify(500), "");
    EXPECT_EQ(currentSignals(), 0u);
}

// A brief signal that plays for a while (a caller-ID display) is complete
// when its play time is over; the ring it leaves passes to the line's ring
// signal, which takes it before the brief signal lets go, and runs until
// whatever ends a ring ends it; the completion is not told twice.
TEST_F(Signals, ABriefSignalsRingRunsUntilWhatEndsARingEndsIt)
{
    connect();
    briefPlaysFor(50, 1);
    ASSERT_TRUE(replied(modify("line/1", "Events = 41 { al/of, g/sc }")));
    const std::string display = "Signals { alert/rs { NotifyCompletion = { TimeOut, IntByEvent, IntBySigDescr } } }";
    enum End { NEW_DESCRIPTOR, EMPTY_DESCRIPTOR, OFF_HOOK, RING_TIME_OUT };
    for (const End end : {NEW_DESCRIPTOR, EMPTY_DESCRIPTOR, OFF_HOOK, RING_TIME_OUT}) {
        ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
        forgetCalls();
        ASSERT_TRUE(replied(modify("line/1", display)));
        const std::string done = notify();
        EXPECT_TRUE(has(done, "alert/rs") && has(done, "Meth=TO")) << done;
        ASSERT_TRUE(called("stop:alert/rs")) << end;
        EXPECT_EQ(calls(), (std::vector<std::string>{"play:alert/rs", "start:al/ri", "stop:alert/rs"})) << end;
        ASSERT_EQ(currentSignals(), 1u) << end;
        // Timed as the line's ring, 180 s: a first part (run at once when
        // none is left over), then whole 30 s periods.
        {
            ZnMutexLock lock(&term()->lock);
            auto* n = _ZnListZnMegacoCurSignalBegin(&term()->currentSignals);
            ASSERT_NE(n->element.timer, nullptr);
            const uint64_t total =
                n->element.timer->timer.interval + n->element.timer->periods * 30000ull * 1000000ull;
            EXPECT_GE(total, 180000ull * 1000000ull);
            EXPECT_LE(total, 180001ull * 1000000ull);
        }
        switch (end) {
        case NEW_DESCRIPTOR:
            ASSERT_TRUE(replied(modify("line/1", "Signals { cg/bt }")));
            break;
        case EMPTY_DESCRIPTOR:
            ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
            break;
        case OFF_HOOK:
            event(0, "al", "of");
            EXPECT_TRUE(has(notify(), "al/of"));
            ASSERT_TRUE(replied(modify("line/1", "Events = 41 { al/of, g/sc }")));
            break;
        case RING_TIME_OUT:
            // Each expiry is driven here, save the first part, which the
            // timer thread runs; the record lives until the last.
            while (currentSignals() == 1) {
                ASSERT_TRUE(expire([&] { return firstTimer(); })) << end;
            }
            break;
        }
        EXPECT_TRUE(called("stop:al/ri")) << end;
        EXPECT_EQ(notify(300), "") << end;
    }
    // Stopped while it still plays, it tells why.
    briefPlaysFor(600000, 1);
    ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
    ASSERT_TRUE(replied(modify("line/1", display)));
    ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
    EXPECT_EQ(calls().back(), "stop:alert/rs");
    const std::string stopped = notify();
    EXPECT_TRUE(has(stopped, "alert/rs") && has(stopped, "Meth=SD")) << stopped;
    EXPECT_EQ(currentSignals(), 0u);
}

namespace {

// Whether the class's stop of cg/rt fails.
std::atomic<bool>& ringbackStopFails()
{
    static std::atomic<bool> fails{false};
    return fails;
}

} // namespace

// A stop that fails leaves the old signal playing on the line: nothing of
// the new descriptor starts over it, whether a command brings it or an
// event's embedded one does.
TEST_F(Signals, NothingStartsOverASignalWhoseStopFailed)
{
    connect();
    ringbackStopFails() = false;
    znMdmTermClassRegisterStopSignalCB(lineClass_, [](ZnMdmTerm*, ZnMdmSignal* s, ZnMdmError*) {
        note("stop", s);
        return ringbackStopFails().load() && std::string(znMdmSignalGetId(s)) == "rt" ? 0 : 1;
    });
    ASSERT_TRUE(replied(modify("line/1", "Events = 70 { al/of { KeepActive, Embed { Signals { cg/bt } } } }")));
    struct Case {
        const char* running;
        bool embedded;
    };
    const Case cases[] = {
        {"cg/rt", false},
        {"SignalList = 12 { cg/rt }", false},
        {"cg/rt", true},
        {"SignalList = 13 { cg/rt }", true},
    };
    for (const Case& c : cases) {
        ringbackStopFails() = false;
        ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
        ASSERT_TRUE(replied(modify("line/1", std::string("Signals { ") + c.running + " }")));
        ringbackStopFails() = true;
        forgetCalls();
        if (c.embedded) {
            event(0, "al", "of");
            EXPECT_TRUE(has(notify(), "al/of")) << c.running;
        } else {
            modify("line/1", "Signals { cg/bt }");
        }
        EXPECT_TRUE(called("stop:cg/rt")) << c.running;
        // The event thread applies the embedded descriptor under the
        // termination's lock, which this takes after it.
        currentSignals();
        EXPECT_EQ(calls(), std::vector<std::string>{"stop:cg/rt"})
            << c.running << (c.embedded ? " (embedded)" : " (command)");
    }
    ringbackStopFails() = false;
}

// What the class reports complete is complete whatever phase the signal is
// in; a brief signal that leaves the line ringing leaves it so once its
// completion is told: the ring passes to the line's ring signal, started
// before the brief one is stopped, and is audited and stopped as al/ri until
// something stops it, telling no completion. A brief signal complete at once
// hands its ring over at once, so the class's late report ends nothing.
TEST_F(Signals, TheClassCompletingABriefSignalLeavesTheRingItPromised)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 71 { g/sc { KeepActive } }")));
    struct Case {
        uint32_t playMs;
        uint32_t ringsOn;
        bool told;                        // the class's report tells the completion
        std::string audited;              // what an audit lists then ("" nothing)
        std::vector<std::string> classes; // what the class heard from the report to the empty descriptor
    };
    const Case cases[] = {
        {600000, 0, true, "", {}},
        {600000, 1, true, "al/ri", {"start:al/ri", "stop:alert/rs", "stop:al/ri"}},
        {0, 1, false, "al/ri", {"stop:al/ri"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.playMs) + "/" + std::to_string(c.ringsOn));
        ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
        briefPlaysFor(c.playMs, c.ringsOn);
        ASSERT_TRUE(replied(modify("line/1", "Signals { alert/rs { NotifyCompletion = { TimeOut } } }")));
        if (c.playMs == 0) {
            EXPECT_TRUE(has(notify(), "Meth=TO"));
        }
        forgetCalls();
        znMdmTermSignalCompleted(lines_[0], "rs", "alert", nullptr, ZN_MDM_SIGNAL_COMPLETED_TIMEOUT);
        const std::string told = notify(c.told ? zntest::kAnswerMs : 300);
        EXPECT_EQ(has(told, "SigID=alert/rs") && has(told, "Meth=TO"), c.told);
        ZnMegacoSignalsDescriptor audit;
        znMegacoSignalsDescriptorConstruct(&audit);
        znMegacoTermAuditSignals(term(), &audit);
        std::string listed;
        for (uint32_t i = 0; i < znMegacoSignalsDescriptorGetNumSignals(&audit); ++i) {
            const ZnMegacoPackageItem* name = znMegacoEventGetName(znMegacoSignalsDescriptorGetSignal(&audit, i));
            listed += std::string(i > 0 ? " " : "") + znMegacoPackageItemGetPackage(name) + "/" +
                      znMegacoPackageItemGetItem(name);
        }
        znMegacoSignalsDescriptorDestruct(&audit);
        EXPECT_EQ(listed, c.audited);
        ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
        EXPECT_EQ(calls(), c.classes);
        EXPECT_EQ(notify(300), "");
    }
}

// A brief signal complete at once leaves its ring to the line's ring signal;
// with al/ri after it in the same descriptor, that al/ri is the ring it
// leaves, in either order: the line has one ring signal, listed once, whose
// one stop lets the ring go.
TEST_F(Signals, ABriefSignalsRingAndTheRingSignalOfItsDescriptorAreOneRing)
{
    connect();
    briefPlaysFor(0, 1);
    for (const std::string signals : {"alert/rs, al/ri", "al/ri, alert/rs"}) {
        SCOPED_TRACE(signals);
        ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
        forgetCalls();
        ASSERT_TRUE(replied(modify("line/1", "Signals { " + signals + " }")));
        const std::vector<std::string> started = calls();
        EXPECT_EQ(std::count(started.begin(), started.end(), "start:al/ri"), 1) << "al/ri started twice";
        EXPECT_EQ(currentSignals(), 1u);
        forgetCalls();
        ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
        EXPECT_EQ(calls(), std::vector<std::string>{"stop:al/ri"});
    }
}

// A list whose signal the class could not start plays nothing: the command
// fails and leaves no list behind to audit, to stop or to report.
TEST_F(Signals, AListThatCouldNotStartLeavesNothingRunning)
{
    connect();
    ASSERT_TRUE(replied(modify("line/1", "Events = 72 { g/sc { KeepActive } }")));
    const std::string refused =
        modify("line/1", "Signals { SignalList = 14 { cg/zz { NotifyCompletion = { IntBySigDescr } } } }");
    EXPECT_TRUE(has(refused, "513")) << refused;
    EXPECT_EQ(currentLists(), 0u);
    forgetCalls();
    ASSERT_TRUE(replied(modify("line/1", "Signals { }")));
    EXPECT_EQ(calls(), std::vector<std::string>{});
    EXPECT_EQ(notify(300), "");
}
