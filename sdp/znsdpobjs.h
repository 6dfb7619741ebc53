/*
 * Declares the value objects for the lines of an SDP message, such as origin, connection,
 * bandwidth, key, times, time-zone entries, attributes and rtpmaps, each with allocator-aware
 * construct, copy, destruct and equality functions. Lists of these objects come from
 * ZN_SDP_LIST_DECLARE, which reaches each element type's Ops struct to copy-construct, destruct
 * and compare elements. Objects nest through those lists: a session time holds repeat intervals,
 * and each repeat interval holds typed-time offsets, so a deep copy or destruct walks down through
 * the hooks. ZnSdpCommonFields gathers the lines that a message and its media descriptions share,
 * over the holder's allocator. The list helpers add a node at the back whose element the caller
 * builds at once, or take it back when that build fails.
 */
#ifndef ZN_SDP_ZNSDPOBJS_H
#define ZN_SDP_ZNSDPOBJS_H

#include <cstdint>
#include <cstring>

#include "core/memory/znalloc.h"
#include "core/util/znlist.h"
#include "core/util/znstring.h"
#include "sdp/znsdpkeyword.h"

// The small objects an SDP message and its media descriptions are made of.
// Texts are ZnStrings over the holder's allocator; a code 156-160 means the
// object keeps the value's text in the string beside the code. Constructors
// return null when memory runs out, having released what they had built.

const char* znSdpStringGetText(const ZnString* s);
// The string is returned so a caller can test the assignment's result in the same way as the other
// setters that return ZnString*.
ZnString* znSdpStringSetText(ZnString* s, const char* text);

// The length of a C string as the N forms take it.
inline uint32_t znSdpTextLength(const char* text)
{
    // strlen gives a size_t, and the cast narrows it to the 32-bit length that every N form in
    // this header takes.
    return static_cast<uint32_t>(std::strlen(text));
}

// A keyword field that also takes a value outside the keyword table:
// znSdp<Type>SetOther<Name> and ...SetOther<Name>N switch the code to the
// "other" code and keep the text, znSdp<Type>GetOther<Name> gives the text.
#define ZN_SDP_OTHER_KEYWORD(Type, Name, codeField, textField, otherCode)                                             \
    void znSdp##Type##SetOther##Name(ZnSdp##Type* x, const char* text)                                                \
    {                                                                                                                 \
        znSdp##Type##SetOther##Name##N(x, text, znSdpTextLength(text));                                               \
    }                                                                                                                 \
                                                                                                                      \
    void znSdp##Type##SetOther##Name##N(ZnSdp##Type* x, const char* text, uint32_t n)                                 \
    {                                                                                                                 \
        x->codeField = otherCode;                                                                                     \
        znStringAssignN(&x->textField, text, n);                                                                      \
    }                                                                                                                 \
                                                                                                                      \
    const char* znSdp##Type##GetOther##Name(const ZnSdp##Type* x)                                                     \
    {                                                                                                                 \
        return x->textField;                                                                                          \
    }

// o=
struct ZnSdpOrigin {
    // Each text field is its own ZnString, so every one is assigned, copied and compared on its
    // own.
    ZnString userName;
    ZnString sessionId;
    ZnString version;
    // A keyword code for the network type; when it is the "other" code, the actual text is kept in
    // netTypeText just below.
    ZnSdpKeywordCode netType;
    // Only meaningful when netType holds the "other" code, and set together with it by
    // SetOtherNetType.
    ZnString netTypeText;
    // The address-type code, paired with addrTypeText in the same way that netType is paired with
    // netTypeText.
    ZnSdpKeywordCode addrType;
    ZnString addrTypeText;
    ZnString address;
};

// Each text comes as a pointer plus length, so it need not end in NUL. The two types come only as
// codes, and a value outside the keyword table is set afterwards through the SetOther forms.
ZnSdpOrigin* znSdpOriginConstructA(ZnSdpOrigin* o, const char* userName, uint32_t userNameLength,
                                   const char* sessionId, uint32_t sessionIdLength, const char* version,
                                   uint32_t versionLength, ZnSdpKeywordCode netType, ZnSdpKeywordCode addrType,
                                   const char* address, uint32_t addressLength, ZnAlloc* alloc);
