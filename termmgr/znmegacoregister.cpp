#include "termmgr/znmegacoregister.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "termmgr/znmegacoterm.h"
#include "megaco/common/transport/znmegacotransmgr.h"

// Registration of the gateway with its controllers: the ROOT ServiceChange,
// the walk over the controller list, the controller's answers, the lines'
// own ServiceChanges, the controller's ServiceChange on ROOT, start and stop.
// The heartbeat is in its own file.
//
// Everything that changes the registration state runs under the manager's
// mutex. The controller entity is never destructed from inside a callback of
// one of its own transactions: such callbacks hand the walk or a HandOff to
// the walk timer, which runs it on the timer thread a moment later. A
// transaction's callback acts only for the registration it was sent under
// (ZnMegacoTermMgr::registration).

std::atomic<uint32_t> iRegisterState{0};
std::atomic<uint32_t> iHeartBeatMode{0};
std::atomic<uint32_t> iHeartBeatCycle{0};
std::atomic<uint32_t> iHeartBeatCnt{0};
std::atomic<uint32_t> iHeartBeatFailures{0};

namespace {

constexpr uint32_t kEndOfListPauseMs = 1000;
constexpr uint32_t kReasonRestored = 900;
constexpr uint32_t kReasonRestart = 901;
constexpr uint32_t kReasonFailover = 909;
constexpr int32_t kErrorUnknownTerm = 430;
constexpr int32_t kErrorRestartRequired = 504;

std::mutex appCallsMutex;
ZnMegacoRegisterAppCalls appCalls{};

ZnMegacoRegisterAppCalls currentAppCalls()
{
    std::lock_guard<std::mutex> lock(appCallsMutex);
    return appCalls;
}

void resetPhyTermRegStatus()
{
    if (auto call = currentAppCalls().resetPhyTermRegStatus; call != nullptr) {
        call();
    }
}

void startPhoneRegister()
{
    if (auto call = currentAppCalls().startPhoneRegister; call != nullptr) {
        call();
    }
}

ZnMegacoTerm* rootOf(ZnMegacoTermMgr* manager)
{
    return manager->root;
}

// A transaction of one action on the NULL context holding one command.
void buildTransaction(ZnMegacoTermMgr* manager, ZnMegacoTransaction* transaction, const ZnMegacoCommand* command)
{
    znMegacoTransactionConstructA(transaction, manager->allocator);
    ZnMegacoContextId nullId;
    znMegacoContextIdConstructSpecial(&nullId, ZN_MEGACOCONTEXTID_NULL);
    ZnMegacoAction action;
    znMegacoActionConstructA(&action, &nullId, manager->allocator);
    znMegacoActionAddCommand(&action, command);
    znMegacoTransactionAddAction(transaction, &action);
    znMegacoActionDestruct(&action);
}

// Sends a ServiceChange on the termination id to the controller entity.
ZnMegacoTcb* sendServiceChange(ZnMegacoTermMgr* manager, const char* termId,
                               const ZnMegacoServiceChangeDescriptor* descriptor, ZnMegacoTcbRequestFn callback)
{
    if (manager->mgcEntity == nullptr) {
        return nullptr;
    }
    ZnMegacoTerminationId id;
    znMegacoTerminationIdConstructA(&id, termId, manager->allocator);
    ZnMegacoCommand command;
    znMegacoServiceChangeCommandConstructA(&command, &id, descriptor, manager->allocator);
    ZnMegacoTransaction transaction;
    buildTransaction(manager, &transaction, &command);
    ZnMegacoTcb* tcb =
        znMegacoEntitySendRequestTagged(manager->mgcEntity, &transaction, callback, manager, manager->registration);
    znMegacoTransactionDestruct(&transaction);
    znMegacoCommandDestruct(&command);
    znMegacoTerminationIdDestruct(&id);
    return tcb;
}

// Under the manager's mutex: what the requests sent so far report no longer
// concerns the manager.
void beginRegistration(ZnMegacoTermMgr* manager)
{
    ZnMutexLock pointerLock(&manager->mgcMutex);
    ++manager->registration;
}

void armWalkTimer(ZnMegacoTermMgr* manager, uint32_t ms)
{
    if (manager->stopping) {
        return;
    }
    manager->walkRetryArmed = 1;
    znTimerReset(&manager->walkRetryTimer, ms);
}

const ZnMegacoCommandReply* firstCommandReply(const ZnMegacoTransactionReply* reply)
{
    if (reply == nullptr || znMegacoTransactionReplyGetError(reply)->code != -1 ||
        znMegacoTransactionReplyGetActionReplyListSize(reply) == 0) {
        return nullptr;
    }
    const ZnMegacoActionReply* action = znMegacoTransactionReplyGetActionReplyListElem(reply, 0);
    if (znMegacoActionReplyGetCommandReplyListSize(action) == 0) {
        return nullptr;
    }
    return znMegacoActionReplyGetCommandReplyListElem(action, 0);
}

bool hasError(const ZnMegacoCommandReply* reply)
{
    return znMegacoCommandReplyGetError(reply)->code != -1;
}

// Under the manager's mutex: whether a request the manager sent went to the
// controller entity in place, under this registration or an earlier one with
// the same controller.
bool sentToEntityInPlace(const ZnMegacoTermMgr* manager, const ZnMegacoTcb* tcb)
{
    return manager->mgcEntity != nullptr && tcb->ownerTag >= manager->entityRegistration;
}

void startHeartbeat(ZnMegacoTermMgr* manager)
{
    // A cycle of 0 means no heartbeat at all.
    const uint32_t cycle = iHeartBeatCycle;
    if (cycle != 0) {
        znTimerReset(&manager->heartbeatTimer, 1000 * cycle);
    }
}

// The controller names another one in its reply: the walk timer registers
// there, so the controller entity is not rebuilt inside the reply's callback.
void handOff(ZnMegacoTermMgr* manager, const ZnMegacoEntityAddress* mgcId)
{
    znMegacoEntityAddressCopy(&manager->handOffMgc, mgcId);
    manager->handOffPending = 1;
    armWalkTimer(manager, 0);
}

void registered(ZnMegacoTermMgr* manager)
{
    manager->registerState = ZN_MEGACO_REG_REGISTERED;
    iRegisterState = 1;
    iHeartBeatFailures = 0;
    znMegacoEntityAddressCopy(&manager->lastRegisteredMgc, znMegacoEntityGetAddress(manager->mgcEntity));
}

// A reply that ends the registration well: 1 when handled.
int onRegisterSuccess(ZnMegacoTermMgr* manager, const ZnMegacoCommandReply* reply)
{
    if (manager->registerState == ZN_MEGACO_REG_UNREGISTERING) {
        manager->registerState = ZN_MEGACO_REG_UNREGISTERED;
        return 1;
    }
    if (znMegacoCommandReplyGetType(reply) != ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        return 0;
    }
    const ZnMegacoEntityAddress* mgcId =
        znMegacoServiceChangeDescriptorGetMgcIdToTry(znMegacoCommandReplyGetServiceChange(reply));
    if (!znMegacoEntityAddressIsSet(mgcId)) {
        registered(manager);
        std::printf("-------------- start heartbeattimer id is %d------------\n",
                    static_cast<int>(manager->heartbeatTimer.sequenceId.load()));
        startHeartbeat(manager);
        startPhoneRegister();
        return 1;
    }
    if (!znMegacoEntityAddressEqual(mgcId, znMegacoEntityGetAddress(manager->mgcEntity))) {
        handOff(manager, mgcId);
        return 1;
    }
    registered(manager);
    std::printf("-------------- start heartbeattimer 2------------");
    startHeartbeat(manager);
    startPhoneRegister();
    return 1;
}

// The controller's answer to the announcement of a moved address. The
// gateway stays registered throughout: a Pending or a slow reply changes
// nothing, a reply that names another controller hands off to it, and only
// an announcement the controller never answered (or refused, as it would
// refuse a registration) leads into the failover.
void onMoveAnnounced(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, void* data, ZnMegacoTransactionStatus reason)
{
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    ZnMutexLock lock(&manager->mutex);
    // A registration since the announcement, or a failover, a handoff or a
    // stop on its way, has taken over.
    if (!znMegacoTermMgrOwnsRequest(manager, tcb) || manager->registerState != ZN_MEGACO_REG_REGISTERED ||
        manager->stopping) {
        return;
    }
    if (reason == ZNTRANSACTIONSTATUS_RCV_REPLY) {
        const ZnMegacoCommandReply* first = firstCommandReply(reply);
        if (first != nullptr && !hasError(first) &&
            znMegacoCommandReplyGetType(first) == ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
            const ZnMegacoEntityAddress* mgcId =
                znMegacoServiceChangeDescriptorGetMgcIdToTry(znMegacoCommandReplyGetServiceChange(first));
            if (znMegacoEntityAddressIsSet(mgcId) &&
                !znMegacoEntityAddressEqual(mgcId, znMegacoEntityGetAddress(manager->mgcEntity))) {
                handOff(manager, mgcId);
            }
            return;
        }
        znMegacoTermMgrFailover(manager);
    } else if (reason == ZNTRANSACTIONSTATUS_TIMEOUT || reason == ZNTRANSACTIONSTATUS_REQUEST_SEND_FAILED) {
        znMegacoTermMgrFailover(manager);
    }
}

} // namespace

