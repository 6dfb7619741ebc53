/*
 * Tests a set of Megaco transaction ids stored as a sorted list of inclusive ranges, where
 * overlapping or adjacent ranges are merged on insertion. The tests cover adding ranges and single
 * ids, refusing reversed ranges, rollback on allocation failure, union with another set or itself,
 * copies, order-sensitive list equality, and per-id iteration. ranges() flattens the list into
 * first/last pairs, so each test compares whole contents at once.
 */
#include "core/util/znidrange.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// Walks the list from its first node to the end sentinel through next pointers; the ack is passed
// straight to the list functions.
Ranges ranges(ZnMegacoResponseAck* ack)
{
    Ranges out;
    for (auto* n = _ZnListZnMegacoTransactionIdRangeBegin(ack); n != _ZnListZnMegacoTransactionIdRangeEnd(ack);
         n = n->next) {
        out.emplace_back(n->element.first, n->element.last);
    }
    return out;
}

struct AddCase {
    const char* name;
    Ranges start;
    std::pair<uint32_t, uint32_t> add;
    Ranges expected;
};

TEST(ResponseAck, AddingMergesOverlappingAndTouchingRanges)
{
    // Ranges also merge when they only touch. Adding 11 between {10,10} and {12,20} yields
    // {10,20}. The largest-id cases check that merging at 4294967295 works, and that adding an id
    // already covered at the top changes nothing.
    const AddCase cases[] = {
        {"into a gap", {{1, 3}, {12, 20}}, {10, 10}, {{1, 3}, {10, 10}, {12, 20}}},
        {"touching both sides", {{1, 3}, {10, 10}, {12, 20}}, {11, 11}, {{1, 3}, {10, 20}}},
        {"over several", {{1, 3}, {5, 5}, {8, 9}, {40, 40}}, {2, 30}, {{1, 30}, {40, 40}}},
        {"inside a range", {{1, 30}}, {7, 7}, {{1, 30}}},
        {"same first id", {{4, 6}}, {4, 9}, {{4, 9}}},
        {"before everything", {{5, 9}}, {1, 2}, {{1, 2}, {5, 9}}},
        {"the largest id touches what follows", {{4294967295u, 4294967295u}}, {4294967294u, 4294967294u},
         {{4294967294u, 4294967295u}}},
        {"after the largest id", {{0, 4294967295u}}, {4294967295u, 4294967295u}, {{0, 4294967295u}}},
    };
    for (const AddCase& c : cases) {
        // Each case gets a fresh allocator and set, so nothing carries over between cases.
        CountingAlloc alloc;
        ZnMegacoResponseAck ack;
        znMegacoResponseAckConstructA(&ack, alloc.get());
        for (auto [first, last] : c.start) {
            // Start ranges are listed in ascending, non-touching order, so each add must succeed
            // and leave them exactly as given.
            ASSERT_EQ(znMegacoResponseAckAddRange(&ack, first, last), 1) << c.name;
        }
        ASSERT_EQ(ranges(&ack), c.start) << c.name;
        EXPECT_EQ(znMegacoResponseAckAddRange(&ack, c.add.first, c.add.second), 1) << c.name;
        EXPECT_EQ(ranges(&ack), c.expected) << c.name;
        znMegacoResponseAckDestruct(&ack);
    }
}

TEST(ResponseAck, SingleIdsMergeInAnyOrder)
{
    ZnMegacoResponseAck ack;
    znMegacoResponseAckConstruct(&ack);
    // 6 arrives last and fills the gap, so {5,5} and {7,7} become {5,7}.
    for (uint32_t id : {5u, 7u, 6u}) {
        znMegacoResponseAckAddId(&ack, id);
    }
    EXPECT_EQ(ranges(&ack), (Ranges{{5, 7}}));
    znMegacoResponseAckClear(&ack);
    EXPECT_EQ(znMegacoResponseAckIsEmpty(&ack), 1);
    znMegacoResponseAckAddId(&ack, 0);
    znMegacoResponseAckAddId(&ack, 0);
    EXPECT_EQ(ranges(&ack), (Ranges{{0, 0}}));
    // A range whose first id is above its last returns 0 and leaves the set unchanged.
    EXPECT_EQ(znMegacoResponseAckAddRange(&ack, 9, 8), 0) << "a reversed range is refused";
    EXPECT_EQ(ranges(&ack), (Ranges{{0, 0}}));
    znMegacoResponseAckDestruct(&ack);
}

