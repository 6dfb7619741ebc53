/*
 * Exercises parameter values, each a relation (equal, less, greater, unequal, AND list, OR list or
 * range) plus its texts, and the parameter list that maps package/item names to values. makeValue
 * and show turn a compact text form into a value and back, so the merge rules can be checked as
 * one table. Other tests cover key order that ignores case, moving values into the list, the
 * by-name forms that look under an empty package, and copies and merges on a second allocator that
 * leave nothing behind on the first.
 */
#include "megaco/common/parser/znmegacoparameterlist.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "megaco/tests/znmegacotesthelp.h"
#include "testing/counting_alloc.h"

namespace {

// Reads the texts straight from the value's array: one for single relations, two for a range,
// every entry of a list.
std::vector<std::string> textsOf(const ZnMegacoParameterValue* v)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < v->values.size; ++i) {
        out.emplace_back(v->values.data[i]);
    }
    return out;
}

TEST(MegacoParameterValue, ConstructorsGiveTheirRelationAndTexts)
{
    CountingAlloc alloc;
    ZnMegacoParameterValue v;
    // A plain value is an EQUAL relation.
    znMegacoParameterValueConstructA(&v, "on", alloc.get());
    EXPECT_EQ(znMegacoParameterValueGetType(&v), ZN_RELATION_EQUAL);
    EXPECT_STREQ(znMegacoParameterValueGetValue(&v), "on");
    znMegacoParameterValueDestruct(&v);

    znMegacoParameterValueConstructRangeA(&v, "1", "9", alloc.get());
    EXPECT_STREQ(znMegacoParameterValueGetRangeMin(&v), "1");
    EXPECT_STREQ(znMegacoParameterValueGetRangeMax(&v), "9");
    znMegacoParameterValueDestruct(&v);

    znMegacoParameterValueConstructSpecialA(&v, "5", ZN_RELATION_GREATER, alloc.get());
    EXPECT_EQ(znMegacoParameterValueGetType(&v), ZN_RELATION_GREATER);
    EXPECT_STREQ(znMegacoParameterValueGetValue(&v), "5");
    znMegacoParameterValueDestruct(&v);

    znMegacoParameterValueConstructListA(&v, ZN_RELATION_OR, alloc.get());
    EXPECT_EQ(znMegacoParameterValueGetListSize(&v), 0u);
    znMegacoParameterValueAddToList(&v, "a");
    // AddToList keeps "A" beside "a"; AddToListUnique skips "a", already present, and appends "b".
    znMegacoParameterValueAddToList(&v, "A");
    znMegacoParameterValueAddToListUnique(&v, "a");
    znMegacoParameterValueAddToListUnique(&v, "b");
    EXPECT_EQ(textsOf(&v), (std::vector<std::string>{"a", "A", "b"}));
    EXPECT_STREQ(znMegacoParameterValueGetListValue(&v, 2), "b");
    znMegacoParameterValueDestruct(&v);
}

TEST(MegacoParameterValue, AndOrTurnAnEqualValueIntoAListKeepingItsTextFirst)
{
    CountingAlloc alloc;
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstructA(&v, "Loud", alloc.get());
    // And on an EQUAL value turns it into an AND list with the old text first; "loud" equals
    // "Loud" ignoring case, so it is not added.
    znMegacoParameterValueAnd(&v, "loud");
    EXPECT_EQ(znMegacoParameterValueGetType(&v), ZN_RELATION_AND);
    EXPECT_EQ(textsOf(&v), (std::vector<std::string>{"Loud"}));
    znMegacoParameterValueAnd(&v, "soft");
    EXPECT_EQ(textsOf(&v), (std::vector<std::string>{"Loud", "soft"}));
    znMegacoParameterValueDestruct(&v);

    // Or follows the same path: EQUAL "x" becomes the OR list {x, y}.
    znMegacoParameterValueConstructA(&v, "x", alloc.get());
    znMegacoParameterValueOr(&v, "y");
    EXPECT_EQ(znMegacoParameterValueGetType(&v), ZN_RELATION_OR);
    EXPECT_EQ(textsOf(&v), (std::vector<std::string>{"x", "y"}));
    znMegacoParameterValueDestruct(&v);
}

