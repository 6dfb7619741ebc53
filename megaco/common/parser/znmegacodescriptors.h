/*
 * Declares plain structs for the Megaco descriptors other than events, signals and media, each
 * with free functions that construct into caller-supplied storage, copy, destruct, set and read
 * fields. Many fields use a sentinel for "not given": -1, 0 or an empty string. The
 * TerminationState descriptor also keeps a bitmask of given fields, so a default value can still
 * be written out. List members are vectors declared here with ZN_VECTOR_DECLARE, whose ops structs
 * tell the vector whether elements are plain data or need copy and destroy hooks.
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACODESCRIPTORS_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACODESCRIPTORS_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znstring.h"
#include "core/util/znvector.h"
#include "megaco/common/parser/znmegacoparameterlist.h"
#include "megaco/common/parser/znmegacovalues.h"

// The descriptors other than events, signals and media: TerminationState,
// Modem, Mux, ServiceChange, Audit, Error, Topology, Statistics and Packages.

struct ZnMegacoTerminationStateDescriptor {
    // Takes the ZN_MEGACOSERVICESTATE_* values below. Because 0 is both InService and the default,
    // only the given bits tell an explicit InService from an absent one.
    uint32_t serviceState;       // 0 InService (default), 1 OutOfService, 2 Test
    uint32_t eventBufferControl; // 0 Off, 1 LockStep
    // Keyed by package item, as SetParameter and GetParameter show, unlike the plain-name keys of
    // the Modem and ServiceChange descriptors.
    ZnMegacoParameterList properties;
    // Both flags together give 1 | 2 = 3.
    uint32_t given; // ZN_MEGACOTERMSTATE_GIVEN_* bits: fields a peer wrote, even with the default value
};

// The ServiceStates values of a TerminationState descriptor.
enum : uint32_t {
    // Numbered as in the serviceState field comment, so these values go straight into that field
    // and compare directly against it.
    ZN_MEGACOSERVICESTATE_IN = 0,
    ZN_MEGACOSERVICESTATE_OUT = 1,
    ZN_MEGACOSERVICESTATE_TEST = 2,
};

// The fields of a TerminationState descriptor that were read from a message.
enum : uint32_t {
    // Distinct powers of two, so they combine with OR in the given field and in the fields
    // argument of MarkGiven.
    ZN_MEGACOTERMSTATE_GIVEN_SERVICESTATE = 1,
    ZN_MEGACOTERMSTATE_GIVEN_EVENTBUFFERCONTROL = 2,
};

// Each constructor builds into storage the caller provides and returns that same pointer.
// ConstructA also takes the ZnAlloc to use.
ZnMegacoTerminationStateDescriptor* znMegacoTerminationStateDescriptorConstruct(
    ZnMegacoTerminationStateDescriptor* d);
ZnMegacoTerminationStateDescriptor* znMegacoTerminationStateDescriptorConstructA(
    ZnMegacoTerminationStateDescriptor* d, ZnAlloc* alloc);
// ConstructCopy is given an allocator for the new copy. Copy below takes none and writes into an
// existing d.
ZnMegacoTerminationStateDescriptor* znMegacoTerminationStateDescriptorConstructCopy(
    ZnMegacoTerminationStateDescriptor* d, const ZnMegacoTerminationStateDescriptor* src, ZnAlloc* alloc);
void znMegacoTerminationStateDescriptorDestruct(ZnMegacoTerminationStateDescriptor* d);
ZnMegacoTerminationStateDescriptor* znMegacoTerminationStateDescriptorCopy(
    ZnMegacoTerminationStateDescriptor* d, const ZnMegacoTerminationStateDescriptor* src);
// state is one of ZN_MEGACOSERVICESTATE_IN, _OUT or _TEST.
void znMegacoTerminationStateDescriptorSetServiceState(ZnMegacoTerminationStateDescriptor* d, uint32_t state);
void znMegacoTerminationStateDescriptorSetEventBufferControl(ZnMegacoTerminationStateDescriptor* d,
                                                             uint32_t control);
void znMegacoTerminationStateDescriptorSetParameter(ZnMegacoTerminationStateDescriptor* d,
                                                    const ZnMegacoPackageItem* name,
                                                    const ZnMegacoParameterValue* value);
uint32_t znMegacoTerminationStateDescriptorGetServiceState(const ZnMegacoTerminationStateDescriptor* d);
uint32_t znMegacoTerminationStateDescriptorGetEventBufferControl(const ZnMegacoTerminationStateDescriptor* d);
// Looks up one property by package item. GetParameters below exposes the whole list for iteration.
ZnMegacoParameterValue* znMegacoTerminationStateDescriptorGetParameter(const ZnMegacoTerminationStateDescriptor* d,
                                                                       const ZnMegacoPackageItem* name);
ZnMegacoParameterList* znMegacoTerminationStateDescriptorGetParameters(const ZnMegacoTerminationStateDescriptor* d);
// Marks fields as given (ZN_MEGACOTERMSTATE_GIVEN_* bits): the descriptor is then
// set and the encoder writes those fields even when they hold the default.
void znMegacoTerminationStateDescriptorMarkGiven(ZnMegacoTerminationStateDescriptor* d, uint32_t fields);
// Returns the ZN_MEGACOTERMSTATE_GIVEN_* bits recorded so far, for example 2 when only event
// buffer control was marked.
uint32_t znMegacoTerminationStateDescriptorGetGiven(const ZnMegacoTerminationStateDescriptor* d);
int znMegacoTerminationStateDescriptorIsSet(const ZnMegacoTerminationStateDescriptor* d);

struct ZnMegacoModemDescriptor {
    // A bitmask, so several modem types combine. V22b with V90 is 2 | 64 = 66. Names outside this
    // list go into otherTypes instead.
    uint32_t types; // 1 V32b, 2 V22b, 4 V18, 8 V22, 16 V32, 32 V34, 64 V90, 128 V91, 256 SynchISDN
    // Free-form modem type names, read back by index through GetNumOtherTypes and GetOtherType.
    _ZnVectorZnString otherTypes;
    // Keyed by plain name strings in SetParameter and GetParameter, not by package items.
    ZnMegacoParameterList properties;
};

ZnMegacoModemDescriptor* znMegacoModemDescriptorConstruct(ZnMegacoModemDescriptor* d);
ZnMegacoModemDescriptor* znMegacoModemDescriptorConstructA(ZnMegacoModemDescriptor* d, ZnAlloc* alloc);
ZnMegacoModemDescriptor* znMegacoModemDescriptorConstructCopy(ZnMegacoModemDescriptor* d,
                                                              const ZnMegacoModemDescriptor* src, ZnAlloc* alloc);
void znMegacoModemDescriptorDestruct(ZnMegacoModemDescriptor* d);
ZnMegacoModemDescriptor* znMegacoModemDescriptorCopy(ZnMegacoModemDescriptor* d, const ZnMegacoModemDescriptor* src);
// Takes a mask built from the bit values listed on the types field, so one call can name several
// types.
void znMegacoModemDescriptorAddType(ZnMegacoModemDescriptor* d, uint32_t types);
void znMegacoModemDescriptorAddOtherType(ZnMegacoModemDescriptor* d, const char* name);
void znMegacoModemDescriptorSetParameter(ZnMegacoModemDescriptor* d, const char* name,
                                         const ZnMegacoParameterValue* value);
uint32_t znMegacoModemDescriptorGetTypes(const ZnMegacoModemDescriptor* d);
uint32_t znMegacoModemDescriptorGetNumOtherTypes(const ZnMegacoModemDescriptor* d);
// i runs from 0 up to GetNumOtherTypes minus one.
const char* znMegacoModemDescriptorGetOtherType(const ZnMegacoModemDescriptor* d, uint32_t i);
ZnMegacoParameterValue* znMegacoModemDescriptorGetParameter(const ZnMegacoModemDescriptor* d, const char* name);
ZnMegacoParameterList* znMegacoModemDescriptorGetParameters(const ZnMegacoModemDescriptor* d);
int znMegacoModemDescriptorIsSet(const ZnMegacoModemDescriptor* d);

// OTHER pairs with the descriptor's otherType string. The four named types leave that string
// empty.
enum ZnMegacoMuxType : uint32_t {
    ZN_MEGACOMUXTYPE_H221 = 0,
    ZN_MEGACOMUXTYPE_H223 = 1,
    ZN_MEGACOMUXTYPE_H226 = 2,
    ZN_MEGACOMUXTYPE_V76 = 3,
    ZN_MEGACOMUXTYPE_OTHER = 4,
};

struct ZnMegacoMuxDescriptor {
    ZnMegacoMuxType type;
    ZnString otherType; // empty for the known types
    // Grown by AddTerminationId and read back by an index below GetNumTerminationIds.
    _ZnVectorZnMegacoTerminationId terminationIds;
};

// Construct takes one of the enumerated types up front. ConstructOther takes a name instead of a
// type.
ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstruct(ZnMegacoMuxDescriptor* d, ZnMegacoMuxType type);
ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstructA(ZnMegacoMuxDescriptor* d, ZnMegacoMuxType type,
                                                       ZnAlloc* alloc);
ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstructOther(ZnMegacoMuxDescriptor* d, const char* name);
ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstructOtherA(ZnMegacoMuxDescriptor* d, const char* name,
                                                            ZnAlloc* alloc);
ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstructCopy(ZnMegacoMuxDescriptor* d, const ZnMegacoMuxDescriptor* src,
                                                          ZnAlloc* alloc);
void znMegacoMuxDescriptorDestruct(ZnMegacoMuxDescriptor* d);
ZnMegacoMuxDescriptor* znMegacoMuxDescriptorCopy(ZnMegacoMuxDescriptor* d, const ZnMegacoMuxDescriptor* src);
void znMegacoMuxDescriptorAddTerminationId(ZnMegacoMuxDescriptor* d, const ZnMegacoTerminationId* t);
ZnMegacoMuxType znMegacoMuxDescriptorGetType(const ZnMegacoMuxDescriptor* d);
// Returns otherType, which is empty when the type is one of the named ones.
const char* znMegacoMuxDescriptorGetOtherType(const ZnMegacoMuxDescriptor* d);
uint32_t znMegacoMuxDescriptorGetNumTerminationIds(const ZnMegacoMuxDescriptor* d);
ZnMegacoTerminationId* znMegacoMuxDescriptorGetTerminationId(const ZnMegacoMuxDescriptor* d, uint32_t i);
int znMegacoMuxDescriptorIsSet(const ZnMegacoMuxDescriptor* d);

// OTHER pairs with the otherMethod string of the ServiceChange descriptor.
enum ZnMegacoServiceChangeMethod : uint32_t {
    ZN_MEGACOSERVICECHANGEMETHOD_FAILOVER = 0,
    ZN_MEGACOSERVICECHANGEMETHOD_FORCED = 1,
    ZN_MEGACOSERVICECHANGEMETHOD_GRACEFUL = 2,
    ZN_MEGACOSERVICECHANGEMETHOD_RESTART = 3,
    ZN_MEGACOSERVICECHANGEMETHOD_DISCONNECTED = 4,
    ZN_MEGACOSERVICECHANGEMETHOD_HANDOFF = 5,
    ZN_MEGACOSERVICECHANGEMETHOD_OTHER = 6,
};

struct ZnMegacoServiceChangeDescriptor {
    // Signed, unlike the other numeric fields here, so that -1 can mark a version that was not
    // given.
    int32_t version; // -1 = not given
    ZnMegacoServiceChangeMethod method;
    // Carries meaning only when method is ZN_MEGACOSERVICECHANGEMETHOD_OTHER.
    ZnString otherMethod; // with OTHER
    // reason and delay use 0 as "not given", so through these fields a zero value looks the same
    // as an absent one.
    uint32_t reason;      // 0 = not given
    uint32_t delay;       // 0 = not given
    ZnString address;     // empty = not given
    ZnString profile;     // empty = not given
    // Unlike the fields around it, this field has no stated "not given" value.
    uint32_t profileVersion;
    ZnMegacoParameterList parameters;
    ZnMegacoTimeStamp timeStamp;
    // Absence is judged by the empty address inside, not by a separate flag.
    ZnMegacoEntityAddress mgcIdToTry; // empty address = not given
};

ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeDescriptorConstruct(ZnMegacoServiceChangeDescriptor* d);
ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeDescriptorConstructA(ZnMegacoServiceChangeDescriptor* d,
                                                                           ZnAlloc* alloc);
ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeDescriptorConstructCopy(
    ZnMegacoServiceChangeDescriptor* d, const ZnMegacoServiceChangeDescriptor* src, ZnAlloc* alloc);
void znMegacoServiceChangeDescriptorDestruct(ZnMegacoServiceChangeDescriptor* d);
ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeDescriptorCopy(ZnMegacoServiceChangeDescriptor* d,
                                                                     const ZnMegacoServiceChangeDescriptor* src);
// By the field's sentinel, passing -1 marks the version as not given.
void znMegacoServiceChangeDescriptorSetVersion(ZnMegacoServiceChangeDescriptor* d, int32_t version);
void znMegacoServiceChangeDescriptorSetMethod(ZnMegacoServiceChangeDescriptor* d,
                                              ZnMegacoServiceChangeMethod method);
void znMegacoServiceChangeDescriptorSetOtherMethod(ZnMegacoServiceChangeDescriptor* d, const char* name);
void znMegacoServiceChangeDescriptorSetReason(ZnMegacoServiceChangeDescriptor* d, uint32_t reason);
void znMegacoServiceChangeDescriptorSetDelay(ZnMegacoServiceChangeDescriptor* d, uint32_t delay);
void znMegacoServiceChangeDescriptorSetAddress(ZnMegacoServiceChangeDescriptor* d, const char* address);
void znMegacoServiceChangeDescriptorSetProfile(ZnMegacoServiceChangeDescriptor* d, const char* profile);
void znMegacoServiceChangeDescriptorSetProfileVersion(ZnMegacoServiceChangeDescriptor* d, uint32_t version);
void znMegacoServiceChangeDescriptorSetParameter(ZnMegacoServiceChangeDescriptor* d, const char* name,
                                                 const ZnMegacoParameterValue* value);
void znMegacoServiceChangeDescriptorSetTimeStamp(ZnMegacoServiceChangeDescriptor* d, const ZnMegacoTimeStamp* ts);
void znMegacoServiceChangeDescriptorSetMgcIdToTry(ZnMegacoServiceChangeDescriptor* d,
                                                  const ZnMegacoEntityAddress* mgcId);
// A result of -1 means the message carried no version.
int32_t znMegacoServiceChangeDescriptorGetVersion(const ZnMegacoServiceChangeDescriptor* d);
ZnMegacoServiceChangeMethod znMegacoServiceChangeDescriptorGetMethod(const ZnMegacoServiceChangeDescriptor* d);
const char* znMegacoServiceChangeDescriptorGetOtherMethod(const ZnMegacoServiceChangeDescriptor* d);
uint32_t znMegacoServiceChangeDescriptorGetReason(const ZnMegacoServiceChangeDescriptor* d);
uint32_t znMegacoServiceChangeDescriptorGetDelay(const ZnMegacoServiceChangeDescriptor* d);
const char* znMegacoServiceChangeDescriptorGetAddress(const ZnMegacoServiceChangeDescriptor* d);
const char* znMegacoServiceChangeDescriptorGetProfile(const ZnMegacoServiceChangeDescriptor* d);
uint32_t znMegacoServiceChangeDescriptorGetProfileVersion(const ZnMegacoServiceChangeDescriptor* d);
ZnMegacoParameterValue* znMegacoServiceChangeDescriptorGetParameter(const ZnMegacoServiceChangeDescriptor* d,
                                                                    const char* name);
ZnMegacoParameterList* znMegacoServiceChangeDescriptorGetParameters(const ZnMegacoServiceChangeDescriptor* d);
ZnMegacoTimeStamp* znMegacoServiceChangeDescriptorGetTimeStamp(const ZnMegacoServiceChangeDescriptor* d);
// Returns a pointer into the descriptor, so the caller can test the address inside for emptiness
// to learn whether an MGC id was given.
ZnMegacoEntityAddress* znMegacoServiceChangeDescriptorGetMgcIdToTry(const ZnMegacoServiceChangeDescriptor* d);

// Mask of descriptors to audit (plain data): 1 Mux, 2 Modem, 4 Media, 8
// Signals, 16 EventBuffer, 32 DigitMap, 64 Statistics, 128 Events, 256
// ObservedEvents, 512 Packages.
struct ZnMegacoAuditDescriptor {
    // Bits combine. Auditing Media and Signals gives 4 | 8 = 12, and 0 selects none of the listed
    // descriptors.
    uint32_t mask;
};

// The struct holds only the mask, so no allocator, Destruct or Copy functions are declared for it.
ZnMegacoAuditDescriptor* znMegacoAuditDescriptorConstruct(ZnMegacoAuditDescriptor* d, uint32_t mask);
uint32_t znMegacoAuditDescriptorGetMask(const ZnMegacoAuditDescriptor* d);

struct ZnMegacoErrorDescriptor {
    // Signed so that -1 can mean "not set". ConstructWithCode supplies the code and text together.
    int32_t code; // -1 = not set
    ZnString text;
};

ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstruct(ZnMegacoErrorDescriptor* d);
ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstructA(ZnMegacoErrorDescriptor* d, ZnAlloc* alloc);
ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstructWithCode(ZnMegacoErrorDescriptor* d, int32_t code,
                                                                  const char* text);
ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstructWithCodeA(ZnMegacoErrorDescriptor* d, int32_t code,
                                                                   const char* text, ZnAlloc* alloc);
ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstructCopy(ZnMegacoErrorDescriptor* d,
                                                              const ZnMegacoErrorDescriptor* src, ZnAlloc* alloc);
void znMegacoErrorDescriptorDestruct(ZnMegacoErrorDescriptor* d);
ZnMegacoErrorDescriptor* znMegacoErrorDescriptorCopy(ZnMegacoErrorDescriptor* d, const ZnMegacoErrorDescriptor* src);
int32_t znMegacoErrorDescriptorGetCode(const ZnMegacoErrorDescriptor* d);
const char* znMegacoErrorDescriptorGetText(const ZnMegacoErrorDescriptor* d);
// IsSet returns an int used as a yes/no answer, as the other IsSet functions in this file do.
int znMegacoErrorDescriptorIsSet(const ZnMegacoErrorDescriptor* d);

// Declares the vector type _ZnVectorZnUint of uint32_t with plain-data ops. The topology
// descriptor uses it for its directions.
ZN_VECTOR_DECLARE(ZnUint, uint32_t, ZnPlainOps<uint32_t>)

// Triples {from, to, direction}: two ids per triple, one direction (0
// Bothway, 1 Oneway, 2 Isolate).
struct ZnMegacoTopologyDescriptor {
    // Holds two ids per triple. After three triples it has six entries, while directions has
    // three.
    _ZnVectorZnMegacoTerminationId terminationIds;
    // One entry per triple: 0 Bothway, 1 Oneway or 2 Isolate.
    _ZnVectorZnUint directions;
};

ZnMegacoTopologyDescriptor* znMegacoTopologyDescriptorConstruct(ZnMegacoTopologyDescriptor* d);
ZnMegacoTopologyDescriptor* znMegacoTopologyDescriptorConstructA(ZnMegacoTopologyDescriptor* d, ZnAlloc* alloc);
ZnMegacoTopologyDescriptor* znMegacoTopologyDescriptorConstructCopy(ZnMegacoTopologyDescriptor* d,
                                                                    const ZnMegacoTopologyDescriptor* src,
                                                                    ZnAlloc* alloc);
void znMegacoTopologyDescriptorDestruct(ZnMegacoTopologyDescriptor* d);
ZnMegacoTopologyDescriptor* znMegacoTopologyDescriptorCopy(ZnMegacoTopologyDescriptor* d,
                                                           const ZnMegacoTopologyDescriptor* src);
// Each call takes the from id, the to id and the direction together, which keeps the two vectors
// in the two-to-one proportion the struct relies on.
void znMegacoTopologyDescriptorAdd(ZnMegacoTopologyDescriptor* d, const ZnMegacoTerminationId* from,
                                   const ZnMegacoTerminationId* to, uint32_t direction);
void znMegacoTopologyDescriptorClear(ZnMegacoTopologyDescriptor* d);
uint32_t znMegacoTopologyDescriptorGetSize(const ZnMegacoTopologyDescriptor* d);
// GetFrom, GetTo and GetDirection share one index i, which selects a triple rather than a raw
// position in terminationIds.
ZnMegacoTerminationId* znMegacoTopologyDescriptorGetFrom(const ZnMegacoTopologyDescriptor* d, uint32_t i);
ZnMegacoTerminationId* znMegacoTopologyDescriptorGetTo(const ZnMegacoTopologyDescriptor* d, uint32_t i);
uint32_t znMegacoTopologyDescriptorGetDirection(const ZnMegacoTopologyDescriptor* d, uint32_t i);

// Statistic name -> EQUAL value holding the statistic's text.
struct ZnMegacoStatisticsDescriptor {
    // Keyed by package item. Each value is an EQUAL parameter whose text is the statistic.
    ZnMegacoParameterList statistics;
};

ZnMegacoStatisticsDescriptor* znMegacoStatisticsDescriptorConstruct(ZnMegacoStatisticsDescriptor* d);
ZnMegacoStatisticsDescriptor* znMegacoStatisticsDescriptorConstructA(ZnMegacoStatisticsDescriptor* d, ZnAlloc* alloc);
ZnMegacoStatisticsDescriptor* znMegacoStatisticsDescriptorConstructCopy(ZnMegacoStatisticsDescriptor* d,
                                                                        const ZnMegacoStatisticsDescriptor* src,
                                                                        ZnAlloc* alloc);
void znMegacoStatisticsDescriptorDestruct(ZnMegacoStatisticsDescriptor* d);
ZnMegacoStatisticsDescriptor* znMegacoStatisticsDescriptorCopy(ZnMegacoStatisticsDescriptor* d,
                                                               const ZnMegacoStatisticsDescriptor* src);
// Stores text as the EQUAL value under name, the form that Get reads back.
void znMegacoStatisticsDescriptorSet(ZnMegacoStatisticsDescriptor* d, const ZnMegacoPackageItem* name,
                                     const char* text);
// The statistic's text; "" when there is none of that name.
const char* znMegacoStatisticsDescriptorGet(const ZnMegacoStatisticsDescriptor* d, const ZnMegacoPackageItem* name);
// Exposes the descriptor's allocator, for example for building values that go into the list
// returned by GetParameters.
ZnAlloc* znMegacoStatisticsDescriptorGetAllocator(const ZnMegacoStatisticsDescriptor* d);
ZnMegacoParameterList* znMegacoStatisticsDescriptorGetParameters(const ZnMegacoStatisticsDescriptor* d);
int znMegacoStatisticsDescriptorIsSet(const ZnMegacoStatisticsDescriptor* d);

// Pairs a text with a signed number. The Packages descriptor stores each package name with its
// version this way.
struct ZnStringAndInt {
    ZnString text;
    int32_t number;
};

ZnStringAndInt* znStringAndIntConstruct(ZnStringAndInt* p, const char* text, int32_t number);
ZnStringAndInt* znStringAndIntConstructA(ZnStringAndInt* p, const char* text, int32_t number, ZnAlloc* alloc);
ZnStringAndInt* znStringAndIntConstructCopy(ZnStringAndInt* p, const ZnStringAndInt* src, ZnAlloc* alloc);
void znStringAndIntDestruct(ZnStringAndInt* p);
ZnStringAndInt* znStringAndIntCopy(ZnStringAndInt* p, const ZnStringAndInt* src);
int znStringAndIntEqual(const ZnStringAndInt* a, const ZnStringAndInt* b);
const char* znStringAndIntGetString(const ZnStringAndInt* p);
int32_t znStringAndIntGetInt(const ZnStringAndInt* p);

// Element hooks for the ZnStringAndInt vector. plain is false here, unlike the ZnPlainOps used for
// directions, because each element holds a ZnString that needs its own copy and destroy.
struct ZnStringAndIntOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnStringAndInt* slot, const ZnStringAndInt* source, ZnAlloc* alloc)
    {
        // A null result from ConstructCopy becomes false, which is how the vector learns that an
        // element copy failed.
        return znStringAndIntConstructCopy(slot, source, alloc) != nullptr;
    }
    // Releases the element's ZnString through znStringAndIntDestruct.
    static void destruct(ZnStringAndInt* p) { znStringAndIntDestruct(p); }
    // Passes through the int result of znStringAndIntEqual.
    static int equal(const ZnStringAndInt* a, const ZnStringAndInt* b) { return znStringAndIntEqual(a, b); }
};

// Declares _ZnVectorZnStringAndInt with these ops, and adds pop-back and whole-vector equality for
// it.
ZN_VECTOR_DECLARE(ZnStringAndInt, ZnStringAndInt, ZnStringAndIntOps)
ZN_VECTOR_DECLARE_POPBACK(ZnStringAndInt)
ZN_VECTOR_DECLARE_EQUAL(ZnStringAndInt)

// (package name, version) pairs.
struct ZnMegacoPackagesDescriptor {
    // Each AddPackage call stores one (name, version) pair. GetPackageName and GetPackageVersion
    // read the same index, which must stay below GetSize.
    _ZnVectorZnStringAndInt packages;
};

ZnMegacoPackagesDescriptor* znMegacoPackagesDescriptorConstruct(ZnMegacoPackagesDescriptor* d);
ZnMegacoPackagesDescriptor* znMegacoPackagesDescriptorConstructA(ZnMegacoPackagesDescriptor* d, ZnAlloc* alloc);
ZnMegacoPackagesDescriptor* znMegacoPackagesDescriptorConstructCopy(ZnMegacoPackagesDescriptor* d,
                                                                    const ZnMegacoPackagesDescriptor* src,
                                                                    ZnAlloc* alloc);
void znMegacoPackagesDescriptorDestruct(ZnMegacoPackagesDescriptor* d);
ZnMegacoPackagesDescriptor* znMegacoPackagesDescriptorCopy(ZnMegacoPackagesDescriptor* d,
                                                           const ZnMegacoPackagesDescriptor* src);
// version is signed int32_t, the same type as the number field of ZnStringAndInt.
void znMegacoPackagesDescriptorAddPackage(ZnMegacoPackagesDescriptor* d, const char* name, int32_t version);
// Clear empties the list and leaves the descriptor usable for further AddPackage calls.
void znMegacoPackagesDescriptorClear(ZnMegacoPackagesDescriptor* d);
uint32_t znMegacoPackagesDescriptorGetSize(const ZnMegacoPackagesDescriptor* d);
const char* znMegacoPackagesDescriptorGetPackageName(const ZnMegacoPackagesDescriptor* d, uint32_t i);
int32_t znMegacoPackagesDescriptorGetPackageVersion(const ZnMegacoPackagesDescriptor* d, uint32_t i);
int znMegacoPackagesDescriptorIsSet(const ZnMegacoPackagesDescriptor* d);

#endif
