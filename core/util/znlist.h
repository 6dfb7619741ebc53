/*
 * Stores elements in separately allocated nodes, each taken from and returned to the allocator the
 * header was constructed with. Operations that can run out of memory report it through their
 * result, and no element is lost: insert gives back end(), copies give NULL, and splice and swap
 * give 0. Copy and swap first build their new contents in a local header on the target's allocator
 * and then relink them into place, so the only step that can fail runs before the target changes.
 * Because the sentinel lives in the header, a header moved by value needs its links repaired.
 */
#ifndef ZN_CORE_UTIL_ZNLIST_H
#define ZN_CORE_UTIL_ZNLIST_H

#include <cstdint>
#include <utility>

#include "core/memory/znalloc.h"
#include "core/util/znvector.h"
#include "core/znassert.h"

// The doubly linked list, generated once per element type. One class template
// holds the algorithms; ZN_LIST_* macros give each instance its operation names
// (_ZnList<Elem><Op>) as inline functions. Element hooks come in as an explicit
// Ops type, the same shape as the vector family's (ZnPlainOps for plain words):
//
//   struct Ops {
//       static constexpr bool plain;
//       static bool copyConstruct(T* slot, const T* source, ZnAlloc* alloc);
//       static void destruct(T* element);
//       static int equal(const T* a, const T* b);
//   };
//
// The header embeds a whole node as the end sentinel: its prev is the last node
// (NULL when empty) and the last node's next is the sentinel, so end() is an
// address inside the header. Nodes never move; a node pointer stays valid
// until that node is erased. Element types are plain records constructed by
// their own operations, so the sentinel's element slot is left raw.

template <typename T>
struct ZnListNode {
    // NULL in the first node rather than the sentinel, which is how link and unlink know to update
    // the header's first.
    ZnListNode* prev;
    // In the last node this is the sentinel inside the header, so following next never meets NULL
    // before end().
    ZnListNode* next;
    T element;
};

// The list header. The last node, and an empty list's first, point into it, so it must stay at one
// address while it holds nodes, or be fixed up as swap does.
template <typename T>
struct ZnListRecord {
    ZnAlloc* allocator;
    // Counts nodes besides the sentinel; link, unlink and splice keep it current, and clear, the
    // pops and equal rely on it.
    uint32_t size;
    ZnListNode<T> end;
    // Equals end() when the list is empty, so a walk from first to end() needs no empty case.
    ZnListNode<T>* first;
};

template <typename T, typename Ops>
struct ZnListImpl {
    using L = ZnListRecord<T>;
    using N = ZnListNode<T>;
    // Passed both to allocate and to deallocate, so both calls always agree on a node's size.
    static constexpr uint32_t nodeBytes = sizeof(N);

    static N* end(L* l) { return &l->end; }
    static const N* end(const L* l) { return &l->end; }

    // Only sets fields and allocates nothing, so it cannot fail; a list emptied by clear is left
    // in this same state and can be reused without it.
    static L* construct(L* l, ZnAlloc* alloc)
    {
        l->allocator = alloc;
        l->size = 0;
        l->end.prev = nullptr;
        l->end.next = nullptr;
        l->first = &l->end;
        return l;
    }

    // Puts n just before position, which may be the sentinel to append; when position was first,
    // its NULL prev makes n the new first.
    static void link(L* l, N* position, N* n)
    {
        n->next = position;
        n->prev = position->prev;
        if (position->prev != nullptr) {
            position->prev->next = n;
        } else {
            l->first = n;
        }
        position->prev = n;
        ++l->size;
    }

    // n must be a real node: its next is at worst the sentinel, so the next->prev write also moves
    // end.prev to the new last node when n was last.
    static void unlink(L* l, N* n)
    {
        if (n->prev != nullptr) {
            n->prev->next = n->next;
        } else {
            l->first = n->next;
        }
        n->next->prev = n->prev;
        --l->size;
    }

    // The node is allocated, then its element copied; a failed copy returns the block, so on
    // either failure the list is untouched and callers test for end().
    static N* insert(L* l, N* position, const T* value)
    {
        auto* n = static_cast<N*>(znAllocAllocate(l->allocator, nodeBytes));
        if (n == nullptr) {
            return end(l);
        }
        if (!Ops::copyConstruct(&n->element, value, l->allocator)) {
            znAllocDeallocate(l->allocator, nodeBytes, n);
            return end(l);
        }
        link(l, position, n);
        return n;
    }

