/*
 * Builds, copies, compares and edits ZnSdpMediaDescr values, one m= block each. Strings and lists
 * use the allocator given at construction, which Copy keeps. Formats and ATM virtual-connection
 * parts live in two text lists, with the parts' kinds in a parallel fixed array; attributes,
 * rtpmaps, connection and key live in the shared common fields. The connection and key getters
 * read the description's own entries first and fall back to the owner message. Every other call
 * needs a description that was constructed or copy-constructed, and destruct ends it.
 */
#include "sdp/znsdpmedia.h"

#include <cstdlib>
#include <cstring>

#include "core/util/znstrutil.h"
#include "sdp/znsdpmsg.h"
#include "sdp/znsdptexts.h"

namespace {

ZnString* addText(_ZnListZnString* l, const char* text, uint32_t n)
{
    // On a failed string copy the just-added slot is taken off again, so the list keeps no unbuilt
    // entry. A null slot, from a failed grow, also returns null.
    ZnString* slot = _ZnListZnStringAllocBack(l);
    if (slot != nullptr && znStringConstructN(slot, text, n, l->allocator) == nullptr) {
        znSdpListDropBack<_ZnListZnStringImpl>(l);
        return nullptr;
    }
    return slot;
}

} // namespace

ZnSdpMediaDescr* znSdpMediaDescrConstructA(ZnSdpMediaDescr* m, ZnSdpKeywordCode mediaType, int32_t port,
                                           ZnSdpKeywordCode protocol, ZnAlloc* alloc)
{
    m->mediaType = mediaType;
    m->port = port;
    m->numOfPorts = 0;
    m->protocol = protocol;
    // Clearing all four kinds means entries beyond the part count read as 0 until parts are added.
    std::memset(m->vcIdTypes, 0, sizeof m->vcIdTypes);
    m->owner = nullptr;
    m->allocator = alloc;
    _ZnListZnStringConstruct(&m->formats, alloc);
    _ZnListZnStringConstruct(&m->vcIdValues, alloc);
    // The three texts start empty; the media type and protocol codes decide later whether the
    // other-value texts are used.
    if (!znSdpTextsConstruct({{&m->otherMediaType, "", 0}, {&m->nasText, "", 0}, {&m->otherProtocol, "", 0}},
                             alloc)) {
        return nullptr;
    }
    // The texts built above are released here, since the caller gets null and has no description
    // to destruct.
    if (znSdpCommonFieldsConstruct(&m->common, alloc) == nullptr) {
        znStringDestruct(&m->otherMediaType);
        znStringDestruct(&m->nasText);
        znStringDestruct(&m->otherProtocol);
        return nullptr;
    }
    return m;
}

ZnSdpMediaDescr* znSdpMediaDescrConstructCopyA(ZnSdpMediaDescr* m, const ZnSdpMediaDescr* source, ZnAlloc* alloc)
{
    // The copy keeps the source's owner but takes the new allocator.
    m->owner = source->owner;
    m->allocator = alloc;
    m->mediaType = source->mediaType;
    m->port = source->port;
    m->numOfPorts = source->numOfPorts;
    m->protocol = source->protocol;
    std::memcpy(m->vcIdTypes, source->vcIdTypes, sizeof m->vcIdTypes);
    // Other-value texts are carried over only when the code says they are in use; otherwise they
    // start empty, so an unused text on the source is not copied. nasText is always copied.
    const bool otherMedia = source->mediaType == znSdpKwOtherMediaType;
    const bool otherProtocol = source->protocol == znSdpKwOtherProtocol;
    if (!znSdpTextsConstruct(
            {otherMedia ? znSdpTextFrom(&m->otherMediaType, &source->otherMediaType)
                        : ZnSdpTextInit{&m->otherMediaType, "", 0},
             znSdpTextFrom(&m->nasText, &source->nasText),
             otherProtocol ? znSdpTextFrom(&m->otherProtocol, &source->otherProtocol)
                           : ZnSdpTextInit{&m->otherProtocol, "", 0}},
            alloc)) {
        return nullptr;
    }
    bool ok = _ZnListZnStringConstructCopy(&m->formats, &source->formats, alloc) != nullptr;
    // The list copy is called before ok is tested, so both lists are always constructed and the
    // cleanup below can destruct both whichever step failed.
    ok = _ZnListZnStringConstructCopy(&m->vcIdValues, &source->vcIdValues, alloc) != nullptr && ok;
    // The common fields are built only when both lists copied; the cleanup below does not touch
    // them.
    ok = ok && znSdpCommonFieldsConstructCopy(&m->common, &source->common, alloc) != nullptr;
    if (!ok) {
        _ZnListZnStringDestruct(&m->formats);
        _ZnListZnStringDestruct(&m->vcIdValues);
        znStringDestruct(&m->otherMediaType);
        znStringDestruct(&m->nasText);
        znStringDestruct(&m->otherProtocol);
        return nullptr;
    }
    return m;
}

ZnSdpMediaDescr* znSdpMediaDescrConstructCopy(ZnSdpMediaDescr* m, const ZnSdpMediaDescr* source)
{
    return znSdpMediaDescrConstructCopyA(m, source, &znDefaultAlloc);
}

