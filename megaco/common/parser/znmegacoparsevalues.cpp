/*
 * Each rule reads at s.p, moves it past whatever it accepts, and on failure returns the result of
 * one of the scanner's error calls. Some rules only capture string views into the message and
 * leave building the model object to a separate construct step that uses the control's allocator.
 * Other rules construct their object directly. Digit maps are built one position at a time into a
 * digit string that is appended to the map's vector in place.
 */
#include "megaco/common/parser/znmegacoparsegrammar.h"

// The value rules of the grammar: mIds, termination and context ids,
// package-qualified names, parameter values, time stamps and digit maps.
namespace znmegacoparse {

namespace {

// V4hex: a decimal octet.
bool ipv4(ZnMegacoScanner& s)
{
    uint32_t octet = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && !s.expect('.')) {
            return false;
        }
        if (!s.bounded(255, "Bad IP address", &octet)) {
            return false;
        }
    }
    return true;
}

// hexpart [":" IPv4address], checked by its shape only.
bool ipv6(ZnMegacoScanner& s)
{
    bool doubleColon = false;
    bool needGroup = true;
    const char* start = s.p;
    if (s.p[0] == ':') {
        ++s.p;
        if (!s.expect(':')) {
            return false;
        }
        doubleColon = true;
        needGroup = false;
    }
    for (;;) {
        if (!znMegacoIs(*s.p, ZN_CC_HEX)) {
            return needGroup ? s.unexpected() : true;
        }
        const char* group = s.p;
        while (znMegacoIs(*s.p, ZN_CC_HEX) && s.p - group < 4) {
            ++s.p;
        }
        if (*s.p == '.' && group > start) {
            s.p = group;
            return ipv4(s);
        }
        if (*s.p != ':') {
            return true;
        }
        if (s.p[1] == ':') {
            // The pointer moves onto the second colon of the repeated "::" before the error is
            // reported.
            if (doubleColon) {
                ++s.p;
                return s.unexpected();
            }
            doubleColon = true;
            needGroup = false;
            s.p += 2;
        } else {
            ++s.p;
            needGroup = true;
        }
    }
}

bool isIpv4Start(const char* q)
{
    // Looks for up to four leading digits followed by a dot. "10.1" counts as IPv4, but "2001:db8"
    // does not, because its digits are followed by a colon, so it goes to ipv6.
    int n = 0;
    while (znMegacoIs(q[n], ZN_CC_DIGIT) && n < 4) {
        ++n;
    }
    return n > 0 && q[n] == '.';
}

// pathNAME: the text as written, wildcards and an "@" domain included.
bool pathName(ZnMegacoScanner& s, std::string_view* out)
{
    // The first character must be a letter, a digit, '*', '$' or '_'. The body runs over the path
    // class but stops at '@'. After an '@', at least one domain character is required.
    const char* b = s.p;
    const char c0 = *s.p;
    if (!znMegacoIs(c0, ZN_CC_ALPHA | ZN_CC_DIGIT) && c0 != '*' && c0 != '$' && c0 != '_') {
        return s.unexpected();
    }
    while (znMegacoIs(*s.p, ZN_CC_PATH) && *s.p != '@') {
        ++s.p;
    }
    if (*s.p == '@') {
        ++s.p;
        if (!znMegacoIs(*s.p, ZN_CC_DOMAIN)) {
            return s.unexpected();
        }
        while (znMegacoIs(*s.p, ZN_CC_DOMAIN)) {
            ++s.p;
        }
    }
    *out = std::string_view(b, static_cast<size_t>(s.p - b));
    return true;
}

bool port(ZnMegacoScanner& s, uint32_t* value)
{
    *value = 0;
    // With no colon there is no port, and the value stays 0. With a colon, a number up to 65535
    // must follow.
    if (*s.p != ':') {
        return true;
    }
    ++s.p;
    return s.bounded(65535, "Integer out of range", value);
}

bool isDigitMapLetter(char c)
{
    // The characters a digit map position may name: digits, A to K in either case, '#' and '*'.
    return znMegacoIs(c, ZN_CC_DIGIT) || (c >= 'A' && c <= 'K') || (c >= 'a' && c <= 'k') || c == '#' ||
           c == '*';
}

