#ifndef ZN_CORE_ZNCORE_H
#define ZN_CORE_ZNCORE_H

#include <cstdint>

// Starts and ends the toolkit as one, with a start count: the first start
// brings up the memory layer, the clock calibration, the process-wide log and
// the process-wide timer manager (100 ms tick), and installs the out-of-memory
// handler; the end that brings the count back to 0 takes them down again. Both
// are called from one thread, before any toolkit thread runs and after all
// have stopped.

// 1 when the toolkit is started, 0 when a start step failed; a failed first
// start takes down what it had brought up, so the toolkit is not started.
int znCoreInit();
// Gives back one start; the last one ends the toolkit. The out-of-memory
// handler stays installed.
void znCoreEnd();
// The out-of-memory handler: logs "Out of Memory" as FATAL and stops the
// process.
int znCoreMemHandler(uint32_t size);

// The layers started after the core's own steps, in start order: the kernel
// layer, then the SNMP interface. The first start runs their start hooks in
// that order (a hook returning 0 fails the start); the last end runs their end
// hooks backwards, while the log and the timer manager are still up.
enum : uint32_t {
    ZN_CORE_LAYER_KERNEL,
    ZN_CORE_LAYER_SNMP,
    ZN_CORE_LAYER_COUNT,
};

struct ZnCoreLayerHooks {
    int (*init)();
    void (*end)();
};

// Replaces one layer's hooks and returns the previous ones, so that tests can
// watch the start and end order or make a layer fail.
ZnCoreLayerHooks znCoreSetLayerHooks(uint32_t layer, ZnCoreLayerHooks hooks);

#endif
