#include "megaco/common/parser/znmegacoparsetrack.h"

#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

struct TrackTest : ::testing::Test {
    void SetUp() override
    {
        ctl.alloc = alloc.get();
        ctl.inlineCount = 0;
        _ZnListZnMegacoTrackedValueConstruct(&ctl.tracked, ctl.alloc);
    }
    void TearDown() override { _ZnListZnMegacoTrackedValueDestruct(&ctl.tracked); }

    ZnString* track(const char* text)
    {
        ZnString* s = znMegacoParserNew<ZnString>(&ctl);
        znStringConstructN(s, text, static_cast<uint32_t>(std::strlen(text)), ctl.alloc);
        return s;
    }

    CountingAlloc alloc;
    ZnMegacoParserControl ctl;
};

// More values than fit in place: every one, wherever recorded, is released
// once, by itself or all together, and nothing is left behind.
TEST_F(TrackTest, ValuesInPlaceAndInTheListAreAllReleased)
{
    std::vector<ZnString*> values;
    for (const char* text : {"a", "b", "c", "d", "e", "f", "g"}) {
        values.push_back(track(text));
    }
    EXPECT_GT(_ZnListZnMegacoTrackedValueSize(&ctl.tracked), 0u);
    znMegacoParserTrackedRelease(&ctl, values[1]); // in place, from the middle
    znMegacoParserTrackedRelease(&ctl, values[5]); // from the list
    znMegacoParserTrackedRelease(&ctl, values[1]); // already gone: left alone
    ZnString* late = track("h");
    EXPECT_STREQ(*values[0], "a");
    EXPECT_STREQ(*values[6], "g");
    EXPECT_STREQ(*late, "h");
    znMegacoParserTrackedReleaseAll(&ctl);
    EXPECT_EQ(ctl.inlineCount, 0u);
    EXPECT_EQ(_ZnListZnMegacoTrackedValueSize(&ctl.tracked), 0u);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST_F(TrackTest, OneValueAtATimeNeedsNoListNode)
{
    for (int i = 0; i < 3; ++i) {
        const uint64_t before = alloc.allocations();
        ZnString* s = track("x");
        EXPECT_EQ(alloc.allocations(), before + 2) << "the object and its text only";
        znMegacoParserTrackedRelease(&ctl, s);
    }
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

} // namespace