void znMegacoRegisterSetAppCalls(const ZnMegacoRegisterAppCalls* calls)
{
    std::lock_guard<std::mutex> lock(appCallsMutex);
    appCalls = calls != nullptr ? *calls : ZnMegacoRegisterAppCalls{};
}

void znMegacoTermMgrDestructMgcEntity(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    ZnMegacoEntity* entity = manager->mgcEntity;
    if (entity == nullptr) {
        return;
    }
    {
        ZnMutexLock pointerLock(&manager->mgcMutex);
        manager->mgcEntity = nullptr;
        // Its transactions end with it: what they report, now or from a
        // call already on its way, is of a registration that is over, and
        // of an entity that is gone.
        ++manager->registration;
        manager->entityRegistration = manager->registration;
    }
    manager->controllerIpv4 = 0;
    // Not waited for: a call of its send timer on its way may sit in a
    // batch behind a callback that waits for the manager's mutex. The entity
    // lives on until the last such call has let go of it.
    znMegacoEntityFree(entity);
}

int znMegacoTermMgrOwnsRequest(const ZnMegacoTermMgr* manager, const ZnMegacoTcb* tcb)
{
    return tcb->ownerTag == manager->registration ? 1 : 0;
}

int znMegacoTermMgrSendRegistration(ZnMegacoTermMgr* manager, ZnMegacoTerm* root, const ZnMegacoEntityAddress* mId,
                                    ZnMegacoServiceChangeDescriptor* descriptor, uint32_t keepEntity,
                                    ZnMegacoServiceChangeMethod method)
{
    ZnMutexLock lock(&manager->mutex);
    znMegacoServiceChangeDescriptorSetMethod(descriptor, method);
    znMegacoServiceChangeDescriptorSetVersion(descriptor, 1);
    if (!keepEntity || manager->mgcEntity == nullptr) {
        // The mId may live in the entity about to go, which another thread
        // may free: a copy of its own shares no text with it.
        ZnMegacoEntityAddress target;
        znMegacoEntityAddressConstructCopy(&target, mId, &manager->ownAlloc);
        znMegacoTermMgrDestructMgcEntity(manager);
        ZnMegacoEntity* made = znMegacoEntityNewMgc(&target, 1, manager->localEntity);
        znMegacoEntityAddressDestruct(&target);
        if (made == nullptr) {
            return 0;
        }
        ZnSocketAddr address;
        znSocketAddrConstructCopy(&address, znMegacoEntityGetSocketAddr(made));
        const uint32_t* ipv4 = znSocketAddrGetIpv4Addr(&address);
        manager->controllerIpv4 = ipv4 != nullptr ? *ipv4 : 0;
        ZnMutexLock pointerLock(&manager->mgcMutex);
        manager->mgcEntity = made;
        // Another controller's refusals do not pace this one's.
        manager->restartPauseMs = 0;
    }
    if (descriptor != &manager->registerDescriptor) {
        znMegacoServiceChangeDescriptorCopy(&manager->registerDescriptor, descriptor);
    }
    manager->registerState = ZN_MEGACO_REG_REGISTERING;
    beginRegistration(manager);
    sendServiceChange(manager, root->name, descriptor, znMegacoTermMgrOnRegisterReply);
    return 1;
}

