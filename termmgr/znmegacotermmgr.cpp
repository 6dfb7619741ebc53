/*
 * Builds and tears down the termination manager: its event queue and thread, mutexes, timers,
 * controller address list, registration fields, and two id-0 contexts (the null context, holding
 * ROOT, and the ephemeral holder). Other contexts live in a hash table keyed by id. They get
 * wrapping ids that skip ids still in use, up to an MDM context limit. Name lookups go through the
 * contexts in the table, then the null context, then the ephemeral holder. Destruction unhooks the
 * callbacks, stops the timers and drains the timer thread, ends the event thread, and frees the
 * contexts before the mutexes go.
 */
#include "termmgr/znmegacotermmgr.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacoterm.h"

// The manager's life cycle, its context table and its termination lookups.

namespace {

// A context id is used directly as its own hash.
uint32_t identityHash(const uint32_t* id)
{
    return *id;
}

// Runs the event queue loop on the manager's thread; the destructor ends it by pushing a null
// entry and joining.
void eventThreadEntry(ZnThread*, void* manager)
{
    znMegacoTermProcessEventQueue(manager);
}

// The null context and the ephemeral holder both use id 0 and stay out of the context table, so
// lookups by id never return them and the destructor frees them separately.
ZnMegacoContext* newNullContext(ZnMegacoTermMgr* manager)
{
    auto* context = static_cast<ZnMegacoContext*>(znAllocAllocate(manager->allocator, sizeof(ZnMegacoContext)));
    return znMegacoContextConstruct(context, 0, manager, manager->allocator);
}

// The context is freed with the same size it was allocated with, after its destructor has run.
void freeContext(ZnMegacoTermMgr* manager, ZnMegacoContext* context)
{
    znMegacoContextDestruct(context);
    znAllocDeallocate(manager->allocator, sizeof(ZnMegacoContext), context);
}

// Waits until the timer thread has finished every callback it had taken
// before this call: a callback of a stopped timer may still be on its way.
void drainTimerThread()
{
    // Mark lives on this stack frame. The wait below keeps the frame alive until the callback has
    // set done under the mutex.
    struct Mark {
        std::mutex mutex;
        std::condition_variable fired;
        bool done = false;
    } mark;
    ZnTimer timer;
    znTimerConstruct(&timer, 0,
                     [](ZnTimer*, void* data) {
                         auto* m = static_cast<Mark*>(data);
                         std::lock_guard<std::mutex> lock(m->mutex);
                         m->done = true;
                         m->fired.notify_all();
                     },
                     &mark);
    // If the timer cannot start, no callback will come, so the function returns without waiting.
    if (!znTimerStart(&timer)) {
        return;
    }
    std::unique_lock<std::mutex> lock(mark.mutex);
    // The predicate covers a callback that fires before the wait begins, and spurious wakeups.
    mark.fired.wait(lock, [&] { return mark.done; });
}

struct TermByName {
    const char* name;
    ZnMegacoTerm* found;
};

// Visitor for a context walk: it records the first termination whose name equals the searched one
// and returns 1, and returns 0 otherwise.
int matchName(ZnMdmTerm* mdmTerm, void* datum)
{
    auto* search = static_cast<TermByName*>(datum);
    ZnMegacoTerm* term = znMegacoTermFromMdm(mdmTerm);
    if (znMegacoTermNameEquals(term, search->name)) {
        search->found = term;
        return 1;
    }
    return 0;
}

ZnMegacoTerm* findIn(ZnMegacoContext* context, const char* id)
{
    TermByName search{id, nullptr};
    znMegacoContextForEachTerm(context, matchName, &search);
    return search.found;
}

// A snapshot of the table's keys, so that callers can remove entries or look contexts up again
// while they loop over the ids.
std::vector<uint32_t> contextIds(ZnMegacoTermMgr* manager)
{
    std::vector<uint32_t> ids;
    auto* table = &manager->contextTable;
    for (auto it = _ZnHashZnUint32ZnMegacoContextPtrBegin(table); it.node != nullptr;
         it = _ZnHashZnUint32ZnMegacoContextPtrNext(it)) {
        ids.push_back(it.node->key);
    }
    return ids;
}

} // namespace

