/*
 * Implements the small Megaco value types: time stamps filled from arguments or the system clock,
 * entity addresses whose type is inferred from their text unless a device or MTP constructor fixes
 * it, termination ids whose root and wildcard status is read from their text, context ids, and
 * package-qualified names. Owned text lives in ZnString members built through the model string
 * helpers, each call tagged with a function name. Forms without an allocator pass znDefaultAlloc
 * to their A counterparts. Each string-holding type pairs ConstructCopy, which builds into raw
 * storage, with Copy, which assigns into an object already constructed.
 */
#include "megaco/common/parser/znmegacovalues.h"

#include <cstring>

#include "core/kernel/znclock.h"
#include "core/util/znstrutil.h"
#include "core/znassert.h"
#include "megaco/common/parser/znmegacomodelalloc.h"

ZnMegacoTimeStamp* znMegacoTimeStampConstruct(ZnMegacoTimeStamp* ts)
{
    // Every word is cleared, not only the year: copies and comparisons read them all.
    *ts = ZnMegacoTimeStamp{};
    return ts;
}

// Fields are taken as given with no range check; for 14:05:42.35 pass hour 14, minute 5 and
// hundredths 4235.
ZnMegacoTimeStamp* znMegacoTimeStampConstructWithValues(ZnMegacoTimeStamp* ts, uint32_t year, uint32_t month,
                                                        uint32_t day, uint32_t hour, uint32_t minute,
                                                        uint32_t hundredths)
{
    *ts = ZnMegacoTimeStamp{year, month, day, hour, minute, hundredths};
    return ts;
}

ZnMegacoTimeStamp* znMegacoTimeStampConstructNow(ZnMegacoTimeStamp* ts)
{
    ZnTime now;
    // Only whole seconds go through the UTC conversion; the sub-second part comes from
    // now.nanoseconds below.
    znTimeGetCurrent(&now);
    struct tm calendar {};
    znTimeToUtc(static_cast<time_t>(now.seconds), &calendar);
    // struct tm counts years from 1900 and months from 0, so both are shifted to calendar
    // numbering, for example tm_mon 0 becomes month 1.
    ts->year = static_cast<uint32_t>(calendar.tm_year + 1900);
    ts->month = static_cast<uint32_t>(calendar.tm_mon + 1);
    ts->day = static_cast<uint32_t>(calendar.tm_mday);
    ts->hour = static_cast<uint32_t>(calendar.tm_hour);
    ts->minute = static_cast<uint32_t>(calendar.tm_min);
    // Folds seconds and fraction into one count: 42 s with 350,000,000 ns gives 42 * 100 + 35 =
    // 4235, since dividing nanoseconds by 10,000,000 yields hundredths and drops the rest.
    ts->hundredths = static_cast<uint32_t>(calendar.tm_sec * 100 + now.nanoseconds / 10000000);
    return ts;
}

uint32_t znMegacoTimeStampGetYear(const ZnMegacoTimeStamp* ts)
{
    return ts->year;
}

uint32_t znMegacoTimeStampGetMonth(const ZnMegacoTimeStamp* ts)
{
    return ts->month;
}

uint32_t znMegacoTimeStampGetDay(const ZnMegacoTimeStamp* ts)
{
    return ts->day;
}

uint32_t znMegacoTimeStampGetHour(const ZnMegacoTimeStamp* ts)
{
    return ts->hour;
}

uint32_t znMegacoTimeStampGetMinute(const ZnMegacoTimeStamp* ts)
{
    return ts->minute;
}

uint32_t znMegacoTimeStampGetHundredths(const ZnMegacoTimeStamp* ts)
{
    return ts->hundredths;
}

double znMegacoTimeStampGetSeconds(const ZnMegacoTimeStamp* ts)
{
    // Returns seconds including the fraction, so 4235 gives 42.35; minutes and hours are not added
    // in.
    return static_cast<double>(ts->hundredths) * 0.01;
}

int znMegacoTimeStampIsSet(const ZnMegacoTimeStamp* ts)
{
    // Only the year is tested, so a stamp with year 0 reads as unset whatever its other fields
    // hold.
    return ts->year != 0 ? 1 : 0;
}

namespace {

ZnMegacoEntityAddressType typeOfAddress(const char* address, uint32_t n)
{
    if (std::memchr(address, ':', n) != nullptr) {
        return ZN_MEGACOENTITYADDRESSTYPE_IP;
    }
    for (const char* p = address; p != address + n; ++p) {
        if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
            return ZN_MEGACOENTITYADDRESSTYPE_DOMAIN;
        }
    }
    return ZN_MEGACOENTITYADDRESSTYPE_IP;
}

