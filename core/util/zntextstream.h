#ifndef ZN_CORE_UTIL_ZNTEXTSTREAM_H
#define ZN_CORE_UTIL_ZNTEXTSTREAM_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"

// The growable output buffer that the encoders write messages into. Once it
// has failed (no memory, a fixed buffer full, a bad seek, or a state set by a
// user) every append does nothing; users check the state once at the end.
struct ZnTextStream {
    ZnAlloc* allocator;
    char* begin;
    char* cursor;
    char* end;
    int32_t state;
    void* userData;
};

ZnTextStream* znTextStreamConstruct(ZnTextStream* ts, uint32_t initialSize, ZnAlloc* alloc);
ZnTextStream* znTextStreamConstructBuffer(ZnTextStream* ts, uint32_t size, char* buffer);
void znTextStreamDestruct(ZnTextStream* ts);
void znTextStreamSetUserData(ZnTextStream* ts, void* data);
void* znTextStreamGetUserData(const ZnTextStream* ts);
void znTextStreamSetState(ZnTextStream* ts, int32_t state);
int32_t znTextStreamGetState(ZnTextStream* ts);
char* znTextStreamGetBuffer(const ZnTextStream* ts);
uint32_t znTextStreamTell(const ZnTextStream* ts);
uint32_t znTextStreamGetLength(const ZnTextStream* ts);
ZnAlloc* znTextStreamGetAlloc(const ZnTextStream* ts);
void znTextStreamSeek(ZnTextStream* ts, uint32_t n);
void znTextStreamAdvance(ZnTextStream* ts, int32_t n);
void znTextStreamPutChar(ZnTextStream* ts, int c);
void znTextStreamWriteStr(ZnTextStream* ts, const char* text);
void znTextStreamWriteStrN(ZnTextStream* ts, const char* text, uint32_t n);
void znTextStreamWriteZnString(ZnTextStream* ts, const ZnString* s);
void znTextStreamWrite(ZnTextStream* ts, const void* buffer, uint32_t n);
void znTextStreamWriteUint(ZnTextStream* ts, uint32_t value);
void znTextStreamWriteUintPadded(ZnTextStream* ts, uint32_t value, int32_t width, char pad);
void znTextStreamWriteHex(ZnTextStream* ts, uint32_t value);
void znTextStreamWriteHexPadded(ZnTextStream* ts, uint32_t value, int32_t width, char pad);
void znTextStreamWriteCrLf(ZnTextStream* ts);
void znTextStreamWriteNul(ZnTextStream* ts);

#endif
