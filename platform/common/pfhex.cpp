/*
 * Converts between byte buffers and hexadecimal text. Parsing accepts two-digit pairs with
 * optional space or ':' separators between pairs, and formatting writes lower-case pairs back to
 * back.
 */
#include "platform/common/pfhex.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // -1 marks a character that is not a hex digit. The parser also gets it for the terminating
    // '\0', which is how an odd digit count is caught.
    return -1;
}

}  // namespace

bool pfHexParse(const char* text, std::vector<uint8_t>* bytes)
{
    // Bytes are appended to the vector, which is not cleared first. On failure, bytes from pairs
    // before the bad one remain in it.
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ' || *p == ':') {
            ++p;
            continue;
        }
        int high = hexDigit(p[0]);
        // A separator inside a pair is rejected. "a b" fails because ' ' is not a digit.
        int low = high < 0 ? -1 : hexDigit(p[1]);
        if (low < 0) {
            return false;
        }
        bytes->push_back(static_cast<uint8_t>(high * 16 + low));
        p += 2;
    }
    return true;
}

std::string pfHexFormat(const uint8_t* bytes, size_t n)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // The high nibble selects the first digit: 0x3c gives "3c".
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0xf];
    }
    return text;
}
