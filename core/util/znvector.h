/*
 * Implements a growable array of T in one allocator block: the class template does the work, and
 * macros wrap each operation as a named inline function per instance. A record holds size live
 * elements in capacity slots, and reserve is the only place the block is replaced; it copies into
 * the new block before destroying the old one, so a failure leaves the vector as it was.
 * Operations that take a value pointer first note whether it points into the vector itself and
 * read it again after any move, since growth or shifting would leave it dangling. Every element
 * copy, destroy and comparison goes through Ops.
 */
#ifndef ZN_CORE_UTIL_ZNVECTOR_H
#define ZN_CORE_UTIL_ZNVECTOR_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/memory/znalloc.h"
#include "core/znassert.h"

// The growable array, generated once per element type. One class template
// holds the algorithms; ZN_VECTOR_* macros give each instance its specified
// operation names (_ZnVector<Elem><Op>) as inline functions. Element hooks come
// in as an explicit Ops type, so two instances may share an element type and
// still differ in hooks:
//
//   struct Ops {
//       static constexpr bool plain;                       // bitwise copy, no destruct work
//       static bool copyConstruct(T* slot, const T* source, ZnAlloc* alloc);
//       static void destruct(T* element);
//       static int equal(const T* a, const T* b);          // only for instances with Equal
//   };
//
// Non-plain elements are moved by copy-construct into the new slot, then
// destruct of the old one: records may hold headers that point into themselves.

template <typename T>
struct ZnVectorRecord {
    // Null while capacity is 0; no block exists until the first reserve.
    T* data;
    // Count of live, constructed elements; never above capacity.
    uint32_t size;
    uint32_t capacity;
    // Gives every block and is passed to each element copy.
    ZnAlloc* allocator;
};

// Ops for element types that copy bytewise and need no destroy; equal uses the type's ==.
template <typename T>
struct ZnPlainOps {
    static constexpr bool plain = true;
    static bool copyConstruct(T* slot, const T* source, ZnAlloc*)
    {
        std::memcpy(static_cast<void*>(slot), source, sizeof(T));
        return true;
    }
    static void destruct(T*) {}
    static int equal(const T* a, const T* b) { return *a == *b ? 1 : 0; }
};

template <typename T, typename Ops>
struct ZnVectorImpl {
    using V = ZnVectorRecord<T>;

    // Computed in 64 bits so reserve sees a product past 32 bits instead of a wrapped one.
    static uint64_t bytesFor(uint64_t n) { return n * sizeof(T); }

    // Builds n copies into raw slots; on a failed copy it destroys the ones already built, last
    // first, so target holds no live element and the caller only frees memory.
    static bool constructCopyN(T* target, const T* source, uint32_t n, ZnAlloc* alloc)
    {
        if constexpr (Ops::plain) {
            // memcpy is skipped for zero so the null data of an empty vector is never passed to
            // it.
            if (n > 0) {
                std::memcpy(static_cast<void*>(target), source, bytesFor(n));
            }
            return true;
        } else {
            for (uint32_t i = 0; i < n; ++i) {
                if (!Ops::copyConstruct(target + i, source + i, alloc)) {
                    while (i > 0) {
                        Ops::destruct(target + --i);
                    }
                    return false;
                }
            }
            return true;
        }
    }

    // Destroys in reverse order but leaves size as it was; callers set it.
    static void destructElements(V* v)
    {
        if constexpr (!Ops::plain) {
            for (uint32_t i = v->size; i > 0; --i) {
                Ops::destruct(v->data + i - 1);
            }
        }
    }

    // Moves one live element between two slots of the same block. A copy with
    // the vector's own allocator shares texts; one that still fails means the
    // heap is gone, which stops the process like every out-of-memory.
    static void shift(V* v, T* to, T* from)
    {
        const bool copied = Ops::copyConstruct(to, from, v->allocator);
        ZN_ASSERT_TEXT(copied, "element relocation failed", "ZnVector");
        // After this the source slot is raw memory, ready for the next shift to fill.
        Ops::destruct(from);
    }

    // Makes no allocation; an empty vector costs nothing until it grows.
    static V* construct(V* v, ZnAlloc* alloc)
    {
        v->data = nullptr;
        v->size = 0;
        v->capacity = 0;
        v->allocator = alloc;
        return v;
    }

