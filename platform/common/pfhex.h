#ifndef ZN_PLATFORM_COMMON_PFHEX_H
#define ZN_PLATFORM_COMMON_PFHEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes as hex text, for the command-line tools.

// Hex digit pairs, with spaces and ':' allowed between bytes. False on any
// other character or an odd digit.
bool pfHexParse(const char* text, std::vector<uint8_t>* bytes);

// Two lower-case digits per byte, nothing between them.
std::string pfHexFormat(const uint8_t* bytes, size_t n);

#endif
