#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "megaco/tests/stack/stack_testkit.h"
#include "testing/spawned_process.h"
#include "testing/text_count.h"

namespace {

// Every timer due by now has had its call. A batch runs its latest expiry
// first, so a probe may run before older timers of its batch: a second
// probe, armed once the first has run, comes after all of them. The probes
// outlive any test that gives up waiting for them.
void settleTimers()
{
    static ZnTimer probes[2];
    static std::atomic<bool> fired[2];
    for (int i = 0; i < 2; ++i) {
        fired[i].store(false);
        znTimerConstruct(&probes[i], 1, [](ZnTimer*, void* data) { static_cast<std::atomic<bool>*>(data)->store(true); },
                         &fired[i]);
        ASSERT_EQ(znTimerStart(&probes[i]), 1);
        ASSERT_TRUE(zntest::waitFor([&] { return fired[i].load(); })) << "the timer thread no longer runs";
    }
}

// Sends a ServiceChange to a controller that never answers and waits until
// it is given up; how many copies of it the controller got, all the same
// text (0 when none came or it was never given up).
size_t copiesUntilGivenUp(TestController& controller, ZnMegacoEntity* remote, Probe* probe)
{
    if (sendServiceChange(remote, probe) == nullptr) {
        ADD_FAILURE() << "not sent";
        return 0;
    }
    const std::string first = controller.receive();
    if (first.empty() || !probe->waitFor(ZNTRANSACTIONSTATUS_TIMEOUT, 30000)) {
        ADD_FAILURE() << "not sent, or never given up";
        return 0;
    }
    size_t copies = 1;
    for (std::string again = controller.receive(100); !again.empty(); again = controller.receive(100)) {
        EXPECT_EQ(again, first);
        ++copies;
    }
    return copies;
}

// Whether the entity's estimator has measured a round trip yet.
uint32_t measured(ZnMegacoEntity* remote)
{
    ZnMutexLock lock(&remote->mutex);
    return remote->rtt.hasSample;
}

class StackUdp : public StackFixture {};

TEST_F(StackUdp, RequestGetsItsReplyAndTheNextMessageAcknowledgesIt)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.11"));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    ASSERT_NE(sendServiceChange(&remote, &probe), nullptr);
    const std::string request = controller.receive();
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(request.rfind("!/1 [" + ip_ + "]:2944", 0), 0u) << request;
    ASSERT_EQ(transactionIds(request), std::vector<uint32_t>{1});

    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));

    Probe& second = newProbe();
    ASSERT_NE(sendServiceChange(&remote, &second), nullptr);
    const std::string next = controller.receive();
    EXPECT_EQ(transactionIds(next), std::vector<uint32_t>{2});
    EXPECT_NE(next.find("K{1}"), std::string::npos) << next;
    EXPECT_EQ(probe.count(ZNTRANSACTIONSTATUS_TIMEOUT), 0u);
}

// A controller that is silent for good gets the request again until the
// total time is over, and the owner then hears of the time-out. However long
// the wait the estimator gives (20 s against 10 s in all), the request is
// sent again several times before it is given up.
struct Silence {
    const char* name;
    const char* ip;
    uint32_t initialMs;
    uint32_t maximumMs;
    size_t copies;
};

void PrintTo(const Silence& c, std::ostream* os)
{
    *os << c.name;
}

class StackUdpSilent : public StackFixture, public ::testing::WithParamInterface<Silence> {};

