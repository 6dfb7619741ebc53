/*
 * Tests ZnMap, an AVL tree of nodes that hold a key and a value copied through the callbacks and
 * sizes of a ZnMapTypeInfo table. Keys here are 4-byte ints and each value owns an 8-byte block
 * that copyValue allocates from the map's allocator and destructValue frees, so the CountingAlloc
 * fixture can see leaks and force failures. Helpers walk the tree to check parent links, heights,
 * balance and order, and read the contents forwards and backwards. The tests cover rotations,
 * replacement, failed copies, removal, map copies and a random comparison with std::map.
 */
#include "core/util/znmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

// 4-byte keys before 8-byte values whose copy allocates from the map's
// allocator: misaligned values or lost copies show up under the sanitizers
// and in the allocator's books.
struct Value {
    int64_t number;
    // Block holding a second copy of number, allocated in copyValue; destructValue checks that it
    // still matches before freeing it.
    int64_t* copy;
    // Allocator the block came from, kept so that destructValue can free it.
    ZnAlloc* alloc;
};

// Counts destructValue calls; reset in each fixture SetUp.
int valueDestructs = 0;

int copyKey(void* key, const void* source, ZnAlloc*)
{
    std::memcpy(key, source, sizeof(int32_t));
    return 1;
}

int copyValue(void* value, const void* source, ZnAlloc* alloc)
{
    // Allocates one int64_t from the map's allocator and, on failure, returns 0 without writing
    // the value, which the map must treat as a failed copy; the source's copy pointer is never
    // read.
    auto* block = static_cast<int64_t*>(znAllocAllocate(alloc, sizeof(int64_t)));
    if (block == nullptr) {
        return 0;
    }
    const auto* from = static_cast<const Value*>(source);
    *block = from->number;
    *static_cast<Value*>(value) = Value{from->number, block, alloc};
    return 1;
}

void destructKey(void*) {}

void destructValue(void* value, const ZnMapTypeInfo*)
{
    auto* v = static_cast<Value*>(value);
    EXPECT_EQ(*v->copy, v->number);
    znAllocDeallocate(v->alloc, sizeof(int64_t), v->copy);
    ++valueDestructs;
}

int keyLess(const void* a, const void* b)
{
    // Nonzero when a sorts strictly before b; this is the order the tree keeps, with keyEqual as
    // its matching equality.
    return *static_cast<const int32_t*>(a) < *static_cast<const int32_t*>(b);
}

int keyEqual(const void* a, const void* b)
{
    return *static_cast<const int32_t*>(a) == *static_cast<const int32_t*>(b);
}

// Key and value sizes followed by the callbacks above; the map reaches keys and values only
// through this table.
const ZnMapTypeInfo intToValue = {
    sizeof(int32_t), sizeof(Value), copyKey, copyValue, destructKey, destructValue, keyLess, keyEqual,
};

int32_t keyOf(const ZnMapNode* n)
{
    return *static_cast<int32_t*>(znMapIterKey(n));
}

int64_t valueOf(const ZnMapNode* n)
{
    return static_cast<Value*>(znMapIterValue(n, &intToValue))->number;
}

// Parent links, heights, balance and key order of every subtree; returns the
// height and counts the nodes.
int32_t checkSubtree(const ZnMapNode* n, const ZnMapNode* parent, uint32_t* count)
{
    // An empty subtree has height -1, so a leaf gets 1 + max(-1, -1) = 0, matching the heights the
    // tests expect.
    if (n == nullptr) {
        return -1;
    }
    EXPECT_EQ(n->parent, parent);
    if (n->left != nullptr) {
        EXPECT_LT(keyOf(n->left), keyOf(n));
    }
    if (n->right != nullptr) {
        EXPECT_GT(keyOf(n->right), keyOf(n));
    }
    const int32_t l = checkSubtree(n->left, n, count);
    const int32_t r = checkSubtree(n->right, n, count);
    // AVL rule: the two child heights differ by at most one at every node.
    EXPECT_LE(std::abs(l - r), 1) << "unbalanced at key " << keyOf(n);
    EXPECT_EQ(n->height, 1 + std::max(l, r));
    ++*count;
    return n->height;
}

void expectAvl(const ZnMap* m)
{
    uint32_t count = 0;
    checkSubtree(m->root, nullptr, &count);
    EXPECT_EQ(count, m->size);
}

