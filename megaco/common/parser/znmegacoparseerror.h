#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSEERROR_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSEERROR_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"

// What the text parser reports when a message cannot be parsed: a message
// with its line and column (both counted from 1 by the parser; 0 when unset).
// The response acknowledgement set that rides beside it lives in
// core/util/znidrange.h with the range list it is made of.
struct ZnMegacoParseError {
    ZnString message;
    uint32_t line;
    uint32_t column;
};

ZnMegacoParseError* znMegacoParseErrorConstruct(ZnMegacoParseError* e);
ZnMegacoParseError* znMegacoParseErrorConstructA(ZnMegacoParseError* e, ZnAlloc* alloc);
ZnMegacoParseError* znMegacoParseErrorConstructCopy(ZnMegacoParseError* e, const ZnMegacoParseError* src,
                                                    ZnAlloc* alloc);
void znMegacoParseErrorDestruct(ZnMegacoParseError* e);
ZnMegacoParseError* znMegacoParseErrorCopy(ZnMegacoParseError* e, const ZnMegacoParseError* src);
void znMegacoParseErrorSetMessage(ZnMegacoParseError* e, const char* text);
void znMegacoParseErrorSetLine(ZnMegacoParseError* e, uint32_t line);
void znMegacoParseErrorSetColumn(ZnMegacoParseError* e, uint32_t column);
const char* znMegacoParseErrorGetMessage(const ZnMegacoParseError* e);
uint32_t znMegacoParseErrorGetLine(const ZnMegacoParseError* e);
uint32_t znMegacoParseErrorGetColumn(const ZnMegacoParseError* e);

#endif
