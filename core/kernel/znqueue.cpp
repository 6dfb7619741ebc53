/*
 * Implements a bounded blocking queue as a ring buffer guarded by one monitor and one condition.
 * The underscored helpers assume the caller holds the monitor. Each public call enters the
 * monitor, waits at most once when the queue is full or empty, and moves one item. It signals the
 * other side only when a thread is waiting there. Stop sets a flag and wakes every waiter, so each
 * blocked call returns.
 */
#include "core/kernel/znqueue.h"

#include "core/kernel/znlog.h"
#include "core/memory/znalloc.h"
#include "core/znassert.h"

namespace {

uint32_t znQueueSize_(const ZnQueue* q)
{
    // Counts the items from the two indices over n + 1 slots. Example with n = 2: read 0 and write
    // 0 give 0 + 2 - 0 = 2, which is full; read 0 and write 1 give 1 - 0 - 1 = 0, which is empty.
    return q->read >= q->write ? q->write + q->n - q->read : q->write - q->read - 1;
}

void znQueuePush_(ZnQueue* q, void* item)
{
    ZN_ASSERT_TEXT(!(znQueueSize_(q) >= q->n), "!(znQueueSize_(q) >= q->n)", "znQueuePush_");
    // write is one past the slot to fill, so write 0 means the slot before it, index n. With n =
    // 2, a push at write 0 fills slot 2 and moves write to 1.
    q->slots[q->write == 0 ? q->n : q->write - 1] = item;
    q->write = (q->write + 1) % (q->n + 1);
}

void* znQueuePop_(ZnQueue* q)
{
    ZN_ASSERT_TEXT(!(znQueueSize_(q) == 0), "!(znQueueSize_(q) == 0)", "znQueuePop_");
    void* item = q->slots[q->read];
    q->read = (q->read + 1) % (q->n + 1);
    return item;
}

} // namespace

ZnQueue* znQueueConstruct(ZnQueue* q, uint32_t n)
{
    ZnLogTrace trace("znQueueConstruct");
    ZN_ASSERT(n > 0);
    // Computed in 64 bits so n + 1 cannot wrap. A size above what znMalloc's 32-bit argument can
    // hold gives NULL instead of a short block.
    const uint64_t bytes = (uint64_t{n} + 1) * sizeof(void*);
    q->slots = bytes > UINT32_MAX ? nullptr : static_cast<void**>(znMalloc(static_cast<uint32_t>(bytes)));
    if (q->slots == nullptr) {
        return nullptr;
    }
    q->n = n;
    q->read = 0;
    q->write = 1;
    q->stopped = 0;
    q->waitingConsumers = 0;
    q->waitingProducers = 0;
    znMonitorConstruct(&q->monitor);
    znConditionConstruct(&q->condition, &q->monitor);
    return q;
}

void znQueueDestruct(ZnQueue* q)
{
    ZnLogTrace trace("znQueueDestruct");
    znQueueStop(q);
    znConditionDestruct(&q->condition);
    znMonitorDestruct(&q->monitor);
    znFree(q->slots);
    q->slots = nullptr;
}

int znQueuePush(ZnQueue* q, void* item)
{
    ZnLogTrace trace("znQueuePush");
    znMonitorEnter(&q->monitor);
    // One wait, not a loop: a waiting producer is woken only by a pop that
    // made room, which hands it the monitor, or by a stop.
    if (q->stopped == 0 && znQueueSize_(q) == q->n) {
        ++q->waitingProducers;
        znConditionWait(&q->condition);
        --q->waitingProducers;
    }
    int result = -1;
    if (q->stopped == 0) {
        znQueuePush_(q, item);
        if (q->waitingConsumers > 0) {
            znConditionSignal(&q->condition);
        }
        result = 0;
    }
    znMonitorLeave(&q->monitor);
    return result;
}

int znQueuePop(ZnQueue* q, void** item)
{
    ZnLogTrace trace("znQueuePop");
    znMonitorEnter(&q->monitor);
    if (q->stopped == 0 && znQueueSize_(q) == 0) {
        ++q->waitingConsumers;
        znConditionWait(&q->condition);
        --q->waitingConsumers;
    }
    // Reached after a stop or with an item present. Items left in a stopped queue are still handed
    // out, with the result -1.
    if (q->stopped != 0 && znQueueSize_(q) == 0) {
        znMonitorLeave(&q->monitor);
        return -2;
    }
    *item = znQueuePop_(q);
    if (q->waitingProducers > 0) {
        znConditionSignal(&q->condition);
    }
    const int result = q->stopped != 0 ? -1 : 0;
    znMonitorLeave(&q->monitor);
    return result;
}

void znQueueStop(ZnQueue* q)
{
    ZnLogTrace trace("znQueueStop");
    znMonitorEnter(&q->monitor);
    q->stopped = 1;
    // Each signal hands the monitor to one waiter, which sees the flag, gives
    // up and hands it back.
    while (q->waitingConsumers + q->waitingProducers > 0) {
        znConditionSignal(&q->condition);
    }
    znMonitorLeave(&q->monitor);
}

uint32_t znQueueSize(ZnQueue* q)
{
    ZnLogTrace trace("znQueueSize");
    znMonitorEnter(&q->monitor);
    const uint32_t size = znQueueSize_(q);
    znMonitorLeave(&q->monitor);
    return size;
}
