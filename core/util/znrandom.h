#ifndef ZN_CORE_UTIL_ZNRANDOM_H
#define ZN_CORE_UTIL_ZNRANDOM_H

#include <cstdint>

// A linear congruential generator: the retransmission jitter and the stack's
// entities draw from it. Not for anything that must be unpredictable.
struct ZnRandom {
    uint32_t state;
};

ZnRandom* znRandomConstruct(ZnRandom* random, uint32_t seed);
// The next value, 0 .. 2^31 - 1.
uint32_t znRandomNext(ZnRandom* random);

#endif
