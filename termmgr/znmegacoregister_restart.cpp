#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "core/kernel/znclock.h"
#include "termmgr/znmegacoregister.h"

// The pace of the registrations again that Error 504 asks for. Without it a
// controller that refuses a line while it restarts, or before it knows the
// line, meets a registration, a restore and the line again each time it
// answers: several a second, for as long as it refuses.

namespace {

// From the spacing of the lines' own registrations, doubling up to a minute.
constexpr uint32_t kFirstPauseMs = 3000;
constexpr uint32_t kMaxPauseMs = 60000;

int64_t nowMs()
{
    return znTimeGetMonotonicNs() / 1000000;
}

} // namespace

void znMegacoTermMgrRestartRequired(ZnMegacoTermMgr* manager, const char* termId, int64_t sentAtNs)
{
    ZnMutexLock lock(&manager->mutex);
    if (manager->stopping) {
        return;
    }
    // A refusal that repeats refuses a request sent a pause after the last
    // refusal (the pause it waited), however long the controller then took
    // to answer; one refusing a request sent after a quiet spell of twice
    // the next pause is a first again, whatever was refused before and never
    // asked for since.
    const int64_t sentAtMs = sentAtNs / 1000000;
    if (sentAtMs - manager->restartRefusedAtMs > 2 * static_cast<int64_t>(manager->restartPauseMs)) {
        manager->restartPauseMs = 0;
    }
    manager->restartRefusedAtMs = nowMs();
    std::snprintf(manager->restartRefusedTerm, sizeof manager->restartRefusedTerm, "%s",
                  termId != nullptr ? termId : "");
    if (manager->restartArmed) {
        if (manager->restartRegistration >= manager->entityRegistration) {
            // The one waiting serves this registration too.
            manager->restartRegistration = manager->registration;
            return;
        }
        // It waits for a controller entity that is gone: its time is not
        // this one's.
        manager->restartArmed = 0;
    }
    const uint32_t pause = manager->restartPauseMs;
    manager->restartPauseMs = pause == 0 ? kFirstPauseMs : std::min(2 * pause, kMaxPauseMs);
    if (pause == 0) {
        znMegacoTermMgrReRegister(manager);
        return;
    }
    manager->restartArmed = 1;
    manager->restartRegistration = manager->registration;
    znTimerReset(&manager->restartTimer, pause);
}

void znMegacoTermMgrRestartAccepted(ZnMegacoTermMgr* manager, const char* termId)
{
    ZnMutexLock lock(&manager->mutex);
    if (manager->restartPauseMs != 0 && termId != nullptr &&
        strcasecmp(manager->restartRefusedTerm, termId) == 0) {
        manager->restartPauseMs = 0;
    }
}

void znMegacoTermMgrRestartTimerExpired(ZnTimer*, void* data)
{
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    ZnMutexLock lock(&manager->mutex);
    if (!manager->restartArmed) {
        return;
    }
    manager->restartArmed = 0;
    // A registration begun meanwhile, or a failover or hand-off on its way
    // to the walk timer, is what the refused request now has.
    if (manager->stopping || manager->registration != manager->restartRegistration ||
        manager->registerState != ZN_MEGACO_REG_REGISTERED || manager->handOffPending) {
        return;
    }
    znMegacoTermMgrReRegister(manager);
}
