/*
 * Checks the generated vector operations with two element types. Node's copy allocates a payload
 * through the vector's allocator and must never be moved bitwise; the other type is plain int.
 * NodeOps counts live elements, and its destruct checks that each element still points at its own
 * slot, so any element relocated without copy-construct fails the test. CountingAlloc counts
 * blocks and can refuse after a set number of allocations, which drives the undo paths. The last
 * test covers the void-pointer vector and its by-value wrappers.
 */
#include "core/util/znptrvector.h"
#include "core/util/znstring.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

// A record whose copy allocates through the vector's allocator and which
// points into itself, like the records that hold list headers: a bitwise
// move would leave self pointing at the old slot.
struct Node {
    // Set by copyConstruct to the slot it fills; destruct expects it unchanged.
    Node* self;
    int* payload;
};

// Raised by each copy-construct and lowered by each destruct, so a leak or a double destruct
// leaves it non-zero at TearDown.
static int liveNodes = 0;

struct NodeOps {
    static constexpr bool plain = false;
    // Returns false when the payload allocation is refused, before anything is counted.
    static bool copyConstruct(Node* slot, const Node* source, ZnAlloc* alloc)
    {
        auto* payload = static_cast<int*>(znAllocAllocate(alloc, sizeof(int)));
        if (payload == nullptr) {
            return false;
        }
        *payload = *source->payload;
        slot->self = slot;
        slot->payload = payload;
        ++liveNodes;
        return true;
    }
    static void destruct(Node* node)
    {
        EXPECT_EQ(node->self, node) << "element moved without copy-construct";
        --liveNodes;
        znAllocDeallocate(nodeAlloc, sizeof(int), node->payload);
    }
    static int equal(const Node* a, const Node* b) { return *a->payload == *b->payload ? 1 : 0; }
    // destruct gets no allocator argument, so the fixture stores here the one the vector uses.
    static ZnAlloc* nodeAlloc;
};
ZnAlloc* NodeOps::nodeAlloc = nullptr;

// Generates the _ZnVectorTestNode type and its functions from the element type and ops; the next
// two lines add PopBack and Equal.
ZN_VECTOR_DECLARE(TestNode, Node, NodeOps)
ZN_VECTOR_DECLARE_POPBACK(TestNode)
ZN_VECTOR_DECLARE_EQUAL(TestNode)

ZN_VECTOR_DECLARE(TestInt, int, ZnPlainOps<int>)

namespace {

class NodeVector : public ::testing::Test {
protected:
    void SetUp() override
    {
        NodeOps::nodeAlloc = alloc.get();
        liveNodes = 0;
        _ZnVectorTestNodeConstruct(&v, alloc.get());
    }
    void TearDown() override
    {
        _ZnVectorTestNodeDestruct(&v);
        EXPECT_EQ(liveNodes, 0);
    }
    // The source payload is a local. The vector's copy allocates its own payload, so nothing
    // points at the stack after the call.
    void push(int value)
    {
        int payload = value;
        Node n{nullptr, &payload};
        n.self = &n;
        Node* pushed = _ZnVectorTestNodePushBack(&v, &n);
        ASSERT_EQ(pushed, v.data + v.size - 1);
    }
    std::vector<int> values() const
    {
        std::vector<int> out;
        for (uint32_t i = 0; i < v.size; ++i) {
            out.push_back(*v.data[i].payload);
        }
        return out;
    }

    CountingAlloc alloc;
    _ZnVectorTestNode v{};
};

// Capacity goes from 0 to 4 on the first push, and each later growth takes 2 * old + 1. That gives
// 4 to 9 on the fifth push, 9 to 19 on the tenth, and 19 to 39 on the twentieth.
TEST_F(NodeVector, GrowthSequenceIsFourNineNineteen)
{
    EXPECT_EQ(v.capacity, 0u);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 20; ++i) {
        push(i);
        if (capacities.empty() || capacities.back() != v.capacity) {
            capacities.push_back(v.capacity);
        }
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 9, 19, 39}));
    EXPECT_EQ(values().back(), 19);
}

// Reserve gives at least four on an empty vector, so 2 becomes 4, while 10 is taken as is.
TEST_F(NodeVector, ReserveOnEmptyTakesAtLeastFour)
{
    EXPECT_EQ(_ZnVectorTestNodeReserve(&v, 2), 1);
    EXPECT_EQ(v.capacity, 4u);
    _ZnVectorTestNodeDestruct(&v);
    _ZnVectorTestNodeConstruct(&v, alloc.get());
    EXPECT_EQ(_ZnVectorTestNodeReserve(&v, 10), 1);
    EXPECT_EQ(v.capacity, 10u);
}

