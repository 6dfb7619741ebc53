#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSESCAN_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSESCAN_H

#include <array>
#include <cstdint>
#include <string_view>

#include "megaco/common/parser/znmegacoparsekeyword.h"
#include "sdp/znlexkit.h"

// The scanner of the H.248 text parser: a cursor over the NUL-terminated
// message, the lexical rules of the text encoding (white space, comments,
// numbers, names, values) and the diagnostics of the first error. The grammar
// drives it: it asks at each point for the one token or the keywords that may
// stand there, so a keyword is recognised only where the grammar admits it.

// Character classes of the text encoding, one bit each.
enum : uint16_t {
    ZN_CC_ALPHA = 1,     // A-Z a-z
    ZN_CC_DIGIT = 2,     // 0-9
    ZN_CC_HEX = 4,       // 0-9 A-F a-f
    ZN_CC_SAFE = 8,      // SafeChar: an unquoted VALUE
    ZN_CC_QUOTED = 16,   // inside a quotedString
    ZN_CC_WORD = 32,     // ALPHA DIGIT "_": a keyword or NAME continues
    ZN_CC_PATH = 64,     // what a pathNAME may hold after its first character
    ZN_CC_SPACE = 128,   // blank, tab, CR, LF
    ZN_CC_DOMAIN = 256,  // ALPHA DIGIT "-" "*" ".": a path domain name
};

constexpr std::array<uint16_t, 256> znMegacoBuildCharClasses()
{
    std::array<uint16_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint16_t f = 0;
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (alpha) {
            f |= ZN_CC_ALPHA;
        }
        if (digit) {
            f |= ZN_CC_DIGIT;
        }
        if (digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
            f |= ZN_CC_HEX;
        }
        if (alpha || digit || c == '_') {
            f |= ZN_CC_WORD;
        }
        if (alpha || digit || c == '_' || c == '/' || c == '*' || c == '$' || c == '@') {
            f |= ZN_CC_PATH;
        }
        if (alpha || digit || c == '-' || c == '*' || c == '.') {
            f |= ZN_CC_DOMAIN;
        }
        switch (c) {
        case '+': case '-': case '&': case '!': case '_': case '/': case '\'': case '?': case '@':
        case '^': case '`': case '~': case '*': case '$': case '\\': case '(': case ')': case '%':
        case '|': case '.':
            f |= ZN_CC_SAFE;
            break;
        default:
            if (alpha || digit) {
                f |= ZN_CC_SAFE;
            }
        }
        if ((c >= 0x20 && c < 0x7F && c != '"') || c == '\t') {
            f |= ZN_CC_QUOTED;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            f |= ZN_CC_SPACE;
        }
        t[c] = f;
    }
    return t;
}

inline constexpr std::array<uint16_t, 256> znMegacoCharClass = znMegacoBuildCharClasses();

inline bool znMegacoIs(char c, uint16_t cls)
{
    return (znMegacoCharClass[static_cast<unsigned char>(c)] & cls) != 0;
}

// Exit codes of a parse, as the callers see them.
enum ZnMegacoParseExit : uint8_t {
    ZN_MEGACOPARSE_RUNNING = 0,
    ZN_MEGACOPARSE_ACCEPTED = 1,
    ZN_MEGACOPARSE_SYNTAX = 2,
    ZN_MEGACOPARSE_OVERFLOW = 4,
    ZN_MEGACOPARSE_SEMANTIC = 5,
};

// Nesting of braces beyond this many levels ends a parse as a stack overflow.
constexpr uint32_t znMegacoParseMaxDepth = 144;

// What may continue a keyword so that it is not one: besides letters, digits
// and "_", a "/" where a package name could stand, the pathNAME characters
// where a termination id could.
enum ZnMegacoContinue : uint8_t {
    ZN_CONT_WORD = 0,
    ZN_CONT_SLASH = 1,
    ZN_CONT_PATH = 2,
};

