#include "megaco/common/transport/znmegacoentity.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/kernel/znlog.h"
#include "core/kernel/znthread.h"
#include "megaco/common/parser/znmegacoencoder.h"
#include "megaco/common/parser/znmegacomodelalloc.h"
#include "megaco/common/transport/znmegacoedge.h"
#include "megaco/common/transport/znmegacotransmgr.h"

namespace {

constexpr uint32_t kTableSize = 50;
constexpr uint32_t kRandomSeed = 423956;
constexpr uint32_t kSendBufferSize = 2048;
constexpr uint32_t kUdpLimit = 65000;
constexpr uint32_t kTcpLimit = 65531;

void logError(const char* text)
{
    if (ZnLog* log = znLogDefault(); log != nullptr) {
        znLogPrint(log, ZN_LOG_ERROR, text);
    }
}

// The entity's own copy of an mId, sharing no text with the caller's record:
// a string's count of its sharers is a plain word, and the entity is freed by
// whichever thread lets go of it last, while the caller may copy or free its
// record on its own thread.
void constructOwnAddress(ZnMegacoEntityAddress* own, const ZnMegacoEntityAddress* source, ZnAlloc* alloc)
{
    znMegacoModelStringConstructN(&own->address, source->address, znStringLength(source->address), alloc,
                                  "constructOwnAddress");
    znMegacoModelStringConstructN(&own->deviceIp, source->deviceIp, znStringLength(source->deviceIp), alloc,
                                  "constructOwnAddress");
    own->port = source->port;
    own->type = source->type;
}

void constructCommon(ZnMegacoEntity* e, const ZnMegacoEntityAddress* address, uint32_t option, uint32_t type,
                     uint32_t transportKind, uint32_t encoding, ZnMegacoStack* stack)
{
    znMutexConstruct(&e->mutex);
    constructOwnAddress(&e->address, address, stack->entityAlloc);
    e->type = type;
    e->transportKind = transportKind;
    e->encoding = encoding;
    e->stack = stack;
    e->option = option;
    e->deleting = 0;
    e->socket = nullptr;
    _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrConstruct(&e->tcbTable, kTableSize, znMegacoTransactionIdHash,
                                                       stack->entityAlloc, stack->entityAlloc);
}

uint16_t portFor(uint32_t encoding)
{
    return static_cast<uint16_t>(encoding == 0 ? ZN_MEGACO_TEXT_PORT : ZN_MEGACO_BINARY_PORT);
}

// Under the remote entity's mutex (or before it is published): the header
// from the reserve on, and the room it leaves.
void writeHeader(ZnMegacoEntity* remote)
{
    ZnTextStream* buffer = &remote->sendBuffer;
    znTextStreamSeek(buffer, ZN_MEGACO_MESSAGE_RESERVE);
    const ZnMegacoEntity* local = remote->localEntity;
    remote->headerMidVersion = local != nullptr ? local->midVersion.load() : 0;
    znMegacoEntityEncodeHeader(remote, buffer);
    remote->headerEnd = znTextStreamTell(buffer);
    const uint32_t limit = remote->transportKind == ZN_TRANSPORT_TCP ? kTcpLimit : kUdpLimit;
    remote->room = limit + 4 > remote->headerEnd ? limit + 4 - remote->headerEnd : 0;
}

// Under the remote entity's mutex: a message collected while the local
// entity's mId changed leaves with the new one, which the address it now
// leaves from carries.
void refreshHeaderLocked(ZnMegacoEntity* remote)
{
    const ZnMegacoEntity* local = remote->localEntity;
    if (local == nullptr || local->midVersion.load() == remote->headerMidVersion) {
        return;
    }
    ZnTextStream* buffer = &remote->sendBuffer;
    const std::string transactions(znTextStreamGetBuffer(buffer) + remote->headerEnd,
                                   znTextStreamTell(buffer) - remote->headerEnd);
    writeHeader(remote);
    znTextStreamWrite(buffer, transactions.data(), static_cast<uint32_t>(transactions.size()));
}

// Under the remote entity's mutex: whether the message collected is a
// request that goes alone. The controller may refuse that message as a
// whole, so it takes nothing else with it, acknowledgements included.
bool aloneLocked(ZnMegacoEntity* remote)
{
    return _ZnListZnVoidPtrSize(&remote->sendList) == 1 &&
           static_cast<ZnMegacoTcb*>(_ZnListZnVoidPtrFront(&remote->sendList))->alone;
}

// Under the remote entity's mutex: the collected message, its header and
// its acknowledgements completed, sent on socket. 1 sent.
int sendLocked(ZnMegacoEntity* remote, ZnSocket* socket)
{
    if (socket == nullptr) {
        return 0;
    }
    refreshHeaderLocked(remote);
    ZnTextStream* buffer = &remote->sendBuffer;
    const uint32_t mark = znTextStreamTell(buffer);
    bool acknowledging = false;
    if (!znMegacoResponseAckIsEmpty(&remote->responseAck) && !aloneLocked(remote)) {
        znMegacoResponseAckEncode(&remote->responseAck, buffer, remote->stack->compactEncoding);
        if (znTextStreamTell(buffer) > znMegacoEntityGetMaxMsgSize(remote)) {
            znTextStreamSeek(buffer, mark);
        } else {
            acknowledging = true;
        }
    }
    if (_ZnListZnVoidPtrSize(&remote->sendList) == 0 && znTextStreamTell(buffer) == mark) {
        // Acknowledgements alone that do not fit: a header alone is no
        // message, and they wait for the next one.
        return 0;
    }
    znTextStreamWriteNul(buffer);
    const int sent = znTextStreamGetState(buffer) == 0 &&
                     znMegacoStackSendMessage(remote->stack, buffer, socket, &remote->socketAddr, remote->transportKind);
    if (sent && acknowledging) {
        // Those of a message that did not leave go with the next one: the
        // controller takes an acknowledgement twice, but keeps a reply never
        // acknowledged until its own timer ends.
        znMegacoResponseAckClear(&remote->responseAck);
    }
    return sent;
}

// Under the entity's mutex: the collected message sent on the socket of the
// entity's transport. 1 sent.
int sendOnSocketLocked(ZnMegacoEntity* remote)
{
    ZnMegacoEntity* local = remote->localEntity;
    if (remote->transportKind == ZN_TRANSPORT_UDP) {
        if (local == nullptr) {
            return 0;
        }
        // The local socket, the mId the header names and the send are one
        // step under the mId lock, under which a move changes the socket and
        // the mId together (and after which it closes the old socket).
        ZnMutexLock midLock(&local->midMutex);
        return sendLocked(remote, local->socket);
    }
    if (remote->socket == nullptr && local != nullptr && local->type == ZN_MEGACOENTITYTYPE_MG) {
        remote->socket = znTransportConnectTcp(&remote->stack->transport, &remote->socketAddr, local);
    }
    return sendLocked(remote, remote->socket);
}

// Under the entity's mutex. With acknowledgements set, the acknowledgements
// waiting leave too, even when nothing else was collected: beside what was
// collected when they fit, else in a message of their own when they fit
// one; only when they fit none do they wait for the next message.
void flushLocked(ZnMegacoEntity* remote, bool acknowledgements = false)
{
    const bool collected = _ZnListZnVoidPtrSize(&remote->sendList) > 0;
    if (!collected && (!acknowledgements || znMegacoResponseAckIsEmpty(&remote->responseAck))) {
        return;
    }
    // Before the send: a reply may be read before the sender records it.
    for (auto* node = remote->sendList.first; node != &remote->sendList.end; node = node->next) {
        znMegacoTcbOnSending(static_cast<ZnMegacoTcb*>(node->element));
    }
    const int sent = sendOnSocketLocked(remote);
    while (_ZnListZnVoidPtrSize(&remote->sendList) > 0) {
        auto* tcb = static_cast<ZnMegacoTcb*>(_ZnListZnVoidPtrFront(&remote->sendList));
        _ZnListZnVoidPtrPopFront(&remote->sendList);
        if (sent) {
            znMegacoTcbOnSent(tcb);
        } else {
            znMegacoTcbOnSendFailed(tcb);
        }
    }
    znMegacoEntityResetSendBuffer(remote);
    if (acknowledgements && collected && sent && !znMegacoResponseAckIsEmpty(&remote->responseAck)) {
        // They did not fit beside what was collected. A message that failed
        // to leave would fail this one too: they then wait.
        sendOnSocketLocked(remote);
        znMegacoEntityResetSendBuffer(remote);
    }
}

void assertRemote(const ZnMegacoEntity* remote, const char* function)
{
    ZN_ASSERT_TEXT(!remote->isLocal, "!remote->isLocal", function);
}

void assertLocal(const ZnMegacoEntity* local, const char* function)
{
    ZN_ASSERT_TEXT(local->isLocal, "local->isLocal", function);
}

// Whether the entity is freed by its last holder.
bool heldByCount(const ZnMegacoEntity* remote)
{
    return remote->createdByStack || remote->ownerHeld;
}

// Backed off under loss, the estimator's waits may outgrow the time a
// request has in all, and a lost request would then be given up at its first
// timer without being sent again.
int64_t withinTotalTime(const ZnMegacoEntity* remote, int64_t timeout)
{
    return std::min(timeout, remote->stack->maxTotalRetransTime / ZN_MEGACO_SENDS_WITHIN_TOTAL);
}

} // namespace

