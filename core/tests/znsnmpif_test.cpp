/*
 * Exercises the SNMP interface's process-wide MIB registry: OID comparison and copy, registering
 * tables of MIB objects, and answering get, get-next and set requests through the functions each
 * object carries. The get and set functions below record the sub-identifiers they are called with
 * in gets and sets, so each test can check which instance reached which function. The SnmpRegistry
 * fixture swaps in an empty registry over a counting allocator before each test and puts the saved
 * one back after it, so registrations never carry over between tests. The stack-query and trace
 * tests work on process-wide hooks and the default log instead.
 */
#include "core/snmpif/znsnmpif.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znlog.h"
#include "core/zncore.h"
#include "testing/counting_alloc.h"
#include "testing/death_tests.h"

namespace {

using Oid = std::vector<uint32_t>;

// The sub-identifiers the get and set functions were called with.
std::vector<uint32_t> gets;
// Pairs of the sub-identifier and the text a set function received.
std::vector<std::pair<uint32_t, std::string>> sets;

// Writes 42 as a native-endian int32 into the value buffer; fortyTwo holds the same four bytes to
// compare against.
int32_t getInteger(uint32_t subId, void* buffer)
{
    gets.push_back(subId);
    const int32_t value = 42;
    std::memcpy(buffer, &value, sizeof value);
    return 0;
}

// Writes "row" followed by the sub-identifier, so the value tells which instance was asked for;
// snprintf caps the text at ZN_SNMP_VALUE_SIZE bytes including the terminator.
int32_t getRow(uint32_t subId, void* buffer)
{
    gets.push_back(subId);
    std::snprintf(static_cast<char*>(buffer), ZN_SNMP_VALUE_SIZE, "row%u", subId);
    return 0;
}

// Reads the value as a NUL-terminated text; every caller here passes a string literal or a char
// array.
int32_t setText(uint32_t subId, const void* value)
{
    sets.emplace_back(subId, static_cast<const char*>(value));
    return 0;
}

// Row-count function for a column: its instances are rows 1 and 2, as the walks below expect.
uint32_t twoRows()
{
    return 2;
}

// Five sub-identifiers each; 1.3.6.1.4 is in neither firstMib nor laterMib, so requests there fall
// between objects.
const uint32_t scalarOid[] = {1, 3, 6, 1, 2};
const uint32_t columnOid[] = {1, 3, 6, 1, 3};
const uint32_t laterOid[] = {1, 3, 6, 1, 5};

// A scalar and a two-row column, then a registration of one more scalar.
const ZnSnmpMibObject firstMib[] = {
    {scalarOid, 5, ZN_SNMP_TYPE_INTEGER, getInteger, setText, nullptr},
    {columnOid, 5, ZN_SNMP_TYPE_OCTET_STRING, getRow, nullptr, twoRows},
};
// A scalar with an IP-address type and no row-count function, registered on its own in the
// cross-registration tests.
const ZnSnmpMibObject laterMib[] = {
    {laterOid, 5, ZN_SNMP_TYPE_IP_ADDRESS, getRow, nullptr, nullptr},
};

// Gives each test an empty registry over a counting allocator and puts the
// process-wide one back afterwards.
class SnmpRegistry : public ::testing::Test {
protected:
    // Saves the registry struct by value and builds a fresh empty vector in its place; the saved
    // struct keeps pointing at the original storage so TearDown can restore it.
    void SetUp() override
    {
        gets.clear();
        sets.clear();
        saved_ = *znSnmpIfRegistry();
        _ZnVectorZnRegMibConstruct(znSnmpIfRegistry(), alloc_.get());
    }
    // The test's vector is destructed before the saved struct is copied back; in the other order
    // the process-wide registry would be destructed and the test's storage lost.
    void TearDown() override
    {
        _ZnVectorZnRegMibDestruct(znSnmpIfRegistry());
        *znSnmpIfRegistry() = saved_;
    }

    // One reply as a test sees it: status, the OID answered, type, value bytes and value length.
    struct Answer {
        int32_t result = -1;
        Oid oid;
        uint32_t type = 0;
        std::string value;
        uint32_t length = 0;
    };

    // An integer value is read as exactly four bytes whatever length comes back; other types use
    // the reported length, so a failed non-integer reply gives an empty value.
    static Answer get(const Oid& oid)
    {
        Answer a;
        char buffer[ZN_SNMP_VALUE_SIZE] = {};
        a.result = znSnmpIfGet(oid.data(), static_cast<uint32_t>(oid.size()), &a.type, buffer, &a.length);
        a.oid = oid;
        a.value.assign(buffer, a.type == ZN_SNMP_TYPE_INTEGER ? 4 : a.length);
        return a;
    }

