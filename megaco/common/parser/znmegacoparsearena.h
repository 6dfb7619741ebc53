#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSEARENA_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSEARENA_H

#include <cstdint>

#include "core/memory/znalloc.h"

// The allocator of one parse. Every value of a message dies before the parse
// returns, so its blocks are carved in order from a few large chunks taken
// from the caller's allocator and the chunks all go back at the end: a message
// costs the caller one or two allocations instead of one per string and list.
// A block given back right after it was carved is reused at once (strings and
// vectors that grow in place); any other freed block waits for the end.
struct ZnMegacoParseArenaChunk {
    ZnMegacoParseArenaChunk* next;
    uint32_t size;
};

struct ZnMegacoParseArena {
    ZnAlloc alloc;
    ZnAlloc* source;
    ZnMegacoParseArenaChunk* chunks;
    char* cursor;
    char* end;
};

// Chunks asked of the source: this size, or a lone block's size when larger.
// Most messages fit in one, and one fits in a block of the stack's parse pool.
constexpr uint32_t ZN_MEGACO_PARSE_ARENA_CHUNK = 8160;

ZnAlloc* znMegacoParseArenaConstruct(ZnMegacoParseArena* arena, ZnAlloc* source);
void znMegacoParseArenaDestruct(ZnMegacoParseArena* arena);

#endif
