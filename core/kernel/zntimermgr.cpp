/*
 * Keeps armed timers in a binary min-heap ordered by expiry, with each timer's pos tracking its
 * slot, so a stop removes the timer directly. A manager thread, created by the first arm, sleeps
 * one resolution period at a time. It then pops every due timer under the mutex, marks each one
 * expired, and runs their callbacks after releasing the mutex. Start, stop, reset and restart all
 * take the same mutex. The znTimer functions route these calls to the manager set through
 * znTimerMgrSetDefault and return 0 while none is set.
 */
#include "core/kernel/zntimermgr.h"

#include "core/kernel/znclock.h"
#include "core/kernel/znlog.h"
#include "core/znassert.h"

namespace {

// Release and acquire pair up, so a thread that loads a manager sees it fully built by the thread
// that stored it.
std::atomic<ZnTimerMgr*> defaultMgr{nullptr};

using Heap = _ZnVectorZnVoidPtr;

ZnTimer* at(const Heap* h, uint32_t i)
{
    return static_cast<ZnTimer*>(h->data[i]);
}

// Every move inside the heap goes through here, which keeps each timer's pos equal to its slot.
void place(Heap* h, uint32_t i, ZnTimer* t)
{
    h->data[i] = t;
    t->pos = i;
}

void swapAt(Heap* h, uint32_t a, uint32_t b)
{
    ZnTimer* ta = at(h, a);
    place(h, a, at(h, b));
    place(h, b, ta);
}

// Equal expiries are never swapped: only a strictly earlier timer moves up.
uint32_t siftUp(Heap* h, uint32_t i)
{
    while (i > 0) {
        const uint32_t parent = (i - 1) / 2;
        if (at(h, i)->expiry >= at(h, parent)->expiry) {
            break;
        }
        swapAt(h, i, parent);
        i = parent;
    }
    // Returns where the timer came to rest, so removal can sift down from there.
    return i;
}

void siftDown(Heap* h, uint32_t i)
{
    // Only indexes below size/2 have a child; with size 5, for example, indexes 0 and 1.
    while (i < h->size / 2) {
        uint32_t child = 2 * i + 1;
        // An even-sized heap's last parent has no right child; the slot past
        // the end may still hold a timer that left the heap.
        if (child + 1 < h->size && at(h, child + 1)->expiry < at(h, child)->expiry) {
            ++child;
        }
        // Stops when the earlier child is not strictly earlier, so equal expiries stay in place.
        if (at(h, child)->expiry >= at(h, i)->expiry) {
            break;
        }
        swapAt(h, i, child);
        i = child;
    }
}

ZnTimer* znTimerMgrHeapPop(Heap* h)
{
    ZN_ASSERT_TEXT(h->size > 0, "(((h)->size)) > 0", "znTimerMgrHeapPop");
    ZnTimer* t = at(h, 0);
    ZN_ASSERT_TEXT(t->pos < h->size, "t->pos < (((h)->size))", "znTimerMgrHeapPop");
    // The root moves to the last slot and leaves with the pop; the former last timer then sinks
    // down from the root.
    swapAt(h, 0, h->size - 1);
    _ZnVectorZnVoidPtrPopBack(h);
    // Marks the popped timer as out of the heap, which arm requires before arming it again.
    t->pos = ZN_TIMER_NO_POSITION;
    siftDown(h, 0);
    return t;
}

void znTimerMgrHeapRemoveAt(Heap* h, uint32_t pos)
{
    ZN_ASSERT_TEXT(pos < h->size || pos == ZN_TIMER_NO_POSITION, "(pos < (((h)->size))) || (pos == (~0))",
                   "znTimerMgrHeapRemoveAt");
    // A timer that is not in the heap leaves the heap unchanged.
    if (pos >= h->size) {
        return;
    }
    ZnTimer* t = at(h, pos);
    const uint32_t last = h->size - 1;
    swapAt(h, pos, last);
    _ZnVectorZnVoidPtrPopBack(h);
    t->pos = ZN_TIMER_NO_POSITION;
    // The timer moved in from the end may be earlier or later than its new neighbours, so it is
    // sifted up and then down from where it stops. When pos was the last slot, nothing moved in.
    if (pos < h->size) {
        siftDown(h, siftUp(h, pos));
    }
}

// With the lock held. Takes an alive timer out; 1 when it was alive.
int removeLocked(ZnTimerMgr* mgr, ZnTimer* t)
{
    // An idle or expired timer is not in the heap. A timer already taken into a firing batch
    // therefore gives 0 here.
    if (t->state.load() != ZN_TIMER_STATE_ALIVE) {
        return 0;
    }
    ZN_ASSERT(t->pos < mgr->heap.size && at(&mgr->heap, t->pos) == t);
    znTimerMgrHeapRemoveAt(&mgr->heap, t->pos);
    t->state.store(ZN_TIMER_STATE_EXPIRED);
    return 1;
}

void fire(ZnTimerMgr* mgr)
{
    ZnTimer* batch = nullptr;
    {
        ZnMutexLock lock(&mgr->mutex);
        // Read once under the lock; every timer due by this moment joins the batch.
        const int64_t now = znTimeGetMonotonicNs();
        while (mgr->heap.size > 0 && at(&mgr->heap, 0)->expiry <= now) {
            ZnTimer* t = at(&mgr->heap, 0);
            t->next = batch;
            batch = t;
            znTimerMgrHeapPop(&mgr->heap);
            // Marked expired before its callback runs, so a stop from now on returns 0 and the
            // callback may arm the timer again.
            t->state.store(ZN_TIMER_STATE_EXPIRED);
        }
    }
    // The head is the last one popped: the latest expiry runs first. The
    // record is read before its callback, which may free or re-arm it.
    while (batch != nullptr) {
        ZnTimer* t = batch;
        const ZnTimerFn callback = t->callback;
        void* data = t->data;
        batch = t->next;
        callback(t, data);
    }
}

void timerThread(ZnThread*, void* arg)
{
    auto* mgr = static_cast<ZnTimerMgr*>(arg);
    // Checked only between ticks: a stop takes effect after at most one more sleep and one more
    // firing.
    while (mgr->threadState.load() == ZN_TIMER_MGR_RUNNING) {
        // A due timer fires on the first tick after its expiry, so it can be up to one resolution
        // period late.
        znThreadSleep(mgr->resolution);
        fire(mgr);
    }
}

// znTimerMgrAdd_: with the lock held. 0 when the heap cannot grow.
int arm(ZnTimerMgr* mgr, ZnTimer* t, int64_t expiry)
{
    // The thread is started by the first arm, under the lock, so only one is created while the
    // state stays running.
    if (mgr->threadState.load() == ZN_TIMER_MGR_NO_THREAD) {
        mgr->threadState.store(ZN_TIMER_MGR_RUNNING);
        znThreadConstruct(&mgr->thread, "Timer Mgr", 0, 5120, timerThread, mgr);
        znThreadStart(&mgr->thread);
    }
    ZN_ASSERT_TEXT(t->state.load() != ZN_TIMER_STATE_ALIVE && t->pos == ZN_TIMER_NO_POSITION,
                   "t->state != ZN_TIMER_STATE_ALIVE && t->pos == (~0)", "znTimerMgrAdd_");
    const uint32_t size = mgr->heap.size;
    znPtrVectorPushBack(&mgr->heap, t);
    // An unchanged size means the push failed; the timer is left as it was.
    if (mgr->heap.size == size) {
        return 0;
    }
    t->state.store(ZN_TIMER_STATE_ALIVE);
    t->expiry = expiry;
    // Skips 0 on wrap-around: after 4294967295 the next id is 1, because 0 marks a timer never
    // armed.
    if (++mgr->sequence == 0) {
        ++mgr->sequence;
    }
    t->sequenceId.store(mgr->sequence);
    // Placed at the new last slot and sifted up from there.
    t->pos = size;
    siftUp(&mgr->heap, size);
    return 1;
}

int resetLocked(ZnTimerMgr* mgr, ZnTimer* t, uint64_t intervalNs)
{
    // Stops an alive timer first, so arm finds it out of the heap.
    const int wasAlive = removeLocked(mgr, t);
    t->interval = intervalNs;
    // Due from now, not from the old expiry. An interval of 0 is due at once and fires on the next
    // tick.
    if (!arm(mgr, t, znTimeGetMonotonicNs() + static_cast<int64_t>(intervalNs))) {
        // A failed re-arm leaves the timer expired rather than idle, so znTimerMgrAdd still
        // refuses it.
        t->state.store(ZN_TIMER_STATE_EXPIRED);
    }
    // Reports the state before the reset, not whether re-arming worked.
    return wasAlive;
}

uint64_t msToNs(uint32_t ms)
{
    // Widened before multiplying: 5000 ms is 5,000,000,000 ns, which does not fit in 32 bits.
    return uint64_t{ms} * 1000000u;
}

} // namespace