    // Works on an empty list as well, since first is then the sentinel.
    static N* pushFront(L* l, const T* value) { return insert(l, l->first, value); }
    static N* pushBack(L* l, const T* value) { return insert(l, end(l), value); }

    // end() is refused with NULL. Otherwise next is read before unlinking and returned, possibly
    // end(), so a caller can keep walking from it.
    static N* erase(L* l, N* n)
    {
        if (n == end(l)) {
            return nullptr;
        }
        N* next = n->next;
        unlink(l, n);
        Ops::destruct(&n->element);
        znAllocDeallocate(l->allocator, nodeBytes, n);
        return next;
    }

    static void popFront(L* l)
    {
        if (l->size > 0) {
            erase(l, l->first);
        }
    }

    static void popBack(L* l)
    {
        if (l->size > 0) {
            // The sentinel's prev is the last node, so no walk is needed.
            erase(l, l->end.prev);
        }
    }

    // Erases from the front until size reaches zero; the allocator stays, so the list is ready for
    // new inserts.
    static void clear(L* l)
    {
        while (l->size > 0) {
            popFront(l);
        }
    }

    // Moves [first, last) of source before position in destination. Over one
    // allocator the chain is relinked; otherwise each element is copied onto the
    // destination's allocator and then erased from the source. A copy that
    // fails stops the move with 0: the elements not yet moved stay in the
    // source, so nothing is lost.
    static int splice(L* destination, N* position, L* source, N* first, N* last)
    {
        if (first == last) {
            return 1;
        }
        // Relinking a node into a list with another allocator would later free it through the
        // wrong allocator, so this path copies and erases instead.
        if (destination->allocator != source->allocator) {
            for (N* n = first; n != last;) {
                // next is saved first because erasing n frees it.
                N* next = n->next;
                if (insert(destination, position, &n->element) == end(destination)) {
                    return 0;
                }
                erase(source, n);
                n = next;
            }
            return 1;
        }
        // The range's length is not stored, so it is counted by walking it before any link
        // changes, to adjust both sizes.
        uint32_t count = 0;
        for (N* n = first; n != last; n = n->next) {
            ++count;
        }
        // last itself is not moved, so the range ends at its predecessor; last may be the source's
        // sentinel. Moving B,C out of A,B,C,D gives tail C and leaves A linked to D.
        N* tail = last->prev;
        // The range is first cut out of the source: when it began at the head, the source's first
        // becomes last, which is end() when the range ran to the end.
        if (first->prev != nullptr) {
            first->prev->next = last;
        } else {
            source->first = last;
        }
        last->prev = first->prev;
        source->size -= count;

        // Then the chain is hung before position in the destination, as link does for one node.
        tail->next = position;
        first->prev = position->prev;
        if (position->prev != nullptr) {
            position->prev->next = first;
        } else {
            destination->first = first;
        }
        position->prev = tail;
        destination->size += count;
        return 1;
    }

    // Copies are built apart and only then take the list's place, so a copy
    // that runs out of memory reports NULL and leaves nothing half done.
    static L* constructCopy(L* l, const L* source, ZnAlloc* alloc)
    {
        // Constructed before copying so that clear works on a partial copy; elements are appended
        // in source order, and on a failure l ends empty but constructed.
        construct(l, alloc);
        for (const N* n = source->first; n != end(source); n = n->next) {
            if (insert(l, end(l), &n->element) == end(l)) {
                clear(l);
                return nullptr;
            }
        }
        return l;
    }

    static L* copy(L* target, const L* source)
    {
        // fresh is built on the target's allocator, so the splice below only relinks and cannot
        // fail; afterwards fresh is empty and holds nothing to release.
        L fresh;
        if (constructCopy(&fresh, source, target->allocator) == nullptr) {
            return nullptr;
        }
        // The target is cleared only once the copy exists, which also lets a list be copied onto
        // itself.
        clear(target);
        splice(target, end(target), &fresh, fresh.first, end(&fresh));
        return target;
    }

