#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOAUTH_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOAUTH_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"
#include "core/util/zntextstream.h"

// The authentication header that may stand in front of an H.248 text message:
// security parameter index, sequence number and the authentication data, the
// data kept as the hexadecimal digits that were written (no "0x", case kept).
// Checking the data is the stack's business; this record only carries it.
struct ZnMegacoAuthHeader {
    uint32_t spi;
    uint32_t sequenceNum;
    ZnString data;
};

ZnMegacoAuthHeader* znMegacoAuthHeaderConstruct(ZnMegacoAuthHeader* h, uint32_t spi, uint32_t sequenceNum,
                                                const char* data);
ZnMegacoAuthHeader* znMegacoAuthHeaderConstructA(ZnMegacoAuthHeader* h, uint32_t spi, uint32_t sequenceNum,
                                                 const char* data, ZnAlloc* alloc);
ZnMegacoAuthHeader* znMegacoAuthHeaderConstructFromString(ZnMegacoAuthHeader* h, uint32_t spi,
                                                          uint32_t sequenceNum, const ZnString* data,
                                                          ZnAlloc* alloc);
ZnMegacoAuthHeader* znMegacoAuthHeaderConstructCopyA(ZnMegacoAuthHeader* h, const ZnMegacoAuthHeader* source,
                                                     ZnAlloc* alloc);
void znMegacoAuthHeaderDestruct(ZnMegacoAuthHeader* h);
ZnMegacoAuthHeader* znMegacoAuthHeaderCopy(ZnMegacoAuthHeader* target, const ZnMegacoAuthHeader* source);
int znMegacoAuthHeaderEqual(const ZnMegacoAuthHeader* a, const ZnMegacoAuthHeader* b);
uint32_t znMegacoAuthHeaderGetSpi(const ZnMegacoAuthHeader* h);
uint32_t znMegacoAuthHeaderGetSequenceNum(const ZnMegacoAuthHeader* h);
const char* znMegacoAuthHeaderGetData(const ZnMegacoAuthHeader* h);
uint32_t znMegacoAuthHeaderGetDataLength(const ZnMegacoAuthHeader* h);

// Reads a header from the start of a NUL-terminated message text into the
// storage. On success the text pointer is left on the first character of the
// message proper; on failure nothing is constructed, the pointer is left
// unchanged and the result is null.
ZnMegacoAuthHeader* znMegacoAuthHeaderParse(ZnMegacoAuthHeader* storage, const char** text, ZnAlloc* alloc);

// Writes the header and a LF, with the short keyword when compact is non-zero.
void znMegacoAuthHeaderEncode(const ZnMegacoAuthHeader* h, ZnTextStream* ts, uint32_t compact);

#endif
