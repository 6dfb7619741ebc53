/*
 * Builds and tears down a ZnMegacoStack. Three fixed-block pools (transaction control blocks,
 * text, messages) and a pool allocator for parsing are each wrapped in a ZnAlloc record. Each pool
 * record uses znMegacoStackBufferAlloc and znMegacoStackBufferFree with its pool as context. The
 * transport gets the message record. The retransmission setters clamp milliseconds and store
 * nanoseconds, and the getters divide back. Construction and destruction of control blocks keep
 * liveTcbs under the stack mutex, and Destruct waits on that count before it frees the pools.
 */
#include "megaco/common/transport/znmegacostack.h"

#include <algorithm>

#include "core/kernel/znlog.h"
#include "core/kernel/znthread.h"
#include "core/memory/znpoison.h"
#include "megaco/common/transport/znmegacoedge.h"
#include "megaco/common/transport/znmegacoentity.h"
#include "megaco/common/transport/znmegacotcb.h"

namespace {

constexpr int64_t kNsPerMs = 1000000;

int64_t clampMs(uint32_t ms, int64_t lowestMs, int64_t highestMs)
{
    // Clamps, then converts to nanoseconds in 64 bits, so no product overflows: ms 50 in the range
    // 100..20000 gives 100 ms, that is 100000000 ns.
    return std::clamp<int64_t>(int64_t{ms}, lowestMs, highestMs) * kNsPerMs;
}

ZnAlloc* poolAlloc(ZnAlloc* record, ZnPool* pool, uint32_t maxBlockSize)
{
    return znAllocConstruct(record, pool, maxBlockSize, znMegacoStackBufferAlloc, znMegacoStackBufferFree);
}

} // namespace

void* znMegacoStackBufferAlloc(void* context, uint32_t size)
{
    auto* pool = static_cast<ZnPool*>(context);
    // Only a request larger than the pool's block goes to the default allocator. The free below
    // applies the same size test, so the size given to free must be the one given to allocate, or
    // the block goes back to the wrong place.
    if (size > pool->requestedSize) {
        return znAllocAllocate(&znDefaultAlloc, size);
    }
    void* block = znPoolAllocate(pool);
    if (block != nullptr) {
        // The block is larger than asked: its user owns only what it asked.
        znMemPoison(static_cast<char*>(block) + size, pool->requestedSize - size);
    }
    return block;
}

void znMegacoStackBufferFree(void* context, uint32_t size, void* block)
{
    auto* pool = static_cast<ZnPool*>(context);
    if (size <= pool->requestedSize) {
        znPoolDeallocate(pool, block);
    } else {
        znAllocDeallocate(&znDefaultAlloc, size, block);
    }
}

ZnMegacoStack* znMegacoStackConstruct(ZnMegacoStack* stack, uint32_t workerThreads, uint32_t priority)
{
    // The control-block pool's block is exactly one ZnMegacoTcb, the size the transaction blocks
    // are allocated with.
    constexpr uint32_t tcbSize = sizeof(ZnMegacoTcb);
    znPoolConstruct(&stack->tcbPool, tcbSize, znPoolDefaultPageSize(tcbSize), nullptr, nullptr, nullptr,
                    &znDefaultAlloc);
    znPoolConstruct(&stack->textPool, ZN_MEGACO_STACK_TEXT_BLOCK, znPoolDefaultPageSize(ZN_MEGACO_STACK_TEXT_BLOCK),
                    nullptr, nullptr, nullptr, &znDefaultAlloc);
    znPoolConstruct(&stack->messagePool, ZN_MEGACO_STACK_MESSAGE_BLOCK,
                    znPoolDefaultPageSize(ZN_MEGACO_STACK_MESSAGE_BLOCK), nullptr, nullptr, nullptr, &znDefaultAlloc);
    znPoolAllocatorConstruct(&stack->poolAllocator, ZN_MEGACO_STACK_PARSE_BLOCK, &znDefaultAlloc);
    poolAlloc(&stack->tcbAllocRecord, &stack->tcbPool, tcbSize);
    poolAlloc(&stack->textAllocRecord, &stack->textPool, 0xFFFFFFFFu);
    poolAlloc(&stack->messageAllocRecord, &stack->messagePool, 0xFFFFFFFFu);
    znPoolAllocatorAllocConstruct(&stack->parseAllocRecord, &stack->poolAllocator);

    stack->defaultAlloc = &znDefaultAlloc;
    stack->textAlloc = &stack->textAllocRecord;
    stack->parseAlloc = &stack->parseAllocRecord;
    stack->entityAlloc = &znDefaultAlloc;
    stack->tcbAlloc = &stack->tcbAllocRecord;
    // A priority of 0 is raised to 1.
    stack->threadPriority = std::max<uint32_t>(1, priority);
    // On failure, the pool allocator and the pools are destroyed in reverse order. The sender
    // notes and the mutex are built only after this point, so nothing else needs undoing.
    if (znTransportConstruct(&stack->transport, znMegacoStackRecvMessage, workerThreads, stack->threadPriority,
                             &znDefaultAlloc, &stack->messageAllocRecord) == nullptr) {
        znPoolAllocatorDestruct(&stack->poolAllocator);
        znPoolDestruct(&stack->messagePool);
        znPoolDestruct(&stack->textPool);
        znPoolDestruct(&stack->tcbPool);
        return nullptr;
    }
    znTransportSetCloseCallback(&stack->transport, znMegacoEntityOnSocketClosed);
    stack->compactEncoding = 1;
    stack->keyCallback = nullptr;
    stack->keyUserData = nullptr;
    stack->digestCallback = nullptr;
    stack->digestLength = 0;
    stack->authenticationFailures = 0;
    stack->rawMessageHook = nullptr;
    stack->preSendHook = nullptr;
    stack->rawMessageHookData = nullptr;
    stack->preSendHookData = nullptr;
    stack->parseErrorHook = nullptr;
    stack->parseErrors = 0;
    stack->remoteLimitDrops = 0;
    znMegacoSenderNotesConstruct(&stack->remoteLimitSenders);
    stack->bundlingDelayMs = 50;
    // The defaults are given in milliseconds times kNsPerMs, the same nanosecond unit the setters
    // store.
    znRetransParamsConstruct(&stack->retrans, 2000 * kNsPerMs, 100 * kNsPerMs, 8000 * kNsPerMs);
    stack->maxTotalRetransTime = 30000 * kNsPerMs;
    stack->maxMessageSize = 1400;
    stack->liveTcbs = 0;
    stack->tcbsBuilt = 0;
    znMutexConstruct(&stack->mutex);
    // Destruct frees the pools only while this flag is set.
    stack->poolsOwned = 1;
    return stack;
}

