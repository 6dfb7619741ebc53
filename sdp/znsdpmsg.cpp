/*
 * Implements the ZnSdpMsg record: construction on a given or the default allocator, deep copy,
 * move, destruction, equality, and the getters, setters and list editors for each of its lines.
 * The copy constructor first builds an empty message with znSdpMsgConstructA, so every member is
 * destructible before any copying starts and most failures end in one znSdpMsgDestruct.
 * Connection, bandwidth, key, attributes and rtpmaps live in the common block and are reached
 * through the znSdpCommonFields calls with the message's allocator. Media descriptions carry an
 * owner pointer back to their message, which adoptMedia or the add calls set whenever entries
 * arrive. The file ends by wrapping the generic list as ZnSdpMsgList, with an append that moves a
 * message in when the allocators match.
 */
#include "sdp/znsdpmsg.h"

#include <cstring>

#include "sdp/znsdptexts.h"

namespace {

// Points every media description's owner at msg; it is called after the list was filled by copy or
// taken over by swap, when the entries still carry whatever owner they held before.
void adoptMedia(ZnSdpMsg* msg)
{
    znSdpListForEach(&msg->mediaDescriptions, [msg](ZnSdpMediaDescr* m) { m->owner = msg; });
}

// Appends a slot, builds the element there with build(slot) and gives the slot
// back when the build fails.
template <typename Impl, typename Build>
auto addElement(typename Impl::L* l, Build build)
{
    auto* slot = znSdpListAllocBack<Impl>(l);
    if (slot != nullptr && build(slot) == nullptr) {
        znSdpListDropBack<Impl>(l);
        // Both returns must deduce one type for auto, so the null is cast to the slot's pointer
        // type.
        return static_cast<decltype(slot)>(nullptr);
    }
    return slot;
}

} // namespace

ZnSdpMsg* znSdpMsgConstructA(ZnSdpMsg* msg, ZnAlloc* alloc)
{
    // Zeroing the whole buffer leaves version as the terminated text "0" with no indeterminate
    // bytes after it, which matters because copy and move take over all znSdpVersionSize bytes.
    std::memset(msg->version, 0, sizeof msg->version);
    msg->version[0] = '0';
    msg->allocator = alloc;
    msg->origin = nullptr;
    msg->parsePosition = 0;
    msg->parseLength = 0;
    _ZnListZnSdpEmailConstruct(&msg->emails, alloc);
    _ZnListZnSdpPhoneConstruct(&msg->phones, alloc);
    _ZnListZnSdpSessionTimeConstruct(&msg->sessionTimes, alloc);
    _ZnListZnSdpTimeZoneAdjustConstruct(&msg->zoneAdjustments, alloc);
    _ZnListZnSdpMediaDescrConstruct(&msg->mediaDescriptions, alloc);
    // Session name and URI start empty; a failure here returns before the common block exists, so
    // msg must then be treated as raw.
    if (!znSdpTextsConstruct({{&msg->sessionName, "", 0}, {&msg->uri, "", 0}}, alloc)) {
        return nullptr;
    }
    // If the common block cannot be built, the two strings just made are released so that null
    // leaves nothing to destruct.
    if (znSdpCommonFieldsConstruct(&msg->common, alloc) == nullptr) {
        znStringDestruct(&msg->sessionName);
        znStringDestruct(&msg->uri);
        return nullptr;
    }
    return msg;
}

ZnSdpMsg* znSdpMsgConstruct(ZnSdpMsg* msg)
{
    return znSdpMsgConstructA(msg, &znDefaultAlloc);
}

