#ifndef ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOENTITY_H
#define ZN_MEGACO_COMMON_TRANSPORT_ZNMEGACOENTITY_H

#include <atomic>
#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/znsocket.h"
#include "core/kernel/znsocketaddr.h"
#include "core/kernel/zntimer.h"
#include "core/util/znhash.h"
#include "core/util/znidrange.h"
#include "core/util/znptrlist.h"
#include "core/util/znrandom.h"
#include "core/util/znrtt.h"
#include "core/util/zntextstream.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacotransaction.h"
#include "megaco/common/parser/znmegacovalues.h"
#include "megaco/common/transport/znmegacostack.h"
#include "megaco/common/transport/znmegacotcb.h"

// One end of H.248 communication. The local entity is the gateway: its
// socket, its controllers (remote entities) and the requests it sent. A
// remote entity is a controller: its address, the requests received from it
// and the send path that bundles transactions into one message.

struct ZnMegacoEntity;

enum : uint32_t {
    ZN_MEGACOENTITYTYPE_MG = 0,
    ZN_MEGACOENTITYTYPE_MGC = 1,
};

constexpr uint32_t ZN_MEGACO_TEXT_PORT = 2944;
constexpr uint32_t ZN_MEGACO_BINARY_PORT = 2945;
constexpr uint32_t ZN_MEGACO_FIRST_TRANSACTION_ID = 1;
constexpr uint32_t ZN_MEGACO_TRANSACTION_ID_LIMIT = 1000000;
// How many controllers the stack makes from unknown mIds at once: any sender
// can name a new one, so their number (and memory) is bounded.
constexpr uint32_t ZN_MEGACO_STACK_REMOTE_LIMIT = 32;
// A request's wait for its reply before it is sent again is at most the
// stack's maximum total retransmission time divided by this: a request goes
// out this many times at least before it is given up.
constexpr int64_t ZN_MEGACO_SENDS_WITHIN_TOTAL = 4;

uint32_t znMegacoEntityAddressHash(const ZnMegacoEntityAddress* address);
uint32_t znMegacoTransactionIdHash(const ZnMegacoTransactionId* id);

// Keys are copied with their own allocator and destructed on removal.
struct ZnMegacoEntityAddressKeyOps {
    static bool copyConstruct(ZnMegacoEntityAddress* slot, const ZnMegacoEntityAddress* source)
    {
        return znMegacoEntityAddressConstructCopy(slot, source, znStringGetAllocator(&source->address)) != nullptr;
    }
    static void destruct(ZnMegacoEntityAddress* key) { znMegacoEntityAddressDestruct(key); }
    static int equal(const ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* b)
    {
        return znMegacoEntityAddressEqual(a, b);
    }
};

typedef ZnMegacoEntity* ZnMegacoEntityPtr;
typedef ZnMegacoTcb* ZnMegacoTcbPtr;

ZN_HASH_DECLARE(ZnMegacoEntityAddressZnMegacoEntityPtr, ZnMegacoEntityAddress, ZnMegacoEntityPtr,
                ZnMegacoEntityAddressKeyOps)
ZN_HASH_DECLARE(ZnMegacoTransactionIdZnMegacoTcbPtr, ZnMegacoTransactionId, ZnMegacoTcbPtr,
                ZnHashPlainKeyOps<ZnMegacoTransactionId>)

// A request received from a controller, on a transport worker.
typedef void (*ZnMegacoRecvRequestFn)(ZnMegacoTcb* tcb, ZnMegacoTransaction* transaction, void* userData);
// A message from a controller that holds only an error.
typedef void (*ZnMegacoRecvErrorMsgFn)(ZnMegacoEntity* remote, ZnMegacoErrorDescriptor* error, void* userData);
// Whether a received message may enter the stack at all, asked before it is
// parsed or any entity is made for its sender: 0 drops it silently.
typedef int (*ZnMegacoAdmitSenderFn)(const ZnSocketAddr* sender, uint32_t transportKind, void* userData);

struct ZnMegacoEntity {
    ZnMutex mutex;
    ZnMegacoEntityAddress address;
    uint32_t type;
    uint32_t transportKind;
    uint32_t encoding;
    ZnMegacoStack* stack;
    uint32_t option;
    // Read by transport workers without the entity's lock.
    std::atomic<uint32_t> deleting;
    ZnSocket* socket;
    _ZnHashZnMegacoTransactionIdZnMegacoTcbPtr tcbTable;
    uint32_t isLocal;

