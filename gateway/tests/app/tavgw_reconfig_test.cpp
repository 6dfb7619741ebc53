#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The indications' rereads on the reread thread, against a configuration
// file in a temporary folder: a reread that cannot finish (its file is
// gone) holds the thread, so what arrives meanwhile is seen to fold.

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
        tavgw_reconfig_stop();
        velcor_config_set_retry_pause_max(5000);
        AppLogCapture::TearDown();
    }

    static std::string file(const std::string& host)
    {
        return "<config><host_addr>" + host + "</host_addr><logging><log_level>5</log_level></logging></config>";
    }

    int rereads()
    {
        std::lock_guard<std::mutex> lock(toolkitMutex);
        int n = 0;
        for (const ToolkitLine& line : toolkitLines) {
            n += line.text.find("Reconfiguring application") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // Waits until the count of rereads begun reaches n, within the bound.
    bool waitRereads(int n, int boundMs = 10000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(boundMs);
        while (rereads() < n && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return rereads() >= n;
    }

    // The file removed and one RECONFIG: its reread begins and tries the
    // missing file until it is written again.
    void holdAReread()
    {
        ASSERT_EQ(std::remove(path.c_str()), 0);
        MEGACO_do_voip_ind_msg_F(MEGACO_VOIP_IND_MSG_RECONFIG, 0);
        ASSERT_TRUE(waitRereads(1)) << "the reread did not begin";
    }

    static std::string hostMediaAddr()
    {
        const velcor_config_str& field = velcor_config_get_active()->host_media_addr;
        return field.ptr != nullptr ? field.ptr : "";
    }

    TempDir dir;
    std::string path;
};

// Hundreds of indications behind a reread under way are all taken at once
// and cost one reread more, which reads the file as it is then.
TEST_F(RereadThread, ABurstBehindARereadCostsOneReread)
{
    holdAReread();
    std::atomic<bool> sent{false};
    std::thread endpoint([&] {
        for (int i = 0; i < 300; ++i) {
            MEGACO_do_voip_ind_msg_F(MEGACO_VOIP_IND_MSG_RECONFIG, 0);
        }
        sent = true;
    });
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!sent && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(sent) << "the indications wait for the reread under way";
    dir.file("velcor.xml", file("127.0.0.3"));
    endpoint.join();
    tavgw_reconfig_wait_idle();
    EXPECT_EQ(rereads(), 2);
    EXPECT_EQ(hostMediaAddr(), "127.0.0.3");
}

// A setter received after an indication writes after its reread, so the
// reread does not put the file's value over the setter's.
TEST_F(RereadThread, ASetterAfterAnIndicationComesAfterItsReread)
{
    holdAReread();
    std::atomic<bool> answered{false};
    std::thread endpoint([&] {
        uint8_t request[MIPC_MAX_PAYLOAD] = {};
        std::memcpy(request, "10.9.9.9", 8);
        // No reply channel: the answer is dropped, the setting stays.
        mipc_sender nobody{};
        tavrin_mipc_server_call(&nobody, 2, request);
        answered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(answered) << "the setter did not wait for the reread under way";
    dir.file("velcor.xml", file("127.0.0.3"));
    endpoint.join();
    tavgw_reconfig_wait_idle();
    EXPECT_EQ(hostMediaAddr(), "10.9.9.9");
}

// A stop ends a reread that waits for its file: the record in force stays.
TEST_F(RereadThread, StopEndsARereadThatWaits)
{
    velcor_config_set_retry_pause_max(60000);
    holdAReread();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        tavgw_reconfig_stop();
        stopped = true;
    });
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (!stopped && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(stopped) << "the stop waits for the reread";
    dir.file("velcor.xml", file("127.0.0.3"));
    stopper.join();
    EXPECT_EQ(hostMediaAddr(), "127.0.0.2");
    EXPECT_TRUE(toolkitHas("unable to reconfigure"));
}

}  // namespace
