/*
 * Declares ZnSdpMsg, one SDP session description, with its construct, copy, move, destruct and
 * equality functions and the per-line accessors, plus ZnSdpMsgList, a list of messages built on
 * the generic SDP list through ZnSdpMsgOps. Every function takes the record or list as its first
 * argument; a record must be constructed before any other call and destructed once when done.
 */
#ifndef ZN_SDP_ZNSDPMSG_H
#define ZN_SDP_ZNSDPMSG_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"
#include "sdp/znsdpkeyword.h"
#include "sdp/znsdpmedia.h"
#include "sdp/znsdpobjs.h"

// Size of the version buffer: up to 7 characters plus the terminator.
constexpr uint32_t znSdpVersionSize = 8;

// One SDP session description (one v= block). Everything it holds comes from
// its allocator; the record itself is the caller's memory.
struct ZnSdpMsg {
    // Terminated text, "0" after construction.
    char version[znSdpVersionSize];
    // Allocator for the origin, the strings, the common block's objects and all lists; a copy
    // keeps its own.
    ZnAlloc* allocator;
    // Null while the message has no origin line.
    ZnSdpOrigin* origin;
    ZnString sessionName;
    ZnString uri;
    _ZnListZnSdpEmail emails;
    _ZnListZnSdpPhone phones;
    // Connection, bandwidth, key, information, send mode, attributes and rtpmaps.
    ZnSdpCommonFields common;
    _ZnListZnSdpSessionTime sessionTimes;
    _ZnListZnSdpTimeZoneAdjust zoneAdjustments;
    // Each entry's owner points back at this message.
    _ZnListZnSdpMediaDescr mediaDescriptions;
    // Zeroed on construction, left at zero by copy, carried over by move.
    uint32_t parsePosition;
    uint32_t parseLength;
};

// Constructors return null when memory runs out, leaving nothing behind.
ZnSdpMsg* znSdpMsgConstructA(ZnSdpMsg* msg, ZnAlloc* alloc);
// Same as znSdpMsgConstructA with znDefaultAlloc.
ZnSdpMsg* znSdpMsgConstruct(ZnSdpMsg* msg);
ZnSdpMsg* znSdpMsgConstructCopyA(ZnSdpMsg* msg, const ZnSdpMsg* source, ZnAlloc* alloc);
ZnSdpMsg* znSdpMsgConstructCopy(ZnSdpMsg* msg, const ZnSdpMsg* source);
// Destroys msg and rebuilds it as a copy of source on msg's allocator; copying a record onto
// itself does nothing.
ZnSdpMsg* znSdpMsgCopy(ZnSdpMsg* msg, const ZnSdpMsg* source);
// Everything source holds passes to msg (raw memory) without a copy or an
// allocation; source is left raw (nothing to destruct).
void znSdpMsgConstructMove(ZnSdpMsg* msg, ZnSdpMsg* source);
// Frees everything the record owns; the record memory itself stays the caller's.
void znSdpMsgDestruct(ZnSdpMsg* msg);
// Field values compared, media descriptions included.
int znSdpMsgEqual(const ZnSdpMsg* a, const ZnSdpMsg* b);

// Keeps at most 7 characters of text, stopping early at a NUL.
void znSdpMsgSetVersion(ZnSdpMsg* msg, const char* text, uint32_t n);
// Replaces any earlier origin; on failure the message has none and null is returned.
ZnSdpOrigin* znSdpMsgSetOrigin(ZnSdpMsg* msg, const char* userName, uint32_t userNameLength, const char* sessionId,
                               uint32_t sessionIdLength, const char* version, uint32_t versionLength,
                               ZnSdpKeywordCode netType, ZnSdpKeywordCode addrType, const char* address,
                               uint32_t addressLength);
ZnSdpOrigin* znSdpMsgSetDefaultOrigin(ZnSdpMsg* msg, const char* address);
ZnString* znSdpMsgSetSessionName(ZnSdpMsg* msg, const char* text, uint32_t n);
ZnString* znSdpMsgSetUri(ZnSdpMsg* msg, const char* text, uint32_t n);

