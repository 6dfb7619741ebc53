#ifndef ZN_SDP_ZNSDPKEYWORD_H
#define ZN_SDP_ZNSDPKEYWORD_H

#include <cstdint>

// Every closed-vocabulary token of an SDP description is held as one of these
// codes. 101-154 have a text in the keyword table; 156-160 mean "another
// value", whose text the object keeps beside the code; 0 is "no send mode".
typedef uint32_t ZnSdpKeywordCode;

enum : ZnSdpKeywordCode {
    znSdpKwNone = 0,
    znSdpKwIn = 101,
    znSdpKwAtm = 102,
    znSdpKwLocal = 103,
    znSdpKwOther = 104,
    znSdpKwTn = 105,
    znSdpKwDollar = 106,
    znSdpKwDash = 107,
    znSdpKwIp4 = 108,
    znSdpKwIp6 = 109,
    znSdpKwEpn = 110,
    znSdpKwNsap = 111,
    znSdpKwE164 = 112,
    znSdpKwGwid = 113,
    znSdpKwAlias = 114,
    znSdpKwRfc2543 = 115,
    znSdpKwAudio = 116,
    znSdpKwNas = 117,
    znSdpKwVideo = 118,
    znSdpKwApplication = 119,
    znSdpKwData = 120,
    znSdpKwImage = 121,
    znSdpKwControl = 122,
    znSdpKwRtpAvp = 123,
    znSdpKwAtmAvp = 124,
    znSdpKwUdp = 125,
    znSdpKwUdpT38 = 126,
    znSdpKwAal1Atmf = 127,
    znSdpKwAal1Itu = 128,
    znSdpKwAal1Custom = 129,
    znSdpKwAal2Atmf = 130,
    znSdpKwAal2Itu = 131,
    znSdpKwAal2Custom = 132,
    znSdpKwAal5Atmf = 133,
    znSdpKwAal5Itu = 134,
    znSdpKwAal5Custom = 135,
    znSdpKwH323c = 136,
    znSdpKwClear = 137,
    znSdpKwBase64 = 138,
    znSdpKwUri = 139,
    znSdpKwPrompt = 140,
    znSdpKwDays = 141,
    znSdpKwHours = 142,
    znSdpKwMinutes = 143,
    znSdpKwSeconds = 144,
    znSdpKwSendOnly = 145,
    znSdpKwRecvOnly = 146,
    znSdpKwSendRecv = 147,
    znSdpKwVcci = 148,
    znSdpKwCid = 149,
    znSdpKwBcg = 150,
    znSdpKwPort = 151,
    znSdpKwVpi = 152,
    znSdpKwVci = 153,
    znSdpKwVpci = 154,
    znSdpKwOtherNetType = 156,
    znSdpKwOtherAddrType = 157,
    znSdpKwOtherMediaType = 158,
    znSdpKwOtherProtocol = 159,
    znSdpKwOtherKeyMethod = 160,
};

// 1 when the NUL-terminated keyword and the length characters of text are the
// same letters, ignoring ASCII case, and end together.
int znSdpKeywordCompare(const char* keyword, const char* text, uint32_t length);

ZnSdpKeywordCode znSdpNetTypeFromText(const char* text, uint32_t length);
ZnSdpKeywordCode znSdpAddrTypeFromText(const char* text, uint32_t length);
ZnSdpKeywordCode znSdpMediaTypeFromText(const char* text, uint32_t length);
ZnSdpKeywordCode znSdpProtocolFromText(const char* text, uint32_t length);
ZnSdpKeywordCode znSdpKeyMethodFromText(const char* text, uint32_t length);

// The table text of a code 101-154 (flag 0); "" with flag 1 for any other.
const char* znSdpKeywordText(ZnSdpKeywordCode code, int* error);

#endif
