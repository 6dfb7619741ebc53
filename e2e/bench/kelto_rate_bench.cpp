// Requests per second a running kelto answers, with one and with four
// clients: a cheap request (a constant) and a table-backed one (a port's
// admin state from the configuration tables). The kelto endpoint is found
// through MIPC_RUNTIME_DIR, as tools/unit-figures.sh sets it.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "platform/mipc/mipcclient.h"

namespace {

constexpr int32_t kConstOne = 22;      // answers a constant
constexpr int32_t kPhyAdminState = 2;  // reads the port's table row

void BM_Kelto(benchmark::State& state)
{
    const auto id = static_cast<int32_t>(state.range(0));
    MipcClient client;
    if (mipc_client_open(&client, "kelto") != 0) {
        state.SkipWithError("no kelto endpoint (is the unit running, MIPC_RUNTIME_DIR set?)");
        return;
    }
    const uint8_t port[4] = {1, 0, 0, 0};
    uint8_t reply[64];
    uint32_t length = 0;
    for (auto _ : state) {
        if (mipc_client_call(&client, id, port, sizeof port, reply, sizeof reply, &length, 5000) != 0) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    mipc_client_close(&client);
}
BENCHMARK(BM_Kelto)->ArgName("id")->Arg(kConstOne)->Arg(kPhyAdminState)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
