/*
 * Checks the SDP message model on counting allocators, starting with the defaults of a new message
 * and setters that replace their single object in place. It also covers lists with
 * assertion-checked access, copies that outlive their source and own their media, and cleanup
 * after each failed allocation. Further tests cover media that fall back to their owner's
 * connection and key, and moves that hand over every part without allocating. Live block counts
 * taken before and after a call show whether it allocated or freed anything.
 */
#include "sdp/znsdpmsg.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

class SdpMsgTest : public ::testing::Test {
protected:
    // Constructed in SetUp and destructed in TearDown, so each TEST_F starts from a fresh message.
    void SetUp() override { ASSERT_NE(znSdpMsgConstructA(&msg, alloc.get()), nullptr); }
    void TearDown() override { znSdpMsgDestruct(&msg); }

    CountingAlloc alloc;
    ZnSdpMsg msg;
};

TEST_F(SdpMsgTest, NewMessageHasDefaults)
{
    // A new message has version "0", empty texts and lists, and no origin, connection, bandwidth
    // or key. In their absence, the connection and key getters answer empty text and code 0.
    EXPECT_STREQ(msg.version, "0");
    EXPECT_EQ(msg.origin, nullptr);
    EXPECT_STREQ(msg.sessionName, "");
    EXPECT_STREQ(msg.uri, "");
    EXPECT_EQ(znSdpMsgGetNumOfEmail(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetNumOfPhones(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetNumOfSessionTimes(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetNumOfZoneAdjustments(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetNumOfAttr(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetNumOfRtpMaps(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetNumOfMediaDescr(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetConnection(&msg), nullptr);
    EXPECT_EQ(msg.common.bandwidth, nullptr);
    EXPECT_EQ(znSdpMsgGetKey(&msg), nullptr);
    EXPECT_EQ(msg.common.sendMode, 0u);
    EXPECT_STREQ(znSdpMsgGetConnectionAddress(&msg), "");
    EXPECT_EQ(znSdpMsgGetConnectionNetType(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetConnectionAddrType(&msg), 0u);
    EXPECT_EQ(znSdpMsgGetKeyMethod(&msg), 0u);
    EXPECT_STREQ(znSdpMsgGetKeyData(&msg), "");
}

TEST_F(SdpMsgTest, VersionKeepsAtMostSevenCharacters)
{
    znSdpMsgSetVersion(&msg, "0", 1);
    EXPECT_STREQ(msg.version, "0");
    // Only seven characters are kept, and the copy stops at an embedded NUL even when the given
    // length is longer.
    znSdpMsgSetVersion(&msg, "123456789", 9);
    EXPECT_STREQ(msg.version, "1234567");
    znSdpMsgSetVersion(&msg, "12\0" "34", 5);
    EXPECT_STREQ(msg.version, "12");
}

TEST_F(SdpMsgTest, DefaultOriginIsReplacedInPlace)
{
    ZnSdpOrigin* first = znSdpMsgSetDefaultOrigin(&msg, "10.0.0.1");
    ASSERT_NE(first, nullptr);
    // The default origin uses "_", session id and version "0", and codes 101 and 108, which are IN
    // and IP4 in the keyword table.
    EXPECT_STREQ(first->userName, "_");
    EXPECT_STREQ(first->sessionId, "0");
    EXPECT_STREQ(first->version, "0");
    EXPECT_EQ(first->netType, 101u);
    EXPECT_EQ(first->addrType, 108u);
    EXPECT_STREQ(first->address, "10.0.0.1");
    // The unchanged live block count shows that the second call rewrites the address without
    // building a new origin.
    const size_t blocks = alloc.liveBlocks();
    ZnSdpOrigin* second = znSdpMsgSetDefaultOrigin(&msg, "10.0.0.2");
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first->address, "10.0.0.2");
    EXPECT_EQ(alloc.liveBlocks(), blocks);
}

TEST_F(SdpMsgTest, SingleObjectsAreReplacedNotDuplicated)
{
    ZnSdpConnection* c = znSdpMsgSetConnection(&msg, 101, 108, "1.2.3.4");
    ASSERT_NE(c, nullptr);
    // A new connection starts with TTL -1 and one address.
    EXPECT_EQ(c->ttl, -1);
    EXPECT_EQ(c->numOfAddresses, 1u);
    // Setting the connection again returns the same object with the new values.
    EXPECT_EQ(znSdpMsgSetConnection(&msg, 101, 109, "::1"), c);
    EXPECT_STREQ(znSdpMsgGetConnectionAddress(&msg), "::1");
    EXPECT_EQ(znSdpMsgGetConnectionAddrType(&msg), 109u);

    ZnSdpKey* k = znSdpMsgSetKey(&msg, 137, "first");
    const size_t blocks = alloc.liveBlocks();
    // The block count stays the same, so no second key object is left behind.
    EXPECT_EQ(znSdpMsgSetKey(&msg, 138, "second"), k);
    EXPECT_EQ(znSdpMsgGetKeyMethod(&msg), 138u);
    EXPECT_STREQ(znSdpMsgGetKeyData(&msg), "second");
    EXPECT_EQ(alloc.liveBlocks(), blocks);

    ZnSdpBandwidth* b = znSdpMsgSetBandwidth(&msg, "AS", 64);
    EXPECT_EQ(znSdpMsgSetBandwidth(&msg, "CT", 128), b);
    EXPECT_STREQ(b->modifier, "CT");
    EXPECT_EQ(b->value, 128u);
}

TEST_F(SdpMsgTest, ListsAddGetRemoveAndClear)
{
    znSdpMsgAddEmail(&msg, "a@b.c", 5, "A", 1);
    znSdpMsgAddEmail(&msg, "d@e.f", 5, "", 0);
    EXPECT_EQ(znSdpMsgGetNumOfEmail(&msg), 2u);
    // Index 2 is past the two entries and is ignored; removing index 0 then shifts the second
    // entry down.
    znSdpMsgRemoveEmail(&msg, 2);
    EXPECT_EQ(znSdpMsgGetNumOfEmail(&msg), 2u);
    znSdpMsgRemoveEmail(&msg, 0);
    EXPECT_STREQ(znSdpMsgGetEmail(&msg, 0)->address, "d@e.f");
    znSdpMsgClearEmail(&msg);
    EXPECT_EQ(znSdpMsgGetNumOfEmail(&msg), 0u);

    ZnSdpSessionTime* t = znSdpMsgAddSessionTime(&msg, 0, 0);
    ZnSdpRepeatInterval* r = znSdpSessionTimeAddRepeatInterval(t, 7, 141, 1, 142);
    znSdpRepeatIntervalAddOffset(r, 0, 144);
    znSdpRepeatIntervalAddOffset(r, 25, 142);
    // Interval and duration each keep their value and unit separately.
    EXPECT_EQ(r->interval.value, 7u);
    EXPECT_EQ(r->interval.unit, 141u);
    EXPECT_EQ(r->duration.unit, 142u);
    EXPECT_EQ(znSdpRepeatIntervalGetNumOfOffsets(r), 2u);
    EXPECT_EQ(znSdpRepeatIntervalGetOffsetValue(r, 1), 25u);
    EXPECT_EQ(znSdpRepeatIntervalGetOffsetUnit(r, 1), 142u);
    // The offsets list allocates from the message's allocator.
    EXPECT_EQ(r->offsets.allocator, alloc.get());

    ZnSdpRtpMap* map = znSdpMsgAddRtpMap(&msg, 8, "PCMA", 8000);
    // With no encoding parameters text the number reads as 1; setting it to 2 writes the text "2".
    EXPECT_EQ(znSdpRtpMapGetEncodingParametersNumber(map), 1);
    znSdpRtpMapSetEncodingParametersNumber(map, 2);
    EXPECT_STREQ(map->encodingParameters, "2");
    EXPECT_EQ(znSdpRtpMapGetEncodingParametersNumber(map), 2);
}

TEST_F(SdpMsgTest, GetBeyondCountStops)
{
    znSdpMsgAddEmail(&msg, "a@b.c", 5, "", 0);
    // An index equal to the size trips the list's assertion, whose message names the list type. An
    // empty list fails the same way at index 0.
    EXPECT_DEATH(znSdpMsgGetEmail(&msg, 1), "_ZnListZnSdpEmailAt: Assertion `i < l->size' failed");
    EXPECT_DEATH(znSdpMsgGetMediaDescr(&msg, 0), "_ZnListZnSdpMediaDescrAt: Assertion `i < l->size' failed");
}

TEST_F(SdpMsgTest, CopySurvivesSourceAndOwnsItsMedia)
{
    znSdpMsgSetDefaultOrigin(&msg, "1.1.1.1");
    znSdpMsgSetConnection(&msg, 101, 108, "1.2.3.4");
    znSdpMsgAddRtpMap(&msg, 97, "L16", 8000);
    znSdpRtpMapSetEncodingParameters(znSdpMsgGetRtpMap(&msg, 0), "2");
    ZnSdpMediaDescr* m = znSdpMsgAddMediaDescr(&msg, 116, 5000, 123);
    znSdpMediaDescrAddPayloadNumber(m, 8);
    znSdpMsgAddZoneAdjustment(&msg, 100, -3600, 144);

    CountingAlloc other;
    ZnSdpMsg* copy = new ZnSdpMsg;
    // The copy uses a second allocator, so destroying the source cannot free anything the copy
    // holds.
    ASSERT_NE(znSdpMsgConstructCopyA(copy, &msg, other.get()), nullptr);
    EXPECT_EQ(znSdpMsgEqual(copy, &msg), 1);
    znSdpMsgDestruct(&msg);
    // The source is rebuilt empty on the fixture's allocator, both for TearDown and for the
    // inequality check below.
    znSdpMsgConstructA(&msg, alloc.get());
    EXPECT_STREQ(znSdpMsgGetRtpMap(copy, 0)->encodingParameters, "2");
    // The copied media point at the copy, and with no connection of their own they read the copy's
    // session connection.
    EXPECT_EQ(znSdpMsgGetMediaDescr(copy, 0)->owner, copy);
    EXPECT_STREQ(znSdpMediaDescrGetConnectionAddress(znSdpMsgGetMediaDescr(copy, 0)), "1.2.3.4");
    EXPECT_EQ(znSdpMsgEqual(copy, &msg), 0);
    // Copying a message onto itself leaves it intact.
    znSdpMsgCopy(copy, copy);
    EXPECT_STREQ(znSdpMsgGetConnectionAddress(copy), "1.2.3.4");
    znSdpMsgDestruct(copy);
    delete copy;
}

TEST_F(SdpMsgTest, FailedAllocationsLeaveNothingBehind)
{
    znSdpMsgSetDefaultOrigin(&msg, "1.1.1.1");
    znSdpMsgAddAttribute(&msg, "ptime", "20");
    ZnSdpMediaDescr* m = znSdpMsgAddMediaDescr(&msg, 116, 5000, 123);
    znSdpMediaDescrAddFormat(m, "0");
    znSdpMsgAddSessionTime(&msg, 1, 2);
    // Every budget up to a whole copy: each failing copy reports null and frees
    // what it had built.
    for (int64_t budget = 0;; ++budget) {
        CountingAlloc other;
        other.failAfter(budget);
        ZnSdpMsg copy;
        if (znSdpMsgConstructCopyA(&copy, &msg, other.get()) != nullptr) {
            EXPECT_EQ(znSdpMsgEqual(&copy, &msg), 1);
            znSdpMsgDestruct(&copy);
            break;
        }
        EXPECT_EQ(other.liveBlocks(), 0u) << budget;
        // The loop is bounded at 200 budgets, so a copy that never succeeds ends the test.
        ASSERT_LT(budget, 200);
    }
    alloc.failAfter(0);
    // While allocation fails, an add returns null and its list keeps its size: no email, and still
    // the one media description.
    EXPECT_EQ(znSdpMsgAddEmail(&msg, "x", 1, "", 0), nullptr);
    EXPECT_EQ(znSdpMsgGetNumOfEmail(&msg), 0u);
    EXPECT_EQ(znSdpMsgAddMediaDescr(&msg, 116, 1, 123), nullptr);
    EXPECT_EQ(znSdpMsgGetNumOfMediaDescr(&msg), 1u);
    alloc.failAfter(-1);
}

TEST(SdpMediaDescr, PayloadsAndFormats)
{
    CountingAlloc alloc;
    ZnSdpMediaDescr m;
    ASSERT_NE(znSdpMediaDescrConstructA(&m, 116, 5000, 123, alloc.get()), nullptr);
    // A description built on its own has no owner, zero ports and empty other-type and nas texts.
    EXPECT_EQ(m.owner, nullptr);
    EXPECT_EQ(m.numOfPorts, 0u);
    EXPECT_STREQ(znSdpMediaDescrGetOtherMediaType(&m), "");
    EXPECT_STREQ(m.nasText, "");
    // 80000 is stored as the format "t38" with payload 0, and -1 as the format "-1". Payloads and
    // formats keep equal counts.
    znSdpMediaDescrAddPayloadNumber(&m, 80000);
    znSdpMediaDescrAddPayloadNumber(&m, 8);
    znSdpMediaDescrAddPayloadNumber(&m, -1);
    EXPECT_STREQ(znSdpMediaDescrGetFormat(&m, 0), "t38");
    EXPECT_EQ(znSdpMediaDescrGetPayload(&m, 0), 0);
    EXPECT_EQ(znSdpMediaDescrGetPayload(&m, 1), 8);
    EXPECT_STREQ(znSdpMediaDescrGetFormat(&m, 2), "-1");
    EXPECT_EQ(znSdpMediaDescrGetNumOfPayloads(&m), znSdpMediaDescrGetNumOfFormats(&m));
    // Index 3 is past the three formats and is ignored. Removing 0 leaves "8" first and two
    // entries, so index 2 trips the assertion.
    znSdpMediaDescrRemoveFormat(&m, 3);
    znSdpMediaDescrRemoveFormat(&m, 0);
    EXPECT_STREQ(znSdpMediaDescrGetFormat(&m, 0), "8");
    EXPECT_DEATH(znSdpMediaDescrGetFormat(&m, 2), "_ZnListZnStringAt: Assertion `i < l->size' failed");

    // Each add returns the new number of ids. The fifth id is not added: the count stays 4 and the
    // fourth value is still "4".
    EXPECT_EQ(znSdpMediaDescrAddVcId(&m, 152, "1", 1), 1u);
    EXPECT_EQ(znSdpMediaDescrAddVcId(&m, 153, "2", 1), 2u);
    EXPECT_EQ(znSdpMediaDescrGetVcIdType(&m, 0), 152u);
    EXPECT_EQ(znSdpMediaDescrGetVcIdType(&m, 1), 153u);
    znSdpMediaDescrAddVcId(&m, 149, "3", 1);
    znSdpMediaDescrAddVcId(&m, 149, "4", 1);
    EXPECT_EQ(znSdpMediaDescrAddVcId(&m, 149, "5", 1), 4u);
    EXPECT_STREQ(znSdpMediaDescrGetVcIdValue(&m, 3), "4");

    // With no owner and no connection or key of its own, the getters answer empty text and code 0.
    EXPECT_STREQ(znSdpMediaDescrGetConnectionAddress(&m), "");
    EXPECT_EQ(znSdpMediaDescrGetKeyMethod(&m), 0u);
    EXPECT_STREQ(znSdpMediaDescrGetKeyData(&m), "");
    ZnSdpMediaDescr copy;
    ASSERT_NE(znSdpMediaDescrConstructCopyA(&copy, &m, alloc.get()), nullptr);
    EXPECT_EQ(znSdpMediaDescrEqual(&copy, &m), 1);
    znSdpMediaDescrDestruct(&copy);
    znSdpMediaDescrDestruct(&m);
}

TEST(SdpMediaDescr, ConnectionFallsBackToTheOwner)
{
    CountingAlloc alloc;
    ZnSdpMsg msg;
    znSdpMsgConstructA(&msg, alloc.get());
    znSdpMsgSetConnection(&msg, 101, 108, "10.1.1.1");
    znSdpMsgSetKey(&msg, 137, "secret");
    ZnSdpMediaDescr* m = znSdpMsgAddMediaDescr(&msg, 116, 5000, 123);
    // Adding through the message sets the owner, and the media getters then read the message's
    // connection and key.
    EXPECT_EQ(m->owner, &msg);
    EXPECT_STREQ(znSdpMediaDescrGetConnectionAddress(m), "10.1.1.1");
    EXPECT_EQ(znSdpMediaDescrGetConnectionNetType(m), 101u);
    EXPECT_EQ(znSdpMediaDescrGetKeyMethod(m), 137u);
    EXPECT_STREQ(znSdpMediaDescrGetKeyData(m), "secret");
    // A connection of the description's own takes precedence over the owner's.
    znSdpCommonFieldsSetConnection(&m->common, 101, 109, "::2", 3, alloc.get());
    EXPECT_STREQ(znSdpMediaDescrGetConnectionAddress(m), "::2");
    EXPECT_EQ(znSdpMediaDescrGetConnectionAddrType(m), 109u);

    ZnSdpMediaDescr copy;
    znSdpMediaDescrConstructCopyA(&copy, m, alloc.get());
    // The copy keeps the original's owner pointer.
    EXPECT_EQ(copy.owner, &msg);
    znSdpMediaDescrDestruct(&copy);
    znSdpMsgDestruct(&msg);
}

TEST(SdpObjects, ConnectionOtherTypesAndAssignment)
{
    CountingAlloc alloc;
    ZnSdpConnection a;
    ZnSdpConnection b;
    znSdpConnectionConstructA(&a, 101, 108, "1.1.1.1", 7, alloc.get());
    znSdpConnectionConstructA(&b, 101, 108, "2.2.2.2", 7, alloc.get());
    // Setting an other network type switches the code to 156 and keeps the text.
    znSdpConnectionSetOtherNetType(&b, "XY");
    EXPECT_EQ(b.netType, 156u);
    EXPECT_STREQ(znSdpStringGetText(&b.netTypeText), "XY");
    znSdpConnectionCopy(&a, &b);
    EXPECT_EQ(a.netType, 156u);
    EXPECT_STREQ(znSdpConnectionGetOtherNetType(&a), "XY");
    b.netType = 101;
    // Copying carries the code and the text in both directions. Copying c, which has a table code,
    // then resets a to 101.
    znSdpConnectionCopy(&b, &a);
    EXPECT_EQ(b.netType, 156u);
    ZnSdpConnection c;
    znSdpConnectionConstructA(&c, 101, 108, "3.3.3.3", 7, alloc.get());
    znSdpConnectionCopy(&a, &c);
    EXPECT_EQ(a.netType, 101u);
    znSdpConnectionDestruct(&a);
    // Destruction resets the code to 0.
    EXPECT_EQ(a.netType, 0u);
    znSdpConnectionDestruct(&b);
    znSdpConnectionDestruct(&c);
}

TEST(SdpObjects, ZoneListsCompareAndRemoveByValue)
{
    CountingAlloc alloc;
    _ZnListZnSdpTimeZoneAdjust a;
    _ZnListZnSdpTimeZoneAdjust b;
    _ZnListZnSdpTimeZoneAdjustConstruct(&a, alloc.get());
    _ZnListZnSdpTimeZoneAdjustConstruct(&b, alloc.get());
    // The first and third entries are equal.
    const ZnSdpTimeZoneAdjust entries[] = {{1, -3600, 144}, {2, 1, 142}, {1, -3600, 144}};
    for (const auto& e : entries) {
        _ZnListZnSdpTimeZoneAdjustPushBack(&a, &e);
        _ZnListZnSdpTimeZoneAdjustPushBack(&b, &e);
    }
    EXPECT_EQ(_ZnListZnSdpTimeZoneAdjustEqual(&a, &b), 1);
    _ZnListZnSdpTimeZoneAdjustAt(&b, 1)->offset = 2;
    EXPECT_EQ(_ZnListZnSdpTimeZoneAdjustEqual(&a, &b), 0);
    // Removing by value drops every equal entry, here the first and the third, so only time 2
    // remains.
    _ZnListZnSdpTimeZoneAdjustRemove(&a, &entries[0]);
    EXPECT_EQ(a.size, 1u);
    EXPECT_EQ(_ZnListZnSdpTimeZoneAdjustAt(&a, 0)->time, 2u);
    _ZnListZnSdpTimeZoneAdjustDestruct(&a);
    _ZnListZnSdpTimeZoneAdjustDestruct(&b);
}

TEST(SdpMsgList, CopyRemoveAndEqual)
{
    CountingAlloc alloc;
    ZnSdpMsgList list;
    znSdpMsgListConstructA(&list, alloc.get());
    ZnSdpMsg* first = znSdpMsgListAddNewElement(&list);
    znSdpMsgSetSessionName(first, "one", 3);
    znSdpMsgAddMediaDescr(first, 116, 1, 123);
    // Index 1 is past the single element and is ignored.
    znSdpMsgListRemoveElement(&list, 1);
    EXPECT_EQ(znSdpMsgListGetSize(&list), 1u);
    // The list stores its own copy, whose media point at the new element rather than at first.
    znSdpMsgListAddElement(&list, first);
    EXPECT_EQ(znSdpMsgListGetSize(&list), 2u);
    ZnSdpMsg* second = znSdpMsgListGetElement(&list, 1);
    EXPECT_EQ(znSdpMsgGetMediaDescr(second, 0)->owner, second);

    ZnSdpMsgList copy;
    znSdpMsgListConstructA(&copy, alloc.get());
    znSdpMsgListCopy(&copy, &list);
    EXPECT_EQ(znSdpMsgListEqual(&copy, &list), 1);
    // Copying a list also rebinds each description's owner to its copied message.
    EXPECT_EQ(znSdpMsgGetMediaDescr(znSdpMsgListGetElement(&copy, 0), 0)->owner, znSdpMsgListGetElement(&copy, 0));
    while (znSdpMsgListGetSize(&copy) >= 2) {
        znSdpMsgListRemoveElement(&copy, 1);
    }
    EXPECT_EQ(znSdpMsgListEqual(&copy, &list), 0);
    znSdpMsgListDestruct(&copy);
    znSdpMsgListDestruct(&list);
}

// A message with something in every part the move hands over.
void fillEveryPart(ZnSdpMsg* msg)
{
    znSdpMsgSetDefaultOrigin(msg, "1.1.1.1");
    znSdpMsgSetSessionName(msg, "call", 4);
    znSdpMsgSetUri(msg, "http://x", 8);
    znSdpMsgAddEmail(msg, "a@b.c", 5, "", 0);
    znSdpMsgAddPhone(msg, "+1 555", 6, "", 0);
    znSdpMsgSetConnection(msg, 101, 108, "1.2.3.4");
    znSdpMsgAddAttribute(msg, "ptime", "20");
    znSdpMsgAddRtpMap(msg, 97, "L16", 8000);
    znSdpMsgAddSessionTime(msg, 1, 2);
    znSdpMsgAddZoneAdjustment(msg, 100, -3600, 144);
    // Two media descriptions, so owner rebinding is checked past the first entry.
    znSdpMediaDescrAddPayloadNumber(znSdpMsgAddMediaDescr(msg, 116, 5000, 123), 8);
    znSdpMsgAddMediaDescr(msg, 116, 5002, 123);
}

TEST(SdpMsgMove, TakesEverythingWithoutAllocating)
{
    CountingAlloc alloc;
    ZnSdpMsg source;
    ZnSdpMsg expected;
    znSdpMsgConstructA(&source, alloc.get());
    fillEveryPart(&source);
    znSdpMsgConstructCopyA(&expected, &source, alloc.get());
    // Allocations and live blocks are recorded before the move to show that it allocates and frees
    // nothing.
    const uint64_t before = alloc.allocations();
    const size_t live = alloc.liveBlocks();

    ZnSdpMsg moved;
    znSdpMsgConstructMove(&moved, &source);
    EXPECT_EQ(alloc.allocations(), before);
    EXPECT_EQ(alloc.liveBlocks(), live);
    EXPECT_EQ(znSdpMsgEqual(&moved, &expected), 1);
    // The moved lists end at their new headers and the media know their new owner.
    EXPECT_EQ(znSdpMsgGetMediaDescr(&moved, 1)->owner, &moved);
    EXPECT_EQ(znSdpMsgGetMediaDescr(&moved, 0)->owner, &moved);
    EXPECT_STREQ(znSdpMediaDescrGetConnectionAddress(znSdpMsgGetMediaDescr(&moved, 0)), "1.2.3.4");
    // Adding and removing after the move shows that the handed-over lists work on the new message.
    znSdpMsgAddEmail(&moved, "d@e.f", 5, "", 0);
    znSdpMsgAddMediaDescr(&moved, 116, 5004, 123);
    znSdpMsgRemoveMediaDescr(&moved, 0);
    // Adding one email gives 2; adding one description and removing one leaves 2.
    EXPECT_EQ(znSdpMsgGetNumOfEmail(&moved), 2u);
    EXPECT_EQ(znSdpMsgGetNumOfMediaDescr(&moved), 2u);
    znSdpMsgDestruct(&moved);
    znSdpMsgDestruct(&expected);
}

TEST(SdpMsgMove, EmptyMessageMovesToo)
{
    CountingAlloc alloc;
    ZnSdpMsg source;
    znSdpMsgConstructA(&source, alloc.get());
    ZnSdpMsg moved;
    znSdpMsgConstructMove(&moved, &source);
    EXPECT_EQ(znSdpMsgGetNumOfMediaDescr(&moved), 0u);
    // A description added after the move takes the new message as its owner.
    znSdpMsgAddMediaDescr(&moved, 116, 1, 123);
    EXPECT_EQ(znSdpMsgGetMediaDescr(&moved, 0)->owner, &moved);
    znSdpMsgDestruct(&moved);
}

TEST(SdpMsgList, AddElementMoveTakesTheMessage)
{
    CountingAlloc alloc;
    ZnSdpMsgList list;
    znSdpMsgListConstructA(&list, alloc.get());
    ZnSdpMsg msg;
    ZnSdpMsg expected;
    znSdpMsgConstructA(&msg, alloc.get());
    fillEveryPart(&msg);
    znSdpMsgConstructCopyA(&expected, &msg, alloc.get());

    const uint64_t before = alloc.allocations();
    ASSERT_NE(znSdpMsgListAddElementMove(&list, &msg), _ZnListZnSdpMsgEnd(&list));
    // Only the list node is allocated; the message's parts move into it.
    EXPECT_EQ(alloc.allocations(), before + 1); // the node, nothing else
    ZnSdpMsg* held = znSdpMsgListGetElement(&list, 0);
    EXPECT_EQ(znSdpMsgEqual(held, &expected), 1);
    EXPECT_EQ(znSdpMsgGetMediaDescr(held, 0)->owner, held);

    // No room for the node: the message stays with the caller, whole.
    znSdpMsgConstructA(&msg, alloc.get());
    fillEveryPart(&msg);
    alloc.failAfter(0);
    // When the node cannot be allocated, End comes back and the caller's message still equals
    // expected.
    EXPECT_EQ(znSdpMsgListAddElementMove(&list, &msg), _ZnListZnSdpMsgEnd(&list));
    alloc.failAfter(-1);
    EXPECT_EQ(znSdpMsgListGetSize(&list), 1u);
    EXPECT_EQ(znSdpMsgEqual(&msg, &expected), 1);

    // A message on another allocator is copied onto the list's and then released.
    CountingAlloc other;
    ZnSdpMsg foreign;
    znSdpMsgConstructCopyA(&foreign, &expected, other.get());
    ASSERT_NE(znSdpMsgListAddElementMove(&list, &foreign), _ZnListZnSdpMsgEnd(&list));
    // After the add, nothing remains on the foreign allocator.
    EXPECT_EQ(other.liveBlocks(), 0u);
    EXPECT_EQ(znSdpMsgEqual(znSdpMsgListGetElement(&list, 1), &expected), 1);
    EXPECT_EQ(znSdpMsgListGetElement(&list, 1)->allocator, alloc.get());

    znSdpMsgDestruct(&msg);
    znSdpMsgDestruct(&expected);
    znSdpMsgListDestruct(&list);
}

} // namespace