    // Get-next rewrites the OID and its length in place, so the request is copied into a
    // ZN_SNMP_OID_MAX buffer and the answer's OID is read back from it; from must not be longer
    // than that buffer.
    static Answer getNext(const Oid& from)
    {
        Answer a;
        uint32_t oid[ZN_SNMP_OID_MAX] = {};
        std::copy(from.begin(), from.end(), oid);
        uint32_t length = static_cast<uint32_t>(from.size());
        char buffer[ZN_SNMP_VALUE_SIZE] = {};
        a.result = znSnmpIfGetNext(oid, &length, &a.type, buffer, &a.length);
        a.oid.assign(oid, oid + length);
        a.value.assign(buffer, a.type == ZN_SNMP_TYPE_INTEGER ? 4 : a.length);
        return a;
    }

    // The OIDs a walk from the OID answers, up to the end of the MIB.
    static std::vector<Oid> walk(Oid from)
    {
        std::vector<Oid> seen;
        // Each answer becomes the next request; the cap of 20 ends a walk that never reaches the
        // end of the MIB.
        for (Answer a = getNext(from); a.result == 0 && seen.size() < 20; a = getNext(from)) {
            seen.push_back(a.oid);
            from = a.oid;
        }
        return seen;
    }

    // Allocator behind each test's registry; failAfter makes it refuse allocations.
    CountingAlloc alloc_;
    _ZnVectorZnRegMib saved_{};
};

// The four native-endian bytes getInteger writes.
const std::string fortyTwo = [] {
    const int32_t value = 42;
    return std::string(reinterpret_cast<const char*>(&value), 4);
}();

// Compare returns -1, 0 or 1. Sub-identifiers compare as unsigned, so 0x80000000 sorts above 1;
// the first differing sub-identifier decides before length, so {1,2,9} precedes {1,3}; and a
// prefix sorts first, the empty OID before {0}.
TEST(SnmpOid, CompareOrdersAsUnsignedNumbersWithPrefixFirst)
{
    struct Case {
        Oid a;
        Oid b;
        int order;
    };
    const Case cases[] = {
        {{1, 3, 6}, {1, 3, 6, 1}, -1},
        {{1, 3, 7}, {1, 3, 6, 1}, 1},
        {{1, 3, 6, 1}, {1, 3, 6, 1}, 0},
        {{}, {}, 0},
        {{}, {0}, -1},
        {{1, 0x80000000u}, {1, 1}, 1},
        {{1, 2, 9}, {1, 3}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(znSnmpOidCompare(c.a.data(), static_cast<uint32_t>(c.a.size()), c.b.data(),
                                   static_cast<uint32_t>(c.b.size())),
                  c.order)
            << ::testing::PrintToString(c.a) << " against " << ::testing::PrintToString(c.b);
    }
    // Copy writes only the count given and returns it, so the fourth 9 is untouched.
    uint32_t target[4] = {9, 9, 9, 9};
    EXPECT_EQ(znSnmpOidCopy(target, scalarOid, 3), 3u);
    EXPECT_EQ(Oid(target, target + 4), (Oid{1, 3, 6, 9}));
}

// Runs without the fixture, so it sees the process-wide registry itself: empty and over
// znDefaultAlloc, and still empty after znSnmpIfInit and znSnmpIfEnd.
TEST(SnmpRegistryAtStart, IsAnEmptyVectorOverTheDefaultAllocator)
{
    EXPECT_EQ(znSnmpIfRegistry()->size, 0u);
    EXPECT_EQ(znSnmpIfRegistry()->allocator, &znDefaultAlloc);
    EXPECT_EQ(znSnmpIfInit(), 1);
    znSnmpIfEnd();
    EXPECT_EQ(znSnmpIfRegistry()->size, 0u) << "the start-up hooks leave the registry alone";
}

// Each registration is kept as one ZnRegMib of its two words, object pointer and count, in call
// order; a registration with no objects and count 0 still takes a slot.
TEST_F(SnmpRegistry, RegistrationsAreKeptWordForWord)
{
    ASSERT_EQ(znSnmpIfRegisterMib(7, 8, firstMib, 2), 1);
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, nullptr, 0), 1) << "an empty registration is kept too";
    const _ZnVectorZnRegMib* registry = znSnmpIfRegistry();
    ASSERT_EQ(registry->size, 2u);
    EXPECT_EQ(registry->data[0], (ZnRegMib{7, 8, firstMib, 2}));

