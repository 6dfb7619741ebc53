/*
 * Manages the blocks behind ZnString: a header, capacity characters and a NUL, freed with the size
 * recomputed from capacity. Readers share a block; every write goes through Write, which first
 * gives the string a private block that is large enough, so a write through one handle never shows
 * in another. Copies share blocks only within one allocator.
 */
#include "core/util/znstring.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/util/znstrutil.h"

namespace {

constexpr uint32_t minimumCapacity = 15;

uint64_t blockBytes(uint64_t capacity)
{
    return sizeof(ZnStringHeader) + capacity + 1;
}

// A fresh block of the given length and capacity (at least 15), or null when
// the allocator gives nothing or the block would not fit its 32-bit size.
char* buildBlock(ZnAlloc* alloc, uint32_t length, uint64_t capacity)
{
    // A length of 3 still gets 15 characters, so the block is the header size plus 16 bytes.
    capacity = std::max<uint64_t>(capacity, minimumCapacity);
    const uint64_t bytes = blockBytes(capacity);
    if (bytes > UINT32_MAX) {
        return nullptr;
    }
    auto* header = static_cast<ZnStringHeader*>(znAllocAllocate(alloc, static_cast<uint32_t>(bytes)));
    if (header == nullptr) {
        return nullptr;
    }
    header->length = length;
    header->capacity = static_cast<uint32_t>(capacity);
    header->refs = 1;
    header->allocator = alloc;
    return reinterpret_cast<char*>(header + 1);
}

void releaseBlock(char* chars)
{
    ZnStringHeader* header = znStringHeader(chars);
    // The size is recomputed from capacity, which must therefore stay what buildBlock stored.
    znAllocDeallocate(header->allocator, static_cast<uint32_t>(blockBytes(header->capacity)), header);
}

// Copies n characters as strncpy does (stopping at a NUL, padding with NULs).
// The source is measured before anything is written, so it may lie in the
// string being written.
void copyPadded(char* target, const char* source, uint32_t n)
{
    // strnlen stops at an embedded NUL: copying "ab" with n = 5 writes a, b and three zero bytes.
    const size_t k = strnlen(source, n);
    std::memmove(target, source, k);
    std::memset(target + k, 0, n - k);
}

// One write operation on a string: makes the block private and large enough
// for length L, keeping the text when asked. A block given up is freed only
// when the write is done, since the characters being written may come from
// it. On failure the string keeps its old block and text.
class Write {
public:
    Write(ZnString* s, uint32_t length, bool keepText) : s_(s)
    {
        ZnStringHeader* header = znStringHeader(*s);
        oldLength_ = header->length;
        // An unshared block that already fits is reused in place; only the length changes, and the
        // caller writes the text.
        if (header->refs < 2 && header->capacity >= length) {
            header->length = length;
            ok_ = true;
            return;
        }
        // The new capacity is old length plus new length: appending 20 characters to a
        // 10-character string gives length 30 and capacity 40.
        char* block = buildBlock(header->allocator, length, uint64_t{oldLength_} + length);
        if (block == nullptr) {
            return;
        }
        if (keepText) {
            std::strcpy(block, *s);
        }
        // A shared block loses this handle's reference and stays with the others; an unshared one
        // is freed by the destructor.
        if (header->refs >= 2) {
            --header->refs;
        } else {
            released_ = *s;
        }
        *s = block;
        ok_ = true;
    }
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;
    ~Write()
    {
        if (released_ != nullptr) {
            releaseBlock(released_);
        }
    }

    bool ok() const { return ok_; }
    uint32_t oldLength() const { return oldLength_; }
    char* chars() const { return *s_; }

private:
    ZnString* s_;
    char* released_ = nullptr;
    uint32_t oldLength_ = 0;
    bool ok_ = false;
};

ZnString* convertCase(ZnString* s, int (*convert)(int))
{
    // Rewriting at the same length makes a shared block private first: of two strings sharing
    // "abc", the converted one becomes "ABC" and the other keeps "abc".
    Write w(s, znStringLength(*s), true);
    if (!w.ok()) {
        return nullptr;
    }
    for (char* p = w.chars(); *p != '\0'; ++p) {
        *p = static_cast<char>(convert(static_cast<unsigned char>(*p)));
    }
    return s;
}

} // namespace

ZnString* znStringConstructN(ZnString* s, const char* chars, uint32_t n, ZnAlloc* alloc)
{
    *s = buildBlock(alloc, n, n);
    if (*s == nullptr) {
        return nullptr;
    }
    // The header length stays n even when chars ends earlier; the rest of the n characters are
    // zero bytes.
    copyPadded(*s, chars, n);
    (*s)[n] = '\0';
    return s;
}

ZnString* znStringConstructReserve(ZnString* s, uint32_t n, ZnAlloc* alloc)
{
    *s = buildBlock(alloc, 0, n);
    if (*s == nullptr) {
        return nullptr;
    }
    (*s)[0] = '\0';
    return s;
}

ZnString* znStringConstructCopy(ZnString* s, const ZnString* source, ZnAlloc* alloc)
{
    ZnStringHeader* header = znStringHeader(*source);
    // With the same allocator the block is shared by taking a reference; otherwise a private copy
    // is made with alloc.
    if (header->allocator == alloc) {
        ++header->refs;
        *s = *source;
        return s;
    }
    return znStringConstructN(s, *source, header->length, alloc);
}