uint32_t znMegacoEntityAddressHash(const ZnMegacoEntityAddress* address)
{
    uint32_t hash = 0;
    for (const char* p = znMegacoEntityAddressGetAddress(address); *p != '\0'; ++p) {
        hash ^= static_cast<unsigned char>(*p);
    }
    return hash;
}

uint32_t znMegacoTransactionIdHash(const ZnMegacoTransactionId* id)
{
    return *id;
}

ZnMegacoEntity* znMegacoEntityConstructLocal(ZnMegacoEntity* entity, const ZnMegacoEntityAddress* address,
                                             uint32_t option, uint32_t type, uint32_t transportKind,
                                             uint32_t encoding, ZnMegacoStack* stack)
{
    constructCommon(entity, address, option, type, transportKind, encoding, stack);
    entity->isLocal = 1;
    _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrConstruct(&entity->remoteTable, kTableSize,
                                                          znMegacoEntityAddressHash, stack->entityAlloc,
                                                          stack->entityAlloc);
    entity->nextTransactionId = ZN_MEGACO_FIRST_TRANSACTION_ID;
    entity->recvRequestCallback = nullptr;
    entity->recvRequestUserData = nullptr;
    entity->errorMsgCallback = nullptr;
    entity->errorMsgUserData = nullptr;
    entity->admitSenderCallback = nullptr;
    entity->admitSenderUserData = nullptr;
    znRandomConstruct(&entity->random, kRandomSeed);
    entity->stackRemotes = 0;
    entity->ownedRemotes = 0;
    znMutexConstruct(&entity->midMutex);
    entity->midVersion = 0;
    entity->localEntity = nullptr;
    ZnSocket* socket = nullptr;
    if (transportKind == ZN_TRANSPORT_UDP) {
        socket = znTransportOpenUdp(&stack->transport, portFor(encoding), entity,
                                    entity->address.deviceIp);
    } else if (transportKind == ZN_TRANSPORT_TCP && type == ZN_MEGACOENTITYTYPE_MGC) {
        socket = znTransportListenTcp(&stack->transport, portFor(encoding), entity);
    }
    if (socket != nullptr) {
        znMegacoEntitySetSocket(entity, socket);
    }
    return entity;
}