// Builds o as a deep copy of source over alloc; as with the other constructors, it returns null
// when memory runs out.
ZnSdpOrigin* znSdpOriginConstructCopyA(ZnSdpOrigin* o, const ZnSdpOrigin* source, ZnAlloc* alloc);
ZnSdpOrigin* znSdpOriginConstructCopy(ZnSdpOrigin* o, const ZnSdpOrigin* source);
void znSdpOriginDestruct(ZnSdpOrigin* o);
// Unlike most Copy forms in this header, the origin's Copy takes an allocator argument.
ZnSdpOrigin* znSdpOriginCopy(ZnSdpOrigin* o, const ZnSdpOrigin* source, ZnAlloc* alloc);
int znSdpOriginEqual(const ZnSdpOrigin* a, const ZnSdpOrigin* b);
// These six match the forms that ZN_SDP_OTHER_KEYWORD defines: the setters switch the code to the
// "other" code and store the text. GetOther returns the stored text whatever the code currently
// holds.
void znSdpOriginSetOtherNetType(ZnSdpOrigin* o, const char* text);
void znSdpOriginSetOtherNetTypeN(ZnSdpOrigin* o, const char* text, uint32_t n);
const char* znSdpOriginGetOtherNetType(const ZnSdpOrigin* o);
void znSdpOriginSetOtherAddrType(ZnSdpOrigin* o, const char* text);
void znSdpOriginSetOtherAddrTypeN(ZnSdpOrigin* o, const char* text, uint32_t n);
const char* znSdpOriginGetOtherAddrType(const ZnSdpOrigin* o);

// c=
struct ZnSdpConnection {
    ZnSdpKeywordCode netType;
    ZnString netTypeText;
    ZnSdpKeywordCode addrType;
    ZnString addrTypeText;
    ZnString address;
    // Signed, unlike the other counts here, and set on its own through znSdpConnectionSetTtl
    // rather than in the constructor.
    int32_t ttl;
    // The constructor takes no count, so this field is left to whatever it fills in.
    uint32_t numOfAddresses;
};

// The network and address types come as codes, and the address comes as a pointer with length n.
ZnSdpConnection* znSdpConnectionConstructA(ZnSdpConnection* c, ZnSdpKeywordCode netType,
                                           ZnSdpKeywordCode addrType, const char* address, uint32_t n,
                                           ZnAlloc* alloc);
ZnSdpConnection* znSdpConnectionConstructCopyA(ZnSdpConnection* c, const ZnSdpConnection* source, ZnAlloc* alloc);
ZnSdpConnection* znSdpConnectionConstructCopy(ZnSdpConnection* c, const ZnSdpConnection* source);
void znSdpConnectionDestruct(ZnSdpConnection* c);
ZnSdpConnection* znSdpConnectionCopy(ZnSdpConnection* c, const ZnSdpConnection* source);
int znSdpConnectionEqual(const ZnSdpConnection* a, const ZnSdpConnection* b);
void znSdpConnectionSetTtl(ZnSdpConnection* c, int32_t ttl);
// A type outside the keyword table goes through these forms, which set netType or addrType to the
// "other" code and keep the text.
void znSdpConnectionSetOtherNetType(ZnSdpConnection* c, const char* text);
void znSdpConnectionSetOtherNetTypeN(ZnSdpConnection* c, const char* text, uint32_t n);
const char* znSdpConnectionGetOtherNetType(const ZnSdpConnection* c);
void znSdpConnectionSetOtherAddrType(ZnSdpConnection* c, const char* text);
void znSdpConnectionSetOtherAddrTypeN(ZnSdpConnection* c, const char* text, uint32_t n);
const char* znSdpConnectionGetOtherAddrType(const ZnSdpConnection* c);

// b=
struct ZnSdpBandwidth {
    // The modifier is kept as plain text with no keyword code, so any token can be stored.
    ZnString modifier;
    uint32_t value;
};

ZnSdpBandwidth* znSdpBandwidthConstructA(ZnSdpBandwidth* b, const char* modifier, uint32_t n, uint32_t value,
                                         ZnAlloc* alloc);
