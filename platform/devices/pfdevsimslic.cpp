/*
 * Simulates the line chip driver. slicIoctl finds the request by its full ioctl word and records
 * its fields as a call. It then either answers with the first failure a test registered for that
 * request or does the request's own work. Event batches wait in a queue until request 8 copies one
 * into the caller's memory, and each line's hook reads come from a queue before the line's set
 * state. The functions after the namespace let a test read the calls and set hook, chip presence,
 * failures and events under the shared mutex.
 */
#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevsimstate.h"
#include "platform/pfbytes.h"

#include <cerrno>
#include <cstring>

// The simulated line chip driver: requests of type 'z', each a record of
// little-endian fields at the offsets below.
namespace pfdevsim {

namespace {

struct Field {
    const char* name;
    uint8_t offset;
    uint8_t width;
};

struct SlicRequest {
    unsigned nr;
    uint32_t size;
    Field fields[6];
    // Also where slicIoctl writes 0 once a request has done its work; requests 8 and 9, the only
    // ones with -1, return before that write.
    int statusOffset;        // -1: the request has no status word
    // Names, together with selectorField, the fields that a failure's line and selector are
    // compared with; when a name is null, a failure that sets that filter never matches the
    // request.
    const char* lineField;   // matched by pfSimSlicFail's line
    const char* selectorField;
};

// The size is part of the request word, so a request with the right number but another size is not
// found.
constexpr SlicRequest kRequests[] = {
    {1, 12, {{"operation", 0, 4}, {"chip", 4, 4}}, 8, "chip", "operation"},
    {2, 12, {{"device", 0, 4}, {"operation", 4, 4}}, 8, "device", "operation"},
    {3, 8, {{"operation", 0, 4}}, 4, nullptr, "operation"},
    {4, 16, {{"line", 0, 4}, {"operation", 4, 4}, {"device", 8, 4}}, 12, "line", "operation"},
    {5, 16, {{"line", 0, 4}, {"value", 4, 4}, {"kind", 8, 4}}, 12, "line", "kind"},
    {6, 12, {{"line", 0, 4}, {"operation", 4, 4}}, 8, "line", "operation"},
    {7, 12, {{"line", 0, 4}, {"rx_slot", 4, 2}, {"tx_slot", 6, 2}}, 8, "line", nullptr},
    {8, 16, {{"unused0", 0, 4}, {"batch", 8, 4}, {"unused12", 12, 4}}, -1, nullptr, nullptr},
    {9, 28, {{"read", 0, 4}, {"zero4", 4, 4}, {"address", 8, 1}, {"value", 12, 1}, {"zero16", 16, 4}, {"channel", 20, 4}},
     -1, "channel", "address"},
    {10, 12, {{"line", 0, 4}, {"line_feed", 4, 4}}, 8, "line", "line_feed"},
    {11, 12, {{"line", 0, 4}}, 8, "line", nullptr},
    {12, 12, {{"line", 0, 4}, {"mode", 4, 4}}, 8, "line", nullptr},
    {15, 12, {{"line", 0, 4}, {"led", 4, 4}}, 8, "line", "led"},
};

// Linux _IOWR('z', nr, size).
constexpr unsigned long requestWord(unsigned nr, uint32_t size)
{
    return (3ul << 30) | (static_cast<unsigned long>(size) << 16) | (static_cast<unsigned long>('z') << 8) | nr;
}

static_assert(requestWord(1, 12) == 0xC00C7A01ul);
static_assert(requestWord(9, 28) == 0xC01C7A09ul);
static_assert(requestWord(15, 12) == 0xC00C7A0Ful);

uint32_t load(const uint8_t* record, const Field& f)
{
    switch (f.width) {
    case 1:
        return record[f.offset];
    case 2:
        return pfLoadU16(record + f.offset);
    default:
        return pfLoadU32(record + f.offset);
    }
}

constexpr size_t kBatchSize = 140;
constexpr size_t kBatchSlots = 32;

// Fills the caller's event batch through the address token of the request.
void deliverBatch(State& s, uint8_t* record)
{
    // The word at 4 tells the caller whether a batch came, and stays 0 until one is copied. With
    // no batch queued, or an unresolved token, the batch stays in the queue.
    record[4] = 0;
    if (s.slicBatches.empty()) {
        return;
    }
    auto* batch = static_cast<uint8_t*>(pfDevAddressResolve(pfLoadU32(record + 8), kBatchSize));
    if (batch == nullptr) {
        return;
    }
    const SlicBatch b = std::move(s.slicBatches.front());
    s.slicBatches.pop_front();
    // Called after the pop, so the descriptors stop being readable once the queue is empty.
    updateReadiness(s, PF_DEVICE_SLIC);
    // Batch layout: the line word at 0, the count byte at 8, and up to 32 code words from 12.
    // Codes past the 32nd are dropped, and the count is copied as queued even when it differs from
    // the number of codes.
    std::memset(batch, 0, kBatchSize);
    pfStoreU32(batch, b.line);
    batch[8] = b.count;
    for (size_t i = 0; i < b.codes.size() && i < kBatchSlots; ++i) {
        pfStoreU32(batch + 12 + 4 * i, b.codes[i]);
    }
    record[4] = 1;
}

uint8_t hookRead(State& s, uint32_t line)
{
    // A line number past the simulated lines reads on hook (0).
    if (line >= s.slicLines.size()) {
        return 0;
    }
    SlicLine& l = s.slicLines[line];
    // Queued reads are used one per request before the set state: with reads {1, 0} queued and
    // hook 0, three reads give 1, 0, 0.
    if (!l.hookReads.empty()) {
        const uint8_t state = l.hookReads.front();
        l.hookReads.pop_front();
        return state;
    }
    return l.hook;
}

} // namespace

int slicIoctl(State& s, unsigned long request, void* arg)
{
    const SlicRequest* r = nullptr;
    for (const SlicRequest& candidate : kRequests) {
        if (requestWord(candidate.nr, candidate.size) == request) {
            r = &candidate;
        }
    }
    if (r == nullptr) {
        errno = ENOTTY;
        return -1;
    }
    auto* record = static_cast<uint8_t*>(arg);
    PfSimSlicCall call{r->nr, {}};
    for (const Field& f : r->fields) {
        if (f.name != nullptr) {
            call.fields[f.name] = load(record, f);
        }
    }
    // Recorded before failures are checked, so a failed request still shows among the calls.
    s.slicCalls.push_back(call);

    // Failures are checked in the order they were registered and the first match decides. None is
    // removed, so a failure fails every matching call. A line or selector of -1 matches any value.
    for (const PfSimSlicFailure& failure : s.slicFailures) {
        if (failure.nr != r->nr) {
            continue;
        }
        if (failure.line >= 0 && (r->lineField == nullptr || call.fields[r->lineField] != static_cast<uint32_t>(failure.line))) {
            continue;
        }
        if (failure.selector >= 0
            && (r->selectorField == nullptr || call.fields[r->selectorField] != static_cast<uint32_t>(failure.selector))) {
            continue;
        }
        if (failure.ioctlError) {
            errno = EIO;
            return -1;
        }
        // A failed request does none of its work: no batch is taken and no queued hook read is
        // used.
        if (r->statusOffset >= 0) {
            pfStoreI32(record + r->statusOffset, failure.status);
        }
        return 0;
    }

    switch (r->nr) {
    case 8:
        deliverBatch(s, record);
        return 0;
    case 9: {
        const uint32_t channel = call.fields["channel"];
        const bool present = channel < s.slicLines.size() && s.slicLines[channel].chipPresent;
        // Sets the value byte on reads and writes alike. Address 0 on a line with no chip, or on a
        // channel past the lines, answers 0xFF; every other access answers 0x5A.
        record[12] = call.fields["address"] == 0 && !present ? 0xFF : 0x5A;
        return 0;
    }
    case 11:
        record[4] = hookRead(s, call.fields["line"]);
        break;
    default:
        break;
    }
    pfStoreI32(record + r->statusOffset, 0);
    return 0;
}

} // namespace pfdevsim