    // Local entity only.
    _ZnHashZnMegacoEntityAddressZnMegacoEntityPtr remoteTable;
    uint32_t nextTransactionId;
    ZnMegacoRecvRequestFn recvRequestCallback;
    void* recvRequestUserData;
    ZnMegacoRecvErrorMsgFn errorMsgCallback;
    void* errorMsgUserData;
    ZnMegacoAdmitSenderFn admitSenderCallback;
    void* admitSenderUserData;
    ZnRandom random;
    // Remote entities the stack made and has not freed yet, under this
    // entity's mutex.
    uint32_t stackRemotes;
    // Controllers made by znMegacoEntityNewMgc and not freed yet, under this
    // entity's mutex: not counted against the stack's limit, but waited for
    // like the stack's own.
    uint32_t ownedRemotes;
    // Guards the address (the mId every message header carries) and, while
    // a message is sent from it, the socket, against the send paths that
    // read them; no lock of the stack is taken under it (the log's is, when
    // the message is logged).
    mutable ZnMutex midMutex;
    // Counts the changes of the address, so a collected message can tell
    // that its header names an older one.
    std::atomic<uint32_t> midVersion;

    // Remote entity only.
    ZnMegacoEntity* localEntity;
    ZnSocketAddr socketAddr;
    _ZnListZnVoidPtr sendList;
    ZnTextStream sendBuffer;
    uint32_t headerEnd;         // where the transactions begin in the send buffer
    uint32_t headerMidVersion;  // the local entity's midVersion the header was written with
    uint32_t room;
    ZnMegacoResponseAck responseAck;
    ZnTimer sendTimer;
    ZnRttEstimator rtt;
    uint32_t createdByStack;
    // Made by znMegacoEntityNewMgc: held as one the stack made, its owner's
    // hold in place of the table's, and never retired while its owner holds
    // it.
    uint32_t ownerHeld;
    // Holders of an entity the stack made: its place in the local entity's
    // table (or its owner), each message being handled for it, each
    // transaction block and each pending call of the send timer. The last
    // one frees it.
    std::atomic<uint32_t> holders;
    // Built by its user: calls of its blocks' timers on their way to it, each
    // counted under its block's lock while the block was still its own.
    // Destroying it waits for them, since its user may free it then.
    std::atomic<uint32_t> timerCalls;
};

ZnMegacoEntity* znMegacoEntityConstructLocal(ZnMegacoEntity* entity, const ZnMegacoEntityAddress* address,
                                             uint32_t option, uint32_t type, uint32_t transportKind,
                                             uint32_t encoding, ZnMegacoStack* stack);
// Joins the local entity's table under its mId.
ZnMegacoEntity* znMegacoEntityConstructRemote(ZnMegacoEntity* entity, const ZnMegacoEntityAddress* mId,
                                              const ZnSocketAddr* socketAddr, uint32_t option,
                                              ZnMegacoEntity* local);
// A controller whose socket address comes from its mId: NULL when it cannot
// be resolved.
ZnMegacoEntity* znMegacoEntityConstructMgc(ZnMegacoEntity* entity, const ZnMegacoEntityAddress* mId, uint32_t option,
                                           ZnMegacoEntity* local);
// A controller as znMegacoEntityConstructMgc builds it, in memory of the
// stack's, held by its owner; NULL when it cannot be resolved or no memory
// was left. The owner lets go of it with znMegacoEntityFree before its local
// entity goes.
ZnMegacoEntity* znMegacoEntityNewMgc(const ZnMegacoEntityAddress* mId, uint32_t option, ZnMegacoEntity* local);
// Takes a controller made by znMegacoEntityNewMgc out of use as
// znMegacoEntityDestruct does, and lets go of its owner's hold: a call on its
// way to it (its send timer's, a transaction block's) still finds it whole,
// and the last one frees it.
void znMegacoEntityFree(ZnMegacoEntity* remote);
ZnSocketAddr* znMegacoEntityConstructMgcSocketAddr(ZnMegacoEntity* local, const ZnMegacoEntityAddress* mId,
                                                   ZnSocketAddr* out);
void znMegacoEntityDestruct(ZnMegacoEntity* entity);

ZnMegacoEntity* znMegacoEntityGetLocalEntity(ZnMegacoEntity* remote);
ZnMegacoEntity* znMegacoEntityFindRemote(ZnMegacoEntity* local, const ZnMegacoEntityAddress* address);
// An entity the stack made leaves the table at once and is freed when its
// last holder lets it go; one the user made only leaves the table.
void znMegacoEntityRemoveRemote(ZnMegacoEntity* local, const ZnMegacoEntityAddress* address);
// The remote entity a message from sender with this mId belongs to: the
// known one, or one the stack makes (replacing a stack-made entry of another
// UDP address). *held is 1 when a hold was taken for the caller (an entity
// the stack made), 0 for one its user made. NULL when the stack holds its
// limit of entities it made, or no memory was left.
ZnMegacoEntity* znMegacoEntityHoldRemoteFor(ZnMegacoEntity* local, const ZnMegacoEntityAddress* mId,
                                            const ZnSocketAddr* sender, uint32_t transportKind, uint32_t* held);