ZnSdpBandwidth* znSdpBandwidthConstructCopyA(ZnSdpBandwidth* b, const ZnSdpBandwidth* source, ZnAlloc* alloc);
ZnSdpBandwidth* znSdpBandwidthConstructCopy(ZnSdpBandwidth* b, const ZnSdpBandwidth* source);
void znSdpBandwidthDestruct(ZnSdpBandwidth* b);
ZnSdpBandwidth* znSdpBandwidthCopy(ZnSdpBandwidth* b, const ZnSdpBandwidth* source);
int znSdpBandwidthEqual(const ZnSdpBandwidth* a, const ZnSdpBandwidth* b);

// k=
struct ZnSdpKey {
    // When this holds the "other" code, methodText carries the method's text and data carries the
    // key itself.
    ZnSdpKeywordCode method;
    ZnString methodText;
    ZnString data;
};

// The method comes only as a code; an unlisted method is set afterwards with
// znSdpKeySetOtherMethod.
ZnSdpKey* znSdpKeyConstructA(ZnSdpKey* k, ZnSdpKeywordCode method, const char* data, uint32_t n, ZnAlloc* alloc);
ZnSdpKey* znSdpKeyConstructCopyA(ZnSdpKey* k, const ZnSdpKey* source, ZnAlloc* alloc);
ZnSdpKey* znSdpKeyConstructCopy(ZnSdpKey* k, const ZnSdpKey* source);
void znSdpKeyDestruct(ZnSdpKey* k);
ZnSdpKey* znSdpKeyCopy(ZnSdpKey* k, const ZnSdpKey* source);
int znSdpKeyEqual(const ZnSdpKey* a, const ZnSdpKey* b);
void znSdpKeySetOtherMethod(ZnSdpKey* k, const char* text);
void znSdpKeySetOtherMethodN(ZnSdpKey* k, const char* text, uint32_t n);
const char* znSdpKeyGetOtherMethod(const ZnSdpKey* k);

// e=
struct ZnSdpEmail {
    ZnString address;
    ZnString text;
};

// Both the address and the free text come as pointer-plus-length pairs.
ZnSdpEmail* znSdpEmailConstructA(ZnSdpEmail* e, const char* address, uint32_t addressLength, const char* text,
                                 uint32_t textLength, ZnAlloc* alloc);
ZnSdpEmail* znSdpEmailConstructCopyA(ZnSdpEmail* e, const ZnSdpEmail* source, ZnAlloc* alloc);
ZnSdpEmail* znSdpEmailConstructCopy(ZnSdpEmail* e, const ZnSdpEmail* source);
void znSdpEmailDestruct(ZnSdpEmail* e);
ZnSdpEmail* znSdpEmailCopy(ZnSdpEmail* e, const ZnSdpEmail* source);
int znSdpEmailEqual(const ZnSdpEmail* a, const ZnSdpEmail* b);

// p=
struct ZnSdpPhone {
    ZnString number;
    ZnString text;
};

// Same shape as the email constructor: the number and the free text, each given with its own
// length.
ZnSdpPhone* znSdpPhoneConstructA(ZnSdpPhone* p, const char* number, uint32_t numberLength, const char* text,
                                 uint32_t textLength, ZnAlloc* alloc);
ZnSdpPhone* znSdpPhoneConstructCopyA(ZnSdpPhone* p, const ZnSdpPhone* source, ZnAlloc* alloc);
ZnSdpPhone* znSdpPhoneConstructCopy(ZnSdpPhone* p, const ZnSdpPhone* source);
void znSdpPhoneDestruct(ZnSdpPhone* p);
ZnSdpPhone* znSdpPhoneCopy(ZnSdpPhone* p, const ZnSdpPhone* source);
int znSdpPhoneEqual(const ZnSdpPhone* a, const ZnSdpPhone* b);

// A value with its unit: 141 days, 142 hours, 143 minutes, 144 seconds.
struct ZnSdpTypedTime {
    // Holds one of the unit codes named above, and value counts in that unit.
    ZnSdpKeywordCode unit;
    uint32_t value;
};

