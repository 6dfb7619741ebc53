#ifndef ZN_CORE_UTIL_ZNRANDOM_H
#define ZN_CORE_UTIL_ZNRANDOM_H

#include <atomic>
#include <cstdint>

// A linear congruential generator: the retransmission jitter and the stack's
// entities draw from it. Not for anything that must be unpredictable. One
// generator may be shared by threads that hold no common lock (every
// controller of a gateway and each request's back-off draw from the gateway's
// one): each draw takes its own step of the sequence.
struct ZnRandom {
    std::atomic<uint32_t> state;
};

ZnRandom* znRandomConstruct(ZnRandom* random, uint32_t seed);
// The next value, 0 .. 2^31 - 1.
uint32_t znRandomNext(ZnRandom* random);

#endif