void znMegacoTermMgrRegisterNextMgc(ZnMegacoTermMgr* manager, ZnMegacoTerm* root,
                                    ZnMegacoServiceChangeDescriptor* descriptor)
{
    ZnMutexLock lock(&manager->mutex);
    znMegacoTermSetInService(root);
    _ZnListZnMegacoEntityAddress* list = &manager->mgcList;
    auto* const end = _ZnListZnMegacoEntityAddressEnd(list);
    auto* const head = _ZnListZnMegacoEntityAddressBegin(list);
    if (manager->registerState == ZN_MEGACO_REG_FAILOVER) {
        manager->mgcPosition = head;
        if (head != end && manager->mgcEntity != nullptr &&
            znMegacoEntityAddressEqual(&head->element, znMegacoEntityGetAddress(manager->mgcEntity))) {
            manager->mgcPosition = head->next != end ? head->next : head;
        }
    }
    // Registering from here on: the walk timer goes on with it.
    manager->registerState = ZN_MEGACO_REG_REGISTERING;
    while (manager->mgcPosition != end) {
        auto* element = manager->mgcPosition;
        uint32_t reason = kReasonFailover;
        ZnMegacoServiceChangeMethod method = ZN_MEGACOSERVICECHANGEMETHOD_FAILOVER;
        if (znMegacoEntityAddressEqual(&element->element, &manager->lastRegisteredMgc)) {
            method = ZN_MEGACOSERVICECHANGEMETHOD_DISCONNECTED;
        } else if (element == head) {
            reason = kReasonRestart;
            method = ZN_MEGACOSERVICECHANGEMETHOD_RESTART;
        }
        znMegacoServiceChangeDescriptorSetReason(descriptor, reason);
        manager->mgcPosition = element->next;
        if (znMegacoTermMgrSendRegistration(manager, root, &element->element, descriptor, 0, method)) {
            return;
        }
    }
    // The end of the list: a pause, then the head again.
    manager->mgcPosition = head;
    armWalkTimer(manager, kEndOfListPauseMs);
}

