/*
 * Simulates the media processor's command device. mmpIoctl decodes each block by the command table
 * into named values and byte records, follows any caller address the command carries, and records
 * the command. It then applies, in order, the test's countdown refusals, the codes set to fail the
 * ioctl, any forced result, the model's own run (mmpModelRun) and any reply bytes, and only then
 * writes the result word. The functions after the namespace let a test read and clear the record
 * and set up those failures, replies, playback data and events, each under the shared state mutex.
 */
#include "platform/devices/pfdevice.h"
#include "platform/devices/pfdevsimstate.h"
#include "platform/pfbytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// The simulated media processor: one request, _IOWR('k', 1, 1440), carrying
// a command block {u32 code at 0, i32 result at 4, arguments from 8}. The
// table below is the simulator's own reading of each command's arguments.
namespace pfdevsim {

namespace {

constexpr size_t kBlockSize = 1440;
constexpr unsigned long kCommandRequest = (3ul << 30) | (kBlockSize << 16) | ('k' << 8) | 1;
static_assert(kCommandRequest == 0xC5A06B01ul);

// A named span of the command block; decode turns widths 1, 2 and 4 into numbers and keeps any
// other width as raw bytes under the name.
struct Field {
    const char* name;
    uint16_t offset;
    uint16_t width;  // 1, 2 or 4: a number; more: a record kept as bytes
};

// Unused slots of fields stay zero, with a null name, and decode skips them.
struct Command {
    uint32_t code;
    Field fields[6];
};

constexpr Command kCommands[] = {
    {1, {{"mask", 8, 14}, {"callback", 24, 4}}},
    {2, {{"line", 8, 4}, {"present", 12, 1}, {"record", 16, 36}}},
    {3, {{"line", 8, 4}}},
    {4, {{"bridge", 8, 4}}},
    {5, {{"bridge", 8, 4}, {"line", 12, 4}}},
    {6, {{"bridge", 8, 4}, {"line", 12, 4}}},
    {7, {}},
    {8, {{"line", 8, 4}}},
    {9, {{"line", 8, 4}, {"value", 12, 4}, {"record", 16, 224}}},
    {10, {{"line", 8, 4}}},
    {11, {{"line", 8, 4}, {"record", 12, 16}, {"present", 28, 1}}},
    {12, {{"line", 8, 4}, {"one", 12, 4}, {"profile", 16, 4}, {"tone", 20, 4}}},
    {13, {{"line", 8, 4}}},
    {14, {{"line", 8, 4}, {"path", 12, 4}, {"profile", 16, 4}, {"enable", 20, 1}}},
    {15, {{"line", 8, 4}, {"enable", 12, 1}}},
    {16, {{"line", 8, 4}}},
    {17, {{"line", 8, 4}, {"direction", 12, 4}, {"gain", 16, 2}, {"gain_high", 18, 2}}},
    {19, {{"record", 8, 60}, {"present", 68, 1}}},
    {20, {{"line", 8, 4}, {"value", 12, 4}}},
    {21, {{"line", 8, 4}, {"record", 12, 248}, {"present", 260, 1}}},
    {22, {{"line", 8, 4}, {"record", 12, 16}, {"present", 28, 1}}},
    {23, {{"line", 8, 4}, {"record", 12, 16}, {"present", 28, 1}}},
    {24, {{"line", 8, 4}}},
    {25, {{"line", 8, 4}, {"mode", 12, 4}, {"rx_pt", 16, 1}, {"tx_pt", 17, 1}}},
    {26, {{"line", 8, 4}, {"enable", 12, 4}}},
    {27, {{"address", 8, 4}, {"length", 12, 4}}},
    {28, {}},
    {29, {{"line", 8, 4}, {"address", 12, 4}, {"length", 16, 4}}},
    {30, {{"line", 8, 4}, {"address", 12, 4}, {"size", 16, 4}}},
    {31, {}},
    {32, {{"unfilled", 8, 4}, {"line", 12, 4}, {"setting", 16, 4}, {"port1", 20, 2}, {"port2", 22, 2}, {"name", 24, 256}}},
    {33, {}},
    {34, {{"capacity", 264, 4}}},
    {35, {{"line", 8, 4}}},
    {36, {{"line", 8, 4}}},
    {37, {{"line", 8, 4}, {"direction", 12, 4}, {"enable", 16, 4}}},
    {38, {{"value1", 8, 4}, {"value2", 12, 4}}},
    {39, {{"value1", 8, 4}, {"value2", 12, 4}}},
    {40, {{"value", 8, 4}}},
    {41, {{"record", 8, 60}, {"present", 68, 1}, {"line", 72, 4}}},
    {42, {{"line", 8, 4}}},
    {43, {{"value1", 8, 4}, {"value2", 12, 4}, {"value3", 16, 4}, {"byte", 20, 1}}},
    {44, {}},
    {45, {{"value", 8, 4}}},
    {46, {}},
    {47, {{"line", 8, 4}, {"record", 12, 12}, {"present", 24, 1}}},
    {48, {{"line", 8, 4}}},
    {49, {{"value1", 8, 4}, {"value2", 12, 4}, {"record", 16, 1420}, {"present", 1436, 1}}},
    {50, {{"value1", 8, 4}, {"value2", 12, 4}}},
    {51, {{"value", 8, 4}}},
    {52, {{"line", 8, 4}, {"record", 12, 12}, {"present", 24, 1}}},
    {53, {{"line", 8, 4}}},
    {54, {{"line", 8, 4}, {"name", 12, 16}}},
    {55, {{"record", 8, 32}, {"present", 40, 1}}},
    {56, {}},
    {57, {{"record", 8, 40}, {"present", 48, 1}}},
    {58, {}},
    {59, {{"value", 8, 4}, {"byte", 12, 1}}},
    {60, {{"value", 8, 4}}},
    {61, {{"line", 8, 4}, {"record", 12, 188}, {"present", 200, 1}}},
    {62, {{"line", 8, 4}}},
    {63, {{"id", 8, 4}, {"capacity", 268, 4}}},
    {64, {{"line", 8, 4}, {"record", 12, 20}, {"present", 32, 1}}},
    {65, {{"line", 8, 4}, {"value", 12, 4}}},
    {66, {{"line", 8, 4}}},
    {67, {{"line", 8, 4}}},
    {68, {{"line", 8, 4}, {"byte", 12, 1}}},
    {69, {{"line", 8, 4}}},
    {70, {{"line", 8, 4}}},
    {71, {{"line", 8, 4}, {"record", 12, 12}, {"present", 24, 1}}},
};

// Linear search of the table; a code not in it gives null, and the command is then recorded with
// no values and every nonzero argument byte counted as stray.
const Command* findCommand(uint32_t code)
{
    for (const Command& c : kCommands) {
        if (c.code == code) {
            return &c;
        }
    }
    return nullptr;
}

PfSimMmpCommand decode(const uint8_t* block, const Command* c, uint32_t code)
{
    PfSimMmpCommand out{code, {}, {}, 0};
    // Marks each byte that the header or a field explains, so the count below finds bytes set
    // outside them; the code and result words at 0 to 7 are always explained.
    bool covered[kBlockSize] = {};
    covered[0] = covered[1] = covered[2] = covered[3] = true;
    for (size_t i = 4; i < 8; ++i) {
        covered[i] = true;
    }
    if (c != nullptr) {
        for (const Field& f : c->fields) {
            if (f.name == nullptr) {
                continue;
            }
            const uint8_t* at = block + f.offset;
            switch (f.width) {
            case 1:
                out.values[f.name] = *at;
                break;
            case 2:
                out.values[f.name] = pfLoadU16(at);
                break;
            case 4:
                out.values[f.name] = pfLoadU32(at);
                break;
            default:
                out.blobs[f.name].assign(at, at + f.width);
                break;
            }
            std::fill(covered + f.offset, covered + f.offset + f.width, true);
        }
    }
    // Each nonzero byte that no field covers adds one: a block of code 3 with a nonzero byte at 20
    // counts 1, since code 3 reads only bytes 8 to 11.
    for (size_t i = 0; i < kBlockSize; ++i) {
        out.strayBytes += !covered[i] && block[i] != 0 ? 1 : 0;
    }
    return out;
}

// Commands that carry an address: the driver reads or writes the caller's
// memory behind the token.
void followAddress(State& s, uint8_t* block, PfSimMmpCommand& cmd)
{
    // When the address token does not resolve, the command keeps no copied bytes and the block is
    // left as it came.
    switch (cmd.code) {
    case 27: {
        const uint32_t length = cmd.values["length"];
        const auto* text = static_cast<const uint8_t*>(pfDevAddressResolve(cmd.values["address"], length));
        if (text != nullptr) {
            cmd.blobs["text"].assign(text, text + length);
        }
        break;
    }
    case 29: {
        const uint32_t length = cmd.values["length"];
        const auto* data = static_cast<const uint8_t*>(pfDevAddressResolve(cmd.values["address"], length));
        if (data != nullptr) {
            cmd.blobs["data"].assign(data, data + length);
            // The device answers how many bytes it took in the block word at 20, outside the
            // command's fields.
            pfStoreU32(block + 20, length);
        }
        break;
    }
    case 30: {
        const uint32_t size = cmd.values["size"];
        auto* buffer = static_cast<uint8_t*>(pfDevAddressResolve(cmd.values["address"], size));
        if (buffer != nullptr) {
            // Copies no more than the caller's buffer holds and no more than the playback data
            // has: a size of 160 with 100 bytes of data copies 100 and answers 100.
            const size_t n = std::min<size_t>(size, s.mmpPlayback.size());
            if (n > 0) {
                std::memcpy(buffer, s.mmpPlayback.data(), n);
            }
            pfStoreU32(block + 20, static_cast<uint32_t>(n));
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

int mmpIoctl(State& s, unsigned long request, void* arg)
{
    if (request != kCommandRequest) {
        errno = ENOTTY;
        return -1;
    }
    auto* block = static_cast<uint8_t*>(arg);
    const uint32_t code = pfLoadU32(block);
    // Decoding and following the address come before any failure check, so refused and failed
    // commands are still recorded with what they carried.
    PfSimMmpCommand cmd = decode(block, findCommand(code), code);
    followAddress(s, block, cmd);
    s.mmpCommands.push_back(cmd);
    bool refused = false;
    // Every countdown steps down on each command, and the command is refused when any of them
    // reaches zero: counts {1, 3} refuse this command and the second one after it.
    for (int& left : s.mmpFailIn) {
        refused = --left == 0 || refused;
    }
    // Spent countdowns are dropped so that each refuses only once.
    std::erase(s.mmpFailIn, 0);
    // A refusal is a device answer: the ioctl succeeds with -1 in the result word, and the forced
    // results, the model and the replies are all skipped.
    if (refused) {
        pfStoreI32(block + 4, -1);
        return 0;
    }
    // Unlike a refusal, a listed code fails the ioctl itself with EIO; the list is never emptied
    // here, so the code fails every time.
    if (std::find(s.mmpIoctlFailures.begin(), s.mmpIoctlFailures.end(), code) != s.mmpIoctlFailures.end()) {
        errno = EIO;
        return -1;
    }
    // A result a test set other than 0 is a device that failed the command:
    // nothing changes. Otherwise the device does the command's work, and a
    // result a test set still stands over the device's own.
    auto forced = s.mmpResults.find(code);
    const bool isForced = forced != s.mmpResults.end();
    int32_t result = isForced ? forced->second : 0;
    // The count is checked only for a forced code. With times 2, the first two commands get the
    // forced result and both entries are erased on the second, so the third reaches the device.
    if (auto left = s.mmpResultsLeft.find(code); isForced && left != s.mmpResultsLeft.end() && --left->second == 0) {
        s.mmpResults.erase(forced);
        s.mmpResultsLeft.erase(left);
    }
    int32_t created = -1;
    // A forced 0 still lets the model run, so the model's state changes.
    if (result == 0) {
        const int32_t own = mmpModelRun(s.mmpModel, cmd, block, &created);
        result = isForced ? result : own;
    }
    auto [first, last] = s.mmpReplies.equal_range(code);
    for (auto it = first; it != last; ++it) {
        const MmpReply& reply = it->second;
        // Reply bytes are clipped at the block's end, and an offset past the end is ignored: 8
        // bytes at offset 1436 copy 4. The multimap keeps the replies of one code in the order
        // they were set, so later replies overwrite overlapping bytes.
        if (reply.offset < kBlockSize && !reply.bytes.empty()) {
            std::memcpy(block + reply.offset, reply.bytes.data(), std::min(reply.bytes.size(), kBlockSize - reply.offset));
        }
    }
    // A reply may have rewritten the id the model handed out; the model then takes the id the
    // block now answers.
    if (first != last) {
        mmpModelAdopt(s.mmpModel, code, created, block);
    }
    // Written after the replies, so reply bytes at offsets 4 to 7 never reach the caller.
    pfStoreI32(block + 4, result);
    return 0;
}

} // namespace pfdevsim

using namespace pfdevsim;

std::vector<PfSimMmpCommand> pfSimMmpCommands()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returns a copy taken under the lock, so the caller can read it while commands keep arriving.
    return s.mmpCommands;
}

void pfSimMmpClearCommands()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mmpCommands.clear();
}

void pfSimMmpSetResult(uint32_t code, int32_t result, int times)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mmpResults[code] = result;
    // Without a positive count, mmpIoctl never erases the result, and it answers every later
    // command of that code.
    if (times > 0) {
        s.mmpResultsLeft[code] = times;
    } else {
        s.mmpResultsLeft.erase(code);
    }
}

void pfSimMmpFailNth(int n, int also)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // A new call replaces any countdowns still running; counts of 0 or less add none.
    s.mmpFailIn.clear();
    for (const int count : {n, also}) {
        if (count > 0) {
            s.mmpFailIn.push_back(count);
        }
    }
}

void pfSimMmpFailIoctl(uint32_t code)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Adding a code twice changes nothing, since mmpIoctl only asks whether the code is listed.
    s.mmpIoctlFailures.push_back(code);
}

void pfSimMmpSetReply(uint32_t code, size_t offset, const std::vector<uint8_t>& bytes)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mmpReplies.emplace(code, MmpReply{offset, bytes});
}

void pfSimMmpSetPlaybackData(const std::vector<uint8_t>& data)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The bytes command 30 copies into the caller's buffer, taken from the start on each command.
    s.mmpPlayback = data;
}

void pfSimMmpInjectEvent(const std::vector<uint8_t>& event)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.mmpEvents.push_back(event);
    // Makes the event device's descriptors readable now that an event is pending.
    updateReadiness(s, PF_DEVICE_MMP_EVENT);
}

size_t pfSimMmpPendingEvents()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.mmpEvents.size();
}

bool pfSimMmpEventsHandled()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // True once no event is waiting and none was taken since the reader last began to wait, so the
    // reader has handled all it took.
    return s.mmpEvents.empty() && s.mmpTakenAtWait == s.mmpEventsTaken;
}
