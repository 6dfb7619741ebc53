/*
 * Tests a macro-generated doubly linked list with an end sentinel, instantiated for an element
 * type that has its own copy, destruct and equality operations, and also the list of void
 * pointers. Each Boxed copy takes a block from the list's allocator and counts itself in
 * liveBoxes. CountingAlloc counts blocks and can be made to fail, so each test checks that a
 * failed operation leaves the list unchanged and that destruction gives every block back. The
 * tests cover single operations, copy, swap and splice over one or two allocators, and a long
 * random run checked against std::list.
 */
#include "core/util/znlist.h"
#include "core/util/znptrlist.h"

#include <iterator>
#include <list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

// An element whose copy takes a block from the list's allocator and remembers
// it, so a node copied onto the wrong allocator or never destructed shows up
// in the allocator's books.
struct Boxed {
    // Points at the int this element owns; in a source value built by box it points at the
    // caller's variable instead.
    int* value;
    // The allocator the value came from, which destruct uses to free it; null in source values.
    ZnAlloc* alloc;
};

// Counts Boxed copies not yet destructed; it must be back at 0 once every list is destructed.
static int liveBoxes = 0;

struct BoxedOps {
    static constexpr bool plain = false;
    // Takes one int block from the given allocator and copies the value into it. On allocation
    // failure it returns false and leaves the slot untouched, so the list can back out.
    static bool copyConstruct(Boxed* slot, const Boxed* source, ZnAlloc* alloc)
    {
        auto* value = static_cast<int*>(znAllocAllocate(alloc, sizeof(int)));
        if (value == nullptr) {
            return false;
        }
        *value = *source->value;
        slot->value = value;
        slot->alloc = alloc;
        ++liveBoxes;
        return true;
    }
    static void destruct(Boxed* b)
    {
        znAllocDeallocate(b->alloc, sizeof(int), b->value);
        --liveBoxes;
    }
    static int equal(const Boxed* a, const Boxed* b) { return *a->value == *b->value ? 1 : 0; }
};

ZN_LIST_DECLARE(TestBoxed, Boxed, BoxedOps)
ZN_LIST_DECLARE_ELEMENT_FORMS(TestBoxed, Boxed)
ZN_LIST_DECLARE_EQUAL(TestBoxed)
ZN_LIST_DECLARE_AT(TestBoxed, Boxed)

namespace {

using Node = _ZnListTestBoxedNode;

// The links must agree in both directions and end at the list's own sentinel.
void expectWellFormed(_ZnListTestBoxed* l, ZnAlloc* alloc)
{
    Node* end = _ZnListTestBoxedEnd(l);
    EXPECT_EQ(end->next, nullptr);
    uint32_t count = 0;
    Node* prev = nullptr;
    for (Node* n = l->first; n != end; n = n->next) {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->prev, prev);
        EXPECT_EQ(n->element.alloc, alloc) << "element not on the list's allocator";
        prev = n;
        ++count;
    }
    EXPECT_EQ(end->prev, prev);
    EXPECT_EQ(count, l->size);
}

std::vector<int> values(_ZnListTestBoxed* l)
{
    std::vector<int> out;
    for (Node* n = l->first; n != _ZnListTestBoxedEnd(l); n = n->next) {
        out.push_back(*n->element.value);
    }
    return out;
}

std::vector<int> values(const std::list<int>& l)
{
    return {l.begin(), l.end()};
}

// The result borrows the caller's int, which must outlive the push that copies it.
Boxed box(int& v)
{
    return Boxed{&v, nullptr};
}

// Steps i links from first with no bound check; i equal to size yields the end sentinel.
Node* nodeAt(_ZnListTestBoxed* l, size_t i)
{
    Node* n = l->first;
    while (i-- > 0) {
        n = n->next;
    }
    return n;
}