ZnMegacoEntity* znMegacoEntityConstructRemote(ZnMegacoEntity* entity, const ZnMegacoEntityAddress* mId,
                                              const ZnSocketAddr* socketAddr, uint32_t option,
                                              ZnMegacoEntity* local)
{
    assertLocal(local, "znMegacoEntityConstructRemote");
    const uint32_t type = local->type == ZN_MEGACOENTITYTYPE_MG ? ZN_MEGACOENTITYTYPE_MGC : ZN_MEGACOENTITYTYPE_MG;
    constructCommon(entity, mId, option, type, local->transportKind, local->encoding, local->stack);
    entity->isLocal = 0;
    entity->localEntity = local;
    znSocketAddrConstructCopy(&entity->socketAddr, socketAddr);
    _ZnListZnVoidPtrConstruct(&entity->sendList, &znDefaultAlloc);
    znTextStreamConstruct(&entity->sendBuffer, kSendBufferSize, local->stack->textAlloc);
    entity->headerEnd = 0;
    entity->headerMidVersion = 0;
    entity->room = 0;
    znMegacoResponseAckConstruct(&entity->responseAck);
    znTimerConstruct(&entity->sendTimer, 0, znMegacoEntityOnSendTimer, entity);
    znRttEstimatorConstruct(&entity->rtt, &local->random);
    entity->createdByStack = 0;
    entity->ownerHeld = 0;
    entity->holders = 0;
    entity->timerCalls = 0;
    // Built whole before it is published: a worker may find it in the table
    // and queue a reply on it the moment the lock is released.
    znMegacoEntityResetSendBuffer(entity);
    {
        ZnMutexLock lock(&local->mutex);
        ZnMegacoEntity* value = entity;
        _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrInsertUnique(&local->remoteTable, &entity->address, &value);
    }
    return entity;
}

ZnSocketAddr* znMegacoEntityConstructMgcSocketAddr(ZnMegacoEntity* local, const ZnMegacoEntityAddress* mId,
                                                   ZnSocketAddr* out)
{
    ZN_ASSERT_TEXT(local->type == ZN_MEGACOENTITYTYPE_MG, "local->type == ZN_MEGACOENTITYTYPE_MG",
                   "znMegacoEntityConstructMgcSocketAddr");
    const char* text = nullptr;
    switch (znMegacoEntityAddressGetType(mId)) {
    case ZN_MEGACOENTITYADDRESSTYPE_IP:
    case ZN_MEGACOENTITYADDRESSTYPE_DOMAIN:
        text = znMegacoEntityAddressGetAddress(mId);
        break;
    case ZN_MEGACOENTITYADDRESSTYPE_DEVICE:
        text = znMegacoEntityAddressGetDeviceIp(mId);
        break;
    default:
        logError("MTP addresses not supported");
        return nullptr;
    }
    return znSocketAddrConstructInetByName(out, text, portFor(local->encoding));
}

