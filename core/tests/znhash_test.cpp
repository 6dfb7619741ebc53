/*
 * Tests the chained hash table generated by ZN_HASH_DECLARE, with separate allocators for nodes
 * and buckets. One instance uses uint32 keys and a hasher the test chooses, which can spread keys
 * or force all of them into one bucket. Another uses text keys, which the table copies and frees
 * through TextKeyOps. The tests check the prime bucket count and growth, insert with and without
 * duplicates, erase while iterating, and clear. They also check that a failed node allocation
 * inserts nothing and that a failed bucket allocation keeps the old buckets.
 */
#include "core/util/znhash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "testing/counting_alloc.h"

// A number-keyed instance with a hasher that can force collisions, and a
// text-keyed one whose keys own memory.
ZN_HASH_DECLARE(ZnUint32Int, uint32_t, int, ZnHashPlainKeyOps<uint32_t>)

struct TextKey {
    // In a stored key this points at the table's own heap copy, made by copyConstruct and freed by
    // destruct.
    char* text;
};

struct TextKeyOps {
    // Returns false when strdup fails, so the insert can report failure.
    static bool copyConstruct(TextKey* slot, const TextKey* source)
    {
        slot->text = strdup(source->text);
        return slot->text != nullptr;
    }
    static void destruct(TextKey* key) { std::free(key->text); }
    // Compares contents, so any key with the same text finds the entry, whichever buffer it points
    // at.
    static int equal(const TextKey* a, const TextKey* b) { return std::strcmp(a->text, b->text) == 0 ? 1 : 0; }
};

ZN_HASH_DECLARE(TextKeyInt, TextKey, int, TextKeyOps)

namespace {

// Consecutive keys land in different buckets.
uint32_t identity(const uint32_t* key)
{
    return *key;
}

// Every key hashes to 7, so all of them share one chain, which makes chain order visible.
uint32_t allSame(const uint32_t*)
{
    return 7;
}

// XOR of the bytes does not depend on their order, so "ab" and "ba" share a bucket and equal must
// tell them apart.
uint32_t textXor(const TextKey* key)
{
    uint32_t h = 0;
    for (const char* p = key->text; *p != '\0'; ++p) {
        h ^= static_cast<unsigned char>(*p);
    }
    return h;
}

// Walks the whole table with Begin, Next and End and returns the values as a multiset, since
// bucket order is not fixed.
std::multiset<int> values(_ZnHashZnUint32Int* t)
{
    std::multiset<int> seen;
    for (auto it = _ZnHashZnUint32IntBegin(t); !_ZnHashZnUint32IntIteratorEqual(it, _ZnHashZnUint32IntEnd(t));
         it = _ZnHashZnUint32IntNext(it)) {
        seen.insert(*_ZnHashZnUint32IntNodeValue(it.node));
    }
    return seen;
}

} // namespace

TEST(ZnHash, BucketCountIsTheNextPrime)
{
    CountingAlloc nodes;
    CountingAlloc buckets;
    _ZnHashZnUint32Int t;
    _ZnHashZnUint32IntConstruct(&t, 50, identity, nodes.get(), buckets.get());
    // A request for 50 gets 53 buckets, a prime.
    EXPECT_EQ(t.buckets.size, 53u);
    EXPECT_EQ(t.count, 0u);
    EXPECT_TRUE(_ZnHashZnUint32IntIteratorEqual(_ZnHashZnUint32IntBegin(&t), _ZnHashZnUint32IntEnd(&t)));
    _ZnHashZnUint32IntDestruct(&t);
}

