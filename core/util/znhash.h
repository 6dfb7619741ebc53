/*
 * Keeps each node in a singly linked chain hung from a bucket array, together with a running count
 * and a cached hash in every node. Each insertion hashes the key once and searches the chain with
 * that hash. It then hands off to link, which grows the bucket array before the count would pass
 * the bucket count and then allocates and links the node. Iteration walks the buckets from index 0
 * and follows each chain, so the order depends on hashes and changes after a grow. Construct must
 * run first and Destruct last; Clear frees nodes but keeps the buckets.
 */
#ifndef ZN_CORE_UTIL_ZNHASH_H
#define ZN_CORE_UTIL_ZNHASH_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znprime.h"
#include "core/util/znptrvector.h"
#include "core/znassert.h"

// The chained hash table, generated once per key and value type. One class
// template holds the algorithms; ZN_HASH_DECLARE gives each instance its
// operation names (_ZnHash<Name><Op>) as inline functions. Key hooks come in
// as an explicit KeyOps type:
//
//   struct KeyOps {
//       static bool copyConstruct(K* slot, const K* source);  // false: no memory
//       static void destruct(K* key);
//       static int equal(const K* a, const K* b);
//   };
//
// Values are copied bitwise. The bucket count is a prime of the toolkit's
// table; a node keeps its key's hash, so growing relinks nodes without
// hashing again.

template <typename K, typename V>
struct ZnHashNode {
    // Built by KeyOps::copyConstruct and released by KeyOps::destruct when the node is freed.
    K key;
    // Assigned from the caller's value, with no hook on either side.
    V value;
    // The hasher's result before reduction. findNode compares it before calling KeyOps::equal, and
    // next and grow reduce it against the current bucket count.
    uint32_t hash;
    // Next node in the same bucket, NULL at the chain's end.
    ZnHashNode* next;
};

template <typename K, typename V>
struct ZnHashRecord {
    // Vector of void* used as Node* bucket heads. Its size is the bucket count, and its allocator
    // is the one grow uses for a bigger array.
    _ZnVectorZnVoidPtr buckets;
    // Must not be null, which construct asserts.
    uint32_t (*hasher)(const K* key);
    // Number of linked nodes, duplicates included; link compares count + 1 with the bucket count
    // to decide growth.
    uint32_t count;
    // Allocator for nodes only. The buckets use the vector's own allocator, so the two may differ.
    ZnAlloc* nodeAlloc;
};

template <typename K, typename V>
struct ZnHashIterator {
    // Lets next continue into later buckets after this chain ends; end() has both members NULL.
    ZnHashRecord<K, V>* table;
    // The current node, NULL for end.
    ZnHashNode<K, V>* node;
};

// Keys copied bitwise: numbers.
template <typename K>
struct ZnHashPlainKeyOps {
    static bool copyConstruct(K* slot, const K* source)
    {
        *slot = *source;
        // A plain copy cannot fail.
        return true;
    }
    static void destruct(K*) {}
    // Uses the key type's own ==.
    static int equal(const K* a, const K* b) { return *a == *b ? 1 : 0; }
};

template <typename K, typename V, typename KeyOps>
struct ZnHashImpl {
    using Table = ZnHashRecord<K, V>;
    using Node = ZnHashNode<K, V>;
    using Iterator = ZnHashIterator<K, V>;
    using Hasher = uint32_t (*)(const K* key);

    // Reinterprets the vector's void* storage as the bucket heads.
    static Node** slots(Table* t) { return reinterpret_cast<Node**>(t->buckets.data); }
    static uint32_t bucketCount(const Table* t) { return t->buckets.size; }
    // The bucket count must be nonzero here. findNode and link check for zero, and next and unlink
    // are reached only with a linked node, which cannot exist without buckets.
    static uint32_t bucketOf(const Table* t, uint32_t hash) { return hash % bucketCount(t); }