ZnMegacoEntity* znMegacoEntityConstructMgc(ZnMegacoEntity* entity, const ZnMegacoEntityAddress* mId, uint32_t option,
                                           ZnMegacoEntity* local)
{
    ZnSocketAddr address;
    if (znMegacoEntityConstructMgcSocketAddr(local, mId, &address) == nullptr) {
        return nullptr;
    }
    return znMegacoEntityConstructRemote(entity, mId, &address, option, local);
}

ZnMegacoEntity* znMegacoEntityNewMgc(const ZnMegacoEntityAddress* mId, uint32_t option, ZnMegacoEntity* local)
{
    ZnSocketAddr address;
    if (znMegacoEntityConstructMgcSocketAddr(local, mId, &address) == nullptr) {
        return nullptr;
    }
    auto* made = static_cast<ZnMegacoEntity*>(znAllocAllocate(local->stack->entityAlloc, sizeof(ZnMegacoEntity)));
    if (made == nullptr) {
        return nullptr;
    }
    // Held from before it is published: a worker may find it in the table
    // and hold it at once.
    ZnMutexLock lock(&local->mutex);
    znMegacoEntityConstructRemote(made, mId, &address, option, local);
    made->ownerHeld = 1;
    made->holders = 1;
    ++local->ownedRemotes;
    return made;
}

namespace {

// Takes the entity out of everything that reaches it: its connection, the
// local entity's tables and its own transactions, which end now. Its memory
// stays.
void detach(ZnMegacoEntity* entity)
{
    ZnMegacoStack* stack = entity->stack;
    if (!entity->isLocal && entity->localEntity != nullptr) {
        // Under the lock a block joins a remote's table under (after its
        // check of this mark): none joins once the table below is swept.
        ZnMutexLock lock(&entity->localEntity->mutex);
        entity->deleting = 1;
    } else {
        entity->deleting = 1;
    }
    ZnSocketEngineRecord* record = nullptr;
    ZnSocket* socket = entity->socket;
    if (socket != nullptr) {
        record = znTransportUnregisterSocket(&stack->transport, socket);
    }
    if (!entity->isLocal) {
        znMegacoEntitySendNow(entity);
    }
    {
        // Out of the table too: the blocks are freed by their timers while
        // the entity's memory may live on.
        ZnMutexLock lock(&entity->mutex);
        auto* table = &entity->tcbTable;
        auto it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrBegin(table);
        while (it.node != nullptr) {
            znMegacoTcbMarkForDestruct(it.node->value, ZNTRANSACTIONSTATUS_ENTITY_DESTROYED);
            it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrErase(it);
        }
    }
    ZnMegacoEntity* local = entity->localEntity;
    if (!entity->isLocal && local != nullptr) {
        ZnMutexLock lock(&local->mutex);
        auto* table = &local->tcbTable;
        auto it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrBegin(table);
        while (it.node != nullptr) {
            if (it.node->value->remoteEntity == entity) {
                znMegacoTcbMarkForDestruct(it.node->value, ZNTRANSACTIONSTATUS_ENTITY_DESTROYED);
                it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrErase(it);
            } else {
                it = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrNext(it);
            }
        }
    }
    if (record != nullptr) {
        znTransportCloseConnection(&stack->transport, record);
    }
    {
        // The socket word goes with its connection: nothing may send on it
        // any more, not even the flush of a remote entity destroyed below
        // (which reads a local entity's socket under its mId lock).
        ZnMutexLock lock(&entity->mutex);
        if (entity->isLocal) {
            ZnMutexLock midLock(&entity->midMutex);
            entity->socket = nullptr;
        } else {
            entity->socket = nullptr;
        }
    }
    if (!entity->isLocal && local != nullptr) {
        ZnMutexLock lock(&local->mutex);
        auto* table = &local->remoteTable;
        for (auto it = _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrBegin(table); it.node != nullptr;
             it = _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrNext(it)) {
            if (it.node->value == entity) {
                _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrErase(it);
                break;
            }
        }
    }
}

void tearDown(ZnMegacoEntity* entity)
{
    pthread_mutex_destroy(&entity->mutex);
    znMegacoEntityAddressDestruct(&entity->address);
    _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrDestruct(&entity->tcbTable);
    if (entity->isLocal) {
        _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrDestruct(&entity->remoteTable);
        pthread_mutex_destroy(&entity->midMutex);
    } else {
        znTimerStop(&entity->sendTimer);
        _ZnListZnVoidPtrDestruct(&entity->sendList);
        znTextStreamDestruct(&entity->sendBuffer);
        znMegacoResponseAckDestruct(&entity->responseAck);
    }
}

// A controller on a TCP connection of its own lives as long as the
// connection, busy or not.
bool connected(ZnMegacoEntity* remote)
{
    ZnMutexLock lock(&remote->mutex);
    return remote->socket != nullptr;
}

// A stack-made entity leaves the local entity (whose mutex the caller
// holds) and loses the table's hold; its last holder frees it.
void retireLocked(ZnMegacoEntity* remote)
{
    if (remote->deleting) {
        return;
    }
    detach(remote);
    znMegacoEntityRelease(remote);
}

} // namespace

