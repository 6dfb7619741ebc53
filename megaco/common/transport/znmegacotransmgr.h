#ifndef ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOTRANSMGR_H
#define ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOTRANSMGR_H

#include <cstdint>

#include "core/kernel/zntimer.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacotransaction.h"
#include "megaco/common/transport/znmegacotcb.h"

// The transaction manager: moves transaction control blocks through their
// states as messages arrive, leave or fail and as their timers fire, and
// tells the owner of each transaction what happened. Lock order: entity,
// then block. The block handed to the owner stays valid until the owner's
// call returns: only the block's own timer frees it, on the timer thread,
// and it waits for a call under way on another thread.

enum : uint32_t {
    ZN_MEGACO_TCB_NEW = 0,
    ZN_MEGACO_TCB_REPLY_QUEUED = 1,
    ZN_MEGACO_TCB_REPLY_SENT = 2,
    ZN_MEGACO_TCB_REQUEST_RECEIVED = 3,
    ZN_MEGACO_TCB_REQUEST_QUEUED = 4,
    ZN_MEGACO_TCB_AWAITING_REPLY = 5,
    ZN_MEGACO_TCB_TERMINATING = 6,
    ZN_MEGACO_TCB_REQUEST_SEND_FAILED = 7,
    ZN_MEGACO_TCB_REPLY_SEND_FAILED = 8,
    ZN_MEGACO_TCB_REQUEST_NOT_ENCODED = 9,
};

constexpr uint32_t ZN_MEGACO_TCB_TEXT_SIZE = 256;

ZnMegacoTcb* znMegacoTcbConstruct(ZnMegacoTcb* tcb, ZnMegacoStack* stack, ZnMegacoEntity* local,
                                  ZnMegacoEntity* remote, uint32_t originatedHere,
                                  const ZnMegacoTransaction* transaction);
// The block's memory goes back to the stack's TCB pool after this, and only
// then is the stack's live count lowered (znMegacoStackTcbDestroyed).
void znMegacoTcbDestruct(ZnMegacoTcb* tcb);
void znMegacoTcbStopCurrentTimer(ZnMegacoTcb* tcb);
void znMegacoTcbStopNStartTimer(ZnMegacoTcb* tcb, uint32_t ms);
// Calls the owner with the reason, detaches the block and lets its timer
// free it; the caller takes it out of its table.
void znMegacoTcbMarkForDestruct(ZnMegacoTcb* tcb, ZnMegacoTransactionStatus reason);

void znMegacoTransMgrRecvRequest(ZnMegacoEntity* remote, ZnMegacoTransaction* transaction);
void znMegacoTransMgrRecvReply(ZnMegacoEntity* remote, ZnMegacoTransactionReply* reply);
void znMegacoTransMgrRecvPending(ZnMegacoEntity* remote, ZnMegacoTransactionId id);
void znMegacoTransMgrRecvRespAck(ZnMegacoEntity* remote, ZnMegacoTransactionId id);

// Gives the transaction a fresh id and queues it to the controller. The block
// that tracks it, or NULL when none could be taken from the pool.
ZnMegacoTcb* znMegacoEntitySendRequest(ZnMegacoEntity* remote, ZnMegacoTransaction* transaction,
                                       ZnMegacoTcbRequestFn callback, void* userData);
// The same, the block marked with the owner's tag (ownerTag) from the start.
ZnMegacoTcb* znMegacoEntitySendRequestTagged(ZnMegacoEntity* remote, ZnMegacoTransaction* transaction,
                                             ZnMegacoTcbRequestFn callback, void* userData, uint64_t tag);
void znMegacoTcbSendReply(ZnMegacoTcb* tcb, const ZnMegacoTransactionReply* reply, ZnMegacoTcbReplyFn callback,
                          void* userData);
void znMegacoTcbSendPending(ZnMegacoTcb* tcb, ZnMegacoTcbReplyFn callback, void* userData);

// Just before the message that holds the block leaves: a first copy's send
// time, from which a reply quicker than the sender's own record of the send
// measures the round trip too.
void znMegacoTcbOnSending(ZnMegacoTcb* tcb);
void znMegacoTcbOnSent(ZnMegacoTcb* tcb);
void znMegacoTcbOnSendFailed(ZnMegacoTcb* tcb);
// The block's text could not be encoded: a request's owner learns it with
// its own reason, a reply fails as one that could not be sent.
void znMegacoTcbOnNotEncoded(ZnMegacoTcb* tcb);
void znTransMgrTimerProc(ZnTimer* timer, void* tcb);

#endif