ZnSdpMsg* znSdpMsgConstructCopyA(ZnSdpMsg* msg, const ZnSdpMsg* source, ZnAlloc* alloc)
{
    // Starting from an empty message makes every member destructible, so later failures can fall
    // back on znSdpMsgDestruct; a null from here leaves msg raw.
    if (znSdpMsgConstructA(msg, alloc) == nullptr) {
        return nullptr;
    }
    // All znSdpVersionSize bytes are taken over, terminator included.
    std::memcpy(msg->version, source->version, sizeof msg->version);
    bool ok = true;
    if (source->origin != nullptr) {
        // The copy gets its own origin from alloc; if its construction fails the memory is freed
        // and origin reset to null so the destructor skips it, and ok turns false.
        msg->origin = static_cast<ZnSdpOrigin*>(znAllocAllocate(alloc, sizeof(ZnSdpOrigin)));
        if (msg->origin != nullptr && znSdpOriginConstructCopyA(msg->origin, source->origin, alloc) == nullptr) {
            znAllocDeallocate(alloc, sizeof(ZnSdpOrigin), msg->origin);
            msg->origin = nullptr;
        }
        ok = msg->origin != nullptr;
    }
    // Each step runs only while ok holds, so the first failure skips the rest; the source text is
    // taken at its stored length.
    ok = ok && znSdpMsgSetSessionName(msg, source->sessionName, znStringLength(source->sessionName)) != nullptr;
    ok = ok && znSdpMsgSetUri(msg, source->uri, znStringLength(source->uri)) != nullptr;
    ok = ok && _ZnListZnSdpEmailCopy(&msg->emails, &source->emails) != nullptr;
    ok = ok && _ZnListZnSdpPhoneCopy(&msg->phones, &source->phones) != nullptr;
    if (ok) {
        // The empty block from znSdpMsgConstructA is destroyed first because
        // znSdpCommonFieldsConstructCopy builds into raw memory by calling
        // znSdpCommonFieldsConstruct itself.
        znSdpCommonFieldsDestruct(&msg->common, alloc);
        ok = znSdpCommonFieldsConstructCopy(&msg->common, &source->common, alloc) != nullptr;
        // On failure znSdpCommonFieldsConstructCopy has already destroyed the block, so it is raw
        // at this point.
        if (!ok) {
            // The message must stay destructible: give it an empty block again.
            ok = false;
            // If even an empty block cannot be built, znSdpMsgDestruct must not run because it
            // would destroy the raw common block, so the strings, the two filled lists and the
            // origin are torn down by hand before returning null.
            if (znSdpCommonFieldsConstruct(&msg->common, alloc) == nullptr) {
                znStringDestruct(&msg->sessionName);
                znStringDestruct(&msg->uri);
                _ZnListZnSdpEmailDestruct(&msg->emails);
                _ZnListZnSdpPhoneDestruct(&msg->phones);
                if (msg->origin != nullptr) {
                    znSdpOriginDestruct(msg->origin);
                    znAllocDeallocate(alloc, sizeof(ZnSdpOrigin), msg->origin);
                }
                return nullptr;
            }
        }
    }
    // The remaining lists are copied only when every earlier step succeeded.
    ok = ok && _ZnListZnSdpSessionTimeCopy(&msg->sessionTimes, &source->sessionTimes) != nullptr;
    ok = ok && _ZnListZnSdpTimeZoneAdjustCopy(&msg->zoneAdjustments, &source->zoneAdjustments) != nullptr;
    ok = ok && _ZnListZnSdpMediaDescrCopy(&msg->mediaDescriptions, &source->mediaDescriptions) != nullptr;
    // Whatever failed, every member is constructed here, so one full destruct releases the partial
    // copy.
    if (!ok) {
        znSdpMsgDestruct(msg);
        return nullptr;
    }
    // Copied entries are re-pointed at this message as their owner.
    adoptMedia(msg);
    return msg;
}

ZnSdpMsg* znSdpMsgConstructCopy(ZnSdpMsg* msg, const ZnSdpMsg* source)
{
    return znSdpMsgConstructCopyA(msg, source, &znDefaultAlloc);
}

ZnSdpMsg* znSdpMsgCopy(ZnSdpMsg* msg, const ZnSdpMsg* source)
{
    // Self-copy returns early; destroying first would wipe the source before it is read.
    if (msg == source) {
        return msg;
    }
    // The target keeps its own allocator, not the source's: it is read before destruction and
    // handed to the rebuild. When the rebuild fails, null comes back and msg holds no message.
    ZnAlloc* alloc = msg->allocator;
    znSdpMsgDestruct(msg);
    return znSdpMsgConstructCopyA(msg, source, alloc);
}