TEST_P(StackUdpSilent, ControllerGetsRetransmissionsUntilTheTotalTime)
{
    ASSERT_NO_FATAL_FAILURE(startGateway(GetParam().ip, [](ZnMegacoStack* s) {
        znMegacoStackSetInitialRetransTimeout(s, GetParam().initialMs);
        znMegacoStackSetMaxRetransTimeout(s, GetParam().maximumMs);
        znMegacoStackSetMaxTotalRetransTime(s, 10000);
    }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    EXPECT_GE(copiesUntilGivenUp(controller, &remote, &probe), GetParam().copies);
    EXPECT_EQ(probe.count(ZNTRANSACTIONSTATUS_TIMEOUT), 1u);
    EXPECT_EQ(probe.count(ZNTRANSACTIONSTATUS_RCV_REPLY), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waits, StackUdpSilent,
                         ::testing::Values(Silence{"BackingOff", "127.0.0.12", 100, 1000, 3},
                                           Silence{"LongerThanTheTotal", "127.0.0.22", 20000, 20000, 4}),
                         [](const ::testing::TestParamInfo<Silence>& info) { return std::string(info.param.name); });

TEST_F(StackUdp, PendingKeepsTheRequestWaiting)
{
    // No retransmission before the Pending is read: one would move the
    // request out of waiting for the moment its Pending arrives.
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.13", [](ZnMegacoStack* s) {
        znMegacoStackSetMaxTotalRetransTime(s, 10000);
        znMegacoStackSetInitialRetransTimeout(s, 5000);
    }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    ZnMegacoTcb* tcb = sendServiceChange(&remote, &probe);
    ASSERT_NE(tcb, nullptr);
    ASSERT_FALSE(controller.receive().empty());
    // The datagram leaves before the sender marks the request as waiting:
    // on a loaded machine a Pending could come in between.
    ASSERT_TRUE(markedAsSent(tcb));
    controller.sendTo(ip_, header(controller) + "Pending = 1 { }");
    ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_PENDING));
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    EXPECT_EQ(probe.count(ZNTRANSACTIONSTATUS_TIMEOUT), 0u);
}

TEST_F(StackUdp, ReplyFromAnotherAddressIsNotTaken)
{
    // One worker: the messages are handled in the order they were sent, so
    // the intruder's reply has been dealt with before the controller's comes.
    workers_ = 1;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.14"));
    TestController controller;
    TestController intruder;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    ASSERT_NE(sendServiceChange(&remote, &probe), nullptr);
    ASSERT_FALSE(controller.receive().empty());
    // Same mId, other address.
    intruder.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    // A message after it from the same intruder socket proves the first one
    // was handled: a syntax error is answered to the sender.
    intruder.sendTo(ip_, "MEGACO/1 [127.0.0.1]:1\nnonsense");
    ASSERT_FALSE(intruder.receive().empty());
    EXPECT_EQ(probe.count(ZNTRANSACTIONSTATUS_RCV_REPLY), 0u);
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    EXPECT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
}

TEST_F(StackUdp, UnparsableMessageGetsError401WithLineAndColumn)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.15"));
    TestController controller;
    controller.sendTo(ip_, header(controller) + "Transaction = 1 { bogus }");
    const std::string answer = controller.receive();
    ASSERT_FALSE(answer.empty());
    static const std::regex error(R"(ER=401\{"Syntax Error: Line \d+, Column \d+"\})");
    EXPECT_TRUE(std::regex_search(answer, error)) << answer;
    EXPECT_EQ(stack_.parseErrors, 1u);
}

TEST_F(StackUdp, RequestsWithinTheWindowLeaveInOneMessage)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.16", [](ZnMegacoStack* s) { s->bundlingDelayMs = 2000; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(sendServiceChange(&remote, &probe), nullptr);
    }
    const std::string message = controller.receive();
    EXPECT_EQ(transactionIds(message), (std::vector<uint32_t>{1, 2, 3})) << message;
    EXPECT_EQ(zntest::occurrences(message, "!/1"), 1u);
}

TEST_F(StackUdp, WithoutBundlingDelayEveryRequestLeavesAlone)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.17", [](ZnMegacoStack* s) { s->bundlingDelayMs = 0; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(sendServiceChange(&remote, &probe), nullptr);
    }
    for (uint32_t id = 1; id <= 3; ++id) {
        EXPECT_EQ(transactionIds(controller.receive()), std::vector<uint32_t>{id});
    }
}

