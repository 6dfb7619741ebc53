/*
 * Implements the guarded block pool. Pages come from the page allocator only when the free list is
 * empty, and are carved into blocks that are all threaded on one free list. Allocation and freeing
 * pop and push that list under the pool's mutex, while the construct and destruct callbacks run
 * outside it. Under AddressSanitizer, each free block's usable area is poisoned, and allocation
 * unpoisons only the requested bytes, so the guard and link words stay readable by the pool.
 */
#include "core/memory/znpool.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/memory/znpoison.h"
#include "core/znassert.h"

namespace {

constexpr uint32_t wordSize = sizeof(void*);
// The first header word links the page to the pool's page list; the second is unused and only
// zeroed.
constexpr uint32_t pageHeader = 2 * wordSize;

ZnAllocBlock* blockAt(void* p, uint64_t offset)
{
    return reinterpret_cast<ZnAllocBlock*>(static_cast<char*>(p) + offset);
}

void* usableArea(ZnAllocBlock* block)
{
    return reinterpret_cast<char*>(block) + sizeof(ZnAllocBlock);
}

ZnAllocBlock* blockOf(void* usable)
{
    return reinterpret_cast<ZnAllocBlock*>(static_cast<char*>(usable) - sizeof(ZnAllocBlock));
}

// The whole usable area, n raised to a word: a free block's area is poisoned
// from its word-aligned start to the next block's guard, so the guard and
// link words (the pool's own) stay readable, and a block's user sees only
// its own n bytes.
uint32_t usableSize(const ZnPool* p)
{
    return p->realBlockSize - static_cast<uint32_t>(sizeof(ZnAllocBlock));
}

// A word of a page as it is, free blocks' poisoned areas included.
ZN_MEM_UNCHECKED uint32_t peekWord(const volatile unsigned char* at)
{
    uint32_t word;
    auto* out = reinterpret_cast<unsigned char*>(&word);
    for (size_t i = 0; i < sizeof word; ++i) {
        out[i] = at[i];
    }
    return word;
}

// Carves a new page into blocks and puts them in front of the free list.
void addPage(ZnPool* p)
{
    // A zero count comes from a page too small for one block or a block size that overflowed; no
    // page is then ever asked for, so allocation fails.
    if (p->blocksPerPage == 0) {
        return;
    }
    void* page = znAllocAllocate(p->pageAlloc, p->pageSize);
    if (page == nullptr) {
        return;
    }
    std::memset(page, 0, pageHeader);
    ZnAllocBlock* first = blockAt(page, pageHeader);
    for (uint32_t i = 0; i < p->blocksPerPage; ++i) {
        // The offset is multiplied in 64 bits so it cannot wrap before the pointer is added.
        ZnAllocBlock* block = blockAt(first, uint64_t{i} * p->realBlockSize);
        block->guard = ZN_POOL_GUARD;
        // The page's last block links to the old free list, so the new blocks come before any that
        // were already free.
        block->next = i + 1 < p->blocksPerPage ? blockAt(block, p->realBlockSize) : p->freeList;
        znMemPoison(usableArea(block), usableSize(p));
    }
    // The trailing guard stands where a next block's guard would be, so the overrun check on
    // freeing the last block reads a real guard.
    blockAt(first, uint64_t{p->blocksPerPage} * p->realBlockSize)->guard = ZN_POOL_GUARD;
    p->freeList = first;
    p->totalBlocks += p->blocksPerPage;
    *static_cast<void**>(page) = p->pages;
    p->pages = page;
}

} // namespace

static_assert(sizeof(ZnAllocBlock) == 2 * wordSize, "block header is a guard word and a link word");

ZnPool* znPoolConstruct(ZnPool* p, uint32_t n, uint32_t pageSize, ZnPoolBlockFn construct, ZnPoolBlockFn destruct,
                        void* data, ZnAlloc* pageAlloc)
{
    p->requestedSize = n;
    p->construct = construct;
    p->destruct = destruct;
    p->data = data;
    p->pageAlloc = pageAlloc;
    znMutexConstruct(&p->mutex);
    p->realBlockSize = znpool::blockSize(n, wordSize);
    p->pageSize = pageSize;
    // Example with W = 8, n = 20 and a 256-byte page: the block is alignUp(36, 8) = 40 bytes, and
    // (256 - 32) / 40 = 5 blocks. They sit at offsets 16 to 216, the trailing guard is at 216, and
    // 24 bytes are left over.
    p->blocksPerPage = znpool::blocksPerPage(pageSize, p->realBlockSize, wordSize);
    p->pages = nullptr;
    p->freeList = nullptr;
    p->totalBlocks = 0;
    p->inUse = 0;
    return p;
}