TEST(List, FreshListAndErasingTheOnlyNode)
{
    CountingAlloc alloc;
    _ZnListTestBoxed l;
    _ZnListTestBoxedConstruct(&l, alloc.get());
    EXPECT_EQ(l.first, _ZnListTestBoxedEnd(&l));
    EXPECT_EQ(l.size, 0u);
    EXPECT_EQ(l.end.prev, nullptr);

    int v = 7;
    Boxed b = box(v);
    Node* n = _ZnListTestBoxedPushBack(&l, &b);
    EXPECT_EQ(l.first, n);
    EXPECT_EQ(l.end.prev, n);
    EXPECT_EQ(_ZnListTestBoxedErase(&l, n), _ZnListTestBoxedEnd(&l));
    EXPECT_EQ(l.first, _ZnListTestBoxedEnd(&l));
    EXPECT_EQ(l.end.prev, nullptr);
    // Erasing the sentinel returns null; popping from an empty list is a no-op.
    EXPECT_EQ(_ZnListTestBoxedErase(&l, _ZnListTestBoxedEnd(&l)), nullptr);
    _ZnListTestBoxedPopFront(&l);
    _ZnListTestBoxedPopBack(&l);
    EXPECT_EQ(l.size, 0u);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST(List, FailedNodeOrElementAllocationLeavesTheListUnchanged)
{
    CountingAlloc alloc;
    _ZnListTestBoxed l;
    _ZnListTestBoxedConstruct(&l, alloc.get());
    int v = 1;
    Boxed b = box(v);
    _ZnListTestBoxedPushBack(&l, &b);
    // A budget of 0 makes the node allocation fail; a budget of 1 lets the node through and fails
    // the element copy. In both cases the list still holds only its node and int block, which
    // makes 2 live blocks.
    for (int budget : {0, 1}) {
        alloc.failAfter(budget);
        EXPECT_EQ(_ZnListTestBoxedPushFront(&l, &b), _ZnListTestBoxedEnd(&l)) << budget;
        EXPECT_EQ(_ZnListTestBoxedInsert(&l, l.first, &b), _ZnListTestBoxedEnd(&l)) << budget;
        alloc.failAfter(-1);
        EXPECT_EQ(values(&l), std::vector<int>{1});
        EXPECT_EQ(alloc.liveBlocks(), 2u) << "the node of a failed element copy is given back";
    }
    _ZnListTestBoxedDestruct(&l);
}

TEST(List, RemoveErasesEveryEqualElementIncludingTheOneNamed)
{
    CountingAlloc alloc;
    _ZnListTestBoxed l;
    _ZnListTestBoxedConstruct(&l, alloc.get());
    // Three 3s are removed even though the value named lives inside a node that is itself erased.
    for (int v : {3, 1, 3, 2, 3}) {
        Boxed b = box(v);
        _ZnListTestBoxedPushBack(&l, &b);
    }
    // The value named lives in the first node of the list itself.
    EXPECT_EQ(_ZnListTestBoxedRemove(&l, &l.first->element), _ZnListTestBoxedEnd(&l));
    EXPECT_EQ(values(&l), (std::vector<int>{1, 2}));
    expectWellFormed(&l, alloc.get());
    _ZnListTestBoxedDestruct(&l);
    EXPECT_EQ(liveBoxes, 0);
}

TEST(List, EqualComparesInOrder)
{
    CountingAlloc alloc;
    _ZnListTestBoxed a;
    _ZnListTestBoxed b;
    _ZnListTestBoxedConstruct(&a, alloc.get());
    _ZnListTestBoxedConstruct(&b, alloc.get());
    // a ends up as 1,2 and b as 2,1. Popping one end of each leaves both as 1.
    for (int v : {1, 2}) {
        Boxed x = box(v);
        _ZnListTestBoxedPushBack(&a, &x);
        _ZnListTestBoxedPushFront(&b, &x);
    }
    EXPECT_EQ(_ZnListTestBoxedEqual(&a, &b), 0);
    _ZnListTestBoxedPopFront(&b);
    EXPECT_EQ(_ZnListTestBoxedEqual(&a, &b), 0);
    _ZnListTestBoxedPopBack(&a);
    EXPECT_EQ(_ZnListTestBoxedEqual(&a, &b), 1);
    _ZnListTestBoxedDestruct(&a);
    _ZnListTestBoxedDestruct(&b);
}

TEST(List, CopiesThatRunOutOfMemoryReportItAndChangeNothing)
{
    CountingAlloc source;
    CountingAlloc target;
    _ZnListTestBoxed s;
    _ZnListTestBoxedConstruct(&s, source.get());
    for (int v : {1, 2, 3}) {
        Boxed b = box(v);
        _ZnListTestBoxedPushBack(&s, &b);
    }
    _ZnListTestBoxed t;
    // Copying three elements takes six blocks, one node and one int each. After three allocations
    // the copy fails; it returns null, t is left empty with its blocks freed, and the PushBack
    // below uses t as it stands.
    target.failAfter(3);
    EXPECT_EQ(_ZnListTestBoxedConstructCopy(&t, &s, target.get()), nullptr);
    EXPECT_EQ(t.size, 0u);
    EXPECT_EQ(target.liveBlocks(), 0u);

    target.failAfter(-1);
    int v = 9;
    Boxed b = box(v);
    _ZnListTestBoxedPushBack(&t, &b);
    // t already holds 2 blocks and the copy needs 6 more, so this copy fails partway. The old
    // contents survive, so the new nodes are built before the old ones are dropped.
    target.failAfter(5);
    EXPECT_EQ(_ZnListTestBoxedCopy(&t, &s), nullptr);
    EXPECT_EQ(values(&t), std::vector<int>{9}) << "a failed assignment keeps the old contents";
    target.failAfter(-1);
    EXPECT_EQ(_ZnListTestBoxedCopy(&t, &s), &t);
    EXPECT_EQ(values(&t), (std::vector<int>{1, 2, 3}));
    expectWellFormed(&t, target.get());
    // Copying a list onto itself returns it unchanged.
    EXPECT_EQ(_ZnListTestBoxedCopy(&t, &t), &t);
    EXPECT_EQ(values(&t), (std::vector<int>{1, 2, 3}));

    _ZnListTestBoxedDestruct(&s);
    _ZnListTestBoxedDestruct(&t);
}

TEST(List, SwapOverTwoAllocatorsKeepsEachListsNodesOnItsOwn)
{
    CountingAlloc first;
    CountingAlloc second;
    _ZnListTestBoxed a;
    _ZnListTestBoxed b;
    _ZnListTestBoxedConstruct(&a, first.get());
    _ZnListTestBoxedConstruct(&b, second.get());
    for (int v : {1, 2}) {
        Boxed x = box(v);
        _ZnListTestBoxedPushBack(&a, &x);
    }
    int v = 5;
    Boxed x = box(v);
    _ZnListTestBoxedPushBack(&b, &x);

    // Swapping across allocators copies a's two elements into b's allocator. With only one
    // allocation allowed that fails, so swap returns 0 and both lists are unchanged.
    second.failAfter(1);
    EXPECT_EQ(_ZnListTestBoxedSwap(&a, &b), 0);
    second.failAfter(-1);
    EXPECT_EQ(values(&a), (std::vector<int>{1, 2}));
    EXPECT_EQ(values(&b), std::vector<int>{5});

    EXPECT_EQ(_ZnListTestBoxedSwap(&a, &b), 1);
    EXPECT_EQ(values(&a), std::vector<int>{5});
    EXPECT_EQ(values(&b), (std::vector<int>{1, 2}));
    expectWellFormed(&a, first.get());
    expectWellFormed(&b, second.get());
    // After the swap each list's elements are on its own allocator: first holds 5's node and int,
    // second holds two nodes and two ints.
    EXPECT_EQ(first.liveBlocks(), 2u);
    EXPECT_EQ(second.liveBlocks(), 4u);
    _ZnListTestBoxedDestruct(&a);
    _ZnListTestBoxedDestruct(&b);
}

TEST(List, SpliceOverOneAllocatorRelinksWithoutAllocating)
{
    CountingAlloc alloc;
    _ZnListTestBoxed a;
    _ZnListTestBoxed b;
    _ZnListTestBoxedConstruct(&a, alloc.get());
    _ZnListTestBoxedConstruct(&b, alloc.get());
    for (int v : {1, 2, 3, 4}) {
        Boxed x = box(v);
        _ZnListTestBoxedPushBack(&a, &x);
    }
    int v = 10;
    Boxed x = box(v);
    _ZnListTestBoxedPushBack(&b, &x);
    Node* moved = nodeAt(&a, 1);
    const uint64_t before = alloc.allocations();
    // Moves the half-open range from the node of 2 up to the node of 4, which is 2 and 3, before
    // b's first node. With one allocator the nodes are relinked with no new allocation.
    EXPECT_EQ(_ZnListTestBoxedSplice(&b, b.first, &a, moved, nodeAt(&a, 3)), 1);
    EXPECT_EQ(alloc.allocations(), before);
    EXPECT_EQ(values(&a), (std::vector<int>{1, 4}));
    EXPECT_EQ(values(&b), (std::vector<int>{2, 3, 10}));
    EXPECT_EQ(b.first, moved) << "nodes are not reallocated";
    expectWellFormed(&a, alloc.get());
    expectWellFormed(&b, alloc.get());
    _ZnListTestBoxedDestruct(&a);
    _ZnListTestBoxedDestruct(&b);
}

TEST(List, SpliceOverTwoAllocatorsStopsAtAFailedCopyWithoutLosingElements)
{
    CountingAlloc first;
    CountingAlloc second;
    _ZnListTestBoxed a;
    _ZnListTestBoxed b;
    _ZnListTestBoxedConstruct(&a, first.get());
    _ZnListTestBoxedConstruct(&b, second.get());
    for (int v : {1, 2, 3}) {
        Boxed x = box(v);
        _ZnListTestBoxedPushBack(&a, &x);
    }
    // Two allocations let element 1 move to b, and element 2 then fails. Splice returns 0 with 1
    // moved and 2,3 still in a, so elements move one at a time and each leaves the source only
    // once its copy exists.
    second.failAfter(2);
    EXPECT_EQ(_ZnListTestBoxedSplice(&b, _ZnListTestBoxedEnd(&b), &a, a.first, _ZnListTestBoxedEnd(&a)), 0);
    EXPECT_EQ(values(&a), (std::vector<int>{2, 3}));
    EXPECT_EQ(values(&b), std::vector<int>{1});
    second.failAfter(-1);
    EXPECT_EQ(_ZnListTestBoxedSplice(&b, _ZnListTestBoxedEnd(&b), &a, a.first, _ZnListTestBoxedEnd(&a)), 1);
    EXPECT_EQ(values(&b), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.size, 0u);
    expectWellFormed(&a, first.get());
    expectWellFormed(&b, second.get());
    _ZnListTestBoxedDestruct(&b);
}

using ListDeathTest = ::testing::Test;

TEST_F(ListDeathTest, AtBeyondTheSizeDiesWithTheExpression)
{
    _ZnListTestBoxed l;
    _ZnListTestBoxedConstruct(&l, &znDefaultAlloc);
    int v = 4;
    Boxed b = box(v);
    _ZnListTestBoxedPushBack(&l, &b);
    EXPECT_EQ(*_ZnListTestBoxedAt(&l, 0)->value, 4);
    // The pattern relies on the C library's assert message naming the generated function and its
    // condition.
    EXPECT_DEATH(_ZnListTestBoxedAt(&l, 1), "_ZnListTestBoxedAt: Assertion `i < l->size' failed");
    _ZnListTestBoxedDestruct(&l);
}

// Random operations on three lists (two sharing an allocator) against
// std::list, with allocation failures mixed in: a failed operation must leave
// the list as it was.
TEST(List, DifferentialAgainstStdList)
{
    CountingAlloc shared;
    CountingAlloc other;
    _ZnListTestBoxed lists[3];
    std::list<int> mirrors[3];
    ZnAlloc* allocs[3] = {shared.get(), shared.get(), other.get()};
    CountingAlloc* counters[3] = {&shared, &shared, &other};
    for (int i = 0; i < 3; ++i) {
        _ZnListTestBoxedConstruct(&lists[i], allocs[i]);
    }
    // A fixed seed makes every run take the same steps, so a failing step number can be
    // reproduced.
    std::mt19937 rng(20240611);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };

    for (int step = 0; step < 4000; ++step) {
        const size_t i = pick(3);
        _ZnListTestBoxed* l = &lists[i];
        std::list<int>& m = mirrors[i];
        // One step in ten arms a failure after 0 or 1 allocations on the chosen list's allocator;
        // lists 0 and 1 share theirs.
        const bool failing = pick(10) == 0;
        if (failing) {
            counters[i]->failAfter(static_cast<int64_t>(pick(2)));
        }
        int v = static_cast<int>(pick(20));
        Boxed b = box(v);
        switch (pick(11)) {
        case 0:
            // The mirror changes only when the list reports success, so after a failure the two
            // stay equal only if the list was left as it was.
            if (_ZnListTestBoxedPushFront(l, &b) != _ZnListTestBoxedEnd(l)) {
                m.push_front(v);
            }
            break;
        case 1:
        case 2:
            if (_ZnListTestBoxedPushBack(l, &b) != _ZnListTestBoxedEnd(l)) {
                m.push_back(v);
            }
            break;
        case 3: {
            const size_t at = pick(m.size() + 1);
            Node* n = _ZnListTestBoxedInsert(l, nodeAt(l, at), &b);
            if (n != _ZnListTestBoxedEnd(l)) {
                EXPECT_EQ(*n->element.value, v);
                m.insert(std::next(m.begin(), static_cast<long>(at)), v);
            }
            break;
        }
        case 4:
            if (!m.empty()) {
                const size_t at = pick(m.size());
                Node* next = _ZnListTestBoxedErase(l, nodeAt(l, at));
                auto it = m.erase(std::next(m.begin(), static_cast<long>(at)));
                // Erase returns the node after the erased one, which now sits at the same index,
                // or the sentinel when the last node went.
                EXPECT_EQ(next, nodeAt(l, at));
                EXPECT_EQ(it == m.end(), next == _ZnListTestBoxedEnd(l));
            }
            break;
        case 5:
            _ZnListTestBoxedPopFront(l);
            if (!m.empty()) {
                m.pop_front();
            }
            _ZnListTestBoxedPopBack(l);
            if (!m.empty()) {
                m.pop_back();
            }
            break;
        case 6:
            _ZnListTestBoxedRemove(l, &b);
            m.remove(v);
            break;
        case 7: {
            const size_t j = pick(3);
            if (j == i) {
                break;
            }
            std::list<int>& ms = mirrors[j];
            const size_t from = pick(ms.size() + 1);
            // to lies between from and the source size, so the range is valid and may be empty.
            const size_t to = from + pick(ms.size() - from + 1);
            const size_t at = pick(m.size() + 1);
            Node* first = nodeAt(&lists[j], from);
            Node* last = nodeAt(&lists[j], to);
            auto mfirst = std::next(ms.begin(), static_cast<long>(from));
            size_t moved = 0;
            for (Node* n = first; n != last; n = n->next) {
                ++moved;
            }
            // The source size before the splice lets the number of elements actually moved be
            // derived when the splice fails partway.
            const uint32_t sourceBefore = lists[j].size;
            const int ok = _ZnListTestBoxedSplice(l, nodeAt(l, at), &lists[j], first, last);
            // A partial cross-allocator move takes a prefix of the range.
            const size_t done = ok ? moved : sourceBefore - lists[j].size;
            m.splice(std::next(m.begin(), static_cast<long>(at)), ms, mfirst,
                     std::next(mfirst, static_cast<long>(done)));
            break;
        }
        case 8: {
            const size_t j = pick(3);
            // j may equal i. A swap across allocators can fail, and only a reported success swaps
            // the mirrors.
            if (_ZnListTestBoxedSwap(l, &lists[j]) == 1) {
                std::swap(m, mirrors[j]);
            }
            break;
        }
        case 9: {
            const size_t j = pick(3);
            if (_ZnListTestBoxedCopy(l, &lists[j]) != nullptr) {
                m = mirrors[j];
            }
            break;
        }
        case 10:
            if (pick(8) == 0) {
                _ZnListTestBoxedClear(l);
                m.clear();
            }
            break;
        }
        // Disarms both allocators so the checks below and the next step start without pending
        // failures.
        shared.failAfter(-1);
        other.failAfter(-1);
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(values(&lists[k]), values(mirrors[k])) << "step " << step << " list " << k;
            expectWellFormed(&lists[k], allocs[k]);
        }
        // Lists 0 and 1 share an allocator, and Equal must agree with std::list's ordered
        // comparison.
        EXPECT_EQ(_ZnListTestBoxedEqual(&lists[0], &lists[1]), mirrors[0] == mirrors[1] ? 1 : 0);
    }
    for (auto& l : lists) {
        _ZnListTestBoxedDestruct(&l);
    }
    // All Boxed copies made over the run must have been destructed.
    EXPECT_EQ(liveBoxes, 0);
}

