#ifndef ZN_GATEWAY_TESTS_ENDPOINT_CLIENT_FIXTURE_H
#define ZN_GATEWAY_TESTS_ENDPOINT_CLIENT_FIXTURE_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/endpoint/znmmpclient.h"
#include "gateway/tests/endpoint/ipc_namespace.h"

// Lines configured as "aaln/0" and "aaln/1"; waits for what the "Wex Client"
// thread hands to the callbacks. A message is known to be handled once a
// later one has been: the thread takes them in order.
class EndpointClientTest : public ::testing::Test {
protected:
    struct Call {
        std::string kind; // "register", "event", "unregister"
        std::string name;
        uint32_t line;
        std::string text;
        std::string packages;
    };

    static void configureLines(velcor_config* config, const char* first, const char* second)
    {
        config->slic.number_of_lines = 2;
        config->accounts[0].active = 1;
        config->accounts[1].active = 1;
        velcor_config_set_str(&config->accounts[0].user_tid_name, "%s", first);
        velcor_config_set_str(&config->accounts[1].user_tid_name, "%s", second);
    }

    void SetUp() override
    {
        configureLines(configInForce(), "aaln/0", "aaln/1");
        // Messages a test before left unread would be taken for this one's.
        ZnMmpClientMsg stale{};
        while (znMmpClientQueueReceive(&stale, 0) == ZN_MMP_CLIENT_RECV_OK) {
        }
    }

    void start(ZnMmpClientRegisterCB onRegister = recordRegister)
    {
        ASSERT_EQ(znMmpClientConstruct(&client, onRegister, recordEvent, recordUnregister, this), &client);
        started = true;
    }

    void TearDown() override
    {
        if (started) {
            znMmpClientDestruct(&client);
        }
    }

    static int record(void* datum, const char* kind, ZnEppClientEndpoint* endpoint, const char* text)
    {
        auto* self = static_cast<EndpointClientTest*>(datum);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->calls.push_back({kind, endpoint->name, endpoint->line_id, text, endpoint->packages});
        self->changed.notify_all();
        return 1;
    }
    static int recordRegister(ZnMmpClient*, ZnEppClientEndpoint* endpoint, void* datum)
    {
        return record(datum, "register", endpoint, "");
    }
    static int recordEvent(ZnMmpClient*, ZnEppClientEndpoint* endpoint, const char* text, int32_t, uint32_t,
                           void* datum)
    {
        return record(datum, "event", endpoint, text);
    }
    static int recordUnregister(ZnMmpClient*, ZnEppClientEndpoint* endpoint, void* datum)
    {
        return record(datum, "unregister", endpoint, "");
    }

    // Waits until count calls were recorded; generous bound, never a timing
    // assertion in itself.
    std::vector<Call> waitCalls(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return calls.size() >= count; });
        return calls;
    }

    ZnMmpClient client{};
    bool started = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
};

#endif