// Walks forwards checking that keys strictly rise, then backwards checking the same values in
// falling key order, and returns the map as a std::map for comparison.
std::map<int32_t, int64_t> contents(const ZnMap* m)
{
    std::map<int32_t, int64_t> out;
    int32_t previous = 0;
    for (ZnMapNode* n = znMapBegin(m); n != znMapEnd(m); n = znMapIterNext(n)) {
        if (!out.empty()) {
            EXPECT_GT(keyOf(n), previous);
        }
        previous = keyOf(n);
        out[keyOf(n)] = valueOf(n);
    }
    std::vector<int32_t> reverse;
    for (ZnMapNode* n = znMapRevBegin(m); n != znMapRevEnd(m); n = znMapRevIterNext(n)) {
        reverse.push_back(*static_cast<int32_t*>(znMapRevIterKey(n)));
        EXPECT_EQ(static_cast<Value*>(znMapRevIterValue(n, &intToValue))->number, out[reverse.back()]);
    }
    EXPECT_EQ(reverse.size(), out.size());
    EXPECT_TRUE(std::is_sorted(reverse.rbegin(), reverse.rend()));
    return out;
}

class Map : public ::testing::Test {
protected:
    void SetUp() override
    {
        valueDestructs = 0;
        znMapConstruct(&m, alloc.get(), &intToValue);
    }
    void TearDown() override { znMapDestruct(&m); }
    void* set(int32_t key, int64_t number)
    {
        // The local Value's copy field points at the parameter, but copyValue allocates its own
        // block, so nothing stored points into this frame; the result is znMapSetValue's, null on
        // a failed copy.
        Value v{number, &number, nullptr};
        return znMapSetValue(&m, &key, &v);
    }

    CountingAlloc alloc;
    ZnMap m{};
};

TEST_F(Map, AscendingInsertsRotateOnce)
{
    // Inserting 1, 2, 3 makes the tree right-heavy at 1; a single rotation makes 2 the root with
    // height 1 and two leaves of height 0.
    for (int32_t k : {1, 2, 3}) {
        set(k, k * 10);
    }
    ASSERT_NE(m.root, nullptr);
    EXPECT_EQ(keyOf(m.root), 2);
    EXPECT_EQ(m.root->height, 1);
    EXPECT_EQ(keyOf(m.root->left), 1);
    EXPECT_EQ(keyOf(m.root->right), 3);
    EXPECT_EQ(m.root->left->height, 0);
    EXPECT_EQ(m.root->right->height, 0);
}

TEST_F(Map, InnerGrandchildTriggersTheDoubleRotation)
{
    // With 3, 1, 2 the new key is the inner grandchild, which a single rotation cannot balance;
    // after the double rotation 2 is the root and has no parent.
    for (int32_t k : {3, 1, 2}) {
        set(k, k);
    }
    EXPECT_EQ(keyOf(m.root), 2);
    EXPECT_EQ(m.root->parent, nullptr);
    expectAvl(&m);
}

TEST_F(Map, SettingAPresentKeyReplacesTheValueOnce)
{
    set(5, 50);
    set(5, 51);
    EXPECT_EQ(znMapSize(&m), 1u);
    // Replacing 50 by 51 destructs the old value exactly once and keeps a single entry.
    EXPECT_EQ(valueDestructs, 1);
    int32_t key = 5;
    EXPECT_EQ(static_cast<Value*>(znMapFind(&m, &key))->number, 51);
    // A value taken from the map itself.
    EXPECT_NE(znMapSetValue(&m, &key, znMapGetValue(&m, &key)), nullptr);
    EXPECT_EQ(static_cast<Value*>(znMapFind(&m, &key))->number, 51);
}

TEST_F(Map, FailedCopiesLeaveTheMapAsItWas)
{
    set(1, 10);
    set(2, 20);
    // Budget 0 fails the next allocation and budget 1 lets one through first; in both, a new key
    // and a replacement return null and the map keeps 1→10 and 2→20 in a valid shape.
    // failAfter(-1) turns failures off.
    for (int budget : {0, 1}) {
        alloc.failAfter(budget);
        EXPECT_EQ(set(3, 30), nullptr);
        EXPECT_EQ(set(1, 11), nullptr);
        alloc.failAfter(-1);
        EXPECT_EQ(contents(&m), (std::map<int32_t, int64_t>{{1, 10}, {2, 20}}));
        expectAvl(&m);
    }
}

TEST_F(Map, RemovingTheRootKeepsOrderAndOtherEntries)
{
    for (int32_t k : {1, 2, 3}) {
        set(k, k);
    }
    ZnMapNode* left = m.root->left;
    int32_t key = 2;
    znMapRemove(&m, &key);
    EXPECT_EQ(m.root, left) << "the left neighbour takes the root's place";
    EXPECT_EQ(keyOf(m.root), 1);
    EXPECT_EQ(contents(&m), (std::map<int32_t, int64_t>{{1, 1}, {3, 3}}));
    // Removing a key that is absent changes nothing.
    key = 9;
    znMapRemove(&m, &key);
    EXPECT_EQ(znMapSize(&m), 2u);
    expectAvl(&m);
}

