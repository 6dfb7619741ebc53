// Outcomes that reach the manager after the registration they belong to is
// over: a reply or a Pending read while the app takes the controller entity
// down and builds the next one, a request's time-out that waits for the
// manager while the app restarts the registration at the same controller,
// an announcement that times out after the gateway registered again; and the
// app's controller address record, handed over again and again while the
// entities built from it go on other threads.

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "megaco/common/transport/znmegacotransmgr.h"
#include "termmgr/tests/client_teardown/teardown_testkit.h"
#include "testing/h248_transactions.h"

namespace {

class LateAnswer : public TeardownFlow {
protected:
    void SetUp() override
    {
        TeardownFlow::SetUp();
        // Below what the setter allows: an unanswered request times out
        // after three seconds, still long past the answers the tests give.
        stack_.maxTotalRetransTime = int64_t{3000} * 1000000;
        // Beside the controller on the same test block: the next controller
        // of the list, which never answers.
        const std::string& ip = mgc().ip();
        backup_ = std::make_unique<UdpPeer>(ip.substr(0, ip.rfind('.') + 1) + "3");
        ASSERT_TRUE(backup_->bound());
    }

    void TearDown() override
    {
        TeardownFlow::TearDown();
        iHeartBeatMode = 0;
        iHeartBeatCycle = 0;
        iHeartBeatCnt = 0;
        iHeartBeatFailures = 0;
    }

    UdpPeer& backup() { return *backup_; }

    // The app restarts the registration at a controller.
    void restartAt(UdpPeer& controller)
    {
        ZnMegacoEntityAddress mid;
        znMegacoEntityAddressConstruct(&mid, controller.ip().c_str(), "", 2944);
        znMegacoTermMgrRestartRegistration(&manager_, &mid);
        znMegacoEntityAddressDestruct(&mid);
    }

    // The controller, then the backup, as the walk would try them.
    void listControllers()
    {
        for (UdpPeer* peer : {&mgc(), &backup()}) {
            ZnMegacoEntityAddress mid;
            znMegacoEntityAddressConstruct(&mid, peer->ip().c_str(), "", 2944);
            znMegacoTermMgrAddMgcAddress(&manager_, &mid);
            znMegacoEntityAddressDestruct(&mid);
        }
    }

    void answerServiceChange(UdpPeer& controller, const std::string& request)
    {
        controller.sendTo(ip_, controller.header() + "Reply = " + std::to_string(requestId(request)) +
                                   " { Context = - { ServiceChange = ROOT } }");
    }

    // The state of the request the gateway sent under this id; -1 when it
    // has none.
    int requestState(uint32_t id)
    {
        ZnMutexLock lock(&local_.mutex);
        ZnMegacoTcb** found = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrFind(&local_.tcbTable, &id);
        if (found == nullptr) {
            return -1;
        }
        ZnMutexLock blockLock(&(*found)->mutex);
        return static_cast<int>((*found)->state);
    }

    // Controllers built for the manager and not freed yet.
    uint32_t controllersAlive()
    {
        ZnMutexLock lock(&local_.mutex);
        return local_.ownedRemotes;
    }

    // Every timer due by now has had its call. The latest expiry of a batch
    // runs first, so a probe may run before older timers of its batch: a
    // second probe, armed once the first has run, comes after all of them.
    void settleTimers()
    {
        expectTimerThreadRuns();
        expectTimerThreadRuns();
    }

    // Registering with the controller on the entity the manager built for it,
    // and no walk on its way to another controller.
    bool registeringWith(const UdpPeer& controller)
    {
        ZnMutexLock lock(&manager_.mutex);
        return manager_.registerState == ZN_MEGACO_REG_REGISTERING && manager_.walkRetryArmed == 0 &&
               manager_.mgcEntity != nullptr &&
               controller.ip() == znMegacoEntityAddressGetAddress(znMegacoEntityGetAddress(manager_.mgcEntity));
    }

    std::string lastRegistered()
    {
        ZnMutexLock lock(&manager_.mutex);
        return znMegacoEntityAddressGetAddress(&manager_.lastRegisteredMgc);
    }

    // The manager's mutex held by the test thread, watched for another
    // thread's wait.
    void holdManager()
    {
        watched.store(&manager_.mutex);
        watchedContended.store(false);
        pthread_mutex_lock(&manager_.mutex);
    }