// 1 when a hold was taken (the entity was made by the stack or by
// znMegacoEntityNewMgc); an entity the user built is kept alive by its user
// and gets none.
uint32_t znMegacoEntityHold(ZnMegacoEntity* remote);
// Lets go of a hold taken by znMegacoEntityHold. Once only the table holds a
// stack-made entity it is idle and retired; the last holder frees it.
void znMegacoEntityRelease(ZnMegacoEntity* remote);
void znMegacoEntityRegisterRecvRequestCB(ZnMegacoEntity* local, ZnMegacoRecvRequestFn callback, void* userData);
void znMegacoEntityRegisterRecvErrorMsgCB(ZnMegacoEntity* local, ZnMegacoRecvErrorMsgFn callback, void* userData);
// NULL admits every sender.
void znMegacoEntityRegisterAdmitSenderCB(ZnMegacoEntity* local, ZnMegacoAdmitSenderFn callback, void* userData);
ZnSocketAddr* znMegacoEntityGetSocketAddr(ZnMegacoEntity* remote);
void znMegacoEntitySetSocketAddr(ZnMegacoEntity* remote, const ZnSocketAddr* address);
ZnSocket* znMegacoEntityGetSocket(ZnMegacoEntity* entity);
void znMegacoEntitySetSocket(ZnMegacoEntity* entity, ZnSocket* socket);
// The entity was made by the stack and goes with its local entity.
void znMegacoEntitySetDeleteFlag(ZnMegacoEntity* remote);
const ZnMegacoEntityAddress* znMegacoEntityGetAddress(const ZnMegacoEntity* entity);
// The gateway's mId changes (its address moved, or its name): every message
// that leaves from now on names the new one, a message already collected
// included. Only the entity's owner writes the address, so it may read it
// through znMegacoEntityGetAddress without a lock.
void znMegacoEntitySetLocalAddress(ZnMegacoEntity* local, const ZnMegacoEntityAddress* address);
// The gateway's address moved: the socket its messages leave from and the
// mId they name change in one step, so no message leaves from the new socket
// naming the old mId, or the reverse; the old socket (when another) is
// closed once no send can use it. Only the entity's owner moves it.
void znMegacoEntityMoveLocal(ZnMegacoEntity* local, ZnSocket* socket, const ZnMegacoEntityAddress* address);
// The header of a message the entity sends: a remote entity's messages name
// its local entity (itself once that is gone).
void znMegacoEntityEncodeHeader(const ZnMegacoEntity* entity, ZnTextStream* stream);
uint32_t znMegacoEntityGetType(const ZnMegacoEntity* entity);
uint32_t znMegacoEntityGetTransportKind(const ZnMegacoEntity* entity);
uint32_t znMegacoEntityGetEncoding(const ZnMegacoEntity* entity);
// 1 to 999999, then 1 again.
uint32_t znMegacoEntityGetNextTransactionId(ZnMegacoEntity* local);

void znMegacoEntityTcbInsert(ZnMegacoEntity* entity, ZnMegacoTcb* tcb);
void znMegacoEntityTcbRemove(ZnMegacoEntity* entity, ZnMegacoTransactionId id);
ZnMegacoTcb* znMegacoEntityTcbFind(ZnMegacoEntity* entity, ZnMegacoTransactionId id);

void znMegacoEntitySendListInsert(ZnMegacoEntity* remote, ZnMegacoTcb* tcb);
void znMegacoEntitySendNow(ZnMegacoEntity* remote);
void znMegacoEntityOnSendTimer(ZnTimer* timer, void* remote);
void znMegacoEntityResetSendBuffer(ZnMegacoEntity* remote);
uint32_t znMegacoEntityGetMaxMsgSize(const ZnMegacoEntity* remote);

void znMegacoEntityAddResponseAck(ZnMegacoEntity* remote, ZnMegacoTransactionId id);
void znMegacoEntityUpdateRoundTripTime(ZnMegacoEntity* remote, int64_t sampleNs);
// A request's waits before it is sent again, each at most the total
// retransmission time divided by ZN_MEGACO_SENDS_WITHIN_TOTAL. The first
// comes from the entity's estimate of clean round trips, which backoff
// receives; each further one backs off that copy alone, so one request's
// losses and Pendings never lengthen the next request's waits.
int64_t znMegacoEntityGetFirstRetransTimeout(ZnMegacoEntity* remote, ZnRttEstimator* backoff);
int64_t znMegacoEntityGetNextRetransTimeout(ZnMegacoEntity* remote, ZnRttEstimator* backoff);

// The transport's close callback: remote entities lose that connection.
void znMegacoEntityOnSocketClosed(ZnSocket* closed, void* local);

#endif
