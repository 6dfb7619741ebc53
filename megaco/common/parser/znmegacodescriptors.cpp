/*
 * Provides construction, copying, destruction and access for several H.248 descriptors and for the
 * string-and-number pair used by the Packages descriptor. Most types follow one pattern. Construct
 * uses the default allocator and delegates to ConstructA. ConstructCopy builds into raw storage
 * with an allocator the caller chooses. Copy assigns into a target that is already constructed,
 * reusing its members. An IsSet function, where a type has one, decides from its own fields
 * whether the descriptor counts as present, and those rules differ from type to type. The
 * znMegacoModel helpers receive the calling function's name for their diagnostics.
 */
#include "megaco/common/parser/znmegacodescriptors.h"

#include <cstring>

#include "core/znassert.h"
#include "megaco/common/parser/znmegacomodelalloc.h"

ZnMegacoTerminationStateDescriptor* znMegacoTerminationStateDescriptorConstruct(ZnMegacoTerminationStateDescriptor* d)
{
    return znMegacoTerminationStateDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoTerminationStateDescriptor* znMegacoTerminationStateDescriptorConstructA(ZnMegacoTerminationStateDescriptor* d,
                                                                                 ZnAlloc* alloc)
{
    // Zero in every scalar field and an empty property list mean "not given". IsSet relies on
    // exactly these starting values.
    d->serviceState = 0;
    d->eventBufferControl = 0;
    znMegacoParameterListConstructA(&d->properties, alloc);
    // given is a bit set of the fields a command supplied explicitly. It starts empty, and only
    // MarkGiven and the copies change it.
    d->given = 0;
    return d;
}

ZnMegacoTerminationStateDescriptor* znMegacoTerminationStateDescriptorConstructCopy(
    ZnMegacoTerminationStateDescriptor* d, const ZnMegacoTerminationStateDescriptor* src, ZnAlloc* alloc)
{
    d->serviceState = src->serviceState;
    d->eventBufferControl = src->eventBufferControl;
    // The property list is built with the caller's allocator, which may differ from the one src
    // was built with.
    znMegacoParameterListConstructCopy(&d->properties, &src->properties, alloc);
    d->given = src->given;
    return d;
}

void znMegacoTerminationStateDescriptorDestruct(ZnMegacoTerminationStateDescriptor* d)
{
    znMegacoParameterListDestruct(&d->properties);
}

ZnMegacoTerminationStateDescriptor* znMegacoTerminationStateDescriptorCopy(
    ZnMegacoTerminationStateDescriptor* d, const ZnMegacoTerminationStateDescriptor* src)
{
    d->serviceState = src->serviceState;
    d->eventBufferControl = src->eventBufferControl;
    // Copy assigns into d's existing property list, so d must already be constructed.
    znMegacoParameterListCopy(&d->properties, &src->properties);
    d->given = src->given;
    return d;
}

void znMegacoTerminationStateDescriptorSetServiceState(ZnMegacoTerminationStateDescriptor* d, uint32_t state)
{
    d->serviceState = state;
}

void znMegacoTerminationStateDescriptorSetEventBufferControl(ZnMegacoTerminationStateDescriptor* d, uint32_t control)
{
    d->eventBufferControl = control;
}

void znMegacoTerminationStateDescriptorSetParameter(ZnMegacoTerminationStateDescriptor* d,
                                                    const ZnMegacoPackageItem* name,
                                                    const ZnMegacoParameterValue* value)
{
    znMegacoParameterListSet(&d->properties, name, value);
}

uint32_t znMegacoTerminationStateDescriptorGetServiceState(const ZnMegacoTerminationStateDescriptor* d)
{
    return d->serviceState;
}

uint32_t znMegacoTerminationStateDescriptorGetEventBufferControl(const ZnMegacoTerminationStateDescriptor* d)
{
    return d->eventBufferControl;
}

ZnMegacoParameterValue* znMegacoTerminationStateDescriptorGetParameter(const ZnMegacoTerminationStateDescriptor* d,
                                                                       const ZnMegacoPackageItem* name)
{
    return znMegacoParameterListGet(&d->properties, name);
}

ZnMegacoParameterList* znMegacoTerminationStateDescriptorGetParameters(const ZnMegacoTerminationStateDescriptor* d)
{
    return const_cast<ZnMegacoParameterList*>(&d->properties);
}

void znMegacoTerminationStateDescriptorMarkGiven(ZnMegacoTerminationStateDescriptor* d, uint32_t fields)
{
    // Marks only accumulate; nothing here clears a bit. For example, marking 0x1 and then 0x4
    // leaves 0x5, which only Copy or a fresh construction replaces.
    d->given |= fields;
}

uint32_t znMegacoTerminationStateDescriptorGetGiven(const ZnMegacoTerminationStateDescriptor* d)
{
    return d->given;
}

int znMegacoTerminationStateDescriptorIsSet(const ZnMegacoTerminationStateDescriptor* d)
{
    // The descriptor counts as set when either scalar is non-zero, any field is marked given, or a
    // property exists. A field set to 0 therefore shows up only if it was also marked given.
    return d->serviceState != 0 || d->eventBufferControl != 0 || d->given != 0 ||
                   !znMegacoParameterListIsEmpty(&d->properties)
               ? 1
               : 0;
}

ZnMegacoModemDescriptor* znMegacoModemDescriptorConstruct(ZnMegacoModemDescriptor* d)
{
    return znMegacoModemDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoModemDescriptor* znMegacoModemDescriptorConstructA(ZnMegacoModemDescriptor* d, ZnAlloc* alloc)
{
    // types is a bit set of the modem types; otherTypes holds names outside that set.
    d->types = 0;
    _ZnVectorZnStringConstruct(&d->otherTypes, alloc);
    znMegacoParameterListConstructA(&d->properties, alloc);
    return d;
}

ZnMegacoModemDescriptor* znMegacoModemDescriptorConstructCopy(ZnMegacoModemDescriptor* d,
                                                              const ZnMegacoModemDescriptor* src, ZnAlloc* alloc)
{
    d->types = src->types;
    // The vector helper copies the other-type names with the new allocator and receives the
    // function name for its diagnostics.
    znMegacoModelVectorConstructCopy<_ZnVectorZnStringImpl>(&d->otherTypes, &src->otherTypes, alloc,
                                                            "znMegacoModemDescriptorConstructCopy");
    znMegacoParameterListConstructCopy(&d->properties, &src->properties, alloc);
    return d;
}

void znMegacoModemDescriptorDestruct(ZnMegacoModemDescriptor* d)
{
    _ZnVectorZnStringDestruct(&d->otherTypes);
    znMegacoParameterListDestruct(&d->properties);
}

ZnMegacoModemDescriptor* znMegacoModemDescriptorCopy(ZnMegacoModemDescriptor* d, const ZnMegacoModemDescriptor* src)
{
    d->types = src->types;
    znMegacoModelVectorCopy<_ZnVectorZnStringImpl>(&d->otherTypes, &src->otherTypes, "znMegacoModemDescriptorCopy");
    znMegacoParameterListCopy(&d->properties, &src->properties);
    return d;
}

void znMegacoModemDescriptorAddType(ZnMegacoModemDescriptor* d, uint32_t types)
{
    // Types are OR-ed in, so adding the same type twice changes nothing and no type can be
    // removed.
    d->types |= types;
}

void znMegacoModemDescriptorAddOtherType(ZnMegacoModemDescriptor* d, const char* name)
{
    // The size before the push is kept so the check can tell whether the push actually appended an
    // element.
    const uint32_t before = d->otherTypes.size;
    znStringVectorPushBack(&d->otherTypes, name);
    znMegacoModelCheckAppend(&d->otherTypes, before, "znMegacoModemDescriptorAddOtherType");
}

void znMegacoModemDescriptorSetParameter(ZnMegacoModemDescriptor* d, const char* name,
                                         const ZnMegacoParameterValue* value)
{
    znMegacoParameterListSetByName(&d->properties, name, value);
}

uint32_t znMegacoModemDescriptorGetTypes(const ZnMegacoModemDescriptor* d)
{
    return d->types;
}

uint32_t znMegacoModemDescriptorGetNumOtherTypes(const ZnMegacoModemDescriptor* d)
{
    return d->otherTypes.size;
}

const char* znMegacoModemDescriptorGetOtherType(const ZnMegacoModemDescriptor* d, uint32_t i)
{
    // There is no bounds check: i must be below GetNumOtherTypes.
    return d->otherTypes.data[i];
}

ZnMegacoParameterValue* znMegacoModemDescriptorGetParameter(const ZnMegacoModemDescriptor* d, const char* name)
{
    return znMegacoParameterListGetByName(&d->properties, name);
}

ZnMegacoParameterList* znMegacoModemDescriptorGetParameters(const ZnMegacoModemDescriptor* d)
{
    return const_cast<ZnMegacoParameterList*>(&d->properties);
}

int znMegacoModemDescriptorIsSet(const ZnMegacoModemDescriptor* d)
{
    // Only types decide presence. A modem descriptor holding parameters but no type reads as
    // unset; one with types 0 and a single other-type name reads as set.
    return d->types != 0 || d->otherTypes.size > 0 ? 1 : 0;
}

namespace {

ZnMegacoMuxDescriptor* constructMux(ZnMegacoMuxDescriptor* d, ZnMegacoMuxType type, const char* name,
                                    ZnAlloc* alloc)
{
    // Shared by both public constructors. The plain constructor passes an empty name, so otherType
    // is empty unless the type is OTHER.
    d->type = type;
    znMegacoModelStringConstruct(&d->otherType, name, alloc, "znMegacoMuxDescriptorConstructA");
    _ZnVectorZnMegacoTerminationIdConstruct(&d->terminationIds, alloc);
    return d;
}

} // namespace

ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstruct(ZnMegacoMuxDescriptor* d, ZnMegacoMuxType type)
{
    return znMegacoMuxDescriptorConstructA(d, type, &znDefaultAlloc);
}

ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstructA(ZnMegacoMuxDescriptor* d, ZnMegacoMuxType type, ZnAlloc* alloc)
{
    // OTHER needs a name, so it must be built through ConstructOther. The assert rejects it here.
    ZN_ASSERT_TEXT(type != ZN_MEGACOMUXTYPE_OTHER, "type != ZN_MEGACOMUXTYPE_OTHER", "znMegacoMuxDescriptorConstructA");
    return constructMux(d, type, "", alloc);
}

ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstructOther(ZnMegacoMuxDescriptor* d, const char* name)
{
    return znMegacoMuxDescriptorConstructOtherA(d, name, &znDefaultAlloc);
}

ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstructOtherA(ZnMegacoMuxDescriptor* d, const char* name, ZnAlloc* alloc)
{
    // The name is stored as otherType, and the type is fixed to OTHER.
    return constructMux(d, ZN_MEGACOMUXTYPE_OTHER, name, alloc);
}

ZnMegacoMuxDescriptor* znMegacoMuxDescriptorConstructCopy(ZnMegacoMuxDescriptor* d, const ZnMegacoMuxDescriptor* src,
                                                          ZnAlloc* alloc)
{
    d->type = src->type;
    znMegacoModelStringConstructCopy(&d->otherType, &src->otherType, alloc, "znMegacoMuxDescriptorConstructCopy");
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoTerminationIdImpl>(&d->terminationIds, &src->terminationIds,
                                                                         alloc, "znMegacoMuxDescriptorConstructCopy");
    return d;
}

void znMegacoMuxDescriptorDestruct(ZnMegacoMuxDescriptor* d)
{
    znStringDestruct(&d->otherType);
    _ZnVectorZnMegacoTerminationIdDestruct(&d->terminationIds);
}

ZnMegacoMuxDescriptor* znMegacoMuxDescriptorCopy(ZnMegacoMuxDescriptor* d, const ZnMegacoMuxDescriptor* src)
{
    d->type = src->type;
    znMegacoModelStringCopy(&d->otherType, &src->otherType, "znMegacoMuxDescriptorCopy");
    znMegacoModelVectorCopy<_ZnVectorZnMegacoTerminationIdImpl>(&d->terminationIds, &src->terminationIds,
                                                                "znMegacoMuxDescriptorCopy");
    return d;
}

void znMegacoMuxDescriptorAddTerminationId(ZnMegacoMuxDescriptor* d, const ZnMegacoTerminationId* t)
{
    // Ids are appended in call order, and duplicates are kept.
    znMegacoModelAppend<_ZnVectorZnMegacoTerminationIdImpl>(&d->terminationIds, t,
                                                            "znMegacoMuxDescriptorAddTerminationId");
}

ZnMegacoMuxType znMegacoMuxDescriptorGetType(const ZnMegacoMuxDescriptor* d)
{
    return d->type;
}

const char* znMegacoMuxDescriptorGetOtherType(const ZnMegacoMuxDescriptor* d)
{
    return d->otherType;
}

uint32_t znMegacoMuxDescriptorGetNumTerminationIds(const ZnMegacoMuxDescriptor* d)
{
    return d->terminationIds.size;
}

ZnMegacoTerminationId* znMegacoMuxDescriptorGetTerminationId(const ZnMegacoMuxDescriptor* d, uint32_t i)
{
    // Returns a pointer into the vector with no bounds check: i must be below
    // GetNumTerminationIds.
    return d->terminationIds.data + i;
}

int znMegacoMuxDescriptorIsSet(const ZnMegacoMuxDescriptor* d)
{
    // Only listed terminations decide presence. A mux descriptor with a type but no termination
    // ids reads as unset.
    return d->terminationIds.size > 0 ? 1 : 0;
}

ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeDescriptorConstruct(ZnMegacoServiceChangeDescriptor* d)
{
    return znMegacoServiceChangeDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeDescriptorConstructA(ZnMegacoServiceChangeDescriptor* d,
                                                                           ZnAlloc* alloc)
{
    const char* function = "znMegacoServiceChangeDescriptorConstructA";
    // Version -1 means no version was given. The method starts as FORCED; the strings start empty
    // and the numbers at zero.
    d->version = -1;
    d->method = ZN_MEGACOSERVICECHANGEMETHOD_FORCED;
    znMegacoModelStringConstruct(&d->otherMethod, "", alloc, function);
    d->reason = 0;
    d->delay = 0;
    znMegacoModelStringConstruct(&d->address, "", alloc, function);
    znMegacoModelStringConstruct(&d->profile, "", alloc, function);
    d->profileVersion = 0;
    znMegacoParameterListConstructA(&d->parameters, alloc);
    znMegacoTimeStampConstruct(&d->timeStamp);
    // mgcIdToTry starts as an entity address with empty texts and a zero number.
    znMegacoEntityAddressConstructA(&d->mgcIdToTry, "", "", 0, alloc);
    return d;
}

ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeDescriptorConstructCopy(ZnMegacoServiceChangeDescriptor* d,
                                                                              const ZnMegacoServiceChangeDescriptor* src,
                                                                              ZnAlloc* alloc)
{
    const char* function = "znMegacoServiceChangeDescriptorConstructCopy";
    d->version = src->version;
    d->method = src->method;
    znMegacoModelStringConstructCopy(&d->otherMethod, &src->otherMethod, alloc, function);
    d->reason = src->reason;
    d->delay = src->delay;
    znMegacoModelStringConstructCopy(&d->address, &src->address, alloc, function);
    znMegacoModelStringConstructCopy(&d->profile, &src->profile, alloc, function);
    d->profileVersion = src->profileVersion;
    znMegacoParameterListConstructCopy(&d->parameters, &src->parameters, alloc);
    // The timestamp is copied as a plain value; it holds nothing built with an allocator.
    d->timeStamp = src->timeStamp;
    znMegacoEntityAddressConstructCopy(&d->mgcIdToTry, &src->mgcIdToTry, alloc);
    return d;
}

void znMegacoServiceChangeDescriptorDestruct(ZnMegacoServiceChangeDescriptor* d)
{
    // The timestamp needs no destruction here; every member built with the allocator is released.
    znStringDestruct(&d->otherMethod);
    znStringDestruct(&d->address);
    znStringDestruct(&d->profile);
    znMegacoParameterListDestruct(&d->parameters);
    znMegacoEntityAddressDestruct(&d->mgcIdToTry);
}

ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeDescriptorCopy(ZnMegacoServiceChangeDescriptor* d,
                                                                     const ZnMegacoServiceChangeDescriptor* src)
{
    const char* function = "znMegacoServiceChangeDescriptorCopy";
    d->version = src->version;
    d->method = src->method;
    znMegacoModelStringCopy(&d->otherMethod, &src->otherMethod, function);
    d->reason = src->reason;
    d->delay = src->delay;
    znMegacoModelStringCopy(&d->address, &src->address, function);
    znMegacoModelStringCopy(&d->profile, &src->profile, function);
    d->profileVersion = src->profileVersion;
    znMegacoParameterListCopy(&d->parameters, &src->parameters);
    d->timeStamp = src->timeStamp;
    znMegacoEntityAddressCopy(&d->mgcIdToTry, &src->mgcIdToTry);
    return d;
}

void znMegacoServiceChangeDescriptorSetVersion(ZnMegacoServiceChangeDescriptor* d, int32_t version)
{
    d->version = version;
}

void znMegacoServiceChangeDescriptorSetMethod(ZnMegacoServiceChangeDescriptor* d, ZnMegacoServiceChangeMethod method)
{
    // OTHER is refused here because it must come with a name. SetOtherMethod sets both together.
    ZN_ASSERT_TEXT(method != ZN_MEGACOSERVICECHANGEMETHOD_OTHER, "method != ZN_MEGACOSERVICECHANGEMETHOD_OTHER",
                   "znMegacoServiceChangeDescriptorSetMethod");
    d->method = method;
}

void znMegacoServiceChangeDescriptorSetOtherMethod(ZnMegacoServiceChangeDescriptor* d, const char* name)
{
    // The method and its name are set together, so the assert in GetOtherMethod holds afterwards.
    d->method = ZN_MEGACOSERVICECHANGEMETHOD_OTHER;
    znMegacoModelStringAssign(&d->otherMethod, name, "znMegacoServiceChangeDescriptorSetOtherMethod");
}

void znMegacoServiceChangeDescriptorSetReason(ZnMegacoServiceChangeDescriptor* d, uint32_t reason)
{
    d->reason = reason;
}

void znMegacoServiceChangeDescriptorSetDelay(ZnMegacoServiceChangeDescriptor* d, uint32_t delay)
{
    d->delay = delay;
}

void znMegacoServiceChangeDescriptorSetAddress(ZnMegacoServiceChangeDescriptor* d, const char* address)
{
    znMegacoModelStringAssign(&d->address, address, "znMegacoServiceChangeDescriptorSetAddress");
}

void znMegacoServiceChangeDescriptorSetProfile(ZnMegacoServiceChangeDescriptor* d, const char* profile)
{
    znMegacoModelStringAssign(&d->profile, profile, "znMegacoServiceChangeDescriptorSetProfile");
}

void znMegacoServiceChangeDescriptorSetProfileVersion(ZnMegacoServiceChangeDescriptor* d, uint32_t version)
{
    d->profileVersion = version;
}

void znMegacoServiceChangeDescriptorSetParameter(ZnMegacoServiceChangeDescriptor* d, const char* name,
                                                 const ZnMegacoParameterValue* value)
{
    znMegacoParameterListSetByName(&d->parameters, name, value);
}

void znMegacoServiceChangeDescriptorSetTimeStamp(ZnMegacoServiceChangeDescriptor* d, const ZnMegacoTimeStamp* ts)
{
    d->timeStamp = *ts;
}

void znMegacoServiceChangeDescriptorSetMgcIdToTry(ZnMegacoServiceChangeDescriptor* d,
                                                  const ZnMegacoEntityAddress* mgcId)
{
    znMegacoEntityAddressCopy(&d->mgcIdToTry, mgcId);
}

int32_t znMegacoServiceChangeDescriptorGetVersion(const ZnMegacoServiceChangeDescriptor* d)
{
    return d->version;
}

ZnMegacoServiceChangeMethod znMegacoServiceChangeDescriptorGetMethod(const ZnMegacoServiceChangeDescriptor* d)
{
    return d->method;
}

const char* znMegacoServiceChangeDescriptorGetOtherMethod(const ZnMegacoServiceChangeDescriptor* x)
{
    // The stored name is only valid to read when the method is OTHER, and the assert enforces
    // that.
    ZN_ASSERT_TEXT(x->method == ZN_MEGACOSERVICECHANGEMETHOD_OTHER, "x->method == ZN_MEGACOSERVICECHANGEMETHOD_OTHER",
                   "znMegacoServiceChangeDescriptorGetOtherMethod");
    return x->otherMethod;
}

uint32_t znMegacoServiceChangeDescriptorGetReason(const ZnMegacoServiceChangeDescriptor* d)
{
    return d->reason;
}

uint32_t znMegacoServiceChangeDescriptorGetDelay(const ZnMegacoServiceChangeDescriptor* d)
{
    return d->delay;
}

const char* znMegacoServiceChangeDescriptorGetAddress(const ZnMegacoServiceChangeDescriptor* d)
{
    return d->address;
}

const char* znMegacoServiceChangeDescriptorGetProfile(const ZnMegacoServiceChangeDescriptor* d)
{
    return d->profile;
}

uint32_t znMegacoServiceChangeDescriptorGetProfileVersion(const ZnMegacoServiceChangeDescriptor* d)
{
    return d->profileVersion;
}

ZnMegacoParameterValue* znMegacoServiceChangeDescriptorGetParameter(const ZnMegacoServiceChangeDescriptor* d,
                                                                    const char* name)
{
    return znMegacoParameterListGetByName(&d->parameters, name);
}

ZnMegacoParameterList* znMegacoServiceChangeDescriptorGetParameters(const ZnMegacoServiceChangeDescriptor* d)
{
    return const_cast<ZnMegacoParameterList*>(&d->parameters);
}

ZnMegacoTimeStamp* znMegacoServiceChangeDescriptorGetTimeStamp(const ZnMegacoServiceChangeDescriptor* d)
{
    return const_cast<ZnMegacoTimeStamp*>(&d->timeStamp);
}

ZnMegacoEntityAddress* znMegacoServiceChangeDescriptorGetMgcIdToTry(const ZnMegacoServiceChangeDescriptor* d)
{
    return const_cast<ZnMegacoEntityAddress*>(&d->mgcIdToTry);
}

ZnMegacoAuditDescriptor* znMegacoAuditDescriptorConstruct(ZnMegacoAuditDescriptor* d, uint32_t mask)
{
    // The mask is the only field. Nothing is allocated, and the file provides no destructor for
    // this descriptor.
    d->mask = mask;
    return d;
}

uint32_t znMegacoAuditDescriptorGetMask(const ZnMegacoAuditDescriptor* d)
{
    return d->mask;
}

ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstruct(ZnMegacoErrorDescriptor* d)
{
    // Code -1 means "no error", and IsSet tests exactly that value.
    return znMegacoErrorDescriptorConstructWithCodeA(d, -1, "", &znDefaultAlloc);
}

ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstructA(ZnMegacoErrorDescriptor* d, ZnAlloc* alloc)
{
    return znMegacoErrorDescriptorConstructWithCodeA(d, -1, "", alloc);
}

ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstructWithCode(ZnMegacoErrorDescriptor* d, int32_t code,
                                                                  const char* text)
{
    return znMegacoErrorDescriptorConstructWithCodeA(d, code, text, &znDefaultAlloc);
}

ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstructWithCodeA(ZnMegacoErrorDescriptor* d, int32_t code,
                                                                   const char* text, ZnAlloc* alloc)
{
    d->code = code;
    znMegacoModelStringConstruct(&d->text, text, alloc, "znMegacoErrorDescriptorConstructWithCodeA");
    return d;
}

ZnMegacoErrorDescriptor* znMegacoErrorDescriptorConstructCopy(ZnMegacoErrorDescriptor* d,
                                                              const ZnMegacoErrorDescriptor* src, ZnAlloc* alloc)
{
    d->code = src->code;
    znMegacoModelStringConstructCopy(&d->text, &src->text, alloc, "znMegacoErrorDescriptorConstructCopy");
    return d;
}

void znMegacoErrorDescriptorDestruct(ZnMegacoErrorDescriptor* d)
{
    znStringDestruct(&d->text);
}

ZnMegacoErrorDescriptor* znMegacoErrorDescriptorCopy(ZnMegacoErrorDescriptor* d, const ZnMegacoErrorDescriptor* src)
{
    d->code = src->code;
    znMegacoModelStringCopy(&d->text, &src->text, "znMegacoErrorDescriptorCopy");
    return d;
}

int32_t znMegacoErrorDescriptorGetCode(const ZnMegacoErrorDescriptor* d)
{
    return d->code;
}

const char* znMegacoErrorDescriptorGetText(const ZnMegacoErrorDescriptor* d)
{
    return d->text;
}

int znMegacoErrorDescriptorIsSet(const ZnMegacoErrorDescriptor* d)
{
    // Every code other than -1 counts as set, including 0.
    return d->code != -1 ? 1 : 0;
}

ZnMegacoTopologyDescriptor* znMegacoTopologyDescriptorConstruct(ZnMegacoTopologyDescriptor* d)
{
    return znMegacoTopologyDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoTopologyDescriptor* znMegacoTopologyDescriptorConstructA(ZnMegacoTopologyDescriptor* d, ZnAlloc* alloc)
{
    // The topology is kept as two parallel vectors: two termination ids per entry in one vector,
    // and one direction per entry in the other.
    _ZnVectorZnMegacoTerminationIdConstruct(&d->terminationIds, alloc);
    _ZnVectorZnUintConstruct(&d->directions, alloc);
    return d;
}

ZnMegacoTopologyDescriptor* znMegacoTopologyDescriptorConstructCopy(ZnMegacoTopologyDescriptor* d,
                                                                    const ZnMegacoTopologyDescriptor* src,
                                                                    ZnAlloc* alloc)
{
    const char* function = "znMegacoTopologyDescriptorConstructCopy";
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoTerminationIdImpl>(&d->terminationIds, &src->terminationIds,
                                                                         alloc, function);
    znMegacoModelVectorConstructCopy<_ZnVectorZnUintImpl>(&d->directions, &src->directions, alloc, function);
    return d;
}

void znMegacoTopologyDescriptorDestruct(ZnMegacoTopologyDescriptor* d)
{
    _ZnVectorZnMegacoTerminationIdDestruct(&d->terminationIds);
    _ZnVectorZnUintDestruct(&d->directions);
}

ZnMegacoTopologyDescriptor* znMegacoTopologyDescriptorCopy(ZnMegacoTopologyDescriptor* d,
                                                           const ZnMegacoTopologyDescriptor* src)
{
    const char* function = "znMegacoTopologyDescriptorCopy";
    znMegacoModelVectorCopy<_ZnVectorZnMegacoTerminationIdImpl>(&d->terminationIds, &src->terminationIds, function);
    znMegacoModelVectorCopy<_ZnVectorZnUintImpl>(&d->directions, &src->directions, function);
    return d;
}

void znMegacoTopologyDescriptorAdd(ZnMegacoTopologyDescriptor* d, const ZnMegacoTerminationId* from,
                                   const ZnMegacoTerminationId* to, uint32_t direction)
{
    const char* function = "znMegacoTopologyDescriptorAdd";
    // Each call appends the from id, then the to id, then the direction. Entry i therefore has its
    // ids at 2i and 2i+1. After two adds there are four ids and two directions, and GetFrom(1) is
    // id 2.
    znMegacoModelAppend<_ZnVectorZnMegacoTerminationIdImpl>(&d->terminationIds, from, function);
    znMegacoModelAppend<_ZnVectorZnMegacoTerminationIdImpl>(&d->terminationIds, to, function);
    znMegacoModelAppend<_ZnVectorZnUintImpl>(&d->directions, &direction, function);
}

void znMegacoTopologyDescriptorClear(ZnMegacoTopologyDescriptor* d)
{
    _ZnVectorZnMegacoTerminationIdClear(&d->terminationIds);
    _ZnVectorZnUintClear(&d->directions);
}

uint32_t znMegacoTopologyDescriptorGetSize(const ZnMegacoTopologyDescriptor* d)
{
    // The entry count comes from directions, which holds one element per entry; terminationIds
    // holds two.
    return d->directions.size;
}

ZnMegacoTerminationId* znMegacoTopologyDescriptorGetFrom(const ZnMegacoTopologyDescriptor* d, uint32_t i)
{
    // There is no bounds check: i must be below GetSize.
    return d->terminationIds.data + 2 * i;
}

ZnMegacoTerminationId* znMegacoTopologyDescriptorGetTo(const ZnMegacoTopologyDescriptor* d, uint32_t i)
{
    // The to id of entry i always follows its from id.
    return d->terminationIds.data + 2 * i + 1;
}

uint32_t znMegacoTopologyDescriptorGetDirection(const ZnMegacoTopologyDescriptor* d, uint32_t i)
{
    return d->directions.data[i];
}

ZnMegacoStatisticsDescriptor* znMegacoStatisticsDescriptorConstruct(ZnMegacoStatisticsDescriptor* d)
{
    return znMegacoStatisticsDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoStatisticsDescriptor* znMegacoStatisticsDescriptorConstructA(ZnMegacoStatisticsDescriptor* d, ZnAlloc* alloc)
{
    znMegacoParameterListConstructA(&d->statistics, alloc);
    return d;
}

ZnMegacoStatisticsDescriptor* znMegacoStatisticsDescriptorConstructCopy(ZnMegacoStatisticsDescriptor* d,
                                                                        const ZnMegacoStatisticsDescriptor* src,
                                                                        ZnAlloc* alloc)
{
    znMegacoParameterListConstructCopy(&d->statistics, &src->statistics, alloc);
    return d;
}

void znMegacoStatisticsDescriptorDestruct(ZnMegacoStatisticsDescriptor* d)
{
    znMegacoParameterListDestruct(&d->statistics);
}

ZnMegacoStatisticsDescriptor* znMegacoStatisticsDescriptorCopy(ZnMegacoStatisticsDescriptor* d,
                                                               const ZnMegacoStatisticsDescriptor* src)
{
    znMegacoParameterListCopy(&d->statistics, &src->statistics);
    return d;
}

void znMegacoStatisticsDescriptorSet(ZnMegacoStatisticsDescriptor* d, const ZnMegacoPackageItem* name,
                                     const char* text)
{
    ZnMegacoParameterValue value;
    // The value is built with the statistics list's own allocator and handed over with SetMove. It
    // is not destructed here afterwards.
    znMegacoParameterValueConstructA(&value, text, znMegacoStatisticsDescriptorGetAllocator(d));
    znMegacoParameterListSetMove(&d->statistics, name, &value);
}

const char* znMegacoStatisticsDescriptorGet(const ZnMegacoStatisticsDescriptor* d, const ZnMegacoPackageItem* name)
{
    const ZnMegacoParameterValue* value = znMegacoParameterListGet(&d->statistics, name);
    // A missing statistic, or one with no values, gives an empty string rather than null.
    // Otherwise only the first value is returned.
    if (value == nullptr || value->values.size == 0) {
        return "";
    }
    return value->values.data[0];
}

ZnAlloc* znMegacoStatisticsDescriptorGetAllocator(const ZnMegacoStatisticsDescriptor* d)
{
    // Returns the allocator the statistics map was built with, so new values share it.
    return znMapGetAllocator(&d->statistics.map);
}

ZnMegacoParameterList* znMegacoStatisticsDescriptorGetParameters(const ZnMegacoStatisticsDescriptor* d)
{
    return const_cast<ZnMegacoParameterList*>(&d->statistics);
}

int znMegacoStatisticsDescriptorIsSet(const ZnMegacoStatisticsDescriptor* d)
{
    // The descriptor is set when it holds at least one statistic.
    return !znMegacoParameterListIsEmpty(&d->statistics) ? 1 : 0;
}

ZnStringAndInt* znStringAndIntConstruct(ZnStringAndInt* p, const char* text, int32_t number)
{
    return znStringAndIntConstructA(p, text, number, &znDefaultAlloc);
}

ZnStringAndInt* znStringAndIntConstructA(ZnStringAndInt* p, const char* text, int32_t number, ZnAlloc* alloc)
{
    // The text is built with the given allocator through the model helper, which reports under
    // this function's name.
    znMegacoModelStringConstruct(&p->text, text, alloc, "znStringAndIntConstructA");
    p->number = number;
    return p;
}

ZnStringAndInt* znStringAndIntConstructCopy(ZnStringAndInt* p, const ZnStringAndInt* src, ZnAlloc* alloc)
{
    znMegacoModelStringConstructCopy(&p->text, &src->text, alloc, "znStringAndIntConstructCopy");
    p->number = src->number;
    return p;
}

void znStringAndIntDestruct(ZnStringAndInt* p)
{
    znStringDestruct(&p->text);
}

ZnStringAndInt* znStringAndIntCopy(ZnStringAndInt* p, const ZnStringAndInt* src)
{
    znMegacoModelStringCopy(&p->text, &src->text, "znStringAndIntCopy");
    p->number = src->number;
    return p;
}

int znStringAndIntEqual(const ZnStringAndInt* a, const ZnStringAndInt* b)
{
    // Pairs are equal only when both the number and the text match.
    return a->number == b->number && znStringEqual(&a->text, &b->text) ? 1 : 0;
}

const char* znStringAndIntGetString(const ZnStringAndInt* p)
{
    return p->text;
}

int32_t znStringAndIntGetInt(const ZnStringAndInt* p)
{
    return p->number;
}

ZnMegacoPackagesDescriptor* znMegacoPackagesDescriptorConstruct(ZnMegacoPackagesDescriptor* d)
{
    return znMegacoPackagesDescriptorConstructA(d, &znDefaultAlloc);
}

ZnMegacoPackagesDescriptor* znMegacoPackagesDescriptorConstructA(ZnMegacoPackagesDescriptor* d, ZnAlloc* alloc)
{
    _ZnVectorZnStringAndIntConstruct(&d->packages, alloc);
    return d;
}

ZnMegacoPackagesDescriptor* znMegacoPackagesDescriptorConstructCopy(ZnMegacoPackagesDescriptor* d,
                                                                    const ZnMegacoPackagesDescriptor* src,
                                                                    ZnAlloc* alloc)
{
    znMegacoModelVectorConstructCopy<_ZnVectorZnStringAndIntImpl>(&d->packages, &src->packages, alloc,
                                                                  "znMegacoPackagesDescriptorConstructCopy");
    return d;
}

void znMegacoPackagesDescriptorDestruct(ZnMegacoPackagesDescriptor* d)
{
    _ZnVectorZnStringAndIntDestruct(&d->packages);
}

ZnMegacoPackagesDescriptor* znMegacoPackagesDescriptorCopy(ZnMegacoPackagesDescriptor* d,
                                                           const ZnMegacoPackagesDescriptor* src)
{
    znMegacoModelVectorCopy<_ZnVectorZnStringAndIntImpl>(&d->packages, &src->packages, "znMegacoPackagesDescriptorCopy");
    return d;
}

void znMegacoPackagesDescriptorAddPackage(ZnMegacoPackagesDescriptor* d, const char* name, int32_t version)
{
    ZnStringAndInt package;
    // A temporary pair is built with the vector's allocator, appended, and then destroyed here.
    znStringAndIntConstructA(&package, name, version, d->packages.allocator);
    znMegacoModelAppend<_ZnVectorZnStringAndIntImpl>(&d->packages, &package, "znMegacoPackagesDescriptorAddPackage");
    znStringAndIntDestruct(&package);
}

void znMegacoPackagesDescriptorClear(ZnMegacoPackagesDescriptor* d)
{
    _ZnVectorZnStringAndIntClear(&d->packages);
}

uint32_t znMegacoPackagesDescriptorGetSize(const ZnMegacoPackagesDescriptor* d)
{
    return d->packages.size;
}

const char* znMegacoPackagesDescriptorGetPackageName(const ZnMegacoPackagesDescriptor* d, uint32_t i)
{
    // There is no bounds check: i must be below GetSize, and the same holds for GetPackageVersion.
    return d->packages.data[i].text;
}

int32_t znMegacoPackagesDescriptorGetPackageVersion(const ZnMegacoPackagesDescriptor* d, uint32_t i)
{
    return d->packages.data[i].number;
}

int znMegacoPackagesDescriptorIsSet(const ZnMegacoPackagesDescriptor* d)
{
    // The descriptor is set when it lists at least one package; Clear makes it unset again.
    return d->packages.size > 0 ? 1 : 0;
}
