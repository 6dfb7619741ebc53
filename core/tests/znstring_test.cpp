/*
 * Tests ZnString, a handle usable as a C string whose header, reached through znStringHeader,
 * holds capacity and a reference count, and the vector of such strings. Copies on the same
 * allocator share one block and raise refs; a write first gives the writer its own block, and a
 * copy onto another allocator takes its own block at once. A counting allocator checks live block
 * counts and makes allocations fail, while capacityOf and refsOf read the header to check growth
 * and sharing.
 */
#include "core/util/znstring.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

// The length is the strlen of the text; the EXPECT flags a failed allocation.
ZnString make(const char* text, ZnAlloc* alloc)
{
    ZnString s;
    EXPECT_NE(znStringConstructN(&s, text, static_cast<uint32_t>(std::strlen(text)), alloc), nullptr);
    return s;
}

uint32_t capacityOf(ZnString s)
{
    return znStringHeader(s)->capacity;
}

uint32_t refsOf(ZnString s)
{
    return znStringHeader(s)->refs;
}

TEST(ZnString, ConstructGivesLengthAndMinimumCapacity)
{
    CountingAlloc alloc;
    ZnString s = make("abc", alloc.get());
    EXPECT_STREQ(s, "abc");
    EXPECT_EQ(znStringLength(s), 3u);
    // Capacity is at least 15 for 3 or 0 characters, while an explicit reserve of 40 gives exactly
    // 40.
    EXPECT_EQ(capacityOf(s), 15u);
    ZnString empty;
    znStringConstructN(&empty, "ignored", 0, alloc.get());
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(capacityOf(empty), 15u);
    ZnString reserved;
    znStringConstructReserve(&reserved, 40, alloc.get());
    EXPECT_EQ(znStringLength(reserved), 0u);
    EXPECT_EQ(capacityOf(reserved), 40u);
    znStringDestruct(&s);
    znStringDestruct(&empty);
    znStringDestruct(&reserved);
}

TEST(ZnString, ConstructNStopsCopyingAtANulButKeepsTheLength)
{
    CountingAlloc alloc;
    ZnString s;
    // Length 5 is kept though copying stops at the NUL, so bytes 2 through 5 are zero.
    znStringConstructN(&s, "ab\0cd", 5, alloc.get());
    EXPECT_EQ(znStringLength(s), 5u);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(std::memcmp(s, "ab\0\0\0", 6), 0);
    znStringDestruct(&s);
}

TEST(ZnString, FailedConstructLeavesANullHandle)
{
    CountingAlloc alloc;
    alloc.failAfter(0);
    // The handle starts non-null so the test can see a failed construct sets it to nullptr.
    ZnString s = reinterpret_cast<ZnString>(&alloc);
    EXPECT_EQ(znStringConstructN(&s, "abc", 3, alloc.get()), nullptr);
    EXPECT_EQ(s, nullptr);
}

TEST(ZnString, CopiesOnOneAllocatorShareUntilOneIsWritten)
{
    using Write = void (*)(ZnString*);
    // Each row names a writing operation; every one must give b its own block before writing,
    // leaving a as it was.
    const struct {
        const char* name;
        Write write;
        const char* expected;
    } writes[] = {
        {"append", [](ZnString* s) { znStringAppendChar(s, '!'); }, "shared!"},
        {"assign", [](ZnString* s) { znStringAssign(s, "other"); }, "other"},
        {"resize", [](ZnString* s) { znStringResize(s, 3); }, "sha"},
        {"upper", [](ZnString* s) { znStringToUpper(s); }, "SHARED"},
        {"appendN", [](ZnString* s) { znStringAppendN(s, "xyz", 2); }, "sharedxy"},
    };
    for (const auto& w : writes) {
        CountingAlloc alloc;
        ZnString a = make("shared", alloc.get());
        ZnString b;
        znStringConstructCopy(&b, &a, alloc.get());
        // On one allocator the copy is the same pointer, refs is 2 and only one block is live.
        EXPECT_EQ(a, b) << w.name;
        EXPECT_EQ(refsOf(a), 2u) << w.name;
        EXPECT_EQ(alloc.liveBlocks(), 1u) << w.name;

        w.write(&b);
        EXPECT_NE(a, b) << w.name;
        EXPECT_STREQ(a, "shared") << w.name;
        EXPECT_STREQ(b, w.expected) << w.name;
        EXPECT_EQ(refsOf(a), 1u) << w.name;
        EXPECT_EQ(refsOf(b), 1u) << w.name;
        znStringDestruct(&a);
        znStringDestruct(&b);
    }
}

