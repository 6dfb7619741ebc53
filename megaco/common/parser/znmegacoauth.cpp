/*
 * Builds, copies, compares and writes the authentication header record. The constructors set the
 * SPI and sequence number first and then build the data string. Building that string is the only
 * step that can fail, and a failure returns null. The encoder writes the keyword, the two numbers
 * as fixed eight-digit hexadecimal fields, and the data, each value after "0x". It ends the header
 * with a line feed.
 */
#include "megaco/common/parser/znmegacoauth.h"

#include <cstring>

ZnMegacoAuthHeader* znMegacoAuthHeaderConstruct(ZnMegacoAuthHeader* h, uint32_t spi, uint32_t sequenceNum,
                                                const char* data)
{
    // Uses the default allocator.
    return znMegacoAuthHeaderConstructA(h, spi, sequenceNum, data, &znDefaultAlloc);
}

ZnMegacoAuthHeader* znMegacoAuthHeaderConstructA(ZnMegacoAuthHeader* h, uint32_t spi, uint32_t sequenceNum,
                                                 const char* data, ZnAlloc* alloc)
{
    h->spi = spi;
    h->sequenceNum = sequenceNum;
    // The length comes from strlen, so data must be NUL-terminated. On failure spi and sequenceNum
    // are already written, but the result is null.
    if (znStringConstructN(&h->data, data, static_cast<uint32_t>(std::strlen(data)), alloc) == nullptr) {
        return nullptr;
    }
    return h;
}

ZnMegacoAuthHeader* znMegacoAuthHeaderConstructFromString(ZnMegacoAuthHeader* h, uint32_t spi,
                                                          uint32_t sequenceNum, const ZnString* data,
                                                          ZnAlloc* alloc)
{
    h->spi = spi;
    h->sequenceNum = sequenceNum;
    if (znStringConstructCopy(&h->data, data, alloc) == nullptr) {
        return nullptr;
    }
    return h;
}

ZnMegacoAuthHeader* znMegacoAuthHeaderConstructCopyA(ZnMegacoAuthHeader* h, const ZnMegacoAuthHeader* source,
                                                     ZnAlloc* alloc)
{
    return znMegacoAuthHeaderConstructFromString(h, source->spi, source->sequenceNum, &source->data, alloc);
}

void znMegacoAuthHeaderDestruct(ZnMegacoAuthHeader* h)
{
    znStringDestruct(&h->data);
}

ZnMegacoAuthHeader* znMegacoAuthHeaderCopy(ZnMegacoAuthHeader* target, const ZnMegacoAuthHeader* source)
{
    target->spi = source->spi;
    target->sequenceNum = source->sequenceNum;
    // This assigns into the target's existing data string, so the target must already be
    // constructed.
    znStringCopy(&target->data, &source->data);
    return target;
}

int znMegacoAuthHeaderEqual(const ZnMegacoAuthHeader* a, const ZnMegacoAuthHeader* b)
{
    // Two headers are equal only when the SPI, the sequence number and the data text all match.
    return a->spi == b->spi && a->sequenceNum == b->sequenceNum && znStringEqual(&a->data, &b->data) ? 1 : 0;
}

uint32_t znMegacoAuthHeaderGetSpi(const ZnMegacoAuthHeader* h)
{
    return h->spi;
}

uint32_t znMegacoAuthHeaderGetSequenceNum(const ZnMegacoAuthHeader* h)
{
    return h->sequenceNum;
}

const char* znMegacoAuthHeaderGetData(const ZnMegacoAuthHeader* h)
{
    return h->data;
}

uint32_t znMegacoAuthHeaderGetDataLength(const ZnMegacoAuthHeader* h)
{
    return znStringLength(h->data);
}

void znMegacoAuthHeaderEncode(const ZnMegacoAuthHeader* h, ZnTextStream* ts, uint32_t compact)
{
    znTextStreamWriteStr(ts, compact != 0 ? "AU" : "Authentication");
    znTextStreamWriteStr(ts, "=0x");
    // Both numbers are padded to eight digits with '0', the fixed width the parser reads back. An
    // SPI of 26 comes out as six zeros followed by its two hexadecimal digits.
    znTextStreamWriteHexPadded(ts, h->spi, 8, '0');
    znTextStreamWriteStr(ts, ":0x");
    znTextStreamWriteHexPadded(ts, h->sequenceNum, 8, '0');
    znTextStreamWriteStr(ts, ":0x");
    // The data is written exactly as stored, without padding, so it keeps the digit count and
    // letter case it was read with.
    znTextStreamWriteStr(ts, h->data);
    znTextStreamPutChar(ts, '\n');
}