// One letter of a digit position: an event, or the S, L or Z modifier.
bool digitLetter(ZnMegacoScanner& s, ZnMegacoDigitPosition* pos)
{
    // S and L set the timer to 1 and 2, and Z sets long duration. Any other character must be a
    // digit map letter, taken alone or as the start of a range such as 2-5, which is passed on as
    // its first and last letter.
    const char c = *s.p;
    switch (c) {
    case 'S':
    case 's':
        znMegacoDigitPositionSetTimer(pos, 1);
        break;
    case 'L':
    case 'l':
        znMegacoDigitPositionSetTimer(pos, 2);
        break;
    case 'Z':
    case 'z':
        znMegacoDigitPositionSetLongDuration(pos, 1);
        break;
    default:
        if (!isDigitMapLetter(c)) {
            return s.unexpected();
        }
        // A '-' that is not followed by a letter is not a range. The single letter is taken, and
        // the '-' is left for the caller.
        if (s.p[1] == '-' && isDigitMapLetter(s.p[2])) {
            const char last = s.p[2];
            // "*" and "#" stand for E and F: a range cannot run through them by their codes.
            if (static_cast<unsigned char>(last) < static_cast<unsigned char>(c) || c == '*' || c == '#' ||
                last == '*' || last == '#') {
                s.p += 3;
                return s.semantic("Bad digit map");
            }
            znMegacoDigitPositionAddEvents(pos, c, last);
            s.p += 3;
            return true;
        }
        znMegacoDigitPositionAddEvents(pos, c, c);
        break;
    }
    ++s.p;
    return true;
}

bool startsPosition(char c)
{
    // Besides the digit map letters, a position can start with x, meaning any of 0 to 9, or with
    // one of the modifiers S, L and Z.
    return isDigitMapLetter(c) || c == 'x' || c == 'X' || c == 'S' || c == 's' || c == 'L' || c == 'l' ||
           c == 'Z' || c == 'z';
}

// The "[" of a range, possibly after white space.
bool rangeAhead(const ZnMegacoScanner& s)
{
    // Only looks ahead and never moves s.p. When no '[' follows, any white space stays in place,
    // and the string ends at the first character that starts no position.
    const char* q = s.p;
    while (znMegacoIs(*q, ZN_CC_SPACE)) {
        ++q;
    }
    return *q == '[';
}

bool digitString(Ctl& c, ZnMegacoDigitMap* map)
{
    ZnMegacoScanner& s = c.scan;
    // The new string is appended to map->strings before it is filled, so after a failure the
    // partly built string stays in the map. A string with no positions at all is an error.
    ZnMegacoDigitString* str = _ZnVectorZnMegacoDigitStringAllocBack(&map->strings);
    znMegacoModelCheckAlloc(str, "digitString");
    znMegacoDigitStringConstructA(str, c.alloc);
    bool first = true;
    for (;;) {
        ZnMegacoDigitPosition pos;
        znMegacoDigitPositionConstruct(&pos);
        if (rangeAhead(s)) {
            s.skipLwsp();
            ++s.p;
            s.skipLwsp();
            // Everything up to ']' is gathered into one position. If the ']' is missing, the loop
            // ends in digitLetter's error at the first character that is not a digit map letter.
            while (*s.p != ']') {
                if (!digitLetter(s, &pos)) {
                    return false;
                }
            }
            ++s.p;
            while (znMegacoIs(*s.p, ZN_CC_SPACE)) {
                ++s.p;
            }
        } else if (*s.p == 'x' || *s.p == 'X') {
            znMegacoDigitPositionAddEvents(&pos, '0', '9');
            ++s.p;
        } else if (startsPosition(*s.p)) {
            if (!digitLetter(s, &pos)) {
                return false;
            }
        } else if (first) {
            return s.unexpected();
        } else {
            return true;
        }
        // A trailing '.' marks the position as repeatable. For example, "x." accepts any number of
        // digits.
        if (*s.p == '.') {
            znMegacoDigitPositionSetRepeat(&pos, 1);
            ++s.p;
        }
        znMegacoDigitStringAddPosition(str, &pos);
        first = false;
    }
}

} // namespace

