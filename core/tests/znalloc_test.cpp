/*
 * Tests the ZnAlloc block allocator, its null and default instances, and the znMalloc path through
 * a system heap and an out-of-memory handler. Allocators built over a Recorder count calls without
 * touching the heap. ZnMallocTest swaps in flakyMalloc and clears the handler for each test, then
 * restores both. This way the global counters show exactly how often the heap and the handler were
 * called.
 */
#include "core/memory/znalloc.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

struct Recorder {
    int allocateCalls = 0;
    uint32_t lastSize = 0;
    char block[16] = {};
};

// Returns the same 16-byte block for every size; recordFree does nothing, so no heap memory is
// involved.
void* recordAllocate(void* context, uint32_t size)
{
    auto* r = static_cast<Recorder*>(context);
    ++r->allocateCalls;
    r->lastSize = size;
    return r->block;
}

void recordFree(void*, uint32_t, void*) {}

TEST(ZnAlloc, ServesExactlyTheMaximumAndRefusesOneMoreWithoutCallingAllocate)
{
    Recorder recorder;
    ZnAlloc alloc;
    // With a maximum of 100, a request of 100 reaches recordAllocate, while 101 is refused before
    // it, leaving the count at 1.
    ASSERT_EQ(znAllocConstruct(&alloc, &recorder, 100, recordAllocate, recordFree), &alloc);

    EXPECT_EQ(znAllocAllocate(&alloc, 100), recorder.block);
    EXPECT_EQ(recorder.allocateCalls, 1);
    EXPECT_EQ(recorder.lastSize, 100u);

    EXPECT_EQ(znAllocAllocate(&alloc, 101), nullptr);
    EXPECT_EQ(recorder.allocateCalls, 1);
}

TEST(ZnAlloc, NullAllocatorGivesNothingForAnySize)
{
    EXPECT_EQ(znAllocAllocate(&znNullAlloc, 0), nullptr);
    EXPECT_EQ(znAllocAllocate(&znNullAlloc, 1), nullptr);
    char block[4];
    znAllocDeallocate(&znNullAlloc, 4, block); // ignored
    EXPECT_EQ(znNullAllocAllocate(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(ZnAlloc, DefaultAllocatorServesEverySizeFromTheHeap)
{
    EXPECT_EQ(znDefaultAlloc.maxBlockSize, 0xFFFFFFFFu);
    void* block = znAllocAllocate(&znDefaultAlloc, 32);
    ASSERT_NE(block, nullptr);
    znAllocDeallocate(&znDefaultAlloc, 32, block);
}

// A system heap that fails a given number of times before it serves.
int heapFailuresLeft = 0;
int heapCalls = 0;
int handlerCalls = 0;
int handlerResult = 0;

// Returns null while heapFailuresLeft lasts, counting every call, then serves from malloc; blocks
// go back through std::free.
void* flakyMalloc(size_t size)
{
    ++heapCalls;
    if (heapFailuresLeft > 0) {
        --heapFailuresLeft;
        return nullptr;
    }
    return std::malloc(size);
}

int countingHandler(uint32_t)
{
    ++handlerCalls;
    return handlerResult;
}

class ZnMallocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousHeap_ = znMemSetSystemHeap({flakyMalloc, std::free});
        previousHandler_ = znMemSetOutOfMemoryHandler(nullptr);
        heapFailuresLeft = heapCalls = handlerCalls = handlerResult = 0;
    }
    void TearDown() override
    {
        znMemSetSystemHeap(previousHeap_);
        znMemSetOutOfMemoryHandler(previousHandler_);
    }

private:
    ZnSystemHeap previousHeap_{};
    ZnOutOfMemoryHandler previousHandler_ = nullptr;
};

TEST_F(ZnMallocTest, WithoutHandlerAFailedHeapGivesNullAtOnce)
{
    heapFailuresLeft = 1;
    EXPECT_EQ(znMalloc(8), nullptr);
    EXPECT_EQ(heapCalls, 1);
}

TEST_F(ZnMallocTest, HandlerReturningZeroIsCalledOnce)
{
    znMemSetOutOfMemoryHandler(countingHandler);
    heapFailuresLeft = 5;
    // A handler returning 0 ends the attempt: one heap call, one handler call and null, though
    // four failures were still left.
    EXPECT_EQ(znMalloc(8), nullptr);
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(heapCalls, 1);
}

TEST_F(ZnMallocTest, HandlerReturningNonzeroRetriesUntilTheHeapServes)
{
    znMemSetOutOfMemoryHandler(countingHandler);
    handlerResult = 1;
    heapFailuresLeft = 3;
    void* block = znMalloc(8);
    ASSERT_NE(block, nullptr);
    // Each nonzero return means retry: 3 failures give 3 handler calls, and the fourth heap call
    // serves.
    EXPECT_EQ(handlerCalls, 3);
    EXPECT_EQ(heapCalls, 4);
    znFree(block);
}

TEST_F(ZnMallocTest, SetHandlerReturnsThePreviousOne)
{
    EXPECT_EQ(znMemSetOutOfMemoryHandler(countingHandler), nullptr);
    EXPECT_EQ(znMemSetOutOfMemoryHandler(nullptr), countingHandler);
}

TEST(ZnCalloc, GivesAZeroedBlock)
{
    // 7 * 9 = 63 bytes, each checked for zero.
    auto* block = static_cast<unsigned char*>(znCalloc(7, 9));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 63; ++i) {
        EXPECT_EQ(block[i], 0) << i;
    }
    znFree(block);
}

TEST(ZnMem, InitAlwaysSucceeds)
{
    EXPECT_EQ(znMemInit(), 1);
    znMemEnd();
}

} // namespace
