#include <atomic>
#include <string>
#include <vector>

#include "termmgr/tests/client_s1/events_testkit.h"

// The hook state a strict=state request finds is reported once, under the
// descriptor that asked for it, and the hook event that led to that state is
// not reported beside it, wherever that event still was: queued while a
// command held the line, or on its way from the line after the command.

namespace {

// The line as its own handling has it: 0 off hook, 1 on hook, and the number
// of its last hook change (each hook event carries its own).
std::atomic<uint32_t> hookState{1};
std::atomic<uint32_t> hookNumber{0};

// The line sends a hook change: numbered, then on its way.
void hookChange(ZnMdmTerm* term, const char* change)
{
    znMdmTermProcessHookEvent(term, "al", change, ++hookNumber);
}
// A hook event the line delivers while the next hook check runs (the command
// holds the line), and the state the check then reads.
std::atomic<const char*> changeInCheck{nullptr};
std::atomic<uint32_t> stateInCheck{1};
// The check reads the line as it was before the change just delivered.
std::atomic<bool> stateLagsOne{false};
// The number of checks that run before the one the change is delivered in.
std::atomic<int> checksBeforeChange{0};

int checkHook(ZnMdmTerm* term, const char* package, const char* eventId, ZnMdmMediaStream*,
              ZnMegacoParameterList* parameters, ZnMdmError* error)
{
    if (checksBeforeChange > 0) {
        --checksBeforeChange;
    } else if (const char* changes = changeInCheck.exchange(nullptr); changes != nullptr) {
        // One or more changes, each two letters, one after the other.
        for (const char* change = changes; change[0] != '\0'; change += change[2] == '\0' ? 2 : 3) {
            const std::string one(change, 2);
            hookChange(term, one.c_str());
        }
        hookState = stateInCheck.load();
    }
    // A state read from before the last change read the number before it.
    const uint32_t number = hookNumber.load() - (stateLagsOne.exchange(false) ? 1 : 0);
    return znMdmTermCheckInitialHookState(term, package, eventId, hookState.load(), number, parameters, error);
}

// An observed hook event under a request id, with init=True or without it.
bool observed(const std::string& notify, const std::string& requestId, const std::string& event, bool init)
{
    const std::string head = R"((OE|ObservedEvents)\s*=\s*)" + requestId + R"(\s*\{[^}]*al/)" + event;
    if (init) {
        return std::regex_search(notify, std::regex(head + R"(\s*\{\s*init\s*=\s*True)"));
    }
    return std::regex_search(notify, std::regex(head + R"((\s*\}|\s*,))")) &&
           notify.find("init") == std::string::npos;
}

class HookReports : public EventFlow {
protected:
    void SetUp() override
    {
        EventFlow::SetUp();
        ZnMdmPackage* al = znMdmTermMgrGetPackage(&mdm_, "al");
        znMdmPackageRegisterRequestEventCB(al, "of", checkHook);
        znMdmPackageRegisterRequestEventCB(al, "on", checkHook);
        changeInCheck = nullptr;
        connect();
    }