TEST(MegacoParameterValueDeathTest, RelationPreconditionsStop)
{
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "1");
    // Each operation asserts the relation it needs: list appends need AND or OR, range bounds need
    // RANGE.
    EXPECT_DEATH(znMegacoParameterValueAddToList(&v, "2"),
                 znTestAssertionPattern("znMegacoParameterValueAddToList",
                                        "x->type == ZN_RELATION_AND || x->type == ZN_RELATION_OR"));
    EXPECT_DEATH(znMegacoParameterValueGetRangeMin(&v),
                 znTestAssertionPattern("znMegacoParameterValueGetRangeMin", "x->type == ZN_RELATION_RANGE"));
    // The assertion is reported under the A form's name, so the plain constructor goes through
    // ConstructListA.
    EXPECT_DEATH(znMegacoParameterValueConstructList(&v, ZN_RELATION_EQUAL),
                 znTestAssertionPattern("znMegacoParameterValueConstructListA",
                                        "type == ZN_RELATION_AND || type == ZN_RELATION_OR"));
    // After Or, v is an OR list, so both And and GetValue stop.
    znMegacoParameterValueOr(&v, "2");
    EXPECT_DEATH(znMegacoParameterValueAnd(&v, "3"),
                 znTestAssertionPattern("znMegacoParameterValueAnd",
                                        "x->type == ZN_RELATION_EQUAL || x->type == ZN_RELATION_AND"));
    EXPECT_DEATH(znMegacoParameterValueGetValue(&v),
                 znTestAssertionPattern(
                     "znMegacoParameterValueGetValue",
                     "x->type != ZN_RELATION_AND && x->type != ZN_RELATION_OR && x->type != ZN_RELATION_RANGE"));
    znMegacoParameterValueDestruct(&v);
}

TEST(MegacoParameter, HoldsCopiesOfNameAndValue)
{
    CountingAlloc alloc;
    ZnMegacoPackageItem name;
    ZnMegacoParameterValue value;
    znMegacoPackageItemConstruct(&name, "tonedet", "tl");
    znMegacoParameterValueConstruct(&value, "cng");
    ZnMegacoParameter p;
    // name and value are destroyed right away and the copy outlives p, so each parameter holds its
    // own name and value.
    znMegacoParameterConstructA(&p, &name, &value, alloc.get());
    znMegacoPackageItemDestruct(&name);
    znMegacoParameterValueDestruct(&value);
    ZnMegacoParameter copy;
    znMegacoParameterConstructCopy(&copy, &p, alloc.get());
    znMegacoParameterDestruct(&p);
    EXPECT_STREQ(znMegacoPackageItemGetItem(znMegacoParameterGetName(&copy)), "tl");
    EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoParameterGetValue(&copy)), "cng");
    znMegacoParameterDestruct(&copy);
}

// A value written compactly: "=a", "<a", ">a", "#a", "[a,b]" (AND), "{a,b}"
// (OR), "a:b" (RANGE).
void makeValue(ZnMegacoParameterValue* v, const std::string& text, ZnAlloc* alloc)
{
    // The first character picks the relation; for lists the body drops both brackets, e.g. "[a,b]"
    // gives body "a,b".
    const char kind = text[0];
    const std::string body = text.substr(1, kind == '[' || kind == '{' ? text.size() - 2 : std::string::npos);
    if (kind == '=' || kind == '<' || kind == '>' || kind == '#') {
        const ZnRelation r = kind == '=' ? ZN_RELATION_EQUAL
                             : kind == '<' ? ZN_RELATION_LESS
                             : kind == '>' ? ZN_RELATION_GREATER
                                           : ZN_RELATION_UNEQUAL;
        znMegacoParameterValueConstructSpecialA(v, body.c_str(), r, alloc);
        return;
    }
    if (kind == '[' || kind == '{') {
        znMegacoParameterValueConstructListA(v, kind == '[' ? ZN_RELATION_AND : ZN_RELATION_OR, alloc);
        size_t start = 0;
        // Splits the body on commas; an empty body adds no text.
        while (start < body.size()) {
            const size_t comma = body.find(',', start);
            const size_t end = comma == std::string::npos ? body.size() : comma;
            znMegacoParameterValueAddToList(v, body.substr(start, end - start).c_str());
            start = end + 1;
        }
        return;
    }
    // Any other first character means a range: that character is skipped, min runs up to the next
    // ':' and max follows, e.g. ":1:9" gives 1 and 9.
    const size_t colon = text.find(':', 1);
    znMegacoParameterValueConstructRangeA(v, text.substr(1, colon - 1).c_str(), text.substr(colon + 1).c_str(),
                                          alloc);
}

