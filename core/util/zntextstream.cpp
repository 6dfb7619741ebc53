/*
 * Keeps text in one block between begin and end, writes at cursor, and grows the block through the
 * stream's allocator as appends need room. Every write goes through append and makeRoom. A failure
 * anywhere frees the block and nulls all three pointers, and from then on a null begin is the
 * failed mark that every call tests. The state field only records that failure when GetState is
 * called or a user sets a state, so output is checked once, after all writes.
 */
#include "core/util/zntextstream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t minimumSize = 64;

uint32_t bufferSize(const ZnTextStream* ts)
{
    return static_cast<uint32_t>(ts->end - ts->begin);
}

// Gives the buffer back (a caller's fixed buffer goes to znNullAlloc, which
// ignores it) and leaves the stream failed.
void dropBuffer(ZnTextStream* ts)
{
    if (ts->begin != nullptr) {
        znAllocDeallocate(ts->allocator, bufferSize(ts), ts->begin);
    }
    ts->begin = nullptr;
    ts->cursor = nullptr;
    ts->end = nullptr;
}

bool makeRoom(ZnTextStream* ts, uint32_t need)
{
    if (ts->begin == nullptr) {
        return false;
    }
    const uint64_t used = static_cast<uint64_t>(ts->cursor - ts->begin);
    if (used + need <= bufferSize(ts)) {
        return true;
    }
    // The new size is the larger of the used part and the request, added to the used part, and
    // never below 64, so it always holds used plus need: with 100 bytes used, a need of 40 gives
    // 200 and a need of 300 gives 400.
    const uint64_t size = std::max<uint64_t>(std::max<uint64_t>(used, need) + used, minimumSize);
    // Sizes are worked in 64 bits so an oversized request fails here instead of wrapping to a
    // small block.
    char* block = size > UINT32_MAX
                      ? nullptr
                      : static_cast<char*>(znAllocAllocate(ts->allocator, static_cast<uint32_t>(size)));
    if (block == nullptr) {
        // A failed grow drops the text already written as well, so a message is never left half
        // appended.
        dropBuffer(ts);
        return false;
    }
    std::memcpy(block, ts->begin, used);
    znAllocDeallocate(ts->allocator, bufferSize(ts), ts->begin);
    ts->begin = block;
    ts->cursor = block + used;
    ts->end = block + size;
    return true;
}

void append(ZnTextStream* ts, const void* bytes, uint32_t n)
{
    if (makeRoom(ts, n)) {
        std::memcpy(ts->cursor, bytes, n);
        ts->cursor += n;
    }
}

// Digits are formed right to left, then the pad characters go in one by one
// and the digits in one piece.
void writeNumber(ZnTextStream* ts, uint32_t value, uint32_t base, int32_t width, char pad)
{
    static constexpr char digits[] = "0123456789abcdef";
    char text[32];
    char* first = text + sizeof text;
    // A do-while so that zero still writes one digit.
    do {
        *--first = digits[value % base];
        value /= base;
    } while (value != 0);
    const int32_t count = static_cast<int32_t>(text + sizeof text - first);
    // With 255 in base 16, width 4 and pad '0', count is 2, so two pads come first and give 00ff;
    // a width at or below the digit count adds none, and padding stops once the stream fails.
    for (int32_t i = count; i < width && ts->begin != nullptr; ++i) {
        znTextStreamPutChar(ts, pad);
    }
    append(ts, first, static_cast<uint32_t>(count));
}

} // namespace

ZnTextStream* znTextStreamConstruct(ZnTextStream* ts, uint32_t initialSize, ZnAlloc* alloc)
{
    const uint32_t size = initialSize == 0 ? minimumSize : initialSize;
    ts->allocator = alloc;
    ts->begin = static_cast<char*>(znAllocAllocate(alloc, size));
    ts->cursor = ts->begin;
    ts->end = ts->begin == nullptr ? nullptr : ts->begin + size;
    // A failed first allocation leaves the stream failed at once, with state -1.
    ts->state = ts->begin == nullptr ? -1 : 0;
    return ts;
}