    // After the headers are exchanged the last nodes still point at the other
    // header's sentinel.
    static void repair(L* l)
    {
        // When empty, first still names the other header's sentinel; otherwise the last node's
        // next does. end.prev and the first node's NULL prev travel with the header and are
        // already right.
        if (l->size == 0) {
            l->first = end(l);
        } else {
            l->end.prev->next = end(l);
        }
    }

    // Exchanges the contents; each list keeps its allocator. Over two
    // allocators both copies are made first: 0 when one fails, both unchanged.
    static int swap(L* a, L* b)
    {
        if (a == b) {
            return 1;
        }
        if (a->allocator == b->allocator) {
            // The allocators are equal, so exchanging whole headers, allocator fields included,
            // still leaves each list its own allocator; only the links into the sentinels need
            // repair.
            std::swap(*a, *b);
            repair(a);
            repair(b);
            return 1;
        }
        L forA;
        L forB;
        // Each copy is made on the allocator of the list it will join, so once both exist the
        // splices only relink and cannot fail.
        if (constructCopy(&forB, a, b->allocator) == nullptr) {
            return 0;
        }
        if (constructCopy(&forA, b, a->allocator) == nullptr) {
            clear(&forB);
            return 0;
        }
        // Reached only with both copies made, so no path changes one list and not the other.
        clear(a);
        clear(b);
        splice(a, end(a), &forA, forA.first, end(&forA));
        splice(b, end(b), &forB, forB.first, end(&forB));
        return 1;
    }

    static int equal(const L* a, const L* b)
    {
        // With equal sizes the loop need only test x: y reaches b's end in the same step.
        if (a->size != b->size) {
            return 0;
        }
        for (const N *x = a->first, *y = b->first; x != end(a); x = x->next, y = y->next) {
            if (!Ops::equal(&x->element, &y->element)) {
                return 0;
            }
        }
        return 1;
    }

    // The value may be an element of this very list: that node goes last, so
    // the comparisons never read a freed element.
    static N* remove(L* l, const T* value)
    {
        // Every node that compares equal through Ops is erased, and end() is returned whatever was
        // found.
        N* self = nullptr;
        for (N* n = l->first; n != end(l);) {
            N* next = n->next;
            if (Ops::equal(&n->element, value)) {
                if (&n->element == value) {
                    self = n;
                } else {
                    erase(l, n);
                }
            }
            n = next;
        }
        if (self != nullptr) {
            erase(l, self);
        }
        return end(l);
    }

    static N* removeIf(L* l, int (*predicate)(T*))
    {
        // next is read before the predicate may lead to erasing n; the predicate receives a
        // mutable element.
        for (N* n = l->first; n != end(l);) {
            N* next = n->next;
            if (predicate(&n->element)) {
                erase(l, n);
            }
            n = next;
        }
        return end(l);
    }

    static T* at(L* l, uint32_t i, const char* function)
    {
        // The assertion names the generated function passed in; the walk then takes i steps from
        // the front, so the cost grows with i.
        ZN_ASSERT_TEXT(i < l->size, "i < l->size", function);
        N* n = l->first;
        while (i-- > 0) {
            n = n->next;
        }
        return &n->element;
    }
};

