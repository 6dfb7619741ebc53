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

// A typed instance of the map, generated once per key and value type. One
// class template holds the casts over the generic operations; ZN_MAP_DECLARE
// gives an instance its operation names (_ZnMap<Name><Op>) as inline
// functions, beside the type record the instance passes.
template <typename K, typename V, const ZnMapTypeInfo* Info>
struct ZnMapTyped {
    static ZnMap* construct(ZnMap* map, ZnAlloc* alloc) { return znMapConstruct(map, alloc, Info); }
    static V* setValue(ZnMap* map, const K* key, const V* value)
    {
        return static_cast<V*>(znMapSetValue(map, key, value));
    }
    static V* find(const ZnMap* map, const K* key) { return static_cast<V*>(znMapFind(map, key)); }
    static V* getValue(ZnMap* map, const K* key) { return static_cast<V*>(znMapGetValue(map, key)); }
    static K* iterKey(const ZnMapNode* node) { return static_cast<K*>(znMapIterKey(node)); }
    static V* iterValue(const ZnMapNode* node) { return static_cast<V*>(znMapIterValue(node, Info)); }
    static K* revIterKey(const ZnMapNode* node) { return static_cast<K*>(znMapRevIterKey(node)); }
    static V* revIterValue(const ZnMapNode* node) { return static_cast<V*>(znMapRevIterValue(node, Info)); }
};

#define ZN_MAP_DECLARE(Name, K, V, Info)                                                                       \
    using _ZnMap##Name##Impl = ZnMapTyped<K, V, &Info>;                                                        \
    inline ZnMap* _ZnMap##Name##Construct(ZnMap* map, ZnAlloc* alloc)                                          \
    {                                                                                                          \
        return _ZnMap##Name##Impl::construct(map, alloc);                                                      \
    }                                                                                                          \
    inline V* _ZnMap##Name##SetValue(ZnMap* map, const K* key, const V* value)                                 \
    {                                                                                                          \
        return _ZnMap##Name##Impl::setValue(map, key, value);                                                  \
    }                                                                                                          \
    inline V* _ZnMap##Name##Find(const ZnMap* map, const K* key) { return _ZnMap##Name##Impl::find(map, key); } \
    inline V* _ZnMap##Name##GetValue(ZnMap* map, const K* key)                                                 \
    {                                                                                                          \
        return _ZnMap##Name##Impl::getValue(map, key);                                                         \
    }                                                                                                          \
    inline void _ZnMap##Name##Remove(ZnMap* map, const K* key) { znMapRemove(map, key); }                      \
    inline ZnMapNode* _ZnMap##Name##Begin(const ZnMap* map) { return znMapBegin(map); }                        \
    inline ZnMapNode* _ZnMap##Name##End(const ZnMap* map) { return znMapEnd(map); }                            \
    inline ZnMapNode* _ZnMap##Name##RevBegin(const ZnMap* map) { return znMapRevBegin(map); }                  \
    inline ZnMapNode* _ZnMap##Name##RevEnd(const ZnMap* map) { return znMapRevEnd(map); }                      \
    inline K* _ZnMap##Name##IterKey(const ZnMapNode* node) { return _ZnMap##Name##Impl::iterKey(node); }       \
    inline V* _ZnMap##Name##IterValue(const ZnMapNode* node) { return _ZnMap##Name##Impl::iterValue(node); }   \
    inline K* _ZnMap##Name##RevIterKey(const ZnMapNode* node) { return _ZnMap##Name##Impl::revIterKey(node); } \
    inline V* _ZnMap##Name##RevIterValue(const ZnMapNode* node)                                                \
    {                                                                                                          \
        return _ZnMap##Name##Impl::revIterValue(node);                                                         \
    }

#endif