ZnSdpMediaDescr* znSdpMediaDescrCopy(ZnSdpMediaDescr* m, const ZnSdpMediaDescr* source)
{
    // Self-copy returns at once, because destructing first would free the very source being
    // copied.
    if (m == source) {
        return m;
    }
    // The destination keeps its own allocator, read before destruct. If the copy-construct then
    // fails, its null result is returned.
    ZnAlloc* alloc = m->allocator;
    znSdpMediaDescrDestruct(m);
    return znSdpMediaDescrConstructCopyA(m, source, alloc);
}

void znSdpMediaDescrDestruct(ZnSdpMediaDescr* m)
{
    znStringDestruct(&m->otherMediaType);
    znStringDestruct(&m->nasText);
    znStringDestruct(&m->otherProtocol);
    _ZnListZnStringDestruct(&m->formats);
    _ZnListZnStringDestruct(&m->vcIdValues);
    znSdpCommonFieldsDestruct(&m->common, m->allocator);
}

int znSdpMediaDescrEqual(const ZnSdpMediaDescr* a, const ZnSdpMediaDescr* b)
{
    // Kinds are compared only for a's first parts entries, and only after the value lists have
    // matched, so both have that many. Kinds left past the count, as after ClearVcIds, never
    // count.
    const uint32_t parts = a->vcIdValues.size;
    return a->mediaType == b->mediaType && a->port == b->port && a->numOfPorts == b->numOfPorts &&
           a->protocol == b->protocol && znSdpTextEqual(&a->otherMediaType, &b->otherMediaType) &&
           znSdpTextEqual(&a->nasText, &b->nasText) && znSdpTextEqual(&a->otherProtocol, &b->otherProtocol) &&
           _ZnListZnStringEqual(&a->formats, &b->formats) && _ZnListZnStringEqual(&a->vcIdValues, &b->vcIdValues) &&
           std::memcmp(a->vcIdTypes, b->vcIdTypes, parts * sizeof a->vcIdTypes[0]) == 0 &&
           znSdpCommonFieldsEqual(&a->common, &b->common);
}

ZN_SDP_OTHER_KEYWORD(MediaDescr, MediaType, mediaType, otherMediaType, znSdpKwOtherMediaType)
ZN_SDP_OTHER_KEYWORD(MediaDescr, Protocol, protocol, otherProtocol, znSdpKwOtherProtocol)

void znSdpMediaDescrSetNasText(ZnSdpMediaDescr* m, const char* text)
{
    znSdpMediaDescrSetNasTextN(m, text, znSdpTextLength(text));
}

void znSdpMediaDescrSetNasTextN(ZnSdpMediaDescr* m, const char* text, uint32_t n)
{
    znStringAssignN(&m->nasText, text, n);
}

uint32_t znSdpMediaDescrGetNumOfFormats(const ZnSdpMediaDescr* m)
{
    return m->formats.size;
}

const char* znSdpMediaDescrGetFormat(ZnSdpMediaDescr* m, uint32_t i)
{
    return *_ZnListZnStringAt(&m->formats, i);
}

ZnString* znSdpMediaDescrAddFormat(ZnSdpMediaDescr* m, const char* text)
{
    return addText(&m->formats, text, znSdpTextLength(text));
}

ZnString* znSdpMediaDescrAddFormatN(ZnSdpMediaDescr* m, const char* text, uint32_t n)
{
    return addText(&m->formats, text, n);
}

void znSdpMediaDescrRemoveFormat(ZnSdpMediaDescr* m, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnStringImpl>(&m->formats, i);
}

void znSdpMediaDescrClearFormats(ZnSdpMediaDescr* m)
{
    _ZnListZnStringClear(&m->formats);
}

uint32_t znSdpMediaDescrGetNumOfPayloads(const ZnSdpMediaDescr* m)
{
    // Payloads are the formats themselves, so this count equals the format count.
    return m->formats.size;
}

int32_t znSdpMediaDescrGetPayload(ZnSdpMediaDescr* m, uint32_t i)
{
    // atoi gives 0 for a format that does not start with digits, so "t38" reads as 0, not 80000.
    return std::atoi(znSdpMediaDescrGetFormat(m, i));
}

ZnString* znSdpMediaDescrAddPayloadNumber(ZnSdpMediaDescr* m, int32_t payload)
{
    if (payload == 80000) {
        return znSdpMediaDescrAddFormat(m, "t38");
    }
    // Twelve bytes hold the longest int32 text, "-2147483648", with its NUL.
    char digits[12];
    return znSdpMediaDescrAddFormat(m, znItoa(payload, digits, 10));
}

uint32_t znSdpMediaDescrGetNumOfAttr(const ZnSdpMediaDescr* m)
{
    return m->common.attributes.size;
}

ZnSdpAttribute* znSdpMediaDescrGetAttribute(ZnSdpMediaDescr* m, uint32_t i)
{
    return _ZnListZnSdpAttributeAt(&m->common.attributes, i);
}