// Null while no connection is set; the three getters below then return 0 or an empty string.
ZnSdpConnection* znSdpMsgGetConnection(ZnSdpMsg* msg);
ZnSdpConnection* znSdpMsgSetConnection(ZnSdpMsg* msg, ZnSdpKeywordCode netType, ZnSdpKeywordCode addrType,
                                       const char* address);
ZnSdpKeywordCode znSdpMsgGetConnectionNetType(const ZnSdpMsg* msg);
ZnSdpKeywordCode znSdpMsgGetConnectionAddrType(const ZnSdpMsg* msg);
const char* znSdpMsgGetConnectionAddress(const ZnSdpMsg* msg);
ZnSdpBandwidth* znSdpMsgSetBandwidth(ZnSdpMsg* msg, const char* modifier, uint32_t value);
// Null while no key is set; the two getters below then return 0 or an empty string.
ZnSdpKey* znSdpMsgGetKey(ZnSdpMsg* msg);
ZnSdpKey* znSdpMsgSetKey(ZnSdpMsg* msg, ZnSdpKeywordCode method, const char* data);
ZnSdpKeywordCode znSdpMsgGetKeyMethod(const ZnSdpMsg* msg);
const char* znSdpMsgGetKeyData(const ZnSdpMsg* msg);

uint32_t znSdpMsgGetNumOfEmail(const ZnSdpMsg* msg);
ZnSdpEmail* znSdpMsgGetEmail(ZnSdpMsg* msg, uint32_t i);
ZnSdpEmail* znSdpMsgAddEmail(ZnSdpMsg* msg, const char* address, uint32_t addressLength, const char* text,
                             uint32_t textLength);
void znSdpMsgRemoveEmail(ZnSdpMsg* msg, uint32_t i);
void znSdpMsgClearEmail(ZnSdpMsg* msg);

uint32_t znSdpMsgGetNumOfPhones(const ZnSdpMsg* msg);
ZnSdpPhone* znSdpMsgGetPhone(ZnSdpMsg* msg, uint32_t i);
ZnSdpPhone* znSdpMsgAddPhone(ZnSdpMsg* msg, const char* number, uint32_t numberLength, const char* text,
                             uint32_t textLength);
void znSdpMsgRemovePhone(ZnSdpMsg* msg, uint32_t i);
void znSdpMsgClearPhones(ZnSdpMsg* msg);

uint32_t znSdpMsgGetNumOfSessionTimes(const ZnSdpMsg* msg);
ZnSdpSessionTime* znSdpMsgGetSessionTime(ZnSdpMsg* msg, uint32_t i);
ZnSdpSessionTime* znSdpMsgAddSessionTime(ZnSdpMsg* msg, uint32_t start, uint32_t stop);
void znSdpMsgRemoveSessionTime(ZnSdpMsg* msg, uint32_t i);
void znSdpMsgClearSessionTimes(ZnSdpMsg* msg);

uint32_t znSdpMsgGetNumOfZoneAdjustments(const ZnSdpMsg* msg);
ZnSdpTimeZoneAdjust* znSdpMsgGetZoneAdjustment(ZnSdpMsg* msg, uint32_t i);
ZnSdpTimeZoneAdjust* znSdpMsgAddZoneAdjustment(ZnSdpMsg* msg, uint32_t time, int32_t offset,
                                               ZnSdpKeywordCode offsetUnit);
void znSdpMsgRemoveZoneAdjustment(ZnSdpMsg* msg, uint32_t i);
void znSdpMsgClearZoneAdjustments(ZnSdpMsg* msg);

uint32_t znSdpMsgGetNumOfAttr(const ZnSdpMsg* msg);
ZnSdpAttribute* znSdpMsgGetAttribute(ZnSdpMsg* msg, uint32_t i);
// name and value are terminated texts, measured with znSdpTextLength.
ZnSdpAttribute* znSdpMsgAddAttribute(ZnSdpMsg* msg, const char* name, const char* value);
void znSdpMsgRemoveAttribute(ZnSdpMsg* msg, uint32_t i);
void znSdpMsgClearAttributes(ZnSdpMsg* msg);