    void releaseManager()
    {
        pthread_mutex_unlock(&manager_.mutex);
        watched.store(nullptr);
    }

private:
    std::unique_ptr<UdpPeer> backup_;
};

struct LateAnswerCase {
    const char* name;
    // What the first controller sends, after its header, for the request.
    std::string (*answer)(uint32_t id);
};

class LateRegistrationAnswer : public LateAnswer, public ::testing::WithParamInterface<LateAnswerCase> {};

std::string lateAnswerName(const ::testing::TestParamInfo<LateAnswerCase>& info)
{
    return info.param.name;
}

} // namespace

// The first controller's answer is read while the app takes its entity down:
// its call waits for the manager. The registration's request ends with the
// entity, its block's free falls due, and the next registration, built a
// tick later (as for a controller given by name that is slow to resolve),
// goes to another controller. The late answer acts on nothing: that
// registration stays for its own controller's answer, which registers the
// gateway.
TEST_P(LateRegistrationAnswer, OfARegistrationThatIsOverLeavesTheNextOneToItsOwnController)
{
    restartAt(mgc());
    const std::string first = mgc().receiveMatching(kServiceChangeRequest);
    ASSERT_FALSE(first.empty());
    const uint32_t id = requestId(first);
    ASSERT_TRUE(waitUntil([&] { return requestState(id) == static_cast<int>(ZN_MEGACO_TCB_AWAITING_REPLY); }));
    holdManager();
    mgc().sendTo(ip_, mgc().header() + GetParam().answer(id));
    const bool waiting = waitUntil([] { return watchedContended.load(); }, zntest::kAnswerMs);
    znMegacoTermMgrDestructMgcEntity(&manager_);
    settleTimers();
    restartAt(backup());
    releaseManager();
    ASSERT_TRUE(waiting) << "the answer's call never waited for the manager";
    // The call is over once its reader has let go of the first entity.
    ASSERT_TRUE(waitUntil([&] { return controllersAlive() == 1; }));
    EXPECT_EQ(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_REGISTERING)
        << "registered with " << lastRegistered() << " on the first controller's answer";

    const std::string next = backup().receiveMatching(kServiceChangeRequest);
    ASSERT_FALSE(next.empty());
    answerServiceChange(backup(), next);
    EXPECT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }))
        << "the controller's own answer was dropped";
    EXPECT_EQ(lastRegistered(), backup().ip());
    expectTimerThreadRuns();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LateRegistrationAnswer,
    ::testing::Values(LateAnswerCase{"Reply",
                                     [](uint32_t id) {
                                         return "Reply = " + std::to_string(id) +
                                                " { Context = - { ServiceChange = ROOT } }";
                                     }},
                      LateAnswerCase{"Pending", [](uint32_t id) { return "Pending = " + std::to_string(id) + " { }"; }}),
    lateAnswerName);

namespace {

struct LateFailureCase {
    const char* name;
    bool heartbeat;
};

class LateFailure : public LateAnswer, public ::testing::WithParamInterface<LateFailureCase> {
protected:
    // Registered, with the heartbeat running when the case is about it.
    void connectForCase()
    {
        if (GetParam().heartbeat) {
            iHeartBeatMode = 1;
            iHeartBeatCycle = 1;
            iHeartBeatCnt = 3;
        }
        connect();
    }

    // The id of the request the controller leaves unanswered: the heartbeat,
    // or line 1's off-hook Notify.
    void sendUnanswered(uint32_t* id)
    {
        std::string request;
        if (GetParam().heartbeat) {
            request = mgc().receiveWith("it/ito");
        } else {
            const std::string armed = modify("line/1", "Events = 1 { al/of }");
            ASSERT_FALSE(armed.empty());
            ASSERT_FALSE(hasError(armed)) << armed;
            event(0, "al", "of");
            request = mgc().receiveWith("al/of");
        }
        ASSERT_FALSE(request.empty());
        *id = requestId(request);
    }
};

std::string lateFailureName(const ::testing::TestParamInfo<LateFailureCase>& info)
{
    return info.param.name;
}

} // namespace

