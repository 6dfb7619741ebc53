#ifndef ZN_SDP_ZNSDPTEXTS_H
#define ZN_SDP_ZNSDPTEXTS_H

#include <cstdint>
#include <initializer_list>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"

// Building the text fields of one SDP object together: either every string is
// made or none is left behind. A copy takes the source's characters, so the
// copy shares no block with an object another thread may hold.

struct ZnSdpTextInit {
    ZnString* target;
    const char* chars;
    uint32_t length;
};

// A field built from the characters of another string.
inline ZnSdpTextInit znSdpTextFrom(ZnString* target, const ZnString* source)
{
    return {target, *source, znStringLength(*source)};
}

bool znSdpTextsConstruct(std::initializer_list<ZnSdpTextInit> texts, ZnAlloc* alloc);

// Characters and length equal.
bool znSdpTextEqual(const ZnString* a, const ZnString* b);

#endif
