// Parse throughput over the H.248 corpus: bytes and messages per second, and
// allocations per message, with every object built and destroyed as the
// stack's receive edge would see them. Argument 0 times the long form, 1 the
// compact form.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory/znpool.h"
#include "megaco/common/parser/znmegacoparser.h"

namespace {

namespace fs = std::filesystem;

// Reads every file of the chosen form's directory into one string each, in directory order. A
// missing directory gives an empty list, which each benchmark turns into a skip.
std::vector<std::string> loadCorpus(int64_t compact)
{
    std::vector<std::string> messages;
    const fs::path root = fs::path(ZN_SHARED_DIR) / "corpus" / "h248-v1";
    // The list has one element: a nonzero compact selects the compact directory and zero selects
    // the pretty one.
    for (const char* form : {compact != 0 ? "compact" : "pretty"}) {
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

// Counts each request in the context's Counter and serves it from malloc; countedFree returns
// blocks to free without counting.
void* countedAllocate(void* context, uint32_t size)
{
    ++static_cast<Counter*>(context)->allocations;
    return std::malloc(size);
}

void countedFree(void*, uint32_t, void* block)
{
    std::free(block);
}

// Every block of a parse is given back before the parse returns, so a bump
// arena reset between messages can serve it: what remains is the parser's own
// work.
struct Arena {
    // One 1 MiB block serves every message; a parse that needs more than that gets null from
    // arenaAllocate.
    std::vector<char> block = std::vector<char>(1 << 20);
    size_t used = 0;
    uint64_t allocations = 0;
};

void* arenaAllocate(void* context, uint32_t size)
{
    auto* a = static_cast<Arena*>(context);
    ++a->allocations;
    // Rounds the offset up to a multiple of 16: with used = 20, the block starts at 32 and used
    // becomes 32 + size.
    const size_t at = (a->used + 15) & ~size_t{15};
    if (at + size > a->block.size()) {
        return nullptr;
    }
    a->used = at + size;
    return a->block.data() + at;
}

// Nothing is freed one by one; the whole block is reclaimed when the benchmark resets used to 0
// before each message.
void arenaFree(void*, uint32_t, void*) {}

std::vector<std::string> acceptedCorpus(int64_t compact)
{
    // Only the messages the parser accepts are timed (one published body is no SDP).
    ZnMegacoParserCallbacks check{};
    // The error callback gets the address of refused as its context and sets it, so a message is
    // kept only when no error was reported.
    check.onParseError = [](ZnMegacoParseError*, const char*, void* refused) { *static_cast<bool*>(refused) = true; };
    std::vector<std::string> accepted;
    for (const std::string& m : loadCorpus(compact)) {
        bool refused = false;
        // These checking parses use the default allocator and run before the timed loop, so they
        // add nothing to the counters.
        znMegacoTextParse(m.c_str(), &check, &refused, &znDefaultAlloc);
        if (!refused) {
            accepted.push_back(m);
        }
    }
    return accepted;
}

void report(benchmark::State& state, const std::vector<std::string>& messages, uint64_t allocations)
{
    uint64_t bytes = 0;
    for (const std::string& m : messages) {
        bytes += m.size();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
    state.SetItemsProcessed(static_cast<int64_t>(messages.size() * state.iterations()));
    state.counters["messages"] = static_cast<double>(messages.size());
    // Allocations made in the timed loop are divided by iterations times messages. For example,
    // 250000 allocations over 1000 iterations of 100 messages gives 2.5.
    state.counters["allocs/msg"] = static_cast<double>(allocations) / (runs * static_cast<double>(messages.size()));
}

void BM_ParseCorpusArena(benchmark::State& state)
{
    const std::vector<std::string> accepted = acceptedCorpus(state.range(0));
    if (accepted.empty()) {
        state.SkipWithError("the H.248 corpus is not present");
        return;
    }
    Arena arena;
    ZnAlloc alloc;
    znAllocConstruct(&alloc, &arena, 0xFFFFFFFFu, arenaAllocate, arenaFree);
    const ZnMegacoParserCallbacks callbacks{};
    for (auto _ : state) {
        for (const std::string& m : accepted) {
            arena.used = 0;
            znMegacoTextParse(m.c_str(), &callbacks, nullptr, &alloc);
        }
    }
    report(state, accepted, arena.allocations);
}

BENCHMARK(BM_ParseCorpusArena)->Arg(0)->Arg(1);

void BM_ParseCorpus(benchmark::State& state)
{
    const std::vector<std::string> accepted = acceptedCorpus(state.range(0));
    if (accepted.empty()) {
        state.SkipWithError("the H.248 corpus is not present");
        return;
    }
    Counter counter;
    ZnAlloc alloc;
    znAllocConstruct(&alloc, &counter, 0xFFFFFFFFu, countedAllocate, countedFree);
    const ZnMegacoParserCallbacks callbacks{};
    for (auto _ : state) {
        for (const std::string& m : accepted) {
            znMegacoTextParse(m.c_str(), &callbacks, nullptr, &alloc);
        }
    }
    report(state, accepted, counter.allocations);
}

BENCHMARK(BM_ParseCorpus)->Arg(0)->Arg(1);

// The stack's receive edge parses over a pool allocator of 8192-byte blocks.
void BM_ParseCorpusStackPool(benchmark::State& state)
{
    const std::vector<std::string> accepted = acceptedCorpus(state.range(0));
    if (accepted.empty()) {
        state.SkipWithError("the H.248 corpus is not present");
        return;
    }
    Counter counter;
    ZnAlloc heap;
    // The counter sits under the pool's backing allocator, so allocs/msg here counts the blocks
    // the pool takes from the heap, not the parser's own requests.
    znAllocConstruct(&heap, &counter, 0xFFFFFFFFu, countedAllocate, countedFree);
    ZnPoolAllocator pool;
    znPoolAllocatorConstruct(&pool, 8192, &heap);
    ZnAlloc alloc;
    znPoolAllocatorAllocConstruct(&alloc, &pool);
    const ZnMegacoParserCallbacks callbacks{};
    for (auto _ : state) {
        for (const std::string& m : accepted) {
            znMegacoTextParse(m.c_str(), &callbacks, nullptr, &alloc);
        }
    }
    report(state, accepted, counter.allocations);
    // The pool is destroyed only after report, once the timed loop no longer uses it.
    znPoolAllocatorDestruct(&pool);
}

BENCHMARK(BM_ParseCorpusStackPool)->Arg(0)->Arg(1);

} // namespace