TEST(ResponseAck, FailedInsertionLeavesTheSetUnchanged)
{
    CountingAlloc alloc;
    ZnMegacoResponseAck ack;
    znMegacoResponseAckConstructA(&ack, alloc.get());
    znMegacoResponseAckAddRange(&ack, 1, 3);
    // The next allocation fails. 10 neither overlaps nor touches {1,3}, so it needs a new node;
    // the add returns 0 and the set keeps its old contents.
    alloc.failAfter(0);
    EXPECT_EQ(znMegacoResponseAckAddId(&ack, 10), 0);
    EXPECT_EQ(ranges(&ack), (Ranges{{1, 3}}));
    alloc.failAfter(-1);
    znMegacoResponseAckDestruct(&ack);
}

TEST(ResponseAck, AddAllAndCopies)
{
    ZnMegacoResponseAck a;
    ZnMegacoResponseAck b;
    znMegacoResponseAckConstruct(&a);
    znMegacoResponseAckConstruct(&b);
    znMegacoResponseAckAddRange(&a, 1, 3);
    znMegacoResponseAckAddRange(&b, 4, 6);
    znMegacoResponseAckAddRange(&b, 10, 10);
    EXPECT_EQ(znMegacoResponseAckAddAll(&a, &b), 1);
    EXPECT_EQ(ranges(&a), (Ranges{{1, 6}, {10, 10}}));
    // Adding a set to itself must return 1 and leave it as it was.
    EXPECT_EQ(znMegacoResponseAckAddAll(&a, &a), 1);
    EXPECT_EQ(ranges(&a), (Ranges{{1, 6}, {10, 10}}));

    ZnMegacoResponseAck c;
    ASSERT_EQ(znMegacoResponseAckConstructCopy(&c, &a, &znDefaultAlloc), &c);
    EXPECT_EQ(_ZnListZnMegacoTransactionIdRangeEqual(&a, &c), 1);
    EXPECT_EQ(znMegacoResponseAckCopy(&b, &c), &b);
    EXPECT_EQ(ranges(&b), ranges(&a));
    for (auto* ack : {&a, &b, &c}) {
        znMegacoResponseAckDestruct(ack);
    }
}

TEST(ResponseAck, EqualListsNeedTheSameOrder)
{
    ZnMegacoTransactionIdRange r1;
    ZnMegacoTransactionIdRange r2;
    znMegacoTransactionIdRangeConstruct(&r1, 1, 2);
    znMegacoTransactionIdRangeConstruct(&r2, 5, 9);
    _ZnListZnMegacoTransactionIdRange a;
    _ZnListZnMegacoTransactionIdRange b;
    _ZnListZnMegacoTransactionIdRangeConstruct(&a, &znDefaultAlloc);
    _ZnListZnMegacoTransactionIdRangeConstruct(&b, &znDefaultAlloc);
    _ZnListZnMegacoTransactionIdRangePushBack(&a, &r1);
    _ZnListZnMegacoTransactionIdRangePushBack(&a, &r2);
    _ZnListZnMegacoTransactionIdRangePushBack(&b, &r2);
    _ZnListZnMegacoTransactionIdRangePushBack(&b, &r1);
    EXPECT_EQ(_ZnListZnMegacoTransactionIdRangeEqual(&a, &b), 0);
    // Swapping the two elements' contents puts b into a's order, which makes the lists equal;
    // equality compares element by element in list order.
    znMegacoTransactionIdRangeSwap(&b.first->element, &b.first->next->element);
    EXPECT_EQ(_ZnListZnMegacoTransactionIdRangeEqual(&a, &b), 1);
    EXPECT_EQ(znMegacoTransactionIdRangeEqual(&r1, &r2), 0);
    _ZnListZnMegacoTransactionIdRangeDestruct(&a);
    _ZnListZnMegacoTransactionIdRangeDestruct(&b);
}

void collectId(uint32_t id, void* user)
{
    static_cast<std::vector<uint32_t>*>(user)->push_back(id);
}

TEST(ResponseAck, ForEachIdVisitsEveryIdInOrderAndStopsAtTheLargest)
{
    ZnMegacoResponseAck ack;
    znMegacoResponseAckConstruct(&ack);
    std::vector<uint32_t> ids;
    // An empty set calls the callback zero times.
    znMegacoResponseAckForEachId(&ack, collectId, &ids);
    EXPECT_TRUE(ids.empty());
    znMegacoResponseAckAddRange(&ack, 3, 5);
    // The range ending at 4294967295 is visited once per id, and iteration stops there instead of
    // wrapping around to 0.
    znMegacoResponseAckAddRange(&ack, 4294967294u, 4294967295u);
    znMegacoResponseAckForEachId(&ack, collectId, &ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 4, 5, 4294967294u, 4294967295u}));
    znMegacoResponseAckDestruct(&ack);
}

} // namespace
