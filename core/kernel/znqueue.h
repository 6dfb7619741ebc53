#ifndef ZN_CORE_KERNEL_ZNQUEUE_H
#define ZN_CORE_KERNEL_ZNQUEUE_H

#include <cstdint>

#include "core/kernel/znmonitor.h"

// A bounded first-in first-out queue of pointer-sized items. Producers wait
// while it is full, consumers while it is empty; a stop wakes every waiting
// thread, after which pushes fail and pops drain what is left.

struct ZnQueue {
    ZnMonitor monitor;
    // Shared by waiting producers and consumers: the queue is never full and
    // empty at once, so they never wait together.
    ZnCondition condition;
    // A ring of n + 1 slots; one always stays free.
    void** slots;
    uint32_t stopped;
    uint32_t read;
    // One past the slot the next push fills, modulo n + 1.
    uint32_t write;
    uint32_t waitingConsumers;
    uint32_t waitingProducers;
    uint32_t n;
};

// n must be above 0. NULL when the slots cannot be had (nothing is then held).
ZnQueue* znQueueConstruct(ZnQueue* queue, uint32_t n);
// Stops the queue and releases it; no thread may still be inside an operation.
void znQueueDestruct(ZnQueue* queue);
// 0 stored, -1 stopped (the item stays the caller's).
int znQueuePush(ZnQueue* queue, void* item);
// 0 an item was taken, -1 an item was taken from a stopped queue, -2 the
// queue is stopped and empty (item untouched).
int znQueuePop(ZnQueue* queue, void** item);
void znQueueStop(ZnQueue* queue);
uint32_t znQueueSize(ZnQueue* queue);

#endif