// A transaction the encoder cannot write (a termination name that is no
// H.248 name) never joins a message: its owner learns it could not be
// encoded (a fault of this side, not a controller out of reach), and
// the next transaction leaves alone and whole.
TEST_F(StackUdp, TransactionThatCannotBeEncodedIsNeverQueued)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.19", [](ZnMegacoStack* s) { s->bundlingDelayMs = 0; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    for (const char* name : {"a,b", "", "aaln/0}", "aaln 0 {}"}) {
        Probe& probe = newProbe();
        ZnMegacoTerminationId id;
        znMegacoTerminationIdConstruct(&id, name);
        ZnMegacoServiceChangeDescriptor services;
        znMegacoServiceChangeDescriptorConstruct(&services);
        ZnMegacoCommand command;
        znMegacoServiceChangeCommandConstruct(&command, &id, &services);
        ZnMegacoContextId nullId;
        znMegacoContextIdConstructSpecial(&nullId, ZN_MEGACOCONTEXTID_NULL);
        ZnMegacoAction action;
        znMegacoActionConstruct(&action, &nullId);
        znMegacoActionAddCommand(&action, &command);
        ZnMegacoTransaction transaction;
        znMegacoTransactionConstruct(&transaction);
        znMegacoTransactionAddAction(&transaction, &action);
        znMegacoEntitySendRequest(&remote, &transaction, onRequestStatus, &probe);
        znMegacoTransactionDestruct(&transaction);
        znMegacoActionDestruct(&action);
        znMegacoCommandDestruct(&command);
        znMegacoServiceChangeDescriptorDestruct(&services);
        znMegacoTerminationIdDestruct(&id);
        EXPECT_TRUE(probe.waitFor(ZNTRANSACTIONSTATUS_REQUEST_NOT_ENCODED)) << name;
    }
    Probe& good = newProbe();
    ASSERT_NE(sendServiceChange(&remote, &good), nullptr);
    const std::string message = controller.receive();
    EXPECT_EQ(transactionIds(message).size(), 1u) << message;
    EXPECT_NE(message.find("ROOT"), std::string::npos) << message;
}

// The gateway's mId changes while a message is being collected (its address
// moved): that message, and every one after it, names the new mId, whatever
// its length.
TEST_F(StackUdp, MessageCollectedBeforeTheMidChangesNamesTheNewOne)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.20", [](ZnMegacoStack* s) { s->bundlingDelayMs = 2000; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    uint32_t id = 0;
    for (const char* moved : {"10.200.200.200", "10.1.1.1"}) {
        ASSERT_NE(sendServiceChange(&remote, &probe), nullptr);
        ZnMegacoEntityAddress address;
        znMegacoEntityAddressConstruct(&address, moved, moved, 2944);
        znMegacoEntitySetLocalAddress(&local_, &address);
        znMegacoEntityAddressDestruct(&address);
        ASSERT_NE(sendServiceChange(&remote, &probe), nullptr);
        znMegacoEntitySendNow(&remote);
        const std::string message = controller.receive();
        EXPECT_EQ(message.rfind("!/1 [" + std::string(moved) + "]:2944", 0), 0u) << message;
        EXPECT_EQ(zntest::occurrences(message, "!/1"), 1u) << message;
        EXPECT_EQ(transactionIds(message), (std::vector<uint32_t>{id + 1, id + 2})) << message;
        id += 2;
    }
    ASSERT_NE(sendServiceChange(&remote, &probe), nullptr);
    znMegacoEntitySendNow(&remote);
    const std::string next = controller.receive();
    EXPECT_EQ(next.rfind("!/1 [10.1.1.1]:2944", 0), 0u) << next;
    EXPECT_EQ(transactionIds(next), std::vector<uint32_t>{id + 1}) << next;
}

