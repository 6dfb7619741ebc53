/*
 * Sends the heartbeat and judges its answer. The heartbeat timer's expiry builds one Notify on
 * ROOT and sends it to the controller entity, tagged with the current registration. The reply
 * callback discards answers that belong to an earlier registration. It counts send failures and
 * time-outs toward a registration again or a failover, and passes Error 504 to the restart pacing.
 * Only a clean answer restarts the timer.
 */
#include <cstdio>

#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacoterm.h"
#include "megaco/common/transport/znmegacotransmgr.h"

// The heartbeat: a Notify on ROOT with the inactivity-timeout event, one per
// cycle counted from the last good answer. It stops on any failure and starts
// again when a registration succeeds.

namespace {

constexpr int32_t kErrorRestartRequired = 504;

// Scans every command reply of every action reply and stops at the first one whose error code is
// 504.
bool anyRestartRequired(const ZnMegacoTransactionReply* reply)
{
    for (uint32_t i = 0; i < znMegacoTransactionReplyGetActionReplyListSize(reply); ++i) {
        const ZnMegacoActionReply* action = znMegacoTransactionReplyGetActionReplyListElem(reply, i);
        for (uint32_t j = 0; j < znMegacoActionReplyGetCommandReplyListSize(action); ++j) {
            if (znMegacoCommandReplyGetError(znMegacoActionReplyGetCommandReplyListElem(action, j))->code ==
                kErrorRestartRequired) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Nothing in this function re-arms the timer. With heartbeats switched off, the cycle stays
// stopped until a good reply or a new registration restarts it.
void znMegacoTermMgrstartSendHeart(ZnTimer*, void* data)
{
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    if (manager == nullptr) {
        std::printf("znMegacoTermMgrstartSendHeart: param data is null. ");
        return;
    }
    if (iHeartBeatMode != 0) {
        znMegacoTermMgrSendHeartBeat(manager, manager->root);
    }
}

void znMegacoTermMgrSendHeartBeat(ZnMegacoTermMgr* manager, ZnMegacoTerm* root)
{
    std::printf("--- znMegacoTermMgrSendHeartBeat --- ");
    if (manager == nullptr || root == nullptr) {
        std::printf("znMegacoTermMgrSendHeartBeat: param is null. ");
        return;
    }
    // The mutex is held while the state, the entity and the registration tag are read and the
    // request is sent, so they all belong to one registration.
    ZnMutexLock lock(&manager->mutex);
    // ROOT is put in service before the state check, so this also happens on a call that sends
    // nothing.
    znMegacoTermSetInService(root);
    if (manager->registerState != ZN_MEGACO_REG_REGISTERED || manager->mgcEntity == nullptr) {
        return;
    }
    ZnAlloc* alloc = manager->allocator;
    ZnMegacoObservedEventsDescriptor observed;
    znMegacoObservedEventsDescriptorConstructA(&observed, 0, alloc);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, "it", "ito", alloc);
    ZnMegacoTimeStamp noTime;
    znMegacoTimeStampConstruct(&noTime);
    ZnMegacoObservedEvent event;
    znMegacoObservedEventConstructA(&event, &name, &noTime, alloc);
    znMegacoObservedEventsDescriptorAddEvent(&observed, &event);
    ZnMegacoTerminationId id;
    znMegacoTerminationIdConstructA(&id, root->name, alloc);
    ZnMegacoCommand notify;
    znMegacoNotifyCommandConstructA(&notify, &id, &observed, alloc);
    ZnMegacoContextId nullId;
    znMegacoContextIdConstructSpecial(&nullId, ZN_MEGACOCONTEXTID_NULL);
    ZnMegacoAction action;
    znMegacoActionConstructA(&action, &nullId, alloc);
    znMegacoActionAddCommand(&action, &notify);
    ZnMegacoTransaction transaction;
    znMegacoTransactionConstructA(&transaction, alloc);
    znMegacoTransactionAddAction(&transaction, &action);
    std::printf("--- znMegacoEntitySendRequest/ znMegacoTermMgrSendHeartBeat ---\n ");
    // The registration tag lets znMegacoTermMgrOwnsRequest recognise, in procHeartBeatReply, a
    // reply from a registration that has since been replaced.
    znMegacoEntitySendRequestTagged(manager->mgcEntity, &transaction, procHeartBeatReply, manager,
                                    manager->registration);
    znMegacoTransactionDestruct(&transaction);
    znMegacoActionDestruct(&action);
    znMegacoCommandDestruct(&notify);
    znMegacoTerminationIdDestruct(&id);
    znMegacoObservedEventDestruct(&event);
    znMegacoPackageItemDestruct(&name);
    znMegacoObservedEventsDescriptorDestruct(&observed);
}

void procHeartBeatReply(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, void* data,
                        ZnMegacoTransactionStatus reason)
{
    std::printf("---procHeartBeatReply---");
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    if (manager == nullptr) {
        std::printf("procHeartBeatReply : data param is null.");
        return;
    }
    ZnMutexLock lock(&manager->mutex);
    // A heartbeat of a registration that is over (its entity replaced, or the
    // gateway registered again since) says nothing of the one in place.
    if (!znMegacoTermMgrOwnsRequest(manager, tcb)) {
        return;
    }
    // A send failure and a time-out both count. Every other non-reply status only stops the timer,
    // below.
    if (reason == ZNTRANSACTIONSTATUS_REQUEST_SEND_FAILED || reason == ZNTRANSACTIONSTATUS_TIMEOUT) {
        // Counted from the last good answer; at the limit the same
        // controller is asked again, below it the next one.
        if (++iHeartBeatFailures >= iHeartBeatCnt) {
            znMegacoTermMgrReRegister(manager);
            znTimerStop(&manager->heartbeatTimer);
            return;
        }
        znMegacoTermMgrFailover(manager);
    }
    // A failover also ends here: the timer stays stopped until a registration succeeds.
    if (reason != ZNTRANSACTIONSTATUS_RCV_REPLY) {
        std::printf("param reason is not ZNTRANSACTIONSTATUS_RCV_REPLY ");
        std::printf("-------------- restart heartbeattimer ------------");
        znTimerStop(&manager->heartbeatTimer);
        return;
    }
    if (reply == nullptr) {
        std::printf("procHeartBeatReply : reply param is null.");
        std::printf("-------------- restart heartbeattimer ------------");
        znTimerStop(&manager->heartbeatTimer);
        return;
    }
    if (anyRestartRequired(reply)) {
        znTimerStop(&manager->heartbeatTimer);
        // The first send time lets the pacing tell a repeated refusal from a new one after a quiet
        // spell.
        znMegacoTermMgrRestartRequired(manager, manager->root->name, tcb->firstSendTime);
        return;
    }
    // This clears the pause only if ROOT was the termination last refused; names are compared
    // without regard to case.
    znMegacoTermMgrRestartAccepted(manager, manager->root->name);
    iHeartBeatFailures = 0;
    std::printf("-------------- restart heartbeattimer ------------");
    // If the registration state changed while the request was pending, the timer is left stopped.
    if (manager->registerState == ZN_MEGACO_REG_REGISTERED) {
        znTimerRestart(&manager->heartbeatTimer);
    }
}
