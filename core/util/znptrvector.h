#ifndef ZN_CORE_UTIL_ZNPTRVECTOR_H
#define ZN_CORE_UTIL_ZNPTRVECTOR_H

#include "core/util/znvector.h"

// The vector of untyped pointers: the timer heap, hash bucket arrays and the
// stack's lists.
ZN_VECTOR_DECLARE(ZnVoidPtr, void*, ZnPlainOps<void*>)
ZN_VECTOR_DECLARE_POPBACK(ZnVoidPtr)
ZN_VECTOR_DECLARE_SWAP(ZnVoidPtr)

// The last element; the vector must not be empty.
inline void* _ZnVectorZnVoidPtrBack(const _ZnVectorZnVoidPtr* v)
{
    return v->data[v->size - 1];
}

inline void** znPtrVectorPushBack(_ZnVectorZnVoidPtr* v, void* p)
{
    return _ZnVectorZnVoidPtrPushBack(v, &p);
}

inline void** znPtrVectorInsert(_ZnVectorZnVoidPtr* v, void** it, void* p)
{
    return _ZnVectorZnVoidPtrInsert(v, it, &p);
}

#endif