// The operations every instance has that take no element.
#define ZN_LIST_DECLARE(Name, T, Ops)                                                                          \
    using _ZnList##Name = ZnListRecord<T>;                                                                     \
    using _ZnList##Name##Node = ZnListNode<T>;                                                                 \
    using _ZnList##Name##Impl = ZnListImpl<T, Ops>;                                                            \
    inline _ZnList##Name* _ZnList##Name##Construct(_ZnList##Name* l, ZnAlloc* alloc)                           \
    {                                                                                                          \
        return _ZnList##Name##Impl::construct(l, alloc);                                                       \
    }                                                                                                          \
    inline _ZnList##Name* _ZnList##Name##ConstructCopy(_ZnList##Name* l, const _ZnList##Name* source,          \
                                                       ZnAlloc* alloc)                                         \
    {                                                                                                          \
        return _ZnList##Name##Impl::constructCopy(l, source, alloc);                                           \
    }                                                                                                          \
    inline _ZnList##Name* _ZnList##Name##Copy(_ZnList##Name* l, const _ZnList##Name* source)                   \
    {                                                                                                          \
        return _ZnList##Name##Impl::copy(l, source);                                                           \
    }                                                                                                          \
    inline int _ZnList##Name##Swap(_ZnList##Name* a, _ZnList##Name* b)                                         \
    {                                                                                                          \
        return _ZnList##Name##Impl::swap(a, b);                                                                \
    }                                                                                                          \
    inline void _ZnList##Name##Destruct(_ZnList##Name* l)                                                      \
    {                                                                                                          \
        _ZnList##Name##Impl::clear(l);                                                                         \
    }                                                                                                          \
    inline uint32_t _ZnList##Name##Size(const _ZnList##Name* l)                                                \
    {                                                                                                          \
        return l->size;                                                                                        \
    }                                                                                                          \
    inline _ZnList##Name##Node* _ZnList##Name##Begin(_ZnList##Name* l)                                         \
    {                                                                                                          \
        return l->first;                                                                                       \
    }                                                                                                          \
    inline _ZnList##Name##Node* _ZnList##Name##End(_ZnList##Name* l)                                           \
    {                                                                                                          \
        return &l->end;                                                                                        \
    }                                                                                                          \
    inline void _ZnList##Name##PopFront(_ZnList##Name* l)                                                      \
    {                                                                                                          \
        _ZnList##Name##Impl::popFront(l);                                                                      \
    }                                                                                                          \
    inline void _ZnList##Name##PopBack(_ZnList##Name* l)                                                       \
    {                                                                                                          \
        _ZnList##Name##Impl::popBack(l);                                                                       \
    }                                                                                                          \
    inline _ZnList##Name##Node* _ZnList##Name##Erase(_ZnList##Name* l, _ZnList##Name##Node* n)                 \
    {                                                                                                          \
        return _ZnList##Name##Impl::erase(l, n);                                                               \
    }                                                                                                          \
    inline void _ZnList##Name##Clear(_ZnList##Name* l)                                                         \
    {                                                                                                          \
        _ZnList##Name##Impl::clear(l);                                                                         \
    }                                                                                                          \
    inline int _ZnList##Name##Splice(_ZnList##Name* destination, _ZnList##Name##Node* position,                \
                                     _ZnList##Name* source, _ZnList##Name##Node* first,                        \
                                     _ZnList##Name##Node* last)                                                \
    {                                                                                                          \
        return _ZnList##Name##Impl::splice(destination, position, source, first, last);                        \
    }

// PushFront, PushBack, Insert and Remove taking the element by address (every
// instance but the pointer list, whose forms take the pointer itself).
#define ZN_LIST_DECLARE_ELEMENT_FORMS(Name, T)                                                                 \
    inline _ZnList##Name##Node* _ZnList##Name##PushFront(_ZnList##Name* l, T const* value)                     \
    {                                                                                                          \
        return _ZnList##Name##Impl::pushFront(l, value);                                                       \
    }                                                                                                          \
    inline _ZnList##Name##Node* _ZnList##Name##PushBack(_ZnList##Name* l, T const* value)                      \
    {                                                                                                          \
        return _ZnList##Name##Impl::pushBack(l, value);                                                        \
    }                                                                                                          \
    inline _ZnList##Name##Node* _ZnList##Name##Insert(_ZnList##Name* l, _ZnList##Name##Node* position,         \
                                                      T const* value)                                          \
    {                                                                                                          \
        return _ZnList##Name##Impl::insert(l, position, value);                                                \
    }                                                                                                          \
    inline _ZnList##Name##Node* _ZnList##Name##Remove(_ZnList##Name* l, T const* value)                        \
    {                                                                                                          \
        return _ZnList##Name##Impl::remove(l, value);                                                          \
    }

// Equal exists only for instances that invoke this macro; it compares sizes, then elements in
// order through Ops::equal.
#define ZN_LIST_DECLARE_EQUAL(Name)                                                                            \
    inline int _ZnList##Name##Equal(const _ZnList##Name* a, const _ZnList##Name* b)                            \
    {                                                                                                          \
        return _ZnList##Name##Impl::equal(a, b);                                                               \
    }

// At exists only for instances that invoke this macro; its generated name goes into the index
// assertion's text.
#define ZN_LIST_DECLARE_AT(Name, T)                                                                            \
    inline T* _ZnList##Name##At(_ZnList##Name* l, uint32_t i)                                                  \
    {                                                                                                          \
        return _ZnList##Name##Impl::at(l, i, "_ZnList" #Name "At");                                            \
    }

#endif