    // A copy over the counting allocator compares equal until any word differs; changing word1
    // alone breaks equality.
    _ZnVectorZnRegMib copy;
    ASSERT_NE(_ZnVectorZnRegMibConstructCopy(&copy, registry, alloc_.get()), nullptr);
    EXPECT_EQ(_ZnVectorZnRegMibEqual(&copy, registry), 1);
    copy.data[0].word1 = 9;
    EXPECT_EQ(_ZnVectorZnRegMibEqual(&copy, registry), 0) << "every word takes part in equality";
    _ZnVectorZnRegMibDestruct(&copy);
}

// With failAfter(0) the first allocation fails, so the registration cannot be appended: it returns
// 0 and its objects stay unreachable. After failAfter(-1) the same call succeeds and the scalar
// answers.
TEST_F(SnmpRegistry, ARegistrationTheRegistryCannotHoldIsLeftOut)
{
    alloc_.failAfter(0);
    EXPECT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 0);
    EXPECT_EQ(znSnmpIfRegistry()->size, 0u);
    EXPECT_EQ(get({1, 3, 6, 1, 2}).result, ZN_SNMP_NO_SUCH_NAME);
    alloc_.failAfter(-1);
    EXPECT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 1);
    EXPECT_EQ(get({1, 3, 6, 1, 2}).result, 0);
}

// An object needs a non-null OID of 1 to ZN_SNMP_OID_MAX - 1 sub-identifiers, leaving one slot for
// a row index. One bad object refuses the whole registration, so only the "longest" case adds an
// entry and the registry ends with one.
TEST_F(SnmpRegistry, ObjectsWithoutAUsableOidAreRefused)
{
    static const uint32_t longOid[ZN_SNMP_OID_MAX] = {1, 3};
    struct Case {
        const char* what;
        ZnSnmpMibObject object;
        int accepted;
    };
    const Case cases[] = {
        {"no OID", {nullptr, 3, ZN_SNMP_TYPE_INTEGER, getInteger, nullptr, nullptr}, 0},
        {"empty OID", {scalarOid, 0, ZN_SNMP_TYPE_INTEGER, getInteger, nullptr, nullptr}, 0},
        {"no room for a row", {longOid, ZN_SNMP_OID_MAX, ZN_SNMP_TYPE_INTEGER, getInteger, nullptr, nullptr}, 0},
        {"longest", {longOid, ZN_SNMP_OID_MAX - 1, ZN_SNMP_TYPE_INTEGER, getInteger, nullptr, nullptr}, 1},
    };
    for (const Case& c : cases) {
        // A good object goes first in each case, so a bad second object must still refuse the
        // whole table.
        const ZnSnmpMibObject objects[] = {firstMib[0], c.object};
        EXPECT_EQ(znSnmpIfRegisterMib(0, 0, objects, 2), c.accepted) << c.what;
    }
    // A nonzero count with a null object pointer is refused, unlike count 0 with no objects.
    EXPECT_EQ(znSnmpIfRegisterMib(0, 0, nullptr, 1), 0) << "a count without objects";
    EXPECT_EQ(znSnmpIfRegistry()->size, 1u);
}

