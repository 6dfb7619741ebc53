#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gateway/app/tavgw_reconfig.h"
#include "gateway/app/tavgw_start.h"
#include "gateway/app/tavrin_mipc.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/tests/applog_fixture.h"
#include "gateway/tests/velcor_xml_fixture.h"
#include "testing/wait_bounds.h"

// The indications' rereads on the reread thread, against a configuration
// file in a temporary folder: a reread that cannot finish (its file is
// gone) holds the thread, so what arrives meanwhile is seen to fold. A
// thread of the test stands for the endpoint's.

namespace {

using Clock = std::chrono::steady_clock;

class RereadThread : public AppLogCapture {
protected:
    void SetUp() override
    {
        AppLogCapture::SetUp();
        ASSERT_EQ(tavgw_started.load(), 0) << "the gateway is not started here: a RECONFIG only rereads";
        velcor_config_set_retry_pause_max(20);
        path = dir.file("velcor.xml", file("127.0.0.2"));
        ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
        tavgw_reconfig_start();
    }

    void TearDown() override
    {
        release("127.0.0.2");
        tavgw_reconfig_stop();
        velcor_config_set_retry_pause_max(5000);
        AppLogCapture::TearDown();
    }

    static std::string file(const std::string& host)
    {
        return "<config><host_addr>" + host + "</host_addr><logging><log_level>5</log_level></logging></config>";
    }

    // Log lines that hold the text.
    int logged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(toolkitMutex);
        int n = 0;
        for (const ToolkitLine& line : toolkitLines) {
            n += line.text.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    int rereads() { return logged("Reconfiguring application"); }

    // Waits until a try of the file fails after the ones seen so far.
    bool waitAFailedTry(int boundMs = zntest::kAnswerMs)
    {
        const int seen = logged("not readable");
        const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
        while (logged("not readable") <= seen && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return logged("not readable") > seen;
    }

    // Waits until the count of rereads begun reaches n, within the bound.
    bool waitRereads(int n, int boundMs = zntest::kAnswerMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
        while (rereads() < n && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return rereads() >= n;
    }

    // Waits until the flag is set, within the bound.
    static bool waitSet(const std::atomic<bool>& flag, int boundMs)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
        while (!flag && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return flag;
    }

    // The file removed and one RECONFIG, sent as the endpoint's thread
    // would: its reread begins and tries the missing file until it is
    // written again. The endpoint's thread then does what follows.
    template <typename Then>
    void holdARereadThen(Then then)
    {
        ASSERT_EQ(std::remove(path.c_str()), 0);
        endpoint = std::thread([then] {
            MEGACO_do_voip_ind_msg_F(MEGACO_VOIP_IND_MSG_RECONFIG, 0);
            then();
        });
        ASSERT_TRUE(waitRereads(1)) << "the reread did not begin";
    }

    // The file back, which lets a held reread finish, and the endpoint's
    // thread joined.
    void release(const std::string& host)
    {
        dir.file("velcor.xml", file(host));
        if (endpoint.joinable()) {
            endpoint.join();
        }
    }

    static std::string hostMediaAddr()
    {
        const velcor_config_str& field = velcor_config_get_active()->host_media_addr;
        return field.ptr != nullptr ? field.ptr : "";
    }

    TempDir dir;
    std::string path;
    std::thread endpoint;
};

// Hundreds of indications while a reread waits to read are served by its
// read, which reads the file as it is then; a setter received after them
// writes after that reread, so no reread puts the file's value over the
// setter's.
TEST_F(RereadThread, ABurstWhileARereadWaitsIsServedByItsReadAndASetterComesAfter)
{
    std::atomic<bool> sent{false};
    std::atomic<bool> answered{false};
    holdARereadThen([&] {
        for (int i = 0; i < 300; ++i) {
            MEGACO_do_voip_ind_msg_F(MEGACO_VOIP_IND_MSG_RECONFIG, 0);
        }
        sent = true;
        uint8_t request[MIPC_MAX_PAYLOAD] = {};
        std::memcpy(request, "10.9.9.9", 8);
        // No reply channel: the answer is dropped, the setting stays.
        mipc_sender nobody{};
        tavrin_mipc_server_call(&nobody, 2, request);
        answered = true;
    });
    EXPECT_TRUE(waitSet(sent, zntest::kAnswerMs)) << "the indications wait for the reread under way";
    // A try that begins after the last indication has taken them all.
    ASSERT_TRUE(waitAFailedTry());
    EXPECT_FALSE(answered) << "the setter did not wait for the reread under way";
    release("127.0.0.3");
    EXPECT_EQ(rereads(), 1);
    EXPECT_EQ(hostMediaAddr(), "10.9.9.9");
}

// A stop ends a reread that waits for its file: the record in force stays.
TEST_F(RereadThread, StopEndsARereadThatWaits)
{
    velcor_config_set_retry_pause_max(60000);
    holdARereadThen([] {});
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        tavgw_reconfig_stop();
        stopped = true;
    });
    EXPECT_TRUE(waitSet(stopped, zntest::kAnswerMs)) << "the stop waits for the reread";
    EXPECT_TRUE(toolkitHas("unable to reconfigure"));
    release("127.0.0.3");
    stopper.join();
    EXPECT_EQ(hostMediaAddr(), "127.0.0.2");
}

// Holds the thread that logs a line holding the text inside that log call
// until released: a reread so stays in the middle of its read.
class LogHold {
public:
    LogHold(ZnLog* log, const char* text) : log(log), text(text)
    {
        znLogListenerConstruct(&listener, 0xFFFFFFFFu, &LogHold::print, this);
        znLogAddListener(log, &listener);
    }