using namespace pfdevsim;

std::vector<PfSimSlicCall> pfSimSlicCalls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.slicCalls;
}

void pfSimSlicClearCalls()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.slicCalls.clear();
}

void pfSimSlicSetChipPresent(int line, bool present)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // at() throws std::out_of_range for a line other than 0 or 1, and so do the two setters below.
    s.slicLines.at(static_cast<size_t>(line)).chipPresent = present;
}

void pfSimSlicSetHook(int line, bool offHook)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.slicLines.at(static_cast<size_t>(line)).hook = offHook ? 1 : 0;
}

void pfSimSlicQueueHookReads(int line, const std::vector<uint8_t>& states)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto& reads = s.slicLines.at(static_cast<size_t>(line)).hookReads;
    reads.insert(reads.end(), states.begin(), states.end());
}

void pfSimSlicFail(const PfSimSlicFailure& failure)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.slicFailures.push_back(failure);
}

void pfSimSlicInjectEvents(uint32_t line, const std::vector<uint32_t>& codes, int count)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A negative count takes the number of codes; a test can give another count to present a batch
    // whose count and codes differ.
    const auto n = static_cast<uint8_t>(count < 0 ? codes.size() : static_cast<size_t>(count));
    s.slicBatches.push_back(SlicBatch{line, n, codes});
    updateReadiness(s, PF_DEVICE_SLIC);
}

size_t pfSimSlicPendingBatches()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.slicBatches.size();
}
