#ifndef ZN_PLATFORM_DEVICES_PFDEVSIMSTATE_H
#define ZN_PLATFORM_DEVICES_PFDEVSIMSTATE_H

#include "platform/devices/pfdevsim.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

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

// What the media processor holds (pfSimMmpState): the bridges, the open
// lines with the bridge of each, the refused commands; and the last ids
// handed out, so that a freed id comes back only after the others.
struct MmpModel {
    std::set<int32_t> bridges;
    std::map<int32_t, PfSimMmpLine> lines;
    std::vector<PfSimMmpCommand> refused;
    int32_t lastBridge = -1;
    int32_t lastLine = -1;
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
    std::map<uint32_t, int> mmpResultsLeft;  // commands a set result still answers; none: all
    std::vector<uint32_t> mmpIoctlFailures;
    std::vector<int> mmpFailIn;  // commands until each one pfSimMmpFailNth fails
    std::multimap<uint32_t, MmpReply> mmpReplies;
    std::vector<uint8_t> mmpPlayback;
    std::deque<std::vector<uint8_t>> mmpEvents;
    // Events read from the event device, and how many had been read when a
    // reader last began to wait on it: the same, with none pending, once the
    // reader has handled every event it took (it takes one per wait).
    uint64_t mmpEventsTaken = 0;
    uint64_t mmpTakenAtWait = 0;
    MmpModel mmpModel;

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

// Runs a decoded media-processor command against the model, called with the
// mutex held: the state changes, the ids the device answers are written
// into the block, and the result word is returned. created is the id a
// creating command handed out, or -1.
int32_t mmpModelRun(MmpModel& m, const PfSimMmpCommand& cmd, uint8_t* block, int32_t* created);
// After a test's reply bytes went into the block: the id the block now
// answers for the creating command code is the one held instead of created.
void mmpModelAdopt(MmpModel& m, uint32_t code, int32_t created, const uint8_t* block);

} // namespace pfdevsim

#endif