// Note the order here, unit before value; the repeat-interval and offset functions below take
// value first.
ZnSdpTypedTime* znSdpTypedTimeConstructA(ZnSdpTypedTime* t, ZnSdpKeywordCode unit, uint32_t value, ZnAlloc* alloc);
ZnSdpTypedTime* znSdpTypedTimeConstructCopyA(ZnSdpTypedTime* t, const ZnSdpTypedTime* source, ZnAlloc* alloc);
ZnSdpTypedTime* znSdpTypedTimeConstructCopy(ZnSdpTypedTime* t, const ZnSdpTypedTime* source);
void znSdpTypedTimeDestruct(ZnSdpTypedTime* t);
ZnSdpTypedTime* znSdpTypedTimeCopy(ZnSdpTypedTime* t, const ZnSdpTypedTime* source);
int znSdpTypedTimeEqual(const ZnSdpTypedTime* a, const ZnSdpTypedTime* b);
// Sets both fields in place; there is nothing to allocate or free.
void znSdpTypedTimeSet(ZnSdpTypedTime* t, ZnSdpKeywordCode unit, uint32_t value);

// A typed time holds no text or list, so plain is true, the copy is a plain struct assignment that
// always succeeds and ignores the allocator, and destruct does nothing.
struct ZnSdpTypedTimeOps {
    static constexpr bool plain = true;
    static bool copyConstruct(ZnSdpTypedTime* slot, const ZnSdpTypedTime* source, ZnAlloc*)
    {
        *slot = *source;
        return true;
    }
    static void destruct(ZnSdpTypedTime*) {}
    static int equal(const ZnSdpTypedTime* a, const ZnSdpTypedTime* b) { return znSdpTypedTimeEqual(a, b); }
};

// A node linked at the back with its element slot left raw, or null.
template <typename Impl>
auto* znSdpListAllocBack(typename Impl::L* l)
{
    // One block of nodeBytes from the list's own allocator holds both the links and the element
    // slot.
    auto* n = static_cast<typename Impl::N*>(znAllocAllocate(l->allocator, Impl::nodeBytes));
    if (n == nullptr) {
        // The null is cast to the element pointer type so that both returns deduce the same auto
        // type.
        return static_cast<decltype(&n->element)>(nullptr);
    }
    // Linking before the end sentinel puts the node last. Its element stays raw, so the caller
    // must construct it or call znSdpListDropBack before anything else touches the list.
    Impl::link(l, Impl::end(l), n);
    return &n->element;
}

// Takes back the node of the last AllocBack when its element could not be
// constructed: unlinked and freed, nothing destructed.
template <typename Impl>
void znSdpListDropBack(typename Impl::L* l)
{
    // end.prev is the node that the last AllocBack linked, so DropBack must come straight after a
    // failed construct, before any other node goes to the back.
    auto* n = l->end.prev;
    // The node is unlinked before its memory goes back, so the list never points at a freed node.
    Impl::unlink(l, n);
    // The node is freed with the same allocator and size as AllocBack used, and the raw element is
    // never destructed.
    znAllocDeallocate(l->allocator, Impl::nodeBytes, n);
}

// The list family's instances of this file, and AllocBack: a node at the back
// whose element slot the caller constructs at once.
#define ZN_SDP_LIST_DECLARE(Name, T, Ops)                                                                             \
    ZN_LIST_DECLARE(Name, T, Ops)                                                                                     \
    ZN_LIST_DECLARE_ELEMENT_FORMS(Name, T)                                                                            \
    ZN_LIST_DECLARE_EQUAL(Name)                                                                                       \
    ZN_LIST_DECLARE_AT(Name, T)                                                                                       \
    inline T* _ZnList##Name##AllocBack(_ZnList##Name* l)                                                              \
    {                                                                                                                 \
        return znSdpListAllocBack<_ZnList##Name##Impl>(l);                                                            \
    }

// Typed times are the innermost list: repeat intervals hold them as their offsets.
ZN_SDP_LIST_DECLARE(ZnSdpTypedTime, ZnSdpTypedTime, ZnSdpTypedTimeOps)

// The typed-time list alone also has a construct over the default allocator.
_ZnListZnSdpTypedTime* _ZnListZnSdpTypedTimeConstructDefault(_ZnListZnSdpTypedTime* l);

