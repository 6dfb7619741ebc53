/*
 * Checks the linear congruential generator ZnRandom and the prime lookup znPrimeNext. Each
 * znRandomNext step sets state = state * 1103515245 + 12345 modulo 2^32 and returns the low 31
 * bits of the new state. znPrimeNext returns the first table value strictly above n. Inputs at or
 * beyond the largest entry, 4294967291, return that entry.
 */
#include "core/util/znprime.h"
#include "core/util/znrandom.h"

#include <gtest/gtest.h>

namespace {

// From seed 0 the first state is 0 * a + 12345 = 12345, whose top bit is clear, so it is returned
// whole. The next state, 3554416254, has the top bit set, so the result is 3554416254 − 2^31 =
// 1406932606.
TEST(Random, SeedZeroGivesTheKnownSequence)
{
    ZnRandom r;
    ASSERT_EQ(znRandomConstruct(&r, 0), &r);
    EXPECT_EQ(znRandomNext(&r), 12345u);
    EXPECT_EQ(znRandomNext(&r), 1406932606u);
    EXPECT_EQ(r.state, 3554416254u) << "the result drops the top bit of the state";
}

TEST(Random, ValuesStayBelowTwoToTheThirtyOneAndFollowTheState)
{
    ZnRandom r;
    znRandomConstruct(&r, 0xdeadbeefu);
    bool topBitSeen = false;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t before = r.state;
        const uint32_t value = znRandomNext(&r);
        // Unsigned 32-bit arithmetic wraps modulo 2^32, exactly as the generator's state does.
        EXPECT_EQ(r.state, before * 1103515245u + 12345u);
        EXPECT_EQ(value, r.state & 0x7fffffffu);
        topBitSeen |= (r.state & 0x80000000u) != 0;
    }
    EXPECT_TRUE(topBitSeen) << "the mask had something to remove";
}

// Equal inputs move on to the next entry, so 17 gives 53 rather than 17. Every input from
// 4294967290 upward gives 4294967291.
TEST(Prime, NextIsTheFirstTableValueAboveN)
{
    const struct {
        uint32_t n;
        uint32_t prime;
    } cases[] = {
        {0, 17},
        {16, 17},
        {17, 53},
        {52, 53},
        {1000, 1543},
        {3221225473u, 4294967291u},
        {4294967290u, 4294967291u},
        {4294967291u, 4294967291u},
        {4294967295u, 4294967291u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(znPrimeNext(c.n), c.prime) << c.n;
    }
}

} // namespace