void znMegacoTermMgrWalkTimerExpired(ZnTimer*, void* data)
{
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    ZnMutexLock lock(&manager->mutex);
    manager->walkRetryArmed = 0;
    if (manager->handOffPending) {
        manager->handOffPending = 0;
        if (znMegacoTermMgrSendRegistration(manager, manager->root, &manager->handOffMgc,
                                            &manager->registerDescriptor, 0, ZN_MEGACOSERVICECHANGEMETHOD_HANDOFF)) {
            return;
        }
        manager->registerState = ZN_MEGACO_REG_REGISTERING;
    }
    if (manager->registerState == ZN_MEGACO_REG_REGISTERING || manager->registerState == ZN_MEGACO_REG_FAILOVER) {
        znMegacoTermMgrRegisterNextMgc(manager, manager->root, &manager->registerDescriptor);
    }
}

void znMegacoTermMgrOnRegisterReply(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, void* data,
                                    ZnMegacoTransactionStatus reason)
{
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    ZnMutexLock lock(&manager->mutex);
    // Of a registration that is over: its entity taken down (this very
    // report, or an answer read meanwhile), or another sent since.
    if (!znMegacoTermMgrOwnsRequest(manager, tcb)) {
        return;
    }
    if (reason == ZNTRANSACTIONSTATUS_RCV_REPLY) {
        const ZnMegacoCommandReply* first = firstCommandReply(reply);
        if (first != nullptr && !hasError(first) && onRegisterSuccess(manager, first)) {
            return;
        }
    } else if (reason == ZNTRANSACTIONSTATUS_RCV_PENDING) {
        // The controller is busy: a later reply to this registration is not
        // taken, and the next controller is tried.
        ZnMutexLock tcbLock(&tcb->mutex);
        tcb->state = ZN_MEGACO_TCB_REPLY_SENT;
    }
    if (manager->registerState == ZN_MEGACO_REG_REGISTERING) {
        armWalkTimer(manager, 0);
    }
}

void znMegacoTermMgrRegisterTerm(ZnMegacoTermMgr* manager, ZnMegacoTerm* term,
                                 ZnMegacoServiceChangeDescriptor* descriptor)
{
    ZnMutexLock lock(&manager->mutex);
    ZnMegacoServiceChangeDescriptor empty;
    znMegacoServiceChangeDescriptorConstructA(&empty, manager->allocator);
    sendServiceChange(manager, term->name, descriptor != nullptr ? descriptor : &empty,
                      znMegacoTermMgrOnTermRegisterReply);
    znMegacoServiceChangeDescriptorDestruct(&empty);
}