    static Table* construct(Table* t, uint32_t requested, Hasher hasher, ZnAlloc* nodeAlloc, ZnAlloc* bucketAlloc,
                            const char* function)
    {
        // The function name passed in is the one the assert reports, so a failure names the
        // instance's Construct.
        ZN_ASSERT_TEXT(hasher != nullptr, "hasher", function);
        t->hasher = hasher;
        t->count = 0;
        t->nodeAlloc = nodeAlloc;
        _ZnVectorZnVoidPtrConstruct(&t->buckets, bucketAlloc);
        void* empty = nullptr;
        // The requested size is rounded up to the next prime in the table. If the fill fails, the
        // table starts with zero buckets; findNode treats that as empty, and link tries to grow
        // from it.
        _ZnVectorZnVoidPtrFill(&t->buckets, znPrimeNext(requested), &empty);
        return t;
    }

    static void freeNode(Table* t, Node* node)
    {
        // The key is destructed before the memory goes back; the value has no hook and is not
        // touched.
        KeyOps::destruct(&node->key);
        znAllocDeallocate(t->nodeAlloc, sizeof(Node), node);
    }

    static void clear(Table* t)
    {
        // Empties each chain from its head, reading next before the node is freed.
        Node** s = slots(t);
        for (uint32_t b = 0; b < bucketCount(t); ++b) {
            while (s[b] != nullptr) {
                Node* node = s[b];
                s[b] = node->next;
                freeNode(t, node);
            }
        }
        // The bucket array keeps its size, so a cleared table does not shrink.
        t->count = 0;
    }

    static void destruct(Table* t)
    {
        clear(t);
        _ZnVectorZnVoidPtrDestruct(&t->buckets);
    }

    // One end value serves every table. IteratorEqual compares only nodes, so any iterator with a
    // NULL node equals it.
    static Iterator end() { return Iterator{nullptr, nullptr}; }

    static Iterator firstFrom(Table* t, uint32_t bucket)
    {
        Node** s = slots(t);
        // Scans from the given bucket to the last one and returns the first non-empty head.
        for (uint32_t b = bucket; b < bucketCount(t); ++b) {
            if (s[b] != nullptr) {
                return Iterator{t, s[b]};
            }
        }
        return end();
    }

    static Iterator begin(Table* t) { return firstFrom(t, 0); }

    static Iterator next(Iterator it)
    {
        if (it.node == nullptr) {
            return end();
        }
        if (it.node->next != nullptr) {
            return Iterator{it.table, it.node->next};
        }
        // Past the chain's tail, recomputes the node's bucket from its cached hash and scans from
        // the bucket after it. Example: with 7 buckets and hash 30, the node sits in bucket 2, so
        // the search resumes at bucket 3.
        return firstFrom(it.table, bucketOf(it.table, it.node->hash) + 1);
    }

    static Node* findNode(Table* t, const K* key, uint32_t hash)
    {
        // A table whose bucket fill failed has zero buckets, and this check keeps hash % 0 from
        // running.
        if (bucketCount(t) == 0) {
            return nullptr;
        }
        for (Node* node = slots(t)[bucketOf(t, hash)]; node != nullptr; node = node->next) {
            // The cached hashes are compared first, so KeyOps::equal runs only on likely matches;
            // the first match in chain order wins.
            if (node->hash == hash && KeyOps::equal(&node->key, key)) {
                return node;
            }
        }
        return nullptr;
    }

    static Iterator findIterator(Table* t, const K* key)
    {
        // The key's hash is recomputed on every lookup; only nodes keep theirs.
        Node* node = findNode(t, key, t->hasher(key));
        return node == nullptr ? end() : Iterator{t, node};
    }

    static V* find(Table* t, const K* key)
    {
        Node* node = findNode(t, key, t->hasher(key));
        // The pointer goes into the node and stays valid until that node is erased. grow relinks
        // nodes without moving them, so it survives growth.
        return node == nullptr ? nullptr : &node->value;
    }

    // Relinks every node at the head of its bucket in a larger bucket array.
    // Without memory for it the table keeps its buckets: chains grow longer
    // but stay correct.
    static void grow(Table* t, uint32_t needed)
    {
        _ZnVectorZnVoidPtr bigger;
        _ZnVectorZnVoidPtrConstruct(&bigger, t->buckets.allocator);
        void* empty = nullptr;
        // The new size is the prime picked for needed, the count after the pending insert. A
        // failed fill returns before any node moves.
        if (!_ZnVectorZnVoidPtrFill(&bigger, znPrimeNext(needed), &empty)) {
            _ZnVectorZnVoidPtrDestruct(&bigger);
            return;
        }
        Node** target = reinterpret_cast<Node**>(bigger.data);
        Node** s = slots(t);
        for (uint32_t b = 0; b < bucketCount(t); ++b) {
            while (s[b] != nullptr) {
                Node* node = s[b];
                s[b] = node->next;
                // The cached hash is reduced against the new size. For example, if the new size is
                // 11, a node with hash 30 moves from bucket 2 of 7 to bucket 8.
                const uint32_t nb = node->hash % bigger.size;
                node->next = target[nb];
                target[nb] = node;
            }
        }
        // After the swap, bigger holds the old array, whose heads were all set to NULL above, so
        // destructing it frees only the array.
        _ZnVectorZnVoidPtrSwap(&t->buckets, &bigger);
        _ZnVectorZnVoidPtrDestruct(&bigger);
    }