void znMegacoEntityDestruct(ZnMegacoEntity* entity)
{
    detach(entity);
    if (!entity->isLocal) {
        // Its blocks are let go, so no timer call counts itself in any more.
        while (entity->timerCalls.load() != 0) {
            znThreadSleep(1);
        }
    }
    if (entity->isLocal) {
        _ZnVectorZnVoidPtr remotes;
        _ZnVectorZnVoidPtrConstruct(&remotes, &znDefaultAlloc);
        {
            ZnMutexLock lock(&entity->mutex);
            auto* table = &entity->remoteTable;
            for (auto it = _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrBegin(table); it.node != nullptr;
                 it = _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrNext(it)) {
                znPtrVectorPushBack(&remotes, it.node->value);
            }
        }
        for (uint32_t i = 0; i < remotes.size; ++i) {
            auto* remote = static_cast<ZnMegacoEntity*>(remotes.data[i]);
            if (remote->createdByStack) {
                ZnMutexLock lock(&entity->mutex);
                retireLocked(remote);
            } else {
                ZnMutexLock lock(&entity->mutex);
                _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrRemove(&entity->remoteTable, &remote->address);
                remote->localEntity = nullptr;
            }
        }
        _ZnVectorZnVoidPtrDestruct(&remotes);
        // Retired entities still held (a message being read, a block or
        // a send timer about to let go) reach this entity when they go:
        // it waits for the last of them.
        for (;;) {
            {
                ZnMutexLock lock(&entity->mutex);
                if (entity->stackRemotes == 0 && entity->ownedRemotes == 0) {
                    break;
                }
            }
            znThreadSleep(1);
        }
    }
    tearDown(entity);
}

void znMegacoEntityFree(ZnMegacoEntity* remote)
{
    assertRemote(remote, "znMegacoEntityFree");
    detach(remote);
    znMegacoEntityRelease(remote);
}

ZnMegacoEntity* znMegacoEntityGetLocalEntity(ZnMegacoEntity* remote)
{
    assertRemote(remote, "znMegacoEntityGetLocalEntity");
    return remote->localEntity;
}

ZnMegacoEntity* znMegacoEntityFindRemote(ZnMegacoEntity* local, const ZnMegacoEntityAddress* address)
{
    assertLocal(local, "znMegacoEntityFindRemote");
    ZnMutexLock lock(&local->mutex);
    ZnMegacoEntity** found = _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrFind(&local->remoteTable, address);
    return found != nullptr ? *found : nullptr;
}

void znMegacoEntityRemoveRemote(ZnMegacoEntity* local, const ZnMegacoEntityAddress* address)
{
    assertLocal(local, "znMegacoEntityRemoveRemote");
    ZnMutexLock lock(&local->mutex);
    ZnMegacoEntity** found = _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrFind(&local->remoteTable, address);
    if (found == nullptr) {
        return;
    }
    ZnMegacoEntity* remote = *found;
    _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrRemove(&local->remoteTable, address);
    if (remote->createdByStack) {
        retireLocked(remote);
    }
}

ZnMegacoEntity* znMegacoEntityHoldRemoteFor(ZnMegacoEntity* local, const ZnMegacoEntityAddress* mId,
                                            const ZnSocketAddr* sender, uint32_t transportKind, uint32_t* held)
{
    assertLocal(local, "znMegacoEntityHoldRemoteFor");
    ZnMutexLock lock(&local->mutex);
    ZnMegacoEntity* remote = znMegacoEntityFindRemote(local, mId);
    if (remote != nullptr && transportKind == ZN_TRANSPORT_UDP && !znSocketAddrEqual(&remote->socketAddr, sender)) {
        // The same mId from another address is another peer: the entry of
        // the old address goes.
        znMegacoEntityRemoveRemote(local, &remote->address);
        remote = nullptr;
    }
    if (remote == nullptr) {
        if (local->stackRemotes >= ZN_MEGACO_STACK_REMOTE_LIMIT) {
            return nullptr;
        }
        ZnMegacoStack* stack = local->stack;
        auto* made = static_cast<ZnMegacoEntity*>(znAllocAllocate(stack->entityAlloc, sizeof(ZnMegacoEntity)));
        if (made == nullptr) {
            return nullptr;
        }
        remote = znMegacoEntityConstructRemote(made, mId, sender, 1, local);
        znMegacoEntitySetDeleteFlag(remote);
        if (local->stackRemotes == ZN_MEGACO_STACK_REMOTE_LIMIT) {
            logError("limit of controllers made from unknown mIds reached");
        }
    }
    *held = znMegacoEntityHold(remote);
    return remote;
}