    static int reserve(V* v, uint32_t n)
    {
        if (v->capacity >= n) {
            return 1;
        }
        // The first block holds max(n, 4); later ones hold size plus the larger of size and n,
        // which is always at least n. With 9 elements in 9 slots, a push asks for 10 and gets 9 +
        // 10 = 19.
        const uint64_t capacity =
            v->capacity == 0 ? std::max<uint64_t>(n, 4) : uint64_t{v->size} + std::max(v->size, n);
        const uint64_t bytes = bytesFor(capacity);
        // Either count past 32 bits fails the reserve with the vector unchanged.
        if (capacity > UINT32_MAX || bytes > UINT32_MAX) {
            return 0;
        }
        T* block = static_cast<T*>(znAllocAllocate(v->allocator, static_cast<uint32_t>(bytes)));
        if (block == nullptr) {
            return 0;
        }
        if (v->capacity > 0) {
            // Copying before destroying the old elements means a failed copy frees only the new
            // block and leaves the vector whole.
            if (!constructCopyN(block, v->data, v->size, v->allocator)) {
                znAllocDeallocate(v->allocator, static_cast<uint32_t>(bytes), block);
                return 0;
            }
            // The old block is freed with the byte count of the old capacity, matching its
            // allocation.
            destructElements(v);
            znAllocDeallocate(v->allocator, static_cast<uint32_t>(bytesFor(v->capacity)), v->data);
        }
        v->data = block;
        v->capacity = static_cast<uint32_t>(capacity);
        return 1;
    }

    static void destruct(V* v)
    {
        // Frees nothing for a vector that never allocated; fields are not reset, so the record
        // needs Construct again before reuse.
        if (v->capacity > 0) {
            destructElements(v);
            znAllocDeallocate(v->allocator, static_cast<uint32_t>(bytesFor(v->capacity)), v->data);
        }
    }

    static void clear(V* v)
    {
        // Keeps the block and capacity, so refilling needs no allocation.
        destructElements(v);
        v->size = 0;
    }

    // The index of value when it lies in the vector's own live elements, else -1:
    // such a value must be read again after the block has moved.
    static int64_t ownIndex(const V* v, const T* value)
    {
        // capacity is tested first so a null data pointer is never compared.
        if (v->capacity > 0 && value >= v->data && value < v->data + v->size) {
            return value - v->data;
        }
        return -1;
    }

    static int fill(V* v, uint32_t n, const T* value)
    {
        // Found before reserve, because a new block would leave value pointing at freed memory.
        const int64_t own = ownIndex(v, value);
        if (!reserve(v, n)) {
            return 0;
        }
        // T must be default-constructible for this local, even when it goes unused.
        T copy;
        if (own >= 0) {
            // Filling over the element we copy from would destruct it first.
            if (!Ops::copyConstruct(&copy, v->data + own, v->allocator)) {
                return 0;
            }
            value = &copy;
        }
        // Only the first n slots are overwritten: with 5 elements a fill of 3 keeps the last two
        // and size 5, while with 2 elements a fill of 4 leaves size 4.
        for (uint32_t i = 0; i < n; ++i) {
            if (i < v->size) {
                Ops::destruct(v->data + i);
            }
            const bool copied = Ops::copyConstruct(v->data + i, value, v->allocator);
            // A slot already destroyed cannot be restored after a failed copy, hence the assert.
            ZN_ASSERT_TEXT(copied, "element copy failed", "ZnVector");
        }
        v->size = std::max(v->size, n);
        if (own >= 0) {
            Ops::destruct(&copy);
        }
        return 1;
    }

    static V* constructN(V* v, uint32_t n, const T* value, ZnAlloc* alloc)
    {
        construct(v, alloc);
        // Null on failure, and then no block is held.
        return fill(v, n, value) ? v : nullptr;
    }

    static V* constructCopy(V* v, const V* source, ZnAlloc* alloc)
    {
        construct(v, alloc);
        // The reserve and the element copies both use the new vector's allocator, not the
        // source's.
        if (!reserve(v, source->size)) {
            return nullptr;
        }
        if (!constructCopyN(v->data, source->data, source->size, alloc)) {
            // Size is still 0 here, so destruct only frees the block.
            destruct(v);
            return nullptr;
        }
        v->size = source->size;
        return v;
    }

    static V* copy(V* target, const V* source)
    {
        // Self-copy must return early: clear would otherwise destroy the source.
        if (target == source) {
            return target;
        }
        // The old elements go first, so on failure target is left empty but keeps its block.
        clear(target);
        if (!reserve(target, source->size) ||
            !constructCopyN(target->data, source->data, source->size, target->allocator)) {
            return nullptr;
        }
        target->size = source->size;
        return target;
    }

