/*
 * Serves small requests from big blocks of a pool. Rounded sizes above largestSmall go to the
 * parent allocator. Smaller ones are carved from the current big block, each piece preceded by a
 * word pointing back to its big block, and a fresh big block becomes current when the space left
 * is too small. A big block counts its live pieces and goes back to the pool when the count
 * reaches zero. Freeing must be given the same size as allocating, so that it takes the same path.
 */
#include "core/memory/znpool.h"

#include "core/memory/znpoison.h"

namespace {

constexpr uint32_t wordSize = sizeof(void*);
// Bump pointer and use count, then the first piece's back pointer.
constexpr uint32_t bigBlockHeader = 2 * wordSize;
// The first piece's back pointer follows the two-word header, so the first piece starts three
// words into the big block.
constexpr uint32_t firstPiece = bigBlockHeader + wordSize;

struct BigBlock {
    char* bump;
    uint32_t uses;
};
static_assert(sizeof(BigBlock) == bigBlockHeader, "big block header is two words");

void* allocateThunk(void* context, uint32_t size)
{
    return znPoolAllocatorAllocate(static_cast<ZnPoolAllocator*>(context), size);
}

void freeThunk(void* context, uint32_t size, void* block)
{
    znPoolAllocatorDeallocate(static_cast<ZnPoolAllocator*>(context), size, block);
}

} // namespace

ZnPoolAllocator* znPoolAllocatorConstruct(ZnPoolAllocator* a, uint32_t bigBlockSize, ZnAlloc* parent)
{
    znMutexConstruct(&a->mutex);
    znPoolConstruct(&a->bigBlocks, bigBlockSize, znPoolDefaultPageSize(bigBlockSize), nullptr, nullptr, nullptr,
                    &znDefaultAlloc);
    a->current = nullptr;
    // Example: with W = 8 and 256-byte big blocks, firstPiece is 24 and pieces of up to 232 bytes
    // are small. A big block of 24 bytes or less sends every request that rounds above 0 to the
    // parent.
    a->largestSmall = bigBlockSize > firstPiece ? bigBlockSize - firstPiece : 0;
    a->parent = parent;
    return a;
}

void znPoolAllocatorDestruct(ZnPoolAllocator* a)
{
    pthread_mutex_destroy(&a->mutex);
    znPoolDestruct(&a->bigBlocks);
    a->current = nullptr;
}

void* znPoolAllocatorAllocate(ZnPoolAllocator* a, uint32_t size)
{
    // Rounding to a word keeps pieces and back pointers aligned: 13 becomes 16 with W = 8. Working
    // in 64 bits keeps a size near UINT32_MAX from wrapping to a small one.
    const uint64_t s = znpool::alignUp(size, wordSize);
    if (s > a->largestSmall) {
        return a->parent == nullptr || s > UINT32_MAX ? nullptr
                                                      : znAllocAllocate(a->parent, static_cast<uint32_t>(s));
    }
    ZnMutexLock lock(&a->mutex);
    if (a->current != nullptr) {
        auto* big = static_cast<BigBlock*>(a->current);
        char* end = static_cast<char*>(a->current) + a->bigBlocks.requestedSize;
        // The piece needs its back pointer word too: with 40 bytes left, a 32-byte piece fits
        // exactly.
        if (static_cast<uint64_t>(end - big->bump) >= s + wordSize) {
            // The back pointer and the caller's exact size are unpoisoned; the rounding padding
            // stays poisoned.
            znMemUnpoison(big->bump, wordSize + size);
            *reinterpret_cast<void**>(big->bump) = big;
            char* piece = big->bump + wordSize;
            big->bump = piece + s;
            ++big->uses;
            return piece;
        }
    }
    // The old current block is not freed here; it goes back when its last piece is freed, and its
    // unused tail is never carved.
    void* start = znPoolAllocate(&a->bigBlocks);
    if (start == nullptr) {
        return nullptr;
    }
    a->current = start;
    auto* big = static_cast<BigBlock*>(start);
    char* piece = static_cast<char*>(start) + firstPiece;
    *reinterpret_cast<void**>(piece - wordSize) = big;
    big->bump = piece + s;
    big->uses = 1;
    // What is not carved yet stays out of reach until it is.
    char* end = static_cast<char*>(start) + a->bigBlocks.requestedSize;
    znMemPoison(piece + size, static_cast<size_t>(end - (piece + size)));
    return piece;
}

void znPoolAllocatorDeallocate(ZnPoolAllocator* a, uint32_t size, void* block)
{
    if (block == nullptr) {
        return;
    }
    // The same rounding as in allocation picks the same path: pool piece or parent block.
    const uint64_t s = znpool::alignUp(size, wordSize);
    if (s > a->largestSmall) {
        // Only a size the parent could serve reaches here with a block.
        if (a->parent != nullptr) {
            znAllocDeallocate(a->parent, static_cast<uint32_t>(s), block);
        }
        return;
    }
    // The back pointer lies in the word just before the piece.
    auto* big = *reinterpret_cast<BigBlock**>(static_cast<char*>(block) - wordSize);
    ZnMutexLock lock(&a->mutex);
    // Space in a big block is not reused while it lives: a freed piece stays
    // poisoned until the big block goes back to its pool.
    znMemPoison(block, s);
    if (--big->uses == 0) {
        // The current block is dropped first, so no later allocation carves from a block that has
        // gone back to the pool.
        if (a->current == big) {
            a->current = nullptr;
        }
        znPoolDeallocate(&a->bigBlocks, big);
    }
}

ZnAlloc* znPoolAllocatorAllocConstruct(ZnAlloc* alloc, ZnPoolAllocator* a)
{
    // The largest uint32_t as the limit lets znAllocAllocate pass every size on, so the
    // small-or-parent choice is made here.
    return znAllocConstruct(alloc, a, 0xFFFFFFFFu, allocateThunk, freeThunk);
}
