#include <cstring>

#include "megaco/common/parser/znmegacoauth.h"
#include "sdp/znlexkit.h"

// The header grammar is small and fixed:
//   LWSP AuthToken EQUAL fixedHexInt ':' fixedHexInt ':' AuthData SEP SafeChar
// It is read left to right with one character of look-ahead; the first error
// rejects the whole header. The final SafeChar is looked at, not consumed: it
// is the first character of the message proper.

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint32_t hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0');
    }
    return static_cast<uint32_t>(znLexFoldUpper(static_cast<unsigned char>(c)) - 'A' + 10);
}

bool isSafeChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return c != '\0' && std::strchr("@!$%&'()*+-./?\\^_`|~", c) != nullptr;
}

// Characters a comment may hold: everything the header accepts at all except
// the line ends that close it.
bool isCommentChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u < 0x7F);
}

// Skips white space, line ends and comments; returns false on a comment that
// is not closed by a line end. count receives the number of items skipped.
bool skipLwsp(const char*& p, int& count)
{
    count = 0;
    for (;;) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            ++p;
        } else if (*p == ';') {
            ++p;
            while (isCommentChar(*p)) {
                ++p;
            }
            if (*p != '\r' && *p != '\n') {
                return false;
            }
            ++p;
        } else {
            return true;
        }
        ++count;
    }
}

bool readHexPrefix(const char*& p)
{
    if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) {
        return false;
    }
    p += 2;
    return true;
}

bool readFixedHexInt(const char*& p, uint32_t& value)
{
    if (!readHexPrefix(p)) {
        return false;
    }
    value = 0;
    for (int i = 0; i < 8; ++i) {
        if (!isHexDigit(*p)) {
            return false;
        }
        value = value * 16 + hexValue(*p++);
    }
    return true;
}

} // namespace

ZnMegacoAuthHeader* znMegacoAuthHeaderParse(ZnMegacoAuthHeader* storage, const char** text, ZnAlloc* alloc)
{
    const char* p = *text;
    int skipped = 0;
    if (!skipLwsp(p, skipped)) {
        return nullptr;
    }
    size_t keyword = znLexMatchKeyword(p, "AUTHENTICATION");
    if (keyword == 0) {
        keyword = znLexMatchKeyword(p, "AU");
    }
    if (keyword == 0) {
        return nullptr;
    }
    p += keyword;
    if (!skipLwsp(p, skipped) || *p != '=') {
        return nullptr;
    }
    ++p;
    uint32_t spi = 0;
    uint32_t sequenceNum = 0;
    if (!skipLwsp(p, skipped) || !readFixedHexInt(p, spi) || *p++ != ':' || !readFixedHexInt(p, sequenceNum) ||
        *p++ != ':' || !readHexPrefix(p) || !isHexDigit(*p)) {
        return nullptr;
    }
    ZnString data;
    if (znStringConstructReserve(&data, 64, alloc) == nullptr) {
        return nullptr;
    }
    bool ok = true;
    while (ok && isHexDigit(*p)) {
        ok = znStringAppendChar(&data, *p++) != nullptr;
    }
    ZnMegacoAuthHeader* result = nullptr;
    if (ok && skipLwsp(p, skipped) && skipped > 0 && isSafeChar(*p)) {
        result = znMegacoAuthHeaderConstructFromString(storage, spi, sequenceNum, &data, alloc);
    }
    znStringDestruct(&data);
    if (result != nullptr) {
        *text = p;
    }
    return result;
}
