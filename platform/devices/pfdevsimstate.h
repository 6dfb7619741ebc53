#ifndef ZN_PLATFORM_DEVICES_PFDEVSIMSTATE_H
#define ZN_PLATFORM_DEVICES_PFDEVSIMSTATE_H

#include "platform/devices/pfdevsim.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>

// Inside of the device simulator, shared by its files. Everything is
// guarded by mutex.
namespace pfdevsim {

struct Descriptor {
    PfDeviceName device;
    int flags;
};

struct SlicBatch {
    uint32_t line;
    uint8_t count;
    std::vector<uint32_t> codes;
};

struct SlicLine {
    bool chipPresent = true;
    uint8_t hook = 0;
    std::deque<uint8_t> hookReads;
};

struct MmpReply {
    size_t offset;
    std::vector<uint8_t> bytes;
};

struct State {
    std::mutex mutex;
    std::map<int, Descriptor> descriptors;
    std::array<std::string, 4> paths;
    std::array<bool, 4> present{};

    std::vector<PfSimSlicCall> slicCalls;
    std::vector<PfSimSlicFailure> slicFailures;
    std::array<SlicLine, 2> slicLines;
    std::deque<SlicBatch> slicBatches;

    std::vector<PfSimMmpCommand> mmpCommands;
    std::map<uint32_t, int32_t> mmpResults;
    std::vector<uint32_t> mmpIoctlFailures;
    std::multimap<uint32_t, MmpReply> mmpReplies;
    std::vector<uint8_t> mmpPlayback;
    std::deque<std::vector<uint8_t>> mmpEvents;

    // Pages of the register space by physical page address; never freed,
    // since the line library keeps its maps for the life of the process.
    std::map<uint64_t, std::unique_ptr<uint8_t[]>> pages;
    bool failMap = false;
};

State& state();

// Makes every open descriptor of the device readable or not, by whether it
// has events pending. Called with the mutex held.
void updateReadiness(State& s, PfDeviceName device);

// The request handlers of the devices, called with the mutex held; they
// return the ioctl result and set errno.
int slicIoctl(State& s, unsigned long request, void* arg);
int mmpIoctl(State& s, unsigned long request, void* arg);

} // namespace pfdevsim

#endif