ZnMegacoTermMgr* znMegacoTermMgrConstruct(ZnMegacoTermMgr* manager, ZnMegacoEntity* localEntity, ZnAlloc* allocator)
{
    manager->localEntity = localEntity;
    manager->allocator = allocator;
    // ownAlloc is a copy of the caller's allocator. The address list, addresses and descriptors
    // below are built on this copy, not on the caller's object.
    manager->ownAlloc = *allocator;
    // A queue failure returns before any other member is built, so nothing else needs tearing
    // down.
    if (znQueueConstruct(&manager->eventQueue, ZN_MEGACO_EVENT_QUEUE_SIZE) == nullptr) {
        return nullptr;
    }
    znMutexConstruct(&manager->mutex);
    znMutexConstruct(&manager->startMutex);
    _ZnHashZnUint32ZnMegacoContextPtrConstruct(&manager->contextTable, ZN_MEGACO_CONTEXT_BUCKETS, identityHash,
                                               allocator, allocator);
    manager->mdmTermMgr = nullptr;
    manager->nullContext = newNullContext(manager);
    manager->ephemeralHolder = newNullContext(manager);
    // ROOT is created in the null context and flagged as being in it, like every termination
    // returned to null.
    manager->root = znMegacoContextCreateTerm(manager->nullContext, "ROOT");
    manager->root->inNullContext = 1;
    manager->lastContextId = 0;
    _ZnListZnMegacoEntityAddressConstruct(&manager->mgcList, &manager->ownAlloc);
    // A position at the list's end means there is no current controller address until the first
    // one is added.
    manager->mgcPosition = _ZnListZnMegacoEntityAddressEnd(&manager->mgcList);
    znMegacoEntityAddressConstructA(&manager->lastRegisteredMgc, "", "", 0, &manager->ownAlloc);
    manager->mgcEntity = nullptr;
    znMutexConstruct(&manager->mgcMutex);
    manager->registerState = ZN_MEGACO_REG_UNREGISTERED;
    znMegacoServiceChangeDescriptorConstructA(&manager->registerDescriptor, &manager->ownAlloc);
    manager->startPending = 0;
    znTimerConstruct(&manager->startTimer, 1, processStartMdmTimeout, manager);
    znMegacoServiceChangeDescriptorConstructA(&manager->startDescriptor, &manager->ownAlloc);
    znTimerConstruct(&manager->heartbeatTimer, 1000, znMegacoTermMgrstartSendHeart, manager);
    manager->walkRetryArmed = 0;
    znTimerConstruct(&manager->walkRetryTimer, 1000, znMegacoTermMgrWalkTimerExpired, manager);
    manager->handOffPending = 0;
    znMegacoEntityAddressConstructA(&manager->handOffMgc, "", "", 0, &manager->ownAlloc);
    manager->subtractAllPending = 0;
    manager->registration = 0;
    manager->entityRegistration = 0;
    manager->stopping = 0;
    manager->restartPauseMs = 0;
    manager->restartRefusedAtMs = 0;
    manager->restartArmed = 0;
    manager->restartRegistration = 0;
    znTimerConstruct(&manager->restartTimer, 1000, znMegacoTermMgrRestartTimerExpired, manager);
    manager->restartRefusedTerm[0] = '\0';
    manager->controllerIpv4 = 0;
    manager->refusedMessages = 0;
    znMegacoSenderNotesConstruct(&manager->refusedSenders);
    // The request and sender callbacks are registered after every field is set, so a request that
    // arrives now finds a complete manager.
    znMegacoEntityRegisterRecvRequestCB(localEntity, znMegacoTermMgrOnRequest, manager);
    znMegacoEntityRegisterAdmitSenderCB(localEntity, znMegacoTermMgrAdmitSender, manager);
    znThreadConstruct(&manager->eventThread, "Megaco Event Thread", localEntity->stack->threadPriority,
                      ZN_MEGACO_EVENT_THREAD_STACK, eventThreadEntry, manager);
    // The event thread starts last, once the queue it reads from exists.
    znThreadStart(&manager->eventThread);
    return manager;
}

