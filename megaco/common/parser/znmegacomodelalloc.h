#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOMODELALLOC_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOMODELALLOC_H

#include <cstring>

#include "core/util/znstring.h"
#include "core/znassert.h"

// The message model reports no allocation failure to its callers: in a started
// process the out-of-memory handler has already stopped it, so a null block
// here can only come from an allocator that ran dry, which is just as fatal.
inline void znMegacoModelCheckAlloc(const void* result, const char* function)
{
    ZN_ASSERT_TEXT(result != nullptr, "out of memory", function);
}

inline void znMegacoModelStringConstruct(ZnString* s, const char* text, ZnAlloc* alloc, const char* function)
{
    znMegacoModelCheckAlloc(znStringConstructN(s, text, static_cast<uint32_t>(std::strlen(text)), alloc), function);
}

inline void znMegacoModelStringConstructN(ZnString* s, const char* text, uint32_t n, ZnAlloc* alloc,
                                          const char* function)
{
    // An empty view may hold no pointer at all.
    znMegacoModelCheckAlloc(znStringConstructN(s, n != 0 ? text : "", n, alloc), function);
}

inline void znMegacoModelStringCopy(ZnString* target, const ZnString* source, const char* function)
{
    znMegacoModelCheckAlloc(znStringCopy(target, source), function);
}

inline void znMegacoModelStringConstructCopy(ZnString* s, const ZnString* source, ZnAlloc* alloc,
                                             const char* function)
{
    znMegacoModelCheckAlloc(znStringConstructCopy(s, source, alloc), function);
}

inline void znMegacoModelStringAssign(ZnString* s, const char* text, const char* function)
{
    znMegacoModelCheckAlloc(znStringAssign(s, text), function);
}

// Appends went through when the vector grew by one.
template <typename Vector>
inline void znMegacoModelCheckAppend(const Vector* v, uint32_t sizeBefore, const char* function)
{
    ZN_ASSERT_TEXT(v->size == sizeBefore + 1, "out of memory", function);
}

// Appends a copy to a generated vector; Impl is the instance's _ZnVector<Elem>Impl.
template <typename Impl, typename Vector, typename T>
inline void znMegacoModelAppend(Vector* v, const T* value, const char* function)
{
    const uint32_t before = v->size;
    Impl::pushBack(v, value);
    znMegacoModelCheckAppend(v, before, function);
}

template <typename Impl, typename Vector>
inline void znMegacoModelVectorCopy(Vector* v, const Vector* source, const char* function)
{
    znMegacoModelCheckAlloc(Impl::copy(v, source), function);
}

template <typename Impl, typename Vector>
inline void znMegacoModelVectorConstructCopy(Vector* v, const Vector* source, ZnAlloc* alloc, const char* function)
{
    znMegacoModelCheckAlloc(Impl::constructCopy(v, source, alloc), function);
}

#endif
