/*
 * Implements the SDP line records that a message and its common block hold, from origin and
 * connection lines to timing, attributes and rtpmaps. Each record follows one pattern: ConstructA
 * builds into raw memory with a given allocator and returns null on failure, ConstructCopyA does
 * the same from another record, Copy assigns into an already built record, Destruct releases owned
 * strings and lists, and Equal compares every field. Text fields are built together through
 * znSdpTextsConstruct, while records without strings ignore the allocator and cannot fail. The
 * common fields block owns its connection, bandwidth and key as single optional objects handled by
 * replaceObject and releaseObject, and its attributes and rtpmaps as lists.
 */
#include "sdp/znsdpobjs.h"

#include <cstdlib>

#include "core/util/znstrutil.h"
#include "sdp/znsdptexts.h"

namespace {

// Builds a single owned object in its slot: allocated the first time,
// destructed and built again in place later, so earlier pointers stay valid.
// When the build fails the slot is freed and left null.
template <typename T, typename Build>
T* replaceObject(T** slot, ZnAlloc* alloc, void (*destruct)(T*), Build build)
{
    if (*slot == nullptr) {
        *slot = static_cast<T*>(znAllocAllocate(alloc, sizeof(T)));
        if (*slot == nullptr) {
            return nullptr;
        }
    } else {
        // The old object is destroyed in place here, so if the new build then fails the previous
        // value is gone and the slot ends null.
        destruct(*slot);
    }
    if (build(*slot) == nullptr) {
        znAllocDeallocate(alloc, sizeof(T), *slot);
        *slot = nullptr;
    }
    return *slot;
}

// Destroys and frees the object in slot with the allocator it came from and nulls the slot; an
// empty slot is left as it is.
template <typename T>
void releaseObject(T** slot, ZnAlloc* alloc, void (*destruct)(T*))
{
    if (*slot != nullptr) {
        destruct(*slot);
        znAllocDeallocate(alloc, sizeof(T), *slot);
        *slot = nullptr;
    }
}

// Optional objects match when both are absent, or when both exist and equal says so; exactly one
// absent is a mismatch.
template <typename T>
bool sameOptional(const T* a, const T* b, int (*equal)(const T*, const T*))
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return equal(a, b) != 0;
}

} // namespace

const char* znSdpStringGetText(const ZnString* s)
{
    // Relies on ZnString converting to const char*, as the other calls in this file do when they
    // pass a ZnString as text.
    return *s;
}

ZnString* znSdpStringSetText(ZnString* s, const char* text)
{
    return znStringAssign(s, text);
}

// ---- origin

ZnSdpOrigin* znSdpOriginConstructA(ZnSdpOrigin* o, const char* userName, uint32_t userNameLength,
                                   const char* sessionId, uint32_t sessionIdLength, const char* version,
                                   uint32_t versionLength, ZnSdpKeywordCode netType, ZnSdpKeywordCode addrType,
                                   const char* address, uint32_t addressLength, ZnAlloc* alloc)
{
    // The keyword codes are stored as given; the two type texts start empty, and only user name,
    // session id, version and address take caller text.
    o->netType = netType;
    o->addrType = addrType;
    const bool built = znSdpTextsConstruct({{&o->userName, userName, userNameLength},
                                            {&o->sessionId, sessionId, sessionIdLength},
                                            {&o->version, version, versionLength},
                                            {&o->netTypeText, "", 0},
                                            {&o->addrTypeText, "", 0},
                                            {&o->address, address, addressLength}},
                                           alloc);
    return built ? o : nullptr;
}

ZnSdpOrigin* znSdpOriginConstructCopyA(ZnSdpOrigin* o, const ZnSdpOrigin* source, ZnAlloc* alloc)
{
    o->netType = source->netType;
    o->addrType = source->addrType;
    // A type text is copied only when its code is the matching other-keyword code; otherwise it is
    // built empty, so the copy carries type text only where the code uses it, and znSdpOriginEqual
    // compares those texts too.
    const bool otherNet = source->netType == znSdpKwOtherNetType;
    const bool otherAddr = source->addrType == znSdpKwOtherAddrType;
    const bool built = znSdpTextsConstruct(
        {znSdpTextFrom(&o->userName, &source->userName),
         znSdpTextFrom(&o->sessionId, &source->sessionId),
         znSdpTextFrom(&o->version, &source->version),
         otherNet ? znSdpTextFrom(&o->netTypeText, &source->netTypeText) : ZnSdpTextInit{&o->netTypeText, "", 0},
         otherAddr ? znSdpTextFrom(&o->addrTypeText, &source->addrTypeText) : ZnSdpTextInit{&o->addrTypeText, "", 0},
         znSdpTextFrom(&o->address, &source->address)},
        alloc);
    return built ? o : nullptr;
}

ZnSdpOrigin* znSdpOriginConstructCopy(ZnSdpOrigin* o, const ZnSdpOrigin* source)
{
    return znSdpOriginConstructCopyA(o, source, &znDefaultAlloc);
}

void znSdpOriginDestruct(ZnSdpOrigin* o)
{
    znStringDestruct(&o->userName);
    znStringDestruct(&o->sessionId);
    znStringDestruct(&o->version);
    znStringDestruct(&o->netTypeText);
    znStringDestruct(&o->addrTypeText);
    znStringDestruct(&o->address);
}