    static Node* makeNode(Table* t, const K* key, const V* value, uint32_t hash)
    {
        Node* node = static_cast<Node*>(znAllocAllocate(t->nodeAlloc, sizeof(Node)));
        if (node == nullptr) {
            return nullptr;
        }
        // A failed key copy gives the node's memory back, so the failure leaves no allocation
        // behind.
        if (!KeyOps::copyConstruct(&node->key, key)) {
            znAllocDeallocate(t->nodeAlloc, sizeof(Node), node);
            return nullptr;
        }
        // The value is copied by plain assignment.
        node->value = *value;
        node->hash = hash;
        node->next = nullptr;
        return node;
    }

    // Grows when needed and links a new node after `after`, or at the head of
    // its bucket when `after` is NULL. NULL when no node could be made.
    static Node* link(Table* t, const K* key, const V* value, uint32_t hash, Node* after)
    {
        // Widened to 64 bits so count + 1 cannot wrap in the comparison. Example: with 7 buckets
        // and 7 nodes, adding an 8th gives 8 > 7 and grows toward 8; with 6 nodes the node goes
        // into the existing array.
        if (uint64_t{t->count} + 1 > bucketCount(t)) {
            grow(t, t->count + 1);
        }
        // True only when the fill in construct failed and this grow failed too.
        if (bucketCount(t) == 0) {
            return nullptr;
        }
        Node* node = makeNode(t, key, value, hash);
        if (node == nullptr) {
            return nullptr;
        }
        // Linking right after an existing equal key keeps equal keys next to each other in their
        // chain. after stays valid across the grow above, because grow relinks nodes without
        // moving them.
        if (after != nullptr) {
            node->next = after->next;
            after->next = node;
        } else {
            Node** head = &slots(t)[bucketOf(t, hash)];
            node->next = *head;
            *head = node;
        }
        // The count rises only after a successful link.
        ++t->count;
        return node;
    }

    static Iterator insertUnique(Table* t, const K* key, const V* value)
    {
        // Hashes once and uses the value for both the search and the link.
        const uint32_t hash = t->hasher(key);
        // An existing equal key leaves the table unchanged, and the new value is not stored.
        if (findNode(t, key, hash) == nullptr) {
            link(t, key, value, hash, nullptr);
        }
        return Iterator{t, nullptr};
    }

    static Iterator insert(Table* t, const K* key, const V* value)
    {
        const uint32_t hash = t->hasher(key);
        // findNode runs before link, so the new node lands after the first equal key, or at the
        // head of its bucket when there is none; duplicates are allowed.
        Node* node = link(t, key, value, hash, findNode(t, key, hash));
        // end() when the node could not be made.
        return node == nullptr ? end() : Iterator{t, node};
    }

    // Unlinks one node of the table and frees it.
    static void unlink(Table* t, Node* victim)
    {
        // Walks the links by address, so the bucket head and an inner link are rewritten the same
        // way.
        for (Node** p = &slots(t)[bucketOf(t, victim->hash)]; *p != nullptr; p = &(*p)->next) {
            if (*p == victim) {
                *p = victim->next;
                freeNode(t, victim);
                --t->count;
                return;
            }
        }
    }

    static Iterator erase(Iterator it)
    {
        if (it.node == nullptr) {
            return end();
        }
        // The successor is taken before unlinking because unlink frees the node, and next needs
        // that node's next pointer and cached hash.
        const Iterator following = next(it);
        unlink(it.table, it.node);
        return following;
    }