bool mid(Ctl& c, MidText* out)
{
    ZnMegacoScanner& s = c.scan;
    out->port = 0;
    if (*s.p == '[') {
        ++s.p;
        const char* b = s.p;
        if (!(isIpv4Start(s.p) ? ipv4(s) : ipv6(s))) {
            return false;
        }
        out->text = std::string_view(b, static_cast<size_t>(s.p - b));
        out->kind = ZN_MEGACOENTITYADDRESSTYPE_IP;
        return s.expect(']') && port(s, &out->port);
    }
    if (*s.p == '<') {
        ++s.p;
        const char* b = s.p;
        if (!znMegacoIs(*s.p, ZN_CC_ALPHA | ZN_CC_DIGIT)) {
            return s.unexpected();
        }
        while (znMegacoIs(*s.p, ZN_CC_ALPHA | ZN_CC_DIGIT) || *s.p == '-' || *s.p == '.') {
            ++s.p;
        }
        out->text = std::string_view(b, static_cast<size_t>(s.p - b));
        out->kind = ZN_MEGACOENTITYADDRESSTYPE_DOMAIN;
        return s.expect('>') && port(s, &out->port);
    }
    if (s.keyword(znMegacoKeywords({ZN_KW_MTP})) == ZN_KW_MTP) {
        out->kind = ZN_MEGACOENTITYADDRESSTYPE_MTP;
        s.skipLwsp();
        if (*s.p != '{') {
            return s.missing(ZnMegacoScanner::charName('{'));
        }
        // octetString steps past the '{' itself, so the text leaves out both braces but keeps any
        // "\}" escapes exactly as written.
        return octetString(c, &out->text);
    }
    out->kind = ZN_MEGACOENTITYADDRESSTYPE_DEVICE;
    return pathName(s, &out->text);
}

void constructMid(Ctl& c, ZnMegacoEntityAddress* a, const MidText& m)
{
    switch (m.kind) {
    case ZN_MEGACOENTITYADDRESSTYPE_MTP:
        // The MTP and device forms take C strings, so the view is first copied into a terminated
        // ZnMegacoCText.
        znMegacoEntityAddressConstructMtpA(a, ZnMegacoCText(m.text, c.alloc).c_str(), c.alloc);
        break;
    case ZN_MEGACOENTITYADDRESSTYPE_DEVICE:
        znMegacoEntityAddressConstructDeviceA(a, ZnMegacoCText(m.text, c.alloc).c_str(), c.alloc);
        break;
    default:
        // Straight from the message's bytes: no copy to terminate them first.
        znMegacoEntityAddressConstructN(a, m.text.data(), static_cast<uint32_t>(m.text.size()), m.port, c.alloc);
        break;
    }
}

bool terminationIdText(Ctl& c, std::string_view* out, bool* root)
{
    *root = c.scan.keyword(znMegacoKeywords({ZN_KW_ROOT}), ZN_CONT_PATH) == ZN_KW_ROOT;
    return *root || pathName(c.scan, out);
}

void constructTerminationId(Ctl& c, ZnMegacoTerminationId* t, std::string_view text, bool root)
{
    if (root) {
        znMegacoTerminationIdConstructRootA(t, c.alloc);
        return;
    }
    // The text is used only when root is false.
    znMegacoTerminationIdConstructN(t, text.data(), static_cast<uint32_t>(text.size()), c.alloc);
}

bool terminationId(Ctl& c, ZnMegacoTerminationId* t)
{
    std::string_view text;
    bool root = false;
    if (!terminationIdText(c, &text, &root)) {
        return false;
    }
    constructTerminationId(c, t, text, root);
    return true;
}

bool contextId(Ctl& c, ZnMegacoContextId* id)
{
    ZnMegacoScanner& s = c.scan;
    // The characters '*', '-' and '$' give the special ALL, NULL and CHOOSE ids. Anything else
    // must be an unsigned integer.
    switch (*s.p) {
    case '*':
        ++s.p;
        znMegacoContextIdConstructSpecial(id, ZN_MEGACOCONTEXTID_ALL);
        return true;
    case '-':
        ++s.p;
        znMegacoContextIdConstructSpecial(id, ZN_MEGACOCONTEXTID_NULL);
        return true;
    case '$':
        ++s.p;
        znMegacoContextIdConstructSpecial(id, ZN_MEGACOCONTEXTID_CHOOSE);
        return true;
    default: {
        uint32_t n = 0;
        if (!s.integer(&n)) {
            return false;
        }
        znMegacoContextIdConstruct(id, n);
        return true;
    }
    }
}

bool pkgdName(Ctl& c, PkgdName* out)
{
    ZnMegacoScanner& s = c.scan;
    if (*s.p == '*') {
        out->package = std::string_view(s.p, 1);
        ++s.p;
        if (!s.expect('/')) {
            return false;
        }
        out->item = std::string_view(s.p, 1);
        return s.expect('*');
    }
    if (!s.name(&out->package) || !s.expect('/')) {
        return false;
    }
    if (*s.p == '*') {
        out->item = std::string_view(s.p, 1);
        ++s.p;
        return true;
    }
    return s.name(&out->item);
}

