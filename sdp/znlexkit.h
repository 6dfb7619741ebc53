#ifndef ZN_SDP_ZNLEXKIT_H
#define ZN_SDP_ZNLEXKIT_H

#include <cstddef>
#include <cstdint>

// The lexical conventions that the system's text parsers (SDP description,
// H.248 message, authentication header) share: keyword folding, line and
// column counting, the words of their diagnostics and the stack-overflow line.

// Upper-case folding for keyword matching only: a-z, and the Latin-1 letters
// 224-254 except the division sign 247, move down by 32; other bytes stay.
constexpr unsigned char znLexFoldUpper(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 254 && c != 247)) {
        return static_cast<unsigned char>(c - 32);
    }
    return c;
}

// The length of keyword (upper-case letters and punctuation) when the input
// starts with it after folding, else 0. The input may end before the keyword:
// its NUL never matches a keyword character.
size_t znLexMatchKeyword(const char* input, const char* keyword);

// Line and column of the next character to be consumed, both counted from 1.
struct ZnLexPosition {
    uint32_t line;
    uint32_t column;
};

void znLexPositionStart(ZnLexPosition* position);
// A tab moves to the next column 8k+1, LF starts the next line at column 1,
// CR and form feed do not move, every other byte moves one column.
void znLexPositionAdvance(ZnLexPosition* position, char c);
void znLexPositionAdvanceSpan(ZnLexPosition* position, const char* begin, const char* end);

// Room for any diagnostic the kit composes.
constexpr size_t znLexDiagnosticSize = 96;

// "Missing %s" with the grammar name of the one symbol that may follow.
void znLexFormatMissing(char* buffer, size_t size, const char* symbol);
// "Unexpected %s" with the symbol's grammar name; when symbol is null, with the
// character in single quotes when it is printable and not a backslash, else
// with "input".
void znLexFormatUnexpected(char* buffer, size_t size, const char* symbol, char c);

// Writes "\nParser stack overflow, line %d, column %d\n" to standard error.
void znLexReportStackOverflow(const ZnLexPosition* position);

#endif