// The gateway's address moves again and again while requests keep being
// queued and the send timer flushes them on its own thread: whenever a
// message leaves, it leaves from the socket of the address its header
// names, never from the new socket under the old mId or the reverse.
TEST_F(StackUdp, MovesWhileTheSendTimerFlushesLeaveFromTheAddressTheHeaderNames)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.25", [](ZnMegacoStack* s) { s->bundlingDelayMs = 1; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();

    std::atomic<bool> moving{true};
    std::thread sender([&] {
        while (moving) {
            ZnMegacoTransaction t;
            if (makeTransaction(&t, kServiceChange) != nullptr) {
                znMegacoEntitySendRequest(&remote, &t, onRequestStatus, &probe);
                znMegacoTransactionDestruct(&t);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // Every message as it came: the address it came from and its text.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::pair<std::string, std::string>> received;
    std::thread reader([&] {
        std::string from;
        for (std::string text = controller.receive(1000, &from); moving || !text.empty();
             text = controller.receive(1000, &from)) {
            if (!text.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                received.emplace_back(from, text);
                arrived.notify_all();
            }
        }
    });
    // Each move goes to an address of its own (the socket a move replaces
    // closes once its last queued message is handled, not at once), and the
    // next waits until a message has left from there.
    std::string failed;
    for (int move = 1; move <= 40 && failed.empty(); ++move) {
        const std::string to = zntest::loopbackAddress("127.0.9." + std::to_string(move));
        ZnSocket* socket = znTransportOpenUdp(&stack_.transport, 2944, &local_, to.c_str());
        if (socket == nullptr || *socket < 0) {
            if (socket != nullptr) {
                znTransportCloseSocket(&stack_.transport, socket);
            }
            failed = "port 2944 of " + to + " cannot be had";
            break;
        }
        ZnMegacoEntityAddress address;
        znMegacoEntityAddressConstruct(&address, to.c_str(), to.c_str(), 2944);
        znMegacoEntityMoveLocal(&local_, socket, &address);
        znMegacoEntityAddressDestruct(&address);
        std::unique_lock<std::mutex> lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] {
                return std::any_of(received.begin(), received.end(),
                                   [&](const auto& message) { return message.first == to + ":2944"; });
            })) {
            failed = "nothing left from " + to;
        }
    }
    moving = false;
    sender.join();
    reader.join();
    ASSERT_TRUE(failed.empty()) << failed;

    const std::regex header(R"(^(?:!|MEGACO)/1 \[([0-9.]+)\]:2944)");
    for (const auto& [from, text] : received) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, header)) << text;
        EXPECT_EQ(from, std::string(m[1]) + ":2944") << text;
    }
}

TEST_F(StackUdp, MessagesStayUnderTheSizeLimit)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.18", [](ZnMegacoStack* s) { s->bundlingDelayMs = 2000; }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    // Enough requests to pass the limit: the ones queued leave first.
    std::vector<uint32_t> seen;
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(sendServiceChange(&remote, &probe), nullptr);
    }
    znMegacoEntitySendNow(&remote);
    for (std::string m = controller.receive(); !m.empty(); m = controller.receive(200)) {
        EXPECT_LE(m.size(), 1296u);
        for (uint32_t id : transactionIds(m)) {
            seen.push_back(id);
        }
    }
    std::vector<uint32_t> expected;
    for (uint32_t id = 1; id <= 20; ++id) {
        expected.push_back(id);
    }
    EXPECT_EQ(seen, expected);
}