uint32_t znMegacoEntityHold(ZnMegacoEntity* remote)
{
    assertRemote(remote, "znMegacoEntityHold");
    if (!heldByCount(remote)) {
        return 0;
    }
    ++remote->holders;
    return 1;
}

void znMegacoEntityRelease(ZnMegacoEntity* remote)
{
    assertRemote(remote, "znMegacoEntityRelease");
    if (!heldByCount(remote)) {
        return;
    }
    uint32_t left = 0;
    if (remote->createdByStack && !remote->deleting) {
        // Under the local entity's mutex, as every find and hold of a
        // tabled entity is: an idle entity cannot be taken up again while
        // it is retired.
        ZnMutexLock lock(&remote->localEntity->mutex);
        left = --remote->holders;
        if (left == 1 && !remote->deleting && !connected(remote)) {
            retireLocked(remote);
            return;
        }
    } else {
        left = --remote->holders;
    }
    if (left == 0) {
        // The local entity waits for this count before it goes, so it is
        // still there.
        ZnMegacoEntity* local = remote->localEntity;
        ZnAlloc* alloc = remote->stack->entityAlloc;
        const uint32_t byStack = remote->createdByStack;
        tearDown(remote);
        znAllocDeallocate(alloc, sizeof(ZnMegacoEntity), remote);
        ZnMutexLock lock(&local->mutex);
        if (byStack) {
            --local->stackRemotes;
        } else {
            --local->ownedRemotes;
        }
    }
}

void znMegacoEntityRegisterRecvRequestCB(ZnMegacoEntity* local, ZnMegacoRecvRequestFn callback, void* userData)
{
    assertLocal(local, "znMegacoEntityRegisterRecvRequestCB");
    ZnMutexLock lock(&local->mutex);
    local->recvRequestCallback = callback;
    local->recvRequestUserData = userData;
}

void znMegacoEntityRegisterRecvErrorMsgCB(ZnMegacoEntity* local, ZnMegacoRecvErrorMsgFn callback, void* userData)
{
    assertLocal(local, "znMegacoEntityRegisterRecvErrorMsgCB");
    ZnMutexLock lock(&local->mutex);
    local->errorMsgCallback = callback;
    local->errorMsgUserData = userData;
}

void znMegacoEntityRegisterAdmitSenderCB(ZnMegacoEntity* local, ZnMegacoAdmitSenderFn callback, void* userData)
{
    assertLocal(local, "znMegacoEntityRegisterAdmitSenderCB");
    ZnMutexLock lock(&local->mutex);
    local->admitSenderCallback = callback;
    local->admitSenderUserData = userData;
}

ZnSocketAddr* znMegacoEntityGetSocketAddr(ZnMegacoEntity* remote)
{
    assertRemote(remote, "znMegacoEntityGetSocketAddr");
    return &remote->socketAddr;
}

void znMegacoEntitySetSocketAddr(ZnMegacoEntity* remote, const ZnSocketAddr* address)
{
    assertRemote(remote, "znMegacoEntitySetSocketAddr");
    znSocketAddrCopy(&remote->socketAddr, address);
}

ZnSocket* znMegacoEntityGetSocket(ZnMegacoEntity* entity)
{
    return entity->socket;
}

void znMegacoEntitySetSocket(ZnMegacoEntity* entity, ZnSocket* socket)
{
    if (entity->socket != nullptr && entity->socket != socket) {
        znTransportCloseSocket(&entity->stack->transport, entity->socket);
    }
    entity->socket = socket;
    std::printf("[MG][INFO]: set mg socket to %d \n", socket != nullptr ? *socket : -1);
}

void znMegacoEntitySetDeleteFlag(ZnMegacoEntity* remote)
{
    assertRemote(remote, "znMegacoEntitySetDeleteFlag");
    if (remote->createdByStack) {
        return;
    }
    ZnMutexLock lock(&remote->localEntity->mutex);
    remote->createdByStack = 1;
    // The local entity's table is its first holder.
    remote->holders = 1;
    ++remote->localEntity->stackRemotes;
}

const ZnMegacoEntityAddress* znMegacoEntityGetAddress(const ZnMegacoEntity* entity)
{
    return &entity->address;
}

