/*
 * Declares the small value types the Megaco parser model is built from, each as a struct with free
 * functions for construction, copying, comparison and access. The types that own text, namely
 * entity address, termination id and package item, come with Ops structs that plug their copy,
 * destruct and equal functions into the container macros, which then declare a list of entity
 * addresses and a vector of termination ids. Time stamps and context ids hold only integers and
 * have no destruct function.
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOVALUES_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOVALUES_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znlist.h"
#include "core/util/znstring.h"
#include "core/util/znvector.h"

// The small H.248 values every descriptor is built from: time stamps, entity
// addresses (mIds), termination and context ids, and package-qualified names.

// Time stamp: plain data; year 0 means not given.
struct ZnMegacoTimeStamp {
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t hundredths; // seconds * 100 + hundredths of a second
};

ZnMegacoTimeStamp* znMegacoTimeStampConstruct(ZnMegacoTimeStamp* ts);
ZnMegacoTimeStamp* znMegacoTimeStampConstructWithValues(ZnMegacoTimeStamp* ts, uint32_t year, uint32_t month,
                                                        uint32_t day, uint32_t hour, uint32_t minute,
                                                        uint32_t hundredths);
// The current wall-clock time in UTC.
ZnMegacoTimeStamp* znMegacoTimeStampConstructNow(ZnMegacoTimeStamp* ts);
uint32_t znMegacoTimeStampGetYear(const ZnMegacoTimeStamp* ts);
uint32_t znMegacoTimeStampGetMonth(const ZnMegacoTimeStamp* ts);
uint32_t znMegacoTimeStampGetDay(const ZnMegacoTimeStamp* ts);
uint32_t znMegacoTimeStampGetHour(const ZnMegacoTimeStamp* ts);
uint32_t znMegacoTimeStampGetMinute(const ZnMegacoTimeStamp* ts);
uint32_t znMegacoTimeStampGetHundredths(const ZnMegacoTimeStamp* ts);
// Seconds with fraction taken from hundredths alone, so 4235 reads as 42.35.
double znMegacoTimeStampGetSeconds(const ZnMegacoTimeStamp* ts);
// Returns 1 when year is non-zero, whatever the other fields hold.
int znMegacoTimeStampIsSet(const ZnMegacoTimeStamp* ts);

// Entity address: the mId of a message and the MgcIdToTry of a ServiceChange.
enum ZnMegacoEntityAddressType : uint32_t {
    // Chosen by inference when the text has a colon or no letters, as in 10.0.0.1.
    ZN_MEGACOENTITYADDRESSTYPE_IP = 0,
    // Chosen by inference when the text has letters but no colon.
    ZN_MEGACOENTITYADDRESSTYPE_DOMAIN = 1,
    // Never inferred from text; set by the Device constructors, which leave port 0.
    ZN_MEGACOENTITYADDRESSTYPE_DEVICE = 2,
    // Never inferred from text; set by the Mtp constructors.
    ZN_MEGACOENTITYADDRESSTYPE_MTP = 3,
};

struct ZnMegacoEntityAddress {
    // Address text; when empty, znMegacoEntityAddressIsSet returns 0.
    ZnString address;
    uint16_t port; // 0 = no port
    // Inferred from address by the general constructors, fixed by the Device and Mtp ones, and
    // compared exactly by Equal.
    ZnMegacoEntityAddressType type;
    // Read through znMegacoEntityAddressGetDeviceIp, which asserts the DEVICE type; the N, Device
    // and Mtp constructors leave it empty.
    ZnString deviceIp;
};

// The port is kept cut to 16 bits.
ZnMegacoEntityAddress* znMegacoEntityAddressConstruct(ZnMegacoEntityAddress* a, const char* address,
                                                      const char* deviceIp, uint32_t port);
// Same as the plain form with the allocator named; the type is inferred from address, so a colon
// gives IP and letters without one give DOMAIN.
ZnMegacoEntityAddress* znMegacoEntityAddressConstructA(ZnMegacoEntityAddress* a, const char* address,
                                                       const char* deviceIp, uint32_t port, ZnAlloc* alloc);
// The same from the first n characters of address, with no device address:
// what a parser builds from the bytes of a message without copying them first.
ZnMegacoEntityAddress* znMegacoEntityAddressConstructN(ZnMegacoEntityAddress* a, const char* address, uint32_t n,
                                                       uint32_t port, ZnAlloc* alloc);
// name is stored as given and marked DEVICE, with port 0 and an empty deviceIp.
ZnMegacoEntityAddress* znMegacoEntityAddressConstructDevice(ZnMegacoEntityAddress* a, const char* name);
ZnMegacoEntityAddress* znMegacoEntityAddressConstructDeviceA(ZnMegacoEntityAddress* a, const char* name,
                                                             ZnAlloc* alloc);
ZnMegacoEntityAddress* znMegacoEntityAddressConstructMtp(ZnMegacoEntityAddress* a, const char* text);
ZnMegacoEntityAddress* znMegacoEntityAddressConstructMtpA(ZnMegacoEntityAddress* a, const char* text,
                                                          ZnAlloc* alloc);
// For raw storage: builds the strings of a from those of src with alloc.
ZnMegacoEntityAddress* znMegacoEntityAddressConstructCopy(ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* src,
                                                          ZnAlloc* alloc);
void znMegacoEntityAddressDestruct(ZnMegacoEntityAddress* a);
// For an address already constructed: assigns every field of src into a.
ZnMegacoEntityAddress* znMegacoEntityAddressCopy(ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* src);
// Returns 1 when address and deviceIp match ignoring case and port and type match exactly, else 0.
int znMegacoEntityAddressEqual(const ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* b);
ZnMegacoEntityAddressType znMegacoEntityAddressGetType(const ZnMegacoEntityAddress* a);
const char* znMegacoEntityAddressGetAddress(const ZnMegacoEntityAddress* a);
uint16_t znMegacoEntityAddressGetPort(const ZnMegacoEntityAddress* a);
// Returns 1 when address is non-empty.
int znMegacoEntityAddressIsSet(const ZnMegacoEntityAddress* a);
const char* znMegacoEntityAddressGetDeviceIp(const ZnMegacoEntityAddress* a);

// Element operations for the entity address list; copyConstruct reports success when the copy
// constructor returns non-null, and equal applies the rule of znMegacoEntityAddressEqual.
struct ZnMegacoEntityAddressOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoEntityAddress* slot, const ZnMegacoEntityAddress* source, ZnAlloc* alloc)
    {
        return znMegacoEntityAddressConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoEntityAddress* a) { znMegacoEntityAddressDestruct(a); }
    static int equal(const ZnMegacoEntityAddress* a, const ZnMegacoEntityAddress* b)
    {
        return znMegacoEntityAddressEqual(a, b);
    }
};

// The controllers a gateway may register with, in the order it tries them.
ZN_LIST_DECLARE(ZnMegacoEntityAddress, ZnMegacoEntityAddress, ZnMegacoEntityAddressOps)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnMegacoEntityAddress, ZnMegacoEntityAddress)
ZN_LIST_DECLARE_EQUAL(ZnMegacoEntityAddress)

// Termination id: "ROOT" is the root termination; "*" (ALL) and "$" (CHOOSE)
// anywhere make it a wildcard.
struct ZnMegacoTerminationId {
    // Held as text; root and wildcard checks scan it each time they are called.
    ZnString id;
};

ZnMegacoTerminationId* znMegacoTerminationIdConstruct(ZnMegacoTerminationId* t, const char* text);
ZnMegacoTerminationId* znMegacoTerminationIdConstructA(ZnMegacoTerminationId* t, const char* text, ZnAlloc* alloc);
// From the first n characters of text.
ZnMegacoTerminationId* znMegacoTerminationIdConstructN(ZnMegacoTerminationId* t, const char* text, uint32_t n,
                                                       ZnAlloc* alloc);
// Builds the id ROOT with znDefaultAlloc.
ZnMegacoTerminationId* znMegacoTerminationIdConstructRoot(ZnMegacoTerminationId* t);
ZnMegacoTerminationId* znMegacoTerminationIdConstructRootA(ZnMegacoTerminationId* t, ZnAlloc* alloc);
ZnMegacoTerminationId* znMegacoTerminationIdConstructCopy(ZnMegacoTerminationId* t, const ZnMegacoTerminationId* src,
                                                          ZnAlloc* alloc);
void znMegacoTerminationIdDestruct(ZnMegacoTerminationId* t);
ZnMegacoTerminationId* znMegacoTerminationIdCopy(ZnMegacoTerminationId* t, const ZnMegacoTerminationId* src);
// Ignores case, so LINE/1 equals line/1.
int znMegacoTerminationIdEqual(const ZnMegacoTerminationId* a, const ZnMegacoTerminationId* b);
const char* znMegacoTerminationIdGetId(const ZnMegacoTerminationId* t);
// Compares with ROOT ignoring case.
int znMegacoTerminationIdIsRoot(const ZnMegacoTerminationId* t);
int znMegacoTerminationIdHasAllWildcard(const ZnMegacoTerminationId* t);
int znMegacoTerminationIdHasChooseWildcard(const ZnMegacoTerminationId* t);
// Returns 1 when the id is not root and has neither * nor $.
int znMegacoTerminationIdIsNormal(const ZnMegacoTerminationId* t);

// Same shape as the entity address operations, forwarding to the termination id functions.
struct ZnMegacoTerminationIdOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoTerminationId* slot, const ZnMegacoTerminationId* source, ZnAlloc* alloc)
    {
        return znMegacoTerminationIdConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoTerminationId* t) { znMegacoTerminationIdDestruct(t); }
    static int equal(const ZnMegacoTerminationId* a, const ZnMegacoTerminationId* b)
    {
        return znMegacoTerminationIdEqual(a, b);
    }
};

// Declared after ZnMegacoTerminationIdOps, which it names; adds pop-back and equality forms to the
// termination id vector.
ZN_VECTOR_DECLARE(ZnMegacoTerminationId, ZnMegacoTerminationId, ZnMegacoTerminationIdOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoTerminationId)
ZN_VECTOR_DECLARE_EQUAL(ZnMegacoTerminationId)

// Context id: plain data; a special type always has number 0.
enum ZnMegacoContextIdType : uint32_t {
    // The one type whose id field carries a number.
    ZN_MEGACOCONTEXTID_NORMAL = 0,
    ZN_MEGACOCONTEXTID_NULL = 1,   // "-"
    ZN_MEGACOCONTEXTID_CHOOSE = 2, // "$"
    ZN_MEGACOCONTEXTID_ALL = 3,    // "*"
};

struct ZnMegacoContextId {
    // Meaningful when type is NORMAL.
    uint32_t id;
    ZnMegacoContextIdType type;
};

// Always makes a NORMAL id, even for number 0.
ZnMegacoContextId* znMegacoContextIdConstruct(ZnMegacoContextId* c, uint32_t number);
// Rejects NORMAL by assertion.
ZnMegacoContextId* znMegacoContextIdConstructSpecial(ZnMegacoContextId* c, ZnMegacoContextIdType type);
uint32_t znMegacoContextIdGetId(const ZnMegacoContextId* c);
ZnMegacoContextIdType znMegacoContextIdGetType(const ZnMegacoContextId* c);

// Package-qualified name of an event, signal, property, parameter or
// statistic; an empty package means none. Compared ignoring case, package
// first.
struct ZnMegacoPackageItem {
    ZnString package;
    // Name within the package, compared after the package by Less.
    ZnString item;
};

ZnMegacoPackageItem* znMegacoPackageItemConstruct(ZnMegacoPackageItem* p, const char* package, const char* item);
ZnMegacoPackageItem* znMegacoPackageItemConstructA(ZnMegacoPackageItem* p, const char* package, const char* item,
                                                   ZnAlloc* alloc);
// From the first packageLength characters of package and itemLength of item.
ZnMegacoPackageItem* znMegacoPackageItemConstructN(ZnMegacoPackageItem* p, const char* package, uint32_t packageLength,
                                                   const char* item, uint32_t itemLength, ZnAlloc* alloc);
ZnMegacoPackageItem* znMegacoPackageItemConstructCopy(ZnMegacoPackageItem* p, const ZnMegacoPackageItem* src,
                                                      ZnAlloc* alloc);
void znMegacoPackageItemDestruct(ZnMegacoPackageItem* p);
ZnMegacoPackageItem* znMegacoPackageItemCopy(ZnMegacoPackageItem* p, const ZnMegacoPackageItem* src);
// Returns 1 when both parts match ignoring case, else 0.
int znMegacoPackageItemEqual(const ZnMegacoPackageItem* a, const ZnMegacoPackageItem* b);
// Strict order by package, then by item when the packages are equal ignoring case.
int znMegacoPackageItemLess(const ZnMegacoPackageItem* a, const ZnMegacoPackageItem* b);
const char* znMegacoPackageItemGetPackage(const ZnMegacoPackageItem* p);
const char* znMegacoPackageItemGetItem(const ZnMegacoPackageItem* p);

#endif