// A reply to a request that was sent again may answer either copy: it gives
// the estimator no sample. A reply to a request sent once does.
TEST_F(StackUdp, OnlyARequestSentOnceMeasuresTheRoundTrip)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.20", [](ZnMegacoStack* s) { znMegacoStackSetInitialRetransTimeout(s, 100); }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& resent = newProbe();
    ASSERT_NE(sendServiceChange(&remote, &resent), nullptr);
    const std::string first = controller.receive();
    ASSERT_FALSE(first.empty());
    // The first copy is lost; the reply answers the second.
    ASSERT_EQ(controller.receive(), first);
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(resent.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    EXPECT_EQ(measured(&remote), 0u);

    // However slow the machine, the clean request must be answered before a
    // copy of it goes out: its wait, with no sample yet, is the initial one.
    znMegacoStackSetInitialRetransTimeout(&stack_, 20000);
    Probe& clean = newProbe();
    ASSERT_NE(sendServiceChange(&remote, &clean), nullptr);
    const std::string second = controller.receive();
    ASSERT_EQ(transactionIds(second), std::vector<uint32_t>{2}) << second;
    controller.sendTo(ip_, header(controller) + "Reply = 2 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(clean.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    EXPECT_EQ(measured(&remote), 1u);
}

// The entity's estimator, as its clean samples left it.
ZnRttEstimator estimate(ZnMegacoEntity* remote)
{
    ZnMutexLock lock(&remote->mutex);
    return remote->rtt;
}

void expectSameEstimate(const ZnRttEstimator& seen, const ZnRttEstimator& clean, const char* after)
{
    EXPECT_EQ(seen.hasSample, clean.hasSample) << after;
    EXPECT_EQ(seen.srtt, clean.srtt) << after;
    EXPECT_EQ(seen.rttvar, clean.rttvar) << after;
}

// A controller that answers with Pending, again and again, and replies two
// seconds later: neither the Pendings nor that reply measure a round trip,
// and the back-off they caused stays with that request. A later request
// whose first copy is lost goes out again at the wait the clean round trips
// give (the 500 ms floor here), not at the several seconds that the
// controller's working time or the back-off would make.
TEST_F(StackUdp, SlowTransactionLeavesTheNextRequestsWaitsClean)
{
    // Pendings come five times faster than the shortest wait, so the slow
    // request is not sent again before its reply.
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.25", [](ZnMegacoStack* s) {
        znMegacoStackSetInitialRetransTimeout(s, 5000);
        znMegacoStackSetMinRetransTimeout(s, 500);
    }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& quick = newProbe();
    ZnMegacoTcb* measuring = sendServiceChange(&remote, &quick);
    ASSERT_NE(measuring, nullptr);
    ASSERT_FALSE(controller.receive().empty());
    // A reply read before the request is marked as sent measures nothing.
    ASSERT_TRUE(markedAsSent(measuring));
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(quick.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    const ZnRttEstimator clean = estimate(&remote);
    ASSERT_EQ(clean.hasSample, 1u);

    Probe& slow = newProbe();
    ASSERT_NE(sendServiceChange(&remote, &slow), nullptr);
    ASSERT_EQ(transactionIds(controller.receive()), std::vector<uint32_t>{2});
    for (int i = 0; i < 20; ++i) {
        controller.sendTo(ip_, header(controller) + "Pending = 2 { }");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    controller.sendTo(ip_, header(controller) + "Reply = 2 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(slow.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    EXPECT_GE(slow.count(ZNTRANSACTIONSTATUS_RCV_PENDING), 1u);
    expectSameEstimate(estimate(&remote), clean, "after the Pendings and the late reply");
    // Copies of the slow request sent again, if any, are not wanted.
    while (!controller.receive(100).empty()) {
    }

    Probe& lost = newProbe();
    ASSERT_NE(sendServiceChange(&remote, &lost), nullptr);
    const std::string first = controller.receive();
    const auto firstSeen = std::chrono::steady_clock::now();
    ASSERT_EQ(transactionIds(first), std::vector<uint32_t>{3}) << first;
    const std::string again = controller.receive();
    const auto againSeen = std::chrono::steady_clock::now();
    ASSERT_EQ(transactionIds(again), std::vector<uint32_t>{3}) << again;
    // Generous against a loaded machine: the old estimate waited 7.5 s.
    EXPECT_LT(againSeen - firstSeen, std::chrono::milliseconds(3000));
    controller.sendTo(ip_, header(controller) + "Reply = 3 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(lost.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY));
    expectSameEstimate(estimate(&remote), clean, "after a request sent again");
}

// However far the estimate has backed off, the wait before each sending
// again is at most a quarter of the total time; below that it is the
// estimator's.
TEST_F(StackUdp, WaitsStayWithinAShareOfTheTotalTime)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.21", [](ZnMegacoStack* s) {
        znMegacoStackSetMaxRetransTimeout(s, 30000);
        znMegacoStackSetMaxTotalRetransTime(s, 15000);
    }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    constexpr int64_t ms = 1000000;
    struct Case {
        int64_t srtt;
        int64_t rttvar;
        int64_t first;
    };
    const Case cases[] = {
        {2 * ms, 1 * ms, 17 * ms},
        {40000 * ms, 1 * ms, 3750 * ms},
        {10 * ms, 2000 * ms, 3750 * ms},
    };
    for (const Case& c : cases) {
        {
            ZnMutexLock lock(&remote.mutex);
            remote.rtt.hasSample = 1;
            remote.rtt.srtt = c.srtt;
            remote.rtt.rttvar = c.rttvar;
        }
        ZnRttEstimator backoff{};
        EXPECT_EQ(znMegacoEntityGetFirstRetransTimeout(&remote, &backoff), c.first) << c.srtt;
        for (int i = 0; i < 6; ++i) {
            EXPECT_LE(znMegacoEntityGetNextRetransTimeout(&remote, &backoff), 3750 * ms) << c.srtt;
        }
    }
}

// A controller that answers with Pending every 100 ms and never replies: the
// request still ends within its total retransmission time (twice it here,
// for a loaded machine), with a time-out to its owner.
TEST_F(StackUdp, PendingsForEverStillEndTheRequest)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.56", [](ZnMegacoStack* s) { znMegacoStackSetMaxTotalRetransTime(s, 10000); }));
    TestController controller;
    ZnMegacoEntity& remote = *addController(controller);
    Probe& probe = newProbe();
    ZnMegacoTcb* tcb = sendServiceChange(&remote, &probe);
    ASSERT_NE(tcb, nullptr);
    ASSERT_FALSE(controller.receive().empty());
    ASSERT_TRUE(markedAsSent(tcb));
    const auto start = std::chrono::steady_clock::now();
    while (probe.count(ZNTRANSACTIONSTATUS_TIMEOUT) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        controller.sendTo(ip_, header(controller) + "Pending = 1 { }");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(probe.count(ZNTRANSACTIONSTATUS_RCV_PENDING), 1u);
    EXPECT_EQ(probe.count(ZNTRANSACTIONSTATUS_TIMEOUT), 1u) << "still waiting after 20 s of Pendings";
}

// The owner's Pending callback is still running when the controller's entity
// goes away: the entity ends the block, which stays while the owner is in it
// and is freed by its timer once the callback returns, and only then: a
// timer restarted on a freed block would free it a second time.
TEST_F(StackUdp, PendingCallbackOutlivingItsBlockLeavesItFreedOnce)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.57", [](ZnMegacoStack* s) { znMegacoStackSetMaxTotalRetransTime(s, 10000); }));
    TestController controller;
    ZnMegacoEntity* remote = addController(controller);
    BlockingOwner blocking(ZNTRANSACTIONSTATUS_RCV_PENDING);
    ZnMegacoTcb* tcb = sendServiceChange(remote, onBlockingStatus, &blocking);
    ASSERT_NE(tcb, nullptr);
    ASSERT_FALSE(controller.receive().empty());
    ASSERT_TRUE(markedAsSent(tcb));
    controller.sendTo(ip_, header(controller) + "Pending = 1 { }");
    ASSERT_TRUE(blocking.waitEntered());
    // The controller goes while the owner still handles the Pending.
    znMegacoEntityDestruct(remote);
    remotes_.clear();
    EXPECT_TRUE(blocking.probe.waitFor(ZNTRANSACTIONSTATUS_ENTITY_DESTROYED));
    // Past the moment its entity's end made the block's free due.
    settleTimers();
    EXPECT_EQ(liveBlocks(&stack_), 1u) << "the block was freed under its owner";
    blocking.release();
    EXPECT_TRUE(zntest::waitFor([&] { return liveBlocks(&stack_) == 0; }));
    // A timer restarted on the freed block fires within a quarter of the
    // total time (2.5 s) and frees it again; 5 s is past that.
    uint32_t live = 0;
    for (int waited = 0; waited < 5000 && live == 0; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        live = liveBlocks(&stack_);
    }
    EXPECT_EQ(live, 0u) << "the block was freed twice";
    {
        // So that the stack can go down after a failure.
        ZnMutexLock lock(&stack_.mutex);
        stack_.liveTcbs = 0;
    }
}

// The owner's reply callback is still running when the request's wait
// ends: the request is answered, so its timer neither sends it again (the
// block would wait in the send list while the reply's taker ends it) nor
// gives it up; the block ends once, after the callback.
TEST_F(StackUdp, ReplyCallbackOutlastingTheWaitSendsNothingMore)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.60", [](ZnMegacoStack* s) { znMegacoStackSetMaxTotalRetransTime(s, 10000); }));
    TestController controller;
    ZnMegacoEntity* remote = addController(controller);
    BlockingOwner blocking(ZNTRANSACTIONSTATUS_RCV_REPLY);
    ZnMegacoTcb* tcb = sendServiceChange(remote, onBlockingStatus, &blocking);
    ASSERT_NE(tcb, nullptr);
    const std::string first = controller.receive();
    ASSERT_NE(first.find('\n'), std::string::npos) << first;
    const std::string request = first.substr(first.find('\n') + 1);
    ASSERT_TRUE(markedAsSent(tcb));
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(blocking.waitEntered());
    // Past the first wait (the gateway's first resend comes within about
    // 0.6 s) while the owner still holds the reply.
    bool resent = false;
    for (std::string datagram = controller.receive(2000); !datagram.empty(); datagram = controller.receive(500)) {
        resent |= datagram.find(request) != std::string::npos;
    }
    blocking.release();
    EXPECT_FALSE(resent) << "an answered request was sent again";
    EXPECT_TRUE(zntest::waitFor([&] { return liveBlocks(&stack_) == 0; }));
    EXPECT_EQ(blocking.probe.count(ZNTRANSACTIONSTATUS_RCV_REPLY), 1u);
    EXPECT_EQ(blocking.probe.count(ZNTRANSACTIONSTATUS_TIMEOUT), 0u);
}