void znSdpMsgConstructMove(ZnSdpMsg* msg, ZnSdpMsg* source)
{
    // The moved message takes the source's allocator, since every member it takes over came from
    // there.
    ZnAlloc* alloc = source->allocator;
    std::memcpy(msg->version, source->version, sizeof msg->version);
    msg->allocator = alloc;
    msg->origin = source->origin;
    msg->sessionName = source->sessionName;
    msg->uri = source->uri;
    msg->parsePosition = source->parsePosition;
    msg->parseLength = source->parseLength;
    // The list headers hold their end node: relinked by a swap with an empty one.
    _ZnListZnSdpEmailConstruct(&msg->emails, alloc);
    _ZnListZnSdpEmailSwap(&msg->emails, &source->emails);
    _ZnListZnSdpPhoneConstruct(&msg->phones, alloc);
    _ZnListZnSdpPhoneSwap(&msg->phones, &source->phones);
    // The common block is taken over the same way, its lists relinked by swap inside
    // znSdpCommonFieldsConstructMove.
    znSdpCommonFieldsConstructMove(&msg->common, &source->common, alloc);
    _ZnListZnSdpSessionTimeConstruct(&msg->sessionTimes, alloc);
    _ZnListZnSdpSessionTimeSwap(&msg->sessionTimes, &source->sessionTimes);
    _ZnListZnSdpTimeZoneAdjustConstruct(&msg->zoneAdjustments, alloc);
    _ZnListZnSdpTimeZoneAdjustSwap(&msg->zoneAdjustments, &source->zoneAdjustments);
    _ZnListZnSdpMediaDescrConstruct(&msg->mediaDescriptions, alloc);
    _ZnListZnSdpMediaDescrSwap(&msg->mediaDescriptions, &source->mediaDescriptions);
    // The media entries taken over still name source as owner; they are re-pointed at msg.
    adoptMedia(msg);
}

void znSdpMsgDestruct(ZnSdpMsg* msg)
{
    // The common block is given the message's allocator because its optional objects are freed
    // through it.
    znSdpCommonFieldsDestruct(&msg->common, msg->allocator);
    if (msg->origin != nullptr) {
        znSdpOriginDestruct(msg->origin);
        // origin is nulled so the record reads as having no origin line.
        znAllocDeallocate(msg->allocator, sizeof(ZnSdpOrigin), msg->origin);
        msg->origin = nullptr;
    }
    znStringDestruct(&msg->sessionName);
    znStringDestruct(&msg->uri);
    _ZnListZnSdpEmailDestruct(&msg->emails);
    _ZnListZnSdpPhoneDestruct(&msg->phones);
    _ZnListZnSdpSessionTimeDestruct(&msg->sessionTimes);
    _ZnListZnSdpTimeZoneAdjustDestruct(&msg->zoneAdjustments);
    _ZnListZnSdpMediaDescrDestruct(&msg->mediaDescriptions);
}

int znSdpMsgEqual(const ZnSdpMsg* a, const ZnSdpMsg* b)
{
    // The same pointer is equal without looking at the fields.
    if (a == b) {
        return 1;
    }
    // An absent origin equals only another absent origin; when both exist their fields decide.
    const bool origins = a->origin == nullptr || b->origin == nullptr ? a->origin == b->origin
                                                                      : znSdpOriginEqual(a->origin, b->origin) != 0;
    // The version compares over at most znSdpVersionSize bytes; the other fields follow in
    // declaration order, and the first mismatch stops the comparison.
    return origins && std::strncmp(a->version, b->version, sizeof a->version) == 0 &&
           znSdpTextEqual(&a->sessionName, &b->sessionName) && znSdpTextEqual(&a->uri, &b->uri) &&
           _ZnListZnSdpEmailEqual(&a->emails, &b->emails) && _ZnListZnSdpPhoneEqual(&a->phones, &b->phones) &&
           znSdpCommonFieldsEqual(&a->common, &b->common) &&
           _ZnListZnSdpSessionTimeEqual(&a->sessionTimes, &b->sessionTimes) &&
           _ZnListZnSdpTimeZoneAdjustEqual(&a->zoneAdjustments, &b->zoneAdjustments) &&
           _ZnListZnSdpMediaDescrEqual(&a->mediaDescriptions, &b->mediaDescriptions);
}

void znSdpMsgSetVersion(ZnSdpMsg* msg, const char* text, uint32_t n)
{
    // n is capped at znSdpVersionSize - 1, that is 7, so the terminator always fits, and strnlen
    // then stops early at a NUL: n = 10 with "1234567890" keeps "1234567", and n = 5 with "2"
    // keeps "2".
    n = n < znSdpVersionSize - 1 ? n : znSdpVersionSize - 1;
    const size_t length = strnlen(text, n);
    std::memcpy(msg->version, text, length);
    msg->version[length] = '\0';
}