// A scalar answers its bare OID and its .0 instance, and its get function receives the request's
// last sub-identifier, 2 or 0. A column answers its OID plus one row index and receives that
// index. A prefix, extra levels below an instance, an unregistered OID and the empty OID all give
// ZN_SNMP_NO_SUCH_NAME without any get function being called.
TEST_F(SnmpRegistry, GetFindsObjectsAndTheirInstances)
{
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 1);
    struct Case {
        Oid oid;
        int32_t result;
        uint32_t subId;
        std::string value;
    };
    const Case cases[] = {
        {{1, 3, 6, 1, 2}, 0, 2, fortyTwo},
        {{1, 3, 6, 1, 2, 0}, 0, 0, fortyTwo},
        {{1, 3, 6, 1, 3, 2}, 0, 2, "row2"},
        {{1, 3, 6, 1, 3, 1}, 0, 1, "row1"},
        {{1, 3, 6, 1}, ZN_SNMP_NO_SUCH_NAME, 0, ""},
        {{1, 3, 6, 1, 2, 0, 0}, ZN_SNMP_NO_SUCH_NAME, 0, ""},
        {{1, 3, 6, 1, 3, 1, 1}, ZN_SNMP_NO_SUCH_NAME, 0, ""},
        {{1, 3, 6, 1, 4}, ZN_SNMP_NO_SUCH_NAME, 0, ""},
        {{}, ZN_SNMP_NO_SUCH_NAME, 0, ""},
    };
    for (const Case& c : cases) {
        gets.clear();
        const Answer a = get(c.oid);
        EXPECT_EQ(a.result, c.result) << ::testing::PrintToString(c.oid);
        if (c.result == 0) {
            EXPECT_EQ(gets, std::vector<uint32_t>{c.subId});
            EXPECT_EQ(a.value, c.value);
        } else {
            EXPECT_TRUE(gets.empty());
        }
    }
    // The type comes from the object and the length from the value: strlen("row2") = 4 for the
    // octet string, four for the integer.
    const Answer column = get({1, 3, 6, 1, 3, 2});
    EXPECT_EQ(column.type, ZN_SNMP_TYPE_OCTET_STRING);
    EXPECT_EQ(column.length, 4u);
    const Answer scalar = get({1, 3, 6, 1, 2});
    EXPECT_EQ(scalar.type, ZN_SNMP_TYPE_INTEGER);
    EXPECT_EQ(scalar.length, 4u);
}

// From the common prefix the walk answers the scalar's bare OID, the column's bare OID, then rows
// 1 and 2 from twoRows. Past the last row get-next fails and leaves the request buffer as sent; an
// OID past every object fails; the empty OID answers the first object.
TEST_F(SnmpRegistry, GetNextWalksScalarsThenRowsToTheEnd)
{
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 1);
    EXPECT_EQ(walk({1, 3, 6, 1}),
              (std::vector<Oid>{{1, 3, 6, 1, 2}, {1, 3, 6, 1, 3}, {1, 3, 6, 1, 3, 1}, {1, 3, 6, 1, 3, 2}}));
    // Get-next from row 1 also fetches row 2's value through getRow.
    const Answer row = getNext({1, 3, 6, 1, 3, 1});
    EXPECT_EQ(row.result, 0);
    EXPECT_EQ(row.value, "row2");
    EXPECT_EQ(row.length, 4u);
    const Answer end = getNext({1, 3, 6, 1, 3, 2});
    EXPECT_EQ(end.result, ZN_SNMP_NO_SUCH_NAME);
    EXPECT_EQ(end.oid, (Oid{1, 3, 6, 1, 3, 2})) << "the request stays as it was";
    EXPECT_EQ(getNext({1, 3, 6, 2}).result, ZN_SNMP_NO_SUCH_NAME);
    EXPECT_EQ(getNext({}).oid, (Oid{1, 3, 6, 1, 2})) << "an empty OID starts at the first object";
}

// A request at the scalar's .0 instance or below it moves on to the next object's bare OID instead
// of answering the scalar again.
TEST_F(SnmpRegistry, GetNextLeavesAScalarInstanceForTheNextObject)
{
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 1);
    EXPECT_EQ(getNext({1, 3, 6, 1, 2, 0}).oid, (Oid{1, 3, 6, 1, 3}));
    EXPECT_EQ(getNext({1, 3, 6, 1, 2, 0, 5}).oid, (Oid{1, 3, 6, 1, 3}));
}

// Registrations are searched in order as one sequence: the empty middle one is passed over, the
// column ending firstMib still finds its rows, and after its last row the walk answers laterMib as
// 1.3.6.1.5.1, with a row index.
TEST_F(SnmpRegistry, RowsAreFoundAndWalkedAcrossRegistrations)
{
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 1);
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, nullptr, 0), 1);
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, laterMib, 1), 1);
    EXPECT_EQ(get({1, 3, 6, 1, 3, 2}).value, "row2") << "a row of a column that ends its registration";
    const Answer later = get({1, 3, 6, 1, 5});
    EXPECT_EQ(later.type, ZN_SNMP_TYPE_IP_ADDRESS);
    EXPECT_EQ(later.value, "row5");
    EXPECT_EQ(walk({1, 3, 6, 1, 3}),
              (std::vector<Oid>{{1, 3, 6, 1, 3, 1}, {1, 3, 6, 1, 3, 2}, {1, 3, 6, 1, 5, 1}}));
}