void znMegacoTermMgrDestruct(ZnMegacoTermMgr* manager)
{
    // Removing the callbacks first stops new requests and sender checks from reaching a manager
    // that is being torn down.
    znMegacoEntityRegisterRecvRequestCB(manager->localEntity, nullptr, nullptr);
    znMegacoEntityRegisterAdmitSenderCB(manager->localEntity, nullptr, nullptr);
    {
        ZnMutexLock lock(&manager->mutex);
        manager->stopping = 1;
        manager->handOffPending = 0;
        manager->registerState = ZN_MEGACO_REG_UNREGISTERED;
        {
            // The start check reads it under the start mutex.
            ZnMutexLock startLock(&manager->startMutex);
            manager->startPending = 0;
        }
        znTimerStop(&manager->startTimer);
        znTimerStop(&manager->heartbeatTimer);
        znTimerStop(&manager->walkRetryTimer);
        znTimerStop(&manager->restartTimer);
    }
    // A stopped timer's callback may still be running. After this drain, every callback the timer
    // thread took before the stops has returned.
    drainTimerThread();
    // The event thread ends before the terminations go, so it never waits
    // for the manager here; entries still queued behind its end mark are
    // taken off, which their terminations' destructors wait for.
    znQueuePush(&manager->eventQueue, nullptr);
    znThreadJoin(&manager->eventThread);
    znThreadDestruct(&manager->eventThread);
    znQueueStop(&manager->eventQueue);
    void* item = nullptr;
    // The queue is stopped and emptied: each termination still queued has its queued flag cleared
    // under its eventMutex, and null entries are skipped.
    while (znQueuePop(&manager->eventQueue, &item) != -2) {
        if (auto* term = static_cast<ZnMegacoTerm*>(item); term != nullptr) {
            ZnMutexLock lock(&term->eventMutex);
            term->queued = 0;
        }
    }
    // A raw lock instead of ZnMutexLock, so the unlock below can come before the second drain and
    // the mutex destruction.
    pthread_mutex_lock(&manager->mutex);
    znMegacoTermMgrUnregisterAll(manager, nullptr);
    // Each context is taken out of the table before it is freed, and the loop walks the snapshot,
    // not the table.
    for (uint32_t id : contextIds(manager)) {
        ZnMegacoContext** found = _ZnHashZnUint32ZnMegacoContextPtrFind(&manager->contextTable, &id);
        ZnMegacoContext* context = *found;
        _ZnHashZnUint32ZnMegacoContextPtrRemove(&manager->contextTable, &id);
        freeContext(manager, context);
    }
    _ZnHashZnUint32ZnMegacoContextPtrDestruct(&manager->contextTable);
    ZnMegacoTerm* root = manager->root;
    // ROOT leaves the null context's graph and is freed before the null context. The holder and
    // the null context are the last contexts to go.
    znMegacoTopologyRemoveTerm(&manager->nullContext->graph, root, nullptr);
    znMegacoTermDestruct(root);
    znAllocDeallocate(manager->allocator, sizeof(ZnMegacoTerm), root);
    manager->root = nullptr;
    freeContext(manager, manager->ephemeralHolder);
    freeContext(manager, manager->nullContext);
    _ZnListZnMegacoEntityAddressDestruct(&manager->mgcList);
    znMegacoEntityAddressDestruct(&manager->lastRegisteredMgc);
    znMegacoEntityAddressDestruct(&manager->handOffMgc);
    znMegacoServiceChangeDescriptorDestruct(&manager->registerDescriptor);
    znMegacoServiceChangeDescriptorDestruct(&manager->startDescriptor);
    znMegacoTermMgrDestructMgcEntity(manager);
    // The event queue is destroyed only after it has been stopped and emptied above.
    znQueueDestruct(&manager->eventQueue);
    znMegacoSenderNotesDestruct(&manager->refusedSenders);
    pthread_mutex_unlock(&manager->mutex);
    // A request's time-out taken on the timer thread before its entity went
    // may be waiting for the mutex: it finds the registration moved on and
    // returns, and the mutexes it takes go only once it has.
    drainTimerThread();
    // The mutexes are destroyed in the reverse of their construction order, after no callback can
    // still take them.
    pthread_mutex_destroy(&manager->mgcMutex);
    pthread_mutex_destroy(&manager->startMutex);
    pthread_mutex_destroy(&manager->mutex);
}