TEST(ZnHash, InsertFindRemoveAndGrow)
{
    CountingAlloc nodes;
    CountingAlloc buckets;
    _ZnHashZnUint32Int t;
    _ZnHashZnUint32IntConstruct(&t, 50, identity, nodes.get(), buckets.get());
    std::multiset<int> expected;
    for (uint32_t id = 1; id <= 54; ++id) {
        const int value = static_cast<int>(id * 10);
        auto it = _ZnHashZnUint32IntInsert(&t, &id, &value);
        ASSERT_NE(it.node, nullptr);
        EXPECT_EQ(*_ZnHashZnUint32IntNodeKey(it.node), id);
        expected.insert(value);
    }
    EXPECT_EQ(t.count, 54u);
    // By the 54th key the table outgrew its 53 buckets and moved to 97.
    EXPECT_EQ(t.buckets.size, 97u);
    for (uint32_t id = 1; id <= 54; ++id) {
        int* v = _ZnHashZnUint32IntFind(&t, &id);
        ASSERT_NE(v, nullptr) << id;
        EXPECT_EQ(*v, static_cast<int>(id * 10));
    }
    EXPECT_EQ(values(&t), expected);

    const uint32_t gone = 20;
    // Remove takes a pointer to the key; for an absent key, as the next steps show, it does
    // nothing.
    _ZnHashZnUint32IntRemove(&t, &gone);
    EXPECT_EQ(_ZnHashZnUint32IntFind(&t, &gone), nullptr);
    EXPECT_EQ(t.count, 53u);
    const uint32_t absent = 999;
    _ZnHashZnUint32IntRemove(&t, &absent);
    EXPECT_EQ(t.count, 53u);
    // FindIterator gives End for a key that is missing.
    EXPECT_TRUE(_ZnHashZnUint32IntIteratorEqual(_ZnHashZnUint32IntFindIterator(&t, &absent),
                                                _ZnHashZnUint32IntEnd(&t)));
    _ZnHashZnUint32IntDestruct(&t);
}

TEST(ZnHash, InsertUniqueKeepsTheFirstAndInsertChainsDuplicates)
{
    CountingAlloc nodes;
    CountingAlloc buckets;
    _ZnHashZnUint32Int t;
    _ZnHashZnUint32IntConstruct(&t, 10, allSame, nodes.get(), buckets.get());
    const uint32_t key = 5;
    const int first = 1;
    const int second = 2;
    const int third = 3;
    EXPECT_EQ(_ZnHashZnUint32IntInsertUnique(&t, &key, &first).node, nullptr);
    // A second InsertUnique with an equal key is ignored, so the count stays 1 and the value stays
    // 1.
    _ZnHashZnUint32IntInsertUnique(&t, &key, &second);
    EXPECT_EQ(t.count, 1u);
    EXPECT_EQ(*_ZnHashZnUint32IntFind(&t, &key), 1);

    // A duplicate goes right after the first equal node, so Find still gives
    // the first one and Remove takes the first one.
    _ZnHashZnUint32IntInsert(&t, &key, &second);
    _ZnHashZnUint32IntInsert(&t, &key, &third);
    const uint32_t other = 6;
    _ZnHashZnUint32IntInsert(&t, &other, &third);
    EXPECT_EQ(t.count, 4u);
    EXPECT_EQ(*_ZnHashZnUint32IntFind(&t, &key), 1);
    _ZnHashZnUint32IntRemove(&t, &key);
    // Key 5's chain was 1, then 1 2, then 1 3 2, since each duplicate goes right after the first
    // equal node. Removing the first leaves 3 2, so Find now gives 3.
    EXPECT_EQ(*_ZnHashZnUint32IntFind(&t, &key), 3);
    EXPECT_EQ(values(&t), (std::multiset<int>{2, 3, 3}));
    _ZnHashZnUint32IntDestruct(&t);
}

TEST(ZnHash, EraseWhileIteratingVisitsEveryNodeOnce)
{
    CountingAlloc nodes;
    CountingAlloc buckets;
    _ZnHashZnUint32Int t;
    // A request of 16 buckets with 40 keys, so erasing crosses chains and buckets.
    _ZnHashZnUint32IntConstruct(&t, 16, identity, nodes.get(), buckets.get());
    for (uint32_t id = 0; id < 40; ++id) {
        const int value = static_cast<int>(id);
        _ZnHashZnUint32IntInsert(&t, &id, &value);
    }
    std::set<int> erased;
    auto it = _ZnHashZnUint32IntBegin(&t);
    while (!_ZnHashZnUint32IntIteratorEqual(it, _ZnHashZnUint32IntEnd(&t))) {
        const int value = *_ZnHashZnUint32IntNodeValue(it.node);
        if (value % 2 == 0) {
            EXPECT_TRUE(erased.insert(value).second);
            // Erase returns the iterator to the following node, so the loop must not also call
            // Next, or it would skip a node.
            it = _ZnHashZnUint32IntErase(it);
        } else {
            it = _ZnHashZnUint32IntNext(it);
        }
    }
    EXPECT_EQ(erased.size(), 20u);
    EXPECT_EQ(t.count, 20u);
    for (int v : values(&t)) {
        EXPECT_EQ(v % 2, 1);
    }
    // Clear frees every node but keeps the table usable; Destruct is still needed for the buckets.
    _ZnHashZnUint32IntClear(&t);
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(nodes.liveBlocks(), 0u);
    _ZnHashZnUint32IntDestruct(&t);
}