ZnSdpOrigin* znSdpMsgSetOrigin(ZnSdpMsg* msg, const char* userName, uint32_t userNameLength, const char* sessionId,
                               uint32_t sessionIdLength, const char* version, uint32_t versionLength,
                               ZnSdpKeywordCode netType, ZnSdpKeywordCode addrType, const char* address,
                               uint32_t addressLength)
{
    // The first call allocates the origin; later calls destroy it and rebuild in the same memory,
    // so pointers to it stay valid.
    if (msg->origin == nullptr) {
        msg->origin = static_cast<ZnSdpOrigin*>(znAllocAllocate(msg->allocator, sizeof(ZnSdpOrigin)));
        if (msg->origin == nullptr) {
            return nullptr;
        }
    } else {
        znSdpOriginDestruct(msg->origin);
    }
    // If the build fails the memory is freed and origin becomes null, so the previous origin is
    // gone as well and null is returned.
    if (znSdpOriginConstructA(msg->origin, userName, userNameLength, sessionId, sessionIdLength, version,
                              versionLength, netType, addrType, address, addressLength, msg->allocator) == nullptr) {
        znAllocDeallocate(msg->allocator, sizeof(ZnSdpOrigin), msg->origin);
        msg->origin = nullptr;
    }
    return msg->origin;
}

ZnSdpOrigin* znSdpMsgSetDefaultOrigin(ZnSdpMsg* msg, const char* address)
{
    // Fixed user name "_", session id "0" and version "0", with znSdpKwIn and znSdpKwIp4 as the
    // types; the address length comes from znSdpTextLength.
    return znSdpMsgSetOrigin(msg, "_", 1, "0", 1, "0", 1, znSdpKwIn, znSdpKwIp4, address, znSdpTextLength(address));
}

ZnString* znSdpMsgSetSessionName(ZnSdpMsg* msg, const char* text, uint32_t n)
{
    // Returns what znStringAssignN returns, which znSdpMsgConstructCopyA treats as a failure when
    // null.
    return znStringAssignN(&msg->sessionName, text, n);
}

ZnString* znSdpMsgSetUri(ZnSdpMsg* msg, const char* text, uint32_t n)
{
    return znStringAssignN(&msg->uri, text, n);
}

ZnSdpConnection* znSdpMsgGetConnection(ZnSdpMsg* msg)
{
    // Null while no connection is set; the connection is optional and held in the common block.
    return msg->common.connection;
}

ZnSdpConnection* znSdpMsgSetConnection(ZnSdpMsg* msg, ZnSdpKeywordCode netType, ZnSdpKeywordCode addrType,
                                       const char* address)
{
    // Replaces any existing connection in place; a failed build leaves the message with no
    // connection.
    return znSdpCommonFieldsSetConnection(&msg->common, netType, addrType, address, znSdpTextLength(address),
                                          msg->allocator);
}

ZnSdpKeywordCode znSdpMsgGetConnectionNetType(const ZnSdpMsg* msg)
{
    // 0 stands for no connection here, as "" does for the address below.
    return msg->common.connection != nullptr ? msg->common.connection->netType : 0;
}

ZnSdpKeywordCode znSdpMsgGetConnectionAddrType(const ZnSdpMsg* msg)
{
    return msg->common.connection != nullptr ? msg->common.connection->addrType : 0;
}

const char* znSdpMsgGetConnectionAddress(const ZnSdpMsg* msg)
{
    return msg->common.connection != nullptr ? msg->common.connection->address : "";
}

ZnSdpBandwidth* znSdpMsgSetBandwidth(ZnSdpMsg* msg, const char* modifier, uint32_t value)
{
    // Replaces the single bandwidth object in place, like the connection.
    return znSdpCommonFieldsSetBandwidth(&msg->common, modifier, znSdpTextLength(modifier), value, msg->allocator);
}

ZnSdpKey* znSdpMsgGetKey(ZnSdpMsg* msg)
{
    return msg->common.key;
}

ZnSdpKey* znSdpMsgSetKey(ZnSdpMsg* msg, ZnSdpKeywordCode method, const char* data)
{
    // Replaces any existing key in place; a failed build leaves the message with no key.
    return znSdpCommonFieldsSetKey(&msg->common, method, data, znSdpTextLength(data), msg->allocator);
}

ZnSdpKeywordCode znSdpMsgGetKeyMethod(const ZnSdpMsg* msg)
{
    // 0 here and "" for the data when no key is set.
    return msg->common.key != nullptr ? msg->common.key->method : 0;
}

