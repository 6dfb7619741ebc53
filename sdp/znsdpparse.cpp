/*
 * Parses SDP text into a ZnSdpMsg in one left-to-right pass, and reports how many characters were
 * read and what stopped the parse. The public entry points construct the message and run a Parser
 * over the text. On failure they fill an error record with the message, line and column, log it,
 * and destruct the message. Parser::run() reads the v= line, then sends each line by its letter to
 * a line method, using stage numbers to enforce line order and repetition. Line methods share the
 * cursor and status: each returns false after setting the failed status, and callers stop at the
 * first false.
 */
#include "sdp/znsdpparse.h"

#include <cstdio>
#include <cstring>

#include "core/kernel/znlog.h"
#include "sdp/znsdpmedia.h"

// A hand-written recursive-descent reader of the SDP language that H.248
// carries in Local and Remote descriptors. The grammar nests to a fixed depth,
// so the reader needs no stack of its own; it reads the text once, left to
// right, and stops at the first error.
//
// Separators: a field separator is one blank in the grammar; runs of blanks,
// and blanks before the end of a line, are accepted as well, since
// controllers send both.

namespace {

// Upper bound on virtual-circuit parts in one m= line; media() sizes its temporary array with it,
// and vcId() stops reading at this count.
constexpr uint32_t maxVcIds = znSdpMaxVcIds;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAlnum(char c)
{
    return isDigit(c) || isAlpha(c);
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Anything up to the end of the line or of the text. Free-text fields use it, so blanks inside and
// at the end of such a field stay in its span.
bool isTextChar(char c)
{
    return c != '\0' && c != '\r' && c != '\n';
}

bool inSet(char c, const char* set)
{
    // The '\0' test is needed because std::strchr also finds the terminator of set, so without it
    // the end of the text would count as a member of every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// RFC 2327's safe characters (user names, key data).
bool isSafe(char c)
{
    return isAlnum(c) || inSet(c, "'-./:?\"#$&*;=@[]^_`{|}+~");
}

bool isAttrFieldChar(char c)
{
    return isAlnum(c) || c == '-' || c == '+';
}

bool isTokenChar(char c)
{
    return isAlnum(c) || inSet(c, "!#$%&'*+-.^_`{|}~");
}

bool isUriChar(char c)
{
    // The cast makes bytes above 0x7F compare as large values instead of negative ones. Only
    // printable ASCII passes, so a URI or TN address ends at the first blank.
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F;
}

bool isEmailChar(char c)
{
    return isAlnum(c) || inSet(c, "!#$%&'*+-/=?^_`{|}~.@");
}

bool isHostChar(char c)
{
    return isAlnum(c) || inSet(c, "-_.");
}

// A slice of the caller's text, pointer plus length; spans are handed straight to the znSdp
// setters, so they refer to that text and not to copies.
struct Span {
    const char* start;
    uint32_t length;
};

// One VC id part of an m= line, held until the media description exists and then added to it after
// the protocol has been read.
struct VcItem {
    ZnSdpKeywordCode kind;
    Span value;
};

// Holds the read cursor p_ and the status for one pass over the text. block_ is the common-fields
// block that i=, c=, b=, k= and a= lines fill, media_ is the current media description, and time_
// is the latest t= entry, to which r= lines attach.
class Parser {
public:
    Parser(ZnSdpMsg* msg, const char* text, ZnAlloc* alloc) : msg_(msg), text_(text), p_(text), alloc_(alloc)
    {
        // Session-level lines fill the message's own common fields until an m= line points block_
        // at a media description.
        block_ = &msg->common;
    }

    void run();

    // znSdpParseRunning while lines are read; afterwards the kind of end marker that stopped the
    // parse, or znSdpParseFailed.
    int32_t status() const { return status_; }
    // Counts characters from the start of the text to the cursor. After a syntax error this
    // includes the offending character, since stopAtCurrent() steps past it; after a field error
    // the cursor rests at the end of the field.
    uint32_t consumed() const { return static_cast<uint32_t>(p_ - text_); }
    bool failed() const { return status_ == znSdpParseFailed; }
    bool syntaxError() const { return syntax_; }
    const char* message() const { return message_; }
    // Line and column of the cursor, counted only when an error needs them.
    ZnLexPosition position() const
    {
        ZnLexPosition at;
        znLexPositionStart(&at);
        znLexPositionAdvanceSpan(&at, text_, p_);
        return at;
    }

private:
    // ---- scanning
    char peek(size_t i = 0) const { return p_[i]; }
    // Moves without looking for the terminator; each call in this file moves only over characters
    // already examined through peek() or keyword matching.
    void take(size_t n = 1)
    {
        p_ += n;
    }
    bool ok() const { return status_ == znSdpParseRunning; }

    // A syntax error at the current character: "Missing" with the one symbol
    // that may come, else "Unexpected" with what was found. The position then
    // moves past that character.
    bool missing(const char* symbol)
    {
        znLexFormatMissing(message_, sizeof message_, symbol);
        return stopAtCurrent();
    }
    bool unexpected()
    {
        znLexFormatUnexpected(message_, sizeof message_, nullptr, peek());
        return stopAtCurrent();
    }
    // Steps past the offending character unless it is the terminator, so the reported position
    // points just after it and the cursor stays inside the text. Returns false so callers can end
    // with return missing(...) or return unexpected().
    bool stopAtCurrent()
    {
        if (peek() != '\0') {
            take();
        }
        syntax_ = true;
        status_ = znSdpParseFailed;
        return false;
    }
    // A field error ends the parse at the end of the field just read.
    bool fieldError(const char* text)
    {
        // syntax_ stays false here, so the entry point logs with the field-error format, and the
        // cursor is not moved.
        std::snprintf(message_, sizeof message_, "%s", text);
        status_ = znSdpParseFailed;
        return false;
    }
    // Allocation failures from the znSdp setters take the field-error path, with the cursor at the
    // end of the line just read.
    bool memoryError() { return fieldError("Out of memory"); }

    bool expectChar(char c, const char* symbol)
    {
        if (peek() != c) {
            return missing(symbol);
        }
        take();
        return true;
    }
    // One or more blanks.
    bool separator()
    {
        if (peek() != ' ') {
            return missing("' '");
        }
        while (peek() == ' ') {
            take();
        }
        return true;
    }
    bool endOfLine()
    {
        // Blanks before the line end are skipped. LF or CRLF ends the line; a lone CR or any other
        // character is reported as unexpected at that character.
        while (peek() == ' ') {
            take();
        }
        if (peek() == '\n') {
            take();
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            take(2);
            return true;
        }
        return unexpected();
    }
    // A run of characters of the class, at least one.
    template <typename Pred>
    bool run(Pred pred, Span* span)
    {
        span->start = p_;
        while (pred(peek())) {
            take();
        }
        span->length = static_cast<uint32_t>(p_ - span->start);
        // An empty run reports the character that stopped it; for example, run(isHex) on "g1"
        // fails at 'g' with nothing read.
        return span->length > 0 || unexpected();
    }
    // A keyword (upper case) when the input holds it and the next character
    // does not continue a longer token.
    bool keyword(const char* word, bool (*continues)(char) = nullptr)
    {
        // znLexMatchKeyword gives the number of characters matched, or 0 for no match. When
        // continues is given, a following character that passes it rejects the match.
        const size_t n = znLexMatchKeyword(p_, word);
        if (n == 0 || (continues != nullptr && continues(p_[n]))) {
            return false;
        }
        take(n);
        return true;
    }

    // "0" or an integer without leading zeros, as unsigned 32 bits.
    bool decimal(uint32_t* value, Span* span = nullptr);
    // A session or zone time: "0" or ten or more digits.
    bool time(uint32_t* value);
    bool typedTime(uint32_t* value, ZnSdpKeywordCode* unit);
    bool port(int32_t* value);

    // ---- lines
    bool lineHead();
    bool version();
    bool origin();
    bool netTypeAddr(Span* netType, Span* addrType, Span* address, int32_t* ttl, uint32_t* count);
    bool addressAll(bool (*pred)(char), Span* address);
    bool connectionAddress(Span* address, int32_t* ttl, uint32_t* count);
    bool textLine(Span* text);
    bool emailOrPhone(bool phone);
    bool connection();
    bool bandwidth();
    bool sessionTime();
    bool repeat();
    bool zones();
    bool key();
    bool attribute();
    bool media();
    bool vcId(VcItem* items, uint32_t* count);
    bool vcValue(ZnSdpKeywordCode kind, Span* value);
    bool endMarker();

    ZnSdpMsg* msg_;
    const char* text_;
    const char* p_;
    ZnAlloc* alloc_;
    ZnSdpCommonFields* block_;
    ZnSdpMediaDescr* media_ = nullptr;
    ZnSdpSessionTime* time_ = nullptr;
    int32_t status_ = znSdpParseRunning;
    bool syntax_ = false;
    char message_[znLexDiagnosticSize] = {};
};

bool Parser::decimal(uint32_t* value, Span* span)
{
    const char* start = p_;
    if (!isDigit(peek())) {
        return unexpected();
    }
    // A leading '0' is read alone, so "012" yields 0 and leaves "12" for the next token, where the
    // caller then fails.
    if (peek() == '0') {
        take();
    } else {
        while (isDigit(peek())) {
            take();
        }
    }
    // Digits are summed in 64 bits and checked after each one: "4294967295" fits, while
    // "4294967296" ends with "Field too long".
    uint64_t v = 0;
    for (const char* d = start; d < p_; ++d) {
        v = v * 10 + static_cast<uint64_t>(*d - '0');
        if (v > UINT32_MAX) {
            return fieldError("Field too long");
        }
    }
    *value = static_cast<uint32_t>(v);
    if (span != nullptr) {
        *span = {start, static_cast<uint32_t>(p_ - start)};
    }
    return true;
}

bool Parser::time(uint32_t* value)
{
    if (peek() != '0') {
        // A value other than "0" must start with ten digits. On a shorter run the cursor moves to
        // the first non-digit and that character is reported; "123 " fails at the blank.
        for (size_t i = 0; i < 10; ++i) {
            if (!isDigit(peek(i)) || (i == 0 && peek(i) == '0')) {
                take(i);
                return unexpected();
            }
        }
    }
    // decimal() then reads the whole number, so eleven or more digits overflow 32 bits and end in
    // a field error.
    return decimal(value);
}

bool Parser::typedTime(uint32_t* value, ZnSdpKeywordCode* unit)
{
    if (!decimal(value)) {
        return false;
    }
    *unit = znSdpKwSeconds;
    switch (znLexFoldUpper(static_cast<unsigned char>(peek()))) {
    case 'D':
        *unit = znSdpKwDays;
        break;
    case 'H':
        *unit = znSdpKwHours;
        break;
    case 'M':
        *unit = znSdpKwMinutes;
        break;
    case 'S':
        *unit = znSdpKwSeconds;
        break;
    default:
        return true;
    }
    take();
    return true;
}

bool Parser::port(int32_t* value)
{
    // '$' means any port and '-' a port not given; they map to the znSdpPortAny and
    // znSdpPortNotGiven values rather than to numbers.
    if (peek() == '$') {
        take();
        *value = znSdpPortAny;
        return true;
    }
    if (peek() == '-') {
        take();
        *value = znSdpPortNotGiven;
        return true;
    }
    uint32_t v = 0;
    if (!decimal(&v)) {
        return false;
    }
    // "65536" passes decimal() but fails here. The digits are already consumed, so the error sits
    // at the end of the field.
    if (v > 0xFFFF) {
        return fieldError("Field larger than 0xFFFF");
    }
    *value = static_cast<int32_t>(v);
    return true;
}

bool Parser::lineHead()
{
    // run() already checked the line letter; this steps over it and requires '=' directly after,
    // with no blanks.
    take();
    return expectChar('=', "'='");
}

bool Parser::version()
{
    // The text must open with a v= line in either case. run() calls this first, so a description
    // starting with o= fails here with Missing "V".
    if (znLexFoldUpper(static_cast<unsigned char>(peek())) != 'V') {
        return missing("\"V\"");
    }
    if (!lineHead()) {
        return false;
    }
    const char* start = p_;
    if (!isDigit(peek())) {
        return unexpected();
    }
    // Same digit rule as decimal(), but the version is kept as text of at most four digits.
    // "v=12345" is a field error, and "v=00" stops after the first 0 and then fails at the line
    // end.
    if (peek() == '0') {
        take();
    } else {
        while (isDigit(peek())) {
            take();
        }
    }
    const auto n = static_cast<uint32_t>(p_ - start);
    if (n > 4) {
        return fieldError("Field too long");
    }
    znSdpMsgSetVersion(msg_, start, n);
    return endOfLine();
}

bool Parser::addressAll(bool (*pred)(char), Span* address)
{
    // '$' and '-' are one-character addresses accepted for every address type; otherwise the
    // address needs at least one character of the caller's class.
    if (peek() == '$' || peek() == '-') {
        *address = {p_, 1};
        take();
        return true;
    }
    return run(pred, address);
}

bool Parser::connectionAddress(Span* address, int32_t* ttl, uint32_t* count)
{
    if (peek() == '$' || peek() == '-') {
        *address = {p_, 1};
        take();
        return true;
    }
    if (!run(isHostChar, address)) {
        return false;
    }
    if (peek() != '/') {
        return true;
    }
    take();
    uint32_t t = 0;
    if (!decimal(&t)) {
        return false;
    }
    if (t > 255) {
        return fieldError("Field too long");
    }
    *ttl = static_cast<int32_t>(t);
    if (peek() == '/') {
        take();
        return decimal(count);
    }
    return true;
}

bool tnLocalChar(char c)
{
    return isDigit(c) || c == '-' || c == '+';
}

bool otherAddrChar(char c)
{
    return isHex(c) || c == '.';
}

bool ip6Char(char c)
{
    return isHex(c) || c == ':' || c == '.';
}

bool e164Char(char c)
{
    return isDigit(c);
}

bool aliasChar(char c)
{
    return isAlnum(c) || c == '.' || c == '-' || c == '_';
}

bool Parser::netTypeAddr(Span* netType, Span* addrType, Span* address, int32_t* ttl, uint32_t* count)
{
    // Reads network type, address type and address, and picks the address character class from the
    // pair. IN IP6 takes hex digits, ':' and '.'; TN RFC2543 takes digits and signs; a TN type
    // starting with X keeps its token name and takes printable characters; ATM NSAP, E164, GWID
    // and ALIAS use their own classes. Any other pair, such as ATM IP4, fails at the address type.
    netType->start = p_;
    enum { dash, dollar, in, tn, atm } kind;
    if (peek() == '-') {
        kind = dash;
        take();
    } else if (peek() == '$') {
        kind = dollar;
        take();
    } else if (keyword("IN")) {
        kind = in;
    } else if (keyword("TN")) {
        kind = tn;
    } else if (keyword("ATM")) {
        kind = atm;
    } else {
        return unexpected();
    }
    netType->length = static_cast<uint32_t>(p_ - netType->start);
    if (!separator()) {
        return false;
    }
    addrType->start = p_;
    bool (*addressChars)(char) = otherAddrChar;
    bool connectionForm = false;
    // '-' or '$' as address type is accepted after any network type and keeps the hex-and-dot
    // address class.
    if (peek() == '-' || peek() == '$') {
        take();
    } else if (kind == in && keyword("IP4")) {
        connectionForm = true;
    } else if (kind == in && keyword("IP6")) {
        addressChars = ip6Char;
    } else if (kind == tn && keyword("RFC2543")) {
        addressChars = tnLocalChar;
    } else if (kind == tn && (peek() == 'X' || peek() == 'x')) {
        while (isTokenChar(peek())) {
            take();
        }
        addressChars = isUriChar;
    } else if (kind == atm && keyword("NSAP")) {
        addressChars = otherAddrChar;
    } else if (kind == atm && keyword("E164")) {
        addressChars = e164Char;
    } else if (kind == atm && (keyword("GWID") || keyword("ALIAS"))) {
        addressChars = aliasChar;
    } else {
        return unexpected();
    }
    addrType->length = static_cast<uint32_t>(p_ - addrType->start);
    if (!separator()) {
        return false;
    }
    // Only IN IP4 takes the TTL and count suffix; every other form reads the address through
    // addressAll().
    if (connectionForm) {
        return connectionAddress(address, ttl, count);
    }
    return addressAll(addressChars, address);
}

bool Parser::origin()
{
    Span user{};
    Span id{};
    Span version{};
    Span netType{};
    Span addrType{};
    Span address{};
    int32_t ttl = -1;
    uint32_t count = 1;
    // The fields are user, session id, version, network type, address type and address, with
    // blanks between them. The user uses the isSafe class, the id hex digits and the version
    // decimal digits, each at least one character long.
    if (!lineHead() || !run(isSafe, &user) || !separator() || !run(isHex, &id) || !separator() ||
        !run(isDigit, &version) || !separator() || !netTypeAddr(&netType, &addrType, &address, &ttl, &count) ||
        !endOfLine()) {
        return false;
    }
    // Type texts map to keyword codes. When no known type matches, the code is the 'other' value
    // and the original text is stored on the origin below.
    const ZnSdpKeywordCode net = znSdpNetTypeFromText(netType.start, netType.length);
    const ZnSdpKeywordCode addr = znSdpAddrTypeFromText(addrType.start, addrType.length);
    ZnSdpOrigin* o = znSdpMsgSetOrigin(msg_, user.start, user.length, id.start, id.length, version.start,
                                       version.length, net, addr, address.start, address.length);
    if (o == nullptr) {
        return memoryError();
    }
    if (net == znSdpKwOtherNetType) {
        znSdpOriginSetOtherNetTypeN(o, netType.start, netType.length);
    }
    if (addr == znSdpKwOtherAddrType) {
        znSdpOriginSetOtherAddrTypeN(o, addrType.start, addrType.length);
    }
    return true;
}

bool Parser::connection()
{
    Span netType{};
    Span addrType{};
    Span address{};
    int32_t ttl = -1;
    uint32_t count = 1;
    if (!lineHead() || !netTypeAddr(&netType, &addrType, &address, &ttl, &count) || !endOfLine()) {
        return false;
    }
    const ZnSdpKeywordCode net = znSdpNetTypeFromText(netType.start, netType.length);
    const ZnSdpKeywordCode addr = znSdpAddrTypeFromText(addrType.start, addrType.length);
    // Goes into block_, so a c= line before any m= fills the session fields and one after an m=
    // line fills that media description.
    ZnSdpConnection* c = znSdpCommonFieldsSetConnection(block_, net, addr, address.start, address.length, alloc_);
    if (c == nullptr) {
        return memoryError();
    }
    if (net == znSdpKwOtherNetType) {
        znSdpConnectionSetOtherNetTypeN(c, netType.start, netType.length);
    }
    if (addr == znSdpKwOtherAddrType) {
        znSdpConnectionSetOtherAddrTypeN(c, addrType.start, addrType.length);
    }
    // ttl stays -1 and count stays 1 unless an IN IP4 address carried "/ttl" or "/ttl/count".
    c->ttl = ttl;
    c->numOfAddresses = count;
    return true;
}

bool Parser::textLine(Span* text)
{
    // Text for s= and i= needs at least one character and runs to the line end, trailing blanks
    // included, because isTextChar accepts blanks.
    take();
    return expectChar('=', "'='") && run(isTextChar, text) && endOfLine();
}

// e= and p=: an address alone, an address followed by a name in parentheses,
// or a name followed by the address in angle brackets.
bool Parser::emailOrPhone(bool phone)
{
    take();
    if (!expectChar('=', "'='")) {
        return false;
    }
    // The whole line is read first and trailing blanks trimmed, so the forms can be told apart by
    // the first '(' or '<'.
    const char* lineStart = p_;
    while (isTextChar(peek())) {
        take();
    }
    const char* lineEnd = p_;
    while (lineEnd > lineStart && lineEnd[-1] == ' ') {
        --lineEnd;
    }
    const char* open = nullptr;
    char close = '\0';
    for (const char* c = lineStart; c < lineEnd && open == nullptr; ++c) {
        if (*c == '(' || *c == '<') {
            open = c;
            close = *c == '(' ? ')' : '>';
        }
    }
    Span address{lineStart, static_cast<uint32_t>(lineEnd - lineStart)};
    Span name{lineStart, 0};
    if (open != nullptr) {
        if (lineEnd[-1] != close || lineEnd - 1 == open) {
            return missing(close == ')' ? "')'" : "'>'");
        }
        const Span inside{open + 1, static_cast<uint32_t>(lineEnd - 1 - (open + 1))};
        const char* before = open;
        if (close == ')') {
            while (before > lineStart && before[-1] == ' ') {
                --before;
            }
            address = {lineStart, static_cast<uint32_t>(before - lineStart)};
            name = inside;
        } else {
            address = inside;
            name = {lineStart, static_cast<uint32_t>(before - lineStart)};
        }
    }
    // The first character that does not fit the address syntax, if any.
    const char* bad = nullptr;
    for (uint32_t i = 0; i < address.length && bad == nullptr; ++i) {
        const char c = address.start[i];
        // A phone number is '+', then a digit 1 to 9, then digits, blanks and '-', as in "+1 617
        // 555 0100". An email address uses isEmailChar.
        const bool fits = phone ? (i == 0 ? c == '+' : i == 1 ? (c >= '1' && c <= '9') : isDigit(c) || c == ' ' || c == '-')
                                : isEmailChar(c);
        if (!fits) {
            bad = address.start + i;
        }
    }
    // An address whose characters all pass can still be too short (empty, or a lone '+' for a
    // phone) or, for email, lack '@'; the error then points just after the address.
    if (bad == nullptr && (address.length < (phone ? 2u : 1u) ||
                           (!phone && std::memchr(address.start, '@', address.length) == nullptr))) {
        bad = address.start + address.length;
    }
    if (bad != nullptr) {
        // The cursor is at the line end at this point; it is moved back to the offending character
        // so the error position names that character.
        p_ = lineStart;
        take(static_cast<size_t>(bad - lineStart));
        return unexpected();
    }
    if (!endOfLine()) {
        return false;
    }
    const bool added = phone ? znSdpMsgAddPhone(msg_, address.start, address.length, name.start, name.length) != nullptr
                             : znSdpMsgAddEmail(msg_, address.start, address.length, name.start, name.length) != nullptr;
    return added || memoryError();
}

bool Parser::bandwidth()
{
    Span type{};
    uint32_t value = 0;
    // Reads "b=AS:64" as type AS and value 64; the value is a plain decimal with no unit.
    if (!lineHead() || !run(isAttrFieldChar, &type) || !expectChar(':', "':'") || !decimal(&value) ||
        !endOfLine()) {
        return false;
    }
    return znSdpCommonFieldsSetBandwidth(block_, type.start, type.length, value, alloc_) != nullptr || memoryError();
}

bool Parser::sessionTime()
{
    uint32_t start = 0;
    uint32_t stop = 0;
    if (!lineHead() || !time(&start) || !separator() || !time(&stop) || !endOfLine()) {
        return false;
    }
    // Kept in time_ so that the r= lines that follow attach to this entry.
    time_ = znSdpMsgAddSessionTime(msg_, start, stop);
    return time_ != nullptr || memoryError();
}

bool Parser::repeat()
{
    uint32_t interval = 0;
    uint32_t duration = 0;
    ZnSdpKeywordCode intervalUnit = 0;
    ZnSdpKeywordCode durationUnit = 0;
    // Reads "r=7d 1h 0 25h" as interval 7 days, duration 1 hour, and offsets 0 and 25 hours.
    if (!lineHead() || !typedTime(&interval, &intervalUnit) || !separator() ||
        !typedTime(&duration, &durationUnit)) {
        return false;
    }
    // run() accepts r= only directly after t= or another r=, so time_ is the latest session time.
    // The entry is created before its offsets are read, and each offset is appended to it.
    ZnSdpRepeatInterval* r =
        znSdpSessionTimeAddRepeatInterval(time_, interval, intervalUnit, duration, durationUnit);
    if (r == nullptr) {
        return memoryError();
    }
    if (!separator()) {
        return false;
    }
    // At least one offset is required. After each offset, blanks are skipped, and another is read
    // only if a digit comes next; anything else must be the line end.
    do {
        uint32_t value = 0;
        ZnSdpKeywordCode unit = 0;
        if (!typedTime(&value, &unit)) {
            return false;
        }
        if (znSdpRepeatIntervalAddOffset(r, value, unit) == nullptr) {
            return memoryError();
        }
        while (peek() == ' ') {
            take();
        }
    } while (isDigit(peek()));
    return endOfLine();
}

bool Parser::zones()
{
    if (!lineHead()) {
        return false;
    }
    // Reads pairs of adjustment time and offset: "z=2882844526 -1h 2898848070 0" adds (2882844526,
    // -1, hours) and (2898848070, 0, seconds).
    do {
        uint32_t at = 0;
        uint32_t value = 0;
        ZnSdpKeywordCode unit = 0;
        if (!time(&at) || !separator()) {
            return false;
        }
        const bool negative = peek() == '-';
        if (negative) {
            take();
        }
        if (!typedTime(&value, &unit)) {
            return false;
        }
        // The value is negated in unsigned arithmetic and then converted, so "-1h" stores -1 with
        // the hours unit.
        const int32_t offset = negative ? static_cast<int32_t>(0u - value) : static_cast<int32_t>(value);
        if (znSdpMsgAddZoneAdjustment(msg_, at, offset, unit) == nullptr) {
            return memoryError();
        }
        while (peek() == ' ') {
            take();
        }
    } while (isDigit(peek()));
    return endOfLine();
}

bool keyTypeChar(char c)
{
    return isAlnum(c) || c == '_';
}

bool keyDataChar(char c)
{
    return isSafe(c) || c == ' ' || c == '\t' || c == '~';
}

bool Parser::key()
{
    Span method{};
    Span data{p_, 0};
    if (!lineHead() || !run(keyTypeChar, &method)) {
        return false;
    }
    // A method alone, as in "k=prompt", leaves the data empty. After ':' the data may also be
    // empty, and it may hold blanks and tabs, as in "k=clear:ab cd".
    if (peek() == ':') {
        take();
        data.start = p_;
        while (keyDataChar(peek())) {
            take();
        }
        data.length = static_cast<uint32_t>(p_ - data.start);
    }
    if (!endOfLine()) {
        return false;
    }
    const ZnSdpKeywordCode code = znSdpKeyMethodFromText(method.start, method.length);
    ZnSdpKey* k = znSdpCommonFieldsSetKey(block_, code, data.start, data.length, alloc_);
    if (k == nullptr) {
        return memoryError();
    }
    // An unknown method is stored with the 'other' code, and its text is kept on the key.
    if (code == znSdpKwOtherKeyMethod) {
        znSdpKeySetOtherMethodN(k, method.start, method.length);
    }
    return true;
}

bool encodingNameChar(char c)
{
    // Every line character except '/', so an rtpmap encoding name ends at the slash before the
    // clock rate.
    return isTextChar(c) && c != '/';
}

bool Parser::attribute()
{
    if (!lineHead()) {
        return false;
    }
    // Only the exact name rtpmap followed directly by ':' takes this path. "a=rtpmap:0 PCMU/8000"
    // gives payload 0, name PCMU and clock 8000; "a=rtpmap:97 L16/8000/2" also sets the parameters
    // to "2".
    if (znLexMatchKeyword(p_, "RTPMAP") == 6 && p_[6] == ':') {
        take(7);
        uint32_t payload = 0;
        uint32_t clock = 0;
        Span name{};
        Span parameters{p_, 0};
        if (!decimal(&payload) || !separator() || !run(encodingNameChar, &name) || !expectChar('/', "'/'") ||
            !decimal(&clock)) {
            return false;
        }
        if (peek() == '/') {
            take();
            if (!run(isAlnum, &parameters)) {
                return false;
            }
        }
        if (!endOfLine()) {
            return false;
        }
        ZnSdpRtpMap* r = znSdpCommonFieldsAddRtpMap(block_, payload, name.start, name.length, clock, alloc_);
        // The encoding parameters are set only when present; a null result from either call counts
        // as an allocation failure.
        if (r == nullptr ||
            (parameters.length > 0 && znSdpRtpMapSetEncodingParametersN(r, parameters.start, parameters.length) == nullptr)) {
            return memoryError();
        }
        return true;
    }
    const struct {
        const char* word;
        ZnSdpKeywordCode code;
    } modes[] = {{"SENDRECV", znSdpKwSendRecv}, {"SENDONLY", znSdpKwSendOnly}, {"RECVONLY", znSdpKwRecvOnly}};
    for (const auto& mode : modes) {
        const size_t n = znLexMatchKeyword(p_, mode.word);
        // A direction keyword counts only as the whole attribute with no value, so "sendonlyx" or
        // "sendonly:1" falls through to the generic form.
        if (n != 0 && !isAttrFieldChar(p_[n]) && p_[n] != ':') {
            take(n);
            if (!endOfLine()) {
                return false;
            }
            // The direction is a single field of block_, so a later direction line in the same
            // block overwrites it.
            block_->sendMode = mode.code;
            return true;
        }
    }
    Span name{};
    Span value{p_, 0};
    if (!run(isAttrFieldChar, &name)) {
        return false;
    }
    // Generic form: a name, then optionally ':' and a non-empty value running to the line end.
    if (peek() == ':') {
        take();
        if (!run(isTextChar, &value)) {
            return false;
        }
    }
    if (!endOfLine()) {
        return false;
    }
    return znSdpCommonFieldsAddAttribute(block_, name.start, name.length, value.start, value.length, alloc_) !=
               nullptr ||
           memoryError();
}

// The virtual-circuit parts that may follow each part, "end" meaning that the
// list may stop there.
enum VcState { vcStart, vcAfterVcci, vcAfterCid, vcAfterBcg, vcAfterPort, vcAfterVpi, vcAfterVci, vcAfterVpci, vcAfterAddr };

bool Parser::vcValue(ZnSdpKeywordCode kind, Span* value)
{
    // A value is '$', or "0x" with up to hexMax hex digits, or up to decMax decimal digits. CID
    // and BCG allow 2 hex or 3 decimal digits and at most 255, VPI 3 or 4, PORT 8 or 10, and the
    // other kinds 4 or 5.
    value->start = p_;
    if (peek() == '$') {
        take();
        value->length = 1;
        return true;
    }
    uint32_t hexMax = 4;
    uint32_t decMax = 5;
    switch (kind) {
    case znSdpKwCid:
    case znSdpKwBcg:
        hexMax = 2;
        decMax = 3;
        break;
    case znSdpKwVpi:
        hexMax = 3;
        decMax = 4;
        break;
    case znSdpKwPort:
        hexMax = 8;
        decMax = 10;
        break;
    default:
        break;
    }
    if (peek() == '0' && znLexFoldUpper(static_cast<unsigned char>(peek(1))) == 'X') {
        take(2);
        uint32_t n = 0;
        while (isHex(peek()) && n < hexMax) {
            take();
            ++n;
        }
        // A digit beyond the limit is an error rather than the start of another token: "BCG-0x123"
        // fails at the '3', and "CID-256" fails just after the value.
        if (n == 0 || isHex(peek())) {
            return unexpected();
        }
    } else {
        uint32_t n = 0;
        uint32_t v = 0;
        while (isDigit(peek()) && n < decMax) {
            v = v * 10 + static_cast<uint32_t>(peek() - '0');
            take();
            ++n;
        }
        if (n == 0 || isDigit(peek()) || (decMax == 3 && v > 255)) {
            return unexpected();
        }
    }
    value->length = static_cast<uint32_t>(p_ - value->start);
    return true;
}

bool Parser::vcId(VcItem* items, uint32_t* count)
{
    static const struct {
        const char* word;
        ZnSdpKeywordCode kind;
    } kinds[] = {{"VCCI", znSdpKwVcci}, {"CID", znSdpKwCid},   {"BCG", znSdpKwBcg},   {"PORT", znSdpKwPort},
                 {"VPI", znSdpKwVpi},   {"VCI", znSdpKwVci},   {"VPCI", znSdpKwVpci}, {"NSAP", znSdpKwNsap},
                 {"E164", znSdpKwE164}, {"GWID", znSdpKwGwid}, {"ALIAS", znSdpKwAlias}};
    // Parts are read as KIND-value joined by '/', and VcState checks their order. A list starts
    // with VCCI, BCG, PORT, VPCI or an address part. BCG is followed by VCCI or VPI, PORT by VPI,
    // VPI and VPCI by VCI, VCI and VCCI by CID, and an address part by VCCI or VPCI.
    VcState state = vcStart;
    *count = 0;
    for (;;) {
        ZnSdpKeywordCode kind = 0;
        size_t length = 0;
        for (const auto& k : kinds) {
            const size_t n = znLexMatchKeyword(p_, k.word);
            // A kind counts only when '-' follows it directly. An unknown word leaves kind 0,
            // which no state allows, so it is reported at its first character.
            if (n != 0 && p_[n] == '-') {
                kind = k.kind;
                length = n + 1;
                break;
            }
        }
        bool allowed = false;
        switch (kind) {
        case znSdpKwVcci:
            allowed = state == vcStart || state == vcAfterBcg || state == vcAfterAddr;
            break;
        case znSdpKwCid:
            allowed = state == vcAfterVcci || state == vcAfterVci;
            break;
        case znSdpKwBcg:
        case znSdpKwPort:
        case znSdpKwNsap:
        case znSdpKwE164:
        case znSdpKwGwid:
        case znSdpKwAlias:
            allowed = state == vcStart;
            break;
        case znSdpKwVpi:
            allowed = state == vcAfterBcg || state == vcAfterPort;
            break;
        case znSdpKwVci:
            allowed = state == vcAfterVpi || state == vcAfterVpci;
            break;
        case znSdpKwVpci:
            allowed = state == vcStart || state == vcAfterAddr;
            break;
        default:
            break;
        }
        if (!allowed) {
            return unexpected();
        }
        take(length);
        Span value{};
        // NSAP, E164, GWID and ALIAS values use address syntax, '$' and '-' included, rather than
        // the numeric rules of vcValue().
        if (kind == znSdpKwNsap || kind == znSdpKwE164 || kind == znSdpKwGwid || kind == znSdpKwAlias) {
            bool (*chars)(char) = kind == znSdpKwNsap ? otherAddrChar : kind == znSdpKwE164 ? e164Char : aliasChar;
            if (!addressAll(chars, &value)) {
                return false;
            }
            state = vcAfterAddr;
        } else {
            if (!vcValue(kind, &value)) {
                return false;
            }
            state = kind == znSdpKwVcci   ? vcAfterVcci
                    : kind == znSdpKwCid  ? vcAfterCid
                    : kind == znSdpKwBcg  ? vcAfterBcg
                    : kind == znSdpKwPort ? vcAfterPort
                    : kind == znSdpKwVpi  ? vcAfterVpi
                    : kind == znSdpKwVci  ? vcAfterVci
                                          : vcAfterVpci;
        }
        items[(*count)++] = {kind, value};
        const bool mayEnd = state == vcAfterVcci || state == vcAfterVci || state == vcAfterCid;
        // Reading stops when no '/' follows, after CID, or when the array is full. Stopping where
        // a list cannot end, as in "BCG-2/VPI-10" with no VCI, reports Missing '/'.
        if (peek() != '/' || state == vcAfterCid || *count == maxVcIds) {
            return mayEnd || missing("'/'");
        }
        take();
    }
}

bool mediaChar(char c)
{
    return isAlnum(c) || c == '/' || c == '_';
}

bool protoChar(char c)
{
    return isAlnum(c) || c == '/' || c == '-' || c == '_' || c == ':';
}

bool fmtChar(char c)
{
    // Format tokens may hold '/' and '-' besides letters and digits; a blank separates one format
    // from the next.
    return isAlnum(c) || c == '/' || c == '-';
}

bool Parser::media()
{
    if (!lineHead()) {
        return false;
    }
    // The NAS form "m=nas/<method>[ <port>[/<count>]]" has no protocol or formats; its port
    // defaults to znSdpPortNone and its count to 0.
    if (znLexMatchKeyword(p_, "NAS") == 3 && p_[3] == '/') {
        take(4);
        Span method{};
        int32_t portValue = znSdpPortNone;
        uint32_t ports = 0;
        if (!run(keyTypeChar, &method)) {
            return false;
        }
        const char* save = p_;
        while (peek() == ' ') {
            take();
        }
        // A port is read only when blanks lead to a digit, '$' or '-'. Otherwise the cursor goes
        // back before the blanks, and endOfLine() handles them.
        if (p_ != save && (isDigit(peek()) || peek() == '$' || peek() == '-')) {
            if (!port(&portValue)) {
                return false;
            }
            // The comma expression consumes the '/' before reading the count.
            if (peek() == '/' && !(take(), decimal(&ports))) {
                return false;
            }
        } else {
            p_ = save;
        }
        if (!endOfLine()) {
            return false;
        }
        media_ = znSdpMsgAddMediaDescr(msg_, znSdpKwNas, portValue, 0);
        if (media_ == nullptr) {
            return memoryError();
        }
        media_->numOfPorts = ports;
        znSdpMediaDescrSetNasTextN(media_, method.start, method.length);
        // From here on, i=, c=, b=, k= and a= lines fill this media description instead of the
        // session fields.
        block_ = &media_->common;
        return true;
    }
    Span type{};
    if (!run(mediaChar, &type) || !separator()) {
        return false;
    }
    int32_t portValue = 0;
    uint32_t ports = 0;
    VcItem items[maxVcIds];
    uint32_t itemCount = 0;
    // A letter where the port belongs starts a VC id list, as in "m=audio VCCI-5 ...", and the
    // port then holds znSdpPortVcId. Otherwise "m=audio 49170/2 RTP/AVP 0 8" gives port 49170,
    // count 2, protocol RTP/AVP, and formats "0" and "8".
    if (isAlpha(peek())) {
        if (!vcId(items, &itemCount)) {
            return false;
        }
        portValue = znSdpPortVcId;
    } else {
        if (!port(&portValue)) {
            return false;
        }
        if (peek() == '/') {
            take();
            if (!decimal(&ports)) {
                return false;
            }
        }
    }
    Span proto{};
    if (!separator() || !run(protoChar, &proto)) {
        return false;
    }
    const ZnSdpKeywordCode mediaType = znSdpMediaTypeFromText(type.start, type.length);
    const ZnSdpKeywordCode protocol = znSdpProtocolFromText(proto.start, proto.length);
    // The description exists only from this point, so VC id parts read earlier wait in items until
    // they can be added below.
    media_ = znSdpMsgAddMediaDescr(msg_, mediaType, portValue, protocol);
    if (media_ == nullptr) {
        return memoryError();
    }
    block_ = &media_->common;
    media_->numOfPorts = ports;
    if (mediaType == znSdpKwOtherMediaType) {
        znSdpMediaDescrSetOtherMediaTypeN(media_, type.start, type.length);
    }
    if (protocol == znSdpKwOtherProtocol) {
        znSdpMediaDescrSetOtherProtocolN(media_, proto.start, proto.length);
    }
    for (uint32_t i = 0; i < itemCount; ++i) {
        // Each add is expected to return the new part count, i + 1; any other result is treated as
        // an allocation failure.
        if (znSdpMediaDescrAddVcId(media_, items[i].kind, items[i].value.start, items[i].value.length) != i + 1) {
            return memoryError();
        }
    }
    if (!separator()) {
        return false;
    }
    // At least one format is required; after each, blanks are skipped and another is read while a
    // format character follows.
    do {
        Span format{};
        if (!run(fmtChar, &format)) {
            return false;
        }
        if (znSdpMediaDescrAddFormatN(media_, format.start, format.length) == nullptr) {
            return memoryError();
        }
        while (peek() == ' ') {
            take();
        }
    } while (fmtChar(peek()));
    return endOfLine();
}

// The end of the description at a line start: the end of the text, an empty
// line, a line holding only ".", or a "}". False when none of them is here.
bool Parser::endMarker()
{
    if (peek() == '\0') {
        // Nothing is consumed at the terminator, so consumed() equals the length of the text.
        status_ = znSdpParseEndOfText;
        return true;
    }
    // i counts an optional leading '.' and the blanks after it, so a line of blanks alone is an
    // empty line and ". " is a dot line.
    size_t i = 0;
    if (peek() == '.') {
        ++i;
    }
    while (peek(i) == ' ') {
        ++i;
    }
    const bool dot = peek() == '.';
    if (peek(i) == '\n' || (peek(i) == '\r' && peek(i + 1) == '\n')) {
        take(i + (peek(i) == '\n' ? 1 : 2));
        status_ = dot ? znSdpParseDotLine : znSdpParseEmptyLine;
        return true;
    }
    // A '}' may follow blanks but not a '.', and it is consumed with those blanks; the text after
    // it is left for the caller.
    if (!dot && peek(i) == '}') {
        take(i + 1);
        status_ = znSdpParseBrace;
        return true;
    }
    return false;
}

// Session-level lines in the order they may come; each stage may be skipped.
enum Stage { stOrigin = 1, stName, stInfo, stUri, stEmail, stPhone, stConn, stBand, stTime, stZone, stKey, stAttr };
// Media-level lines.
enum MediaStage { msInfo = 1, msConn, msBand, msKey, msAttr };

void Parser::run()
{
    if (!version()) {
        return;
    }
    // stage holds the last stage read in the current section. It is 0 before any line and is reset
    // at each m= because media stages are numbered separately. A line whose stage is lower, or
    // equal for a stage that cannot repeat, is reported as unexpected at its letter.
    int stage = 0;
    bool afterTime = false;
    while (ok()) {
        // The check comes at every line start, so a text holding only a v= line is accepted.
        if (endMarker()) {
            return;
        }
        const char letter = static_cast<char>(znLexFoldUpper(static_cast<unsigned char>(peek())));
        if (letter == 'M') {
            media_ = nullptr;
            if (!media()) {
                return;
            }
            stage = 0;
            afterTime = false;
            continue;
        }
        if (media_ != nullptr) {
            int next = 0;
            switch (letter) {
            case 'I':
                next = msInfo;
                break;
            case 'C':
                next = msConn;
                break;
            case 'B':
                next = msBand;
                break;
            case 'K':
                next = msKey;
                break;
            case 'A':
                next = msAttr;
                break;
            default:
                break;
            }
            // In a media section only b= and a= repeat, and lines come in the order i, c, b, k, a;
            // a c= after an a= line fails at its 'c'.
            const bool repeatable = next == msBand || next == msAttr;
            if (next == 0 || next < stage || (next == stage && !repeatable)) {
                unexpected();
                return;
            }
            stage = next;
            Span info{};
            bool done = false;
            switch (letter) {
            case 'I':
                done = textLine(&info) &&
                       (znSdpCommonFieldsSetInformation(block_, info.start, info.length) != nullptr || memoryError());
                break;
            case 'C':
                done = connection();
                break;
            case 'B':
                done = bandwidth();
                break;
            case 'K':
                done = key();
                break;
            // Reached only for 'A', since every other letter has next 0 and returned above.
            default:
                done = attribute();
                break;
            }
            if (!done) {
                return;
            }
            continue;
        }
        int next = 0;
        switch (letter) {
        case 'O': next = stOrigin; break;
        case 'S': next = stName; break;
        case 'I': next = stInfo; break;
        case 'U': next = stUri; break;
        case 'E': next = stEmail; break;
        case 'P': next = stPhone; break;
        case 'C': next = stConn; break;
        case 'B': next = stBand; break;
        case 'T': next = stTime; break;
        // r= counts as the t= stage only directly after t= or r=, and z= only while the stage is
        // t=, so z= after k= or before any t= is rejected.
        case 'R': next = afterTime ? stTime : 0; break;
        case 'Z': next = stage == stTime ? stZone : 0; break;
        case 'K': next = stKey; break;
        case 'A': next = stAttr; break;
        default: break;
        }
        // e=, p=, t= and a= may repeat. A t= may follow r= lines, whose stage is also t=, but not
        // a z= line.
        const bool repeatable = next == stEmail || next == stPhone || next == stTime || next == stAttr;
        if (next == 0 || next < stage || (next == stage && !repeatable)) {
            unexpected();
            return;
        }
        stage = next;
        Span text{};
        bool done = false;
        switch (letter) {
        case 'O':
            done = origin();
            break;
        case 'S':
            done = textLine(&text) &&
                   (znSdpMsgSetSessionName(msg_, text.start, text.length) != nullptr || memoryError());
            break;
        case 'I':
            done = textLine(&text) &&
                   (znSdpCommonFieldsSetInformation(block_, text.start, text.length) != nullptr || memoryError());
            break;
        case 'U':
            // u= is read here: the letter, '=', then printable characters up to the first blank,
            // after which only the line end may follow.
            take();
            done = expectChar('=', "'='") && run(isUriChar, &text) && endOfLine() &&
                   (znSdpMsgSetUri(msg_, text.start, text.length) != nullptr || memoryError());
            break;
        case 'E':
        case 'P':
            done = emailOrPhone(letter == 'P');
            break;
        case 'C':
            done = connection();
            break;
        case 'B':
            done = bandwidth();
            break;
        case 'T':
            done = sessionTime();
            break;
        case 'R':
            done = repeat();
            break;
        case 'Z':
            done = zones();
            break;
        case 'K':
            done = key();
            break;
        // Reached only for 'A', since every other letter has next 0 and returned above.
        default:
            done = attribute();
            break;
        }
        // Set after the line is handled so the next line knows whether it directly follows t= or
        // r=.
        afterTime = letter == 'T' || letter == 'R';
        if (!done) {
            return;
        }
    }
}

} // namespace

ZnSdpMsg* znSdpMsgConstructParseReportA(ZnSdpMsg* msg, const char* text, uint32_t* consumed, int32_t* status,
                                        ZnAlloc* alloc, ZnSdpParseError* error)
{
    // If construction fails nothing is parsed: consumed is 0 and status is failed.
    if (znSdpMsgConstructA(msg, alloc) == nullptr) {
        *consumed = 0;
        *status = znSdpParseFailed;
        return nullptr;
    }
    Parser parser(msg, text, alloc);
    parser.run();
    *consumed = parser.consumed();
    *status = parser.status();
    // Any end marker counts as success, and the filled message is returned; consumed and status
    // are written on both paths.
    if (!parser.failed()) {
        return msg;
    }
    ZnSdpParseError local;
    // Without a caller's error record the details go to a local one, so the log line is still
    // built.
    if (error == nullptr) {
        error = &local;
    }
    std::snprintf(error->message, sizeof error->message, "%s", parser.message());
    // Line and column come from the cursor: after a syntax error it is just past the offending
    // character, and after a field error it is at the end of the field.
    const ZnLexPosition at = parser.position();
    error->line = at.line;
    error->column = at.column;
    // Syntax and field errors get different log formats, told apart by whether missing() or
    // unexpected() stopped the parse.
    if (parser.syntaxError()) {
        std::snprintf(error->logText, sizeof error->logText, "SDP Parser Error : %d \n%s, line %d, column %d\n", 0,
                      parser.message(), static_cast<int>(error->line), static_cast<int>(error->column));
    } else {
        std::snprintf(error->logText, sizeof error->logText, "SDP Parser Error : \n%s: line %d, column %d\n",
                      parser.message(), static_cast<int>(error->line), static_cast<int>(error->column));
    }
    if (ZnLog* log = znLogDefault()) {
        znLogPrint(log, ZN_LOG_ERROR, error->logText);
    }
    // On failure the partly filled message is destructed and null returned, so the caller receives
    // either the parsed message or null.
    znSdpMsgDestruct(msg);
    return nullptr;
}

ZnSdpMsg* znSdpMsgConstructParseA(ZnSdpMsg* msg, const char* text, uint32_t* consumed, int32_t* status,
                                  ZnAlloc* alloc)
{
    // Same as the Report variant without an error record; a failure is still logged.
    return znSdpMsgConstructParseReportA(msg, text, consumed, status, alloc, nullptr);
}

ZnSdpMsg* znSdpMsgConstructParse(ZnSdpMsg* msg, const char* text, uint32_t* consumed, int32_t* status)
{
    // Parses with znDefaultAlloc as the allocator.
    return znSdpMsgConstructParseA(msg, text, consumed, status, &znDefaultAlloc);
}
