// Parse and encode time per description, for a short and a longer SDP.
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "core/util/zntextstream.h"
#include "sdp/znsdpencode.h"
#include "sdp/znsdpparse.h"

namespace {

// Five lines, used by the lines5 cases below.
const char* const shortSdp = "v=0\r\n"
                             "c=IN IP4 124.124.124.222\r\n"
                             "m=audio 2222 RTP/AVP 4\r\n"
                             "a=ptime:30\r\n"
                             "a=recvonly\r\n";

// Twenty lines with session fields, two media descriptions and their attributes, used by the
// lines20 cases.
const char* const longSdp = "v=0\r\n"
                            "o=- 2890844526 2890842807 IN IP4 10.47.16.5\r\n"
                            "s=call\r\n"
                            "i=voice call\r\n"
                            "e=ops@example.com(Operations)\r\n"
                            "p=+1 617 555-6011\r\n"
                            "c=IN IP4 10.47.16.5\r\n"
                            "b=AS:64\r\n"
                            "t=0 0\r\n"
                            "a=sendrecv\r\n"
                            "m=audio 49170 RTP/AVP 0 8 18 101\r\n"
                            "c=IN IP4 10.47.16.6\r\n"
                            "a=rtpmap:0 PCMU/8000\r\n"
                            "a=rtpmap:8 PCMA/8000\r\n"
                            "a=rtpmap:18 G729/8000\r\n"
                            "a=rtpmap:101 telephone-event/8000\r\n"
                            "a=fmtp:101 0-15\r\n"
                            "a=ptime:20\r\n"
                            "m=image 49172 udptl t38\r\n"
                            "a=T38FaxVersion:0\r\n";

// The heap, counting the blocks a parse asks for.
uint64_t allocations = 0;

// Ignores its context argument; every call bumps the shared counter that is read after the timing
// loop.
void* countedAllocate(void*, uint32_t size)
{
    ++allocations;
    return std::malloc(size);
}

// Only frees the block; releases are not counted.
void countedFree(void*, uint32_t, void* block)
{
    std::free(block);
}

void parse(benchmark::State& state, const char* text)
{
    ZnAlloc alloc;
    znAllocConstruct(&alloc, nullptr, 0xFFFFFFFFu, countedAllocate, countedFree);
    // The counter is reset for each run so it covers exactly this call's iterations.
    allocations = 0;
    for (auto _ : state) {
        ZnSdpMsg msg;
        uint32_t consumed = 0;
        int32_t status = 0;
        // Each iteration parses into a fresh message that draws on the counting allocator.
        ZnSdpMsg* result = znSdpMsgConstructParseA(&msg, text, &consumed, &status, &alloc);
        benchmark::DoNotOptimize(result);
        // The message is destructed only when the parse built it.
        if (result != nullptr) {
            znSdpMsgDestruct(&msg);
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes per second come from the text length times the number of iterations.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::char_traits<char>::length(text)));
    // Gives the average number of allocations per parsed description.
    state.counters["allocs/msg"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

void encode(benchmark::State& state, const char* text)
{
    ZnSdpMsg msg;
    uint32_t consumed = 0;
    int32_t status = 0;
    // The description is parsed once, outside the timed loop, with the default allocator, so only
    // encoding is timed.
    if (znSdpMsgConstructParse(&msg, text, &consumed, &status) == nullptr) {
        state.SkipWithError("description does not parse");
        return;
    }
    // 2048 bytes holds the encoded text of either description.
    char buffer[2048];
    for (auto _ : state) {
        // Each encode starts with its own zeroed state word.
        int32_t streamState = 0;
        benchmark::DoNotOptimize(znSdpMsgEncodeToBuffer(&msg, buffer, sizeof buffer, &streamState));
    }
    state.SetItemsProcessed(state.iterations());
    // The message is released only after the last timed encode.
    znSdpMsgDestruct(&msg);
}

BENCHMARK_CAPTURE(parse, lines5, shortSdp);
BENCHMARK_CAPTURE(parse, lines20, longSdp);
BENCHMARK_CAPTURE(encode, lines5, shortSdp);
BENCHMARK_CAPTURE(encode, lines20, longSdp);

} // namespace
