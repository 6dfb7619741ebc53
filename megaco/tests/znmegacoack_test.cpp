/*
 * Unit tests for small Megaco value types: the response acknowledgement as a sorted set of
 * transaction id ranges, the parse error record, the generic list of entity addresses and a
 * timestamp taken from the clock. Objects that take an allocator are built on a CountingAlloc, and
 * every object is destructed explicitly. The ack tests trace how adding ids and ranges merges
 * neighbours, and the copy tests destruct the source before they check the copy.
 */
#include "core/kernel/znclock.h"
#include "core/util/znidrange.h"
#include "megaco/common/parser/znmegacoparseerror.h"
#include "megaco/common/parser/znmegacovalues.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// Walks the ack's range nodes from begin to end and returns them as (first, last) pairs in list
// order, so a comparison checks both the merging and the sort order.
Ranges rangesOf(ZnMegacoResponseAck* ack)
{
    Ranges out;
    for (auto* n = _ZnListZnMegacoTransactionIdRangeBegin(ack); n != _ZnListZnMegacoTransactionIdRangeEnd(ack);
         n = n->next) {
        out.emplace_back(n->element.first, n->element.last);
    }
    return out;
}

// The ranges added first, one id or range added last, and the exact list expected afterwards.
struct AckCase {
    Ranges start;
    std::pair<uint32_t, uint32_t> add;
    Ranges result;
};

TEST(MegacoResponseAck, RangesMergeWhenTheyOverlapOrTouch)
{
    // Traced: {5,5} and {7,7} plus 6 touch on both sides and collapse to {5,7}. Adding 11 to
    // {10,10} and {12,20} joins them into {10,20}. The range {2,30} swallows {5,5} and {8,9},
    // overlaps {1,3} and stops short of 40. An id already inside a range, and a duplicate 0,
    // change nothing. The last case keeps the list sorted by first id, with 10..12 placed before
    // the range that ends at the uint32 maximum.
    const AckCase cases[] = {
        {{{5, 5}, {7, 7}}, {6, 6}, {{5, 7}}},
        {{{1, 3}, {12, 20}}, {10, 10}, {{1, 3}, {10, 10}, {12, 20}}},
        {{{1, 3}, {10, 10}, {12, 20}}, {11, 11}, {{1, 3}, {10, 20}}},
        {{{1, 3}, {5, 5}, {8, 9}, {40, 40}}, {2, 30}, {{1, 30}, {40, 40}}},
        {{{1, 9}}, {4, 4}, {{1, 9}}},
        {{{0, 0}}, {0, 0}, {{0, 0}}},
        {{{4294967290u, 4294967295u}}, {10, 12}, {{10, 12}, {4294967290u, 4294967295u}}},
    };
    CountingAlloc alloc;
    for (const auto& c : cases) {
        ZnMegacoResponseAck ack;
        znMegacoResponseAckConstructA(&ack, alloc.get());
        // A freshly constructed ack holds no ranges.
        EXPECT_EQ(znMegacoResponseAckIsEmpty(&ack), 1);
        for (const auto& [first, last] : c.start) {
            znMegacoResponseAckAddRange(&ack, first, last);
        }
        // A single id goes through AddId, so the single-id path is checked as well as AddRange.
        if (c.add.first == c.add.second) {
            znMegacoResponseAckAddId(&ack, c.add.first);
        } else {
            znMegacoResponseAckAddRange(&ack, c.add.first, c.add.second);
        }
        EXPECT_EQ(rangesOf(&ack), c.result);
        znMegacoResponseAckDestruct(&ack);
    }
}

TEST(MegacoResponseAck, ForEachIdVisitsEveryIdInOrder)
{
    CountingAlloc alloc;
    ZnMegacoResponseAck ack;
    znMegacoResponseAckConstructA(&ack, alloc.get());
    std::vector<uint32_t> seen;
    auto collect = [](uint32_t id, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(id); };
    // On an empty ack the callback is never called.
    znMegacoResponseAckForEachId(&ack, collect, &seen);
    EXPECT_TRUE(seen.empty());
    znMegacoResponseAckAddRange(&ack, 3, 5);
    znMegacoResponseAckAddId(&ack, 4294967295u);
    znMegacoResponseAckForEachId(&ack, collect, &seen);
    // The walk ends at 4294967295, the uint32 maximum, without wrapping round to 0.
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 4, 5, 4294967295u}));

    ZnMegacoResponseAck other;
    znMegacoResponseAckConstructA(&other, alloc.get());
    znMegacoResponseAckAddId(&other, 6);
    // AddAll merges every range of ack into other: 3..5 touches the 6 already there and becomes
    // {3,6}.
    znMegacoResponseAckAddAll(&other, &ack);
    EXPECT_EQ(rangesOf(&other), (Ranges{{3, 6}, {4294967295u, 4294967295u}}));
    znMegacoResponseAckClear(&ack);
    EXPECT_EQ(znMegacoResponseAckIsEmpty(&ack), 1);
    znMegacoResponseAckDestruct(&ack);
    znMegacoResponseAckDestruct(&other);
}

