#ifndef ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOTCB_H
#define ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOTCB_H

#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/zntimer.h"
#include "core/util/znrtt.h"
#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacotransaction.h"

struct ZnMegacoStack;
struct ZnMegacoEntity;
struct ZnMegacoTcb;

// Why a transaction's owner is called back.
enum ZnMegacoTransactionStatus : uint32_t {
    ZNTRANSACTIONSTATUS_REQUEST_SEND_FAILED = 0,
    ZNTRANSACTIONSTATUS_REPLY_SEND_FAILED = 1,
    ZNTRANSACTIONSTATUS_TIMEOUT = 2,
    ZNTRANSACTIONSTATUS_RCV_REPLY = 4,
    ZNTRANSACTIONSTATUS_RCV_PENDING = 5,
    ZNTRANSACTIONSTATUS_RCV_ACK = 6,
    ZNTRANSACTIONSTATUS_ENTITY_DESTROYED = 8,
    // The request could not be written (the encoder refused it): a fault of
    // this side, which says nothing of the controller.
    ZNTRANSACTIONSTATUS_REQUEST_NOT_ENCODED = 9,
};

// For a request sent here: the reply transaction only with RCV_REPLY.
typedef void (*ZnMegacoTcbRequestFn)(ZnMegacoTcb* tcb, ZnMegacoTransactionReply* reply, void* userData,
                                     ZnMegacoTransactionStatus reason);
// For a request received here.
typedef void (*ZnMegacoTcbReplyFn)(ZnMegacoTcb* tcb, void* userData, ZnMegacoTransactionStatus reason);

// One transaction in flight. Blocks come from the stack's TCB pool, whose
// block size is the size of this record.
struct ZnMegacoTcb {
    ZnMutex mutex;
    uint32_t transactionId;
    uint32_t state;
    ZnTimer timers[2];
    uint32_t currentTimer;
    uint32_t firstTransmission;
    uint32_t pendingQueued;
    uint32_t textReleased;
    uint32_t originatedHere;
    uint32_t detached;
    uint32_t replyReceived;
    // The owner's reply callback has not returned yet: the block is not
    // ended under it. Whichever comes last, the callback's return or the
    // send of a copy still queued, ends the answered block.
    uint32_t ownerHasReply;
    // A TransactionPending came: the controller is alive, and the reply
    // after it measures the controller's work, not a round trip.
    uint32_t pendingReceived;
    // The request carries an Error descriptor in a command (the Notify of an
    // error that no reply could take): a controller whose decoder cannot
    // read that form refuses the whole message it is in, so it is always
    // sent in a message of its own. Set before it is first queued.
    uint32_t alone;
    int64_t firstSendTime;
    // The request's own copy of its controller's estimator, taken when it
    // first leaves: its resends and Pendings double this copy alone, so the
    // next request starts from the clean round trips.
    ZnRttEstimator backoff;
    ZnTextStream text;
    ZnMegacoTcbRequestFn requestCallback;
    ZnMegacoTcbReplyFn replyCallback;
    void* userData;
    // What the owner of a request sent here marked it with, handed back
    // through the block to its callback: the owner tells by it whether the
    // outcome belongs to what it is still waiting for.
    uint64_t ownerTag;
    // Threads other than the timer's that use the block with its lock let go
    // (a worker calling the owner, or answering a repeated request): the
    // block is not freed under them. A free that falls due meanwhile waits
    // (freeDue) until the last of them has let go.
    uint32_t keepers;
    uint32_t freeDue;
    ZnMegacoStack* stack;
    ZnMegacoEntity* remoteEntity;
    // The block holds a stack-made remote entity until it is freed.
    uint32_t holdsRemote;
    ZnMegacoEntity* localEntity;
};

#endif
