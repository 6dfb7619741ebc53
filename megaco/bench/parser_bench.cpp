// Parse throughput over the H.248 corpus: bytes and messages per second, and
// allocations per message, with every object built and destroyed as the
// stack's receive edge would see them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "megaco/common/parser/znmegacoparser.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> loadCorpus()
{
    std::vector<std::string> messages;
    const fs::path root = fs::path(ZN_SHARED_DIR) / "corpus" / "h248-v1";
    for (const char* form : {"pretty", "compact"}) {
        if (!fs::is_directory(root / form)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(root / form)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            messages.push_back(text.str());
        }
    }
    return messages;
}

struct Counter {
    uint64_t allocations = 0;
};

void* countedAllocate(void* context, uint32_t size)
{
    ++static_cast<Counter*>(context)->allocations;
    return std::malloc(size);
}

void countedFree(void*, uint32_t, void* block)
{
    std::free(block);
}

void BM_ParseCorpus(benchmark::State& state)
{
    const std::vector<std::string> messages = loadCorpus();
    if (messages.empty()) {
        state.SkipWithError("the H.248 corpus is not present");
        return;
    }
    Counter counter;
    ZnAlloc alloc;
    znAllocConstruct(&alloc, &counter, 0xFFFFFFFFu, countedAllocate, countedFree);
    ZnMegacoParserCallbacks callbacks{};
    callbacks.onParseError = [](ZnMegacoParseError*, const char*, void*) { std::abort(); };
    uint64_t bytes = 0;
    for (const std::string& m : messages) {
        bytes += m.size();
    }
    for (auto _ : state) {
        for (const std::string& m : messages) {
            znMegacoTextParse(m.c_str(), &callbacks, nullptr, &alloc);
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.SetItemsProcessed(static_cast<int64_t>(messages.size() * state.iterations()));
    state.counters["allocs/msg"] = static_cast<double>(counter.allocations) / (runs * static_cast<double>(messages.size()));
}

BENCHMARK(BM_ParseCorpus);

} // namespace