    static T* pushBack(V* v, const T* value)
    {
        // value is located before reserve and read again from the moved block after it.
        const int64_t own = ownIndex(v, value);
        if (!reserve(v, v->size + 1)) {
            // On failure size is unchanged and the past-the-end position comes back (null when no
            // block exists) in place of a new element.
            return v->data + v->size;
        }
        if (own >= 0) {
            value = v->data + own;
        }
        T* slot = v->data + v->size;
        if (!Ops::copyConstruct(slot, value, v->allocator)) {
            return slot;
        }
        // Size grows only after the copy succeeds, so a failed copy leaves no half-built element
        // counted.
        ++v->size;
        return slot;
    }

    static T* allocBack(V* v)
    {
        if (!reserve(v, v->size + 1)) {
            return nullptr;
        }
        // The slot counts as live at once but is not constructed; with non-plain Ops the caller
        // must build the element there before anything copies or destroys it.
        return v->data + v->size++;
    }

    static T* insert(V* v, T* it, const T* value, const char* function)
    {
        ZN_ASSERT_TEXT(it >= (&((v)->data[0])) && it <= (&((v)->data[(v)->size])),
                       "it >= (&((v)->data[0])) && it <= (&((v)->data[(v)->size]))", function);
        // Kept as an index because reserve may move the block it points into.
        const uint32_t index = static_cast<uint32_t>(it - v->data);
        int64_t own = ownIndex(v, value);
        if (!reserve(v, v->size + 1)) {
            return v->data + v->size;
        }
        if constexpr (Ops::plain) {
            // The value is copied out first, since the memmove may slide it one slot up.
            T copy = own >= 0 ? v->data[own] : *value;
            std::memmove(static_cast<void*>(v->data + index + 1), v->data + index, bytesFor(v->size - index));
            v->data[index] = copy;
        } else {
            // Elements from the end down to index move up one slot, each into the raw slot just
            // vacated.
            for (uint32_t i = v->size; i > index; --i) {
                shift(v, v->data + i, v->data + i - 1);
            }
            if (own >= 0) {
                // A source at or after index has moved up one slot: with index 2 and source 3 it
                // is now read from slot 4.
                value = v->data + (own >= index ? own + 1 : own);
            }
            const bool copied = Ops::copyConstruct(v->data + index, value, v->allocator);
            if (!copied) {
                // Close the gap again so every slot below size stays live.
                for (uint32_t i = index; i < v->size; ++i) {
                    // Each element moves back down one slot, in rising order, into the gap.
                    shift(v, v->data + i, v->data + i + 1);
                }
                // A failed insert returns the past-the-end position with size unchanged.
                return v->data + v->size;
            }
        }
        ++v->size;
        return v->data + index;
    }

    static void popBack(V* v)
    {
        // Popping an empty vector does nothing.
        if (v->size > 0) {
            --v->size;
            Ops::destruct(v->data + v->size);
        }
    }

    static T* erase(V* v, T* i, const char* function)
    {
        ZN_ASSERT_TEXT(i >= (&((v)->data[0])) && i < (&((v)->data[(v)->size])),
                       "i >= (&((v)->data[0])) && i < (&((v)->data[(v)->size]))", function);
        // The erased slot is destroyed first so the following elements can move down into raw
        // memory.
        Ops::destruct(i);
        T* end = v->data + v->size;
        if constexpr (Ops::plain) {
            std::memmove(static_cast<void*>(i), i + 1, bytesFor(end - i - 1));
        } else {
            for (T* j = i + 1; j < end; ++j) {
                shift(v, j - 1, j);
            }
        }
        --v->size;
        // i now points at the element that followed, or at the end when the last was erased.
        return i;
    }

    static int equal(const V* a, const V* b)
    {
        if (a->size != b->size) {
            return 0;
        }
        // Compares elementwise only after the sizes match, returning 1 or 0.
        for (uint32_t i = 0; i < a->size; ++i) {
            if (!Ops::equal(a->data + i, b->data + i)) {
                return 0;
            }
        }
        return 1;
    }

    static void swap(V* a, V* b)
    {
        // Swaps whole records, allocators included, so each block stays with the allocator that
        // gave it.
        std::swap(*a, *b);
    }
};