ZnSdpAttribute* znSdpMediaDescrAddAttribute(ZnSdpMediaDescr* m, const char* name, uint32_t nameLength,
                                            const char* value, uint32_t valueLength)
{
    return znSdpCommonFieldsAddAttribute(&m->common, name, nameLength, value, valueLength, m->allocator);
}

void znSdpMediaDescrRemoveAttribute(ZnSdpMediaDescr* m, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpAttributeImpl>(&m->common.attributes, i);
}

void znSdpMediaDescrClearAttributes(ZnSdpMediaDescr* m)
{
    _ZnListZnSdpAttributeClear(&m->common.attributes);
}

uint32_t znSdpMediaDescrGetNumOfRtpMaps(const ZnSdpMediaDescr* m)
{
    return m->common.rtpMaps.size;
}

ZnSdpRtpMap* znSdpMediaDescrGetRtpMap(ZnSdpMediaDescr* m, uint32_t i)
{
    return _ZnListZnSdpRtpMapAt(&m->common.rtpMaps, i);
}

ZnSdpRtpMap* znSdpMediaDescrAddRtpMap(ZnSdpMediaDescr* m, uint32_t payload, const char* encodingName,
                                      uint32_t clockRate)
{
    return znSdpCommonFieldsAddRtpMap(&m->common, payload, encodingName, znSdpTextLength(encodingName), clockRate,
                                      m->allocator);
}

void znSdpMediaDescrRemoveRtpMap(ZnSdpMediaDescr* m, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpRtpMapImpl>(&m->common.rtpMaps, i);
}

void znSdpMediaDescrClearRtpMaps(ZnSdpMediaDescr* m)
{
    _ZnListZnSdpRtpMapClear(&m->common.rtpMaps);
}

uint32_t znSdpMediaDescrAddVcId(ZnSdpMediaDescr* m, ZnSdpKeywordCode kind, const char* text, uint32_t n)
{
    const uint32_t count = m->vcIdValues.size;
    // The kind goes in at the old count only after the text was added, so a failed add or a fifth
    // part leaves both unchanged. The returned count shows the outcome: 3 parts plus one gives 4,
    // while 4 plus one stays 4.
    if (count < znSdpMaxVcIds && addText(&m->vcIdValues, text, n) != nullptr) {
        m->vcIdTypes[count] = kind;
    }
    return m->vcIdValues.size;
}

uint32_t znSdpMediaDescrGetNumOfVcIds(const ZnSdpMediaDescr* m)
{
    return m->vcIdValues.size;
}

ZnSdpKeywordCode znSdpMediaDescrGetVcIdType(const ZnSdpMediaDescr* m, uint32_t i)
{
    // The bound is the array size, not the part count, so an i from the count up to 3 passes and
    // reads 0 or a kind left over.
    ZN_ASSERT_TEXT(i < znSdpMaxVcIds, "i < znSdpMaxVcIds", "znSdpMediaDescrGetVcIdType");
    return m->vcIdTypes[i];
}

const char* znSdpMediaDescrGetVcIdValue(ZnSdpMediaDescr* m, uint32_t i)
{
    return *_ZnListZnStringAt(&m->vcIdValues, i);
}

void znSdpMediaDescrClearVcIds(ZnSdpMediaDescr* m)
{
    // Only the texts are cleared; the kinds stay in the array until new parts overwrite them.
    _ZnListZnStringClear(&m->vcIdValues);
}

ZnSdpKeywordCode znSdpMediaDescrGetConnectionNetType(const ZnSdpMediaDescr* m)
{
    // The description's own connection comes first, then the owner's. A description built alone
    // with no connection gives 0.
    if (m->common.connection != nullptr) {
        return m->common.connection->netType;
    }
    return m->owner != nullptr ? znSdpMsgGetConnectionNetType(m->owner) : 0;
}

ZnSdpKeywordCode znSdpMediaDescrGetConnectionAddrType(const ZnSdpMediaDescr* m)
{
    if (m->common.connection != nullptr) {
        return m->common.connection->addrType;
    }
    return m->owner != nullptr ? znSdpMsgGetConnectionAddrType(m->owner) : 0;
}

const char* znSdpMediaDescrGetConnectionAddress(const ZnSdpMediaDescr* m)
{
    if (m->common.connection != nullptr) {
        return m->common.connection->address;
    }
    // With no owner, an empty string, not null, stands for no address.
    return m->owner != nullptr ? znSdpMsgGetConnectionAddress(m->owner) : "";
}

ZnSdpKeywordCode znSdpMediaDescrGetKeyMethod(const ZnSdpMediaDescr* m)
{
    if (m->common.key != nullptr) {
        return m->common.key->method;
    }
    return m->owner != nullptr ? znSdpMsgGetKeyMethod(m->owner) : 0;
}

const char* znSdpMediaDescrGetKeyData(const ZnSdpMediaDescr* m)
{
    if (m->common.key != nullptr) {
        return m->common.key->data;
    }
    return m->owner != nullptr ? znSdpMsgGetKeyData(m->owner) : "";
}
