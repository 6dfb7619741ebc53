/*
 * A bump allocator behind the ZnAlloc interface for one parse. Blocks are carved in order from
 * chunks that are taken from the source allocator and linked newest first. Freeing a block only
 * rewinds the cursor when that block was the last one carved, and every other freed block stays in
 * place until the destructor gives all chunks back. When built with the address sanitizer, the
 * unused room in a chunk, the gap after each block, and each freed block are kept poisoned.
 */
#include "megaco/common/parser/znmegacoparsearena.h"

#include <cstddef>

#include "core/memory/znpoison.h"

namespace {

constexpr uintptr_t kAlign = alignof(std::max_align_t);
// The chunk header is rounded up to the alignment, so the first block after it is aligned as well.
constexpr uint32_t kHeader =
    static_cast<uint32_t>((sizeof(ZnMegacoParseArenaChunk) + kAlign - 1) & ~(kAlign - 1));

// Under the address sanitizer every block keeps a poisoned gap after it and a
// freed block is poisoned again, so a write past a block or a use after its
// free is still caught inside a chunk.
constexpr uintptr_t kRedZone = ZN_MEM_POISONED ? kAlign : 0;

// Every block advances the cursor by a multiple of kAlign, plus the red zone. With kAlign 16 and
// no red zone, a request for 20 takes 32.
uintptr_t rounded(uint32_t size)
{
    return ((uintptr_t{size} + kAlign - 1) & ~(kAlign - 1)) + kRedZone;
}

bool addChunk(ZnMegacoParseArena* a, uintptr_t need)
{
    // A chunk is the default size, or the block plus the header when that is larger. If the source
    // cannot give that much, the exact need is tried instead, and the call fails only when even
    // that is too large.
    const uint64_t wanted = need + kHeader > ZN_MEGACO_PARSE_ARENA_CHUNK ? need + kHeader : ZN_MEGACO_PARSE_ARENA_CHUNK;
    uint64_t size = wanted;
    if (size > a->source->maxBlockSize) {
        size = need + kHeader;
    }
    if (size > a->source->maxBlockSize) {
        return false;
    }
    auto* chunk = static_cast<ZnMegacoParseArenaChunk*>(znAllocAllocate(a->source, static_cast<uint32_t>(size)));
    if (chunk == nullptr) {
        return false;
    }
    // The new chunk goes to the front of the list and the cursor moves into it. Whatever was left
    // in the previous chunk is not used again.
    chunk->next = a->chunks;
    chunk->size = static_cast<uint32_t>(size);
    a->chunks = chunk;
    a->cursor = reinterpret_cast<char*>(chunk) + kHeader;
    a->end = reinterpret_cast<char*>(chunk) + size;
    znMemPoison(a->cursor, static_cast<size_t>(a->end - a->cursor));
    return true;
}

void* arenaAllocate(void* context, uint32_t size)
{
    auto* a = static_cast<ZnMegacoParseArena*>(context);
    const uintptr_t need = rounded(size);
    // A new chunk is taken only when the current one has too little room left. A null return
    // reports a failed allocation to the caller of the ZnAlloc.
    if (static_cast<uintptr_t>(a->end - a->cursor) < need && !addChunk(a, need)) {
        return nullptr;
    }
    char* block = a->cursor;
    a->cursor += need;
    // Only the bytes asked for are unpoisoned, so the rounding padding and the red zone after them
    // stay poisoned.
    znMemUnpoison(block, size);
    return block;
}

void arenaFree(void* context, uint32_t size, void* block)
{
    auto* a = static_cast<ZnMegacoParseArena*>(context);
    znMemPoison(block, size);
    // The block is reused at once only when it ends exactly at the cursor. This needs the same
    // size that was passed when the block was allocated, since rounded(size) must reproduce the
    // original step.
    if (static_cast<char*>(block) + rounded(size) == a->cursor) {
        a->cursor = static_cast<char*>(block);
    }
}

} // namespace

ZnAlloc* znMegacoParseArenaConstruct(ZnMegacoParseArena* arena, ZnAlloc* source)
{
    arena->source = source;
    arena->chunks = nullptr;
    arena->cursor = nullptr;
    arena->end = nullptr;
    return znAllocConstruct(&arena->alloc, arena, 0xFFFFFFFFu, arenaAllocate, arenaFree);
}

void znMegacoParseArenaDestruct(ZnMegacoParseArena* arena)
{
    while (arena->chunks != nullptr) {
        ZnMegacoParseArenaChunk* chunk = arena->chunks;
        arena->chunks = chunk->next;
        // Each chunk is unpoisoned before it goes back to the source, so that allocator can use
        // the memory again.
        znMemUnpoison(chunk, chunk->size);
        znAllocDeallocate(arena->source, chunk->size, chunk);
    }
    arena->cursor = nullptr;
    arena->end = nullptr;
}
