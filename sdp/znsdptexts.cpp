/*
 * Builds a list of strings all or nothing; a null source gives an empty string, and after the
 * first failed construction every string built before it is destructed and false returned.
 */
#include "sdp/znsdptexts.h"

#include <cstring>

bool znSdpTextsConstruct(std::initializer_list<ZnSdpTextInit> texts, ZnAlloc* alloc)
{
    const ZnSdpTextInit* built = texts.begin();
    for (; built != texts.end(); ++built) {
        const char* chars = built->chars != nullptr ? built->chars : "";
        if (znStringConstructN(built->target, chars, built->chars != nullptr ? built->length : 0, alloc) == nullptr) {
            break;
        }
    }
    if (built == texts.end()) {
        return true;
    }
    // Only entries before the failing one were built, so destruction stops at built and leaves the
    // failed target alone.
    for (const ZnSdpTextInit* t = texts.begin(); t != built; ++t) {
        znStringDestruct(t->target);
    }
    return false;
}

bool znSdpTextEqual(const ZnString* a, const ZnString* b)
{
    return znStringLength(*a) == znStringLength(*b) && std::memcmp(*a, *b, znStringLength(*a)) == 0;
}
