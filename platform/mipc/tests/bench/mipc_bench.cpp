// Round trips per second through an endpoint: a client in this process asks
// an echo server on the shared receive loop (a thread here) with a 64-byte
// request and waits for the 64-byte reply.

#include <cstdlib>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "testing/spawned_process.h"

namespace {

void echo_call(mipc_sender* sender, int32_t id, uint8_t* buffer)
{
    mipc_response_msg(sender, id, buffer, 64);
}

bool startServer()
{
    static zntest::ScratchDir scratch;
    static bool started = [] {
        setenv("MIPC_RUNTIME_DIR", scratch.file("run").c_str(), 1);
        if (mipc_init("bench", 0, 0) != 0) {
            return false;
        }
        std::thread([] { mipc_receive_loop(echo_call); }).detach();
        return true;
    }();
    return started;
}

void BM_RoundTrip64(benchmark::State& state)
{
    MipcClient client;
    if (!startServer() || mipc_client_open(&client, "bench") != 0) {
        state.SkipWithError("no endpoint");
        return;
    }
    uint8_t request[64] = {};
    uint8_t reply[64];
    uint32_t len = 0;
    for (auto _ : state) {
        if (mipc_client_call(&client, 1, request, sizeof request, reply, sizeof reply, &len, 5000) != 0) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
    mipc_client_close(&client);
}
BENCHMARK(BM_RoundTrip64)->UseRealTime();

}  // namespace