void znStringDestruct(ZnString* s)
{
    ZnStringHeader* header = znStringHeader(*s);
    if (--header->refs == 0) {
        releaseBlock(*s);
    }
}

ZnString* znStringCopy(ZnString* target, const ZnString* source)
{
    if (target == source) {
        return target;
    }
    ZnStringHeader* from = znStringHeader(*source);
    // Across allocators the text is copied into the target's own block, so the target keeps its
    // allocator.
    if (znStringHeader(*target)->allocator != from->allocator) {
        return znStringAssignN(target, *source, from->length);
    }
    ++from->refs;
    znStringDestruct(target);
    *target = *source;
    return target;
}

ZnString* znStringAssign(ZnString* s, const char* text)
{
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    Write w(s, n, false);
    if (!w.ok()) {
        return nullptr;
    }
    // memmove copies the NUL too and allows text to lie inside the string's own block.
    std::memmove(w.chars(), text, n + 1);
    return s;
}

ZnString* znStringAssignN(ZnString* s, const char* chars, uint32_t n)
{
    Write w(s, n, false);
    if (!w.ok()) {
        return nullptr;
    }
    copyPadded(w.chars(), chars, n);
    w.chars()[n] = '\0';
    return s;
}

ZnString* znStringResize(ZnString* s, uint32_t n)
{
    Write w(s, n, true);
    if (!w.ok()) {
        return nullptr;
    }
    // Growing pads with spaces, and shrinking just moves the NUL: "ab" resized to 5 becomes "ab
    // ".
    if (n > w.oldLength()) {
        std::memset(w.chars() + w.oldLength(), ' ', n - w.oldLength());
    }
    w.chars()[n] = '\0';
    return s;
}

ZnString* znStringReserve(ZnString* s, uint32_t n)
{
    // A shared block with enough capacity is left shared.
    if (znStringHeader(*s)->capacity >= n) {
        return s;
    }
    Write w(s, n, true);
    if (!w.ok()) {
        return nullptr;
    }
    // Write set the length to n; the text keeps its old length, and only the capacity grows.
    znStringHeader(w.chars())->length = w.oldLength();
    w.chars()[w.oldLength()] = '\0';
    return s;
}

ZnString* znStringToUpper(ZnString* s)
{
    return convertCase(s, std::toupper);
}

ZnString* znStringToLower(ZnString* s)
{
    return convertCase(s, std::tolower);
}

ZnString* znStringAppendN(ZnString* s, const char* chars, uint32_t n)
{
    const uint32_t length = znStringLength(*s);
    // Guards length + n against 32-bit wraparound: the string is left unchanged and null is
    // returned.
    if (n > UINT32_MAX - length) {
        return nullptr;
    }
    Write w(s, length + n, true);
    if (!w.ok()) {
        return nullptr;
    }
    copyPadded(w.chars() + length, chars, n);
    w.chars()[length + n] = '\0';
    return s;
}

ZnString* znStringAppendChar(ZnString* s, char c)
{
    const uint32_t length = znStringLength(*s);
    Write w(s, length + 1, true);
    if (!w.ok()) {
        return nullptr;
    }
    w.chars()[length] = c;
    w.chars()[length + 1] = '\0';
    return s;
}

int znStringEqual(const ZnString* a, const ZnString* b)
{
    // Strings whose text is equal up to a NUL but whose lengths differ count as unequal.
    return znStringLength(*a) == znStringLength(*b) && std::strcmp(*a, *b) == 0 ? 1 : 0;
}

int znStringEqualIgnoreCase(const ZnString* a, const ZnString* b)
{
    return znStringLength(*a) == znStringLength(*b) && znStrcasecmp(*a, *b) == 0 ? 1 : 0;
}

int znStringLess(const ZnString* a, const ZnString* b)
{
    // Orders by the text up to the first NUL only; the stored length plays no part.
    return std::strcmp(*a, *b) < 0 ? 1 : 0;
}

int znStringLessIgnoreCase(const ZnString* a, const ZnString* b)
{
    return znStrcasecmp(*a, *b) < 0 ? 1 : 0;
}

ZnAlloc* znStringGetAllocator(const ZnString* s)
{
    return znStringHeader(*s)->allocator;
}

void znStringVectorPushBackN(_ZnVectorZnString* v, const char* chars, uint32_t n)
{
    ZnString temporary;
    // If the temporary cannot be built, the vector is left unchanged and no error is returned.
    if (znStringConstructN(&temporary, chars, n, v->allocator) == nullptr) {
        return;
    }
    // The vector takes its own copy; destructing the temporary then releases this function's
    // reference.
    _ZnVectorZnStringPushBack(v, &temporary);
    znStringDestruct(&temporary);
}

void znStringVectorPushBack(_ZnVectorZnString* v, const char* text)
{
    znStringVectorPushBackN(v, text, static_cast<uint32_t>(std::strlen(text)));
}

ZnString znStringVectorAt(const _ZnVectorZnString* v, uint32_t index)
{
    // The handle is returned without a reference: it stays valid only while the vector keeps the
    // element, and it must not be destructed.
    return v->data[index];
}