    ~LogHold()
    {
        release();
        znLogRemoveListener(log, &listener);
    }

    bool waitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [this] { return held; });
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    static void print(const ZnLogRecord* record, void* data)
    {
        auto* self = static_cast<LogHold*>(data);
        if (record->text == nullptr || std::strstr(record->text, self->text) == nullptr) {
            return;
        }
        std::unique_lock<std::mutex> lock(self->mutex);
        self->held = true;
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return self->released; });
    }

    ZnLog* log;
    const char* text;
    ZnLogListener listener{};
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};

// A stop that comes while a reread reads (past its pause) lets that read
// finish; a setter received after the indication still waits for it, so
// the file's value does not land over the setter's.
TEST_F(RereadThread, AStopDuringARereadsReadKeepsASetterWaitingUntilTheRereadIsDone)
{
    // A refused line name is said while the file is parsed: the reread is
    // held there, its pause over and its record not yet in force.
    dir.file("velcor.xml", "<config><host_addr>127.0.0.3</host_addr><logging><log_level>5</log_level></logging>"
                           "<h248_user_tid_name><port_id>0</port_id><user_tid_name>ROOT</user_tid_name>"
                           "</h248_user_tid_name></config>");
    std::atomic<bool> answered{false};
    std::atomic<bool> stopped{false};
    std::thread stopper;
    {
        LogHold hold(&log, "refused");
        endpoint = std::thread([&] {
            MEGACO_do_voip_ind_msg_F(MEGACO_VOIP_IND_MSG_RECONFIG, 0);
            uint8_t request[MIPC_MAX_PAYLOAD] = {};
            std::memcpy(request, "10.9.9.9", 8);
            mipc_sender nobody{};
            tavrin_mipc_server_call(&nobody, 2, request);
            answered = true;
        });
        ASSERT_TRUE(hold.waitHeld()) << "the reread did not read the file";
        stopper = std::thread([&] {
            tavgw_reconfig_stop();
            stopped = true;
        });
        EXPECT_FALSE(waitSet(answered, 1000)) << "the setter went on while the reread asked before it was reading";
        EXPECT_FALSE(stopped) << "the stop did not wait for the read under way";
    }
    stopper.join();
    endpoint.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(hostMediaAddr(), "10.9.9.9");
}

}  // namespace
