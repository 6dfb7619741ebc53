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

// The result of the next `times` commands of that code (all of them when
// times is not above 0), the device's own after.
void pfSimMmpSetResult(uint32_t code, int32_t result, int times = 0);
void pfSimMmpFailIoctl(uint32_t code);
// The nth media processor command from now (1: the next), whatever its
// code, fails as a device that refused it would: result -1, nothing changed;
// so does the also-th when it is above 0, so that an undo can be refused
// after the step it undoes. 0 takes back the failures not yet reached.
void pfSimMmpFailNth(int n, int also = 0);
// Bytes the driver writes into the block at offset when it answers code.
void pfSimMmpSetReply(uint32_t code, size_t offset, const std::vector<uint8_t>& bytes);
// What a playback line read delivers.
void pfSimMmpSetPlaybackData(const std::vector<uint8_t>& data);

// Queues one event as the event device delivers it (any length).
void pfSimMmpInjectEvent(const std::vector<uint8_t>& event);
size_t pfSimMmpPendingEvents();
// Whether every event queued so far was read and a reader has since come
// back to wait on the event device: the program, which handles the events
// one by one between its waits, has handled them all.
bool pfSimMmpEventsHandled();

// What the media processor holds, as its commands built it. Bridges and IP
// (or playback) lines get ids of their own from the commands that create
// them; a command that names a bridge or line that does not exist is
// refused with a non-zero result and kept in the list of refusals. A reply
// a test sets for a creating command (pfSimMmpSetReply) names the id the
// simulator then holds; a result a test sets other than 0 leaves the state
// as it was, as a device that failed the command would.
struct PfSimMmpLine {
    int32_t id = -1;
    std::string kind;            // "phone", "ip" or "playback"
    int32_t bridge = -1;         // the bridge that holds the line, or -1
    // IP lines: addresses as "a.b.c.d:port" or "[v6]:port" and the
    // direction word (1 send only, 2 receive only, 3 both) from the opening
    // command, the RFC 2833 payloads of the last command 25, and the stream
    // settings of the last mode command ("" and -1 before one).
    std::string local;
    std::string remote;
    int32_t direction = -1;
    int32_t eventRxPt = -1;
    int32_t eventTxPt = -1;
    std::string mode;            // "voip", "vbd" or "foip"
    int32_t codec = -1;
    int32_t txPt = -1;
    int32_t rxPt = -1;
    int32_t ptime = -1;
    int32_t jitter = -1;         // the delay word (the third) of the last jitter buffer command
};
struct PfSimMmpState {
    std::map<int32_t, std::vector<int32_t>> bridges;  // each bridge's lines
    std::map<int32_t, PfSimMmpLine> lines;            // the open lines
    std::vector<PfSimMmpCommand> refused;
};
PfSimMmpState pfSimMmpState();
// Back to the state of a device just powered on: no bridge, no line open,
// nothing refused.
void pfSimMmpResetState();

// ---- Register page ----
void pfSimMemWrite32(uint32_t physical, uint32_t value);
uint32_t pfSimMemRead32(uint32_t physical);
void pfSimMemFailMap(bool fail);

#endif