ZnSdpOrigin* znSdpOriginCopy(ZnSdpOrigin* o, const ZnSdpOrigin* source, ZnAlloc* alloc)
{
    // Self-copy returns early, since destroying o first would destroy the source.
    if (o == source) {
        return o;
    }
    // The old content is released before the rebuild, so a null return means o no longer holds its
    // former value.
    znSdpOriginDestruct(o);
    return znSdpOriginConstructCopyA(o, source, alloc);
}

int znSdpOriginEqual(const ZnSdpOrigin* a, const ZnSdpOrigin* b)
{
    return a->netType == b->netType && a->addrType == b->addrType && znSdpTextEqual(&a->userName, &b->userName) &&
           znSdpTextEqual(&a->sessionId, &b->sessionId) && znSdpTextEqual(&a->version, &b->version) &&
           znSdpTextEqual(&a->netTypeText, &b->netTypeText) && znSdpTextEqual(&a->addrTypeText, &b->addrTypeText) &&
           znSdpTextEqual(&a->address, &b->address);
}

ZN_SDP_OTHER_KEYWORD(Origin, NetType, netType, netTypeText, znSdpKwOtherNetType)
ZN_SDP_OTHER_KEYWORD(Origin, AddrType, addrType, addrTypeText, znSdpKwOtherAddrType)

// ---- connection

ZnSdpConnection* znSdpConnectionConstructA(ZnSdpConnection* c, ZnSdpKeywordCode netType,
                                           ZnSdpKeywordCode addrType, const char* address, uint32_t n,
                                           ZnAlloc* alloc)
{
    c->netType = netType;
    c->addrType = addrType;
    // A new connection starts with ttl -1 and one address, and its type texts start empty; both
    // numbers take part in znSdpConnectionEqual.
    c->ttl = -1;
    c->numOfAddresses = 1;
    const bool built = znSdpTextsConstruct(
        {{&c->netTypeText, "", 0}, {&c->addrTypeText, "", 0}, {&c->address, address, n}}, alloc);
    return built ? c : nullptr;
}

ZnSdpConnection* znSdpConnectionConstructCopyA(ZnSdpConnection* c, const ZnSdpConnection* source, ZnAlloc* alloc)
{
    c->netType = source->netType;
    c->addrType = source->addrType;
    // All three texts are copied whatever the type codes are, unlike the origin copy.
    c->ttl = source->ttl;
    c->numOfAddresses = source->numOfAddresses;
    const bool built = znSdpTextsConstruct({znSdpTextFrom(&c->netTypeText, &source->netTypeText),
                                            znSdpTextFrom(&c->addrTypeText, &source->addrTypeText),
                                            znSdpTextFrom(&c->address, &source->address)},
                                           alloc);
    return built ? c : nullptr;
}

ZnSdpConnection* znSdpConnectionConstructCopy(ZnSdpConnection* c, const ZnSdpConnection* source)
{
    return znSdpConnectionConstructCopyA(c, source, &znDefaultAlloc);
}

void znSdpConnectionDestruct(ZnSdpConnection* c)
{
    // The codes are reset to 0 as the texts are released.
    c->netType = 0;
    c->addrType = 0;
    znStringDestruct(&c->netTypeText);
    znStringDestruct(&c->addrTypeText);
    znStringDestruct(&c->address);
}

ZnSdpConnection* znSdpConnectionCopy(ZnSdpConnection* c, const ZnSdpConnection* source)
{
    if (c == source) {
        return c;
    }
    // An other-keyword code goes through the other-type setter with the source's text; a plain
    // code is only assigned, and the target's type text is not touched.
    if (source->netType == znSdpKwOtherNetType) {
        znSdpConnectionSetOtherNetTypeN(c, source->netTypeText, znStringLength(source->netTypeText));
    } else {
        c->netType = source->netType;
    }
    if (source->addrType == znSdpKwOtherAddrType) {
        znSdpConnectionSetOtherAddrTypeN(c, source->addrTypeText, znStringLength(source->addrTypeText));
    } else {
        c->addrType = source->addrType;
    }
    // The address is assigned at the source's stored length; the result of the assignment is not
    // checked.
    znStringAssignN(&c->address, source->address, znStringLength(source->address));
    c->ttl = source->ttl;
    c->numOfAddresses = source->numOfAddresses;
    return c;
}

int znSdpConnectionEqual(const ZnSdpConnection* a, const ZnSdpConnection* b)
{
    return a->netType == b->netType && a->addrType == b->addrType && a->ttl == b->ttl &&
           a->numOfAddresses == b->numOfAddresses && znSdpTextEqual(&a->netTypeText, &b->netTypeText) &&
           znSdpTextEqual(&a->addrTypeText, &b->addrTypeText) && znSdpTextEqual(&a->address, &b->address);
}

void znSdpConnectionSetTtl(ZnSdpConnection* c, int32_t ttl)
{
    c->ttl = ttl;
}

ZN_SDP_OTHER_KEYWORD(Connection, NetType, netType, netTypeText, znSdpKwOtherNetType)
ZN_SDP_OTHER_KEYWORD(Connection, AddrType, addrType, addrTypeText, znSdpKwOtherAddrType)

// ---- bandwidth

