/*
 * Small C-string helpers: a case-blind comparison, copying, in-place reversal and lowering, a
 * reentrant tokenizer whose state lives in ZnStrTok, and integer formatting.
 */
#include "core/util/znstrutil.h"

#include <cctype>
#include <cstring>

namespace {

int lowerByte(char c)
{
    return std::tolower(static_cast<unsigned char>(c));
}

} // namespace

int znStrcasecmp(const char* a, const char* b)
{
    // Returns the first difference of the lowered bytes; when one string is a prefix of the other,
    // the longer one is greater: "ab" against "ABC" gives -1.
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const int d = lowerByte(*a) - lowerByte(*b);
        if (d != 0) {
            return d;
        }
    }
    if (*a != '\0') {
        return 1;
    }
    if (*b != '\0') {
        return -1;
    }
    return 0;
}

char* znStrncpy(char* target, const char* source, uint32_t n)
{
    // target needs n + 1 bytes, since the terminator is always written at index n.
    std::strncpy(target, source, n);
    target[n] = '\0';
    return target;
}

char* znStrToLower(char* s)
{
    for (char* p = s; *p != '\0'; ++p) {
        *p = static_cast<char>(lowerByte(*p));
    }
    return s;
}

char* znStpcpy(char* target, const char* source)
{
    const size_t n = std::strlen(source);
    std::memcpy(target, source, n + 1);
    return target + n;
}

char* znStrReverse(char* buffer, int n)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const char t = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = t;
    }
    return buffer;
}

char* znStrSkipSet(char* s, const char* set)
{
    return s + std::strspn(s, set);
}

char* znStrFindSet(char* s, const char* set)
{
    return s + std::strcspn(s, set);
}

ZnStrTok* znStrTokConstruct(ZnStrTok* tok, const char* delimiters, char* s)
{
    tok->delimiters = delimiters;
    tok->position = znStrSkipSet(s, delimiters);
    return tok;
}

char* znStrTokNext(ZnStrTok* tok)
{
    if (*tok->position == '\0') {
        return nullptr;
    }
    char* token = tok->position;
    tok->position = znStrFindSet(token, tok->delimiters);
    if (*tok->position != '\0') {
        *tok->position = '\0';
        tok->position = znStrSkipSet(tok->position + 1, tok->delimiters);
    }
    return token;
}

char* znItoa(int32_t value, char* buffer, int base)
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Only base 10 gets a sign; other bases print the two's-complement bits, so -1 in base 16
    // gives "ffffffff".
    const bool negative = base == 10 && value < 0;
    // Unsigned arithmetic keeps INT32_MIN and other bases' negative values in range.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int n = 0;
    do {
        // Digits come out least significant first and are reversed at the end; the buffer needs up
        // to 33 bytes, for 32 binary digits and the NUL.
        buffer[n++] = digits[magnitude % static_cast<uint32_t>(base)];
        magnitude /= static_cast<uint32_t>(base);
    } while (magnitude > 0);
    if (negative) {
        buffer[n++] = '-';
    }
    buffer[n] = '\0';
    znStrReverse(buffer, n);
    return buffer;
}