bool eventParameterName(Ctl& c, PkgdName* out)
{
    ZnMegacoScanner& s = c.scan;
    out->package = std::string_view();
    // A bare name leaves the package empty. For "g/t", the first name moves into the package,
    // giving package g and item t.
    if (!s.name(&out->item)) {
        return false;
    }
    if (*s.p != '/') {
        return true;
    }
    ++s.p;
    out->package = out->item;
    return s.name(&out->item);
}

namespace {

bool valueList(Ctl& c, ZnMegacoParameterValue* v, char close)
{
    ZnMegacoScanner& s = c.scan;
    // Reads the values that follow the first, separated by commas, appending a terminated copy of
    // each, until the close character. Any other character after a value is an error.
    for (;;) {
        std::string_view text;
        if (!s.value(&text)) {
            return false;
        }
        const ZnMegacoCText t(text, c.alloc);
        znMegacoParameterValueAddToList(v, t.c_str());
        s.skipLwsp();
        if (*s.p == ',') {
            ++s.p;
            s.skipLwsp();
            continue;
        }
        if (*s.p != close) {
            return s.unexpected();
        }
        ++s.p;
        return true;
    }
}

} // namespace

bool parmValue(Ctl& c, ZnMegacoParameterValue* v)
{
    ZnMegacoScanner& s = c.scan;
    s.skipLwsp();
    ZnRelation relation = ZN_RELATION_EQUAL;
    // The relation character picks equal, less, greater or unequal. Only '=' may be followed by
    // the bracket or brace forms. '[' gives either a range lo:hi or an AND list, and '{' gives an
    // OR list.
    switch (*s.p) {
    case '=':
        break;
    case '<':
        relation = ZN_RELATION_LESS;
        break;
    case '>':
        relation = ZN_RELATION_GREATER;
        break;
    case '#':
        relation = ZN_RELATION_UNEQUAL;
        break;
    default:
        return s.unexpected();
    }
    ++s.p;
    s.skipLwsp();
    std::string_view first;
    if (relation == ZN_RELATION_EQUAL && (*s.p == '[' || *s.p == '{')) {
        const char open = *s.p;
        // For '{', enter takes the opening brace itself, while '[' is skipped by hand below.
        if (open == '{' && !s.enter()) {
            return false;
        }
        if (open == '[') {
            ++s.p;
            s.skipLwsp();
        }
        if (!s.value(&first)) {
            return false;
        }
        // A colon after the first value inside brackets makes a range. For example, [1:10] gives
        // lo 1 and hi 10, and punct takes the closing bracket.
        if (open == '[' && *s.p == ':') {
            ++s.p;
            std::string_view second;
            if (!s.value(&second) || !s.punct(']')) {
                return false;
            }
            const ZnMegacoCText lo(first, c.alloc);
            const ZnMegacoCText hi(second, c.alloc);
            znMegacoParameterValueConstructRangeA(v, lo.c_str(), hi.c_str(), c.alloc);
            return true;
        }
        // From here v holds a constructed list, so every later failure must destroy it before
        // returning.
        znMegacoParameterValueConstructListA(v, open == '[' ? ZN_RELATION_AND : ZN_RELATION_OR, c.alloc);
        {
            const ZnMegacoCText t(first, c.alloc);
            znMegacoParameterValueAddToList(v, t.c_str());
        }
        s.skipLwsp();
        bool ok = true;
        if (*s.p == ',') {
            ++s.p;
            s.skipLwsp();
            ok = valueList(c, v, open == '[' ? ']' : '}');
        } else if (*s.p == (open == '[' ? ']' : '}')) {
            ++s.p;
        } else {
            ok = s.unexpected();
        }
        // Destroying v on failure leaves it unconstructed for the caller, just as in the earlier
        // failure returns.
        if (!ok) {
            znMegacoParameterValueDestruct(v);
            return false;
        }
        if (open == '{') {
            s.leave();
        }
        s.skipLwsp();
        return true;
    }
    if (!s.value(&first)) {
        return false;
    }
    const ZnMegacoCText t(first, c.alloc);
    if (relation == ZN_RELATION_EQUAL) {
        znMegacoParameterValueConstructA(v, t.c_str(), c.alloc);
    } else {
        znMegacoParameterValueConstructSpecialA(v, t.c_str(), relation, c.alloc);
    }
    return true;
}