// r=
struct ZnSdpRepeatInterval {
    // interval and duration are held inline, while any number of offsets go in the list below.
    ZnSdpTypedTime interval;
    ZnSdpTypedTime duration;
    _ZnListZnSdpTypedTime offsets;
};

// Value comes before unit for both times here, the reverse of znSdpTypedTimeConstructA.
ZnSdpRepeatInterval* znSdpRepeatIntervalConstructA(ZnSdpRepeatInterval* r, uint32_t intervalValue,
                                                   ZnSdpKeywordCode intervalUnit, uint32_t durationValue,
                                                   ZnSdpKeywordCode durationUnit, ZnAlloc* alloc);
ZnSdpRepeatInterval* znSdpRepeatIntervalConstructCopyA(ZnSdpRepeatInterval* r, const ZnSdpRepeatInterval* source,
                                                       ZnAlloc* alloc);
ZnSdpRepeatInterval* znSdpRepeatIntervalConstructCopy(ZnSdpRepeatInterval* r, const ZnSdpRepeatInterval* source);
void znSdpRepeatIntervalDestruct(ZnSdpRepeatInterval* r);
ZnSdpRepeatInterval* znSdpRepeatIntervalCopy(ZnSdpRepeatInterval* r, const ZnSdpRepeatInterval* source);
int znSdpRepeatIntervalEqual(const ZnSdpRepeatInterval* a, const ZnSdpRepeatInterval* b);
// Appends one offset at the back; as with the constructor, value comes before unit.
ZnSdpTypedTime* znSdpRepeatIntervalAddOffset(ZnSdpRepeatInterval* r, uint32_t value, ZnSdpKeywordCode unit);
void znSdpRepeatIntervalClearOffsets(ZnSdpRepeatInterval* r);
uint32_t znSdpRepeatIntervalGetNumOfOffsets(const ZnSdpRepeatInterval* r);
// Offsets are addressed by position in the order they were added.
uint32_t znSdpRepeatIntervalGetOffsetValue(ZnSdpRepeatInterval* r, uint32_t i);
ZnSdpKeywordCode znSdpRepeatIntervalGetOffsetUnit(ZnSdpRepeatInterval* r, uint32_t i);

// Not plain, because each interval owns an offsets list. The copy is a deep ConstructCopyA over
// the list's allocator, and its null result on failure becomes false.
struct ZnSdpRepeatIntervalOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnSdpRepeatInterval* slot, const ZnSdpRepeatInterval* source, ZnAlloc* alloc)
    {
        return znSdpRepeatIntervalConstructCopyA(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnSdpRepeatInterval* r) { znSdpRepeatIntervalDestruct(r); }
    static int equal(const ZnSdpRepeatInterval* a, const ZnSdpRepeatInterval* b)
    {
        return znSdpRepeatIntervalEqual(a, b);
    }
};
ZN_SDP_LIST_DECLARE(ZnSdpRepeatInterval, ZnSdpRepeatInterval, ZnSdpRepeatIntervalOps)

// t=
struct ZnSdpSessionTime {
    // start and stop are unsigned 32-bit values taken as given; nothing here relates them to each
    // other.
    uint32_t start;
    uint32_t stop;
    // Each session time owns its repeat intervals, so copying or destructing a session time walks
    // this list through ZnSdpRepeatIntervalOps.
    _ZnListZnSdpRepeatInterval repeatIntervals;
};

ZnSdpSessionTime* znSdpSessionTimeConstructA(ZnSdpSessionTime* t, uint32_t start, uint32_t stop, ZnAlloc* alloc);
ZnSdpSessionTime* znSdpSessionTimeConstructCopyA(ZnSdpSessionTime* t, const ZnSdpSessionTime* source,
                                                 ZnAlloc* alloc);
