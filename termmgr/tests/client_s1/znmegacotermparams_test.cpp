/*
 * Checks how parameter values and parameter lists are compared, and how the entries of one list
 * that differ from another are copied into a third. The fixture builds three lists over a counting
 * allocator before each test and destructs them after it.
 */
#include "termmgr/znmegacotermparams.h"

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

class ParamDiff : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto* l : {&a, &b, &target}) {
            znMegacoParameterListConstructA(l, counting.get());
        }
    }
    void TearDown() override
    {
        for (auto* l : {&a, &b, &target}) {
            znMegacoParameterListDestruct(l);
        }
    }
    // The list keeps a value of its own: the temporary is destructed here, yet the value is read
    // back later through the copy into target.
    void set(ZnMegacoParameterList* l, const char* name, const char* text)
    {
        ZnMegacoParameterValue v;
        znMegacoParameterValueConstructA(&v, text, counting.get());
        znMegacoParameterListSetByName(l, name, &v);
        znMegacoParameterValueDestruct(&v);
    }
    CountingAlloc counting;
    ZnMegacoParameterList a, b, target;
};

} // namespace

TEST_F(ParamDiff, ValuesDifferByKindOrSingleText)
{
    ZnMegacoParameterValue x, y, list1, list2;
    znMegacoParameterValueConstructA(&x, "on", counting.get());
    znMegacoParameterValueConstructA(&y, "On", counting.get());
    znMegacoParameterValueConstructListA(&list1, ZN_RELATION_OR, counting.get());
    znMegacoParameterValueAddToList(&list1, "a");
    znMegacoParameterValueConstructListA(&list2, ZN_RELATION_OR, counting.get());
    znMegacoParameterValueAddToList(&list2, "b");
    EXPECT_FALSE(znMegacoParameterValueDiffers(&x, &x));
    // The text comparison is case sensitive, so "on" and "On" differ.
    EXPECT_TRUE(znMegacoParameterValueDiffers(&x, &y));
    // A single value and a list differ by kind alone.
    EXPECT_TRUE(znMegacoParameterValueDiffers(&x, &list1));
    // Two OR lists with different elements do not differ, so list contents are not compared.
    EXPECT_FALSE(znMegacoParameterValueDiffers(&list1, &list2));
    for (auto* v : {&x, &y, &list1, &list2}) {
        znMegacoParameterValueDestruct(v);
    }
}

TEST_F(ParamDiff, ListsAndCopyOfTheChanges)
{
    set(&a, "ec", "on");
    set(&a, "gain", "3");
    set(&b, "ec", "on");
    // b has no gain entry yet, so the lists differ.
    EXPECT_TRUE(znMegacoParameterListDiffers(&a, &b));
    set(&b, "gain", "3");
    EXPECT_FALSE(znMegacoParameterListDiffers(&a, &b));
    set(&b, "gain", "4");
    EXPECT_TRUE(znMegacoParameterListDiffers(&a, &b));
    set(&a, "extra", "1");
    // target receives each entry of a that b lacks or holds with another value: gain (3 against 4)
    // and extra, but not ec, whose values are equal.
    znMegacoParameterListCopyChanged(&a, &b, &target);
    EXPECT_EQ(znMegacoParameterListGetSize(&target), 2u);
    EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoParameterListGetByName(&target, "gain")), "3");
    EXPECT_STREQ(znMegacoParameterValueGetValue(znMegacoParameterListGetByName(&target, "extra")), "1");
    EXPECT_EQ(znMegacoParameterListGetByName(&target, "ec"), nullptr);
}