ZnSdpBandwidth* znSdpBandwidthConstructA(ZnSdpBandwidth* b, const char* modifier, uint32_t n, uint32_t value,
                                         ZnAlloc* alloc)
{
    // The value is stored first; only the modifier text can fail to build.
    b->value = value;
    return znSdpTextsConstruct({{&b->modifier, modifier, n}}, alloc) ? b : nullptr;
}

ZnSdpBandwidth* znSdpBandwidthConstructCopyA(ZnSdpBandwidth* b, const ZnSdpBandwidth* source, ZnAlloc* alloc)
{
    // Copy construction reuses the plain constructor with the source's modifier, its length and
    // value.
    return znSdpBandwidthConstructA(b, source->modifier, znStringLength(source->modifier), source->value, alloc);
}

ZnSdpBandwidth* znSdpBandwidthConstructCopy(ZnSdpBandwidth* b, const ZnSdpBandwidth* source)
{
    return znSdpBandwidthConstructCopyA(b, source, &znDefaultAlloc);
}

void znSdpBandwidthDestruct(ZnSdpBandwidth* b)
{
    znStringDestruct(&b->modifier);
}

ZnSdpBandwidth* znSdpBandwidthCopy(ZnSdpBandwidth* b, const ZnSdpBandwidth* source)
{
    // Assigns into an already built bandwidth; the modifier is copied with znStringCopy.
    znStringCopy(&b->modifier, &source->modifier);
    b->value = source->value;
    return b;
}

int znSdpBandwidthEqual(const ZnSdpBandwidth* a, const ZnSdpBandwidth* b)
{
    return a->value == b->value && znSdpTextEqual(&a->modifier, &b->modifier);
}

// ---- key

ZnSdpKey* znSdpKeyConstructA(ZnSdpKey* k, ZnSdpKeywordCode method, const char* data, uint32_t n, ZnAlloc* alloc)
{
    // The method code is stored as given and its text starts empty; only the data takes caller
    // text.
    k->method = method;
    return znSdpTextsConstruct({{&k->methodText, "", 0}, {&k->data, data, n}}, alloc) ? k : nullptr;
}

ZnSdpKey* znSdpKeyConstructCopyA(ZnSdpKey* k, const ZnSdpKey* source, ZnAlloc* alloc)
{
    k->method = source->method;
    // The method text is copied only for the other-key-method code, as with the origin's types.
    const bool other = source->method == znSdpKwOtherKeyMethod;
    const bool built = znSdpTextsConstruct(
        {other ? znSdpTextFrom(&k->methodText, &source->methodText) : ZnSdpTextInit{&k->methodText, "", 0},
         znSdpTextFrom(&k->data, &source->data)},
        alloc);
    return built ? k : nullptr;
}

ZnSdpKey* znSdpKeyConstructCopy(ZnSdpKey* k, const ZnSdpKey* source)
{
    return znSdpKeyConstructCopyA(k, source, &znDefaultAlloc);
}

void znSdpKeyDestruct(ZnSdpKey* k)
{
    k->method = 0;
    znStringDestruct(&k->methodText);
    znStringDestruct(&k->data);
}

ZnSdpKey* znSdpKeyCopy(ZnSdpKey* k, const ZnSdpKey* source)
{
    // Self-copy returns early so the data is not assigned from itself.
    if (k == source) {
        return k;
    }
    // An other method goes through the other-method setter with its text; a plain code is only
    // assigned.
    if (source->method == znSdpKwOtherKeyMethod) {
        znSdpKeySetOtherMethodN(k, source->methodText, znStringLength(source->methodText));
    } else {
        k->method = source->method;
    }
    znStringAssignN(&k->data, source->data, znStringLength(source->data));
    return k;
}

int znSdpKeyEqual(const ZnSdpKey* a, const ZnSdpKey* b)
{
    // Method text takes part in the comparison, so two keys with the same code but different texts
    // differ.
    return a->method == b->method && znSdpTextEqual(&a->methodText, &b->methodText) &&
           znSdpTextEqual(&a->data, &b->data);
}

ZN_SDP_OTHER_KEYWORD(Key, Method, method, methodText, znSdpKwOtherKeyMethod)

// ---- e-mail and phone