    // The line's hook as its events have told the termination: the event
    // delivered under a descriptor that does not ask for it, and handled
    // before a flash that is reported.
    void settle(uint32_t state)
    {
        const std::string reply = modify("line/1", "Events = 9 { al/fl }");
        ASSERT_FALSE(reply.empty());
        ASSERT_FALSE(has(reply, "rror")) << reply;
        hookState = state;
        hookChange(lines_[0], state == 0 ? "of" : "on");
        event(0, "al", "fl");
        const std::string n = notify();
        ASSERT_TRUE(has(n, "al/fl")) << n;
    }

    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// Two Modifys of the line's Events in one transaction, off hook: the first
// one's state report is never made under the second's request id; the second
// reports the state itself only when it asks for it.
TEST_F(HookReports, TwoModifysInOneTransactionReportOnlyUnderTheirOwnRequestIds)
{
    hookState = 0;
    const struct {
        const char* second;
        bool reported; // under 31, with init=True
    } cases[] = {
        {"al/of", true},
        {"al/of { strict = exact }", false},
        {"al/on", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        const std::string reply =
            ask(mgc(), ++transaction_,
                "Context = - { Modify = line/1 { Events = 30 { al/of } }, Modify = line/1 { Events = 31 { " +
                    std::string(c.second) + " } } }");
        ASSERT_FALSE(reply.empty());
        ASSERT_EQ(reply.find("rror"), std::string::npos) << reply;
        // Between the two commands the event thread may report the first
        // descriptor's state under its own id; never under the second's
        // unless the second asked, and then once.
        int under30 = 0;
        int under31 = 0;
        for (std::string n = notify(1000); !n.empty(); n = notify(1000)) {
            if (observed(n, "30", "of", true)) {
                ++under30;
            } else if (observed(n, "31", "of", true)) {
                ++under31;
            } else {
                ADD_FAILURE() << "unexpected Notify: " << n;
            }
        }
        EXPECT_LE(under30, 1);
        EXPECT_EQ(under31, c.reported ? 1 : 0);
    }
}

// A hook change the line delivers while a Modify holds it: the state the
// check reads includes the change or not. Included, the state report covers
// it and it is not reported again; not included (the line changed after the
// check read it), the change itself is reported. Either way once.
TEST_F(HookReports, AHookChangeQueuedWhileAModifyRunsIsReportedOnce)
{
    const struct {
        const char* name;
        uint32_t before;   // hook state before the Modify
        const char* change; // delivered during the check
        uint32_t read;     // the state the check reads
        const char* events;
        const char* reported; // event reported under 40
        bool init;
    } cases[] = {
        {"hang-up queued, Modify asks for al/on", 0, "on", 1, "al/on", "on", true},
        {"off-hook queued, Modify asks for al/of strict=state", 1, "of", 0, "al/of { strict = state }", "of", true},
        {"off-hook after the check read on hook", 1, "of", 1, "al/of { strict = state }", "of", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle(c.before);
        ASSERT_FALSE(HasFatalFailure());
        stateInCheck = c.read;
        stateLagsOne = c.read == c.before;
        changeInCheck = c.change;
        const std::string reply = modify("line/1", std::string("Events = 40 { ") + c.events + " }");
        ASSERT_FALSE(reply.empty());
        ASSERT_EQ(reply.find("rror"), std::string::npos) << reply;
        EXPECT_EQ(changeInCheck.load(), nullptr);
        const std::string n = notify();
        EXPECT_TRUE(observed(n, "40", c.reported, c.init)) << n;
        EXPECT_EQ(notify(1000), "") << "reported twice";
    }
}

// A pick-up and a hang-up both delivered while a Modify holds the line: the
// check reads the line on hook, after both. The state report tells the
// controller where the line is; the queued hang-up, older than the
// descriptor, is not reported beside it.
TEST_F(HookReports, APickUpAndHangUpQueuedWhileAModifyRunsAreCoveredByItsStateReport)
{
    settle(1);
    ASSERT_FALSE(HasFatalFailure());
    stateInCheck = 1;
    changeInCheck = "of on";
    const std::string reply = modify("line/1", "Events = 60 { al/on }");
    ASSERT_FALSE(reply.empty());
    ASSERT_EQ(reply.find("rror"), std::string::npos) << reply;
    const std::string n = notify();
    EXPECT_TRUE(observed(n, "60", "on", true)) << n;
    EXPECT_EQ(notify(1000), "") << "the hang-up reported twice";
}

// The check read the line's state once the line had sent its change, but the
// event was still on its way to the termination when the Modify ended: the
// state report covers it. The next changes are reported, each once.
TEST_F(HookReports, AHookChangeStillOnItsWayAfterTheStateReportIsNotReportedAgain)
{
    settle(1);
    ASSERT_FALSE(HasFatalFailure());
    hookState = 0; // the line has sent "of"; the event has not arrived yet
    const uint32_t offHook = ++hookNumber;
    const std::string reply = modify("line/1", "Events = 50 { al/of, al/on }");
    ASSERT_FALSE(reply.empty());
    ASSERT_EQ(reply.find("rror"), std::string::npos) << reply;
    const std::string first = notify();
    EXPECT_TRUE(observed(first, "50", "of", true)) << first;
    znMdmTermProcessHookEvent(lines_[0], "al", "of", offHook);
    EXPECT_EQ(notify(1000), "") << "the off-hook reported twice";
    hookState = 1;
    hookChange(lines_[0], "on");
    const std::string on = notify();
    EXPECT_TRUE(observed(on, "50", "on", false)) << on;
    hookState = 0;
    hookChange(lines_[0], "of");
    const std::string of = notify();
    EXPECT_TRUE(observed(of, "50", "of", false)) << of;
    EXPECT_EQ(notify(500), "");
}

// The line repeats an off-hook it has told (the phone bounced below the flash
// window: still off hook) with the number of that change. It was reported
// once; the repeat is not reported again, and the hang-up after it is.
TEST_F(HookReports, AnOffHookTheLineRepeatsIsReportedOnce)
{
    settle(1);
    ASSERT_FALSE(HasFatalFailure());
    const std::string reply = modify("line/1", "Events = 60 { al/of, al/on { strict = exact } }");
    ASSERT_FALSE(reply.empty());
    ASSERT_EQ(reply.find("rror"), std::string::npos) << reply;
    EXPECT_EQ(notify(500), "");
    hookState = 0;
    hookChange(lines_[0], "of");
    const std::string of = notify();
    EXPECT_TRUE(observed(of, "60", "of", false)) << of;
    znMdmTermProcessHookEvent(lines_[0], "al", "of", hookNumber.load());
    EXPECT_EQ(notify(1000), "") << "the off-hook reported twice";
    hookState = 1;
    hookChange(lines_[0], "on");
    const std::string on = notify();
    EXPECT_TRUE(observed(on, "60", "on", false)) << on;
}

// The check of al/of reads the line off hook; the phone is hung up while the
// Modify checks the next requested event, so the hang-up is queued before the
// state report. The controller must not be left with the older state: the
// hang-up is reported, and no off-hook state report follows it.
TEST_F(HookReports, AHangUpAfterTheStateWasReadIsNotFollowedByTheOlderState)
{
    settle(0);
    ASSERT_FALSE(HasFatalFailure());
    checksBeforeChange = 1;
    stateInCheck = 1;
    changeInCheck = "on";
    const std::string reply = modify("line/1", "Events = 70 { al/of, al/on { strict = exact } }");
    ASSERT_FALSE(reply.empty());
    ASSERT_EQ(reply.find("rror"), std::string::npos) << reply;
    EXPECT_EQ(changeInCheck.load(), nullptr);
    std::vector<std::string> notifies;
    for (std::string n = notify(); !n.empty(); n = notify(1000)) {
        notifies.push_back(n);
    }
    ASSERT_FALSE(notifies.empty());
    EXPECT_TRUE(observed(notifies.back(), "70", "on", false)) << notifies.back();
    int hangUps = 0;
    for (const std::string& n : notifies) {
        hangUps += observed(n, "70", "on", false) ? 1 : 0;
    }
    EXPECT_EQ(hangUps, 1);
}

} // namespace