ZnSdpSessionTime* znSdpSessionTimeConstructCopy(ZnSdpSessionTime* t, const ZnSdpSessionTime* source);
void znSdpSessionTimeDestruct(ZnSdpSessionTime* t);
ZnSdpSessionTime* znSdpSessionTimeCopy(ZnSdpSessionTime* t, const ZnSdpSessionTime* source);
int znSdpSessionTimeEqual(const ZnSdpSessionTime* a, const ZnSdpSessionTime* b);
// Takes no allocator, unlike the constructors; the values follow the same value-then-unit order as
// znSdpRepeatIntervalConstructA.
ZnSdpRepeatInterval* znSdpSessionTimeAddRepeatInterval(ZnSdpSessionTime* t, uint32_t intervalValue,
                                                       ZnSdpKeywordCode intervalUnit, uint32_t durationValue,
                                                       ZnSdpKeywordCode durationUnit);
uint32_t znSdpSessionTimeGetNumOfRepeatIntervals(const ZnSdpSessionTime* t);
// Index i counts from the first interval added.
ZnSdpRepeatInterval* znSdpSessionTimeGetRepeatInterval(ZnSdpSessionTime* t, uint32_t i);

// One entry of z=.
struct ZnSdpTimeZoneAdjust {
    uint32_t time;
    // Signed, since an adjustment can move the time either way, and measured in offsetUnit.
    int32_t offset;
    ZnSdpKeywordCode offsetUnit;
};

ZnSdpTimeZoneAdjust* znSdpTimeZoneAdjustConstructA(ZnSdpTimeZoneAdjust* z, uint32_t time, int32_t offset,
                                                   ZnSdpKeywordCode offsetUnit, ZnAlloc* alloc);
ZnSdpTimeZoneAdjust* znSdpTimeZoneAdjustConstructCopyA(ZnSdpTimeZoneAdjust* z, const ZnSdpTimeZoneAdjust* source,
                                                       ZnAlloc* alloc);
ZnSdpTimeZoneAdjust* znSdpTimeZoneAdjustConstructCopy(ZnSdpTimeZoneAdjust* z, const ZnSdpTimeZoneAdjust* source);
void znSdpTimeZoneAdjustDestruct(ZnSdpTimeZoneAdjust* z);
ZnSdpTimeZoneAdjust* znSdpTimeZoneAdjustCopy(ZnSdpTimeZoneAdjust* z, const ZnSdpTimeZoneAdjust* source);
int znSdpTimeZoneAdjustEqual(const ZnSdpTimeZoneAdjust* a, const ZnSdpTimeZoneAdjust* b);

// a=name[:value]
struct ZnSdpAttribute {
    // The value part after the colon is its own string and may be given with length zero.
    ZnString name;
    ZnString value;
};

// Name and value each come with their own length, so neither needs a NUL at its end.
ZnSdpAttribute* znSdpAttributeConstructA(ZnSdpAttribute* a, const char* name, uint32_t nameLength,
                                         const char* value, uint32_t valueLength, ZnAlloc* alloc);
ZnSdpAttribute* znSdpAttributeConstructCopyA(ZnSdpAttribute* a, const ZnSdpAttribute* source, ZnAlloc* alloc);
ZnSdpAttribute* znSdpAttributeConstructCopy(ZnSdpAttribute* a, const ZnSdpAttribute* source);
void znSdpAttributeDestruct(ZnSdpAttribute* a);
ZnSdpAttribute* znSdpAttributeCopy(ZnSdpAttribute* a, const ZnSdpAttribute* source);
int znSdpAttributeEqual(const ZnSdpAttribute* a, const ZnSdpAttribute* b);

// a=rtpmap:payload name/clock[/parameters]
struct ZnSdpRtpMap {
    // The payload number is kept as an unsigned integer, and the encoding name as text.
    uint32_t payload;
    ZnString encodingName;
    uint32_t clockRate;
    // Not set by the constructor; filled in later through the SetEncodingParameters forms, either
    // as text or as a number.
    ZnString encodingParameters;
};

ZnSdpRtpMap* znSdpRtpMapConstructA(ZnSdpRtpMap* r, uint32_t payload, const char* encodingName, uint32_t n,
                                   uint32_t clockRate, ZnAlloc* alloc);