void znMegacoEntitySetLocalAddress(ZnMegacoEntity* local, const ZnMegacoEntityAddress* address)
{
    assertLocal(local, "znMegacoEntitySetLocalAddress");
    znMegacoEntityMoveLocal(local, local->socket, address);
}

void znMegacoEntityMoveLocal(ZnMegacoEntity* local, ZnSocket* socket, const ZnMegacoEntityAddress* address)
{
    assertLocal(local, "znMegacoEntityMoveLocal");
    ZnSocket* old = nullptr;
    ZnMegacoEntityAddress own;
    constructOwnAddress(&own, address, local->stack->entityAlloc);
    {
        ZnMutexLock lock(&local->midMutex);
        if (local->socket != socket) {
            old = local->socket;
            local->socket = socket;
        }
        std::swap(local->address, own);
        ++local->midVersion;
    }
    // The old mId, which no send reads any more.
    znMegacoEntityAddressDestruct(&own);
    // No send holds the old socket once the lock is let go. Closing waits
    // for the transport's workers, so it is never done under the lock.
    if (old != nullptr) {
        znTransportCloseSocket(&local->stack->transport, old);
    }
}

void znMegacoEntityEncodeHeader(const ZnMegacoEntity* entity, ZnTextStream* stream)
{
    const ZnMegacoEntity* sender = entity->isLocal ? entity : entity->localEntity;
    const uint32_t compact = entity->stack->compactEncoding;
    if (sender == nullptr) {
        znMegacoMessageHeaderEncode(&entity->address, 1, stream, compact);
        return;
    }
    ZnMutexLock lock(&sender->midMutex);
    znMegacoMessageHeaderEncode(&sender->address, 1, stream, compact);
}

uint32_t znMegacoEntityGetType(const ZnMegacoEntity* entity)
{
    return entity->type;
}

uint32_t znMegacoEntityGetTransportKind(const ZnMegacoEntity* entity)
{
    return entity->transportKind;
}

uint32_t znMegacoEntityGetEncoding(const ZnMegacoEntity* entity)
{
    return entity->encoding;
}

uint32_t znMegacoEntityGetNextTransactionId(ZnMegacoEntity* local)
{
    assertLocal(local, "znMegacoEntityGetNextTransactionId");
    ZnMutexLock lock(&local->mutex);
    if (local->nextTransactionId >= ZN_MEGACO_TRANSACTION_ID_LIMIT) {
        local->nextTransactionId = ZN_MEGACO_FIRST_TRANSACTION_ID;
    }
    return local->nextTransactionId++;
}

void znMegacoEntityTcbInsert(ZnMegacoEntity* entity, ZnMegacoTcb* tcb)
{
    ZnMutexLock lock(&entity->mutex);
    _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrInsert(&entity->tcbTable, &tcb->transactionId, &tcb);
}

void znMegacoEntityTcbRemove(ZnMegacoEntity* entity, ZnMegacoTransactionId id)
{
    ZnMutexLock lock(&entity->mutex);
    _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrRemove(&entity->tcbTable, &id);
}

ZnMegacoTcb* znMegacoEntityTcbFind(ZnMegacoEntity* entity, ZnMegacoTransactionId id)
{
    ZnMutexLock lock(&entity->mutex);
    ZnMegacoTcb** found = _ZnHashZnMegacoTransactionIdZnMegacoTcbPtrFind(&entity->tcbTable, &id);
    return found != nullptr ? *found : nullptr;
}

void znMegacoEntitySendListInsert(ZnMegacoEntity* remote, ZnMegacoTcb* tcb)
{
    assertRemote(remote, "znMegacoEntitySendListInsert");
    if (remote->deleting) {
        znMegacoTcbOnSendFailed(tcb);
        return;
    }
    ZnMutexLock lock(&remote->mutex);
    if (znTextStreamGetState(&tcb->text) != 0) {
        // The encoder gave up (a name it cannot write, no memory): nothing
        // of it may reach the message.
        logError("transaction could not be encoded, not sent");
        znMegacoTcbOnNotEncoded(tcb);
        return;
    }
    const uint32_t n = znTextStreamTell(&tcb->text);
    if (n > remote->room) {
        logError("transaction too big to send");
        znMegacoTcbOnSendFailed(tcb);
        return;
    }
    // A block that goes alone (read here, under the entity's lock, on its
    // first send and every resend alike) leaves the moment it comes: what
    // was collected before it leaves first, the acknowledgements waiting
    // too (its own message takes none, and nothing may come after it), and
    // what comes after it within the window starts a message of its own.
    if (tcb->alone || znTextStreamTell(&remote->sendBuffer) + n > znMegacoEntityGetMaxMsgSize(remote)) {
        flushLocked(remote, tcb->alone);
    }
    _ZnListZnVoidPtrPushBack(&remote->sendList, tcb);
    znTextStreamWrite(&remote->sendBuffer, znTextStreamGetBuffer(&tcb->text), n);
    const uint32_t delay = remote->stack->bundlingDelayMs;
    if (delay == 0 || tcb->alone) {
        flushLocked(remote);
    } else if (_ZnListZnVoidPtrSize(&remote->sendList) == 1) {
        // Each coming call of the timer holds the entity; the block just
        // queued holds it too, so the count cannot fall to the end here.
        const uint32_t held = znMegacoEntityHold(remote);
        if (znTimerReset(&remote->sendTimer, delay) && held) {
            --remote->holders;
        }
    }
}

