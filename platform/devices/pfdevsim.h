#ifndef ZN_PLATFORM_DEVICES_PFDEVSIM_H
#define ZN_PLATFORM_DEVICES_PFDEVSIM_H

#include "platform/devices/pfdevpath.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A simulated line chip driver, media processor and register page behind
// the device seam. Each simulated descriptor is a real eventfd that is
// readable while the device has events pending, so select() and the event
// threads wake as they do on the unit. Requests are decoded with the
// simulator's own offset tables and recorded for tests.

// Makes the simulator the device backend, on the paths the settings name at
// this moment; every device present, nothing recorded, nothing queued.
// Descriptors opened earlier stay valid (the register page is never closed).
void pfDevSimInstall();
void pfDevSimUninstall();

void pfDevSimSetPresent(PfDeviceName device, bool present);
// Open descriptors of a device, and the flags of one of them (open flags
// as changed by F_SETFL).
int pfDevSimOpenCount(PfDeviceName device);
int pfDevSimFlags(PfDeviceName device);

// ---- Line chip driver ----
struct PfSimSlicCall {
    unsigned nr;                             // request number
    std::map<std::string, uint32_t> fields;  // input fields by name
};
std::vector<PfSimSlicCall> pfSimSlicCalls();
void pfSimSlicClearCalls();

// Register 0 of a channel reads 255 when its chip is absent, else 0x5A.
void pfSimSlicSetChipPresent(int line, bool present);
void pfSimSlicSetHook(int line, bool offHook);
// Hook states that the next hook-status reads of the line return in turn,
// before the steady state again.
void pfSimSlicQueueHookReads(int line, const std::vector<uint8_t>& states);

// Makes request nr answer status (or fail the ioctl itself) when its line
// (chip, device or channel index) and its operation, setup kind, line feed
// or LED state match; -1 matches any.
struct PfSimSlicFailure {
    unsigned nr;
    int line;
    int selector;
    int32_t status;
    bool ioctlError;
};
void pfSimSlicFail(const PfSimSlicFailure& failure);

// Queues one event batch of the line; count is the count byte the driver
// reports (the codes' number unless given).
void pfSimSlicInjectEvents(uint32_t line, const std::vector<uint32_t>& codes, int count = -1);
size_t pfSimSlicPendingBatches();

// ---- Media processor ----
struct PfSimMmpCommand {
    uint32_t code;
    std::map<std::string, uint32_t> values;             // fields of 1, 2 or 4 bytes
    std::map<std::string, std::vector<uint8_t>> blobs;  // records, names, texts, data
    size_t strayBytes;                                  // nonzero bytes outside every field
};
std::vector<PfSimMmpCommand> pfSimMmpCommands();
void pfSimMmpClearCommands();

void pfSimMmpSetResult(uint32_t code, int32_t result);
void pfSimMmpFailIoctl(uint32_t code);
// Bytes the driver writes into the block at offset when it answers code.
void pfSimMmpSetReply(uint32_t code, size_t offset, const std::vector<uint8_t>& bytes);
// What a playback line read delivers.
void pfSimMmpSetPlaybackData(const std::vector<uint8_t>& data);

// Queues one event as the event device delivers it (any length).
void pfSimMmpInjectEvent(const std::vector<uint8_t>& event);
size_t pfSimMmpPendingEvents();

// ---- Register page ----
void pfSimMemWrite32(uint32_t physical, uint32_t value);
uint32_t pfSimMemRead32(uint32_t physical);
void pfSimMemFailMap(bool fail);

#endif
