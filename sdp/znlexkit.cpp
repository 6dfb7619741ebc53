/*
 * Shared helpers for the text parsers: a case-folding keyword prefix match, a line and column
 * counter that callers feed each consumed byte or span, and snprintf-based builders of "Missing"
 * and "Unexpected" diagnostics, plus a standard-error report of the current position.
 */
#include "sdp/znlexkit.h"

#include <cstdio>

size_t znLexMatchKeyword(const char* input, const char* keyword)
{
    size_t i = 0;
    // The loop runs over the keyword only, so a match returns the keyword's full length. An input
    // that ends early fails at its NUL, which folds to 0 and never equals a keyword byte.
    for (; keyword[i] != '\0'; ++i) {
        if (znLexFoldUpper(static_cast<unsigned char>(input[i])) != static_cast<unsigned char>(keyword[i])) {
            return 0;
        }
    }
    return i;
}

void znLexPositionStart(ZnLexPosition* position)
{
    position->line = 1;
    position->column = 1;
}

void znLexPositionAdvance(ZnLexPosition* position, char c)
{
    switch (c) {
    case '\t':
        // Example: column 5 gives 5 + 8 - 4 = 9, and column 9 gives 9 + 8 - 0 = 17.
        position->column += 8 - (position->column - 1) % 8;
        break;
    case '\n':
        ++position->line;
        position->column = 1;
        break;
    case '\r':
    case '\f':
        break;
    default:
        ++position->column;
        break;
    }
}

void znLexPositionAdvanceSpan(ZnLexPosition* position, const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        znLexPositionAdvance(position, *p);
    }
}

void znLexFormatMissing(char* buffer, size_t size, const char* symbol)
{
    std::snprintf(buffer, size, "Missing %s", symbol);
}

void znLexFormatUnexpected(char* buffer, size_t size, const char* symbol, char c)
{
    if (symbol != nullptr) {
        std::snprintf(buffer, size, "Unexpected %s", symbol);
        return;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
        char quoted[4] = {'\'', c, '\'', '\0'};
        std::snprintf(buffer, size, "Unexpected %s", quoted);
    } else {
        std::snprintf(buffer, size, "Unexpected %s", "input");
    }
}

void znLexReportStackOverflow(const ZnLexPosition* position)
{
    std::fprintf(stderr, "\nParser stack overflow, line %d, column %d\n", static_cast<int>(position->line),
                 static_cast<int>(position->column));
}