const char* znSdpMsgGetKeyData(const ZnSdpMsg* msg)
{
    return msg->common.key != nullptr ? msg->common.key->data : "";
}

// ---- e-mail

uint32_t znSdpMsgGetNumOfEmail(const ZnSdpMsg* msg)
{
    return msg->emails.size;
}

ZnSdpEmail* znSdpMsgGetEmail(ZnSdpMsg* msg, uint32_t i)
{
    return _ZnListZnSdpEmailAt(&msg->emails, i);
}

ZnSdpEmail* znSdpMsgAddEmail(ZnSdpMsg* msg, const char* address, uint32_t addressLength, const char* text,
                             uint32_t textLength)
{
    // The e-mail is appended and built in the new slot; if the build fails the slot is dropped, so
    // the count is unchanged and null is returned.
    return addElement<_ZnListZnSdpEmailImpl>(&msg->emails, [&](ZnSdpEmail* e) {
        return znSdpEmailConstructA(e, address, addressLength, text, textLength, msg->allocator);
    });
}

void znSdpMsgRemoveEmail(ZnSdpMsg* msg, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpEmailImpl>(&msg->emails, i);
}

void znSdpMsgClearEmail(ZnSdpMsg* msg)
{
    _ZnListZnSdpEmailClear(&msg->emails);
}

// ---- phone

uint32_t znSdpMsgGetNumOfPhones(const ZnSdpMsg* msg)
{
    return msg->phones.size;
}

ZnSdpPhone* znSdpMsgGetPhone(ZnSdpMsg* msg, uint32_t i)
{
    return _ZnListZnSdpPhoneAt(&msg->phones, i);
}

ZnSdpPhone* znSdpMsgAddPhone(ZnSdpMsg* msg, const char* number, uint32_t numberLength, const char* text,
                             uint32_t textLength)
{
    // Same append-then-build pattern as for e-mail.
    return addElement<_ZnListZnSdpPhoneImpl>(&msg->phones, [&](ZnSdpPhone* p) {
        return znSdpPhoneConstructA(p, number, numberLength, text, textLength, msg->allocator);
    });
}

void znSdpMsgRemovePhone(ZnSdpMsg* msg, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpPhoneImpl>(&msg->phones, i);
}

void znSdpMsgClearPhones(ZnSdpMsg* msg)
{
    _ZnListZnSdpPhoneClear(&msg->phones);
}

// ---- session times

uint32_t znSdpMsgGetNumOfSessionTimes(const ZnSdpMsg* msg)
{
    return msg->sessionTimes.size;
}

ZnSdpSessionTime* znSdpMsgGetSessionTime(ZnSdpMsg* msg, uint32_t i)
{
    return _ZnListZnSdpSessionTimeAt(&msg->sessionTimes, i);
}

ZnSdpSessionTime* znSdpMsgAddSessionTime(ZnSdpMsg* msg, uint32_t start, uint32_t stop)
{
    // A new session time has no repeat intervals; those are added on the returned object.
    return addElement<_ZnListZnSdpSessionTimeImpl>(&msg->sessionTimes, [&](ZnSdpSessionTime* t) {
        return znSdpSessionTimeConstructA(t, start, stop, msg->allocator);
    });
}

void znSdpMsgRemoveSessionTime(ZnSdpMsg* msg, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpSessionTimeImpl>(&msg->sessionTimes, i);
}

void znSdpMsgClearSessionTimes(ZnSdpMsg* msg)
{
    _ZnListZnSdpSessionTimeClear(&msg->sessionTimes);
}

// ---- zone adjustments

uint32_t znSdpMsgGetNumOfZoneAdjustments(const ZnSdpMsg* msg)
{
    return msg->zoneAdjustments.size;
}

ZnSdpTimeZoneAdjust* znSdpMsgGetZoneAdjustment(ZnSdpMsg* msg, uint32_t i)
{
    return _ZnListZnSdpTimeZoneAdjustAt(&msg->zoneAdjustments, i);
}

ZnSdpTimeZoneAdjust* znSdpMsgAddZoneAdjustment(ZnSdpMsg* msg, uint32_t time, int32_t offset,
                                               ZnSdpKeywordCode offsetUnit)
{
    // Zone adjustments hold only numbers, so only the slot allocation can fail here.
    return addElement<_ZnListZnSdpTimeZoneAdjustImpl>(&msg->zoneAdjustments, [&](ZnSdpTimeZoneAdjust* z) {
        return znSdpTimeZoneAdjustConstructA(z, time, offset, offsetUnit, msg->allocator);
    });
}