ZnSdpRtpMap* znSdpRtpMapConstructCopyA(ZnSdpRtpMap* r, const ZnSdpRtpMap* source, ZnAlloc* alloc);
ZnSdpRtpMap* znSdpRtpMapConstructCopy(ZnSdpRtpMap* r, const ZnSdpRtpMap* source);
void znSdpRtpMapDestruct(ZnSdpRtpMap* r);
ZnSdpRtpMap* znSdpRtpMapCopy(ZnSdpRtpMap* r, const ZnSdpRtpMap* source);
int znSdpRtpMapEqual(const ZnSdpRtpMap* a, const ZnSdpRtpMap* b);
ZnString* znSdpRtpMapSetEncodingParameters(ZnSdpRtpMap* r, const char* text);
ZnString* znSdpRtpMapSetEncodingParametersN(ZnSdpRtpMap* r, const char* text, uint32_t n);
// The number forms write and read the same encodingParameters string as the text forms.
ZnString* znSdpRtpMapSetEncodingParametersNumber(ZnSdpRtpMap* r, int32_t number);
int32_t znSdpRtpMapGetEncodingParametersNumber(const ZnSdpRtpMap* r);

// The span of one token in the text being parsed.
struct ZnSdpTextSpan {
    // Points into the text being parsed; the token is the length bytes from start, and no destruct
    // is declared because the span only refers to that text.
    const char* start;
    uint32_t length;
};

ZnSdpTextSpan* znSdpTextSpanConstruct(ZnSdpTextSpan* s, const char* start, uint32_t length);

// Element hooks of the object lists: copy-construct, destruct and equality of
// field values.
template <typename T, T* (*CopyA)(T*, const T*, ZnAlloc*), void (*Destruct)(T*), int (*Equal)(const T*, const T*)>
struct ZnSdpObjectOps {
    static constexpr bool plain = false;
    // The constructors signal failure with null; the list hook wants a bool, so the pointer is
    // tested here.
    static bool copyConstruct(T* slot, const T* source, ZnAlloc* alloc) { return CopyA(slot, source, alloc) != nullptr; }
    static void destruct(T* element) { Destruct(element); }
    static int equal(const T* a, const T* b) { return Equal(a, b); }
};

using ZnSdpEmailOps = ZnSdpObjectOps<ZnSdpEmail, znSdpEmailConstructCopyA, znSdpEmailDestruct, znSdpEmailEqual>;
using ZnSdpPhoneOps = ZnSdpObjectOps<ZnSdpPhone, znSdpPhoneConstructCopyA, znSdpPhoneDestruct, znSdpPhoneEqual>;
using ZnSdpSessionTimeOps = ZnSdpObjectOps<ZnSdpSessionTime, znSdpSessionTimeConstructCopyA,
                                           znSdpSessionTimeDestruct, znSdpSessionTimeEqual>;
using ZnSdpTimeZoneAdjustOps = ZnSdpObjectOps<ZnSdpTimeZoneAdjust, znSdpTimeZoneAdjustConstructCopyA,
                                              znSdpTimeZoneAdjustDestruct, znSdpTimeZoneAdjustEqual>;
using ZnSdpAttributeOps =
    ZnSdpObjectOps<ZnSdpAttribute, znSdpAttributeConstructCopyA, znSdpAttributeDestruct, znSdpAttributeEqual>;
using ZnSdpRtpMapOps = ZnSdpObjectOps<ZnSdpRtpMap, znSdpRtpMapConstructCopyA, znSdpRtpMapDestruct, znSdpRtpMapEqual>;

// One list instance per element type that a message or block holds in any number.
ZN_SDP_LIST_DECLARE(ZnSdpEmail, ZnSdpEmail, ZnSdpEmailOps)
ZN_SDP_LIST_DECLARE(ZnSdpPhone, ZnSdpPhone, ZnSdpPhoneOps)
ZN_SDP_LIST_DECLARE(ZnSdpSessionTime, ZnSdpSessionTime, ZnSdpSessionTimeOps)
ZN_SDP_LIST_DECLARE(ZnSdpTimeZoneAdjust, ZnSdpTimeZoneAdjust, ZnSdpTimeZoneAdjustOps)
ZN_SDP_LIST_DECLARE(ZnSdpAttribute, ZnSdpAttribute, ZnSdpAttributeOps)
ZN_SDP_LIST_DECLARE(ZnSdpRtpMap, ZnSdpRtpMap, ZnSdpRtpMapOps)

