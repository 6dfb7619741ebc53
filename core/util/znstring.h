/*
 * Declares the string handle, the header in front of its characters and the operations on it, and
 * instantiates a vector of strings whose element copies go through ZnStringOps.
 */
#ifndef ZN_CORE_UTIL_ZNSTRING_H
#define ZN_CORE_UTIL_ZNSTRING_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znvector.h"

// The toolkit's reference-counted string. The handle points at NUL-terminated
// characters; a header in front of them holds length, capacity, reference count
// and allocator. Copies over one allocator share the block; every write first
// takes a private block when the block is shared.
typedef char* ZnString;

struct ZnStringHeader {
    uint32_t length;
    // Characters the block can hold, not counting the NUL after them.
    uint32_t capacity;
    // Number of handles sharing the block; the block is freed when this drops to zero.
    uint32_t refs;
    ZnAlloc* allocator;
};

inline ZnStringHeader* znStringHeader(ZnString s)
{
    // The header sits right before the characters, so this is valid only for handles made by the
    // constructors here, never for a plain char array.
    return reinterpret_cast<ZnStringHeader*>(s) - 1;
}

inline uint32_t znStringLength(ZnString s)
{
    return znStringHeader(s)->length;
}

ZnString* znStringConstructN(ZnString* s, const char* chars, uint32_t n, ZnAlloc* alloc);
ZnString* znStringConstructReserve(ZnString* s, uint32_t n, ZnAlloc* alloc);
ZnString* znStringConstructCopy(ZnString* s, const ZnString* source, ZnAlloc* alloc);
void znStringDestruct(ZnString* s);
ZnString* znStringCopy(ZnString* target, const ZnString* source);
ZnString* znStringAssign(ZnString* s, const char* text);
ZnString* znStringAssignN(ZnString* s, const char* chars, uint32_t n);
ZnString* znStringResize(ZnString* s, uint32_t n);
ZnString* znStringReserve(ZnString* s, uint32_t n);
ZnString* znStringToUpper(ZnString* s);
ZnString* znStringToLower(ZnString* s);
ZnString* znStringAppendN(ZnString* s, const char* chars, uint32_t n);
ZnString* znStringAppendChar(ZnString* s, char c);
int znStringEqual(const ZnString* a, const ZnString* b);
int znStringEqualIgnoreCase(const ZnString* a, const ZnString* b);
int znStringLess(const ZnString* a, const ZnString* b);
int znStringLessIgnoreCase(const ZnString* a, const ZnString* b);
ZnAlloc* znStringGetAllocator(const ZnString* s);

struct ZnStringOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnString* slot, const ZnString* source, ZnAlloc* alloc)
    {
        // Shares the source's block when the allocators match, otherwise copies it into alloc;
        // false when memory ran out.
        return znStringConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnString* s) { znStringDestruct(s); }
    static int equal(const ZnString* a, const ZnString* b) { return znStringEqual(a, b); }
};

ZN_VECTOR_DECLARE(ZnString, ZnString, ZnStringOps)
ZN_VECTOR_DECLARE_POPBACK(ZnString)
ZN_VECTOR_DECLARE_EQUAL(ZnString)

void znStringVectorPushBack(_ZnVectorZnString* v, const char* text);
void znStringVectorPushBackN(_ZnVectorZnString* v, const char* chars, uint32_t n);
ZnString znStringVectorAt(const _ZnVectorZnString* v, uint32_t index);

#endif