// A request to the registered controller goes unanswered (a line's Notify, or
// the heartbeat below its failure limit); its time-out waits for the manager
// while the app restarts the registration at the same controller. The entity
// the request went to is gone: nothing fails over to the backup, and the
// restarted registration stands and completes.
TEST_P(LateFailure, OfARequestToAReplacedEntityLeavesTheRestartedRegistration)
{
    listControllers();
    ASSERT_NO_FATAL_FAILURE(connectForCase());
    uint32_t id = 0;
    ASSERT_NO_FATAL_FAILURE(sendUnanswered(&id));
    holdManager();
    // Timed out: its call is then on its way to the manager.
    const bool timedOut = waitUntil([&] { return requestState(id) == static_cast<int>(ZN_MEGACO_TCB_TERMINATING); }, zntest::kAnswerMs);
    restartAt(mgc());
    releaseManager();
    ASSERT_TRUE(timedOut) << "the request never timed out";
    settleTimers();
    EXPECT_TRUE(registeringWith(mgc())) << "the time-out failed over from the restarted registration";

    const std::string restart = mgc().receiveMatching(kServiceChangeRequest);
    ASSERT_FALSE(restart.empty());
    answerServiceChange(mgc(), restart);
    EXPECT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    EXPECT_EQ(lastRegistered(), mgc().ip());
}

INSTANTIATE_TEST_SUITE_P(Requests, LateFailure,
                         ::testing::Values(LateFailureCase{"Notify", false}, LateFailureCase{"Heartbeat", true}),
                         lateFailureName);

// The gateway announces a moved address and the controller keeps silent;
// meanwhile the controller asks for a restart (error 504 to a Notify) and the
// gateway registers again with it, on the same entity. The announcement then
// times out: it belonged to the registration that is over, and the gateway
// stays registered without failing over.
TEST_F(LateAnswer, AnnouncementTimingOutAfterARegistrationAgainLeavesTheGatewayRegistered)
{
    // Every message leaves at once, so the timer thread can be held while
    // the gateway registers again.
    stack_.bundlingDelayMs = 0;
    listControllers();
    connect();
    ASSERT_FALSE(HasFatalFailure());
    const std::string armed = modify("line/1", "Events = 1 { al/of }");
    ASSERT_FALSE(armed.empty());
    ASSERT_FALSE(hasError(armed)) << armed;

    znMegacoTermMgrAnnounceMove(&manager_);
    const std::string announced = mgc().receiveMatching(kServiceChangeRequest);
    ASSERT_FALSE(announced.empty());
    const uint32_t moveId = requestId(announced);
    // Not a moment of the announcement's time passes until the gateway is
    // registered again.
    holdTimerThread();
    event(0, "al", "of");
    const std::string notify = mgc().receiveWith("al/of");
    ASSERT_FALSE(notify.empty());
    mgc().sendTo(ip_, mgc().header() + "Reply = " + std::to_string(requestId(notify)) +
                          " { Context = - { Notify = line/1 { Error = 504 { \"Service Restart\" } } } }");
    std::string again;
    while (again.empty() || requestId(again) == moveId) {
        again = mgc().receiveMatching(kServiceChangeRequest);
        ASSERT_FALSE(again.empty());
    }
    answerServiceChange(mgc(), again);
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    releaseTimerThread();

    ASSERT_TRUE(waitUntil([&] { return requestState(moveId) == static_cast<int>(ZN_MEGACO_TCB_TERMINATING); }))
        << "the announcement never timed out";
    settleTimers();
    ZnMutexLock lock(&manager_.mutex);
    EXPECT_EQ(manager_.registerState.load(), ZN_MEGACO_REG_REGISTERED);
    EXPECT_EQ(manager_.walkRetryArmed, 0u) << "a failover is on its way";
}

// The app hands the manager one address record for three registrations in a
// row while the controller does not answer; each entity taken down is freed
// by whichever thread lets go of it last. None shares its text with the
// record, whose count only the app's thread then changes.
TEST_F(LateAnswer, ControllerAddressRecordHandedOverAgainSharesNoTextWithItsEntities)
{
    ZnMegacoEntityAddress mid;
    znMegacoEntityAddressConstruct(&mid, mgc().ip().c_str(), "", 2944);
    for (int i = 0; i < 3; ++i) {
        znMegacoTermMgrRestartRegistration(&manager_, &mid);
        ASSERT_FALSE(mgc().receiveMatching(kServiceChangeRequest).empty());
        ZnMutexLock lock(&manager_.mutex);
        ASSERT_NE(manager_.mgcEntity, nullptr);
        EXPECT_NE(manager_.mgcEntity->address.address, mid.address) << "registration " << i;
    }
    znMegacoEntityAddressDestruct(&mid);
}

