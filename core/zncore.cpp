#include "core/zncore.h"

#include "core/kernel/znclock.h"
#include "core/kernel/znlog.h"
#include "core/kernel/zntimermgr.h"
#include "core/memory/znalloc.h"
#include "core/znassert.h"

namespace {

uint32_t startCount = 0;
ZnLog coreLog;
ZnTimerMgr coreTimerMgr;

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
    znMemSetOutOfMemoryHandler(znCoreMemHandler);
    startCount = 1;
    return 1;
}

void znCoreEnd()
{
    if (startCount == 0) {
        return;
    }
    if (--startCount == 0) {
        znCoreDepsEnd();
    }
}