TEST_F(Map, EmptyMapWalksNowhere)
{
    EXPECT_EQ(znMapBegin(&m), znMapEnd(&m));
    EXPECT_EQ(znMapRevBegin(&m), znMapRevEnd(&m));
    int32_t key = 1;
    EXPECT_EQ(znMapFind(&m, &key), nullptr);
    znMapRemove(&m, &key);
    EXPECT_EQ(znMapSize(&m), 0u);
}

TEST_F(Map, ValuesAfterFourByteKeysAreAligned)
{
    for (int32_t k = 0; k < 20; ++k) {
        auto* v = static_cast<Value*>(set(k, k));
        ASSERT_NE(v, nullptr);
        // The value follows a 4-byte key in the node yet must start on an int64_t boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % alignof(int64_t), 0u);
    }
}

TEST_F(Map, CopiesLandOnTheirOwnAllocatorAndReportFailure)
{
    for (int32_t k = 0; k < 10; ++k) {
        set(k, k);
    }
    CountingAlloc other;
    ZnMap copy;
    // With a budget of 7 allocations, copying ten entries fails part way; the new map is left
    // empty and every block it took has been given back.
    other.failAfter(7);
    EXPECT_EQ(znMapConstructCopy(&copy, &m, other.get()), nullptr);
    EXPECT_EQ(znMapSize(&copy), 0u);
    EXPECT_EQ(other.liveBlocks(), 0u);
    other.failAfter(-1);
    ASSERT_EQ(znMapConstructCopy(&copy, &m, other.get()), &copy);
    EXPECT_EQ(znMapGetAllocator(&copy), other.get());
    EXPECT_EQ(other.liveBlocks(), 20u) << "ten nodes and ten value blocks";
    EXPECT_EQ(contents(&copy), contents(&m));
    expectAvl(&copy);

    int32_t key = 3;
    znMapRemove(&m, &key);
    // Budget 5 breaks assignment from the nine-entry map, and the target keeps its previous ten
    // entries.
    other.failAfter(5);
    EXPECT_EQ(znMapCopy(&copy, &m), nullptr);
    EXPECT_EQ(znMapSize(&copy), 10u) << "a failed assignment keeps the old entries";
    other.failAfter(-1);
    EXPECT_EQ(znMapCopy(&copy, &m), &copy);
    EXPECT_EQ(contents(&copy), contents(&m));
    // Assigning a map to itself returns it unchanged.
    EXPECT_EQ(znMapCopy(&copy, &copy), &copy);
    EXPECT_EQ(contents(&copy), contents(&m));
    znMapDestruct(&copy);
}

// Random sets and removals against std::map, the AVL shape checked after
// every step.
TEST_F(Map, DifferentialAgainstStdMap)
{
    std::map<int32_t, int64_t> model;
    std::mt19937 rng(1234);
    for (int step = 0; step < 5000; ++step) {
        // Keys span -150..149, so sets and removals often hit keys that are present; about two
        // steps in three set a value and one removes.
        const int32_t key = static_cast<int32_t>(rng() % 300) - 150;
        if (rng() % 3 != 0) {
            // Shifting left by 20 puts the value's bits above bit 31 of the int64_t.
            const int64_t number = static_cast<int64_t>(rng()) << 20;
            ASSERT_NE(set(key, number), nullptr);
            model[key] = number;
        } else {
            znMapRemove(&m, &key);
            model.erase(key);
        }
        ASSERT_EQ(znMapSize(&m), model.size());
        expectAvl(&m);
        if (step % 50 == 0) {
            ASSERT_EQ(contents(&m), model) << step;
        }
        auto* found = static_cast<Value*>(znMapFind(&m, &key));
        ASSERT_EQ(found != nullptr, model.count(key) == 1);
        if (found != nullptr) {
            EXPECT_EQ(found->number, model[key]);
        }
    }
    EXPECT_EQ(contents(&m), model);
    const uint32_t entries = znMapSize(&m);
    znMapClear(&m);
    EXPECT_EQ(znMapSize(&m), 0u);
    EXPECT_EQ(m.root, nullptr);
    // Clearing must free every node and value block, leaving the allocator with no live blocks.
    EXPECT_EQ(alloc.liveBlocks(), 0u) << entries << " entries freed";
}

} // namespace