TEST(ZnString, CopyOverAnotherAllocatorTakesAPrivateBlock)
{
    CountingAlloc first;
    CountingAlloc second;
    ZnString a = make("text", first.get());
    ZnString b;
    znStringConstructCopy(&b, &a, second.get());
    // On another allocator b gets its own block there and a's refs stay 1.
    EXPECT_NE(a, b);
    EXPECT_STREQ(b, "text");
    EXPECT_EQ(znStringGetAllocator(&b), second.get());
    EXPECT_EQ(refsOf(a), 1u);
    znStringDestruct(&a);
    znStringDestruct(&b);
}

TEST(ZnString, AppendGrowsToOldLengthPlusNewLength)
{
    CountingAlloc alloc;
    ZnString s = make("0123456789", alloc.get());
    // before points to s, so appending through it is the same as through &s.
    ZnString* before = &s;
    char* block = s;
    znStringAppendChar(&s, 'a');
    EXPECT_EQ(s, block) << "length 10 of capacity 15 appends in place";
    for (char c = 'b'; znStringLength(s) < 15; ++c) {
        znStringAppendChar(&s, c);
    }
    EXPECT_EQ(capacityOf(s), 15u);
    // Growth sets capacity to old length plus new length: 15 characters plus one need 16, so
    // capacity becomes 15 + 16 = 31, and later 31 + 32 = 63.
    znStringAppendChar(before, 'x');
    EXPECT_EQ(capacityOf(s), 31u);
    while (znStringLength(s) < 31) {
        znStringAppendChar(&s, 'y');
    }
    znStringAppendChar(&s, 'z');
    EXPECT_EQ(capacityOf(s), 63u);
    EXPECT_EQ(znStringLength(s), 32u);
    // Each growth leaves one live block.
    EXPECT_EQ(alloc.liveBlocks(), 1u);
    znStringDestruct(&s);
}

TEST(ZnString, ResizePadsWithBlanksOrCuts)
{
    CountingAlloc alloc;
    ZnString s = make("ab", alloc.get());
    // Growing pads with blanks; shrinking cuts the text and lowers the length.
    znStringResize(&s, 4);
    EXPECT_STREQ(s, "ab  ");
    znStringResize(&s, 1);
    EXPECT_STREQ(s, "a");
    EXPECT_EQ(znStringLength(s), 1u);
    znStringDestruct(&s);
}

TEST(ZnString, AppendingANulCharacterLengthensButTheTextEndsWhereItDid)
{
    CountingAlloc alloc;
    ZnString s = make("ab", alloc.get());
    // The NUL counts toward length 3 but ends the C string at "ab".
    znStringAppendChar(&s, '\0');
    EXPECT_EQ(znStringLength(s), 3u);
    EXPECT_STREQ(s, "ab");
    znStringDestruct(&s);
}

TEST(ZnString, ReserveGrowsCapacityAndKeepsText)
{
    CountingAlloc alloc;
    ZnString s = make("keep", alloc.get());
    // A reserve of 10 is below capacity 15 and changes nothing; reserving 100 with 4 characters
    // gives 100 + 4 = 104.
    znStringReserve(&s, 10);
    EXPECT_EQ(capacityOf(s), 15u);
    znStringReserve(&s, 100);
    EXPECT_EQ(capacityOf(s), 104u);
    EXPECT_STREQ(s, "keep");
    EXPECT_EQ(znStringLength(s), 4u);
    znStringDestruct(&s);
}

TEST(ZnString, EqualityAndOrder)
{
    CountingAlloc alloc;
    ZnString ab = make("ab", alloc.get());
    ZnString ab2 = make("ab", alloc.get());
    ZnString abc = make("abc", alloc.get());
    ZnString upper = make("AB", alloc.get());
    EXPECT_EQ(znStringEqual(&ab, &ab2), 1);
    EXPECT_EQ(znStringEqual(&ab, &abc), 0);
    EXPECT_EQ(znStringEqual(&ab, &upper), 0);
    EXPECT_EQ(znStringEqualIgnoreCase(&upper, &ab), 1);
    EXPECT_EQ(znStringLess(&ab, &abc), 1);
    EXPECT_EQ(znStringLess(&abc, &ab), 0);
    // Ordering compares byte values, so "AB" sorts before "ab"; ignoring case the two tie, and
    // "AB" sorts before "abc" as a shorter prefix.
    EXPECT_EQ(znStringLess(&upper, &ab), 1);
    EXPECT_EQ(znStringLessIgnoreCase(&upper, &ab), 0);
    EXPECT_EQ(znStringLessIgnoreCase(&upper, &abc), 1);
    for (ZnString* s : {&ab, &ab2, &abc, &upper}) {
        znStringDestruct(s);
    }
}