TEST_F(NodeVector, ClearKeepsTheBlock)
{
    push(1);
    push(2);
    const size_t blocks = alloc.allocations();
    // Clear destructs the elements but keeps the block, so the next push allocates only its
    // payload.
    _ZnVectorTestNodeClear(&v);
    EXPECT_EQ(v.size, 0u);
    EXPECT_EQ(v.capacity, 4u);
    push(3);
    EXPECT_EQ(alloc.allocations(), blocks + 1) << "only the new payload";
}

TEST_F(NodeVector, InsertShiftsByCopyAndReturnsAnIteratorIntoTheNewBlock)
{
    for (int i = 0; i < 4; ++i) {
        push(i * 10);
    }
    int payload = 5;
    Node n{&n, &payload};
    // Inserting into the full vector grows it from 4 to 9. The returned pointer points into the
    // new block, at the insert position.
    Node* it = _ZnVectorTestNodeInsert(&v, v.data + 1, &n);
    EXPECT_EQ(v.capacity, 9u);
    EXPECT_EQ(it, v.data + 1);
    EXPECT_EQ(values(), (std::vector<int>{0, 5, 10, 20, 30}));
    // A position one past the last element appends.
    it = _ZnVectorTestNodeInsert(&v, v.data + v.size, &n);
    EXPECT_EQ(it, v.data + 5);
    EXPECT_EQ(values(), (std::vector<int>{0, 5, 10, 20, 30, 5}));
}

TEST_F(NodeVector, EraseMovesLaterElementsDown)
{
    for (int i = 1; i <= 3; ++i) {
        push(i);
    }
    // Erase returns the position of the element that followed; erasing the last element returns
    // end.
    Node* it = _ZnVectorTestNodeErase(&v, v.data);
    EXPECT_EQ(it, v.data);
    EXPECT_EQ(values(), (std::vector<int>{2, 3}));
    it = _ZnVectorTestNodeErase(&v, v.data + 1);
    EXPECT_EQ(it, v.data + v.size);
    EXPECT_EQ(values(), (std::vector<int>{2}));
}

TEST_F(NodeVector, PushingOwnElementWhileGrowing)
{
    for (int i = 0; i < 4; ++i) {
        push(i);
    }
    ASSERT_EQ(v.size, v.capacity);
    // The source lies in the block that growth replaces, yet its value must still be copied
    // correctly.
    _ZnVectorTestNodePushBack(&v, &v.data[1]);
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 2, 3, 1}));
    while (v.size < v.capacity) {
        push(9);
    }
    // Also at insert: data[2] holds 2, and after the shift that old element sits at index 3.
    _ZnVectorTestNodeInsert(&v, v.data, &v.data[2]);
    EXPECT_EQ(values()[0], 2);
    EXPECT_EQ(values()[3], 2);
}

TEST_F(NodeVector, GrowthWhoseElementCopyFailsIsUndone)
{
    for (int i = 0; i < 4; ++i) {
        push(i);
    }
    Node* oldData = v.data;
    alloc.failAfter(3); // the new block and two of the four element copies
    int payload = 99;
    Node n{&n, &payload};
    // A push that cannot grow returns end instead of a new element.
    EXPECT_EQ(_ZnVectorTestNodePushBack(&v, &n), v.data + v.size);
    alloc.failAfter(-1);
    // The old block stays with its four elements, and the copies already made into the new block
    // were destructed.
    EXPECT_EQ(v.data, oldData);
    EXPECT_EQ(v.capacity, 4u);
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(liveNodes, 4);
}