ZnTextStream* znTextStreamConstructBuffer(ZnTextStream* ts, uint32_t size, char* buffer)
{
    // Growth goes through the null allocator, so running past size fails the stream instead of
    // reallocating.
    ts->allocator = &znNullAlloc;
    ts->begin = buffer;
    ts->cursor = buffer;
    ts->end = buffer == nullptr ? nullptr : buffer + size;
    ts->state = buffer == nullptr ? -1 : 0;
    return ts;
}

void znTextStreamDestruct(ZnTextStream* ts)
{
    dropBuffer(ts);
}

void znTextStreamSetUserData(ZnTextStream* ts, void* data)
{
    ts->userData = data;
}

void* znTextStreamGetUserData(const ZnTextStream* ts)
{
    return ts->userData;
}

void znTextStreamSetState(ZnTextStream* ts, int32_t state)
{
    ts->state = state;
    // Any state set here, zero included, ends the stream's output by dropping its buffer.
    dropBuffer(ts);
}

int32_t znTextStreamGetState(ZnTextStream* ts)
{
    // Internal failures only null begin; this turns them into -1 and keeps a state a user set.
    if (ts->state == 0 && ts->begin == nullptr) {
        ts->state = -1;
    }
    return ts->state;
}

char* znTextStreamGetBuffer(const ZnTextStream* ts)
{
    return ts->begin;
}

uint32_t znTextStreamTell(const ZnTextStream* ts)
{
    return static_cast<uint32_t>(ts->cursor - ts->begin);
}

uint32_t znTextStreamGetLength(const ZnTextStream* ts)
{
    // Length is the cursor position, so seeking back shortens the text that counts.
    return znTextStreamTell(ts);
}

ZnAlloc* znTextStreamGetAlloc(const ZnTextStream* ts)
{
    return ts->allocator;
}

void znTextStreamSeek(ZnTextStream* ts, uint32_t n)
{
    if (ts->begin == nullptr) {
        return;
    }
    // Seeking to the end itself is allowed; past it the stream fails.
    if (n > bufferSize(ts)) {
        dropBuffer(ts);
        return;
    }
    ts->cursor = ts->begin + n;
}

void znTextStreamAdvance(ZnTextStream* ts, int32_t n)
{
    if (ts->begin == nullptr) {
        return;
    }
    // 64-bit arithmetic keeps a large negative step from wrapping before the range check.
    const int64_t position = (ts->cursor - ts->begin) + static_cast<int64_t>(n);
    if (position < 0 || position > static_cast<int64_t>(bufferSize(ts))) {
        dropBuffer(ts);
        return;
    }
    ts->cursor = ts->begin + position;
}

void znTextStreamPutChar(ZnTextStream* ts, int c)
{
    const char byte = static_cast<char>(c);
    append(ts, &byte, 1);
}

void znTextStreamWriteStr(ZnTextStream* ts, const char* text)
{
    append(ts, text, static_cast<uint32_t>(std::strlen(text)));
}

void znTextStreamWriteStrN(ZnTextStream* ts, const char* text, uint32_t n)
{
    append(ts, text, static_cast<uint32_t>(strnlen(text, n)));
}

void znTextStreamWriteZnString(ZnTextStream* ts, const ZnString* s)
{
    append(ts, *s, znStringLength(*s));
}

void znTextStreamWrite(ZnTextStream* ts, const void* buffer, uint32_t n)
{
    append(ts, buffer, n);
}

void znTextStreamWriteUint(ZnTextStream* ts, uint32_t value)
{
    writeNumber(ts, value, 10, 0, ' ');
}

void znTextStreamWriteUintPadded(ZnTextStream* ts, uint32_t value, int32_t width, char pad)
{
    writeNumber(ts, value, 10, width, pad);
}

void znTextStreamWriteHex(ZnTextStream* ts, uint32_t value)
{
    writeNumber(ts, value, 16, 0, ' ');
}

void znTextStreamWriteHexPadded(ZnTextStream* ts, uint32_t value, int32_t width, char pad)
{
    writeNumber(ts, value, 16, width, pad);
}

void znTextStreamWriteCrLf(ZnTextStream* ts)
{
    append(ts, "\r\n", 2);
}

void znTextStreamWriteNul(ZnTextStream* ts)
{
    // Appends the terminator as one counted byte, so the length includes it.
    append(ts, "", 1);
}