// Row 0 steps to row 1, anything below a row steps to the following row, and past the last row or
// at an index above the count the walk goes on to 1.3.6.1.5.1. At 1.3.6.1.4 or below it, between
// objects, the answer is laterMib's bare OID.
TEST_F(SnmpRegistry, GetNextBelowAColumnTakesTheRowRightAfterTheColumn)
{
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 1);
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, laterMib, 1), 1);
    struct Case {
        Oid from;
        Oid answer;
    };
    const Case cases[] = {
        {{1, 3, 6, 1, 3, 0}, {1, 3, 6, 1, 3, 1}},
        {{1, 3, 6, 1, 3, 1, 7}, {1, 3, 6, 1, 3, 2}},
        {{1, 3, 6, 1, 3, 2, 7}, {1, 3, 6, 1, 5, 1}},
        {{1, 3, 6, 1, 3, 9}, {1, 3, 6, 1, 5, 1}},
        {{1, 3, 6, 1, 4, 1}, {1, 3, 6, 1, 5}},
        {{1, 3, 6, 1, 4}, {1, 3, 6, 1, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getNext(c.from).oid, c.answer) << ::testing::PrintToString(c.from);
    }
}

// With the column last in the registry, requests past its final row, or at an index beyond
// twoRows, end with ZN_SNMP_NO_SUCH_NAME.
TEST_F(SnmpRegistry, TheLastColumnAnswersItsRowsAndThenTheEnd)
{
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 1);
    EXPECT_EQ(getNext({1, 3, 6, 1, 3, 0, 4}).oid, (Oid{1, 3, 6, 1, 3, 1}));
    EXPECT_EQ(getNext({1, 3, 6, 1, 3, 1, 4}).oid, (Oid{1, 3, 6, 1, 3, 2}));
    EXPECT_EQ(getNext({1, 3, 6, 1, 3, 2, 4}).result, ZN_SNMP_NO_SUCH_NAME);
    EXPECT_EQ(getNext({1, 3, 6, 1, 3, 7}).result, ZN_SNMP_NO_SUCH_NAME);
}

TEST_F(SnmpRegistry, ObjectsWithoutFunctionsAnswerNoAccessAndAreSteppedOver)
{
    static const uint32_t hiddenOid[] = {1, 3, 6, 1, 4};
    static const ZnSnmpMibObject objects[] = {
        firstMib[0],
        firstMib[1],
        {hiddenOid, 5, ZN_SNMP_TYPE_INTEGER, nullptr, nullptr, twoRows},
        laterMib[0],
    };
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, objects, 4), 1);
    EXPECT_EQ(get({1, 3, 6, 1, 4, 1}).result, ZN_SNMP_NO_ACCESS);
    EXPECT_EQ(walk({1, 3, 6, 1, 3, 2}), (std::vector<Oid>{{1, 3, 6, 1, 5, 1}})) << "past both rows of 1.3.6.1.4";

    const char text[] = "new";
    EXPECT_EQ(znSnmpIfSet(scalarOid, 5, ZN_SNMP_TYPE_OCTET_STRING, text), 0);
    const uint32_t instance[] = {1, 3, 6, 1, 2, 0};
    EXPECT_EQ(znSnmpIfSet(instance, 6, 0, text), 0);
    EXPECT_EQ(sets, (std::vector<std::pair<uint32_t, std::string>>{{2, "new"}, {0, "new"}}));
    EXPECT_EQ(znSnmpIfSet(columnOid, 5, 0, text), ZN_SNMP_NO_ACCESS);
    EXPECT_EQ(znSnmpIfSet(hiddenOid, 4, 0, text), ZN_SNMP_NO_SUCH_NAME);
    EXPECT_EQ(znSnmpIfSet(hiddenOid, 0, 0, text), ZN_SNMP_NO_SUCH_NAME);
    // Refused sets never reach setText.
    EXPECT_EQ(sets.size(), 2u);
}

// The objects are registered in descending OID order; get-next from the first meets a lower OID
// next and ends with ZN_SNMP_NO_SUCH_NAME.
TEST_F(SnmpRegistry, AWalkOverObjectsOutOfOrderEnds)
{
    static const ZnSnmpMibObject objects[] = {
        {laterOid, 5, ZN_SNMP_TYPE_INTEGER, nullptr, nullptr, nullptr},
        {scalarOid, 5, ZN_SNMP_TYPE_INTEGER, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, objects, 2), 1);
    EXPECT_EQ(getNext({1, 3, 6, 1, 5}).result, ZN_SNMP_NO_SUCH_NAME);
}