void znMegacoTermMgrOnTermRegisterReply(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, void* data,
                                        ZnMegacoTransactionStatus reason)
{
    auto* manager = static_cast<ZnMegacoTermMgr*>(data);
    ZnMutexLock lock(&manager->mutex);
    const bool owned = znMegacoTermMgrOwnsRequest(manager, tcb) != 0;
    if (!owned) {
        // Answered for a registration that is over, or sent to an entity
        // since replaced: nothing of it acts on the registration in place
        // (no failover, no registration again). Only the controller that
        // still holds the gateway, on the same entity, accepting a line while
        // the gateway registers with it again (or since), still registers
        // that line: the acceptance is that controller's word on it.
        const uint32_t state = manager->registerState;
        if (reason != ZNTRANSACTIONSTATUS_RCV_REPLY || reply == nullptr || !sentToEntityInPlace(manager, tcb) ||
            (state != ZN_MEGACO_REG_REGISTERING && state != ZN_MEGACO_REG_REGISTERED)) {
            return;
        }
    }
    // Only a controller that cannot be reached or does not answer is left
    // for another; a request this side could not encode (logged where it
    // failed) is dropped.
    if (reason == ZNTRANSACTIONSTATUS_REQUEST_SEND_FAILED || reason == ZNTRANSACTIONSTATUS_TIMEOUT) {
        znMegacoTermMgrFailover(manager);
        return;
    }
    if (reply == nullptr) {
        return;
    }
    const uint32_t actions = znMegacoTransactionReplyGetActionReplyListSize(reply);
    for (uint32_t i = 0; i < actions; ++i) {
        const ZnMegacoActionReply* action = znMegacoTransactionReplyGetActionReplyListElem(reply, i);
        const uint32_t commands = znMegacoActionReplyGetCommandReplyListSize(action);
        for (uint32_t j = 0; j < commands; ++j) {
            const ZnMegacoCommandReply* command = znMegacoActionReplyGetCommandReplyListElem(action, j);
            const int32_t code = znMegacoCommandReplyGetError(command)->code;
            const char* termId = znMegacoTerminationIdGetId(znMegacoCommandReplyGetTerminationId(command));
            if (code == kErrorRestartRequired) {
                // To a request of an earlier registration: the registration
                // that began since is the one it asks for.
                if (owned) {
                    znMegacoTermMgrRestartRequired(manager, termId, tcb->firstSendTime);
                }
                return;
            }
            if (!hasError(command)) {
                znMegacoTermMgrRestartAccepted(manager, termId);
            }
            if (code == kErrorUnknownTerm || znMegacoCommandReplyGetType(command) != ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
                continue;
            }
            std::printf("Mg Phy Term %s Reg OK \n", termId);
            ZnMegacoTermRegResult result{};
            std::snprintf(result.name, sizeof result.name, "%s", termId);
            result.result = 1;
            if (auto call = currentAppCalls().dealPhyTermReg; call != nullptr) {
                call(&result);
            }
        }
    }
}

void znMegacoTermMgrSendTermServiceChange(ZnMegacoTermMgr* manager, ZnMegacoTerm* term,
                                          ZnMegacoServiceChangeDescriptor* descriptor, ZnMegacoTcbRequestFn callback)
{
    ZnMutexLock lock(&manager->mutex);
    if (descriptor != nullptr && descriptor != &manager->registerDescriptor) {
        znMegacoServiceChangeDescriptorCopy(&manager->registerDescriptor, descriptor);
    }
    znMegacoServiceChangeDescriptorSetMethod(&manager->registerDescriptor, ZN_MEGACOSERVICECHANGEMETHOD_FORCED);
    sendServiceChange(manager, term->name, &manager->registerDescriptor, callback);
}

void znMegacoTermMgrFailover(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    if (manager->stopping) {
        return;
    }
    manager->registerState = ZN_MEGACO_REG_FAILOVER;
    resetPhyTermRegStatus();
    armWalkTimer(manager, 0);
}