void znSdpMsgRemoveZoneAdjustment(ZnSdpMsg* msg, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpTimeZoneAdjustImpl>(&msg->zoneAdjustments, i);
}

void znSdpMsgClearZoneAdjustments(ZnSdpMsg* msg)
{
    _ZnListZnSdpTimeZoneAdjustClear(&msg->zoneAdjustments);
}

// ---- attributes and rtpmaps

uint32_t znSdpMsgGetNumOfAttr(const ZnSdpMsg* msg)
{
    // Attributes and rtpmaps live in the common block, so these calls reach msg->common.
    return msg->common.attributes.size;
}

ZnSdpAttribute* znSdpMsgGetAttribute(ZnSdpMsg* msg, uint32_t i)
{
    return _ZnListZnSdpAttributeAt(&msg->common.attributes, i);
}

ZnSdpAttribute* znSdpMsgAddAttribute(ZnSdpMsg* msg, const char* name, const char* value)
{
    // Both texts are measured with znSdpTextLength; a failed build leaves the attribute list
    // unchanged.
    return znSdpCommonFieldsAddAttribute(&msg->common, name, znSdpTextLength(name), value, znSdpTextLength(value),
                                         msg->allocator);
}

void znSdpMsgRemoveAttribute(ZnSdpMsg* msg, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpAttributeImpl>(&msg->common.attributes, i);
}

void znSdpMsgClearAttributes(ZnSdpMsg* msg)
{
    _ZnListZnSdpAttributeClear(&msg->common.attributes);
}

uint32_t znSdpMsgGetNumOfRtpMaps(const ZnSdpMsg* msg)
{
    return msg->common.rtpMaps.size;
}

ZnSdpRtpMap* znSdpMsgGetRtpMap(ZnSdpMsg* msg, uint32_t i)
{
    return _ZnListZnSdpRtpMapAt(&msg->common.rtpMaps, i);
}

ZnSdpRtpMap* znSdpMsgAddRtpMap(ZnSdpMsg* msg, uint32_t payload, const char* encodingName, uint32_t clockRate)
{
    // The encoding parameters of the new rtpmap start empty and are set on the returned entry.
    return znSdpCommonFieldsAddRtpMap(&msg->common, payload, encodingName, znSdpTextLength(encodingName), clockRate,
                                      msg->allocator);
}

void znSdpMsgRemoveRtpMap(ZnSdpMsg* msg, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpRtpMapImpl>(&msg->common.rtpMaps, i);
}

void znSdpMsgClearRtpMaps(ZnSdpMsg* msg)
{
    _ZnListZnSdpRtpMapClear(&msg->common.rtpMaps);
}

// ---- media descriptions

uint32_t znSdpMsgGetNumOfMediaDescr(const ZnSdpMsg* msg)
{
    return msg->mediaDescriptions.size;
}

ZnSdpMediaDescr* znSdpMsgGetMediaDescr(ZnSdpMsg* msg, uint32_t i)
{
    return _ZnListZnSdpMediaDescrAt(&msg->mediaDescriptions, i);
}

ZnSdpMediaDescr* znSdpMsgAddMediaDescr(ZnSdpMsg* msg, ZnSdpKeywordCode mediaType, int32_t port,
                                       ZnSdpKeywordCode protocol)
{
    // Built through addElement and then given msg as owner; a failed build returns null and leaves
    // no slot behind.
    ZnSdpMediaDescr* m = addElement<_ZnListZnSdpMediaDescrImpl>(&msg->mediaDescriptions, [&](ZnSdpMediaDescr* slot) {
        return znSdpMediaDescrConstructA(slot, mediaType, port, protocol, msg->allocator);
    });
    if (m != nullptr) {
        m->owner = msg;
    }
    return m;
}

ZnSdpMediaDescr* znSdpMsgAddAtmMediaDescr(ZnSdpMsg* msg, ZnSdpKeywordCode mediaType, ZnSdpKeywordCode protocol)
{
    // Same as znSdpMsgAddMediaDescr with znSdpPortVcId passed as the port.
    return znSdpMsgAddMediaDescr(msg, mediaType, znSdpPortVcId, protocol);
}