// deepOid fills ZN_SNMP_OID_MAX - 1 slots, its zero tail included, so its first row is exactly
// ZN_SNMP_OID_MAX long. One more sub-identifier is longer than any instance and is not found, and
// a get-next or lookup given a length above ZN_SNMP_OID_MAX fails.
TEST_F(SnmpRegistry, RequestsLongerThanAnOidMayBeAreNotFound)
{
    static const uint32_t deepOid[ZN_SNMP_OID_MAX - 1] = {1, 3, 6, 1, 9};
    static const ZnSnmpMibObject objects[] = {
        {deepOid, ZN_SNMP_OID_MAX - 1, ZN_SNMP_TYPE_OCTET_STRING, getRow, nullptr, twoRows},
    };
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, objects, 1), 1);
    Oid column(std::begin(deepOid), std::end(deepOid));
    Oid firstRow = column;
    firstRow.push_back(1);
    EXPECT_EQ(getNext(column).oid, firstRow) << "the first row fills the OID buffer exactly";
    EXPECT_EQ(get(firstRow).value, "row1");

    Oid tooLong = firstRow;
    tooLong.push_back(0);
    EXPECT_EQ(get(tooLong).result, ZN_SNMP_NO_SUCH_NAME);
    // The raw call is used because getNext's buffer holds only ZN_SNMP_OID_MAX sub-identifiers.
    uint32_t length = ZN_SNMP_OID_MAX + 1;
    uint32_t oid[ZN_SNMP_OID_MAX + 1] = {1, 3, 6, 1, 9};
    uint32_t type = 0;
    uint32_t valueLength = 0;
    char buffer[ZN_SNMP_VALUE_SIZE];
    EXPECT_EQ(znSnmpIfGetNext(oid, &length, &type, buffer, &valueLength), ZN_SNMP_NO_SUCH_NAME);
    EXPECT_EQ(znSnmpGetOidPtr(oid, length), nullptr);
}

// Fills the whole buffer with no terminator, so the text does not end inside it.
int32_t fillWithoutTerminator(uint32_t, void* buffer)
{
    std::memset(buffer, 'x', ZN_SNMP_VALUE_SIZE);
    return 0;
}

// The longest text that still ends inside the buffer: ZN_SNMP_VALUE_SIZE - 1 characters and a
// terminator.
int32_t longestText(uint32_t, void* buffer)
{
    std::memset(buffer, 'y', ZN_SNMP_VALUE_SIZE - 1);
    static_cast<char*>(buffer)[ZN_SNMP_VALUE_SIZE - 1] = '\0';
    return 0;
}

// Fails with its own code, 13, which the get hands back unchanged.
int32_t failing(uint32_t, void*)
{
    return 13;
}

// For the octet-string and IP-address types the length is the text's length, and a text with no
// terminator in the buffer gives ZN_SNMP_GEN_ERR with length 0. Type 65 succeeds with length 0. An
// integer keeps length 4 even when its function fails with 13.
TEST_F(SnmpRegistry, ValueLengthsFollowTheTypeAndTextsMustEndInTheBuffer)
{
    static const uint32_t oids[4][5] = {{1, 3, 6, 1, 1}, {1, 3, 6, 1, 2}, {1, 3, 6, 1, 3}, {1, 3, 6, 1, 4}};
    static const ZnSnmpMibObject objects[] = {
        {oids[0], 5, ZN_SNMP_TYPE_OCTET_STRING, fillWithoutTerminator, nullptr, nullptr},
        {oids[1], 5, ZN_SNMP_TYPE_IP_ADDRESS, longestText, nullptr, nullptr},
        {oids[2], 5, 65, getRow, nullptr, nullptr},
        {oids[3], 5, ZN_SNMP_TYPE_INTEGER, failing, nullptr, nullptr},
    };
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, objects, 4), 1);
    struct Case {
        Oid oid;
        int32_t result;
        uint32_t type;
        uint32_t length;
    };
    const Case cases[] = {
        {{1, 3, 6, 1, 1}, ZN_SNMP_GEN_ERR, ZN_SNMP_TYPE_OCTET_STRING, 0},
        {{1, 3, 6, 1, 2}, 0, ZN_SNMP_TYPE_IP_ADDRESS, ZN_SNMP_VALUE_SIZE - 1},
        {{1, 3, 6, 1, 3}, 0, 65, 0},
        {{1, 3, 6, 1, 4}, 13, ZN_SNMP_TYPE_INTEGER, 4},
    };
    for (const Case& c : cases) {
        const Answer a = get(c.oid);
        EXPECT_EQ(a.result, c.result) << ::testing::PrintToString(c.oid);
        EXPECT_EQ(a.type, c.type);
        EXPECT_EQ(a.length, c.length);
    }
}