std::string show(const ZnMegacoParameterValue* v)
{
    // Indexed by the relation's value, so this order has to follow the enumeration's; a range
    // prints "~" and its two texts, e.g. "~1,9".
    static const char* const opens[] = {"=", "<", ">", "#", "[", "{", "~"};
    std::string out = opens[v->type];
    for (uint32_t i = 0; i < v->values.size; ++i) {
        out += (i ? "," : "") + std::string(v->values.data[i]);
    }
    if (v->type == ZN_RELATION_AND || v->type == ZN_RELATION_OR) {
        out += v->type == ZN_RELATION_AND ? "]" : "}";
    }
    return out;
}

struct MergeCase {
    const char* stored;
    const char* incoming;
    const char* merged;
};

// Rows give the stored value, null when absent, the incoming value and the expected result.
TEST(MegacoParameterList, MergeMatrix)
{
    // Ranges are written "~min,max" in the results.
    const MergeCase cases[] = {
        {nullptr, "=5", "=5"},
        {"[a,b]", "{B,c}", "[a,b,c]"},   // two lists: incoming texts added uniquely
        {"{a}", "[a,d]", "{a,d}"},
        {"[a]", "=A", "[a]"},            // AND takes single texts uniquely
        {"[a]", "<7", "[a,7]"},
        {"[a]", ">7", "[a,7]"},
        {"[a]", "#7", "[a,7]"},
        {"{a}", "=b", "{a,b}"},           // OR takes an EQUAL text
        {"=a", "=b", "[a,b]"},            // two EQUAL values become an AND list
        {"=a", "=A", "[a]"},
        {"=a", "{b,a,c}", "{a,b,c}"},     // EQUAL takes the incoming list's relation
        {"=a", "[b]", "[a,b]"},
        {"~1:9", "~1:9", "~1,9"},         // same range: unchanged
        {"~1:9", "~2:9", "~2,9"},         // another range replaces
        {"[a]", "~2:9", "~2,9"},          // a range into a list replaces it
        {"=a", "~2:9", "~2,9"},
        {"<5", "<5", "<5"},               // same bound: unchanged
        {"<5", "<6", "<6"},
        {"#x", "#X", "#x"},
        {">5", "<5", "<5"},               // different inequalities: replaced
        {"{a}", "<5", "<5"},
        {"~1:9", "=3", "=3"},
        {"<5", "=3", "=3"},
    };
    // Between lists and EQUAL values, texts gather uniquely ignoring case after the stored ones: a
    // stored list keeps its relation, a stored EQUAL takes the incoming list's or becomes AND. An
    // AND list also takes <, > and # texts, which replace an OR list. A stored range gives way to
    // an EQUAL value and to a different range, and a stored inequality stays only against the same
    // relation and text ignoring case.
    CountingAlloc alloc;
    for (const auto& c : cases) {
        ZnMegacoParameterList list;
        znMegacoParameterListConstructA(&list, alloc.get());
        ZnMegacoPackageItem name;
        znMegacoPackageItemConstruct(&name, "g", "x");
        // "~" in the table marks a range and becomes ':' so that makeValue takes its range branch.
        std::string stored = c.stored ? c.stored : "";
        if (!stored.empty() && stored[0] == '~') {
            stored[0] = ':';
        }
        // With no stored value the name is absent, and merging simply adds the incoming value.
        if (c.stored != nullptr) {
            ZnMegacoParameterValue v;
            makeValue(&v, stored[0] == ':' ? std::string(":") + stored.substr(1) : stored, alloc.get());
            znMegacoParameterListSet(&list, &name, &v);
            znMegacoParameterValueDestruct(&v);
        }
        std::string incoming = c.incoming;
        if (incoming[0] == '~') {
            incoming[0] = ':';
        }
        ZnMegacoParameterValue in;
        makeValue(&in, incoming, alloc.get());
        // MergeOne takes name and value first and the list last; each row must leave exactly one
        // entry under the name.
        znMegacoParameterListMergeOne(&name, &in, &list);
        znMegacoParameterValueDestruct(&in);
        ASSERT_EQ(znMegacoParameterListGetSize(&list), 1u);
        EXPECT_EQ(show(znMegacoParameterListGet(&list, &name)), c.merged)
            << (c.stored ? c.stored : "(absent)") << " + " << c.incoming;
        znMegacoPackageItemDestruct(&name);
        znMegacoParameterListDestruct(&list);
    }
}