void znMegacoStackDestruct(ZnMegacoStack* stack)
{
    // The transport goes first. The pools then wait until liveTcbs reaches zero, because a dying
    // block decrements the count only after its memory is back in the pool.
    znTransportDestruct(&stack->transport);
    for (;;) {
        uint32_t live;
        {
            ZnMutexLock lock(&stack->mutex);
            live = stack->liveTcbs;
        }
        // liveTcbs is unsigned, so this test means the count is zero.
        if (live < 1) {
            break;
        }
        znThreadSleep(1000);
    }
    if (stack->poolsOwned) {
        znPoolDestruct(&stack->tcbPool);
        znPoolDestruct(&stack->textPool);
        znPoolDestruct(&stack->messagePool);
        znPoolAllocatorDestruct(&stack->poolAllocator);
    }
    znMegacoSenderNotesDestruct(&stack->remoteLimitSenders);
    pthread_mutex_destroy(&stack->mutex);
}

void znMegacoStackStart(ZnMegacoStack* stack)
{
    if (ZnLog* log = znLogDefault(); log != nullptr) {
        znLogPrint(log, ZN_LOG_INFO3, "Megaco stack version 1.1.0.0");
    }
    znTransportStart(&stack->transport);
}

void znMegacoStackStop(ZnMegacoStack* stack)
{
    znTransportStop(&stack->transport);
}

void znMegacoStackSetCompactEncoding(ZnMegacoStack* stack, uint32_t compact)
{
    stack->compactEncoding = compact;
}

void znMegacoStackSetInitialRetransTimeout(ZnMegacoStack* stack, uint32_t ms)
{
    stack->retrans.initial = clampMs(ms, 100, 20000);
}

void znMegacoStackSetMinRetransTimeout(ZnMegacoStack* stack, uint32_t ms)
{
    stack->retrans.minimum = clampMs(ms, 1, 1000);
}

void znMegacoStackSetMaxRetransTimeout(ZnMegacoStack* stack, uint32_t ms)
{
    stack->retrans.maximum = clampMs(ms, 1000, 20000);
}

void znMegacoStackSetMaxTotalRetransTime(ZnMegacoStack* stack, uint32_t ms)
{
    stack->maxTotalRetransTime = clampMs(ms, 10000, 60000);
}

int64_t znMegacoStackGetInitialRetransTimeout(const ZnMegacoStack* stack)
{
    // Integer division truncates, but values stored by the setters are whole milliseconds, so they
    // come back unchanged.
    return stack->retrans.initial / kNsPerMs;
}

int64_t znMegacoStackGetMinRetransTimeout(const ZnMegacoStack* stack)
{
    return stack->retrans.minimum / kNsPerMs;
}

int64_t znMegacoStackGetMaxRetransTimeout(const ZnMegacoStack* stack)
{
    return stack->retrans.maximum / kNsPerMs;
}

int64_t znMegacoStackGetMaxTotalRetransTime(const ZnMegacoStack* stack)
{
    return stack->maxTotalRetransTime / kNsPerMs;
}

uint32_t znMegacoStackGetMaxMsgSize(const ZnMegacoStack* stack)
{
    return stack->maxMessageSize;
}

void znMegacoStackTcbCreated(ZnMegacoStack* stack)
{
    ZnMutexLock lock(&stack->mutex);
    ++stack->liveTcbs;
    // tcbsBuilt only ever grows, while liveTcbs falls again in znMegacoStackTcbDestroyed.
    ++stack->tcbsBuilt;
}

void znMegacoStackTcbDestroyed(ZnMegacoStack* stack)
{
    ZnMutexLock lock(&stack->mutex);
    --stack->liveTcbs;
}
