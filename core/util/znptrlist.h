#ifndef ZN_CORE_UTIL_ZNPTRLIST_H
#define ZN_CORE_UTIL_ZNPTRLIST_H

#include "core/util/znlist.h"

// The list of untyped pointers: log listeners, socket-engine records, the
// stack's send lists. The list owns only the pointer words. Its PushFront,
// PushBack, Insert and Remove take the pointer itself.
ZN_LIST_DECLARE(ZnVoidPtr, void*, ZnPlainOps<void*>)

inline _ZnListZnVoidPtrNode* _ZnListZnVoidPtrPushFront(_ZnListZnVoidPtr* l, void* p)
{
    return _ZnListZnVoidPtrImpl::pushFront(l, &p);
}

inline _ZnListZnVoidPtrNode* _ZnListZnVoidPtrPushBack(_ZnListZnVoidPtr* l, void* p)
{
    return _ZnListZnVoidPtrImpl::pushBack(l, &p);
}

inline _ZnListZnVoidPtrNode* _ZnListZnVoidPtrInsert(_ZnListZnVoidPtr* l, _ZnListZnVoidPtrNode* position, void* p)
{
    return _ZnListZnVoidPtrImpl::insert(l, position, &p);
}

inline _ZnListZnVoidPtrNode* _ZnListZnVoidPtrRemove(_ZnListZnVoidPtr* l, void* p)
{
    return _ZnListZnVoidPtrImpl::remove(l, &p);
}

// The address of a pointer variable would convert silently to void* and be
// stored instead of the pointer: callers used to the element-address forms of
// the other lists get a compile error instead.
_ZnListZnVoidPtrNode* _ZnListZnVoidPtrPushFront(_ZnListZnVoidPtr* l, void** p) = delete;
_ZnListZnVoidPtrNode* _ZnListZnVoidPtrPushBack(_ZnListZnVoidPtr* l, void** p) = delete;
_ZnListZnVoidPtrNode* _ZnListZnVoidPtrInsert(_ZnListZnVoidPtr* l, _ZnListZnVoidPtrNode* position, void** p) = delete;
_ZnListZnVoidPtrNode* _ZnListZnVoidPtrRemove(_ZnListZnVoidPtr* l, void** p) = delete;

inline _ZnListZnVoidPtrNode* _ZnListZnVoidPtrRemoveIf(_ZnListZnVoidPtr* l, int (*predicate)(void** element))
{
    return _ZnListZnVoidPtrImpl::removeIf(l, predicate);
}

// The first pointer; the list must not be empty.
inline void* _ZnListZnVoidPtrFront(const _ZnListZnVoidPtr* l)
{
    return l->first->element;
}

#endif