uint32_t znSdpMsgGetNumOfRtpMaps(const ZnSdpMsg* msg);
ZnSdpRtpMap* znSdpMsgGetRtpMap(ZnSdpMsg* msg, uint32_t i);
ZnSdpRtpMap* znSdpMsgAddRtpMap(ZnSdpMsg* msg, uint32_t payload, const char* encodingName, uint32_t clockRate);
void znSdpMsgRemoveRtpMap(ZnSdpMsg* msg, uint32_t i);
void znSdpMsgClearRtpMaps(ZnSdpMsg* msg);

uint32_t znSdpMsgGetNumOfMediaDescr(const ZnSdpMsg* msg);
ZnSdpMediaDescr* znSdpMsgGetMediaDescr(ZnSdpMsg* msg, uint32_t i);
ZnSdpMediaDescr* znSdpMsgAddMediaDescr(ZnSdpMsg* msg, ZnSdpKeywordCode mediaType, int32_t port,
                                       ZnSdpKeywordCode protocol);
// Adds a media description with znSdpPortVcId as its port.
ZnSdpMediaDescr* znSdpMsgAddAtmMediaDescr(ZnSdpMsg* msg, ZnSdpKeywordCode mediaType, ZnSdpKeywordCode protocol);
ZnSdpMediaDescr* znSdpMsgAddMediaDescrCopy(ZnSdpMsg* msg, const ZnSdpMediaDescr* media);
void znSdpMsgRemoveMediaDescr(ZnSdpMsg* msg, uint32_t i);
void znSdpMsgClearMediaDescr(ZnSdpMsg* msg);

// The SDP messages of an H.248 Local or Remote descriptor, one per v= block.
struct ZnSdpMsgOps {
    static constexpr bool plain = false;
    // Turns the null from znSdpMsgConstructCopyA into false.
    static bool copyConstruct(ZnSdpMsg* slot, const ZnSdpMsg* source, ZnAlloc* alloc)
    {
        return znSdpMsgConstructCopyA(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnSdpMsg* msg) { znSdpMsgDestruct(msg); }
    static int equal(const ZnSdpMsg* a, const ZnSdpMsg* b) { return znSdpMsgEqual(a, b); }
};
ZN_SDP_LIST_DECLARE(ZnSdpMsg, ZnSdpMsg, ZnSdpMsgOps)
using ZnSdpMsgList = _ZnListZnSdpMsg;

ZnSdpMsgList* znSdpMsgListConstructA(ZnSdpMsgList* l, ZnAlloc* alloc);
ZnSdpMsgList* znSdpMsgListConstructCopyA(ZnSdpMsgList* l, const ZnSdpMsgList* source, ZnAlloc* alloc);
void znSdpMsgListDestruct(ZnSdpMsgList* l);
ZnSdpMsgList* znSdpMsgListCopy(ZnSdpMsgList* l, const ZnSdpMsgList* source);
int znSdpMsgListEqual(const ZnSdpMsgList* a, const ZnSdpMsgList* b);
uint32_t znSdpMsgListGetSize(const ZnSdpMsgList* l);
// Appends an empty message on the list's allocator; null when memory runs out.
ZnSdpMsg* znSdpMsgListAddNewElement(ZnSdpMsgList* l);
// Appends a message built from msg; msg stays with the caller.
_ZnListZnSdpMsgNode* znSdpMsgListAddElement(ZnSdpMsgList* l, const ZnSdpMsg* msg);
// Appends msg by move (a copy when it lives on another allocator) and leaves
// msg raw. When memory runs out: the end node, and msg stays the caller's.
_ZnListZnSdpMsgNode* znSdpMsgListAddElementMove(ZnSdpMsgList* l, ZnSdpMsg* msg);
void znSdpMsgListRemoveElement(ZnSdpMsgList* l, uint32_t i);
void znSdpMsgListClear(ZnSdpMsgList* l);
// No bound check: the caller keeps i below the size.
ZnSdpMsg* znSdpMsgListGetElement(ZnSdpMsgList* l, uint32_t i);

#endif