TEST(ZnHash, KeysAreCopiedAndDestructed)
{
    CountingAlloc nodes;
    CountingAlloc buckets;
    _ZnHashTextKeyInt t;
    _ZnHashTextKeyIntConstruct(&t, 4, textXor, nodes.get(), buckets.get());
    char text[] = "mgc.example";
    TextKey key{text};
    const int value = 42;
    // The table stores its own copy of the key, so the caller's buffer can change afterwards.
    _ZnHashTextKeyIntInsertUnique(&t, &key, &value);
    // Changing the caller's buffer leaves the stored copy alone: the old text still finds the
    // entry and the changed text does not.
    text[0] = 'x';
    TextKey original{const_cast<char*>("mgc.example")};
    ASSERT_NE(_ZnHashTextKeyIntFind(&t, &original), nullptr);
    EXPECT_EQ(_ZnHashTextKeyIntFind(&t, &key), nullptr);
    _ZnHashTextKeyIntRemove(&t, &original);
    EXPECT_EQ(t.count, 0u);
    // Left in the table on purpose, so Destruct frees the key copy through TextKeyOps.
    _ZnHashTextKeyIntInsertUnique(&t, &original, &value);
    _ZnHashTextKeyIntDestruct(&t);
}

TEST(ZnHash, NodeAllocationFailureInsertsNothing)
{
    CountingAlloc nodes;
    CountingAlloc buckets;
    _ZnHashZnUint32Int t;
    _ZnHashZnUint32IntConstruct(&t, 4, identity, nodes.get(), buckets.get());
    // A budget of 0 fails the very first node allocation.
    nodes.failAfter(0);
    const uint32_t key = 1;
    const int value = 1;
    EXPECT_EQ(_ZnHashZnUint32IntInsert(&t, &key, &value).node, nullptr);
    _ZnHashZnUint32IntInsertUnique(&t, &key, &value);
    EXPECT_EQ(t.count, 0u);
    EXPECT_EQ(_ZnHashZnUint32IntFind(&t, &key), nullptr);
    _ZnHashZnUint32IntDestruct(&t);
}

TEST(ZnHash, GrowthWithoutMemoryKeepsTheOldBuckets)
{
    CountingAlloc nodes;
    CountingAlloc buckets;
    _ZnHashZnUint32Int t;
    _ZnHashZnUint32IntConstruct(&t, 0, identity, nodes.get(), buckets.get());
    ASSERT_EQ(t.buckets.size, 17u);
    // A request of 0 gets 17 buckets. With every bucket allocation failing, the table cannot grow,
    // so it keeps the 17 buckets and chains all 30 keys in them, each still findable.
    buckets.failAfter(0);
    for (uint32_t id = 0; id < 30; ++id) {
        const int value = static_cast<int>(id);
        _ZnHashZnUint32IntInsert(&t, &id, &value);
    }
    EXPECT_EQ(t.buckets.size, 17u);
    EXPECT_EQ(t.count, 30u);
    for (uint32_t id = 0; id < 30; ++id) {
        ASSERT_NE(_ZnHashZnUint32IntFind(&t, &id), nullptr) << id;
    }
    _ZnHashZnUint32IntDestruct(&t);
}

using ZnHashDeathTest = ::testing::Test;

TEST(ZnHashDeathTest, ConstructWithoutHasherStops)
{
    _ZnHashZnUint32Int t;
    // A null hasher stops in an assertion that names the generated construct function. The
    // allocators are never used.
    EXPECT_DEATH(_ZnHashZnUint32IntConstruct(&t, 4, nullptr, &znDefaultAlloc, &znDefaultAlloc),
                 "_ZnHashZnUint32IntConstruct: Assertion `hasher' failed.");
}
