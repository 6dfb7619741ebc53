#ifndef ZN_SDP_ZNSDPMEDIA_H
#define ZN_SDP_ZNSDPMEDIA_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"
#include "sdp/znsdpkeyword.h"
#include "sdp/znsdpobjs.h"

struct ZnSdpMsg;

// The text list of a media description: its formats and the texts of its ATM
// virtual-connection id parts.
ZN_SDP_LIST_DECLARE(ZnString, ZnString, ZnStringOps)

// Port values besides a number of 0 or more.
enum : int32_t {
    znSdpPortAny = -1,     // "$"
    znSdpPortNone = -2,    // the network-access-server form without a port
    znSdpPortNotGiven = -3, // "-"
    znSdpPortVcId = -4,    // the virtual-connection id parts stand for the port
};

constexpr uint32_t znSdpMaxVcIds = 4;

// One m= block: the media line and its own lines. The owner is the message
// whose media list holds it (null for a description built on its own).
struct ZnSdpMediaDescr {
    ZnSdpKeywordCode mediaType;
    ZnString otherMediaType;
    ZnString nasText;
    int32_t port;
    uint32_t numOfPorts;
    ZnSdpKeywordCode protocol;
    ZnString otherProtocol;
    _ZnListZnString formats;
    ZnSdpKeywordCode vcIdTypes[znSdpMaxVcIds];
    _ZnListZnString vcIdValues;
    ZnSdpCommonFields common;
    ZnSdpMsg* owner;
    ZnAlloc* allocator;
};

ZnSdpMediaDescr* znSdpMediaDescrConstructA(ZnSdpMediaDescr* m, ZnSdpKeywordCode mediaType, int32_t port,
                                           ZnSdpKeywordCode protocol, ZnAlloc* alloc);
ZnSdpMediaDescr* znSdpMediaDescrConstructCopyA(ZnSdpMediaDescr* m, const ZnSdpMediaDescr* source, ZnAlloc* alloc);
ZnSdpMediaDescr* znSdpMediaDescrConstructCopy(ZnSdpMediaDescr* m, const ZnSdpMediaDescr* source);
ZnSdpMediaDescr* znSdpMediaDescrCopy(ZnSdpMediaDescr* m, const ZnSdpMediaDescr* source);
void znSdpMediaDescrDestruct(ZnSdpMediaDescr* m);
// Every field but the owner and the allocator.
int znSdpMediaDescrEqual(const ZnSdpMediaDescr* a, const ZnSdpMediaDescr* b);

void znSdpMediaDescrSetOtherMediaType(ZnSdpMediaDescr* m, const char* text);
void znSdpMediaDescrSetOtherMediaTypeN(ZnSdpMediaDescr* m, const char* text, uint32_t n);
const char* znSdpMediaDescrGetOtherMediaType(const ZnSdpMediaDescr* m);
void znSdpMediaDescrSetOtherProtocol(ZnSdpMediaDescr* m, const char* text);
void znSdpMediaDescrSetOtherProtocolN(ZnSdpMediaDescr* m, const char* text, uint32_t n);
const char* znSdpMediaDescrGetOtherProtocol(const ZnSdpMediaDescr* m);
void znSdpMediaDescrSetNasText(ZnSdpMediaDescr* m, const char* text);
void znSdpMediaDescrSetNasTextN(ZnSdpMediaDescr* m, const char* text, uint32_t n);

uint32_t znSdpMediaDescrGetNumOfFormats(const ZnSdpMediaDescr* m);
const char* znSdpMediaDescrGetFormat(ZnSdpMediaDescr* m, uint32_t i);
ZnString* znSdpMediaDescrAddFormat(ZnSdpMediaDescr* m, const char* text);
ZnString* znSdpMediaDescrAddFormatN(ZnSdpMediaDescr* m, const char* text, uint32_t n);
void znSdpMediaDescrRemoveFormat(ZnSdpMediaDescr* m, uint32_t i);
void znSdpMediaDescrClearFormats(ZnSdpMediaDescr* m);
uint32_t znSdpMediaDescrGetNumOfPayloads(const ZnSdpMediaDescr* m);
int32_t znSdpMediaDescrGetPayload(ZnSdpMediaDescr* m, uint32_t i);
// 80000 stands for the fax format "t38".
ZnString* znSdpMediaDescrAddPayloadNumber(ZnSdpMediaDescr* m, int32_t payload);

uint32_t znSdpMediaDescrGetNumOfAttr(const ZnSdpMediaDescr* m);
ZnSdpAttribute* znSdpMediaDescrGetAttribute(ZnSdpMediaDescr* m, uint32_t i);
ZnSdpAttribute* znSdpMediaDescrAddAttribute(ZnSdpMediaDescr* m, const char* name, uint32_t nameLength,
                                            const char* value, uint32_t valueLength);
void znSdpMediaDescrRemoveAttribute(ZnSdpMediaDescr* m, uint32_t i);
void znSdpMediaDescrClearAttributes(ZnSdpMediaDescr* m);
uint32_t znSdpMediaDescrGetNumOfRtpMaps(const ZnSdpMediaDescr* m);
ZnSdpRtpMap* znSdpMediaDescrGetRtpMap(ZnSdpMediaDescr* m, uint32_t i);
ZnSdpRtpMap* znSdpMediaDescrAddRtpMap(ZnSdpMediaDescr* m, uint32_t payload, const char* encodingName,
                                      uint32_t clockRate);
void znSdpMediaDescrRemoveRtpMap(ZnSdpMediaDescr* m, uint32_t i);
void znSdpMediaDescrClearRtpMaps(ZnSdpMediaDescr* m);

// A fifth part is refused: the count stays at four.
uint32_t znSdpMediaDescrAddVcId(ZnSdpMediaDescr* m, ZnSdpKeywordCode kind, const char* text, uint32_t n);
uint32_t znSdpMediaDescrGetNumOfVcIds(const ZnSdpMediaDescr* m);
ZnSdpKeywordCode znSdpMediaDescrGetVcIdType(const ZnSdpMediaDescr* m, uint32_t i);
const char* znSdpMediaDescrGetVcIdValue(ZnSdpMediaDescr* m, uint32_t i);
void znSdpMediaDescrClearVcIds(ZnSdpMediaDescr* m);

// The description's own connection or key, else the owner message's.
ZnSdpKeywordCode znSdpMediaDescrGetConnectionNetType(const ZnSdpMediaDescr* m);
ZnSdpKeywordCode znSdpMediaDescrGetConnectionAddrType(const ZnSdpMediaDescr* m);
const char* znSdpMediaDescrGetConnectionAddress(const ZnSdpMediaDescr* m);
ZnSdpKeywordCode znSdpMediaDescrGetKeyMethod(const ZnSdpMediaDescr* m);
const char* znSdpMediaDescrGetKeyData(const ZnSdpMediaDescr* m);

struct ZnSdpMediaDescrOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnSdpMediaDescr* slot, const ZnSdpMediaDescr* source, ZnAlloc* alloc)
    {
        return znSdpMediaDescrConstructCopyA(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnSdpMediaDescr* m) { znSdpMediaDescrDestruct(m); }
    static int equal(const ZnSdpMediaDescr* a, const ZnSdpMediaDescr* b) { return znSdpMediaDescrEqual(a, b); }
};
ZN_SDP_LIST_DECLARE(ZnSdpMediaDescr, ZnSdpMediaDescr, ZnSdpMediaDescrOps)

#endif