TEST(MegacoParameterList, KeepsKeyOrderIgnoringCasePackageFirst)
{
    CountingAlloc alloc;
    ZnMegacoParameterList list;
    znMegacoParameterListConstructA(&list, alloc.get());
    // Values are the insertion numbers 0 to 5.
    const std::pair<const char*, const char*> names[] = {
        {"tonegen", "pt"}, {"", "mode"}, {"al", "strict"}, {"AL", "Init"}, {"", "Delay"}, {"al", "STRICT"},
    };
    int n = 0;
    for (const auto& [package, item] : names) {
        ZnMegacoPackageItem key;
        znMegacoPackageItemConstruct(&key, package, item);
        ZnMegacoParameterValue v;
        znMegacoParameterValueConstruct(&v, std::to_string(n++).c_str());
        znMegacoParameterListSet(&list, &key, &v);
        znMegacoParameterValueDestruct(&v);
        znMegacoPackageItemDestruct(&key);
    }
    std::vector<std::string> order;
    znMegacoParameterListForEach(
        &list,
        [](const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(std::string(name->package) + "/" + name->item +
                                                                    "=" + znMegacoParameterValueGetValue(value));
            return 0;
        },
        &order);
    // "al/STRICT" replaced the value of "al/strict" and kept the first key.
    EXPECT_EQ(order, (std::vector<std::string>{"/Delay=4", "/mode=1", "AL/Init=3", "al/strict=5", "tonegen/pt=0"}));
    EXPECT_EQ(znMegacoParameterListGetSize(&list), 5u);
    // GetByName looks under the empty package, ignoring case, so "MODE" finds "/mode" while
    // "init", stored under "AL", is not found.
    EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoParameterListGetByName(&list, "MODE")), "1");
    EXPECT_EQ(znMegacoParameterListGetByName(&list, "init"), nullptr) << "a plain name has no package";

    // Reverse iteration starts at the greatest key, tonegen/pt with value 0.
    ZnMapNode* last = _ZnMapZnMegacoPackageItemZnMegacoParameterValueRevBegin(&list.map);
    EXPECT_STREQ(_ZnMapZnMegacoPackageItemZnMegacoParameterValueRevIterKey(last)->package, "tonegen");
    EXPECT_STREQ(znMegacoParameterValueGetValue(_ZnMapZnMegacoPackageItemZnMegacoParameterValueRevIterValue(last)),
                 "0");
    znMegacoParameterListDestruct(&list);
}

TEST(MegacoParameterList, SetMoveTakesTheTextsOverAndReplacesLikeSet)
{
    CountingAlloc alloc;
    ZnMegacoParameterList list;
    znMegacoParameterListConstructA(&list, alloc.get());
    ZnMegacoPackageItem key;
    znMegacoPackageItemConstructA(&key, "nt", "jit", alloc.get());

    ZnMegacoParameterValue range;
    znMegacoParameterValueConstructRangeA(&range, "10", "40", alloc.get());
    // The first text's pointer is kept to compare after the move.
    const ZnString first = range.values.data[0];
    znMegacoParameterListSetMove(&list, &key, &range);
    ZnMegacoParameterValue* stored = znMegacoParameterListGet(&list, &key);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->type, ZN_RELATION_RANGE);
    EXPECT_EQ(textsOf(stored), (std::vector<std::string>{"10", "40"}));
    EXPECT_EQ(stored->values.data[0], first) << "the very texts, not copies";

    // A second value for the same key replaces the first, as Set does.
    ZnMegacoParameterValue single;
    znMegacoParameterValueConstructA(&single, "20", alloc.get());
    znMegacoParameterListSetMove(&list, &key, &single);
    EXPECT_EQ(znMegacoParameterListGetSize(&list), 1u);
    EXPECT_EQ(textsOf(znMegacoParameterListGet(&list, &key)), (std::vector<std::string>{"20"}));

    // A value on another allocator is copied onto the list's and released.
    CountingAlloc other;
    ZnMegacoParameterValue foreign;
    znMegacoParameterValueConstructA(&foreign, "30", other.get());
    // foreign is never destroyed, yet its allocator ends with no live blocks, so SetMove copies it
    // onto the list's allocator and releases it.
    znMegacoParameterListSetMove(&list, &key, &foreign);
    EXPECT_EQ(other.liveBlocks(), 0u);
    EXPECT_EQ(textsOf(znMegacoParameterListGet(&list, &key)), (std::vector<std::string>{"30"}));

    znMegacoPackageItemDestruct(&key);
    znMegacoParameterListDestruct(&list);
}