TEST(MegacoParseError, StartsEmptyAndCopiesDeeply)
{
    CountingAlloc alloc;
    ZnMegacoParseError e;
    znMegacoParseErrorConstructA(&e, alloc.get());
    // A new error has an empty message and line and column 0.
    EXPECT_STREQ(znMegacoParseErrorGetMessage(&e), "");
    EXPECT_EQ(znMegacoParseErrorGetLine(&e), 0u);
    EXPECT_EQ(znMegacoParseErrorGetColumn(&e), 0u);
    znMegacoParseErrorSetMessage(&e, "Missing '}'");
    znMegacoParseErrorSetLine(&e, 3);
    znMegacoParseErrorSetColumn(&e, 17);
    CountingAlloc other;
    ZnMegacoParseError copy;
    // One copy is constructed on a second allocator, and another is assigned into an error that
    // already exists.
    znMegacoParseErrorConstructCopy(&copy, &e, other.get());
    ZnMegacoParseError assigned;
    znMegacoParseErrorConstructA(&assigned, other.get());
    znMegacoParseErrorCopy(&assigned, &e);
    // The original is destructed before the checks, so both copies must hold their own message
    // text.
    znMegacoParseErrorDestruct(&e);
    for (const ZnMegacoParseError* x : {&copy, &assigned}) {
        EXPECT_STREQ(znMegacoParseErrorGetMessage(x), "Missing '}'");
        EXPECT_EQ(znMegacoParseErrorGetLine(x), 3u);
        EXPECT_EQ(znMegacoParseErrorGetColumn(x), 17u);
    }
    znMegacoParseErrorDestruct(&copy);
    znMegacoParseErrorDestruct(&assigned);
}

TEST(MegacoEntityAddressList, HoldsCopiesAndComparesByAddressEquality)
{
    CountingAlloc alloc;
    _ZnListZnMegacoEntityAddress list;
    _ZnListZnMegacoEntityAddressConstruct(&list, alloc.get());
    ZnMegacoEntityAddress primary;
    ZnMegacoEntityAddress backup;
    znMegacoEntityAddressConstruct(&primary, "10.0.0.1", "", 2944);
    znMegacoEntityAddressConstruct(&backup, "MGC2.example.net", "", 2944);
    _ZnListZnMegacoEntityAddressPushBack(&list, &primary);
    _ZnListZnMegacoEntityAddressPushBack(&list, &backup);
    // Backup is now both first and last, which gives three entries.
    _ZnListZnMegacoEntityAddressPushFront(&list, &backup);
    EXPECT_EQ(_ZnListZnMegacoEntityAddressSize(&list), 3u);

    _ZnListZnMegacoEntityAddress copy;
    _ZnListZnMegacoEntityAddressConstructCopy(&copy, &list, alloc.get());
    EXPECT_EQ(_ZnListZnMegacoEntityAddressEqual(&copy, &list), 1);
    ZnMegacoEntityAddress lower;
    znMegacoEntityAddressConstruct(&lower, "mgc2.example.net", "", 2944);
    // Remove drops every entry equal to lower. Both backup entries go, although their host name
    // differs only in letter case, so the address equality used here ignores case.
    _ZnListZnMegacoEntityAddressRemove(&list, &lower);
    EXPECT_EQ(_ZnListZnMegacoEntityAddressSize(&list), 1u);
    EXPECT_STREQ(znMegacoEntityAddressGetAddress(&_ZnListZnMegacoEntityAddressBegin(&list)->element), "10.0.0.1");
    // The copy keeps all three entries, so the lists no longer compare equal.
    EXPECT_EQ(_ZnListZnMegacoEntityAddressEqual(&copy, &list), 0);
    znMegacoEntityAddressDestruct(&primary);
    znMegacoEntityAddressDestruct(&backup);
    znMegacoEntityAddressDestruct(&lower);
    _ZnListZnMegacoEntityAddressDestruct(&list);
    _ZnListZnMegacoEntityAddressDestruct(&copy);
}

TEST(MegacoTimeStamp, NowIsTheCurrentUtcTime)
{
    // Read on the clock the stamp reads: time() may read a coarser one, a
    // tick behind it as a second turns.
    const time_t before = znTimeGetCurrent(nullptr);
    ZnMegacoTimeStamp ts;
    znMegacoTimeStampConstructNow(&ts);
    const time_t after = znTimeGetCurrent(nullptr);
    struct tm calendar {};
    // The stamp's fields are filled into a struct tm, and timegm reads it as UTC, so a stamp taken
    // in local time would fall outside [before, after].
    calendar.tm_year = static_cast<int>(ts.year) - 1900;
    calendar.tm_mon = static_cast<int>(ts.month) - 1;
    calendar.tm_mday = static_cast<int>(ts.day);
    calendar.tm_hour = static_cast<int>(ts.hour);
    calendar.tm_min = static_cast<int>(ts.minute);
    // hundredths holds seconds and hundredths together: for example, 4237 becomes 42 whole
    // seconds.
    calendar.tm_sec = static_cast<int>(ts.hundredths / 100);
    const time_t stamped = timegm(&calendar);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    EXPECT_EQ(znMegacoTimeStampIsSet(&ts), 1);
    // Below 6100 means the seconds part stays under 61.
    EXPECT_LT(ts.hundredths, 6100u);
}

} // namespace