// Both lines hold a value (the address or the number) and a free text, and
// build, copy and compare them the same way.
#define ZN_SDP_VALUE_AND_TEXT(Type, value)                                                                            \
    ZnSdp##Type* znSdp##Type##ConstructA(ZnSdp##Type* x, const char* value, uint32_t value##Length,                   \
                                         const char* text, uint32_t textLength, ZnAlloc* alloc)                       \
    {                                                                                                                 \
        const bool built =                                                                                            \
            znSdpTextsConstruct({{&x->value, value, value##Length}, {&x->text, text, textLength}}, alloc);            \
        return built ? x : nullptr;                                                                                   \
    }                                                                                                                 \
                                                                                                                      \
    ZnSdp##Type* znSdp##Type##ConstructCopyA(ZnSdp##Type* x, const ZnSdp##Type* source, ZnAlloc* alloc)               \
    {                                                                                                                 \
        const bool built = znSdpTextsConstruct(                                                                       \
            {znSdpTextFrom(&x->value, &source->value), znSdpTextFrom(&x->text, &source->text)}, alloc);               \
        return built ? x : nullptr;                                                                                   \
    }                                                                                                                 \
                                                                                                                      \
    ZnSdp##Type* znSdp##Type##ConstructCopy(ZnSdp##Type* x, const ZnSdp##Type* source)                                \
    {                                                                                                                 \
        return znSdp##Type##ConstructCopyA(x, source, &znDefaultAlloc);                                               \
    }                                                                                                                 \
                                                                                                                      \
    void znSdp##Type##Destruct(ZnSdp##Type* x)                                                                        \
    {                                                                                                                 \
        znStringDestruct(&x->value);                                                                                  \
        znStringDestruct(&x->text);                                                                                   \
    }                                                                                                                 \
                                                                                                                      \
    ZnSdp##Type* znSdp##Type##Copy(ZnSdp##Type* x, const ZnSdp##Type* source)                                         \
    {                                                                                                                 \
        znStringAssignN(&x->value, source->value, znStringLength(source->value));                                     \
        znStringAssignN(&x->text, source->text, znStringLength(source->text));                                        \
        return x;                                                                                                     \
    }                                                                                                                 \
                                                                                                                      \
    int znSdp##Type##Equal(const ZnSdp##Type* a, const ZnSdp##Type* b)                                                \
    {                                                                                                                 \
        return znSdpTextEqual(&a->value, &b->value) && znSdpTextEqual(&a->text, &b->text);                            \
    }

ZN_SDP_VALUE_AND_TEXT(Email, address)
ZN_SDP_VALUE_AND_TEXT(Phone, number)

// ---- typed time

ZnSdpTypedTime* znSdpTypedTimeConstructA(ZnSdpTypedTime* t, ZnSdpKeywordCode unit, uint32_t value, ZnAlloc*)
{
    // No owned memory: the allocator is unused and construction cannot fail.
    t->unit = unit;
    t->value = value;
    return t;
}

ZnSdpTypedTime* znSdpTypedTimeConstructCopyA(ZnSdpTypedTime* t, const ZnSdpTypedTime* source, ZnAlloc*)
{
    *t = *source;
    return t;
}

ZnSdpTypedTime* znSdpTypedTimeConstructCopy(ZnSdpTypedTime* t, const ZnSdpTypedTime* source)
{
    *t = *source;
    return t;
}

// Nothing to release.
void znSdpTypedTimeDestruct(ZnSdpTypedTime*) {}

ZnSdpTypedTime* znSdpTypedTimeCopy(ZnSdpTypedTime* t, const ZnSdpTypedTime* source)
{
    *t = *source;
    return t;
}

int znSdpTypedTimeEqual(const ZnSdpTypedTime* a, const ZnSdpTypedTime* b)
{
    return a->unit == b->unit && a->value == b->value;
}

void znSdpTypedTimeSet(ZnSdpTypedTime* t, ZnSdpKeywordCode unit, uint32_t value)
{
    t->unit = unit;
    t->value = value;
}

_ZnListZnSdpTypedTime* _ZnListZnSdpTypedTimeConstructDefault(_ZnListZnSdpTypedTime* l)
{
    // Builds an empty typed-time list on znDefaultAlloc.
    return _ZnListZnSdpTypedTimeConstruct(l, &znDefaultAlloc);
}

// ---- repeat interval

ZnSdpRepeatInterval* znSdpRepeatIntervalConstructA(ZnSdpRepeatInterval* r, uint32_t intervalValue,
                                                   ZnSdpKeywordCode intervalUnit, uint32_t durationValue,
                                                   ZnSdpKeywordCode durationUnit, ZnAlloc* alloc)
{
    znSdpTypedTimeSet(&r->interval, intervalUnit, intervalValue);
    znSdpTypedTimeSet(&r->duration, durationUnit, durationValue);
    // Offsets start empty on alloc; this constructor always returns r.
    _ZnListZnSdpTypedTimeConstruct(&r->offsets, alloc);
    return r;
}

ZnSdpRepeatInterval* znSdpRepeatIntervalConstructCopyA(ZnSdpRepeatInterval* r, const ZnSdpRepeatInterval* source,
                                                       ZnAlloc* alloc)
{
    r->interval = source->interval;
    r->duration = source->duration;
    // Interval and duration are plain values, so only the offset list copy can fail and give null.
    return _ZnListZnSdpTypedTimeConstructCopy(&r->offsets, &source->offsets, alloc) != nullptr ? r : nullptr;
}

ZnSdpRepeatInterval* znSdpRepeatIntervalConstructCopy(ZnSdpRepeatInterval* r, const ZnSdpRepeatInterval* source)
{
    return znSdpRepeatIntervalConstructCopyA(r, source, &znDefaultAlloc);
}

void znSdpRepeatIntervalDestruct(ZnSdpRepeatInterval* r)
{
    _ZnListZnSdpTypedTimeDestruct(&r->offsets);
}

ZnSdpRepeatInterval* znSdpRepeatIntervalCopy(ZnSdpRepeatInterval* r, const ZnSdpRepeatInterval* source)
{
    r->interval = source->interval;
    r->duration = source->duration;
    // Assigns into a built record; when the offset list copy fails null is returned, with interval
    // and duration already overwritten.
    return _ZnListZnSdpTypedTimeCopy(&r->offsets, &source->offsets) != nullptr ? r : nullptr;
}

int znSdpRepeatIntervalEqual(const ZnSdpRepeatInterval* a, const ZnSdpRepeatInterval* b)
{
    // Offsets compare as lists, so order matters as well as content.
    return znSdpTypedTimeEqual(&a->interval, &b->interval) && znSdpTypedTimeEqual(&a->duration, &b->duration) &&
           _ZnListZnSdpTypedTimeEqual(&a->offsets, &b->offsets);
}

ZnSdpTypedTime* znSdpRepeatIntervalAddOffset(ZnSdpRepeatInterval* r, uint32_t value, ZnSdpKeywordCode unit)
{
    // A slot is appended to offsets and built with the list's own allocator; since typed-time
    // construction cannot fail, null means only that the slot could not be allocated.
    ZnSdpTypedTime* slot = _ZnListZnSdpTypedTimeAllocBack(&r->offsets);
    if (slot != nullptr) {
        znSdpTypedTimeConstructA(slot, unit, value, r->offsets.allocator);
    }
    return slot;
}

void znSdpRepeatIntervalClearOffsets(ZnSdpRepeatInterval* r)
{
    _ZnListZnSdpTypedTimeClear(&r->offsets);
}

uint32_t znSdpRepeatIntervalGetNumOfOffsets(const ZnSdpRepeatInterval* r)
{
    return r->offsets.size;
}

uint32_t znSdpRepeatIntervalGetOffsetValue(ZnSdpRepeatInterval* r, uint32_t i)
{
    // Dereferences the element from _ZnListZnSdpTypedTimeAt directly, so i must name an existing
    // offset; the unit getter below does the same.
    return _ZnListZnSdpTypedTimeAt(&r->offsets, i)->value;
}

ZnSdpKeywordCode znSdpRepeatIntervalGetOffsetUnit(ZnSdpRepeatInterval* r, uint32_t i)
{
    return _ZnListZnSdpTypedTimeAt(&r->offsets, i)->unit;
}

// ---- session time

ZnSdpSessionTime* znSdpSessionTimeConstructA(ZnSdpSessionTime* t, uint32_t start, uint32_t stop, ZnAlloc* alloc)
{
    t->start = start;
    t->stop = stop;
    // Repeat intervals start empty on alloc; this constructor always returns t.
    _ZnListZnSdpRepeatIntervalConstruct(&t->repeatIntervals, alloc);
    return t;
}

ZnSdpSessionTime* znSdpSessionTimeConstructCopyA(ZnSdpSessionTime* t, const ZnSdpSessionTime* source,
                                                 ZnAlloc* alloc)
{
    t->start = source->start;
    t->stop = source->stop;
    // Start and stop are plain values; null comes only from a failed copy of the repeat interval
    // list.
    return _ZnListZnSdpRepeatIntervalConstructCopy(&t->repeatIntervals, &source->repeatIntervals, alloc) != nullptr
               ? t
               : nullptr;
}

ZnSdpSessionTime* znSdpSessionTimeConstructCopy(ZnSdpSessionTime* t, const ZnSdpSessionTime* source)
{
    return znSdpSessionTimeConstructCopyA(t, source, &znDefaultAlloc);
}

void znSdpSessionTimeDestruct(ZnSdpSessionTime* t)
{
    _ZnListZnSdpRepeatIntervalDestruct(&t->repeatIntervals);
}

ZnSdpSessionTime* znSdpSessionTimeCopy(ZnSdpSessionTime* t, const ZnSdpSessionTime* source)
{
    t->start = source->start;
    t->stop = source->stop;
    // Assigns into a built record; null when the repeat interval list copy fails.
    return _ZnListZnSdpRepeatIntervalCopy(&t->repeatIntervals, &source->repeatIntervals) != nullptr ? t : nullptr;
}

int znSdpSessionTimeEqual(const ZnSdpSessionTime* a, const ZnSdpSessionTime* b)
{
    return a->start == b->start && a->stop == b->stop &&
           _ZnListZnSdpRepeatIntervalEqual(&a->repeatIntervals, &b->repeatIntervals);
}

ZnSdpRepeatInterval* znSdpSessionTimeAddRepeatInterval(ZnSdpSessionTime* t, uint32_t intervalValue,
                                                       ZnSdpKeywordCode intervalUnit, uint32_t durationValue,
                                                       ZnSdpKeywordCode durationUnit)
{
    // The interval is built with the list's allocator; its constructor always succeeds, so null
    // means the slot could not be allocated.
    ZnSdpRepeatInterval* slot = _ZnListZnSdpRepeatIntervalAllocBack(&t->repeatIntervals);
    if (slot != nullptr) {
        znSdpRepeatIntervalConstructA(slot, intervalValue, intervalUnit, durationValue, durationUnit,
                                      t->repeatIntervals.allocator);
    }
    return slot;
}

uint32_t znSdpSessionTimeGetNumOfRepeatIntervals(const ZnSdpSessionTime* t)
{
    return t->repeatIntervals.size;
}

ZnSdpRepeatInterval* znSdpSessionTimeGetRepeatInterval(ZnSdpSessionTime* t, uint32_t i)
{
    return _ZnListZnSdpRepeatIntervalAt(&t->repeatIntervals, i);
}

// ---- zone adjustment

ZnSdpTimeZoneAdjust* znSdpTimeZoneAdjustConstructA(ZnSdpTimeZoneAdjust* z, uint32_t time, int32_t offset,
                                                   ZnSdpKeywordCode offsetUnit, ZnAlloc*)
{
    // Plain numbers only, so the allocator is unused and this never fails.
    z->time = time;
    z->offset = offset;
    z->offsetUnit = offsetUnit;
    return z;
}

ZnSdpTimeZoneAdjust* znSdpTimeZoneAdjustConstructCopyA(ZnSdpTimeZoneAdjust* z, const ZnSdpTimeZoneAdjust* source,
                                                       ZnAlloc*)
{
    *z = *source;
    return z;
}

ZnSdpTimeZoneAdjust* znSdpTimeZoneAdjustConstructCopy(ZnSdpTimeZoneAdjust* z, const ZnSdpTimeZoneAdjust* source)
{
    *z = *source;
    return z;
}

void znSdpTimeZoneAdjustDestruct(ZnSdpTimeZoneAdjust*) {}

ZnSdpTimeZoneAdjust* znSdpTimeZoneAdjustCopy(ZnSdpTimeZoneAdjust* z, const ZnSdpTimeZoneAdjust* source)
{
    *z = *source;
    return z;
}

int znSdpTimeZoneAdjustEqual(const ZnSdpTimeZoneAdjust* a, const ZnSdpTimeZoneAdjust* b)
{
    return a->time == b->time && a->offset == b->offset && a->offsetUnit == b->offsetUnit;
}

// ---- attribute

ZnSdpAttribute* znSdpAttributeConstructA(ZnSdpAttribute* a, const char* name, uint32_t nameLength,
                                         const char* value, uint32_t valueLength, ZnAlloc* alloc)
{
    // Null when either text cannot be built.
    return znSdpTextsConstruct({{&a->name, name, nameLength}, {&a->value, value, valueLength}}, alloc) ? a : nullptr;
}

ZnSdpAttribute* znSdpAttributeConstructCopyA(ZnSdpAttribute* a, const ZnSdpAttribute* source, ZnAlloc* alloc)
{
    return znSdpTextsConstruct({znSdpTextFrom(&a->name, &source->name), znSdpTextFrom(&a->value, &source->value)},
                               alloc)
               ? a
               : nullptr;
}

ZnSdpAttribute* znSdpAttributeConstructCopy(ZnSdpAttribute* a, const ZnSdpAttribute* source)
{
    return znSdpAttributeConstructCopyA(a, source, &znDefaultAlloc);
}

void znSdpAttributeDestruct(ZnSdpAttribute* a)
{
    znStringDestruct(&a->name);
    znStringDestruct(&a->value);
}

ZnSdpAttribute* znSdpAttributeCopy(ZnSdpAttribute* a, const ZnSdpAttribute* source)
{
    // Assigns both texts in place at the source's stored lengths.
    znStringAssignN(&a->name, source->name, znStringLength(source->name));
    znStringAssignN(&a->value, source->value, znStringLength(source->value));
    return a;
}

int znSdpAttributeEqual(const ZnSdpAttribute* a, const ZnSdpAttribute* b)
{
    return znSdpTextEqual(&a->name, &b->name) && znSdpTextEqual(&a->value, &b->value);
}

// ---- rtpmap

ZnSdpRtpMap* znSdpRtpMapConstructA(ZnSdpRtpMap* r, uint32_t payload, const char* encodingName, uint32_t n,
                                   uint32_t clockRate, ZnAlloc* alloc)
{
    r->payload = payload;
    r->clockRate = clockRate;
    // Encoding parameters start empty; they are set afterwards through the SetEncodingParameters
    // calls.
    return znSdpTextsConstruct({{&r->encodingName, encodingName, n}, {&r->encodingParameters, "", 0}}, alloc)
               ? r
               : nullptr;
}

ZnSdpRtpMap* znSdpRtpMapConstructCopyA(ZnSdpRtpMap* r, const ZnSdpRtpMap* source, ZnAlloc* alloc)
{
    r->payload = source->payload;
    r->clockRate = source->clockRate;
    return znSdpTextsConstruct({znSdpTextFrom(&r->encodingName, &source->encodingName),
                                znSdpTextFrom(&r->encodingParameters, &source->encodingParameters)},
                               alloc)
               ? r
               : nullptr;
}

ZnSdpRtpMap* znSdpRtpMapConstructCopy(ZnSdpRtpMap* r, const ZnSdpRtpMap* source)
{
    return znSdpRtpMapConstructCopyA(r, source, &znDefaultAlloc);
}

void znSdpRtpMapDestruct(ZnSdpRtpMap* r)
{
    znStringDestruct(&r->encodingName);
    znStringDestruct(&r->encodingParameters);
}

ZnSdpRtpMap* znSdpRtpMapCopy(ZnSdpRtpMap* r, const ZnSdpRtpMap* source)
{
    // Numbers are assigned first, then both texts at the source's stored lengths.
    r->payload = source->payload;
    r->clockRate = source->clockRate;
    znStringAssignN(&r->encodingName, source->encodingName, znStringLength(source->encodingName));
    znStringAssignN(&r->encodingParameters, source->encodingParameters, znStringLength(source->encodingParameters));
    return r;
}

int znSdpRtpMapEqual(const ZnSdpRtpMap* a, const ZnSdpRtpMap* b)
{
    return a->payload == b->payload && a->clockRate == b->clockRate &&
           znSdpTextEqual(&a->encodingName, &b->encodingName) &&
           znSdpTextEqual(&a->encodingParameters, &b->encodingParameters);
}

ZnString* znSdpRtpMapSetEncodingParameters(ZnSdpRtpMap* r, const char* text)
{
    return znStringAssign(&r->encodingParameters, text);
}

ZnString* znSdpRtpMapSetEncodingParametersN(ZnSdpRtpMap* r, const char* text, uint32_t n)
{
    return znStringAssignN(&r->encodingParameters, text, n);
}

ZnString* znSdpRtpMapSetEncodingParametersNumber(ZnSdpRtpMap* r, int32_t number)
{
    // 12 bytes hold any int32 in base 10: "-2147483648" is 11 characters plus the terminator.
    char digits[12];
    return znStringAssign(&r->encodingParameters, znItoa(number, digits, 10));
}

int32_t znSdpRtpMapGetEncodingParametersNumber(const ZnSdpRtpMap* r)
{
    // Empty parameters read as 1. Otherwise the leading decimal number is parsed with strtol: "2"
    // gives 2, and text with no leading digits gives 0.
    if (znStringLength(r->encodingParameters) == 0) {
        return 1;
    }
    return static_cast<int32_t>(std::strtol(r->encodingParameters, nullptr, 10));
}

ZnSdpTextSpan* znSdpTextSpanConstruct(ZnSdpTextSpan* s, const char* start, uint32_t length)
{
    // Stores the pointer and length only, so the text must outlive the span.
    s->start = start;
    s->length = length;
    return s;
}

// ---- common fields

ZnSdpCommonFields* znSdpCommonFieldsConstruct(ZnSdpCommonFields* f, ZnAlloc* alloc)
{
    // Optional objects start null and sendMode 0; only building the empty information text can
    // fail.
    f->bandwidth = nullptr;
    f->connection = nullptr;
    f->key = nullptr;
    f->sendMode = 0;
    _ZnListZnSdpAttributeConstruct(&f->attributes, alloc);
    _ZnListZnSdpRtpMapConstruct(&f->rtpMaps, alloc);
    return znSdpTextsConstruct({{&f->information, "", 0}}, alloc) ? f : nullptr;
}

void znSdpCommonFieldsConstructMove(ZnSdpCommonFields* f, ZnSdpCommonFields* source, ZnAlloc* alloc)
{
    // Pointers and the information string are taken over as they are, and the source still holds
    // the same pointers, so afterwards only f may be destructed.
    f->information = source->information;
    f->bandwidth = source->bandwidth;
    f->connection = source->connection;
    f->key = source->key;
    f->sendMode = source->sendMode;
    // The list headers hold their end node: relinked by a swap with an empty one.
    _ZnListZnSdpAttributeConstruct(&f->attributes, alloc);
    _ZnListZnSdpAttributeSwap(&f->attributes, &source->attributes);
    _ZnListZnSdpRtpMapConstruct(&f->rtpMaps, alloc);
    _ZnListZnSdpRtpMapSwap(&f->rtpMaps, &source->rtpMaps);
}

void znSdpCommonFieldsDestruct(ZnSdpCommonFields* f, ZnAlloc* alloc)
{
    // Each optional object is freed with alloc, which must be the allocator it was built with; the
    // lists are cleared of their entries.
    znStringDestruct(&f->information);
    releaseObject(&f->connection, alloc, znSdpConnectionDestruct);
    releaseObject(&f->bandwidth, alloc, znSdpBandwidthDestruct);
    releaseObject(&f->key, alloc, znSdpKeyDestruct);
    _ZnListZnSdpAttributeClear(&f->attributes);
    _ZnListZnSdpRtpMapClear(&f->rtpMaps);
}

ZnSdpCommonFields* znSdpCommonFieldsConstructCopy(ZnSdpCommonFields* f, const ZnSdpCommonFields* source,
                                                  ZnAlloc* alloc)
{
    // Starts from an empty block so a failure at any later step can end in one destruct.
    if (znSdpCommonFieldsConstruct(f, alloc) == nullptr) {
        return nullptr;
    }
    // Each later step runs only while ok holds, so the first failure turns the rest into no-ops.
    bool ok = znSdpCommonFieldsSetInformation(f, source->information, znStringLength(source->information)) != nullptr;
    if (ok && source->connection != nullptr) {
        ok = replaceObject(&f->connection, alloc, znSdpConnectionDestruct, [&](ZnSdpConnection* c) {
                 return znSdpConnectionConstructCopyA(c, source->connection, alloc);
             }) != nullptr;
    }
    if (ok && source->key != nullptr) {
        // Goes through SetKeyCopy, which copies the method text only for the other-key-method
        // code.
        ok = znSdpCommonFieldsSetKeyCopy(f, source->key, alloc) != nullptr;
    }
    if (ok && source->bandwidth != nullptr) {
        ok = znSdpCommonFieldsSetBandwidth(f, source->bandwidth->modifier, znStringLength(source->bandwidth->modifier),
                                           source->bandwidth->value, alloc) != nullptr;
    }
    znSdpListForEach(&source->attributes, [&](const ZnSdpAttribute* a) {
        ok = ok && znSdpCommonFieldsAddAttribute(f, a->name, znStringLength(a->name), a->value,
                                                 znStringLength(a->value), alloc) != nullptr;
    });
    // Each rtpmap is added with payload, name and clock rate, then its parameters, which AddRtpMap
    // builds empty, are copied; once ok is false no entry is added.
    znSdpListForEach(&source->rtpMaps, [&](const ZnSdpRtpMap* r) {
        ZnSdpRtpMap* added =
            ok ? znSdpCommonFieldsAddRtpMap(f, r->payload, r->encodingName, znStringLength(r->encodingName),
                                            r->clockRate, alloc)
               : nullptr;
        ok = added != nullptr && znSdpRtpMapSetEncodingParametersN(added, r->encodingParameters,
                                                                   znStringLength(r->encodingParameters)) != nullptr;
    });
    // sendMode is copied on the failure path too, where the destruct below follows.
    f->sendMode = source->sendMode;
    if (!ok) {
        // On failure the whole block is destroyed and f left raw, which is why
        // znSdpMsgConstructCopyA rebuilds an empty block after a null.
        znSdpCommonFieldsDestruct(f, alloc);
        return nullptr;
    }
    return f;
}

int znSdpCommonFieldsEqual(const ZnSdpCommonFields* a, const ZnSdpCommonFields* b)
{
    // sendMode and information first, then the optional objects through sameOptional, then both
    // lists in order.
    return a->sendMode == b->sendMode && znSdpTextEqual(&a->information, &b->information) &&
           sameOptional(a->bandwidth, b->bandwidth, znSdpBandwidthEqual) &&
           sameOptional(a->connection, b->connection, znSdpConnectionEqual) &&
           sameOptional(a->key, b->key, znSdpKeyEqual) && _ZnListZnSdpAttributeEqual(&a->attributes, &b->attributes) &&
           _ZnListZnSdpRtpMapEqual(&a->rtpMaps, &b->rtpMaps);
}

ZnString* znSdpCommonFieldsSetInformation(ZnSdpCommonFields* f, const char* text, uint32_t n)
{
    return znStringAssignN(&f->information, text, n);
}

ZnSdpConnection* znSdpCommonFieldsSetConnection(ZnSdpCommonFields* f, ZnSdpKeywordCode netType,
                                                ZnSdpKeywordCode addrType, const char* address, uint32_t n,
                                                ZnAlloc* alloc)
{
    // Rebuilt in place by replaceObject: pointers to an existing connection stay valid on success,
    // and a failed build leaves no connection.
    return replaceObject(&f->connection, alloc, znSdpConnectionDestruct, [&](ZnSdpConnection* c) {
        return znSdpConnectionConstructA(c, netType, addrType, address, n, alloc);
    });
}

ZnSdpBandwidth* znSdpCommonFieldsSetBandwidth(ZnSdpCommonFields* f, const char* modifier, uint32_t n,
                                              uint32_t value, ZnAlloc* alloc)
{
    // Same in-place replacement as for the connection.
    return replaceObject(&f->bandwidth, alloc, znSdpBandwidthDestruct,
                         [&](ZnSdpBandwidth* b) { return znSdpBandwidthConstructA(b, modifier, n, value, alloc); });
}

ZnSdpKey* znSdpCommonFieldsSetKey(ZnSdpCommonFields* f, ZnSdpKeywordCode method, const char* data, uint32_t n,
                                  ZnAlloc* alloc)
{
    return replaceObject(&f->key, alloc, znSdpKeyDestruct,
                         [&](ZnSdpKey* k) { return znSdpKeyConstructA(k, method, data, n, alloc); });
}

ZnSdpKey* znSdpCommonFieldsSetKeyCopy(ZnSdpCommonFields* f, const ZnSdpKey* key, ZnAlloc* alloc)
{
    // Copying the block's own key onto itself would destroy the source before it is read, so it
    // returns early.
    if (key == f->key) {
        return f->key;
    }
    return replaceObject(&f->key, alloc, znSdpKeyDestruct,
                         [&](ZnSdpKey* k) { return znSdpKeyConstructCopyA(k, key, alloc); });
}

ZnSdpAttribute* znSdpCommonFieldsAddAttribute(ZnSdpCommonFields* f, const char* name, uint32_t nameLength,
                                              const char* value, uint32_t valueLength, ZnAlloc* alloc)
{
    // The attribute is built in a new back slot and the slot dropped on failure; a null slot also
    // gives null.
    ZnSdpAttribute* slot = _ZnListZnSdpAttributeAllocBack(&f->attributes);
    if (slot != nullptr && znSdpAttributeConstructA(slot, name, nameLength, value, valueLength, alloc) == nullptr) {
        znSdpListDropBack<_ZnListZnSdpAttributeImpl>(&f->attributes);
        return nullptr;
    }
    return slot;
}

ZnSdpRtpMap* znSdpCommonFieldsAddRtpMap(ZnSdpCommonFields* f, uint32_t payload, const char* encodingName,
                                        uint32_t n, uint32_t clockRate, ZnAlloc* alloc)
{
    ZnSdpRtpMap* slot = _ZnListZnSdpRtpMapAllocBack(&f->rtpMaps);
    // Same as for attributes; the new rtpmap's encoding parameters start empty.
    if (slot != nullptr && znSdpRtpMapConstructA(slot, payload, encodingName, n, clockRate, alloc) == nullptr) {
        znSdpListDropBack<_ZnListZnSdpRtpMapImpl>(&f->rtpMaps);
        return nullptr;
    }
    return slot;
}
