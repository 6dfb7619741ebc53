#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODEROPTIONS_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOENCODEROPTIONS_H

#include <cstdint>

// The format record each body entry point installs as the stream's user word
// while it writes: the compact flag and the separator table of that form.
struct ZnMegacoEncodeOptions {
    uint32_t compact;
    const char* const* separators;
};

// Process-wide flags, both 0 at start. Stream wrap: every stream of a Media
// descriptor is written inside "Stream=" id braces (the receive path sets it
// to follow the form of the last message received). mId as name: an IP mId is
// written in angle brackets instead of square brackets.
void znMegacoEncoderSetStreamWrap(uint32_t value);
uint32_t znMegacoEncoderGetStreamWrap();
void znMegacoEncoderSetMidAsName(uint32_t value);
uint32_t znMegacoEncoderGetMidAsName();

#endif
