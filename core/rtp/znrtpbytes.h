#ifndef ZN_CORE_RTP_ZNRTPBYTES_H
#define ZN_CORE_RTP_ZNRTPBYTES_H

#include <cstdint>

// RTP and RTCP words travel in network order at any byte offset of a
// datagram: they are read and written a byte at a time, and their fields are
// taken out and put in by shift and width.

inline uint32_t znRtpLoadBe32(const void* at)
{
    const auto* b = static_cast<const uint8_t*>(at);
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

inline void znRtpStoreBe32(void* at, uint32_t v)
{
    auto* b = static_cast<uint8_t*>(at);
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}

constexpr uint32_t znRtpBitsGet(uint32_t word, uint32_t shift, uint32_t width)
{
    return (word >> shift) & ((width >= 32 ? 0u : 1u << width) - 1u);
}

constexpr uint32_t znRtpBitsSet(uint32_t word, uint32_t value, uint32_t shift, uint32_t width)
{
    const uint32_t mask = ((width >= 32 ? 0u : 1u << width) - 1u) << shift;
    return (word & ~mask) | ((value << shift) & mask);
}

#endif
