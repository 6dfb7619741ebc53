/*
 * Each draw advances one shared state with a compare-and-swap loop, so concurrent draws never take
 * the same step; a failed exchange reloads current and the step is recomputed.
 */
#include "core/util/znrandom.h"

ZnRandom* znRandomConstruct(ZnRandom* random, uint32_t seed)
{
    random->state.store(seed, std::memory_order_relaxed);
    return random;
}

uint32_t znRandomNext(ZnRandom* random)
{
    uint32_t current = random->state.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do {
        next = current * 1103515245u + 12345u;
    } while (!random->state.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next & 0x7fffffffu;
}
