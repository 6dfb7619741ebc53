#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSEGRAMMAR_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOPARSEGRAMMAR_H

#include <string_view>

#include "megaco/common/parser/znmegacoparsectl.h"

// The recursive-descent grammar of the H.248 version 1 text encoding with its
// semantic actions. Each rule reads its construct at the scanner's position
// and fills the object it is given in place; false means the parse stopped
// (the scanner holds the exit code and the message).
namespace znmegacoparse {

using Ctl = ZnMegacoParserControl;

// megacoMessage: header, mId callback, body; callbacks fire as constructs end.
bool message(Ctl& c);

// Values.
struct PkgdName {
    std::string_view package; // empty when written without one
    std::string_view item;
};
struct MidText {
    uint8_t kind; // ZnMegacoEntityAddressType
    std::string_view text;
    uint32_t port;
};
bool mid(Ctl& c, MidText* out);
void constructMid(Ctl& c, ZnMegacoEntityAddress* a, const MidText& m);
bool terminationIdText(Ctl& c, std::string_view* out, bool* root);
void constructTerminationId(Ctl& c, ZnMegacoTerminationId* t, std::string_view text, bool root);
bool terminationId(Ctl& c, ZnMegacoTerminationId* t); // constructs t on success only
bool contextId(Ctl& c, ZnMegacoContextId* id);
bool pkgdName(Ctl& c, PkgdName* out);
bool eventParameterName(Ctl& c, PkgdName* out); // NAME with an optional package
// parmValue into storage; constructed on success only.
bool parmValue(Ctl& c, ZnMegacoParameterValue* v);
bool timeStamp(Ctl& c, ZnMegacoTimeStamp* ts);
bool extensionName(Ctl& c, std::string_view* out); // "X-" or "X+" and the name
void extensionText(std::string_view written, char* out); // "X", sign, rest
bool streamId(Ctl& c, uint32_t* id);
// UINT32 or "*" (ZN_MEGACO_REQUESTID_ALL).
bool requestId(Ctl& c, uint32_t* id);
bool digitMapValue(Ctl& c, ZnMegacoDigitMap* map);
// The octet string between the "{" at the scanner's position and its closing
// "}" (both consumed), escapes still in it.
bool octetString(Ctl& c, std::string_view* body);

// Descriptors, filled in place after their keyword. Each target is a
// constructed, empty descriptor owned by its parent and stays constructed
// whatever happens, so the parent's destructor always finds it whole; the
// ones built from a value they read (error code, request id, mux type) are
// constructed again over it once that value is known.
bool errorDescriptor(Ctl& c, ZnMegacoErrorDescriptor* e);
bool mediaDescriptor(Ctl& c, ZnMegacoMediaDescriptor* m);
bool modemDescriptor(Ctl& c, ZnMegacoModemDescriptor* m);
bool muxDescriptor(Ctl& c, ZnMegacoMuxDescriptor* m);
bool eventsDescriptor(Ctl& c, ZnMegacoEventsDescriptor* e);
bool signalsDescriptor(Ctl& c, ZnMegacoSignalsDescriptor* s);
bool digitMapDescriptor(Ctl& c, ZnMegacoDigitMapDescriptor* d);
bool eventBufferDescriptor(Ctl& c, ZnMegacoEventBufferDescriptor* d);
bool auditDescriptor(Ctl& c, uint32_t* mask);
// The audit-mask bit of an auditItem keyword, 0 for another keyword.
uint32_t auditItemBit(ZnMegacoKeyword k);
bool observedEventsDescriptor(Ctl& c, ZnMegacoObservedEventsDescriptor* d);
bool serviceChangeDescriptor(Ctl& c, ZnMegacoServiceChangeDescriptor* d, bool reply);
bool statisticsDescriptor(Ctl& c, ZnMegacoStatisticsDescriptor* d);
bool packagesDescriptor(Ctl& c, ZnMegacoPackagesDescriptor* d);
bool topologyDescriptor(Ctl& c, ZnMegacoTopologyDescriptor* d);

// Local and Remote bodies: cut into session descriptions and parsed.
bool addSdp(Ctl& c, ZnMegacoStreamDescriptor* stream, std::string_view body, bool local);

} // namespace znmegacoparse

#endif
