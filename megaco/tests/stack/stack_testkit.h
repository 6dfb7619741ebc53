#ifndef ZN_MEGACO_TESTS_STACK_STACK_TESTKIT_H
#define ZN_MEGACO_TESTS_STACK_STACK_TESTKIT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znlog.h"
#include "megaco/common/parser/znmegacofromtext.h"
#include "megaco/common/transport/znmegacoentity.h"
#include "megaco/common/transport/znmegacosystem.h"
#include "megaco/common/transport/znmegacotransmgr.h"
#include "testing/spawned_process.h"
#include "testing/udp_peer.h"
#include "testing/loopback.h"
#include "testing/wait_bounds.h"

// A controller on a free port of 127.0.0.1.
class TestController : public zntest::UdpPeer {
public:
    TestController() : UdpPeer("127.0.0.1", 0) {}
};

// What a transaction's owner was told, for the test thread to wait on.
struct Probe {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> reasons;
    std::vector<ZnMegacoTcb*> requests;
    std::string lastReplyText;

    void add(uint32_t reason)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reasons.push_back(reason);
        changed.notify_all();
    }
    bool waitFor(uint32_t reason, int boundMs = zntest::kAnswerMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(boundMs), [&] {
            for (uint32_t r : reasons) {
                if (r == reason) {
                    return true;
                }
            }
            return false;
        });
    }
    bool waitRequests(size_t n, int boundMs = zntest::kAnswerMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return requests.size() >= n; });
    }
    std::vector<uint32_t> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return reasons;
    }
    size_t count(uint32_t reason)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (uint32_t r : reasons) {
            n += r == reason ? 1 : 0;
        }
        return n;
    }
};

inline void onRequestStatus(ZnMegacoTcb*, ZnMegacoTransactionReply*, void* data, ZnMegacoTransactionStatus reason)
{
    static_cast<Probe*>(data)->add(reason);
}

inline void onReplyStatus(ZnMegacoTcb*, void* data, ZnMegacoTransactionStatus reason)
{
    static_cast<Probe*>(data)->add(reason);
}

// One gateway: the system, a stack and a local entity bound to port 2944 of
// its own loopback address, so test cases running at once do not meet (the
// address a test names moves into its process's own block, so neither does
// a second run of the suite).
class StackFixture : public ::testing::Test {
protected:
    // configure sets stack fields before the stack starts (they are written
    // during set-up only).
    void startGateway(const std::string& ip, void (*configure)(ZnMegacoStack*) = nullptr)
    {
        ASSERT_EQ(znMegacoSystemInit(), 1);
        if (getenv("STACK_TEST_LOG") != nullptr) {
            znLogStreamListenerConstruct(&listener_, 0xFFFF & ~(ZN_LOG_ENTER | ZN_LOG_LEAVE), stderr);
            znLogSetMask(znLogDefault(), 0xFFFF);
            znLogAddListener(znLogDefault(), &listener_);
        }
        ASSERT_NE(znMegacoStackConstruct(&stack_, workers_, 1), nullptr);
        znMegacoStackSetInitialRetransTimeout(&stack_, 500);
        znMegacoStackSetMinRetransTimeout(&stack_, 1);
        if (configure != nullptr) {
            configure(&stack_);
        }
        znMegacoSystemAddStack(&stack_);
        started_ = true;
        localBound_ = zntest::bindInLoopbackBlock([&] {
            ip_ = zntest::loopbackAddress(ip);
            ZnMegacoEntityAddress address;
            znMegacoEntityAddressConstruct(&address, ip_.c_str(), ip_.c_str(), 2944);
            znMegacoEntityConstructLocal(&local_, &address, 0, ZN_MEGACOENTITYTYPE_MG, ZN_TRANSPORT_UDP, 0, &stack_);
            znMegacoEntityAddressDestruct(&address);
            if (local_.socket != nullptr && *local_.socket >= 0) {
                return true;
            }
            znMegacoEntityDestruct(&local_);
            return false;
        });
        ASSERT_TRUE(localBound_) << "port 2944 of " << ip_ << " is taken, as in every block tried";
    }

    ZnMegacoEntity* addController(TestController& controller)
    {
        ZnMegacoEntity* storage = &remoteStorage_.emplace_back();
        constructController(storage, controller);
        remotes_.push_back(storage);
        return storage;
    }

    // The controller's entity, in storage its caller owns.
    void constructController(ZnMegacoEntity* storage, TestController& controller)
    {
        ZnMegacoEntityAddress mid;
        znMegacoEntityAddressConstruct(&mid, "127.0.0.1", "", controller.port());
        ZnSocketAddr address;
        znSocketAddrConstructInetByName(&address, "127.0.0.1", controller.port());
        znMegacoEntityConstructRemote(storage, &mid, &address, 1, &local_);
        znMegacoEntityAddressDestruct(&mid);
    }