ZnTimer* znTimerConstruct(ZnTimer* t, uint32_t intervalMs, ZnTimerFn callback, void* data)
{
    ZnLogTrace trace("znTimerConstruct");
    t->sequenceId.store(0);
    t->state.store(ZN_TIMER_STATE_IDLE);
    t->pos = ZN_TIMER_NO_POSITION;
    t->expiry = 0;
    // A zero interval is taken as 1 ms, so 0 gives 1,000,000 ns.
    t->interval = msToNs(intervalMs == 0 ? 1 : intervalMs);
    t->callback = callback;
    t->data = data;
    // The batch link is left alone: a record built again in place while its
    // callback is on its way (an owner rebuilt by an earlier callback of the
    // same batch) still leads on to the rest of its batch.
    return t;
}

ZnTimerMgr* znTimerMgrConstruct(ZnTimerMgr* mgr, uint32_t resolutionMs, ZnAlloc* alloc)
{
    ZnLogTrace trace("znTimerMgrConstruct");
    _ZnVectorZnVoidPtrConstruct(&mgr->heap, alloc);
    // Reserves 1024 slots up front. On failure it returns before the mutex exists, so nothing else
    // needs undoing.
    if (!_ZnVectorZnVoidPtrReserve(&mgr->heap, 1024)) {
        return nullptr;
    }
    znMutexConstruct(&mgr->mutex);
    // No thread yet; the first arm starts it.
    mgr->threadState.store(ZN_TIMER_MGR_NO_THREAD);
    mgr->sequence = 0;
    mgr->resolution = resolutionMs;
    return mgr;
}