void znMegacoEntitySendNow(ZnMegacoEntity* remote)
{
    assertRemote(remote, "znMegacoEntitySendNow");
    ZnMutexLock lock(&remote->mutex);
    if (znTimerStop(&remote->sendTimer) && heldByCount(remote)) {
        // The stopped call's hold. The blocks still on the send list hold
        // the entity too, so this is never the last one, and letting go
        // here keeps the local entity's lock out of this one.
        --remote->holders;
    }
    flushLocked(remote);
}

void znMegacoEntityOnSendTimer(ZnTimer*, void* data)
{
    auto* remote = static_cast<ZnMegacoEntity*>(data);
    {
        ZnMutexLock lock(&remote->mutex);
        flushLocked(remote);
    }
    znMegacoEntityRelease(remote);
}

void znMegacoEntityResetSendBuffer(ZnMegacoEntity* remote)
{
    assertRemote(remote, "znMegacoEntityResetSendBuffer");
    ZnTextStream* buffer = &remote->sendBuffer;
    if (znTextStreamGetState(buffer) != 0) {
        // A failed buffer is dropped for good: start a fresh one.
        znTextStreamDestruct(buffer);
        znTextStreamConstruct(buffer, kSendBufferSize, remote->stack->textAlloc);
    }
    writeHeader(remote);
}

uint32_t znMegacoEntityGetMaxMsgSize(const ZnMegacoEntity* remote)
{
    return remote->stack->maxMessageSize + 4;
}

void znMegacoEntityAddResponseAck(ZnMegacoEntity* remote, ZnMegacoTransactionId id)
{
    assertRemote(remote, "znMegacoEntityAddResponseAck");
    ZnMutexLock lock(&remote->mutex);
    znMegacoResponseAckAddId(&remote->responseAck, id);
}

void znMegacoEntityUpdateRoundTripTime(ZnMegacoEntity* remote, int64_t sampleNs)
{
    assertRemote(remote, "znMegacoEntityUpdateRoundTripTime");
    ZnMutexLock lock(&remote->mutex);
    znRttEstimatorUpdate(&remote->rtt, sampleNs);
}

int64_t znMegacoEntityGetFirstRetransTimeout(ZnMegacoEntity* remote, ZnRttEstimator* backoff)
{
    assertRemote(remote, "znMegacoEntityGetFirstRetransTimeout");
    ZnMutexLock lock(&remote->mutex);
    const int64_t timeout = znRttEstimatorGetFirstTimeout(&remote->rtt, &remote->stack->retrans);
    *backoff = remote->rtt;
    return withinTotalTime(remote, timeout);
}

int64_t znMegacoEntityGetNextRetransTimeout(ZnMegacoEntity* remote, ZnRttEstimator* backoff)
{
    assertRemote(remote, "znMegacoEntityGetNextRetransTimeout");
    // No lock of the entity: the copy is the block's, under the block's lock,
    // and the local entity's generator it draws from may be shared by
    // threads that hold different controllers' locks. So a caller that holds
    // only the block may ask too.
    return withinTotalTime(remote, znRttEstimatorGetNextTimeout(backoff, &remote->stack->retrans));
}

void znMegacoEntityOnSocketClosed(ZnSocket* closed, void* data)
{
    auto* local = static_cast<ZnMegacoEntity*>(data);
    if (local == nullptr || !local->isLocal) {
        return;
    }
    ZnMutexLock lock(&local->mutex);
    std::vector<ZnMegacoEntity*> idle;
    for (auto it = _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrBegin(&local->remoteTable); it.node != nullptr;
         it = _ZnHashZnMegacoEntityAddressZnMegacoEntityPtrNext(it)) {
        ZnMegacoEntity* remote = it.node->value;
        ZnMutexLock remoteLock(&remote->mutex);
        if (remote->socket == closed) {
            remote->socket = nullptr;
            if (remote->createdByStack && remote->holders == 1) {
                idle.push_back(remote);
            }
        }
    }
    // Without its connection a stack-made entity nobody uses goes now.
    for (ZnMegacoEntity* remote : idle) {
        retireLocked(remote);
    }
}