// The gateway is taken down while a request goes unanswered (a line's Notify,
// or the heartbeat); a line's device is slow to stop its tone, so the
// manager's teardown holds its mutex when the request times out. The
// time-out's call waits for that mutex: once the manager is gone it must not
// lock what is left of it (the gateway frees the manager right after).
TEST_P(LateFailure, TimeOutWaitingForTheManagerAsItGoesNeverLocksItsMutex)
{
    ASSERT_NO_FATAL_FAILURE(connectForCase());
    const std::string toned = modify("line/2", "Signals { cg/dt }");
    ASSERT_FALSE(toned.empty());
    ASSERT_FALSE(hasError(toned)) << toned;
    uint32_t id = 0;
    ASSERT_NO_FATAL_FAILURE(sendUnanswered(&id));

    heldLine().store(lines_[1]);
    lockErrors.store(0);
    std::thread teardown([&] { znMegacoTermMgrDestruct(&manager_); });
    const bool held = waitUntil([] { return stopping().load(); }, zntest::kAnswerMs);
    // A woken locker runs late: the time-out's call tries the mutex again
    // only after the teardown has let go of it.
    lateWakeups.store(true);
    watched.store(&manager_.mutex);
    watchedContended.store(false);
    const bool timedOut =
        held && waitUntil([&] { return requestState(id) == static_cast<int>(ZN_MEGACO_TCB_TERMINATING); }, zntest::kAnswerMs);
    const bool waiting = timedOut && waitUntil([] { return watchedContended.load(); }, zntest::kAnswerMs);
    heldLine().store(nullptr);
    teardown.join();
    managerStarted_ = false;
    znMdmTermMgrDestructTables(&mdm_);
    settleTimers();
    lateWakeups.store(false);
    ASSERT_TRUE(held) << "the teardown never stopped the line's tone";
    ASSERT_TRUE(timedOut) << "the request never timed out";
    ASSERT_TRUE(waiting) << "the time-out's call never waited for the manager";
    EXPECT_EQ(lockErrors.load(), 0) << "the time-out's call locked the mutex of the manager taken down";
}

namespace {

// The lines the app was told the controller took.
std::mutex takenMutex;
std::vector<std::string> takenLines;

void noteTaken(const ZnMegacoTermRegResult* result)
{
    std::lock_guard<std::mutex> lock(takenMutex);
    takenLines.emplace_back(result->name);
}

std::vector<std::string> taken()
{
    std::lock_guard<std::mutex> lock(takenMutex);
    return takenLines;
}

// The lines' ServiceChanges, sent before the gateway registers again and
// answered (or not) after.
class LateLineAnswer : public LateAnswer {
protected:
    void SetUp() override
    {
        LateAnswer::SetUp();
        {
            std::lock_guard<std::mutex> lock(takenMutex);
            takenLines.clear();
        }
        static const ZnMegacoRegisterAppCalls calls = {nullptr, nullptr, nullptr, noteTaken};
        znMegacoRegisterSetAppCalls(&calls);
    }

    void TearDown() override
    {
        znMegacoRegisterSetAppCalls(nullptr);
        LateAnswer::TearDown();
    }

    // The id of the first transaction of a message that matches the
    // pattern (retransmissions of others may share the message); 0 for none.
    static uint32_t transactionId(const std::string& text, const std::string& pattern)
    {
        const std::regex wanted(pattern);
        for (const std::string& one : zntest::splitTransactions(text)) {
            if (std::regex_search(one, wanted)) {
                return requestId(one);
            }
        }
        return 0;
    }

    static uint32_t serviceChangeId(const std::string& text, const std::string& term)
    {
        return transactionId(text, R"((SC|ServiceChange)\s*=\s*)" + term + R"(\b)");
    }

    // Both lines' ServiceChanges, left unanswered: their ids.
    void sendLines(uint32_t ids[2])
    {
        for (int index = 0; index < 2; ++index) {
            const std::string term = "line/" + std::to_string(index + 1);
            znMegacoTermMgrRegisterTerm(&manager_, line(index), nullptr);
            const std::string request = mgc().receiveMatching(R"((SC|ServiceChange)\s*=\s*)" + term);
            ASSERT_FALSE(request.empty());
            ids[index] = serviceChangeId(request, term);
        }
    }

