// The controller accepts line 1 while the line event queue is full and its
// reader, the "Wex Client" thread, is handling line 1's register command,
// which takes the termination manager's mutex (as the phone manager's
// registration of the line does). The acceptance holds that mutex and takes
// line 1's hook mutex; the line chip's event thread holds the hook mutex while
// it sends the phone's off-hook into the queue. Nobody may wait on the full
// queue holding one of these: all three finish, and the off-hook reaches the
// reader, after what was queued before it.

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/tests/app/app_fixtures.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/tests/endpoint/line_queue_helpers.h"
#include "media/slic/libslic.h"
#include "termmgr/tests/client_s1/events_testkit.h"

namespace {

// The line event queue of this test process is its own where it may be.
const bool g_privateIpc = unshare(CLONE_NEWIPC) == 0;

class LineAcceptedWhileTheQueueIsFull : public EventFlow {
protected:
    void SetUp() override
    {
        (void)g_privateIpc;
        tavgwTestTwoLinesInUse();
        EventFlow::SetUp();
        // No request of the test times out while the threads wait.
        stack_.maxTotalRetransTime = int64_t{10000} * 1000000;
        tavgw_mg_line_timers_construct();
        ASSERT_GE(znMmpClientQueueOpen(), 0);
        drainLineQueue();
    }

    void TearDown() override
    {
        openGate();
        if (clientStarted_) {
            znMmpClientDestruct(&client_);
        }
        znMegacoRegisterSetAppCalls(nullptr);
        tavgw_mg_line_timers_stop();
        EventFlow::TearDown();
        // The stack is gone, and an up-call it was making with it: the line
        // registration under way ends, and none starts one again.
        MegacoGatewayStopPhoneRegister();
    }

    // The register callback: holds at the gate, then takes the manager's
    // mutex.
    static int onRegister(ZnMmpClient*, ZnEppClientEndpoint*, void* datum)
    {
        auto* self = static_cast<LineAcceptedWhileTheQueueIsFull*>(datum);
        {
            std::unique_lock<std::mutex> lock(self->gateMutex_);
            self->atGate_ = true;
            self->gateChanged_.notify_all();
            self->gateChanged_.wait_for(lock, std::chrono::seconds(60), [&] { return self->gateOpen_; });
        }
        ZnMutexLock lock(&self->manager_.mutex);
        self->registered_ = true;
        return 1;
    }

    static int onEvent(ZnMmpClient*, ZnEppClientEndpoint* endpoint, const char* text, int32_t, uint32_t, void* datum)
    {
        auto* self = static_cast<LineAcceptedWhileTheQueueIsFull*>(datum);
        std::lock_guard<std::mutex> lock(self->gateMutex_);
        self->events_.push_back(std::to_string(endpoint->line_id) + ":" + text);
        return 1;
    }

    static int onUnregister(ZnMmpClient*, ZnEppClientEndpoint*, void*) { return 1; }

    void openGate()
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        gateOpen_ = true;
        gateChanged_.notify_all();
    }

    bool atGate()
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        return atGate_;
    }

    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        return events_;
    }

    ZnMmpClient client_{};
    bool clientStarted_ = false;
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    bool atGate_ = false;
    bool gateOpen_ = false;
    std::atomic<bool> registered_{false};
    std::vector<std::string> events_;
};

TEST_F(LineAcceptedWhileTheQueueIsFull, NobodyWaitsForEver)
{
    ASSERT_NO_FATAL_FAILURE(connect());
    znMegacoRegisterSetAppCalls(&kGatewayCalls);
    ASSERT_EQ(znMmpClientConstruct(&client_, onRegister, onEvent, onUnregister, this), &client_);
    clientStarted_ = true;

    ZnMegacoServiceChangeDescriptor restart;
    znMegacoServiceChangeDescriptorConstruct(&restart);
    znMegacoServiceChangeDescriptorSetMethod(&restart, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetReason(&restart, 900);
    znMegacoTermMgrRegisterTerm(&manager_, line(0), &restart);
    znMegacoServiceChangeDescriptorDestruct(&restart);
    const std::string serviceChange = mgc().receiveMatching(R"((SC|ServiceChange)\s*=\s*line/1)");
    ASSERT_FALSE(serviceChange.empty());

    // The reader takes line 1's register command and holds; the queue fills.
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_REGISTER, nullptr);
    ASSERT_TRUE(waitUntil([&] { return atGate(); }));
    const int queued = fillLineQueue(0, "5");
    ASSERT_GT(queued, 0);

    // The phone is lifted: the line chip's event thread holds line 1's hook
    // mutex from the moment the hook reads off hook until its "of" is sent.
    std::atomic<bool> chipDone{false};
    std::thread chip([&] {
        const libslic_event e{LIBSLIC_EVENT_OFF_HOOK, 0, 0};
        tavgw_mg_media_slic_event_cb(reinterpret_cast<const uint8_t*>(&e), sizeof e);
        chipDone = true;
    });
    // However the test ends, the thread ends: the queue is emptied by hand
    // for as long as its send waits.
    struct Joined {
        std::thread& thread;
        std::atomic<bool>& done;
        ~Joined()
        {
            while (!done) {
                takeFromLineQueue(static_cast<int>(ZN_MMP_CLIENT_WAITING_MOST));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            thread.join();
        }
    } joined{chip, chipDone};
    ASSERT_TRUE(waitUntil([] { return tavgw_mg_line_is_off_hook(0) == 1; }));

    // The controller accepts line 1: its reply's handling holds the manager's
    // mutex and goes for the hook mutex. Then the reader goes for the
    // manager's mutex.
    mgc().sendTo(ip_, mgc().header() + "Reply = " + std::to_string(requestId(serviceChange)) +
                          " { Context = - { ServiceChange = line/1 } }");
    ASSERT_TRUE(waitUntil([] { return g_tavgw_line_reg[0].registered.load() == 1; }));
    openGate();

    const bool finished = waitUntil([&] {
        return chipDone && registered_ && g_tavgw_pots_line[0].pots_state.load() == MEGACO_PORT_OFFHOOK;
    });
    ASSERT_TRUE(finished) << "the acceptance, the line chip's thread and the queue's reader wait on each other"
                          << (chipDone ? "" : "; the off-hook is still being sent")
                          << (registered_ ? "" : "; the reader waits for the manager's mutex");

    // The off-hook was not lost: it reaches the reader behind the messages
    // queued before it.
    std::vector<std::string> expected(static_cast<size_t>(queued), "0:5");
    expected.push_back("0:of");
    EXPECT_TRUE(waitUntil([&] { return events().size() >= expected.size(); }))
        << "line 1's off-hook never reached the reader";
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 1);
}

} // namespace
