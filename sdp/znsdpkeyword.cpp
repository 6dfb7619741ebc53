/*
 * Maps SDP keyword codes to their texts, and parsed tokens back to codes. Text-to-code is a linear
 * scan of a per-field candidate array using a case-insensitive, whole-length compare, falling back
 * to that field's "other" code when nothing matches. Code-to-text indexes one table by the code
 * minus 100.
 */
#include "sdp/znsdpkeyword.h"

#include <iterator>

namespace {

// Indexed by code minus 100; entry 0 answers every code without a text.
constexpr const char* keywordTable[] = {
    "",          "IN",        "ATM",         "LOCAL",     "OTHER",       "TN",        "$",
    "-",         "IP4",       "IP6",         "epn",       "NSAP",        "E164",      "GWID",
    "ALIAS",     "RFC2543",   "audio",       "nas",       "video",       "application", "data",
    "image",     "control",   "RTP/AVP",     "atm/avp",   "udp",         "udp t38",   "AAL1/ATMF",
    "AAL1/ITU",  "AAL1/custom", "AAL2/ATMF", "AAL2/ITU",  "AAL2/custom", "AAL5/ATMF", "AAL5/ITU",
    "AAL5/custom", "H323c-",  "clear",       "base64",    "uri",         "prompt",    "d",
    "h",         "m",         "s",           "sendonly",  "recvonly",    "sendrecv",  "VCCI",
    "CID",       "BCG",       "PORT",        "VPI",       "VCI",         "VPCI",
};
// The assertion ties the table size to the code range, so adding a code without its text fails to
// compile.
static_assert(std::size(keywordTable) == 55, "codes 101 to 154 and the empty entry");

struct Candidate {
    const char* text;
    ZnSdpKeywordCode code;
};

template <size_t N>
ZnSdpKeywordCode lookUp(const Candidate (&candidates)[N], const char* text, uint32_t length,
                        ZnSdpKeywordCode other)
{
    // The first matching candidate wins. The comparison ignores ASCII case, so "rtp/avp" and
    // "RTP/AVP" both give znSdpKwRtpAvp.
    for (const Candidate& c : candidates) {
        if (znSdpKeywordCompare(c.text, text, length)) {
            return c.code;
        }
    }
    return other;
}

// Codes are shared across fields: LOCAL here and LOCAL among the protocols give the same code 103,
// and "$" and "-" also serve as address types.
constexpr Candidate netTypes[] = {
    {"IN", znSdpKwIn},   {"LOCAL", znSdpKwLocal}, {"ATM", znSdpKwAtm}, {"OTHER", znSdpKwOther},
    {"TN", znSdpKwTn},   {"$", znSdpKwDollar},    {"-", znSdpKwDash},
};

constexpr Candidate addrTypes[] = {
    {"IP4", znSdpKwIp4},     {"IP6", znSdpKwIp6},         {"EPN", znSdpKwEpn},  {"NSAP", znSdpKwNsap},
    {"E164", znSdpKwE164},   {"GWID", znSdpKwGwid},       {"ALIAS", znSdpKwAlias},
    {"RFC2543", znSdpKwRfc2543}, {"$", znSdpKwDollar},    {"-", znSdpKwDash},
};

constexpr Candidate mediaTypes[] = {
    {"audio", znSdpKwAudio}, {"video", znSdpKwVideo}, {"application", znSdpKwApplication},
    {"data", znSdpKwData},   {"image", znSdpKwImage}, {"control", znSdpKwControl},
};

constexpr Candidate protocols[] = {
    {"RTP/AVP", znSdpKwRtpAvp},         {"LOCAL", znSdpKwLocal},          {"ATM/AVP", znSdpKwAtmAvp},
    {"UDP", znSdpKwUdp},                {"udp t38", znSdpKwUdpT38},       {"AAL1/ATMF", znSdpKwAal1Atmf},
    {"AAL1/ITU", znSdpKwAal1Itu},       {"AAL1/custom", znSdpKwAal1Custom}, {"AAL2/ATMF", znSdpKwAal2Atmf},
    {"AAL2/ITU", znSdpKwAal2Itu},       {"AAL2/custom", znSdpKwAal2Custom}, {"AAL5/ATMF", znSdpKwAal5Atmf},
    {"AAL5/ITU", znSdpKwAal5Itu},       {"AAL5/custom", znSdpKwAal5Custom}, {"H323c", znSdpKwH323c},
};

constexpr Candidate keyMethods[] = {
    {"prompt", znSdpKwPrompt}, {"clear", znSdpKwClear}, {"base64", znSdpKwBase64}, {"uri", znSdpKwUri},
};

} // namespace

namespace {

// SDP keywords are ASCII: folding ASCII letters is all a comparison needs,
// without the C library's per-character locale lookups.
constexpr unsigned char asciiUpper(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

} // namespace

int znSdpKeywordCompare(const char* keyword, const char* text, uint32_t length)
{
    uint32_t i = 0;
    // Stopping at length keeps every read of text within its length characters, so text does not
    // need a NUL.
    for (; keyword[i] != '\0' && i < length; ++i) {
        if (asciiUpper(keyword[i]) != asciiUpper(text[i])) {
            return 0;
        }
    }
    // Both must run out together: keyword "IP4" against text "IP" of length 2 stops at i = 2 with
    // '4' left and gives 0, and so does "IP" against "IP4".
    return keyword[i] == '\0' && i == length ? 1 : 0;
}

ZnSdpKeywordCode znSdpNetTypeFromText(const char* text, uint32_t length)
{
    return lookUp(netTypes, text, length, znSdpKwOtherNetType);
}

ZnSdpKeywordCode znSdpAddrTypeFromText(const char* text, uint32_t length)
{
    return lookUp(addrTypes, text, length, znSdpKwOtherAddrType);
}

ZnSdpKeywordCode znSdpMediaTypeFromText(const char* text, uint32_t length)
{
    return lookUp(mediaTypes, text, length, znSdpKwOtherMediaType);
}

ZnSdpKeywordCode znSdpProtocolFromText(const char* text, uint32_t length)
{
    return lookUp(protocols, text, length, znSdpKwOtherProtocol);
}

ZnSdpKeywordCode znSdpKeyMethodFromText(const char* text, uint32_t length)
{
    return lookUp(keyMethods, text, length, znSdpKwOtherKeyMethod);
}

const char* znSdpKeywordText(ZnSdpKeywordCode code, int* error)
{
    // Codes 101 to 154 index the table directly, 101 giving "IN". Code 0, code 155 and the
    // other-value codes 156-160 all give the empty entry with the flag set.
    if (code >= znSdpKwIn && code <= znSdpKwVpci) {
        *error = 0;
        return keywordTable[code - 100];
    }
    *error = 1;
    return keywordTable[0];
}
