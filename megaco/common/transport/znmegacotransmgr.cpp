#include "megaco/common/transport/znmegacotransmgr.h"

#include <algorithm>
#include <cstdio>

#include "core/kernel/znclock.h"
#include "core/kernel/znlog.h"
#include "core/kernel/znthread.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/common/transport/znmegacoentity.h"

namespace {

constexpr uint32_t kRequestWaitMs = 1000;
constexpr uint32_t kHoldMs = 30000;
constexpr uint32_t kSoonMs = 1;
constexpr uint32_t kQueuedWaitMs = 100;
constexpr int64_t kNsPerMs = 1000000;

// A held mutex that can be let go before the end of its scope. Adopting takes
// over a mutex the caller already holds.
struct BlockLock {
    explicit BlockLock(ZnMutex* m, bool adopt = false) : mutex(m)
    {
        if (!adopt) {
            pthread_mutex_lock(mutex);
        }
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    ~BlockLock() { release(); }
    void release()
    {
        if (held) {
            pthread_mutex_unlock(mutex);
            held = false;
        }
    }
    ZnMutex* mutex;
    bool held = true;
};

void logInfo2(const char* text)
{
    if (ZnLog* log = znLogDefault(); log != nullptr) {
        znLogPrint(log, ZN_LOG_INFO2, text);
    }
}

uint32_t toMs(int64_t ns)
{
    return static_cast<uint32_t>(ns / kNsPerMs);
}

ZnMegacoTcb* takeBlock(ZnMegacoStack* stack)
{
    return static_cast<ZnMegacoTcb*>(znAllocAllocate(stack->tcbAlloc, sizeof(ZnMegacoTcb)));
}

// The live count drops only once the block is back in the pool, so the
// stack's destructor never frees the pools under a dying block.
void freeBlock(ZnMegacoTcb* tcb)
{
    ZnMegacoStack* stack = tcb->stack;
    ZnMegacoEntity* held = tcb->holdsRemote ? tcb->remoteEntity : nullptr;
    znMegacoTcbDestruct(tcb);
    znAllocDeallocate(stack->tcbAlloc, sizeof(ZnMegacoTcb), tcb);
    if (held != nullptr) {
        znMegacoEntityRelease(held);
    }
    znMegacoStackTcbDestroyed(stack);
}

// Takes this very block out of its entity's table; other blocks may share its
// id.
void unlinkBlock(ZnMegacoTcb* tcb)
{
    ZnMegacoEntity* owner = tcb->originatedHere ? tcb->localEntity : tcb->remoteEntity;
    ZnMutexLock lock(&owner->mutex);
    auto it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrFindIterator(&owner->tcbTable, &tcb->transactionId);
    while (it.node != nullptr && it.node->key == tcb->transactionId) {
        if (it.node->value == tcb) {
            _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrErase(it);
            return;
        }
        it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrNext(it);
    }
}

void emptyText(ZnMegacoTcb* tcb)
{
    if (znTextStreamGetState(&tcb->text) != 0) {
        // A failed text is dropped for good: start a fresh one.
        znTextStreamDestruct(&tcb->text);
        znTextStreamConstruct(&tcb->text, ZN_MEGACO_TCB_TEXT_SIZE, tcb->stack->textAlloc);
    }
    znTextStreamSeek(&tcb->text, 0);
}

void callRequest(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, ZnMegacoTransactionStatus reason)
{
    if (tcb->requestCallback != nullptr) {
        tcb->requestCallback(tcb, reply, tcb->userData, reason);
    }
}

void callReply(ZnMegacoTcb* tcb, ZnMegacoTransactionStatus reason)
{
    if (tcb->replyCallback != nullptr) {
        tcb->replyCallback(tcb, tcb->userData, reason);
    }
}

// Finds a block of the table and returns it locked.
ZnMegacoTcb* findLocked(ZnMegacoEntity* entity, ZnMegacoTransactionId id)
{
    ZnMutexLock lock(&entity->mutex);
    ZnMegacoTcb** found = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrFind(&entity->tcbTable, &id);
    if (found == nullptr) {
        return nullptr;
    }
    pthread_mutex_lock(&(*found)->mutex);
    return *found;
}

// The wait after a Pending, in ms: a Pending proves the controller alive but
// does not lengthen the request's life, so the wait never reaches past the
// total time from the first send, and a controller that only ever answers
// Pending still sees the request end then.
uint32_t waitAfterPending(const ZnMegacoTcb* tcb, int64_t timeout)
{
    const int64_t left = tcb->stack->maxTotalRetransTime - (znTimeGetMonotonicNs() - tcb->firstSendTime);
    const int64_t wait = std::max(std::min(timeout, left), static_cast<int64_t>(kSoonMs) * kNsPerMs);
    // Rounded up, so the timer finds the total time spent.
    return static_cast<uint32_t>((wait + kNsPerMs - 1) / kNsPerMs);
}

// Keeps the block from being freed while a thread other than the timer's
// uses it with its lock let go; made under the block's lock. When the block's
// free fell due meanwhile, letting go leaves it to the block's timer again,
// unless the keeper gave the block a new course (a reply sent at last), whose
// own timers then run.
class KeptBlock {
public:
    explicit KeptBlock(ZnMegacoTcb* tcb) : tcb_(tcb) { ++tcb->keepers; }
    KeptBlock(const KeptBlock&) = delete;
    KeptBlock& operator=(const KeptBlock&) = delete;
    ~KeptBlock()
    {
        BlockLock lock(&tcb_->mutex);
        if (--tcb_->keepers == 0 && tcb_->freeDue) {
            tcb_->freeDue = 0;
            if (tcb_->detached || tcb_->state == ZN_MEGACO_TCB_TERMINATING) {
                znMegacoTcbStopNStartTimer(tcb_, kSoonMs);
            }
        }
    }

private:
    ZnMegacoTcb* tcb_;
};

// A timer's call on its way to its block's remote entity; made under the
// block's lock while the block is still the entity's, and ended before the
// owner is called (who may destroy the entity). Only an entity its user built
// counts it: one held by count is kept by the block's own hold.
class EntityCall {
public:
    explicit EntityCall(ZnMegacoTcb* tcb) : remote_(tcb->holdsRemote ? nullptr : tcb->remoteEntity)
    {
        if (remote_ != nullptr) {
            ++remote_->timerCalls;
        }
    }
    EntityCall(const EntityCall&) = delete;
    EntityCall& operator=(const EntityCall&) = delete;
    ~EntityCall() { end(); }
    void end()
    {
        if (remote_ != nullptr) {
            --remote_->timerCalls;
            remote_ = nullptr;
        }
    }

private:
    ZnMegacoEntity* remote_;
};

// Under the block's lock, in its timer's call, when the block would be freed:
// true when a keeper still uses it, which leaves the free to the timer again
// when it lets go.
bool freeWaitsForKeeper(ZnMegacoTcb* tcb)
{
    if (tcb->keepers == 0) {
        return false;
    }
    tcb->freeDue = 1;
    return true;
}

// An answered request whose copy has left or failed to: it is over, unless
// the owner still holds its reply, whose taker then ends it.
void endAnswered(ZnMegacoTcb* tcb)
{
    if (tcb->ownerHasReply) {
        tcb->state = ZN_MEGACO_TCB_AWAITING_REPLY;
        return;
    }
    tcb->state = ZN_MEGACO_TCB_TERMINATING;
    znMegacoTcbStopNStartTimer(tcb, kSoonMs);
}

// A reply or Pending counts only from the peer the request went to: its own
// entity, or over UDP the address the request was sent to (the receive path
// may have bound the message to a fresh entity of the same address).
bool fromRequestPeer(const ZnMegacoTcb* tcb, const ZnMegacoEntity* remote)
{
    const ZnMegacoEntity* peer = tcb->remoteEntity;
    if (peer == remote) {
        return true;
    }
    return peer->transportKind == ZN_TRANSPORT_UDP && remote->transportKind == ZN_TRANSPORT_UDP &&
           znSocketAddrEqual(&peer->socketAddr, &remote->socketAddr);
}

// Whether a command of the request carries an Error descriptor (only a
// Notify can).
bool carriesError(const ZnMegacoTransaction* transaction)
{
    for (uint32_t a = 0; a < znMegacoTransactionGetActionListSize(transaction); ++a) {
        const ZnMegacoAction* action = znMegacoTransactionGetActionListElem(transaction, a);
        for (uint32_t c = 0; c < znMegacoActionGetCommandListSize(action); ++c) {
            const ZnMegacoCommand* command = znMegacoActionGetCommandListElem(action, c);
            if (command->type == ZN_MEGACOCOMMANDTYPE_NOTIFY &&
                znMegacoErrorDescriptorIsSet(znMegacoNotifyCommandGetError(command))) {
                return true;
            }
        }
    }
    return false;
}

// A queued block that will not leave; its timer tells the owner soon.
void failQueued(ZnMegacoTcb* tcb, uint32_t requestState)
{
    BlockLock lock(&tcb->mutex);
    if (tcb->state == ZN_MEGACO_TCB_REQUEST_QUEUED && tcb->replyReceived) {
        // The copy of an answered request: its owner has the one outcome.
        endAnswered(tcb);
        return;
    }
    if (tcb->state == ZN_MEGACO_TCB_REPLY_QUEUED) {
        tcb->state = ZN_MEGACO_TCB_REPLY_SEND_FAILED;
    } else if (tcb->state == ZN_MEGACO_TCB_REQUEST_QUEUED) {
        tcb->state = requestState;
    }
    znMegacoTcbStopNStartTimer(tcb, kSoonMs);
}

} // namespace

ZnMegacoTcb* znMegacoTcbConstruct(ZnMegacoTcb* tcb, ZnMegacoStack* stack, ZnMegacoEntity* local,
                                  ZnMegacoEntity* remote, uint32_t originatedHere,
                                  const ZnMegacoTransaction* transaction)
{
    ZnLogTrace trace("znMegacoTcbConstruct");
    znMutexConstruct(&tcb->mutex);
    tcb->transactionId = znMegacoTransactionGetId(transaction);
    tcb->state = ZN_MEGACO_TCB_NEW;
    znTimerConstruct(&tcb->timers[0], kRequestWaitMs, znTransMgrTimerProc, tcb);
    znTimerConstruct(&tcb->timers[1], kRequestWaitMs, znTransMgrTimerProc, tcb);
    tcb->currentTimer = 0;
    tcb->firstTransmission = 1;
    tcb->pendingQueued = 0;
    tcb->textReleased = 0;
    tcb->originatedHere = originatedHere;
    tcb->detached = 0;
    tcb->replyReceived = 0;
    tcb->ownerHasReply = 0;
    tcb->pendingReceived = 0;
    tcb->alone = 0;
    tcb->firstSendTime = 0;
    tcb->backoff = ZnRttEstimator{};
    znTextStreamConstruct(&tcb->text, ZN_MEGACO_TCB_TEXT_SIZE, stack->textAlloc);
    tcb->requestCallback = nullptr;
    tcb->replyCallback = nullptr;
    tcb->userData = nullptr;
    tcb->ownerTag = 0;
    tcb->keepers = 0;
    tcb->freeDue = 0;
    tcb->stack = stack;
    tcb->remoteEntity = remote;
    tcb->holdsRemote = znMegacoEntityHold(remote);
    tcb->localEntity = local;
    znMegacoStackTcbCreated(stack);
    return tcb;
}

void znMegacoTcbDestruct(ZnMegacoTcb* tcb)
{
    ZnLogTrace trace("znMegacoTcbDestruct");
    pthread_mutex_destroy(&tcb->mutex);
    znTimerStop(&tcb->timers[0]);
    znTimerStop(&tcb->timers[1]);
    if (!tcb->textReleased) {
        znTextStreamDestruct(&tcb->text);
    }
}

void znMegacoTcbStopCurrentTimer(ZnMegacoTcb* tcb)
{
    ZnLogTrace trace("znMegacoTcbStopCurrentTimer");
    // A stopped timer whose call is on its way is left to come. The block is
    // freed only by a call of its current timer, armed after the stopped one
    // was taken and so called back in a later batch: the stopped one's record
    // is still there when its call comes.
    znTimerStop(&tcb->timers[tcb->currentTimer]);
    tcb->currentTimer ^= 1;
}

void znMegacoTcbStopNStartTimer(ZnMegacoTcb* tcb, uint32_t ms)
{
    ZnLogTrace trace("znMegacoTcbStopNStartTimer");
    znMegacoTcbStopCurrentTimer(tcb);
    znTimerReset(&tcb->timers[tcb->currentTimer], ms);
}

void znMegacoTcbMarkForDestruct(ZnMegacoTcb* tcb, ZnMegacoTransactionStatus reason)
{
    ZnLogTrace trace("znMegacoTcbMarkForDestruct");
    BlockLock lock(&tcb->mutex);
    switch (tcb->state) {
    case ZN_MEGACO_TCB_REQUEST_QUEUED:
    case ZN_MEGACO_TCB_AWAITING_REPLY:
    case ZN_MEGACO_TCB_REQUEST_SEND_FAILED:
    case ZN_MEGACO_TCB_REQUEST_NOT_ENCODED:
        // An answered request has had its outcome, its owner may still be
        // inside it.
        if (!tcb->replyReceived) {
            callRequest(tcb, nullptr, reason);
        }
        break;
    case ZN_MEGACO_TCB_REPLY_QUEUED:
    case ZN_MEGACO_TCB_REPLY_SENT:
    case ZN_MEGACO_TCB_REQUEST_RECEIVED:
    case ZN_MEGACO_TCB_REPLY_SEND_FAILED:
        callReply(tcb, reason);
        break;
    default:
        break;
    }
    tcb->detached = 1;
    tcb->state = ZN_MEGACO_TCB_TERMINATING;
    znMegacoTcbStopNStartTimer(tcb, kSoonMs);
}

void znMegacoTransMgrRecvRequest(ZnMegacoEntity* remote, ZnMegacoTransaction* transaction)
{
    ZnLogTrace trace("znMegacoTransMgrRecvRequest");
    ZnMegacoEntity* local = remote->localEntity;
    if (local == nullptr) {
        return;
    }
    const ZnMegacoTransactionId id = znMegacoTransactionGetId(transaction);
    pthread_mutex_lock(&local->mutex);
    if (remote->deleting) {
        // The entity was retired while its message was read (its mId came
        // from another address meanwhile): no new block may join it.
        pthread_mutex_unlock(&local->mutex);
        return;
    }
    ZnMegacoTcb* tcb = znMegacoEntityTcbFind(remote, id);
    if (tcb == nullptr) {
        tcb = takeBlock(remote->stack);
        if (tcb == nullptr) {
            pthread_mutex_unlock(&local->mutex);
            return;
        }
        znMegacoTcbConstruct(tcb, remote->stack, local, remote, 0, transaction);
        znMegacoEntityTcbInsert(remote, tcb);
    }
    const ZnMegacoRecvRequestFn callback = local->recvRequestCallback;
    void* const callbackData = local->recvRequestUserData;
    BlockLock lock(&tcb->mutex);
    pthread_mutex_unlock(&local->mutex);
    switch (tcb->state) {
    case ZN_MEGACO_TCB_NEW: {
        tcb->state = ZN_MEGACO_TCB_REQUEST_RECEIVED;
        znTimerStart(&tcb->timers[tcb->currentTimer]);
        if (callback == nullptr) {
            break;
        }
        // The owner answers through the block, which the end of its entity
        // may detach meanwhile.
        KeptBlock kept(tcb);
        lock.release();
        callback(tcb, transaction, callbackData);
        break;
    }
    case ZN_MEGACO_TCB_REPLY_QUEUED:
        lock.release();
        znMegacoEntitySendNow(remote);
        break;
    case ZN_MEGACO_TCB_REPLY_SENT: {
        tcb->state = ZN_MEGACO_TCB_REPLY_QUEUED;
        KeptBlock kept(tcb);
        lock.release();
        znMegacoEntitySendListInsert(remote, tcb);
        break;
    }
    case ZN_MEGACO_TCB_REQUEST_RECEIVED: {
        // The give-up timer keeps running, so a request that is never
        // answered still ends.
        KeptBlock kept(tcb);
        lock.release();
        znMegacoTcbSendPending(tcb, nullptr, nullptr);
        break;
    }
    case ZN_MEGACO_TCB_REQUEST_QUEUED:
    case ZN_MEGACO_TCB_AWAITING_REPLY: {
        ZnMegacoErrorDescriptor error;
        znMegacoErrorDescriptorConstructWithCode(&error, 410, "Incorrect ID");
        ZnMegacoTransactionReply reply;
        znMegacoTransactionReplyConstructFromTransaction(&reply, transaction);
        znMegacoTransactionReplySetError(&reply, &error);
        znMegacoTcbStopCurrentTimer(tcb);
        {
            KeptBlock kept(tcb);
            lock.release();
            znMegacoTcbSendReply(tcb, &reply, nullptr, nullptr);
        }
        znMegacoTransactionReplyDestruct(&reply);
        znMegacoErrorDescriptorDestruct(&error);
        break;
    }
    default:
        break;
    }
}

void znMegacoTcbSendReply(ZnMegacoTcb* tcb, const ZnMegacoTransactionReply* reply, ZnMegacoTcbReplyFn callback,
                          void* userData)
{
    ZnLogTrace trace("znMegacoTcbSendReply");
    ZnMegacoEntity* remote = tcb->remoteEntity;
    ZnMutexLock entityLock(&remote->mutex);
    BlockLock lock(&tcb->mutex);
    if (tcb->state == ZN_MEGACO_TCB_REPLY_QUEUED) {
        znMegacoEntitySendNow(remote);
        while (tcb->state == ZN_MEGACO_TCB_REPLY_QUEUED) {
            znThreadSleep(kQueuedWaitMs);
        }
    }
    // Any earlier Pending or reply already sits in a message buffer or has
    // left: the text holds this reply alone, which is what a repeated
    // request gets again.
    emptyText(tcb);
    znMegacoTransactionReplyEncode(reply, &tcb->text, tcb->stack->compactEncoding);
    tcb->replyCallback = callback;
    tcb->userData = userData;
    tcb->state = ZN_MEGACO_TCB_REPLY_QUEUED;
    znMegacoEntitySendListInsert(remote, tcb);
}

void znMegacoTcbSendPending(ZnMegacoTcb* tcb, ZnMegacoTcbReplyFn callback, void* userData)
{
    ZnLogTrace trace("znMegacoTcbSendPending");
    ZnMegacoEntity* remote = tcb->remoteEntity;
    ZnMutexLock entityLock(&remote->mutex);
    BlockLock lock(&tcb->mutex);
    emptyText(tcb);
    znMegacoTransactionPendingEncode(tcb->transactionId, &tcb->text, tcb->stack->compactEncoding);
    if (!tcb->pendingQueued) {
        tcb->replyCallback = callback;
        tcb->userData = userData;
        tcb->pendingQueued = 1;
        znMegacoEntitySendListInsert(remote, tcb);
    }
}

ZnMegacoTcb* znMegacoEntitySendRequest(ZnMegacoEntity* remote, ZnMegacoTransaction* transaction,
                                       ZnMegacoTcbRequestFn callback, void* userData)
{
    return znMegacoEntitySendRequestTagged(remote, transaction, callback, userData, 0);
}

ZnMegacoTcb* znMegacoEntitySendRequestTagged(ZnMegacoEntity* remote, ZnMegacoTransaction* transaction,
                                             ZnMegacoTcbRequestFn callback, void* userData, uint64_t tag)
{
    ZnLogTrace trace("znMegacoEntitySendRequest");
    ZnMegacoEntity* local = remote->localEntity;
    if (local == nullptr) {
        return nullptr;
    }
    znMegacoTransactionSetId(transaction, znMegacoEntityGetNextTransactionId(local));
    ZnMegacoTcb* tcb = takeBlock(remote->stack);
    if (tcb == nullptr) {
        return nullptr;
    }
    znMegacoTcbConstruct(tcb, remote->stack, local, remote, 1, transaction);
    tcb->ownerTag = tag;
    znMegacoEntityTcbInsert(local, tcb);
    ZnMutexLock entityLock(&remote->mutex);
    BlockLock lock(&tcb->mutex);
    znMegacoTransactionEncode(transaction, &tcb->text, tcb->stack->compactEncoding);
    tcb->requestCallback = callback;
    tcb->userData = userData;
    tcb->alone = carriesError(transaction) ? 1 : 0;
    tcb->state = ZN_MEGACO_TCB_REQUEST_QUEUED;
    znMegacoEntitySendListInsert(remote, tcb);
    return tcb;
}

void znMegacoTcbOnSent(ZnMegacoTcb* tcb)
{
    ZnLogTrace trace("znMegacoTcbOnSent");
    BlockLock lock(&tcb->mutex);
    switch (tcb->state) {
    case ZN_MEGACO_TCB_REPLY_QUEUED:
        znMegacoTcbStopNStartTimer(tcb, kHoldMs);
        tcb->state = ZN_MEGACO_TCB_REPLY_SENT;
        break;
    case ZN_MEGACO_TCB_REQUEST_RECEIVED:
        tcb->pendingQueued = 0;
        break;
    case ZN_MEGACO_TCB_REQUEST_QUEUED:
        if (tcb->replyReceived) {
            endAnswered(tcb);
        } else {
            const int64_t timeout = tcb->firstTransmission
                                        ? znMegacoEntityGetFirstRetransTimeout(tcb->remoteEntity, &tcb->backoff)
                                        : znMegacoEntityGetNextRetransTimeout(tcb->remoteEntity, &tcb->backoff);
            znMegacoTcbStopNStartTimer(tcb, toMs(timeout));
            tcb->state = ZN_MEGACO_TCB_AWAITING_REPLY;
        }
        break;
    case ZN_MEGACO_TCB_TERMINATING:
        tcb->firstTransmission = 0;
        break;
    default:
        break;
    }
}

void znMegacoTcbOnSending(ZnMegacoTcb* tcb)
{
    BlockLock lock(&tcb->mutex);
    if (tcb->firstTransmission) {
        tcb->firstSendTime = znTimeGetMonotonicNs();
    }
}

void znMegacoTcbOnSendFailed(ZnMegacoTcb* tcb)
{
    ZnLogTrace trace("znMegacoTcbOnSendFailed");
    failQueued(tcb, ZN_MEGACO_TCB_REQUEST_SEND_FAILED);
}

void znMegacoTcbOnNotEncoded(ZnMegacoTcb* tcb)
{
    ZnLogTrace trace("znMegacoTcbOnNotEncoded");
    failQueued(tcb, ZN_MEGACO_TCB_REQUEST_NOT_ENCODED);
}

void znTransMgrTimerProc(ZnTimer* timer, void* data)
{
    auto* tcb = static_cast<ZnMegacoTcb*>(data);
    BlockLock lock(&tcb->mutex);
    if (!tcb->detached) {
        char text[160];
        std::snprintf(text, sizeof text, "tcb timer exp %s",
                      znMegacoEntityAddressGetAddress(&tcb->remoteEntity->address));
        logInfo2(text);
    }
    if (timer != &tcb->timers[tcb->currentTimer]) {
        return;
    }
    if (tcb->detached) {
        if (freeWaitsForKeeper(tcb)) {
            return;
        }
        lock.release();
        freeBlock(tcb);
        return;
    }
    // The entity is reached once the block's lock is gone: the call counts
    // itself in before, so the entity stays until the call is done with it.
    ZnMegacoEntity* remote = tcb->remoteEntity;
    EntityCall call(tcb);
    lock.release();
    BlockLock entityLock(&remote->mutex);
    BlockLock blockLock(&tcb->mutex);
    if (timer->sequenceId.load() != tcb->timers[tcb->currentTimer].sequenceId.load()) {
        char text[80];
        std::snprintf(text, sizeof text, "This is not the Current TCB Timer %u", timer->sequenceId.load());
        logInfo2(text);
        return;
    }
    switch (tcb->state) {
    case ZN_MEGACO_TCB_REPLY_SENT:
    case ZN_MEGACO_TCB_REQUEST_RECEIVED:
        tcb->state = ZN_MEGACO_TCB_TERMINATING;
        znTimerReset(timer, kHoldMs);
        break;
    case ZN_MEGACO_TCB_AWAITING_REPLY:
        if (tcb->replyReceived) {
            // The reply is being handed to the owner, whose taker ends the
            // block: neither a resend nor a time-out is due any more.
            break;
        }
        if (znTimeGetMonotonicNs() - tcb->firstSendTime >= tcb->stack->maxTotalRetransTime) {
            tcb->state = ZN_MEGACO_TCB_TERMINATING;
            znTimerReset(timer, kHoldMs);
            blockLock.release();
            entityLock.release();
            call.end();
            callRequest(tcb, nullptr, ZNTRANSACTIONSTATUS_TIMEOUT);
        } else {
            tcb->firstTransmission = 0;
            tcb->state = ZN_MEGACO_TCB_REQUEST_QUEUED;
            blockLock.release();
            entityLock.release();
            znMegacoEntitySendListInsert(remote, tcb);
        }
        break;
    case ZN_MEGACO_TCB_TERMINATING: {
        if (freeWaitsForKeeper(tcb)) {
            break;
        }
        // Read under the block's lock: a dying entity marks the block under
        // it, and may still be doing so when the mark is seen unlocked. Once
        // the locks go, a mark comes only under the owner's table lock, which
        // unlinking waits for.
        const bool detached = tcb->detached != 0;
        blockLock.release();
        entityLock.release();
        if (tcb->originatedHere) {
            // Its table is the local entity's, whose lock a thread destroying
            // the remote may hold while it waits for this call.
            call.end();
        }
        if (!detached) {
            unlinkBlock(tcb);
        }
        freeBlock(tcb);
        break;
    }
    case ZN_MEGACO_TCB_REQUEST_SEND_FAILED:
    case ZN_MEGACO_TCB_REQUEST_NOT_ENCODED: {
        const ZnMegacoTransactionStatus reason = tcb->state == ZN_MEGACO_TCB_REQUEST_NOT_ENCODED
                                                     ? ZNTRANSACTIONSTATUS_REQUEST_NOT_ENCODED
                                                     : ZNTRANSACTIONSTATUS_REQUEST_SEND_FAILED;
        tcb->state = ZN_MEGACO_TCB_TERMINATING;
        znTimerReset(timer, kHoldMs);
        blockLock.release();
        entityLock.release();
        call.end();
        callRequest(tcb, nullptr, reason);
        break;
    }
    case ZN_MEGACO_TCB_REPLY_SEND_FAILED:
        tcb->state = ZN_MEGACO_TCB_TERMINATING;
        znTimerReset(timer, kHoldMs);
        blockLock.release();
        entityLock.release();
        call.end();
        callReply(tcb, ZNTRANSACTIONSTATUS_REPLY_SEND_FAILED);
        break;
    default:
        break;
    }
}

void znMegacoTransMgrRecvReply(ZnMegacoEntity* remote, ZnMegacoTransactionReply* reply)
{
    ZnLogTrace trace("znMegacoTransMgrRecvReply");
    ZnMegacoEntity* local = remote->localEntity;
    if (local == nullptr) {
        return;
    }
    const ZnMegacoTransactionId id = znMegacoTransactionReplyGetId(reply);
    ZnMegacoTcb* tcb = findLocked(local, id);
    if (tcb == nullptr) {
        return;
    }
    BlockLock lock(&tcb->mutex, true);
    const uint32_t state = tcb->state;
    // A second copy of the reply, read by another worker, is not a second
    // outcome.
    if (!fromRequestPeer(tcb, remote) || tcb->replyReceived ||
        (state != ZN_MEGACO_TCB_REQUEST_QUEUED && state != ZN_MEGACO_TCB_AWAITING_REPLY)) {
        return;
    }
    ZnMegacoEntity* peer = tcb->remoteEntity;
    // Only a reply to a request sent once measures the round trip: after a
    // retransmission it may answer any copy, and the waits between them
    // would grow the estimate with every loss. After a Pending it comes when
    // the controller's work is done, however short the round trip.
    const bool sentOnce = tcb->firstTransmission && tcb->firstSendTime != 0 && !tcb->pendingReceived;
    const int64_t sample = sentOnce ? znTimeGetMonotonicNs() - tcb->firstSendTime : -1;
    tcb->replyReceived = 1;
    tcb->ownerHasReply = 1;
    const ZnMegacoTcbRequestFn callback = tcb->requestCallback;
    void* const userData = tcb->userData;
    // While the owner runs, the controller's entity may go, ending the
    // block: it stays until the owner is done with it.
    KeptBlock kept(tcb);
    lock.release();
    // The estimator is the entity's, taken after the block (entity first).
    if (sample >= 0) {
        znMegacoEntityUpdateRoundTripTime(peer, sample);
    }
    // Queued before the owner hears of the reply, which may end the entity.
    znMegacoEntityAddResponseAck(peer, id);
    if (callback != nullptr) {
        callback(tcb, reply, userData, ZNTRANSACTIONSTATUS_RCV_REPLY);
    }
    BlockLock again(&tcb->mutex);
    tcb->ownerHasReply = 0;
    // A copy still queued is ended by its send; a block its entity let go of
    // is ending already.
    if (!tcb->detached && tcb->state != ZN_MEGACO_TCB_REQUEST_QUEUED && tcb->state != ZN_MEGACO_TCB_TERMINATING) {
        tcb->state = ZN_MEGACO_TCB_TERMINATING;
        znMegacoTcbStopNStartTimer(tcb, kSoonMs);
    }
}

void znMegacoTransMgrRecvPending(ZnMegacoEntity* remote, ZnMegacoTransactionId id)
{
    ZnLogTrace trace("znMegacoTransMgrRecvPending");
    ZnMegacoEntity* local = remote->localEntity;
    if (local == nullptr) {
        return;
    }
    ZnMegacoTcb* tcb = findLocked(local, id);
    if (tcb == nullptr) {
        return;
    }
    BlockLock lock(&tcb->mutex, true);
    // After the reply, a Pending tells the owner nothing.
    if (!fromRequestPeer(tcb, remote) || tcb->replyReceived || tcb->state != ZN_MEGACO_TCB_AWAITING_REPLY) {
        return;
    }
    tcb->pendingReceived = 1;
    // Read under the lock: once it is let go, a reply on another worker may
    // change them.
    const ZnMegacoTcbRequestFn callback = tcb->requestCallback;
    void* const userData = tcb->userData;
    KeptBlock kept(tcb);
    lock.release();
    if (callback != nullptr) {
        callback(tcb, nullptr, userData, ZNTRANSACTIONSTATUS_RCV_PENDING);
    }
    // The request's own back-off, which needs the block's lock alone, unless
    // the block is ending meanwhile.
    BlockLock again(&tcb->mutex);
    if (!tcb->detached && tcb->state != ZN_MEGACO_TCB_TERMINATING) {
        const int64_t next = znMegacoEntityGetNextRetransTimeout(tcb->remoteEntity, &tcb->backoff);
        znMegacoTcbStopNStartTimer(tcb, waitAfterPending(tcb, next));
    }
}

void znMegacoTransMgrRecvRespAck(ZnMegacoEntity* remote, ZnMegacoTransactionId id)
{
    ZnLogTrace trace("znMegacoTransMgrRecvRespAck");
    ZnMegacoTcb* tcb = findLocked(remote, id);
    if (tcb == nullptr) {
        return;
    }
    BlockLock lock(&tcb->mutex, true);
    if (tcb->state != ZN_MEGACO_TCB_REPLY_SENT) {
        return;
    }
    tcb->textReleased = 1;
    znTextStreamDestruct(&tcb->text);
    tcb->state = ZN_MEGACO_TCB_TERMINATING;
    znMegacoTcbStopNStartTimer(tcb, kHoldMs);
    const ZnMegacoTcbReplyFn callback = tcb->replyCallback;
    void* const userData = tcb->userData;
    KeptBlock kept(tcb);
    lock.release();
    if (callback != nullptr) {
        callback(tcb, userData, ZNTRANSACTIONSTATUS_RCV_ACK);
    }
}
