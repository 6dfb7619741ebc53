#ifndef ZN_CORE_UTIL_ZNMAP_H
#define ZN_CORE_UTIL_ZNMAP_H

#include <cstdint>

#include "core/memory/znalloc.h"

// The generic ordered map: a height-balanced (AVL) search tree whose key and
// value types are described at run time by a static ZnMapTypeInfo. Keys and
// values are held by value in the nodes, each at an offset aligned for 8-byte
// fields. Typed wrappers (the H.248 parameter lists, the package maps) pass
// one type record each.

struct ZnMapTypeInfo {
    uint32_t keySize;
    uint32_t valueSize;
    // Copy-construct into raw memory with the map's allocator; 0 when the
    // copy could not be made (nothing then needs destructing).
    int (*keyCopyConstruct)(void* key, const void* source, ZnAlloc* alloc);
    int (*valueCopyConstruct)(void* value, const void* source, ZnAlloc* alloc);
    void (*keyDestruct)(void* key);
    void (*valueDestruct)(void* value, const ZnMapTypeInfo* info);
    int (*keyLess)(const void* a, const void* b);
    int (*keyEqual)(const void* a, const void* b);
};

// Links of a node; the key follows them, the value follows the key.
struct ZnMapNode {
    ZnMapNode* left;
    ZnMapNode* right;
    ZnMapNode* parent;
    int32_t height; // 0 for a leaf; an absent subtree counts -1
};

struct ZnMap {
    ZnMapNode* root;
    ZnAlloc* allocator;
    const ZnMapTypeInfo* typeInfo;
    uint32_t size;
};

ZnMap* znMapConstruct(ZnMap* map, ZnAlloc* alloc, const ZnMapTypeInfo* info);
// NULL when memory ran out: ConstructCopy then leaves an empty map, Copy the
// map as it was.
ZnMap* znMapConstructCopy(ZnMap* map, const ZnMap* source, ZnAlloc* alloc);
ZnMap* znMapCopy(ZnMap* map, const ZnMap* source);
void znMapDestruct(ZnMap* map);
void znMapClear(ZnMap* map);

// Stores copies of key and value, replacing the value of a key that is
// present. The stored value, or NULL with the map unchanged when memory ran out.
void* znMapSetValue(ZnMap* map, const void* key, const void* value);
void* znMapFind(const ZnMap* map, const void* key);
void* znMapGetValue(ZnMap* map, const void* key);
void znMapRemove(ZnMap* map, const void* key);

uint32_t znMapSize(const ZnMap* map);
ZnAlloc* znMapGetAllocator(const ZnMap* map);

ZnMapNode* znMapBegin(const ZnMap* map);
ZnMapNode* znMapEnd(const ZnMap* map);
ZnMapNode* znMapIterNext(const ZnMapNode* node);
ZnMapNode* znMapRevBegin(const ZnMap* map);
ZnMapNode* znMapRevEnd(const ZnMap* map);
ZnMapNode* znMapRevIterNext(const ZnMapNode* node);

void* znMapIterKey(const ZnMapNode* node);
void* znMapRevIterKey(const ZnMapNode* node);
void* znMapIterValue(const ZnMapNode* node, const ZnMapTypeInfo* info);
void* znMapRevIterValue(const ZnMapNode* node, const ZnMapTypeInfo* info);

#endif
