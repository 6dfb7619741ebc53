#ifndef ZN_CORE_MEMORY_ZNALLOC_H
#define ZN_CORE_MEMORY_ZNALLOC_H

#include <cstddef>
#include <cstdint>

// An allocator object: every toolkit object is built with one and keeps it for
// its life. The free function is told the size that was asked for the block,
// so allocators that carve pools can route a block back by its size.
typedef void* (*ZnAllocAllocateFn)(void* context, uint32_t size);
typedef void (*ZnAllocFreeFn)(void* context, uint32_t size, void* block);

struct ZnAlloc {
    void* context;
    uint32_t maxBlockSize;
    ZnAllocAllocateFn allocate;
    ZnAllocFreeFn free;
};

typedef int (*ZnOutOfMemoryHandler)(uint32_t size);

extern ZnAlloc znDefaultAlloc;
extern ZnAlloc znNullAlloc;

ZnAlloc* znAllocConstruct(ZnAlloc* alloc, void* context, uint32_t maxBlockSize, ZnAllocAllocateFn allocate,
                          ZnAllocFreeFn free);
void* znAllocAllocate(ZnAlloc* alloc, uint32_t size);
void znAllocDeallocate(ZnAlloc* alloc, uint32_t size, void* block);

void* znNullAllocAllocate(void* context, uint32_t size);
void znNullAllocFree(void* context, uint32_t size, void* block);

void* znMalloc(uint32_t size);
void* znCalloc(uint32_t count, uint32_t size);
void znFree(void* block);

ZnOutOfMemoryHandler znMemSetOutOfMemoryHandler(ZnOutOfMemoryHandler handler);
int znMemInit();
void znMemEnd();

// The system heap under znMalloc/znFree. Tests swap it to make the heap fail;
// the default is the C library's malloc and free.
struct ZnSystemHeap {
    void* (*allocate)(size_t size);
    void (*release)(void* block);
};
ZnSystemHeap znMemSetSystemHeap(ZnSystemHeap heap);

#endif