TEST(ZnString, CopyAssignsByAllocator)
{
    CountingAlloc first;
    CountingAlloc second;
    ZnString a = make("source", first.get());
    ZnString same = make("old", first.get());
    ZnString other = make("old", second.get());

    // Copying a string onto itself returns the target and leaves refs at 1.
    EXPECT_EQ(znStringCopy(&a, &a), &a);
    EXPECT_STREQ(a, "source");
    EXPECT_EQ(refsOf(a), 1u);

    // Over the same allocator the target shares a's block; over another allocator it gets its own
    // copy.
    znStringCopy(&same, &a);
    EXPECT_EQ(same, a);
    EXPECT_EQ(refsOf(a), 2u);

    znStringCopy(&other, &a);
    EXPECT_NE(other, a);
    EXPECT_STREQ(other, "source");
    EXPECT_EQ(znStringGetAllocator(&other), second.get());
    for (ZnString* s : {&a, &same, &other}) {
        znStringDestruct(s);
    }
}

TEST(ZnString, AppendingAStringToItselfWhileItGrows)
{
    CountingAlloc alloc;
    ZnString s = make("0123456789", alloc.get());
    // The source is the string's own text and the append grows the block, yet the result is
    // complete: 10 + 10 = 20 characters, then 40.
    znStringAppendN(&s, s, znStringLength(s));
    EXPECT_STREQ(s, "01234567890123456789");
    znStringAppendN(&s, s, znStringLength(s));
    EXPECT_STREQ(s, "0123456789012345678901234567890123456789");
    znStringDestruct(&s);
}

TEST(ZnString, FailedWriteKeepsTheOldTextAndReturnsNull)
{
    CountingAlloc alloc;
    ZnString a = make("shared", alloc.get());
    ZnString b;
    znStringConstructCopy(&b, &a, alloc.get());
    // From here every allocation fails.
    alloc.failAfter(0);

    // Writing to shared b needs a new block, so the append returns nullptr and b stays shared with
    // refs 2.
    EXPECT_EQ(znStringAppendChar(&b, '!'), nullptr);
    EXPECT_EQ(b, a);
    EXPECT_EQ(refsOf(a), 2u);
    EXPECT_STREQ(b, "shared");

    // The 37-character text exceeds capacity 15, so the assign fails and a keeps "shared" with
    // length 6.
    ZnString* grown = znStringAssign(&a, "a text longer than fifteen characters");
    EXPECT_EQ(grown, nullptr);
    EXPECT_STREQ(a, "shared");
    EXPECT_EQ(znStringLength(a), 6u);

    // -1 turns the failures off again before cleanup.
    alloc.failAfter(-1);
    znStringDestruct(&a);
    znStringDestruct(&b);
}

TEST(ZnStringVector, PushBackSharesTheVectorsAllocatorAndAtReadsBack)
{
    CountingAlloc alloc;
    _ZnVectorZnString v;
    _ZnVectorZnStringConstruct(&v, alloc.get());
    znStringVectorPushBack(&v, "first");
    // PushBackN takes only the first 6 characters.
    znStringVectorPushBackN(&v, "second-and-more", 6);
    ASSERT_EQ(v.size, 2u);
    EXPECT_STREQ(znStringVectorAt(&v, 0), "first");
    EXPECT_STREQ(znStringVectorAt(&v, 1), "second");
    EXPECT_EQ(refsOf(znStringVectorAt(&v, 0)), 1u);
    // Three live blocks: the vector's storage and one per string.
    EXPECT_EQ(alloc.liveBlocks(), 3u);
    _ZnVectorZnStringDestruct(&v);
}

TEST(ZnStringVector, CopyOverTheSameAllocatorSharesOverAnotherCopies)
{
    CountingAlloc alloc;
    CountingAlloc other;
    _ZnVectorZnString v;
    _ZnVectorZnStringConstruct(&v, alloc.get());
    znStringVectorPushBack(&v, "one");
    znStringVectorPushBack(&v, "two");

    _ZnVectorZnString same;
    _ZnVectorZnStringConstructCopy(&same, &v, alloc.get());
    // On the same allocator each element shares its block, so refs of "two" become 2.
    EXPECT_EQ(same.data[0], v.data[0]);
    EXPECT_EQ(refsOf(v.data[1]), 2u);

    _ZnVectorZnString copied;
    _ZnVectorZnStringConstructCopy(&copied, &v, other.get());
    // On another allocator the elements get their own blocks, equal in content, and refs of the
    // source stay 2.
    EXPECT_NE(copied.data[0], v.data[0]);
    EXPECT_EQ(_ZnVectorZnStringEqual(&copied, &v), 1);
    EXPECT_EQ(refsOf(v.data[1]), 2u);

    _ZnVectorZnStringPopBack(&copied);
    // After the last element is dropped the vectors differ in size and compare unequal.
    EXPECT_EQ(_ZnVectorZnStringEqual(&copied, &v), 0);

    _ZnVectorZnStringDestruct(&v);
    _ZnVectorZnStringDestruct(&same);
    _ZnVectorZnStringDestruct(&copied);
}

} // namespace