void znTimerMgrDestruct(ZnTimerMgr* mgr)
{
    ZnLogTrace trace("znTimerMgrDestruct");
    if (mgr->threadState.load() != ZN_TIMER_MGR_NO_THREAD) {
        // The thread sees this after its current sleep and firing, and znThreadDestruct waits for
        // it to end before the heap is freed.
        mgr->threadState.store(ZN_TIMER_MGR_STOPPING);
        znThreadDestruct(&mgr->thread);
    }
    _ZnVectorZnVoidPtrDestruct(&mgr->heap);
    pthread_mutex_destroy(&mgr->mutex);
}

int znTimerMgrAdd(ZnTimerMgr* mgr, ZnTimer* t)
{
    ZnLogTrace trace("znTimerMgrAdd");
    ZnMutexLock lock(&mgr->mutex);
    // Only a timer never armed can start; an expired one needs a reset or a restart.
    if (t->state.load() != ZN_TIMER_STATE_IDLE) {
        return 0;
    }
    return arm(mgr, t, znTimeGetMonotonicNs() + static_cast<int64_t>(t->interval));
}

int znTimerMgrRemove(ZnTimerMgr* mgr, ZnTimer* t)
{
    ZnLogTrace trace("znTimerMgrRemove");
    ZnMutexLock lock(&mgr->mutex);
    return removeLocked(mgr, t);
}

int znTimerMgrReset(ZnTimerMgr* mgr, ZnTimer* t, uint64_t intervalNs)
{
    ZnLogTrace trace("znTimerMgrReset");
    ZnMutexLock lock(&mgr->mutex);
    return resetLocked(mgr, t, intervalNs);
}

int32_t znTimerMgrPosition(ZnTimerMgr* mgr, ZnTimer* t)
{
    // Scans the heap itself rather than relying on pos; gives -1 when the timer is absent.
    ZnMutexLock lock(&mgr->mutex);
    for (uint32_t i = 0; i < mgr->heap.size; ++i) {
        if (mgr->heap.data[i] == t) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

ZnTimerMgr* znTimerMgrDefault()
{
    return defaultMgr.load(std::memory_order_acquire);
}

void znTimerMgrSetDefault(ZnTimerMgr* mgr)
{
    defaultMgr.store(mgr, std::memory_order_release);
}

int znTimerStart(ZnTimer* t)
{
    ZnTimerMgr* mgr = znTimerMgrDefault();
    return mgr != nullptr ? znTimerMgrAdd(mgr, t) : 0;
}

int znTimerStop(ZnTimer* t)
{
    ZnTimerMgr* mgr = znTimerMgrDefault();
    return mgr != nullptr ? znTimerMgrRemove(mgr, t) : 0;
}

int znTimerReset(ZnTimer* t, uint32_t intervalMs)
{
    ZnTimerMgr* mgr = znTimerMgrDefault();
    return mgr != nullptr ? znTimerMgrReset(mgr, t, msToNs(intervalMs)) : 0;
}

int znTimerRestart(ZnTimer* t)
{
    ZnTimerMgr* mgr = znTimerMgrDefault();
    if (mgr == nullptr) {
        return 0;
    }
    ZnMutexLock lock(&mgr->mutex);
    // The interval is read under the lock, so a concurrent reset cannot change it between the read
    // and the re-arm.
    return resetLocked(mgr, t, t->interval);
}