ZnSdpMediaDescr* znSdpMsgAddMediaDescrCopy(ZnSdpMsg* msg, const ZnSdpMediaDescr* media)
{
    ZnSdpMediaDescr* m = addElement<_ZnListZnSdpMediaDescrImpl>(&msg->mediaDescriptions, [&](ZnSdpMediaDescr* slot) {
        // The copy is built with this message's allocator, and its owner is reset to msg whatever
        // the source entry held.
        return znSdpMediaDescrConstructCopyA(slot, media, msg->allocator);
    });
    if (m != nullptr) {
        m->owner = msg;
    }
    return m;
}

void znSdpMsgRemoveMediaDescr(ZnSdpMsg* msg, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpMediaDescrImpl>(&msg->mediaDescriptions, i);
}

void znSdpMsgClearMediaDescr(ZnSdpMsg* msg)
{
    _ZnListZnSdpMediaDescrClear(&msg->mediaDescriptions);
}

// ---- message list

ZnSdpMsgList* znSdpMsgListConstructA(ZnSdpMsgList* l, ZnAlloc* alloc)
{
    return _ZnListZnSdpMsgConstruct(l, alloc);
}

ZnSdpMsgList* znSdpMsgListConstructCopyA(ZnSdpMsgList* l, const ZnSdpMsgList* source, ZnAlloc* alloc)
{
    return _ZnListZnSdpMsgConstructCopy(l, source, alloc);
}

void znSdpMsgListDestruct(ZnSdpMsgList* l)
{
    _ZnListZnSdpMsgDestruct(l);
}

ZnSdpMsgList* znSdpMsgListCopy(ZnSdpMsgList* l, const ZnSdpMsgList* source)
{
    return _ZnListZnSdpMsgCopy(l, source);
}

int znSdpMsgListEqual(const ZnSdpMsgList* a, const ZnSdpMsgList* b)
{
    return _ZnListZnSdpMsgEqual(a, b);
}

uint32_t znSdpMsgListGetSize(const ZnSdpMsgList* l)
{
    return l->size;
}

ZnSdpMsg* znSdpMsgListAddNewElement(ZnSdpMsgList* l)
{
    // The new element is an empty message on the list's own allocator; on failure the slot is
    // dropped and null returned.
    return addElement<_ZnListZnSdpMsgImpl>(l, [l](ZnSdpMsg* slot) { return znSdpMsgConstructA(slot, l->allocator); });
}

_ZnListZnSdpMsgNode* znSdpMsgListAddElement(ZnSdpMsgList* l, const ZnSdpMsg* msg)
{
    // msg is const here, so the appended element is built from it and msg stays with the caller.
    return _ZnListZnSdpMsgPushBack(l, msg);
}

_ZnListZnSdpMsgNode* znSdpMsgListAddElementMove(ZnSdpMsgList* l, ZnSdpMsg* msg)
{
    // With different allocators the message is appended through the list's push onto the list's
    // allocator, and msg is destroyed only when the push did not return the end node, so on
    // failure msg is still the caller's.
    if (msg->allocator != l->allocator) {
        _ZnListZnSdpMsgNode* n = _ZnListZnSdpMsgPushBack(l, msg);
        if (n != _ZnListZnSdpMsgEnd(l)) {
            znSdpMsgDestruct(msg);
        }
        return n;
    }
    // With the same allocator a node is appended and msg's contents moved into it, so the only
    // allocation is the node itself.
    ZnSdpMsg* slot = znSdpListAllocBack<_ZnListZnSdpMsgImpl>(l);
    if (slot == nullptr) {
        return _ZnListZnSdpMsgEnd(l);
    }
    znSdpMsgConstructMove(slot, msg);
    // The slot just appended belongs to the last node, which is end.prev.
    return l->end.prev;
}

void znSdpMsgListRemoveElement(ZnSdpMsgList* l, uint32_t i)
{
    znSdpListRemoveAt<_ZnListZnSdpMsgImpl>(l, i);
}

void znSdpMsgListClear(ZnSdpMsgList* l)
{
    _ZnListZnSdpMsgClear(l);
}

ZnSdpMsg* znSdpMsgListGetElement(ZnSdpMsgList* l, uint32_t i)
{
    // Follows i next links from first, so the cost grows with i.
    _ZnListZnSdpMsgNode* n = l->first;
    while (i-- > 0) {
        n = n->next;
    }
    return &n->element;
}
