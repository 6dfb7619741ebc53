#ifndef ZN_CORE_MEMORY_ZNPOOL_H
#define ZN_CORE_MEMORY_ZNPOOL_H

#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/memory/znalloc.h"

// A thread-safe pool of fixed-size blocks carved from pages. Every block sits
// between two guard words, so a write past its usable area is caught when the
// block comes back. Pages go back to their allocator only when the pool is
// destructed.
//
// Layout, with W the host's pointer size (4 on the unit, 8 here):
//   page:  [next page][unused] block block ... block [guard]
//   block: [guard u32, padded to W][free-list link] usable area (n raised to W)
// The caller gets the usable area; the word after it is the next block's guard
// or the page's trailing guard.

constexpr uint32_t ZN_POOL_GUARD = 0xC0DEC0DEu;

struct ZnAllocBlock {
    uint32_t guard;
    ZnAllocBlock* next;
};

typedef void (*ZnPoolBlockFn)(void* block, void* data);

struct ZnPool {
    uint32_t requestedSize;
    ZnPoolBlockFn construct;
    ZnPoolBlockFn destruct;
    void* data;
    ZnAlloc* pageAlloc;
    ZnMutex mutex;
    uint32_t realBlockSize;
    uint32_t pageSize;
    uint32_t blocksPerPage;
    void* pages;
    ZnAllocBlock* freeList;
    uint32_t totalBlocks;
    uint32_t inUse;
};

// The size formulas, for a unit whose pointers are wordSize bytes. The pool
// uses them with the host's pointer size.
namespace znpool {

constexpr uint64_t alignUp(uint64_t n, uint64_t to)
{
    return (n + to - 1) & ~(to - 1);
}

// Bytes per block: the usable area, a guard word and a link word.
constexpr uint32_t blockSize(uint32_t n, uint32_t wordSize)
{
    const uint64_t header = 2 * uint64_t{wordSize};
    const uint64_t size = alignUp(uint64_t{n} + header, wordSize);
    return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size < header ? header : size);
}

// Page bytes that hold no block: the page header (two words), the trailing
// guard and slack up to four words.
constexpr uint32_t pageOverhead(uint32_t wordSize)
{
    return 4 * wordSize;
}

constexpr uint32_t defaultPageSize(uint32_t n, uint32_t wordSize)
{
    const uint64_t b = blockSize(n, wordSize);
    const uint64_t overhead = pageOverhead(wordSize);
    if (b + overhead > 32767) {
        return b + overhead > UINT32_MAX ? 0 : static_cast<uint32_t>(b + overhead);
    }
    const uint64_t page = 16 * b + overhead;
    return static_cast<uint32_t>(page < 256 ? 256 : page > 32768 ? 32768 : page);
}

constexpr uint32_t blocksPerPage(uint32_t pageSize, uint32_t blockSize, uint32_t wordSize)
{
    const uint32_t overhead = pageOverhead(wordSize);
    return blockSize == 0 || pageSize < overhead ? 0 : (pageSize - overhead) / blockSize;
}

} // namespace znpool

ZnPool* znPoolConstruct(ZnPool* pool, uint32_t n, uint32_t pageSize, ZnPoolBlockFn construct, ZnPoolBlockFn destruct,
                        void* data, ZnAlloc* pageAlloc);
ZnPool* znPoolConstructByBlocks(ZnPool* pool, uint32_t n, uint32_t blocksPerPage, ZnPoolBlockFn construct,
                                ZnPoolBlockFn destruct, void* data, ZnAlloc* pageAlloc);
uint32_t znPoolDefaultPageSize(uint32_t n);
void znPoolDestruct(ZnPool* pool);
void* znPoolAllocate(ZnPool* pool);
void znPoolDeallocate(ZnPool* pool, void* block);
// Adds the pages for count blocks at once, without locking: for set-up before
// the pool is shared.
void znPoolReserve(ZnPool* pool, uint32_t count);
void znPoolStatistics(ZnPool* pool, uint32_t* total, uint32_t* inUse);
// Prints every page's words to standard output.
void znPoolDump(ZnPool* pool);

// Serves small requests by carving them from big blocks of a pool, and passes
// larger ones to a parent allocator. A big block holds
//   [bump pointer][use count, padded to W] then pieces [back pointer to the big block] piece
// and goes back to the pool when its last piece is freed; space inside it is
// not reused while it lives.
struct ZnPoolAllocator {
    ZnMutex mutex;
    ZnPool bigBlocks;
    void* current;
    uint32_t largestSmall;
    ZnAlloc* parent;
};

// With a NULL parent, requests above the largest small one fail.
ZnPoolAllocator* znPoolAllocatorConstruct(ZnPoolAllocator* allocator, uint32_t bigBlockSize,
                                          ZnAlloc* parent = &znDefaultAlloc);
void znPoolAllocatorDestruct(ZnPoolAllocator* allocator);
void* znPoolAllocatorAllocate(ZnPoolAllocator* allocator, uint32_t size);
void znPoolAllocatorDeallocate(ZnPoolAllocator* allocator, uint32_t size, void* block);
// Fills alloc with the pool allocator's allocate and free, the pool allocator
// as its context, so containers can use it like any allocator.
ZnAlloc* znPoolAllocatorAllocConstruct(ZnAlloc* alloc, ZnPoolAllocator* allocator);

#endif
