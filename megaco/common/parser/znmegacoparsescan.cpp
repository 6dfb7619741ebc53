/*
 * Implements the scanner's cursor moves, token readers and first-error reporting over a
 * NUL-terminated H.248 text message. start must run before anything else: it resets the cursor,
 * the nesting depth, the word cache and the exit state. Each reader returns true on success; on a
 * mismatch it calls one of the diagnostics, which records the exit code, the message and the line
 * and column of the stop, then returns false for the grammar to pass up. The keyword readers share
 * a one-word cache, so trying several keyword sets at the same place scans the word once.
 */
#include "megaco/common/parser/znmegacoparsescan.h"

#include <array>

namespace {


// Builds the four-byte quoted name of every byte at compile time, so charName returns a pointer
// that stays valid with no run-time formatting; for byte 0 the string ends after the first quote.
constexpr std::array<std::array<char, 4>, 256> buildCharNames()
{
    std::array<std::array<char, 4>, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[c] = {'\'', static_cast<char>(c), '\'', '\0'};
    }
    return t;
}

constexpr std::array<std::array<char, 4>, 256> kCharNames = buildCharNames();

} // namespace


const char* ZnMegacoScanner::charName(char c)
{
    // The cast keeps bytes above 0x7F from giving a negative index.
    return kCharNames[static_cast<unsigned char>(c)].data();
}

void ZnMegacoScanner::start(const char* input)
{
    text = input;
    p = input;
    // Clearing wordAt drops the cached word, since a new input may sit at the address of the old
    // one.
    wordAt = nullptr;
    depth = 0;
    exit = ZN_MEGACOPARSE_RUNNING;
    message = nullptr;
    stop = input;
    znLexPositionStart(&position);
    diagnosis[0] = '\0';
}

void ZnMegacoScanner::stopAt(const char* at, uint8_t code)
{
    exit = code;
    stop = at;
    // The position is rebuilt from the start of the text at each stop, so it counts every byte
    // before at.
    znLexPositionStart(&position);
    znLexPositionAdvanceSpan(&position, text, at);
}

bool ZnMegacoScanner::sep()
{
    // A comment start also satisfies the separator, because skipLwsp consumes it.
    if (!znMegacoIs(*p, ZN_CC_SPACE) && *p != ';') {
        return unexpected();
    }
    skipLwsp();
    return true;
}

bool ZnMegacoScanner::expect(char c)
{
    if (*p != c) {
        return missing(charName(c));
    }
    ++p;
    return true;
}

bool ZnMegacoScanner::enter()
{
    // Depth is checked before the brace is consumed: with a maximum of 144, the 145th open brace
    // reports overflow at that brace.
    if (depth >= znMegacoParseMaxDepth) {
        return overflow();
    }
    ++depth;
    ++p;
    skipLwsp();
    return true;
}

bool ZnMegacoScanner::nextOrClose(bool* ok)
{
    skipLwsp();
    *ok = true;
    if (*p == ',') {
        ++p;
        skipLwsp();
        return true;
    }
    if (*p == '}') {
        ++p;
        skipLwsp();
        // This decrement pairs with the increment in enter, so a caller must not also call leave
        // after a false return.
        --depth;
        return false;
    }
    *ok = unexpected();
    return false;
}

namespace {

// For ZN_CONT_WORD no extra following character refuses the keyword.
bool continues(char next, ZnMegacoContinue cont)
{
    switch (cont) {
    case ZN_CONT_SLASH:
        return next == '/';
    case ZN_CONT_PATH:
        return znMegacoIs(next, ZN_CC_PATH);
    case ZN_CONT_WORD:
        break;
    }
    return false;
}

} // namespace

ZnMegacoKeyword ZnMegacoScanner::keyword(ZnMegacoKeywordSet set, ZnMegacoContinue cont)
{
    uint32_t n;
    const ZnMegacoKeyword k = scanWord(&n);
    // Nothing is consumed on refusal, so the caller can try another set at the same p from the
    // cache; with ZN_CONT_SLASH, a keyword directly followed by "/" is refused.
    if (k == ZN_KW_NONE || !set.has(k) || continues(p[n], cont)) {
        return ZN_KW_NONE;
    }
    p += n;
    return k;
}

// The grammar often asks for one set, then another, at the same place: the
// last word scanned is remembered.
ZnMegacoKeyword ZnMegacoScanner::scanWord(uint32_t* length) const
{
    if (wordAt != p) {
        wordAt = p;
        wordKeyword = znMegacoKeywordScan(p, &wordLength);
    }
    *length = wordLength;
    return wordKeyword;
}

bool ZnMegacoScanner::peekKeyword(ZnMegacoKeyword k, ZnMegacoContinue cont) const
{
    uint32_t n;
    return scanWord(&n) == k && !continues(p[n], cont);
}

bool ZnMegacoScanner::expectKeyword(ZnMegacoKeyword k, ZnMegacoContinue cont)
{
    ZnMegacoKeywordSet set{{0, 0}};
    // Sets only the bit of k: k = 70 sets bit 6 of bits[1].
    set.bits[k >> 6] = uint64_t{1} << (k & 63);
    if (keyword(set, cont) != k) {
        return missing(znMegacoKeywordName(k));
    }
    return true;
}