    // Line 1's Notify answered with Error 504: the gateway registers again
    // with the same controller, on the same entity. The id of its ROOT
    // ServiceChange.
    void registerAgainOnTheSameEntity(uint32_t* rootId)
    {
        const std::string armed = modify("line/1", "Events = 1 { al/of }");
        ASSERT_FALSE(armed.empty());
        ASSERT_FALSE(hasError(armed)) << armed;
        event(0, "al", "of");
        const std::string notify = mgc().receiveWith("al/of");
        ASSERT_FALSE(notify.empty());
        mgc().sendTo(ip_, mgc().header() + "Reply = " + std::to_string(transactionId(notify, "al/of")) +
                              " { Context = - { Notify = line/1 { Error = 504 { \"Service Restart\" } } } }");
        const std::string again = mgc().receiveMatching(R"((SC|ServiceChange)\s*=\s*ROOT)");
        ASSERT_FALSE(again.empty());
        *rootId = serviceChangeId(again, "ROOT");
    }

    static std::string lineReply(uint32_t id, int index, const std::string& inside = "")
    {
        return "Reply = " + std::to_string(id) + " { Context = - { ServiceChange = line/" + std::to_string(index) +
               inside + " } }\n";
    }
};

} // namespace

// An Error 504 to a line's ServiceChange sent before the gateway registers
// again reaches it while it does: the registration it asks for is on its way,
// so no second one begins. The other line's acceptance, in the same message,
// registers that line.
TEST_F(LateLineAnswer, RefusalWhileRegisteringAgainBeginsNoOtherRegistration)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    uint32_t ids[2] = {};
    ASSERT_NO_FATAL_FAILURE(sendLines(ids));
    uint32_t rootId = 0;
    ASSERT_NO_FATAL_FAILURE(registerAgainOnTheSameEntity(&rootId));
    mgc().sendTo(ip_, mgc().header() + lineReply(ids[1], 2, " { Error = 504 { \"Service Restart\" } }") +
                          lineReply(ids[0], 1));
    ASSERT_TRUE(waitUntil([] { return !taken().empty(); })) << "line 1's acceptance never reached the app";
    EXPECT_EQ(taken(), std::vector<std::string>{"line/1"});
    // Only the ROOT ServiceChange already on its way, sent again.
    zntest::Deadline deadline(1500);
    for (std::string next; !(next = mgc().receiveMatching(R"((SC|ServiceChange)\s*=\s*ROOT)", deadline)).empty();) {
        EXPECT_EQ(serviceChangeId(next, "ROOT"), rootId) << "another registration began:\n" << next;
    }
    mgc().sendTo(ip_, mgc().header() + "Reply = " + std::to_string(rootId) + " { Context = - { ServiceChange = ROOT } }");
    EXPECT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
}

// The app restarts the registration at the same controller, on a new entity;
// the controller then accepts a line's ServiceChange sent to the old one,
// right before it accepts the restart: the line was not registered by it.
TEST_F(LateLineAnswer, AcceptanceSentToAReplacedEntityRegistersNoLine)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    uint32_t ids[2] = {};
    ASSERT_NO_FATAL_FAILURE(sendLines(ids));
    restartAt(mgc());
    const std::string restart = mgc().receiveMatching(R"((SC|ServiceChange)\s*=\s*ROOT)");
    ASSERT_FALSE(restart.empty());
    mgc().sendTo(ip_, mgc().header() + lineReply(ids[0], 1) + "Reply = " + std::to_string(serviceChangeId(restart, "ROOT")) +
                          " { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    EXPECT_TRUE(taken().empty()) << taken().front();
}

// A line's ServiceChange sent before the gateway registered again with the
// same controller goes unanswered and times out once the gateway is
// registered: it fails nothing over.
TEST_F(LateLineAnswer, TimeOutAfterRegisteringAgainLeavesTheGatewayRegistered)
{
    listControllers();
    ASSERT_NO_FATAL_FAILURE(connect());
    uint32_t ids[2] = {};
    ASSERT_NO_FATAL_FAILURE(sendLines(ids));
    uint32_t rootId = 0;
    ASSERT_NO_FATAL_FAILURE(registerAgainOnTheSameEntity(&rootId));
    mgc().sendTo(ip_, mgc().header() + "Reply = " + std::to_string(rootId) + " { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    ASSERT_TRUE(waitUntil([&] { return requestState(ids[0]) == static_cast<int>(ZN_MEGACO_TCB_TERMINATING); }))
        << "the line's ServiceChange never timed out";
    settleTimers();
    ZnMutexLock lock(&manager_.mutex);
    EXPECT_EQ(manager_.registerState.load(), ZN_MEGACO_REG_REGISTERED);
    EXPECT_EQ(manager_.walkRetryArmed, 0u) << "a failover is on its way";
}