void znMegacoTermMgrReRegister(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    if (manager->stopping) {
        return;
    }
    if (manager->mgcEntity == nullptr) {
        znMegacoTermMgrFailover(manager);
        return;
    }
    manager->registerState = ZN_MEGACO_REG_REGISTERING;
    iRegisterState = 4;
    resetPhyTermRegStatus();
    znMegacoTermMgrSendRegistration(manager, rootOf(manager), znMegacoEntityGetAddress(manager->mgcEntity),
                                    &manager->registerDescriptor, 1, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
}

void znMegacoTermMgrAnnounceMove(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    if (manager->registerState != ZN_MEGACO_REG_REGISTERED || manager->mgcEntity == nullptr) {
        return;
    }
    // Not a registration: the gateway stays registered while the controller
    // takes its time (events are reported, commands carried out), and the
    // lines are not reset, as a line taken down would leave its call.
    ZnMegacoServiceChangeDescriptor* descriptor = &manager->registerDescriptor;
    znMegacoServiceChangeDescriptorSetMethod(descriptor, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetVersion(descriptor, 1);
    znMegacoServiceChangeDescriptorSetReason(descriptor, kReasonRestored);
    sendServiceChange(manager, rootOf(manager)->name, descriptor, onMoveAnnounced);
}

void znMegacoTermMgrRestartRegistration(ZnMegacoTermMgr* manager, const ZnMegacoEntityAddress* mId)
{
    ZnMutexLock lock(&manager->mutex);
    manager->registerState = ZN_MEGACO_REG_REGISTERING;
    iRegisterState = 0;
    if (auto call = currentAppCalls().setPhoneRegisterFlag; call != nullptr) {
        call();
    }
    resetPhyTermRegStatus();
    znMegacoServiceChangeDescriptorSetReason(&manager->registerDescriptor, kReasonRestart);
    if (!znMegacoTermMgrSendRegistration(manager, rootOf(manager), mId, &manager->registerDescriptor, 0,
                                         ZN_MEGACOSERVICECHANGEMETHOD_RESTART)) {
        armWalkTimer(manager, 0);
    }
}

int MegacoMgrStart(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* descriptor, uint32_t delayMs)
{
    std::printf("-- MegacoMgrStart -- ");
    ZnMutexLock lock(&manager->mutex);
    if (descriptor != nullptr) {
        znMegacoServiceChangeDescriptorCopy(&manager->startDescriptor, descriptor);
    }
    {
        ZnMutexLock startLock(&manager->startMutex);
        manager->startPending = 1;
    }
    znTimerReset(&manager->startTimer, delayMs);
    znTimerStop(&manager->heartbeatTimer);
    znTimerConstruct(&manager->heartbeatTimer, 1000 * iHeartBeatCycle, znMegacoTermMgrstartSendHeart, manager);
    std::printf("-------------- construct heartbeattimer id is %d ------------\n",
                static_cast<int>(manager->heartbeatTimer.sequenceId.load()));
    return 1;
}

void processStartMdmTimeout(ZnTimer*, void* manager)
{
    std::printf("-- processStartMdmTimeout --");
    znMegacoTermMgrCheckStartMdm(static_cast<ZnMegacoTermMgr*>(manager));
}

void znMegacoTermMgrCheckStartMdm(ZnMegacoTermMgr* manager)
{
    ZnMutexLock startLock(&manager->startMutex);
    if (!manager->startPending) {
        return;
    }
    std::printf("--- znMegacoTermMgrCheckStartMdm ---");
    // The event thread calls in holding a termination's event mutex, which
    // a command holding the manager's mutex may want: it never waits for the
    // manager, and the start timer finishes the check instead.
    if (pthread_mutex_trylock(&manager->mutex) != 0) {
        znTimerReset(&manager->startTimer, 1);
        return;
    }
    switch (manager->registerState) {
    case ZN_MEGACO_REG_REGISTERED:
        iRegisterState = 1;
        break;
    case ZN_MEGACO_REG_REGISTERING:
        iRegisterState = 0;
        break;
    default:
        iRegisterState = 0;
        znMegacoServiceChangeDescriptorCopy(&manager->registerDescriptor, &manager->startDescriptor);
        znMegacoTermMgrRegisterNextMgc(manager, manager->root, &manager->registerDescriptor);
        break;
    }
    manager->startPending = 0;
    znTimerStop(&manager->startTimer);
    pthread_mutex_unlock(&manager->mutex);
}

int znMegacoTermMgrStop(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* descriptor)
{
    ZnMutexLock lock(&manager->mutex);
    {
        ZnMutexLock startLock(&manager->startMutex);
        manager->startPending = 0;
    }
    std::printf("-------------- stop heartbeattimer ------------");
    znTimerStop(&manager->heartbeatTimer);
    if (manager->registerState == ZN_MEGACO_REG_REGISTERED) {
        beginRegistration(manager);
        znMegacoTermMgrSendTermServiceChange(manager, manager->root, descriptor, znMegacoTermMgrOnRegisterReply);
        manager->registerState = ZN_MEGACO_REG_UNREGISTERING;
        iRegisterState = 3;
    }
    return 1;
}
