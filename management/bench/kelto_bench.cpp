// Requests per second through kelto's endpoint: the dispatcher serves on the
// shared receive loop (a thread here) and clients in this process ask it, one
// request at a time each. Id 45 answers from a constant, id 47 reads the
// port's VLAN id from the configuration tables.

#include <cstdlib>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "management/src/kelto_api_eth.h"
#include "management/src/kelto_dispatch.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "platform/trace/systrace.h"
#include "testing/spawned_process.h"

namespace {

bool startServer()
{
    static zntest::ScratchDir scratch;
    static bool started = [] {
        setenv("MIPC_RUNTIME_DIR", scratch.file("run").c_str(), 1);
        setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
        // The row id 47 reads: port 1's VLAN settings.
        uint8_t row[300] = {};
        row[4] = 1;
        if (midware_insert_entry(MIDWARE_TABLE_UNI_PORT_VLAN, row, sizeof row) != MIDWARE_OK ||
            mipc_init("kelto", 0, 0) != 0) {
            return false;
        }
        std::thread([] { mipc_server_run(); }).detach();
        return true;
    }();
    return started;
}

void requests(benchmark::State& state, int32_t id)
{
    MipcClient client;
    if (!startServer() || mipc_client_open(&client, "kelto") != 0) {
        state.SkipWithError("no endpoint");
        return;
    }
    uint8_t request[4] = {1, 0, 0, 0};  // port 1
    uint8_t reply[MIPC_MAX_PAYLOAD];
    uint32_t len = 0;
    for (auto _ : state) {
        if (mipc_client_call(&client, id, request, sizeof request, reply, sizeof reply, &len, 5000) != 0) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    mipc_client_close(&client);
}

void BM_ConstantAnswer(benchmark::State& state)
{
    requests(state, 45);
}
BENCHMARK(BM_ConstantAnswer)->UseRealTime()->Threads(1)->Threads(4);

void BM_TableRead(benchmark::State& state)
{
    requests(state, 47);
}
BENCHMARK(BM_TableRead)->UseRealTime()->Threads(1)->Threads(4);

// The table read's own work, without the round trip: what id 47 adds to a
// constant answer.
void BM_TableReadInProcess(benchmark::State& state)
{
    if (!startServer()) {
        state.SkipWithError("no tables");
        return;
    }
    uint32_t vid = 0;
    for (auto _ : state) {
        SysTraceBatch trace;
        if (kelto_api_get_port_vid(0, 1, &vid) != 0) {
            state.SkipWithError("no row");
            break;
        }
    }
    state.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TableReadInProcess)->UseRealTime();

}  // namespace