// Index access names a registration and an object within it. Either index out of range gives
// ZN_SNMP_GEN_ERR, as does a set on the column, which has no set function; the sub-identifier
// argument reaches the function unchanged, so only the two valid gets record 7 and the one valid
// set records 8.
TEST_F(SnmpRegistry, AccessByIndexChecksBothIndexesAndTheFunction)
{
    ASSERT_EQ(znSnmpIfRegisterMib(0, 0, firstMib, 2), 1);
    struct Case {
        uint32_t reg;
        uint32_t object;
        int32_t get;
        int32_t set;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {0, 1, 0, ZN_SNMP_GEN_ERR},
        {0, 2, ZN_SNMP_GEN_ERR, ZN_SNMP_GEN_ERR},
        {1, 0, ZN_SNMP_GEN_ERR, ZN_SNMP_GEN_ERR},
    };
    for (const Case& c : cases) {
        uint32_t type = 0;
        uint32_t length = 0;
        char buffer[ZN_SNMP_VALUE_SIZE] = {};
        EXPECT_EQ(znSnmpIfGetByIndex(c.reg, c.object, 7, &type, buffer, &length), c.get) << c.reg << "/" << c.object;
        EXPECT_EQ(znSnmpIfSetByIndex(c.reg, c.object, 8, 0, "v"), c.set) << c.reg << "/" << c.object;
    }
    EXPECT_EQ(gets, (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(sets, (std::vector<std::pair<uint32_t, std::string>>{{8, "v"}}));
    uint32_t type = 0;
    uint32_t length = 0;
    char buffer[ZN_SNMP_VALUE_SIZE] = {};
    // Row 2 by index gives the same value, type and length as a get of 1.3.6.1.3.2.
    EXPECT_EQ(znSnmpIfGetByIndex(0, 1, 2, &type, buffer, &length), 0);
    EXPECT_EQ(std::string(buffer), "row2");
    EXPECT_EQ(type, ZN_SNMP_TYPE_OCTET_STRING);
    EXPECT_EQ(length, 4u);
}

TEST_F(SnmpRegistry, InsertAndEraseOutsideTheRangeDieNamingTheInstance)
{
    zntest::useThreadsafeDeathTests();
    const ZnRegMib entry{1, 2, firstMib, 2};
    // Pushed straight onto the fixture's vector, so it holds exactly one element: data + 2 is
    // beyond the end for insert and data + 1 is the end, which erase refuses.
    _ZnVectorZnRegMibPushBack(znSnmpIfRegistry(), &entry);
    _ZnVectorZnRegMib* v = znSnmpIfRegistry();
    EXPECT_DEATH(_ZnVectorZnRegMibInsert(v, v->data + 2, &entry), "_ZnVectorZnRegMibInsert: Assertion `it >= ");
    EXPECT_DEATH(_ZnVectorZnRegMibErase(v, v->data + 1), "_ZnVectorZnRegMibErase: Assertion `i >= ");
}

using StackQuery = int32_t (*)(uint32_t, uintptr_t*);
using StackRegistration = void (*)(ZnSnmpStackFn, void*);

// Answers the argument plus one with success, so a query with 4 yields 5.
int32_t answerArgumentPlusOne(uint32_t argument, uintptr_t* out)
{
    *out = argument + 1;
    return 0;
}

// Answers 7 with result 3, both different from answerArgumentPlusOne.
int32_t answerSeven(uint32_t, uintptr_t* out)
{
    *out = 7;
    return 3;
}

// Before registration each query returns ZN_SNMP_GEN_ERR and zeroes its output; after registration
// it reaches its function with the argument; after registering NULL it fails again. Replacing only
// the stack-type function shows each query has its own slot. These hooks are process-wide, so the
// last loop leaves every one at NULL.
TEST(SnmpStack, QueriesAnswerGenErrUntilTheirFunctionIsRegistered)
{
    const std::pair<StackRegistration, StackQuery> pairs[] = {
        {znSnmpIfRegisterGetActiveStack, znSnmpGetActiveStack},
        {znSnmpIfRegisterSetActiveStack, znSnmpSetActiveStack},
        {znSnmpIfRegisterGetStackSize, znSnmpGetStackSize},
        {znSnmpIfRegisterGetStackType, znSnmpGetStackType},
        {znSnmpIfRegisterGetStackName, znSnmpGetStackName},
    };
    for (const auto& [registration, query] : pairs) {
        uintptr_t out = 99;
        EXPECT_EQ(query(4, &out), ZN_SNMP_GEN_ERR);
        EXPECT_EQ(out, 0u);
    }
    // Registered as the context but never read by the answer functions.
    int context = 0;
    for (const auto& [registration, query] : pairs) {
        registration(answerArgumentPlusOne, &context);
    }
    // Each query reaches its own function only.
    znSnmpIfRegisterGetStackType(answerSeven, nullptr);
    for (const auto& [registration, query] : pairs) {
        uintptr_t out = 0;
        const bool replaced = query == znSnmpGetStackType;
        EXPECT_EQ(query(4, &out), replaced ? 3 : 0);
        EXPECT_EQ(out, replaced ? 7u : 5u);
    }
    for (const auto& [registration, query] : pairs) {
        registration(nullptr, nullptr);
        uintptr_t out = 99;
        EXPECT_EQ(query(4, &out), ZN_SNMP_GEN_ERR) << "registering NULL takes the function away";
        EXPECT_EQ(out, 0u);
    }
}

// Keeps the records of the test's own thread; the timer thread traces its
// sleeps meanwhile.
void capture(const ZnLogRecord* record, void* data)
{
    // data is the test's vector of mask and text pairs.
    if (std::string(record->threadName) == "User Thread") {
        static_cast<std::vector<std::pair<uint32_t, std::string>>*>(data)->emplace_back(record->mask, record->text);
    }
}

// Each operation traces an enter and a leave under its name, and znSnmpIfGet traces the nested
// znSnmpGetOidPtr lookup between its own pair. The by-index get and set are called too but add no
// records.
TEST_F(SnmpRegistry, OperationsTraceEnterAndLeaveOnTheDefaultLog)
{
    ASSERT_EQ(znCoreInit(), 1);
    std::vector<std::pair<uint32_t, std::string>> seen;
    ZnLogListener listener;
    // Only enter and leave records reach capture.
    znLogListenerConstruct(&listener, ZN_LOG_ENTER | ZN_LOG_LEAVE, capture, &seen);
    znLogAddListener(znLogDefault(), &listener);

    znSnmpIfRegisterMib(0, 0, firstMib, 2);
    znSnmpIfRegisterTrap(nullptr, nullptr);
    znSnmpIfRegisterGetActiveStack(nullptr, nullptr);
    znSnmpIfRegisterGetStackName(nullptr, nullptr);
    znSnmpOidCompare(scalarOid, 5, columnOid, 5);
    uint32_t type = 0;
    uint32_t length = 0;
    char buffer[ZN_SNMP_VALUE_SIZE];
    znSnmpIfGetByIndex(0, 0, 0, &type, buffer, &length);
    znSnmpIfSetByIndex(0, 0, 0, 0, "v");
    znSnmpIfGet(scalarOid, 5, &type, buffer, &length);
    // The listener is removed before znCoreEnd, so nothing from shutdown reaches seen.
    znLogRemoveListener(znLogDefault(), &listener);
    znCoreEnd();

    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{
                        {ZN_LOG_ENTER, "znSnmpIfRegisterMib"},
                        {ZN_LOG_LEAVE, "znSnmpIfRegisterMib"},
                        {ZN_LOG_ENTER, "znSnmpIfRegisterTrap"},
                        {ZN_LOG_LEAVE, "znSnmpIfRegisterTrap"},
                        {ZN_LOG_ENTER, "znSnmpIfRegisterGetActiveStack"},
                        {ZN_LOG_LEAVE, "znSnmpIfGetRegisterActiveStack"},
                        {ZN_LOG_ENTER, "znSnmpIfRegisterGetStackName"},
                        {ZN_LOG_LEAVE, "znSnmpIfRegisterGetStackName"},
                        {ZN_LOG_ENTER, "znSnmpOidCompare"},
                        {ZN_LOG_LEAVE, "znSnmpOidCompare"},
                        {ZN_LOG_ENTER, "znSnmpIfGet"},
                        {ZN_LOG_ENTER, "znSnmpGetOidPtr"},
                        {ZN_LOG_LEAVE, "znSnmpGetOidPtr"},
                        {ZN_LOG_LEAVE, "znSnmpIfGet"},
                    }));
}

} // namespace