// Two controllers of one gateway answer its requests with Pendings at the
// same time, read by two workers: each Pending backs off its request's wait
// under its own controller's lock, and the draws must still not race.
TEST_F(StackUdp, PendingsFromTwoControllersAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.58", [](ZnMegacoStack* s) { znMegacoStackSetMaxTotalRetransTime(s, 10000); }));
    TestController first;
    TestController second;
    TestController* controllers[] = {&first, &second};
    ZnMegacoTcb* tcbs[2] = {};
    for (int i = 0; i < 2; ++i) {
        ZnMegacoEntity* remote = addController(*controllers[i]);
        tcbs[i] = sendServiceChange(remote, &newProbe());
        ASSERT_NE(tcbs[i], nullptr);
        ASSERT_FALSE(controllers[i]->receive().empty());
        ASSERT_TRUE(markedAsSent(tcbs[i]));
    }
    const uint32_t ids[2] = {tcbs[0]->transactionId, tcbs[1]->transactionId};
    std::thread senders[2];
    for (int i = 0; i < 2; ++i) {
        senders[i] = std::thread([&, i] {
            const std::string pending =
                header(*controllers[i]) + "Pending = " + std::to_string(ids[i]) + " { }";
            for (int n = 0; n < 300; ++n) {
                controllers[i]->sendTo(ip_, pending);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    for (std::thread& s : senders) {
        s.join();
    }
    EXPECT_GE(probes_[0].count(ZNTRANSACTIONSTATUS_RCV_PENDING), 1u);
    EXPECT_GE(probes_[1].count(ZNTRANSACTIONSTATUS_RCV_PENDING), 1u);
}

} // namespace

namespace {

// The owner still handles the reply when the request's wait runs out past
// the total time: the request was answered, so its owner hears of it once,
// and never of a time-out as well.
struct ReplyOutlivingTheWait {
    Probe probe;
};

void onReplyOutlivingTheWait(ZnMegacoTcb*, ZnMegacoTransactionReply*, void* data, ZnMegacoTransactionStatus reason)
{
    auto* b = static_cast<ReplyOutlivingTheWait*>(data);
    b->probe.add(reason);
    if (reason == ZNTRANSACTIONSTATUS_RCV_REPLY) {
        // Past the request's next wait, or until the time-out comes.
        b->probe.waitFor(ZNTRANSACTIONSTATUS_TIMEOUT, 4000);
    }
}

TEST_F(StackUdp, AnsweredRequestWhoseWaitEndsDuringItsReplyCallbackDoesNotTimeOut)
{
    constexpr int totalMs = 10000;
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.0.59", [](ZnMegacoStack* s) { znMegacoStackSetMaxTotalRetransTime(s, totalMs); }));
    TestController controller;
    ZnMegacoEntity* remote = addController(controller);
    ReplyOutlivingTheWait blocking;
    ZnMegacoTcb* tcb = sendServiceChange(remote, onReplyOutlivingTheWait, &blocking);
    ASSERT_NE(tcb, nullptr);
    ASSERT_FALSE(controller.receive().empty());
    const auto first = std::chrono::steady_clock::now();
    auto previous = first;
    // Answered right after the last send before the total time: the
    // request's next wait then ends past it.
    for (;;) {
        ASSERT_FALSE(controller.receive(totalMs).empty()) << "no retransmission";
        const auto now = std::chrono::steady_clock::now();
        if ((now - first) + (now - previous) >= std::chrono::milliseconds(totalMs)) {
            break;
        }
        previous = now;
    }
    controller.sendTo(ip_, header(controller) + "Reply = 1 { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(blocking.probe.waitFor(ZNTRANSACTIONSTATUS_RCV_REPLY, zntest::kAnswerMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_EQ(blocking.probe.count(ZNTRANSACTIONSTATUS_RCV_REPLY), 1u);
    EXPECT_EQ(blocking.probe.count(ZNTRANSACTIONSTATUS_TIMEOUT), 0u) << "answered, and timed out as well";
}

} // namespace