TEST_F(NodeVector, FillDestructsLiveSlotsAndConstructsTheRest)
{
    push(7);
    int payload = 3;
    Node n{&n, &payload};
    // The one live element is destructed and three copies of n are constructed.
    EXPECT_EQ(_ZnVectorTestNodeFill(&v, 3, &n), 1);
    EXPECT_EQ(values(), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(liveNodes, 3);
}

TEST_F(NodeVector, CopiesAreDeepAndEqual)
{
    push(1);
    push(2);
    _ZnVectorTestNode copy;
    ASSERT_NE(_ZnVectorTestNodeConstructCopy(&copy, &v, alloc.get()), nullptr);
    // Equality compares payload values through NodeOps::equal.
    EXPECT_EQ(_ZnVectorTestNodeEqual(&copy, &v), 1);
    _ZnVectorTestNodePopBack(&copy);
    EXPECT_EQ(_ZnVectorTestNodeEqual(&copy, &v), 0);
    _ZnVectorTestNodeCopy(&copy, &v);
    EXPECT_EQ(_ZnVectorTestNodeEqual(&copy, &v), 1);
    // Copying onto itself returns the vector and keeps both elements.
    EXPECT_EQ(_ZnVectorTestNodeCopy(&copy, &copy), &copy);
    EXPECT_EQ(copy.size, 2u);
    _ZnVectorTestNodeDestruct(&copy);

    _ZnVectorTestNode empty;
    _ZnVectorTestNodeConstruct(&empty, alloc.get());
    const size_t blocks = alloc.allocations();
    _ZnVectorTestNode emptyCopy;
    _ZnVectorTestNodeConstructCopy(&emptyCopy, &empty, alloc.get());
    _ZnVectorTestNodeCopy(&emptyCopy, &empty);
    EXPECT_EQ(alloc.allocations(), blocks) << "copies of an empty vector take no block";
    _ZnVectorTestNodeDestruct(&emptyCopy);
    _ZnVectorTestNodeDestruct(&empty);
}

TEST_F(NodeVector, PopBackOnEmptyDoesNothing)
{
    _ZnVectorTestNodePopBack(&v);
    EXPECT_EQ(v.size, 0u);
}

TEST_F(NodeVector, AllocBackHandsOutARawSlot)
{
    // AllocBack counts the slot in size and leaves it unconstructed; the caller builds the
    // element.
    Node* slot = _ZnVectorTestNodeAllocBack(&v);
    ASSERT_NE(slot, nullptr);
    int payload = 4;
    Node n{&n, &payload};
    NodeOps::copyConstruct(slot, &n, alloc.get());
    EXPECT_EQ(values(), (std::vector<int>{4}));
}

using NodeVectorDeathTest = NodeVector;

TEST_F(NodeVectorDeathTest, InsertAndEraseOutsideTheRangeDieWithTheExpression)
{
    push(1);
    int payload = 0;
    Node n{&n, &payload};
    // Insert accepts positions up to one past the last element, erase only existing elements. The
    // message is matched as a regular expression, so parentheses and brackets are escaped.
    EXPECT_DEATH(_ZnVectorTestNodeInsert(&v, v.data + 2, &n),
                 "_ZnVectorTestNodeInsert: Assertion `it >= \\(&\\(\\(v\\)->data\\[0\\]\\)\\) && "
                 "it <= \\(&\\(\\(v\\)->data\\[\\(v\\)->size\\]\\)\\)' failed");
    EXPECT_DEATH(_ZnVectorTestNodeErase(&v, v.data + 1),
                 "_ZnVectorTestNodeErase: Assertion `i >= \\(&\\(\\(v\\)->data\\[0\\]\\)\\) && "
                 "i < \\(&\\(\\(v\\)->data\\[\\(v\\)->size\\]\\)\\)' failed");
}

TEST(PlainVector, InsertEraseAndFailedReserveOnAPlainInstance)
{
    // Blocks may hold at most four ints, so growing from four to nine is refused.
    CountingAlloc alloc(4 * sizeof(int));
    _ZnVectorTestInt v;
    _ZnVectorTestIntConstruct(&v, alloc.get());
    for (int i = 0; i < 4; ++i) {
        _ZnVectorTestIntPushBack(&v, &i);
    }
    EXPECT_EQ(_ZnVectorTestIntPushBack(&v, &v.data[0]), v.data + 4) << "9 ints pass the maximum block size";
    EXPECT_EQ(v.size, 4u);
    _ZnVectorTestIntErase(&v, v.data + 1);
    int x = 42;
    // After erasing 1 the vector holds 0, 2 and 3; inserting 42 at the front fits without growing.
    _ZnVectorTestIntInsert(&v, v.data, &x);
    EXPECT_EQ(std::vector<int>(v.data, v.data + v.size), (std::vector<int>{42, 0, 2, 3}));
    _ZnVectorTestIntDestruct(&v);
}

TEST(PtrVector, ByValueWrappersBackAndSwap)
{
    CountingAlloc alloc;
    _ZnVectorZnVoidPtr a;
    _ZnVectorZnVoidPtr b;
    _ZnVectorZnVoidPtrConstruct(&a, alloc.get());
    _ZnVectorZnVoidPtrConstruct(&b, alloc.get());
    int x = 0;
    int y = 0;
    // The znPtrVector wrappers take the pointer by value. Back returns the last element's value,
    // and Swap exchanges the two vectors' contents.
    znPtrVectorPushBack(&a, &x);
    znPtrVectorInsert(&a, a.data, &y);
    EXPECT_EQ(a.data[0], &y);
    EXPECT_EQ(_ZnVectorZnVoidPtrBack(&a), &x);
    void* null = nullptr;
    _ZnVectorZnVoidPtrFill(&b, 7, &null);
    _ZnVectorZnVoidPtrSwap(&a, &b);
    EXPECT_EQ(a.size, 7u);
    EXPECT_EQ(b.size, 2u);
    _ZnVectorZnVoidPtrPopBack(&b);
    EXPECT_EQ(_ZnVectorZnVoidPtrBack(&b), &y);
    _ZnVectorZnVoidPtrDestruct(&a);
    _ZnVectorZnVoidPtrDestruct(&b);
}

} // namespace