bool ZnMegacoScanner::integer(uint32_t* value)
{
    if (!znMegacoIs(*p, ZN_CC_DIGIT)) {
        return unexpected();
    }
    uint32_t v = 0;
    while (znMegacoIs(*p, ZN_CC_DIGIT)) {
        // Overflow wraps, so "4294967296" yields 0.
        v = v * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    *value = v;
    return true;
}

bool ZnMegacoScanner::bounded(uint32_t max, const char* error, uint32_t* value)
{
    if (!znMegacoIs(*p, ZN_CC_DIGIT)) {
        return unexpected();
    }
    uint64_t v = 0;
    bool over = false;
    while (znMegacoIs(*p, ZN_CC_DIGIT)) {
        v = v * 10u + static_cast<uint64_t>(*p - '0');
        // Clamping to max after passing it keeps the 64-bit accumulator from overflowing however
        // many digits follow; all digits are still consumed, so with max 255, "300" stops as a
        // semantic error after its last digit.
        if (v > max) {
            over = true;
            v = max;
        }
        ++p;
    }
    if (over) {
        return semantic(error);
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

bool ZnMegacoScanner::digits(uint32_t n, uint32_t* value)
{
    uint32_t v = 0;
    // With n = 2, "123" yields 12 and leaves p on '3'.
    for (uint32_t i = 0; i < n; ++i) {
        if (!znMegacoIs(*p, ZN_CC_DIGIT)) {
            return unexpected();
        }
        v = v * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    *value = v;
    return true;
}

bool ZnMegacoScanner::name(std::string_view* out)
{
    if (!znMegacoIs(*p, ZN_CC_ALPHA)) {
        return unexpected();
    }
    const char* b = p;
    while (znMegacoIs(*p, ZN_CC_WORD)) {
        ++p;
    }
    *out = std::string_view(b, static_cast<size_t>(p - b));
    return true;
}

bool ZnMegacoScanner::quotedString(std::string_view* out)
{
    if (!expect('"')) {
        return false;
    }
    const char* b = p;
    // A byte outside the quoted class, such as a line end, ends the loop, and the closing expect
    // then reports the missing quote there.
    while (znMegacoIs(*p, ZN_CC_QUOTED)) {
        ++p;
    }
    *out = std::string_view(b, static_cast<size_t>(p - b));
    return expect('"');
}

bool ZnMegacoScanner::value(std::string_view* out, bool* quoted)
{
    // quoted is set before the value is read, even when reading then fails.
    if (quoted != nullptr) {
        *quoted = *p == '"';
    }
    if (*p == '"') {
        return quotedString(out);
    }
    if (!znMegacoIs(*p, ZN_CC_SAFE)) {
        return unexpected();
    }
    const char* b = p;
    while (znMegacoIs(*p, ZN_CC_SAFE)) {
        ++p;
    }
    *out = std::string_view(b, static_cast<size_t>(p - b));
    return true;
}

// A message nested deeper than the parser's stack is a stack overflow even
// where the grammar would refuse the braces: the opening braces ahead of a
// syntax error, outside quoted strings and comments, are counted first.
bool ZnMegacoScanner::depthExceededAhead()
{
    // p moves only when overflow is found, to the offending brace, so the report points at it; an
    // unterminated quote ends the scan with false, and unmatched closing braces never take d below
    // zero.
    uint32_t d = depth;
    for (const char* q = p; *q != '\0'; ++q) {
        switch (*q) {
        case '"':
            do {
                ++q;
            } while (*q != '\0' && *q != '"');
            if (*q == '\0') {
                return false;
            }
            break;
        case ';':
            // Stops before the line end; the loop's increment then steps onto it.
            while (q[1] != '\0' && q[1] != '\n' && q[1] != '\r') {
                ++q;
            }
            break;
        case '{':
            if (d >= znMegacoParseMaxDepth) {
                p = q;
                overflow();
                return true;
            }
            ++d;
            break;
        case '}':
            if (d > 0) {
                --d;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

bool ZnMegacoScanner::missing(const char* symbol)
{
    // When deeper nesting lies ahead, overflow has already been reported and replaces this syntax
    // error.
    if (depthExceededAhead()) {
        return false;
    }
    znLexFormatMissing(diagnosis, sizeof diagnosis, symbol);
    message = diagnosis;
    stopAt(p + 1, ZN_MEGACOPARSE_SYNTAX);
    return false;
}

bool ZnMegacoScanner::unexpected()
{
    if (depthExceededAhead()) {
        return false;
    }
    // symbol stays null for an ordinary byte, and the formatter is given the byte itself.
    const char* symbol = nullptr;
    switch (*p) {
    case '\0':
        symbol = "eof";
        break;
    case ' ':
    case '\t':
        symbol = "WSP";
        break;
    case '\r':
    case '\n':
        symbol = "EOL";
        break;
    default:
        break;
    }
    znLexFormatUnexpected(diagnosis, sizeof diagnosis, symbol, *p);
    message = diagnosis;
    stopAt(p + 1, ZN_MEGACOPARSE_SYNTAX);
    return false;
}

bool ZnMegacoScanner::semantic(const char* text_)
{
    message = text_;
    // A semantic error stops at p, not one byte past it as the syntax errors do.
    stopAt(p, ZN_MEGACOPARSE_SEMANTIC);
    return false;
}

bool ZnMegacoScanner::overflow()
{
    // No message is kept; the overflow is reported through the position instead.
    message = nullptr;
    stopAt(p, ZN_MEGACOPARSE_OVERFLOW);
    znLexReportStackOverflow(&position);
    return false;
}