// Shared body of the constructors that take terminated text; the caller chooses the type, and both
// strings are tagged with the name znMegacoEntityAddressConstructA whichever constructor called
// it.
ZnMegacoEntityAddress* constructAddress(ZnMegacoEntityAddress* a, const char* address, const char* deviceIp,
                                        uint32_t port, ZnMegacoEntityAddressType type, ZnAlloc* alloc)
{
    znMegacoModelStringConstruct(&a->address, address, alloc, "znMegacoEntityAddressConstructA");
    znMegacoModelStringConstruct(&a->deviceIp, deviceIp, alloc, "znMegacoEntityAddressConstructA");
    // Higher bits are dropped: port 70000 is stored as 70000 - 65536 = 4464.
    a->port = static_cast<uint16_t>(port);
    a->type = type;
    return a;
}

} // namespace

ZnMegacoEntityAddress* znMegacoEntityAddressConstruct(ZnMegacoEntityAddress* a, const char* address,
                                                      const char* deviceIp, uint32_t port)
{
    return znMegacoEntityAddressConstructA(a, address, deviceIp, port, &znDefaultAlloc);
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructA(ZnMegacoEntityAddress* a, const char* address,
                                                       const char* deviceIp, uint32_t port, ZnAlloc* alloc)
{
    // The type is inferred from the whole address up to its terminator, and deviceIp is stored as
    // given whatever type results.
    return constructAddress(a, address, deviceIp, port,
                            typeOfAddress(address, static_cast<uint32_t>(std::strlen(address))), alloc);
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructN(ZnMegacoEntityAddress* a, const char* address, uint32_t n,
                                                       uint32_t port, ZnAlloc* alloc)
{
    // Reads exactly n bytes of address, so the text may sit inside a larger buffer; the type is
    // inferred from the same n bytes.
    znMegacoModelStringConstructN(&a->address, address, n, alloc, "znMegacoEntityAddressConstructN");
    // No device address can be passed here, so deviceIp is built empty with length 0.
    znMegacoModelStringConstructN(&a->deviceIp, "", 0, alloc, "znMegacoEntityAddressConstructN");
    a->port = static_cast<uint16_t>(port);
    a->type = typeOfAddress(address, n);
    return a;
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructDevice(ZnMegacoEntityAddress* a, const char* name)
{
    return znMegacoEntityAddressConstructDeviceA(a, name, &znDefaultAlloc);
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructDeviceA(ZnMegacoEntityAddress* a, const char* name,
                                                             ZnAlloc* alloc)
{
    // The type is set to DEVICE without looking at name; port is 0 and deviceIp empty.
    return constructAddress(a, name, "", 0, ZN_MEGACOENTITYADDRESSTYPE_DEVICE, alloc);
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructMtp(ZnMegacoEntityAddress* a, const char* text)
{
    return znMegacoEntityAddressConstructMtpA(a, text, &znDefaultAlloc);
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructMtpA(ZnMegacoEntityAddress* a, const char* text, ZnAlloc* alloc)
{
    // Fixes the type to MTP without classifying text, so text made only of digits is still MTP,
    // not IP.
    return constructAddress(a, text, "", 0, ZN_MEGACOENTITYADDRESSTYPE_MTP, alloc);
}

ZnMegacoEntityAddress* znMegacoEntityAddressConstructCopy(ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* src,
                                                          ZnAlloc* alloc)
{
    // Constructs both strings in a from those of src, so a is expected to be raw storage, unlike
    // znMegacoEntityAddressCopy.
    znMegacoModelStringConstructCopy(&a->address, &src->address, alloc, "znMegacoEntityAddressConstructCopy");
    znMegacoModelStringConstructCopy(&a->deviceIp, &src->deviceIp, alloc, "znMegacoEntityAddressConstructCopy");
    a->port = src->port;
    a->type = src->type;
    return a;
}

void znMegacoEntityAddressDestruct(ZnMegacoEntityAddress* a)
{
    // Only the two strings need releasing; port and type are plain values.
    znStringDestruct(&a->address);
    znStringDestruct(&a->deviceIp);
}

ZnMegacoEntityAddress* znMegacoEntityAddressCopy(ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* src)
{
    // Assigns into the strings a already holds, so a must have been constructed first.
    znMegacoModelStringCopy(&a->address, &src->address, "znMegacoEntityAddressCopy");
    znMegacoModelStringCopy(&a->deviceIp, &src->deviceIp, "znMegacoEntityAddressCopy");
    a->port = src->port;
    a->type = src->type;
    return a;
}

int znMegacoEntityAddressEqual(const ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* b)
{
    // Address and deviceIp ignore case while port and type must match exactly: MGC1 on port 2944
    // equals mgc1 on port 2944 of the same type, but not mgc1 on port 0.
    return znStringEqualIgnoreCase(&a->address, &b->address) && a->port == b->port && a->type == b->type &&
                   znStringEqualIgnoreCase(&a->deviceIp, &b->deviceIp)
               ? 1
               : 0;
}

ZnMegacoEntityAddressType znMegacoEntityAddressGetType(const ZnMegacoEntityAddress* a)
{
    return a->type;
}

const char* znMegacoEntityAddressGetAddress(const ZnMegacoEntityAddress* a)
{
    return a->address;
}

uint16_t znMegacoEntityAddressGetPort(const ZnMegacoEntityAddress* a)
{
    return a->port;
}

int znMegacoEntityAddressIsSet(const ZnMegacoEntityAddress* a)
{
    // Looks at the first character of address alone; port, type and deviceIp do not count.
    return a->address[0] != '\0' ? 1 : 0;
}

const char* znMegacoEntityAddressGetDeviceIp(const ZnMegacoEntityAddress* x)
{
    // deviceIp has meaning for DEVICE addresses, so asking any other type for it trips the
    // assertion.
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOENTITYADDRESSTYPE_DEVICE, "x->type == ZN_MEGACOENTITYADDRESSTYPE_DEVICE",
                   "znMegacoEntityAddressGetDeviceIp");
    return x->deviceIp;
}

ZnMegacoTerminationId* znMegacoTerminationIdConstruct(ZnMegacoTerminationId* t, const char* text)
{
    return znMegacoTerminationIdConstructA(t, text, &znDefaultAlloc);
}

ZnMegacoTerminationId* znMegacoTerminationIdConstructA(ZnMegacoTerminationId* t, const char* text, ZnAlloc* alloc)
{
    znMegacoModelStringConstruct(&t->id, text, alloc, "znMegacoTerminationIdConstructA");
    return t;
}

ZnMegacoTerminationId* znMegacoTerminationIdConstructN(ZnMegacoTerminationId* t, const char* text, uint32_t n,
                                                       ZnAlloc* alloc)
{
    znMegacoModelStringConstructN(&t->id, text, n, alloc, "znMegacoTerminationIdConstructN");
    return t;
}

ZnMegacoTerminationId* znMegacoTerminationIdConstructRoot(ZnMegacoTerminationId* t)
{
    // Both root constructors use the upper-case spelling; IsRoot accepts any case.
    return znMegacoTerminationIdConstructA(t, "ROOT", &znDefaultAlloc);
}

ZnMegacoTerminationId* znMegacoTerminationIdConstructRootA(ZnMegacoTerminationId* t, ZnAlloc* alloc)
{
    return znMegacoTerminationIdConstructA(t, "ROOT", alloc);
}

ZnMegacoTerminationId* znMegacoTerminationIdConstructCopy(ZnMegacoTerminationId* t, const ZnMegacoTerminationId* src,
                                                          ZnAlloc* alloc)
{
    znMegacoModelStringConstructCopy(&t->id, &src->id, alloc, "znMegacoTerminationIdConstructCopy");
    return t;
}

void znMegacoTerminationIdDestruct(ZnMegacoTerminationId* t)
{
    znStringDestruct(&t->id);
}

ZnMegacoTerminationId* znMegacoTerminationIdCopy(ZnMegacoTerminationId* t, const ZnMegacoTerminationId* src)
{
    znMegacoModelStringCopy(&t->id, &src->id, "znMegacoTerminationIdCopy");
    return t;
}

int znMegacoTerminationIdEqual(const ZnMegacoTerminationId* a, const ZnMegacoTerminationId* b)
{
    return znStringEqualIgnoreCase(&a->id, &b->id);
}

const char* znMegacoTerminationIdGetId(const ZnMegacoTerminationId* t)
{
    return t->id;
}

int znMegacoTerminationIdIsRoot(const ZnMegacoTerminationId* t)
{
    // Case-insensitive, so root and Root count as the root termination too.
    return znStrcasecmp(t->id, "ROOT") == 0 ? 1 : 0;
}

int znMegacoTerminationIdHasAllWildcard(const ZnMegacoTerminationId* t)
{
    return std::strchr(t->id, '*') != nullptr ? 1 : 0;
}

int znMegacoTerminationIdHasChooseWildcard(const ZnMegacoTerminationId* t)
{
    return std::strchr(t->id, '$') != nullptr ? 1 : 0;
}

int znMegacoTerminationIdIsNormal(const ZnMegacoTerminationId* t)
{
    return !znMegacoTerminationIdHasAllWildcard(t) && !znMegacoTerminationIdHasChooseWildcard(t) &&
                   !znMegacoTerminationIdIsRoot(t)
               ? 1
               : 0;
}

ZnMegacoContextId* znMegacoContextIdConstruct(ZnMegacoContextId* c, uint32_t number)
{
    // Any number, 0 included, makes a normal id; special kinds are told apart by type, not by
    // number.
    c->id = number;
    c->type = ZN_MEGACOCONTEXTID_NORMAL;
    return c;
}

ZnMegacoContextId* znMegacoContextIdConstructSpecial(ZnMegacoContextId* c, ZnMegacoContextIdType type)
{
    // Accepts NULL, CHOOSE and ALL; a normal id needs its number and comes from
    // znMegacoContextIdConstruct.
    ZN_ASSERT_TEXT(type != ZN_MEGACOCONTEXTID_NORMAL, "type != ZN_MEGACOCONTEXTID_NORMAL",
                   "znMegacoContextIdConstructSpecial");
    c->id = 0;
    c->type = type;
    return c;
}

uint32_t znMegacoContextIdGetId(const ZnMegacoContextId* c)
{
    return c->id;
}

ZnMegacoContextIdType znMegacoContextIdGetType(const ZnMegacoContextId* c)
{
    return c->type;
}

ZnMegacoPackageItem* znMegacoPackageItemConstruct(ZnMegacoPackageItem* p, const char* package, const char* item)
{
    return znMegacoPackageItemConstructA(p, package, item, &znDefaultAlloc);
}

ZnMegacoPackageItem* znMegacoPackageItemConstructA(ZnMegacoPackageItem* p, const char* package, const char* item,
                                                   ZnAlloc* alloc)
{
    znMegacoModelStringConstruct(&p->package, package, alloc, "znMegacoPackageItemConstructA");
    znMegacoModelStringConstruct(&p->item, item, alloc, "znMegacoPackageItemConstructA");
    return p;
}

ZnMegacoPackageItem* znMegacoPackageItemConstructN(ZnMegacoPackageItem* p, const char* package, uint32_t packageLength,
                                                   const char* item, uint32_t itemLength, ZnAlloc* alloc)
{
    // Each part reads exactly its own length, so both may point into the same unterminated buffer.
    znMegacoModelStringConstructN(&p->package, package, packageLength, alloc, "znMegacoPackageItemConstructN");
    znMegacoModelStringConstructN(&p->item, item, itemLength, alloc, "znMegacoPackageItemConstructN");
    return p;
}

ZnMegacoPackageItem* znMegacoPackageItemConstructCopy(ZnMegacoPackageItem* p, const ZnMegacoPackageItem* src,
                                                      ZnAlloc* alloc)
{
    znMegacoModelStringConstructCopy(&p->package, &src->package, alloc, "znMegacoPackageItemConstructCopy");
    znMegacoModelStringConstructCopy(&p->item, &src->item, alloc, "znMegacoPackageItemConstructCopy");
    return p;
}

void znMegacoPackageItemDestruct(ZnMegacoPackageItem* p)
{
    znStringDestruct(&p->package);
    znStringDestruct(&p->item);
}

ZnMegacoPackageItem* znMegacoPackageItemCopy(ZnMegacoPackageItem* p, const ZnMegacoPackageItem* src)
{
    znMegacoModelStringCopy(&p->package, &src->package, "znMegacoPackageItemCopy");
    znMegacoModelStringCopy(&p->item, &src->item, "znMegacoPackageItemCopy");
    return p;
}

int znMegacoPackageItemEqual(const ZnMegacoPackageItem* a, const ZnMegacoPackageItem* b)
{
    // Both parts ignore case, so G/Cause equals g/cause.
    return znStringEqualIgnoreCase(&a->item, &b->item) && znStringEqualIgnoreCase(&a->package, &b->package) ? 1 : 0;
}

// Orders by package first and compares items only when the packages are equal ignoring case, so
// al/on and AL/of are ranked by item alone.
int znMegacoPackageItemLess(const ZnMegacoPackageItem* a, const ZnMegacoPackageItem* b)
{
    if (znStringEqualIgnoreCase(&a->package, &b->package)) {
        return znStringLessIgnoreCase(&a->item, &b->item);
    }
    return znStringLessIgnoreCase(&a->package, &b->package);
}

const char* znMegacoPackageItemGetPackage(const ZnMegacoPackageItem* p)
{
    return p->package;
}

const char* znMegacoPackageItemGetItem(const ZnMegacoPackageItem* p)
{
    return p->item;
}
