#include "core/zncore.h"

#include "core/kernel/znclock.h"
#include "core/kernel/znlog.h"
#include "core/kernel/zntimermgr.h"
#include "core/memory/znalloc.h"
#include "core/snmpif/znsnmpif.h"
#include "core/znassert.h"

namespace {

uint32_t startCount = 0;
ZnLog coreLog;
ZnTimerMgr coreTimerMgr;

// The kernel layer keeps no process-wide state beyond the log and the timer
// manager, which the core steps own; its hooks keep its place in the order.
int znKernelInit()
{
    return 1;
}

void znKernelEnd() {}

ZnCoreLayerHooks layers[ZN_CORE_LAYER_COUNT] = {
    {znKernelInit, znKernelEnd},
    {znSnmpIfInit, znSnmpIfEnd},
};

void endLayers(uint32_t started)
{
    while (started > 0) {
        layers[--started].end();
    }
}

int startLayers()
{
    for (uint32_t i = 0; i < ZN_CORE_LAYER_COUNT; ++i) {
        if (!layers[i].init()) {
            endLayers(i);
            return 0;
        }
    }
    return 1;
}

int znCoreDepsInit()
{
    if (!znMemInit()) {
        return 0;
    }
    // Without a processor speed in cpuinfo the clock keeps its default rate;
    // that is no reason to refuse the start.
    znClockCalibrate();
    znLogSetDefault(znLogConstruct(&coreLog));
    if (znTimerMgrConstruct(&coreTimerMgr, 100, &znDefaultAlloc) == nullptr) {
        znLogSetDefault(nullptr);
        znLogDestruct(&coreLog);
        znClockEnd();
        znMemEnd();
        return 0;
    }
    znTimerMgrSetDefault(&coreTimerMgr);
    return 1;
}

void znCoreDepsEnd()
{
    znTimerMgrSetDefault(nullptr);
    znTimerMgrDestruct(&coreTimerMgr);
    znLogSetDefault(nullptr);
    znLogDestruct(&coreLog);
    znClockEnd();
    znMemEnd();
}

} // namespace

ZnCoreLayerHooks znCoreSetLayerHooks(uint32_t layer, ZnCoreLayerHooks hooks)
{
    ZN_ASSERT_TEXT(layer < ZN_CORE_LAYER_COUNT, "layer < ZN_CORE_LAYER_COUNT", "znCoreSetLayerHooks");
    const ZnCoreLayerHooks previous = layers[layer];
    layers[layer] = hooks;
    return previous;
}

int znCoreMemHandler(uint32_t)
{
    if (ZnLog* log = znLogDefault()) {
        znLogPrint(log, ZN_LOG_FATAL, "Out of Memory");
    }
    ZN_ASSERT_TEXT(0, "0", "znCoreMemHandler");
    return 0;
}

int znCoreInit()
{
    if (startCount != 0) {
        ++startCount;
        return 1;
    }
    if (!znCoreDepsInit()) {
        return 0;
    }
    const ZnOutOfMemoryHandler previous = znMemSetOutOfMemoryHandler(znCoreMemHandler);
    if (!startLayers()) {
        // Like a failed core step, a failed layer leaves the toolkit down.
        znMemSetOutOfMemoryHandler(previous);
        znCoreDepsEnd();
        return 0;
    }
    startCount = 1;
    return 1;
}

void znCoreEnd()
{
    if (startCount == 0) {
        return;
    }
    if (--startCount == 0) {
        endLayers(ZN_CORE_LAYER_COUNT);
        znCoreDepsEnd();
    }
}
