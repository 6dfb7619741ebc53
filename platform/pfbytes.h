#ifndef ZN_PLATFORM_PFBYTES_H
#define ZN_PLATFORM_PFBYTES_H

#include <bit>
#include <cstdint>
#include <cstring>

// Little-endian load and store for records that cross a process or a table:
// fields sit at fixed offsets whatever the host's alignment rules.
static_assert(std::endian::native == std::endian::little, "the stand-ins assume a little-endian host");

inline uint16_t pfLoadU16(const void* at)
{
    uint16_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline uint32_t pfLoadU32(const void* at)
{
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline int32_t pfLoadI32(const void* at)
{
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline uint64_t pfLoadU64(const void* at)
{
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline void pfStoreU16(void* at, uint16_t v) { std::memcpy(at, &v, sizeof v); }
inline void pfStoreU32(void* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }
inline void pfStoreI32(void* at, int32_t v) { std::memcpy(at, &v, sizeof v); }
inline void pfStoreU64(void* at, uint64_t v) { std::memcpy(at, &v, sizeof v); }

#endif
