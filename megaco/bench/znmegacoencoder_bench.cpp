#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>
#include <vector>

#include "megaco/tests/encoder_interop/corpus_builders.h"

// Encoding time of the corpus messages (a residential gateway call flow):
// per message and in bytes per second, in each form.

namespace {

struct Corpus {
    std::vector<std::unique_ptr<corpus::Message>> messages;
    Corpus()
    {
        for (const corpus::Entry& entry : corpus::kMessages) {
            // The parser refuses msg11 as published, so the parse benchmark and
            // the peer's leave it out; so does this one, to time the same set.
            if (std::string_view(entry.builder.name) == "msg11") {
                continue;
            }
            auto m = std::make_unique<corpus::Message>(entry.mgAddress, entry.port);
            entry.builder.build(m.get());
            messages.push_back(std::move(m));
        }
    }
};

void encodeCorpus(benchmark::State& state, uint32_t compact)
{
    znMegacoEncoderSetStreamWrap(1);
    const Corpus corpus;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const auto& m : corpus.messages) {
            ZnTextStream ts;
            znTextStreamConstruct(&ts, 2048, &znDefaultAlloc);
            m->encode(&ts, compact);
            bytes += znTextStreamGetLength(&ts);
            benchmark::DoNotOptimize(znTextStreamGetBuffer(&ts));
            znTextStreamDestruct(&ts);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus.messages.size()));
    state.SetBytesProcessed(bytes);
    state.counters["ns_per_message"] = benchmark::Counter(
        static_cast<double>(state.iterations() * static_cast<int64_t>(corpus.messages.size())),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    znMegacoEncoderSetStreamWrap(0);
}

void BM_EncodeCorpusCompact(benchmark::State& state)
{
    encodeCorpus(state, 1);
}
BENCHMARK(BM_EncodeCorpusCompact);

void BM_EncodeCorpusLong(benchmark::State& state)
{
    encodeCorpus(state, 0);
}
BENCHMARK(BM_EncodeCorpusLong);

} // namespace