bool timeStamp(Ctl& c, ZnMegacoTimeStamp* ts)
{
    ZnMegacoScanner& s = c.scan;
    uint32_t date = 0;
    uint32_t time = 0;
    // The stamp is eight date digits, a T (upper or lower case), and eight time digits. For
    // example, 12345678T87654321 splits into 1234, 56 and 78 for the date and 87, 65 and 4321 for
    // the time. The last time field keeps its four lowest digits together.
    if (!s.digits(8, &date)) {
        return false;
    }
    if (*s.p != 'T' && *s.p != 't') {
        return s.missing(ZnMegacoScanner::charName('T'));
    }
    ++s.p;
    if (!s.digits(8, &time)) {
        return false;
    }
    znMegacoTimeStampConstructWithValues(ts, date / 10000, date / 100 % 100, date % 100, time / 1000000,
                                         time / 10000 % 100, time % 10000);
    return true;
}

bool extensionName(Ctl& c, std::string_view* out)
{
    ZnMegacoScanner& s = c.scan;
    const char* b = s.p;
    // Accepts X or x, then '-' or '+', then one or more letters or digits. The view keeps the
    // prefix, so X-abc stays X-abc.
    if (*s.p != 'X' && *s.p != 'x') {
        return s.unexpected();
    }
    ++s.p;
    if (*s.p != '-' && *s.p != '+') {
        return s.unexpected();
    }
    ++s.p;
    if (!znMegacoIs(*s.p, ZN_CC_ALPHA | ZN_CC_DIGIT)) {
        return s.unexpected();
    }
    while (znMegacoIs(*s.p, ZN_CC_ALPHA | ZN_CC_DIGIT)) {
        ++s.p;
    }
    *out = std::string_view(b, static_cast<size_t>(s.p - b));
    return true;
}

bool streamId(Ctl& c, uint32_t* id)
{
    return c.scan.bounded(65535, "Integer out of range", id);
}

bool requestId(Ctl& c, uint32_t* id)
{
    // '*' gives ZN_MEGACO_REQUESTID_ALL; anything else must be an unsigned integer.
    if (c.scan.accept('*')) {
        *id = ZN_MEGACO_REQUESTID_ALL;
        return true;
    }
    return c.scan.integer(id);
}

bool digitMapValue(Ctl& c, ZnMegacoDigitMap* map)
{
    // Optional timers come first, each at most 99 and followed by a comma. They must appear in the
    // order T, S, L, because each letter is checked only once, in turn. Each one marks its bit (1,
    // 2 or 4). Then comes either one digit string or a parenthesised list separated by '|', as in
    // T:4,S:2,(xxx|1x.).
    ZnMegacoScanner& s = c.scan;
    static constexpr char kTimers[3] = {'T', 'S', 'L'};
    for (int i = 0; i < 3; ++i) {
        // kTimers[i] + 32 is the lowercase form of each letter in ASCII.
        if ((*s.p != kTimers[i] && *s.p != kTimers[i] + 32) || s.p[1] != ':') {
            continue;
        }
        s.p += 2;
        uint32_t seconds = 0;
        if (!s.bounded(99, "Bad timer value", &seconds) || !s.punct(',')) {
            return false;
        }
        znMegacoDigitMapMarkTimersGiven(map, 1u << i);
        if (i == 0) {
            znMegacoDigitMapSetStartTimer(map, seconds);
        } else if (i == 1) {
            znMegacoDigitMapSetShortTimer(map, seconds);
        } else {
            znMegacoDigitMapSetLongTimer(map, seconds);
        }
    }
    if (*s.p != '(') {
        return digitString(c, map);
    }
    ++s.p;
    s.skipLwsp();
    for (;;) {
        if (!digitString(c, map)) {
            return false;
        }
        s.skipLwsp();
        if (*s.p != '|') {
            break;
        }
        ++s.p;
        s.skipLwsp();
    }
    if (!s.expect(')')) {
        return false;
    }
    s.skipLwsp();
    return true;
}

bool octetString(Ctl& c, std::string_view* body)
{
    ZnMegacoScanner& s = c.scan;
    // Refused with overflow before reading anything when the scanner depth has already reached
    // znMegacoParseMaxDepth.
    if (s.depth >= znMegacoParseMaxDepth) {
        return s.overflow();
    }
    const char* b = ++s.p;
    // Called with s.p on the '{'. The scan stops at the first '}' that is not part of a "\}" pair,
    // and a NUL before it is an error.
    while (*s.p != '}') {
        if (*s.p == '\0') {
            return s.unexpected();
        }
        s.p += (*s.p == '\\' && s.p[1] == '}') ? 2 : 1;
    }
    *body = std::string_view(b, static_cast<size_t>(s.p - b));
    ++s.p;
    return true;
}

} // namespace znmegacoparse
