/*
 * Picks hash table sizes from a fixed ascending table of primes by binary search; the
 * static_assert keeps the table sorted, which that search needs.
 */
#include "core/util/znprime.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint32_t, 29> primes = {
    17u,        53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,     196613u,     393241u,     786433u,
    1572869u,   3145739u,   6291469u,   12582917u,  25165843u,  50331653u,  100663319u,  201326611u,
    402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u,
};

static_assert(std::is_sorted(primes.begin(), primes.end()));

} // namespace

uint32_t znPrimeNext(uint32_t n)
{
    // upper_bound finds the first entry strictly greater than n: 16 gives 17 and 17 gives 53; past
    // the table the last entry is returned.
    const auto* it = std::upper_bound(primes.begin(), primes.end(), n);
    return it == primes.end() ? primes.back() : *it;
}
