/*
 * Writes the small values of a text H.248 message into a ZnTextStream: time stamps, entity
 * addresses, termination and context ids, names, package items, parameter values and ServiceChange
 * fields. Each writer checks its value against a character class or a grammar test, and when the
 * check fails it calls znMegacoEncodeFail with znMegacoEncodeNoTextForm instead of writing the
 * value. A 256-entry table built at compile time gives each byte a bit set of classes, so
 * writeOfClass can check and copy a value in one pass into the stream's buffer. List separators
 * come from the form installed as the stream's user data, so that form must be in place before
 * parameter values are written.
 */
#include "megaco/common/parser/znmegacoencodervalues.h"

#include <array>
#include <cstring>

namespace {

constexpr bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isAlnum(char c)
{
    return isAlpha(c) || isDigit(c);
}

constexpr bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool oneOf(char c, const char* set)
{
    // The NUL test is needed because strchr also finds the set's own terminator, so '\0' would
    // otherwise count as a member of every set.
    return c != '\0' && std::strchr(set, c) != nullptr;
}

bool isSafeChar(char c)
{
    return isAlnum(c) || oneOf(c, "+-&!_/'?@^`~*$\\()%|.");
}

// What a quoted string may hold besides SafeChars: RestChars and white space.
bool isQuotable(char c)
{
    return isSafeChar(c) || oneOf(c, ";[]{}:,#<>= \t");
}

// Classes of the characters of the values written here, one bit each, so
// that a value is checked in the pass that copies it.
constexpr uint8_t kAlnumClass = 1;
constexpr uint8_t kNameClass = 2;   // letters, digits, "_"
constexpr uint8_t kPathClass = 4;   // pathNAME characters with those of the "@" domain part
constexpr uint8_t kDomainClass = 8; // letters, digits, "-", "."
constexpr uint8_t kIpClass = 16;    // hex digits, ".", ":"
constexpr uint8_t kHexClass = 32;

constexpr std::array<uint8_t, 256> buildValueClasses()
{
    std::array<uint8_t, 256> t{};
    // Index 0 keeps no class, so a NUL never matches in ofClass. For example, '-' gets kPathClass
    // and kDomainClass, 4|8 = 12, and 'a' gets all six bits, 1|2|4|8|16|32 = 63, which fits the
    // uint8_t cast.
    for (int c = 1; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        uint32_t f = 0;
        if (isAlnum(ch)) {
            f |= kAlnumClass | kNameClass | kPathClass | kDomainClass;
        }
        if (ch == '_') {
            f |= kNameClass;
        }
        if (ch == '/' || ch == '*' || ch == '_' || ch == '$' || ch == '@' || ch == '-' || ch == '.') {
            f |= kPathClass;
        }
        if (ch == '-' || ch == '.') {
            f |= kDomainClass;
        }
        if (isHexDigit(ch)) {
            f |= kIpClass | kHexClass;
        }
        if (ch == '.' || ch == ':') {
            f |= kIpClass;
        }
        t[c] = static_cast<uint8_t>(f);
    }
    return t;
}

constexpr std::array<uint8_t, 256> kValueClasses = buildValueClasses();

bool ofClass(char c, uint8_t cls)
{
    // The cast to unsigned char makes bytes above 127 index entries 128 to 255 instead of a
    // negative position.
    return (kValueClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

template <typename Pred>
bool allOf(const char* text, Pred pred)
{
    // An empty text passes, so a caller that needs at least one character must test for that
    // itself.
    for (; *text != '\0'; ++text) {
        if (!pred(*text)) {
            return false;
        }
    }
    return true;
}

bool allOfClass(const char* text, uint8_t cls)
{
    return allOf(text, [cls](char c) { return ofClass(c, cls); });
}

// NAME: a letter, then letters, digits and underscores.
bool isPlainName(const char* name)
{
    // name[0] is tested first, so an empty name fails here.
    return isAlpha(name[0]) && allOfClass(name + 1, kNameClass);
}

bool isName(const char* name)
{
    if (std::strcmp(name, "*") == 0) {
        return true;
    }
    // For example, "X+ab1" has only "ab1" checked as letters and digits. "X-" alone has name[2] ==
    // '\0', so it falls through to isPlainName, which rejects the '-'.
    if (name[0] == 'X' && (name[1] == '-' || name[1] == '+') && name[2] != '\0') {
        return allOfClass(name + 2, kAlnumClass);
    }
    return isPlainName(name);
}

void writeChecked(ZnTextStream* ts, const char* text, bool valid)
{
    if (!valid) {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    znMegacoPutStr(ts, text);
}

// Writes text when valid holds, it is not empty and every character is of
// the class: checked while it is copied into the stream's buffer, and taken
// back when a character is not. The stream fails otherwise, with nothing of
// the text written.
void writeOfClass(ZnTextStream* ts, const char* text, uint8_t cls, bool valid)
{
    if (!valid || *text == '\0') {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    // Characters are written past ts->cursor, but the cursor moves only on success. On failure the
    // copied bytes stay outside the stream's text.
    char* out = ts->cursor;
    char* const end = ts->end;
    for (; out != end; ++out, ++text) {
        const char c = *text;
        if (c == '\0') {
            ts->cursor = out;
            return;
        }
        if (!ofClass(c, cls)) {
            znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
            return;
        }
        *out = c;
    }
    // The buffer is full: the rest is checked first, then goes through the
    // stream's own call, which grows it.
    if (!allOfClass(text, cls)) {
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    // The copied prefix is committed only after the rest has passed its check.
    // znTextStreamWriteStr then writes the rest from where the copy stopped.
    ts->cursor = out;
    znTextStreamWriteStr(ts, text);
}

} // namespace

void znMegacoEncodeTimeStamp(ZnTextStream* ts, const ZnMegacoTimeStamp* stamp)
{
    // Fields are zero-padded to widths 4, 2 and 2, then 'T', then 2, 2 and 4, giving 17 characters
    // when each value fits its width. For example, a year of 7 is written 0007.
    znTextStreamWriteUintPadded(ts, znMegacoTimeStampGetYear(stamp), 4, '0');
    znTextStreamWriteUintPadded(ts, znMegacoTimeStampGetMonth(stamp), 2, '0');
    znTextStreamWriteUintPadded(ts, znMegacoTimeStampGetDay(stamp), 2, '0');
    znMegacoPutChar(ts, 'T');
    znTextStreamWriteUintPadded(ts, znMegacoTimeStampGetHour(stamp), 2, '0');
    znTextStreamWriteUintPadded(ts, znMegacoTimeStampGetMinute(stamp), 2, '0');
    znTextStreamWriteUintPadded(ts, znMegacoTimeStampGetHundredths(stamp), 4, '0');
}

namespace {

// Four decimal octets of at most 255 without leading zeros, as an address
// parser reads an IPv4 text; checked here without a library call per message.
bool dottedQuad(const char* address)
{
    const char* c = address;
    for (int octets = 1;; ++octets) {
        if (*c < '0' || *c > '9' || (*c == '0' && c[1] >= '0' && c[1] <= '9')) {
            return false;
        }
        uint32_t value = 0;
        for (; *c >= '0' && *c <= '9'; ++c) {
            value = value * 10 + static_cast<uint32_t>(*c - '0');
            if (value > 255) {
                return false;
            }
        }
        if (*c == '\0') {
            return octets == 4;
        }
        // A dot after the fourth octet, or any character other than a dot, ends in failure.
        if (*c != '.' || octets == 4) {
            return false;
        }
        ++c;
    }
}

} // namespace

void znMegacoEncodeEntityAddress(ZnTextStream* ts, const ZnMegacoEntityAddress* mId)
{
    const char* address = znMegacoEntityAddressGetAddress(mId);
    switch (znMegacoEntityAddressGetType(mId)) {
    case ZN_MEGACOENTITYADDRESSTYPE_IP:
        // With this option set, an IP address is written in angle brackets and checked under the
        // domain class instead of the IP class.
        if (znMegacoEncoderGetMidAsName() != 0) {
            znMegacoPutChar(ts, '<');
            writeOfClass(ts, address, kDomainClass, true);
            znMegacoPutChar(ts, '>');
        } else {
            // Without a colon it must be a dotted quad: a bare number that
            // an address parser would take is no IPv4address of the grammar.
            znMegacoPutChar(ts, '[');
            // Any text containing a colon is judged by the hex, '.' and ':' class alone.
            writeOfClass(ts, address, kIpClass, std::strchr(address, ':') != nullptr || dottedQuad(address));
            znMegacoPutChar(ts, ']');
        }
        break;
    case ZN_MEGACOENTITYADDRESSTYPE_DOMAIN:
        znMegacoPutChar(ts, '<');
        // The first character must be a letter or digit, so a domain starting with '-' or '.'
        // fails.
        writeOfClass(ts, address, kDomainClass, isAlnum(address[0]));
        znMegacoPutChar(ts, '>');
        break;
    case ZN_MEGACOENTITYADDRESSTYPE_DEVICE:
        // Device and MTP addresses return early, so only IP and domain addresses can be followed
        // by a port.
        writeOfClass(ts, address, kPathClass, true);
        return;
    case ZN_MEGACOENTITYADDRESSTYPE_MTP:
        znMegacoPutStr(ts, "MTP{");
        writeOfClass(ts, address, kHexClass, true);
        znMegacoPutChar(ts, '}');
        return;
    default:
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
    // A port of 0 writes nothing, while a port of 5000 appends ":5000".
    if (znMegacoEntityAddressGetPort(mId) != 0) {
        znMegacoPutChar(ts, ':');
        znMegacoPutUint(ts, znMegacoEntityAddressGetPort(mId));
    }
}

void znMegacoEncodeTerminationId(ZnTextStream* ts, const ZnMegacoTerminationId* id)
{
    const char* text = znMegacoTerminationIdGetId(id);
    writeOfClass(ts, text, kPathClass, true);
}

void znMegacoEncodeContextId(ZnTextStream* ts, const ZnMegacoContextId* id)
{
    switch (znMegacoContextIdGetType(id)) {
    case ZN_MEGACOCONTEXTID_NORMAL:
        znMegacoPutUint(ts, znMegacoContextIdGetId(id));
        break;
    case ZN_MEGACOCONTEXTID_NULL:
        znMegacoPutChar(ts, '-');
        break;
    case ZN_MEGACOCONTEXTID_CHOOSE:
        znMegacoPutChar(ts, '$');
        break;
    case ZN_MEGACOCONTEXTID_ALL:
        znMegacoPutChar(ts, '*');
        break;
    default:
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        break;
    }
}

void znMegacoEncodeName(ZnTextStream* ts, const char* name)
{
    // A plain NAME, the common case, is checked while it is copied.
    if (isAlpha(name[0]) && !(name[0] == 'X' && (name[1] == '-' || name[1] == '+'))) {
        writeOfClass(ts, name, kNameClass, true);
        return;
    }
    writeChecked(ts, name, isName(name));
}

void znMegacoEncodePackageItem(ZnTextStream* ts, const ZnMegacoPackageItem* item)
{
    const char* package = znMegacoPackageItemGetPackage(item);
    // An empty package writes only the item. Otherwise the result is "package/item", with each
    // part checked as a name.
    if (package[0] != '\0') {
        znMegacoEncodeName(ts, package);
        znMegacoPutChar(ts, '/');
    }
    znMegacoEncodeName(ts, znMegacoPackageItemGetItem(item));
}

void znMegacoEncodeQuotedText(ZnTextStream* ts, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        // A double quote inside would end the string, so it becomes a single quote. Any other
        // non-quotable character, NUL included, fails the stream after the characters before it
        // have been written.
        if (text[i] == '"') {
            znMegacoPutChar(ts, '\'');
        } else if (isQuotable(text[i])) {
            znMegacoPutChar(ts, text[i]);
        } else {
            znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
            return;
        }
    }
}

void znMegacoEncodeValue(ZnTextStream* ts, const char* value)
{
    const size_t length = std::strlen(value);
    // For example, abc is written bare, a b contains a space and is written in double quotes, and
    // an empty value is written as two double quotes.
    if (length > 0 && allOf(value, isSafeChar)) {
        znTextStreamWrite(ts, value, static_cast<uint32_t>(length));
        return;
    }
    znMegacoPutChar(ts, '"');
    // A value already wrapped in quotes has them stripped, so they are not turned into single
    // quotes. A lone double quote (length 1) takes the else branch and is written as a single
    // quote inside quotes.
    if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
        znMegacoEncodeQuotedText(ts, value + 1, length - 2);
    } else {
        znMegacoEncodeQuotedText(ts, value, length);
    }
    znMegacoPutChar(ts, '"');
}

void znMegacoEncodeParameterValue(ZnTextStream* ts, const ZnMegacoParameterValue* value)
{
    const ZnRelation relation = znMegacoParameterValueGetType(value);
    switch (relation) {
    case ZN_RELATION_EQUAL:
    case ZN_RELATION_LESS:
    case ZN_RELATION_GREATER:
    case ZN_RELATION_UNEQUAL:
        // The character is indexed from "=<>#" by the relation's value, so EQUAL, LESS, GREATER
        // and UNEQUAL must have the enum values 0 to 3 in that order.
        znMegacoPutChar(ts, "=<>#"[relation]);
        znMegacoEncodeValue(ts, znMegacoParameterValueGetValue(value));
        return;
    case ZN_RELATION_AND:
    case ZN_RELATION_OR: {
        const uint32_t size = znMegacoParameterValueGetListSize(value);
        // An empty AND or OR list fails the stream instead of writing empty brackets.
        if (size == 0) {
            znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
            return;
        }
        znMegacoPutStr(ts, relation == ZN_RELATION_AND ? "=[" : "={");
        for (uint32_t i = 0; i < size; ++i) {
            if (i > 0) {
                // The separator comes from the form installed on the stream.
                znMegacoWriteSep(ts, ZN_MEGACOSEP_LIST);
            }
            znMegacoEncodeValue(ts, znMegacoParameterValueGetListValue(value, i));
        }
        znMegacoPutChar(ts, relation == ZN_RELATION_AND ? ']' : '}');
        return;
    }
    case ZN_RELATION_RANGE:
        znMegacoPutStr(ts, "=[");
        znMegacoEncodeValue(ts, znMegacoParameterValueGetRangeMin(value));
        znMegacoPutChar(ts, ':');
        znMegacoEncodeValue(ts, znMegacoParameterValueGetRangeMax(value));
        znMegacoPutChar(ts, ']');
        return;
    default:
        znMegacoEncodeFail(ts, znMegacoEncodeNoTextForm);
        return;
    }
}

namespace {

// Bundles what the callback needs, because the lambda passed to the list walk captures nothing and
// receives only one data pointer.
struct ParameterWriter {
    ZnTextStream* ts;
    ZnMegacoParts* parts;
};

} // namespace

void znMegacoEncodeParameters(ZnTextStream* ts, const ZnMegacoParameterList* list, ZnMegacoParts* parts)
{
    ParameterWriter writer{ts, parts};
    znMegacoParameterListForEach(
        list,
        [](const ZnMegacoPackageItem* name, ZnMegacoParameterValue* value, void* data) {
            auto* w = static_cast<ParameterWriter*>(data);
            // parts writes its opening before the first parameter and its separator before each
            // later one.
            w->parts->next();
            znMegacoEncodePackageItem(w->ts, name);
            znMegacoEncodeParameterValue(w->ts, value);
            return 1;
        },
        &writer);
}

void znMegacoEncodeServiceChangeAddress(ZnTextStream* ts, const char* address)
{
    // An empty address passes allOf and writes nothing.
    writeChecked(ts, address, allOf(address, [](char c) { return isAlnum(c) || oneOf(c, ".-:[]<>/_*$@"); }));
}

void znMegacoEncodeProfileName(ZnTextStream* ts, const char* name)
{
    // Only a plain NAME is accepted, with no wildcard and no extension prefix.
    writeChecked(ts, name, isPlainName(name));
}