    static void remove(Table* t, const K* key)
    {
        // Removes only the first equal key in chain order, so with duplicates each call removes
        // one; an absent key does nothing.
        Node* node = findNode(t, key, t->hasher(key));
        if (node != nullptr) {
            unlink(t, node);
        }
    }
};

// Declares the instance _ZnHash<Name> with key K, value V and key hooks
// KeyOps.
#define ZN_HASH_DECLARE(Name, K, V, KeyOps)                                                                    \
    typedef ZnHashRecord<K, V> _ZnHash##Name;                                                                  \
    typedef ZnHashNode<K, V> _ZnHash##Name##Node;                                                              \
    typedef ZnHashIterator<K, V> _ZnHash##Name##Iterator;                                                      \
    typedef uint32_t (*_ZnHash##Name##Hasher)(const K* key);                                                   \
    inline _ZnHash##Name* _ZnHash##Name##Construct(_ZnHash##Name* t, uint32_t requestedSize,                   \
                                                   _ZnHash##Name##Hasher hasher, ZnAlloc* nodeAlloc,           \
                                                   ZnAlloc* bucketAlloc)                                       \
    {                                                                                                          \
        return ZnHashImpl<K, V, KeyOps>::construct(t, requestedSize, hasher, nodeAlloc, bucketAlloc,          \
                                                         "_ZnHash" #Name "Construct");                         \
    }                                                                                                          \
    inline void _ZnHash##Name##Clear(_ZnHash##Name* t) { ZnHashImpl<K, V, KeyOps>::clear(t); }                 \
    inline void _ZnHash##Name##Destruct(_ZnHash##Name* t) { ZnHashImpl<K, V, KeyOps>::destruct(t); }           \
    inline _ZnHash##Name##Iterator _ZnHash##Name##Begin(_ZnHash##Name* t)                                      \
    {                                                                                                          \
        return ZnHashImpl<K, V, KeyOps>::begin(t);                                                             \
    }                                                                                                          \
    inline _ZnHash##Name##Iterator _ZnHash##Name##End(_ZnHash##Name*) { return ZnHashImpl<K, V, KeyOps>::end(); } \
    inline _ZnHash##Name##Iterator _ZnHash##Name##Next(_ZnHash##Name##Iterator it)                             \
    {                                                                                                          \
        return ZnHashImpl<K, V, KeyOps>::next(it);                                                             \
    }                                                                                                          \
    inline int _ZnHash##Name##IteratorEqual(_ZnHash##Name##Iterator a, _ZnHash##Name##Iterator b)              \
    {                                                                                                          \
        return a.node == b.node ? 1 : 0;                                                                       \
    }                                                                                                          \
    inline V* _ZnHash##Name##Find(_ZnHash##Name* t, const K* key) { return ZnHashImpl<K, V, KeyOps>::find(t, key); } \
    inline _ZnHash##Name##Iterator _ZnHash##Name##FindIterator(_ZnHash##Name* t, const K* key)                 \
    {                                                                                                          \
        return ZnHashImpl<K, V, KeyOps>::findIterator(t, key);                                                 \
    }                                                                                                          \
    inline _ZnHash##Name##Iterator _ZnHash##Name##InsertUnique(_ZnHash##Name* t, const K* key, const V* value) \
    {                                                                                                          \
        return ZnHashImpl<K, V, KeyOps>::insertUnique(t, key, value);                                          \
    }                                                                                                          \
    inline _ZnHash##Name##Iterator _ZnHash##Name##Insert(_ZnHash##Name* t, const K* key, const V* value)       \
    {                                                                                                          \
        return ZnHashImpl<K, V, KeyOps>::insert(t, key, value);                                                \
    }                                                                                                          \
    inline _ZnHash##Name##Iterator _ZnHash##Name##Erase(_ZnHash##Name##Iterator it)                            \
    {                                                                                                          \
        return ZnHashImpl<K, V, KeyOps>::erase(it);                                                            \
    }                                                                                                          \
    inline void _ZnHash##Name##Remove(_ZnHash##Name* t, const K* key) { ZnHashImpl<K, V, KeyOps>::remove(t, key); } \
    inline K* _ZnHash##Name##NodeKey(_ZnHash##Name##Node* node) { return &node->key; }                         \
    inline V* _ZnHash##Name##NodeValue(_ZnHash##Name##Node* node) { return &node->value; }

#endif
