#ifndef ZN_CORE_MEMORY_ZNPOISON_H
#define ZN_CORE_MEMORY_ZNPOISON_H

#include <cstddef>

// Memory an allocator keeps for reuse but has not handed out is marked
// unaddressable under AddressSanitizer, so a use of a freed block is reported
// as a use of freed heap would be, not met later as another owner's data. In
// other builds these do nothing.
//
// The sanitizer tracks memory in 8-byte granules: a marked range is exact when
// it starts on a multiple of 8; its last granule is marked unaddressable only
// when the bytes after the range already are. Allocators keep their own
// bookkeeping (links, counts, guard words) outside the ranges they mark, or
// clear the mark around their own access.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZN_MEM_POISONING 1
#endif
#endif
#if !defined(ZN_MEM_POISONING) && defined(__SANITIZE_ADDRESS__)
#define ZN_MEM_POISONING 1
#endif

#ifdef ZN_MEM_POISONING
#include <sanitizer/asan_interface.h>

inline void znMemPoison(const void* at, size_t size)
{
    ASAN_POISON_MEMORY_REGION(at, size);
}

inline void znMemUnpoison(const void* at, size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(at, size);
}

constexpr bool ZN_MEM_POISONED = true;
// For the rare reader of memory whatever its state (a dump of a pool's pages).
#define ZN_MEM_UNCHECKED __attribute__((no_sanitize_address))
#else
inline void znMemPoison(const void*, size_t) {}
inline void znMemUnpoison(const void*, size_t) {}
constexpr bool ZN_MEM_POISONED = false;
#define ZN_MEM_UNCHECKED
#endif

#endif