TEST(PointerList, ByValueFormsStoreThePointerItself)
{
    CountingAlloc alloc;
    _ZnListZnVoidPtr l;
    _ZnListZnVoidPtrConstruct(&l, alloc.get());
    int a = 0;
    int b = 0;
    // The pointer value itself is stored, so pushing &a three times gives three elements equal to
    // &a.
    _ZnListZnVoidPtrPushBack(&l, &a);
    _ZnListZnVoidPtrPushFront(&l, &b);
    _ZnListZnVoidPtrPushBack(&l, &a);
    _ZnListZnVoidPtrInsert(&l, _ZnListZnVoidPtrEnd(&l), &a);
    EXPECT_EQ(_ZnListZnVoidPtrSize(&l), 4u);
    EXPECT_EQ(_ZnListZnVoidPtrFront(&l), &b);
    EXPECT_EQ(_ZnListZnVoidPtrRemove(&l, &a), _ZnListZnVoidPtrEnd(&l));
    EXPECT_EQ(_ZnListZnVoidPtrSize(&l), 1u) << "a pointer held three times is erased three times";
    EXPECT_EQ(_ZnListZnVoidPtrBegin(&l)->element, &b);
    _ZnListZnVoidPtrDestruct(&l);
}

// Receives a pointer to the stored element, which is itself a pointer to an int.
int isOdd(void** element)
{
    return *static_cast<int*>(*element) % 2;
}

TEST(PointerList, RemoveIfErasesWhatThePredicateAccepts)
{
    CountingAlloc alloc;
    _ZnListZnVoidPtr l;
    _ZnListZnVoidPtrConstruct(&l, alloc.get());
    int numbers[] = {1, 2, 3, 4, 5};
    for (int& n : numbers) {
        _ZnListZnVoidPtrPushBack(&l, &n);
    }
    EXPECT_EQ(_ZnListZnVoidPtrRemoveIf(&l, isOdd), _ZnListZnVoidPtrEnd(&l));
    std::vector<void*> left;
    for (auto* n = _ZnListZnVoidPtrBegin(&l); n != _ZnListZnVoidPtrEnd(&l); n = n->next) {
        left.push_back(n->element);
    }
    EXPECT_EQ(left, (std::vector<void*>{&numbers[1], &numbers[3]}));
    // Clear frees every node, so no block stays live even without Destruct.
    _ZnListZnVoidPtrClear(&l);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

} // namespace