// The block of lines that a message and each media description hold. It does
// not record its allocator: the holder passes its own.
struct ZnSdpCommonFields {
    // Held inline and set through znSdpCommonFieldsSetInformation.
    ZnString information;
    // b=, c= and k= are each held through a single pointer, so a block keeps at most one of each;
    // the Set functions build them over the holder's allocator.
    ZnSdpBandwidth* bandwidth;
    ZnSdpConnection* connection;
    ZnSdpKey* key;
    // The direction is stored as a keyword code with no text beside it.
    ZnSdpKeywordCode sendMode;
    _ZnListZnSdpAttribute attributes;
    _ZnListZnSdpRtpMap rtpMaps;
};

ZnSdpCommonFields* znSdpCommonFieldsConstruct(ZnSdpCommonFields* f, ZnAlloc* alloc);
// Pass the allocator the block was built with, since the block frees what it holds over the
// allocator it is given.
void znSdpCommonFieldsDestruct(ZnSdpCommonFields* f, ZnAlloc* alloc);
// A deep copy of everything the block holds, over the allocator.
ZnSdpCommonFields* znSdpCommonFieldsConstructCopy(ZnSdpCommonFields* f, const ZnSdpCommonFields* source,
                                                  ZnAlloc* alloc);
// Everything source holds passes to f without a copy; source is left raw
// (nothing to destruct). Both over one allocator.
void znSdpCommonFieldsConstructMove(ZnSdpCommonFields* f, ZnSdpCommonFields* source, ZnAlloc* alloc);
int znSdpCommonFieldsEqual(const ZnSdpCommonFields* a, const ZnSdpCommonFields* b);
// Takes no allocator, unlike the other Set functions, because information is a ZnString held
// inline.
ZnString* znSdpCommonFieldsSetInformation(ZnSdpCommonFields* f, const char* text, uint32_t n);
ZnSdpConnection* znSdpCommonFieldsSetConnection(ZnSdpCommonFields* f, ZnSdpKeywordCode netType,
                                                ZnSdpKeywordCode addrType, const char* address, uint32_t n,
                                                ZnAlloc* alloc);
ZnSdpBandwidth* znSdpCommonFieldsSetBandwidth(ZnSdpCommonFields* f, const char* modifier, uint32_t n,
                                              uint32_t value, ZnAlloc* alloc);
ZnSdpKey* znSdpCommonFieldsSetKey(ZnSdpCommonFields* f, ZnSdpKeywordCode method, const char* data, uint32_t n,
                                  ZnAlloc* alloc);
// Copies the given key into the block instead of building one from parts.
ZnSdpKey* znSdpCommonFieldsSetKeyCopy(ZnSdpCommonFields* f, const ZnSdpKey* key, ZnAlloc* alloc);
// Appends at the back of attributes, so attributes keep the order they were added in.
ZnSdpAttribute* znSdpCommonFieldsAddAttribute(ZnSdpCommonFields* f, const char* name, uint32_t nameLength,
                                              const char* value, uint32_t valueLength, ZnAlloc* alloc);
// Appends at the back of rtpMaps over the given allocator.
ZnSdpRtpMap* znSdpCommonFieldsAddRtpMap(ZnSdpCommonFields* f, uint32_t payload, const char* encodingName,
                                        uint32_t n, uint32_t clockRate, ZnAlloc* alloc);

// Erases element i when it exists (the remove pattern of every SDP list).
template <typename Impl>
void znSdpListRemoveAt(typename Impl::L* l, uint32_t i)
{
    // An index past the end, including any index on an empty list, is silently ignored.
    if (i >= l->size) {
        return;
    }
    auto* n = l->first;
    // The post-decrement runs the step exactly i times; for example, i = 2 moves twice from first
    // and stops on the third node.
    while (i-- > 0) {
        n = n->next;
    }
    Impl::erase(l, n);
}

// Calls f on every element in order.
template <typename L, typename F>
void znSdpListForEach(L* l, F f)
{
    // The loop stops on the address of the end sentinel held inside the list. After f returns,
    // n->next is read, so f must not erase the node it was given.
    for (auto* n = l->first; n != &l->end; n = n->next) {
        f(&n->element);
    }
}

#endif
