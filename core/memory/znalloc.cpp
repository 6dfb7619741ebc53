/*
 * Gives the toolkit its allocation entry points over a system heap that can be swapped. znMalloc
 * tries the system heap again for as long as an installed out-of-memory handler answers nonzero.
 * The default allocator passes requests to znMalloc and znFree, ignoring its context and the size
 * on free, while the null allocator fails every request.
 */
#include "core/memory/znalloc.h"

#include <cstdlib>
#include <cstring>

namespace {

// With no handler, a failed system allocation returns NULL at once.
ZnOutOfMemoryHandler outOfMemoryHandler = nullptr;
ZnSystemHeap systemHeap = {std::malloc, std::free};

void* defaultAllocate(void*, uint32_t size)
{
    return znMalloc(size);
}

void defaultFree(void*, uint32_t, void* block)
{
    znFree(block);
}

} // namespace

// The largest uint32_t as maxBlockSize means znAllocAllocate never refuses a request of this
// allocator for its size.
ZnAlloc znDefaultAlloc = {nullptr, 0xFFFFFFFFu, defaultAllocate, defaultFree};
ZnAlloc znNullAlloc = {nullptr, 0, znNullAllocAllocate, znNullAllocFree};

ZnAlloc* znAllocConstruct(ZnAlloc* alloc, void* context, uint32_t maxBlockSize, ZnAllocAllocateFn allocate,
                          ZnAllocFreeFn free)
{
    alloc->context = context;
    alloc->maxBlockSize = maxBlockSize;
    alloc->allocate = allocate;
    alloc->free = free;
    return alloc;
}

void* znAllocAllocate(ZnAlloc* alloc, uint32_t size)
{
    // The limit is checked before the allocator is called, so a request over it never reaches the
    // allocate function; with znNullAlloc's limit of 0, every nonzero size stops here.
    if (size > alloc->maxBlockSize) {
        return nullptr;
    }
    return alloc->allocate(alloc->context, size);
}

void znAllocDeallocate(ZnAlloc* alloc, uint32_t size, void* block)
{
    alloc->free(alloc->context, size, block);
}

void* znNullAllocAllocate(void*, uint32_t)
{
    return nullptr;
}

void znNullAllocFree(void*, uint32_t, void*) {}

void* znMalloc(uint32_t size)
{
    for (;;) {
        if (void* block = systemHeap.allocate(size)) {
            return block;
        }
        // The loop ends only when the heap succeeds or the handler answers 0; a nonzero answer
        // means the handler wants the allocation tried again.
        if (outOfMemoryHandler == nullptr || outOfMemoryHandler(size) == 0) {
            return nullptr;
        }
    }
}

void* znCalloc(uint32_t count, uint32_t size)
{
    const uint32_t total = count * size;
    void* block = znMalloc(total);
    if (block != nullptr) {
        std::memset(block, 0, total);
    }
    return block;
}

void znFree(void* block)
{
    systemHeap.release(block);
}

ZnOutOfMemoryHandler znMemSetOutOfMemoryHandler(ZnOutOfMemoryHandler handler)
{
    ZnOutOfMemoryHandler previous = outOfMemoryHandler;
    outOfMemoryHandler = handler;
    return previous;
}

int znMemInit()
{
    return 1;
}

void znMemEnd() {}

ZnSystemHeap znMemSetSystemHeap(ZnSystemHeap heap)
{
    // The previous heap is returned so a test can put it back.
    ZnSystemHeap previous = systemHeap;
    systemHeap = heap;
    return previous;
}