    void TearDown() override
    {
        if (started_) {
            for (ZnMegacoEntity* remote : remotes_) {
                znMegacoEntityDestruct(remote);
            }
            znMegacoSystemRemoveStack(&stack_);
            if (localBound_) {
                znMegacoEntityDestruct(&local_);
            }
            znMegacoStackDestruct(&stack_);
            if (listener_.print != nullptr) {
                znLogRemoveListener(znLogDefault(), &listener_);
            }
            znMegacoSystemEnd();
        }
    }

    std::string ip_;
    ZnMegacoStack stack_{};
    ZnMegacoEntity local_{};
    // Owned here: transactions still call their owners while the entities
    // go down in TearDown.
    Probe& newProbe() { return probes_.emplace_back(); }

    uint32_t workers_ = 2;
    std::deque<Probe> probes_;
    std::deque<ZnMegacoEntity> remoteStorage_;
    std::vector<ZnMegacoEntity*> remotes_;
    ZnLogListener listener_{};
    bool started_ = false;
    bool localBound_ = false;
};

inline ZnMegacoTransaction* makeTransaction(ZnMegacoTransaction* t, const char* text)
{
    return znMegacoTransactionConstructFromText(t, text, nullptr);
}

inline const char* const kServiceChange =
    "Transaction = 1 { Context = - { ServiceChange = ROOT { Services { Method = Restart, "
    "Reason = \"901 Cold Boot\" } } } }";

// The ids of the transactions in a message, in order: its requests, and
// with answers its replies and Pendings too.
inline std::vector<uint32_t> transactionIds(const std::string& text, bool answers = false)
{
    static const std::regex requests(R"((?:^|[^A-Za-z])(?:T|Transaction)\s*=\s*(\d+))");
    static const std::regex all(R"((?:^|[^A-Za-z])(?:T|Transaction|P|Reply|PN|Pending)\s*=\s*(\d+))");
    std::vector<uint32_t> ids;
    for (std::sregex_iterator it(text.begin(), text.end(), answers ? all : requests), end; it != end; ++it) {
        ids.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    }
    return ids;
}

inline std::string header(const TestController& controller)
{
    return "MEGACO/1 " + controller.mid() + "\n";
}

inline ZnMegacoTcb* sendServiceChange(ZnMegacoEntity* remote, ZnMegacoTcbRequestFn callback, void* data)
{
    ZnMegacoTransaction t;
    EXPECT_NE(makeTransaction(&t, kServiceChange), nullptr);
    ZnMegacoTcb* tcb = znMegacoEntitySendRequest(remote, &t, callback, data);
    znMegacoTransactionDestruct(&t);
    return tcb;
}

inline ZnMegacoTcb* sendServiceChange(ZnMegacoEntity* remote, Probe* probe)
{
    return sendServiceChange(remote, onRequestStatus, probe);
}

// Waits until the request has left and waits for its reply.
inline bool markedAsSent(ZnMegacoTcb* tcb)
{
    return zntest::waitFor([&] {
        ZnMutexLock lock(&tcb->mutex);
        return tcb->state == ZN_MEGACO_TCB_AWAITING_REPLY;
    });
}

// The live block count, read under the stack's lock.
inline uint32_t liveBlocks(ZnMegacoStack* stack)
{
    ZnMutexLock lock(&stack->mutex);
    return stack->liveTcbs;
}

// A point that a stack thread stops at the first time it gets there, until
// the test lets it go: the test acts while the stack waits.
// The gate outlives the thread it held: it waits for that thread to leave.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool left = false;

    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate()
    {
        std::unique_lock<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
        changed.wait(lock, [&] { return !entered || left; });
    }
    void holdFirst()
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (entered) {
            return;
        }
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        left = true;
        changed.notify_all();
    }
    bool waitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// An owner whose callback stops at its gate the first time it is called with
// one status.
struct BlockingOwner : Gate {
    explicit BlockingOwner(ZnMegacoTransactionStatus held) : held(held) {}
    ZnMegacoTransactionStatus held;
    Probe probe;
};

inline void onBlockingStatus(ZnMegacoTcb*, ZnMegacoTransactionReply*, void* data, ZnMegacoTransactionStatus reason)
{
    auto* b = static_cast<BlockingOwner*>(data);
    b->probe.add(reason);
    if (reason == b->held) {
        b->holdFirst();
    }
}

#endif
