#include "core/util/znrandom.h"

ZnRandom* znRandomConstruct(ZnRandom* random, uint32_t seed)
{
    random->state = seed;
    return random;
}

uint32_t znRandomNext(ZnRandom* random)
{
    random->state = random->state * 1103515245u + 12345u;
    return random->state & 0x7fffffffu;
}
