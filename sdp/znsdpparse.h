#ifndef ZN_SDP_ZNSDPPARSE_H
#define ZN_SDP_ZNSDPPARSE_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "sdp/znlexkit.h"
#include "sdp/znsdpmsg.h"

// Parse statuses: how the description ended, or 0 for an error.
enum : int32_t {
    znSdpParseFailed = 0,
    znSdpParseEndOfText = 1,
    znSdpParseEmptyLine = 2,
    znSdpParseDotLine = 3,
    znSdpParseBrace = 4,
    znSdpParseRunning = 5,
};

// What a failed parse reports: the diagnostic, the line and column where the
// parse stopped, and the text that went to the default log under "ERROR".
struct ZnSdpParseError {
    char message[znLexDiagnosticSize];
    uint32_t line;
    uint32_t column;
    char logText[2 * znLexDiagnosticSize];
};

// Parses one NUL-terminated SDP description into the caller's message storage.
// The consumed length counts the characters read, the end marker included;
// the status is one of the codes above. On status 0 the message is destructed
// and NULL returned; otherwise the caller owns the message.
ZnSdpMsg* znSdpMsgConstructParseA(ZnSdpMsg* msg, const char* text, uint32_t* consumed, int32_t* status,
                                  ZnAlloc* alloc);
ZnSdpMsg* znSdpMsgConstructParse(ZnSdpMsg* msg, const char* text, uint32_t* consumed, int32_t* status);

// The same, handing the error report to the caller (error may be null) and
// logging nothing.
ZnSdpMsg* znSdpMsgConstructParseReportA(ZnSdpMsg* msg, const char* text, uint32_t* consumed, int32_t* status,
                                        ZnAlloc* alloc, ZnSdpParseError* error);

#endif
