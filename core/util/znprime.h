#ifndef ZN_CORE_UTIL_ZNPRIME_H
#define ZN_CORE_UTIL_ZNPRIME_H

#include <cstdint>

// Hash table sizes: the first prime of the toolkit's table (17 ..
// 4294967291, each about twice the one before) greater than n, or the last.
uint32_t znPrimeNext(uint32_t n);

#endif