void znMegacoTermMgrAddMgcAddress(ZnMegacoTermMgr* manager, const ZnMegacoEntityAddress* mId)
{
    ZnMutexLock lock(&manager->mutex);
    // Only the first address moves the position from the end onto it. Later additions leave the
    // current position where it is.
    const bool wasEmpty = _ZnListZnMegacoEntityAddressSize(&manager->mgcList) == 0;
    _ZnListZnMegacoEntityAddressPushBack(&manager->mgcList, mId);
    if (wasEmpty) {
        manager->mgcPosition = _ZnListZnMegacoEntityAddressBegin(&manager->mgcList);
    }
}

void znMegacoTermMgrClearMgcAddresses(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    _ZnListZnMegacoEntityAddressClear(&manager->mgcList);
    // The position goes back to the end, as the cleared list has no element for it to point at.
    manager->mgcPosition = _ZnListZnMegacoEntityAddressEnd(&manager->mgcList);
}

uint32_t znMegacoTermMgrNextContextId(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    // Example: when lastContextId is at ZN_MEGACO_LAST_CONTEXT_ID the next id is 1, and from the
    // initial 0 the first id is 1, so id 0 is never handed out.
    manager->lastContextId = manager->lastContextId >= ZN_MEGACO_LAST_CONTEXT_ID ? 1 : manager->lastContextId + 1;
    return manager->lastContextId;
}

ZnMegacoContext* znMegacoTermMgrCreateContext(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    // With no MDM manager attached, the only limit is UINT32_MAX contexts.
    const uint32_t limit =
        manager->mdmTermMgr != nullptr ? znMdmTermMgrGetMaxNumberOfContexts(manager->mdmTermMgr) : UINT32_MAX;
    // The limit is checked before an id is taken, so a full table uses up no id.
    if (manager->contextTable.count >= limit) {
        return nullptr;
    }
    // NextContextId locks manager->mutex again while this call holds it, so that mutex must let
    // the same thread take it twice, as in FindTerm.
    uint32_t id = znMegacoTermMgrNextContextId(manager);
    // After the ids wrapped, an id still in use is skipped.
    while (_ZnHashZnUint32ZnMegacoContextPtrFind(&manager->contextTable, &id) != nullptr) {
        id = znMegacoTermMgrNextContextId(manager);
    }
    auto* context = static_cast<ZnMegacoContext*>(znAllocAllocate(manager->allocator, sizeof(ZnMegacoContext)));
    // A failed allocation returns nullptr after the id counter has already advanced.
    if (context == nullptr) {
        return nullptr;
    }
    znMegacoContextConstruct(context, id, manager, manager->allocator);
    ZnMegacoContext* value = context;
    _ZnHashZnUint32ZnMegacoContextPtrInsertUnique(&manager->contextTable, &id, &value);
    if (manager->mdmTermMgr != nullptr) {
        // The MDM manager hears of the context only once it is in the table, under the manager
        // mutex.
        znMdmTermMgrContextCreated(manager->mdmTermMgr, context, manager->mdmTermMgr);
    }
    return context;
}

void znMegacoTermMgrDeleteContext(ZnMegacoTermMgr* manager, ZnMegacoContext* context)
{
    ZnMutexLock lock(&manager->mutex);
    uint32_t id = context->id;
    // The context is out of the table before the MDM manager is told and it is freed, so the
    // caller must not use the pointer afterwards.
    _ZnHashZnUint32ZnMegacoContextPtrRemove(&manager->contextTable, &id);
    if (manager->mdmTermMgr != nullptr) {
        znMdmTermMgrContextDeleted(manager->mdmTermMgr, context);
    }
    freeContext(manager, context);
}

ZnMegacoContext* znMegacoTermMgrFindContext(ZnMegacoTermMgr* manager, uint32_t id)
{
    ZnMutexLock lock(&manager->mutex);
    ZnMegacoContext** found = _ZnHashZnUint32ZnMegacoContextPtrFind(&manager->contextTable, &id);
    // Null for an id not in the table, which includes 0, the id of the null context and the
    // holder.
    return found != nullptr ? *found : nullptr;
}