ZnPool* znPoolConstructByBlocks(ZnPool* p, uint32_t n, uint32_t blocksPerPage, ZnPoolBlockFn construct,
                                ZnPoolBlockFn destruct, void* data, ZnAlloc* pageAlloc)
{
    // With W = 8, n = 20 and 5 blocks, this gives 5 × 40 + 32 = 232, and blocksPerPage then yields
    // exactly (232 - 32) / 40 = 5.
    const uint64_t pageSize =
        uint64_t{blocksPerPage} * znpool::blockSize(n, wordSize) + znpool::pageOverhead(wordSize);
    // A page too large to ask for leaves the pool without blocks: every
    // allocation fails.
    return znPoolConstruct(p, n, pageSize > UINT32_MAX ? 0 : static_cast<uint32_t>(pageSize), construct, destruct,
                           data, pageAlloc);
}

uint32_t znPoolDefaultPageSize(uint32_t n)
{
    return znpool::defaultPageSize(n, wordSize);
}

void znPoolDestruct(ZnPool* p)
{
    // Each page's link is read before the page is handed back, since the memory is gone after
    // that.
    while (p->pages != nullptr) {
        void* page = p->pages;
        p->pages = *static_cast<void**>(page);
        // The page allocator may hand the memory out again, poisoning or not.
        znMemUnpoison(page, p->pageSize);
        znAllocDeallocate(p->pageAlloc, p->pageSize, page);
    }
    p->freeList = nullptr;
    pthread_mutex_destroy(&p->mutex);
}

void* znPoolAllocate(ZnPool* p)
{
    ZnAllocBlock* block;
    {
        ZnMutexLock lock(&p->mutex);
        // An empty list grows by one page under the lock; if the page cannot be had, NULL is
        // returned and no count changes.
        if (p->freeList == nullptr) {
            addPage(p);
            if (p->freeList == nullptr) {
                return nullptr;
            }
        }
        block = p->freeList;
        p->freeList = block->next;
        ++p->inUse;
    }
    void* usable = usableArea(block);
    // Only the requested bytes are unpoisoned, so a read of the rounding padding is still
    // reported.
    znMemUnpoison(usable, p->requestedSize);
    if (p->construct != nullptr) {
        p->construct(usable, p->data);
    }
    return usable;
}

void znPoolDeallocate(ZnPool* p, void* usable)
{
    if (usable == nullptr) {
        return;
    }
    // The destructor runs before the lock is taken and before the guards are checked.
    if (p->destruct != nullptr) {
        p->destruct(usable, p->data);
    }
    ZnAllocBlock* ptr = blockOf(usable);
    ZnMutexLock lock(&p->mutex);
    // The word after the usable area catches a write past its end; the block's own guard catches a
    // write before its start.
    ZN_ASSERT_TEXT(blockAt(ptr, p->realBlockSize)->guard == ZN_POOL_GUARD,
                   "((ZnAllocBlock*)((char*)ptr + p->realBlockSize))->guard == 0xC0DEC0DE", "znPoolDeallocate");
    ZN_ASSERT_TEXT(ptr->guard == ZN_POOL_GUARD, "((ZnAllocBlock*)ptr)->guard == 0xC0DEC0DE", "znPoolDeallocate");
    // The whole usable area is poisoned again, and the block goes to the front of the list, so the
    // most recently freed block is reused first.
    znMemPoison(usable, usableSize(p));
    ptr->next = p->freeList;
    p->freeList = ptr;
    --p->inUse;
}

void znPoolReserve(ZnPool* p, uint32_t count)
{
    if (count == 0 || p->blocksPerPage == 0) {
        return;
    }
    // This rounds up: 11 blocks at 5 per page give 10 / 5 + 1 = 3 pages, added even if free blocks
    // remain.
    const uint32_t pages = (count - 1) / p->blocksPerPage + 1;
    for (uint32_t i = 0; i < pages; ++i) {
        addPage(p);
    }
}

void znPoolStatistics(ZnPool* p, uint32_t* total, uint32_t* inUse)
{
    ZnMutexLock lock(&p->mutex);
    *total = p->totalBlocks;
    *inUse = p->inUse;
}

void znPoolDump(ZnPool* p)
{
    ZnMutexLock lock(&p->mutex);
    for (void* page = p->pages; page != nullptr; page = *static_cast<void**>(page)) {
        std::printf("\n<<<<<<<<<<<<<<<<<<<<<<<<Page>>>>>>>>>>>>>>>>>>>>>>>>>>>");
        const auto* bytes = static_cast<const unsigned char*>(page);
        // Prints 4-byte words, eight per line with the line's address. peekWord reads poisoned
        // free areas without a sanitizer report.
        for (uint32_t offset = 0; offset + 4 <= p->pageSize; offset += 4) {
            if (offset % 32 == 0) {
                std::printf("\n%" PRIXPTR ":", reinterpret_cast<uintptr_t>(bytes + offset));
            }
            std::printf(" %08X", peekWord(bytes + offset));
        }
    }
    std::fflush(stdout);
}