struct ZnMegacoScanner {
    const char* text;  // the message, first byte
    const char* p;     // next byte to consume
    uint32_t depth;    // braces opened and not closed
    uint8_t exit;      // ZnMegacoParseExit
    const char* message;
    const char* stop;  // the input consumed when the parse stopped
    ZnLexPosition position; // line and column at stop, filled when the parse stops
    char diagnosis[znLexDiagnosticSize];

    void start(const char* message);

    // LWSP: any white space, line ends and comments.
    void skipLwsp()
    {
        while (znMegacoIs(*p, ZN_CC_SPACE) || *p == ';') {
            if (*p == ';') {
                skipComment();
            } else {
                ++p;
            }
        }
    }
    // SEP: at least one of them, then LWSP.
    bool sep();

    // One character that must stand here; "Missing 'c'" otherwise.
    bool expect(char c);
    // LWSP c LWSP, the EQUAL, LBRKT, RBRKT and COMMA of the grammar.
    bool punct(char c)
    {
        skipLwsp();
        if (!expect(c)) {
            return false;
        }
        skipLwsp();
        return true;
    }
    bool open()
    {
        skipLwsp();
        if (*p != '{') {
            return missing(charName('{'));
        }
        return enter();
    }
    bool close() { return punct('}') && leave(); }
    // LWSP then, when c stands there, c LWSP.
    bool accept(char c)
    {
        skipLwsp();
        if (*p != c) {
            return false;
        }
        ++p;
        skipLwsp();
        return true;
    }
    // LWSP, then whether a "{" stands at p (not consumed).
    bool peekOpen()
    {
        skipLwsp();
        return *p == '{';
    }
    // The "{" at p, then LWSP.
    bool enter();
    bool leave()
    {
        --depth;
        return true;
    }
    // After LWSP, "," (true) or "}" (false, the brace consumed); anything else
    // stops the parse with ok set to false.
    bool nextOrClose(bool* ok);

    // A keyword of the set at p, consumed; ZN_KW_NONE (nothing consumed) when
    // none of them stands there.
    ZnMegacoKeyword keyword(ZnMegacoKeywordSet set, ZnMegacoContinue cont = ZN_CONT_WORD);
    // The same when one keyword must stand here: "Missing" names it.
    bool expectKeyword(ZnMegacoKeyword k, ZnMegacoContinue cont = ZN_CONT_WORD);
    // Without consuming: the word at p is keyword k.
    bool peekKeyword(ZnMegacoKeyword k, ZnMegacoContinue cont = ZN_CONT_WORD) const;

    // Numbers. integer: decimal digits in unsigned 32-bit arithmetic (wraps);
    // bounded: the written value must not pass max, else the semantic error.
    bool integer(uint32_t* value);
    bool bounded(uint32_t max, const char* error, uint32_t* value);
    // Exactly n decimal digits.
    bool digits(uint32_t n, uint32_t* value);

    // NAME: a letter, then letters, digits and "_".
    bool name(std::string_view* out);
    // VALUE: a quotedString (without its quotes) or SafeChars.
    bool value(std::string_view* out, bool* quoted = nullptr);
    bool quotedString(std::string_view* out);

    // Diagnostics. Each stops the parse and returns false.
    bool missing(const char* symbol);
    bool unexpected();
    bool semantic(const char* text);
    bool overflow();

    // The grammar name of a single character: the character in single quotes.
    static const char* charName(char c);

private:
    void skipComment()
    {
        ++p;
        while (*p != '\0' && *p != '\n' && *p != '\r') {
            ++p;
        }
    }
    void stopAt(const char* at, uint8_t code);
    ZnMegacoKeyword scanWord(uint32_t* length) const;

    // The last word scanned: where, its length and keyword.
    mutable const char* wordAt;
    mutable uint32_t wordLength;
    mutable ZnMegacoKeyword wordKeyword;
    bool depthExceededAhead();
};

#endif