// Operations 1-13 and 15, which every instance has.
#define ZN_VECTOR_DECLARE(Name, T, Ops)                                                                        \
    using _ZnVector##Name = ZnVectorRecord<T>;                                                                 \
    using _ZnVector##Name##Impl = ZnVectorImpl<T, Ops>;                                                        \
    inline bool _ZnVector##Name##ConstructCopyN(T* target, T const* source, uint32_t n, ZnAlloc* alloc)       \
    {                                                                                                          \
        return _ZnVector##Name##Impl::constructCopyN(target, source, n, alloc);                                \
    }                                                                                                          \
    inline void _ZnVector##Name##DestructElements(_ZnVector##Name* v)                                          \
    {                                                                                                          \
        _ZnVector##Name##Impl::destructElements(v);                                                            \
    }                                                                                                          \
    inline _ZnVector##Name* _ZnVector##Name##Construct(_ZnVector##Name* v, ZnAlloc* alloc)                     \
    {                                                                                                          \
        return _ZnVector##Name##Impl::construct(v, alloc);                                                     \
    }                                                                                                          \
    inline _ZnVector##Name* _ZnVector##Name##ConstructN(_ZnVector##Name* v, uint32_t n, T const* value,        \
                                                        ZnAlloc* alloc)                                        \
    {                                                                                                          \
        return _ZnVector##Name##Impl::constructN(v, n, value, alloc);                                          \
    }                                                                                                          \
    inline _ZnVector##Name* _ZnVector##Name##ConstructCopy(_ZnVector##Name* v, const _ZnVector##Name* source,  \
                                                           ZnAlloc* alloc)                                     \
    {                                                                                                          \
        return _ZnVector##Name##Impl::constructCopy(v, source, alloc);                                         \
    }                                                                                                          \
    inline void _ZnVector##Name##Destruct(_ZnVector##Name* v)                                                  \
    {                                                                                                          \
        _ZnVector##Name##Impl::destruct(v);                                                                    \
    }                                                                                                          \
    inline _ZnVector##Name* _ZnVector##Name##Copy(_ZnVector##Name* target, const _ZnVector##Name* source)      \
    {                                                                                                          \
        return _ZnVector##Name##Impl::copy(target, source);                                                    \
    }                                                                                                          \
    inline void _ZnVector##Name##Clear(_ZnVector##Name* v)                                                     \
    {                                                                                                          \
        _ZnVector##Name##Impl::clear(v);                                                                       \
    }                                                                                                          \
    inline int _ZnVector##Name##Fill(_ZnVector##Name* v, uint32_t n, T const* value)                           \
    {                                                                                                          \
        return _ZnVector##Name##Impl::fill(v, n, value);                                                       \
    }                                                                                                          \
    inline int _ZnVector##Name##Reserve(_ZnVector##Name* v, uint32_t n)                                        \
    {                                                                                                          \
        return _ZnVector##Name##Impl::reserve(v, n);                                                           \
    }                                                                                                          \
    inline T* _ZnVector##Name##PushBack(_ZnVector##Name* v, T const* value)                                    \
    {                                                                                                          \
        return _ZnVector##Name##Impl::pushBack(v, value);                                                      \
    }                                                                                                          \
    inline T* _ZnVector##Name##AllocBack(_ZnVector##Name* v)                                                   \
    {                                                                                                          \
        return _ZnVector##Name##Impl::allocBack(v);                                                            \
    }                                                                                                          \
    inline T* _ZnVector##Name##Insert(_ZnVector##Name* v, T* it, T const* value)                               \
    {                                                                                                          \
        return _ZnVector##Name##Impl::insert(v, it, value, "_ZnVector" #Name "Insert");                        \
    }                                                                                                          \
    inline T* _ZnVector##Name##Erase(_ZnVector##Name* v, T* i)                                                 \
    {                                                                                                          \
        return _ZnVector##Name##Impl::erase(v, i, "_ZnVector" #Name "Erase");                                  \
    }

// Each of these extras uses the Impl alias, so it must follow ZN_VECTOR_DECLARE for the same Name.
#define ZN_VECTOR_DECLARE_POPBACK(Name)                                                                        \
    inline void _ZnVector##Name##PopBack(_ZnVector##Name* v)                                                   \
    {                                                                                                          \
        _ZnVector##Name##Impl::popBack(v);                                                                     \
    }

// Its inline body calls Ops::equal, so declare it only where Ops supplies equal.
#define ZN_VECTOR_DECLARE_EQUAL(Name)                                                                          \
    inline int _ZnVector##Name##Equal(const _ZnVector##Name* a, const _ZnVector##Name* b)                      \
    {                                                                                                          \
        return _ZnVector##Name##Impl::equal(a, b);                                                             \
    }

#define ZN_VECTOR_DECLARE_SWAP(Name)                                                                           \
    inline void _ZnVector##Name##Swap(_ZnVector##Name* a, _ZnVector##Name* b)                                  \
    {                                                                                                          \
        _ZnVector##Name##Impl::swap(a, b);                                                                     \
    }

#endif