ZnMegacoContext* znMegacoTermMgrGetNullContext(ZnMegacoTermMgr* manager)
{
    // Unlocked reads of pointers set once at construction; they stay valid until the destructor.
    return manager->nullContext;
}

ZnMegacoContext* znMegacoTermMgrGetEphemeralHolder(ZnMegacoTermMgr* manager)
{
    return manager->ephemeralHolder;
}

ZnMegacoTerm* znMegacoTermMgrGetRoot(ZnMegacoTermMgr* manager)
{
    return manager->root;
}

uint32_t znMegacoTermMgrGetRegisterState(ZnMegacoTermMgr* manager)
{
    ZnMutexLock lock(&manager->mutex);
    return manager->registerState;
}

ZnMegacoTerm* znMegacoTermMgrFindNullTerm(ZnMegacoTermMgr* manager, const char* id)
{
    ZnMutexLock lock(&manager->mutex);
    return findIn(manager->nullContext, id);
}

ZnMegacoTerm* znMegacoTermMgrFindContextTerm(ZnMegacoTermMgr* manager, const char* id)
{
    ZnMutexLock lock(&manager->mutex);
    // manager->mutex is held throughout, so every id in the snapshot is still in the table. The
    // first context in table order that holds the name wins.
    for (uint32_t contextId : contextIds(manager)) {
        ZnMegacoContext** context = _ZnHashZnUint32ZnMegacoContextPtrFind(&manager->contextTable, &contextId);
        if (ZnMegacoTerm* term = findIn(*context, id); term != nullptr) {
            return term;
        }
    }
    return nullptr;
}

ZnMegacoTerm* znMegacoTermMgrFindTerm(ZnMegacoTermMgr* manager, const char* id)
{
    // Search order: contexts first, then the null context, then the ephemeral holder. A name found
    // in a context hides one in the null context.
    ZnMutexLock lock(&manager->mutex);
    ZnMegacoTerm* term = znMegacoTermMgrFindContextTerm(manager, id);
    if (term == nullptr) {
        term = findIn(manager->nullContext, id);
    }
    if (term == nullptr) {
        term = findIn(manager->ephemeralHolder, id);
    }
    return term;
}

int znMegacoTermMgrForEachNullTerm(ZnMegacoTermMgr* manager, ZnMdmTermForEachFn visit, void* datum)
{
    ZnMutexLock lock(&manager->mutex);
    return znMegacoContextForEachTerm(manager->nullContext, visit, datum);
}

int znMegacoTermMgrForEachContextTerm(ZnMegacoTermMgr* manager, ZnMdmTermForEachFn visit, void* datum)
{
    ZnMutexLock lock(&manager->mutex);
    int result = 0;
    for (uint32_t id : contextIds(manager)) {
        ZnMegacoContext** context = _ZnHashZnUint32ZnMegacoContextPtrFind(&manager->contextTable, &id);
        if (context == nullptr) {
            continue;
        }
        // A nonzero result from a walk stops the loop and is returned. It is 0 when every context
        // was walked or the table is empty.
        result = znMegacoContextForEachTerm(*context, visit, datum);
        if (result != 0) {
            break;
        }
    }
    return result;
}

void znMegacoTermMgrReturnToNull(ZnMegacoTermMgr* manager, ZnMegacoTerm* term)
{
    ZnMutexLock lock(&manager->mutex);
    znMegacoTermReturnToNull(term);
    term->inNullContext = 1;
    // The context it left is kept as previousContext before context is switched to the null
    // context.
    term->previousContext = term->context;
    term->context = manager->nullContext;
}

void znMegacoTermMgrClearInNull(ZnMegacoTermMgr* manager, ZnMegacoTerm* term)
{
    ZnMutexLock lock(&manager->mutex);
    // Only the flag is cleared; term->context still points wherever it did.
    term->inNullContext = 0;
}

void znMegacoTermMgrRemoveEphemeral(ZnMegacoTermMgr* manager, ZnMegacoTerm* term)
{
    ZnMegacoContext* holder = manager->ephemeralHolder;
    // Only the holder's own mutex is taken here, not the manager mutex.
    ZnMutexLock lock(&holder->mutex);
    znMegacoTopologyRemoveTerm(&holder->graph, term, nullptr);
}