namespace {
// Counts calls to the process-wide system heap while the test has it swapped in.
uint64_t systemHeapCalls = 0;
void* countingSystemMalloc(size_t size)
{
    ++systemHeapCalls;
    return std::malloc(size);
}
} // namespace

TEST(MegacoParameterList, ByNameFormsTakeTheirKeyFromTheListsAllocator)
{
    CountingAlloc alloc;
    ZnMegacoParameterList list;
    znMegacoParameterListConstructA(&list, alloc.get());
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstructA(&v, "on", alloc.get());

    // The counter is zeroed after the swap, so only the two list calls are counted; the old heap
    // is restored before any check, so a failing ASSERT cannot return with the counting heap still
    // installed.
    const ZnSystemHeap previous = znMemSetSystemHeap({countingSystemMalloc, std::free});
    systemHeapCalls = 0;
    const uint64_t before = alloc.calls();
    znMegacoParameterListSetByName(&list, "mode", &v);
    const ZnMegacoParameterValue* found = znMegacoParameterListGetByName(&list, "MODE");
    const uint64_t heapCalls = systemHeapCalls;
    znMemSetSystemHeap(previous);

    EXPECT_EQ(heapCalls, 0u) << "nothing from the default heap";
    // The list's own allocator did the allocating.
    EXPECT_GT(alloc.calls(), before);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(znMegacoParameterValueGetValue(found), "on");
    znMegacoParameterValueDestruct(&v);
    znMegacoParameterListDestruct(&list);
}

TEST(MegacoParameterList, AndOrSetByNameCopyAndMergeKeepNothingBehind)
{
    CountingAlloc first;
    CountingAlloc second;
    ZnMegacoParameterList list;
    znMegacoParameterListConstructA(&list, first.get());
    EXPECT_EQ(znMegacoParameterListIsEmpty(&list), 1);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstruct(&name, "dd", "tl");
    // Or on an absent name stores a plain EQUAL value; the second Or turns it into an OR list.
    znMegacoParameterListOr(&list, &name, "d1");
    EXPECT_EQ(znMegacoParameterValueGetType(znMegacoParameterListGet(&list, &name)), ZN_RELATION_EQUAL);
    znMegacoParameterListOr(&list, &name, "d2");
    EXPECT_EQ(show(znMegacoParameterListGet(&list, &name)), "{d1,d2}");
    ZnMegacoParameterValue v;
    znMegacoParameterValueConstruct(&v, "on");
    znMegacoParameterListSetByName(&list, "strict", &v);
    znMegacoParameterValueDestruct(&v);

    ZnMegacoParameterList copy;
    // Copy on the second allocator.
    znMegacoParameterListConstructCopy(&copy, &list, second.get());
    ZnMegacoParameterList merged;
    znMegacoParameterListConstructA(&merged, second.get());
    // merged starts with "d3" under the name; merging the OR list {d1,d2} in takes the OR relation
    // and appends after d3, as in the table's EQUAL-plus-list rows.
    znMegacoParameterListAnd(&merged, &name, "d3");
    znMegacoParameterListMerge(&merged, &list);
    znMegacoParameterListDestruct(&list);
    // With list destroyed the first allocator has no live blocks, so neither copy nor merged holds
    // memory from it.
    EXPECT_EQ(first.liveBlocks(), 0u);
    EXPECT_EQ(znMegacoParameterListGetSize(&copy), 2u);
    EXPECT_EQ(show(znMegacoParameterListGet(&merged, &name)), "{d3,d1,d2}");
    EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoParameterListGetByName(&merged, "strict")), "on");
    // merged is assigned over copy and copy then to itself; the OR list must survive both.
    znMegacoParameterListCopy(&copy, &merged);
    znMegacoParameterListCopy(&copy, &copy);
    EXPECT_EQ(show(znMegacoParameterListGet(&copy, &name)), "{d3,d1,d2}");
    znMegacoPackageItemDestruct(&name);
    znMegacoParameterListDestruct(&copy);
    znMegacoParameterListDestruct(&merged);
}

} // namespace
