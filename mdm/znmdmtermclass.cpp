/*
 * Defines the default behaviour of a term class and the calls that fill and invoke its table.
 * Construction sets every callback slot to a default from the anonymous namespace: signal and
 * media operations refuse with 0, notifications do nothing, state updates accept, and saving media
 * saves nothing. Registration calls then replace single slots. The invokers clear the caller's
 * error record wherever the callback can fail, then call the slot with the term first, without a
 * null check, so each slot must hold a function. The file also defines CALLFAXTYPE, which the
 * default state callback sets.
 */
#include <cstdio>

#include "mdm/znmdmterm.h"

// Starts at 0 and is set to 1 by acceptTermState.
std::atomic<uint32_t> CALLFAXTYPE{0};

namespace {

// Refusals return 0, the failure value for class callbacks, without filling the error record. The
// caller therefore sees a failure with a cleared error.
int refuseSignal(ZnMdmTerm*, ZnMdmSignal*, ZnMdmError*)
{
    return 0;
}

int refusePlay(ZnMdmTerm*, ZnMdmSignal*, uint32_t, ZnMdmError*)
{
    return 0;
}

int refuseMedia(ZnMdmTerm*, ZnMdmMediaStream*, ZnMdmMediaStreamInfo*, ZnMdmError*)
{
    return 0;
}

int refuseDestroy(ZnMdmTerm*, ZnMdmMediaStream*, ZnMdmError*)
{
    return 0;
}

void ignoreStatistics(ZnMdmTerm*, ZnMegacoStatisticsDescriptor*) {}

void ignoreLeaving(ZnMdmTerm*) {}

void ignoreContext(ZnMdmTerm*, ZnMegacoContext*) {}

void ignoreHold(ZnMdmTerm*, ZnMegacoContext*, uint32_t) {}

void ignoreNewEvents(ZnMdmTerm*) {}

// Returning null pairs with nothingToRestore, which reports success for whatever it is given.
void* nothingToSave(ZnMdmTerm*)
{
    return nullptr;
}

// Reports success (1) whether asked to restore or to discard, since nothing was saved.
int nothingToRestore(ZnMdmTerm*, void*, uint32_t, ZnMdmError*)
{
    return 1;
}

// Accepts every state; a call type property marks the coming fax offer.
int acceptTermState(ZnMdmTerm*, ZnMegacoParameterList* properties, ZnMdmError*)
{
    // A state update without properties is accepted as it is.
    if (properties == nullptr) {
        return 1;
    }
    ZnMegacoPackageItem name;
    ZnAlloc* alloc = znMapGetAllocator(&properties->map);
    // Builds the lookup key with the property list's own allocator. The key is destroyed as soon
    // as the lookup is done.
    znMegacoPackageItemConstructA(&name, "ctyp", "calltyp", alloc);
    const ZnMegacoParameterValue* value = znMegacoParameterListGet(properties, &name);
    znMegacoPackageItemDestruct(&name);
    // The flag is set only when the property is present and has a value. A property without a
    // value leaves the flag as it was, and nothing here clears it. Either way the update is
    // accepted.
    if (value != nullptr && znMegacoParameterValueGetValue(value) != nullptr) {
        CALLFAXTYPE.store(1);
        std::printf("\r\n [MG][INFO]: CALLFAXTYPE = 1 \r");
    }
    return 1;
}

} // namespace

ZnMdmTermClass* znMdmTermClassConstruct(ZnMdmTermClass* termClass, ZnAlloc* alloc)
{
    // Every slot gets a default, so the invokers below can call any slot of a freshly built class.
    termClass->startSignal = refuseSignal;
    termClass->stopSignal = refuseSignal;
    termClass->playSignal = refusePlay;
    termClass->createMedia = refuseMedia;
    termClass->destroyMedia = refuseDestroy;
    termClass->modifyMedia = refuseMedia;
    termClass->statistics = ignoreStatistics;
    termClass->termLeaving = ignoreLeaving;
    termClass->updateTermState = acceptTermState;
    // Both descriptors use the class's allocator, which is also stored below for media
    // capabilities added later.
    znMegacoMediaDescriptorConstructA(&termClass->mediaCapabilities, alloc);
    znMegacoPackagesDescriptorConstructA(&termClass->packages, alloc);
    termClass->enteredContext = ignoreContext;
    termClass->leftContext = ignoreContext;
    termClass->holdCall = ignoreHold;
    termClass->removedFromContext = ignoreContext;
    termClass->newEvents = ignoreNewEvents;
    termClass->saveMedia = nothingToSave;
    termClass->restoreMedia = nothingToRestore;
    termClass->userData = nullptr;
    termClass->allocator = alloc;
    // Every class starts out supporting package "g" version 1, so znMdmTermSupportsPackage finds
    // "g" even before any package is added.
    znMegacoPackagesDescriptorAddPackage(&termClass->packages, "g", 1);
    return termClass;
}

// Releases only the two descriptors. The class's own memory belongs to whoever allocated it; the
// manager frees it after this call.
void znMdmTermClassDestruct(ZnMdmTermClass* termClass)
{
    znMegacoMediaDescriptorDestruct(&termClass->mediaCapabilities);
    znMegacoPackagesDescriptorDestruct(&termClass->packages);
}

void znMdmTermClassRegisterStartSignalCB(ZnMdmTermClass* termClass, ZnMdmStartSignalCB cb)
{
    termClass->startSignal = cb;
}

void znMdmTermClassRegisterStopSignalCB(ZnMdmTermClass* termClass, ZnMdmStopSignalCB cb)
{
    termClass->stopSignal = cb;
}

void znMdmTermClassRegisterPlaySignalCB(ZnMdmTermClass* termClass, ZnMdmPlaySignalCB cb)
{
    termClass->playSignal = cb;
}

void znMdmTermClassRegisterCreateMediaCB(ZnMdmTermClass* termClass, ZnMdmCreateMediaCB cb)
{
    termClass->createMedia = cb;
}

void znMdmTermClassRegisterDestroyMediaCB(ZnMdmTermClass* termClass, ZnMdmDestroyMediaCB cb)
{
    termClass->destroyMedia = cb;
}

void znMdmTermClassRegisterModifyMediaCB(ZnMdmTermClass* termClass, ZnMdmModifyMediaCB cb)
{
    termClass->modifyMedia = cb;
}

void znMdmTermClassRegisterStatisticsCB(ZnMdmTermClass* termClass, ZnMdmStatisticsCB cb)
{
    termClass->statistics = cb;
}

void znMdmTermClassRegisterUpdateTermStateCB(ZnMdmTermClass* termClass, ZnMdmUpdateTermStateCB cb)
{
    termClass->updateTermState = cb;
}

void znMdmTermClassRegisterLeftContextCB(ZnMdmTermClass* termClass, ZnMdmContextCB cb)
{
    termClass->leftContext = cb;
}

void znMdmTermClassRegisterHoldCallCB(ZnMdmTermClass* termClass, ZnMdmHoldCallCB cb)
{
    termClass->holdCall = cb;
}

// Save and restore are always set together, because the restore callback must understand whatever
// the save callback returned.
void znMdmTermClassRegisterMediaSaveCBs(ZnMdmTermClass* termClass, ZnMdmSaveMediaCB save, ZnMdmRestoreMediaCB restore)
{
    termClass->saveMedia = save;
    termClass->restoreMedia = restore;
}

// Passes straight through to the packages descriptor. Names are matched case-insensitively later
// by znMdmTermSupportsPackage.
void znMdmTermClassAddPackage(ZnMdmTermClass* termClass, const char* name, int32_t version)
{
    znMegacoPackagesDescriptorAddPackage(&termClass->packages, name, version);
}

void znMdmTermClassAddMediaCapability(ZnMdmTermClass* termClass, const ZnSdpMsgList* local,
                                      const ZnSdpMsgList* remote, const ZnMegacoParameterList* parameters)
{
    ZnMegacoStreamDescriptor stream;
    // Each stream is numbered by the current stream count: the first capability added is stream 0,
    // the next is stream 1.
    znMegacoStreamDescriptorConstructA(&stream, znMegacoMediaDescriptorGetNumStreams(&termClass->mediaCapabilities),
                                       termClass->allocator);
    if (local != nullptr) {
        // A side is set empty and then filled only when its list is given. A null list leaves that
        // side as the constructor made it.
        znMegacoStreamDescriptorSetLocalEmpty(&stream);
        znSdpMsgListCopy(znMegacoStreamDescriptorGetLocalList(&stream), local);
    }
    if (remote != nullptr) {
        znMegacoStreamDescriptorSetRemoteEmpty(&stream);
        znSdpMsgListCopy(znMegacoStreamDescriptorGetRemoteList(&stream), remote);
    }
    if (parameters != nullptr) {
        // The parameters go to the local control parameters.
        znMegacoParameterListCopy(znMegacoStreamDescriptorGetLocalControlParameters(&stream), parameters);
    }
    znMegacoMediaDescriptorAddStream(&termClass->mediaCapabilities, &stream);
    // The temporary descriptor is destructed once it has been added.
    znMegacoStreamDescriptorDestruct(&stream);
}

void znMdmTermClassSetUserData(ZnMdmTermClass* termClass, void* data)
{
    termClass->userData = data;
}

void* znMdmTermClassGetUserData(const ZnMdmTermClass* termClass)
{
    return termClass->userData;
}

ZnMegacoPackagesDescriptor* znMdmTermClassGetPackages(ZnMdmTermClass* termClass)
{
    return &termClass->packages;
}

ZnMegacoMediaDescriptor* znMdmTermClassGetMediaCapabilities(ZnMdmTermClass* termClass)
{
    return &termClass->mediaCapabilities;
}

int znMdmTermStartSignal(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error)
{
    // The error record is reset before each callback that can fail. A callback that fails without
    // filling it therefore leaves a cleared record, not an earlier call's error.
    znMdmErrorConstruct(error);
    return term->termClass->startSignal(term, signal, error);
}

int znMdmTermStopSignal(ZnMdmTerm* term, ZnMdmSignal* signal, ZnMdmError* error)
{
    znMdmErrorConstruct(error);
    return term->termClass->stopSignal(term, signal, error);
}

int znMdmTermPlaySignal(ZnMdmTerm* term, ZnMdmSignal* signal, uint32_t notifyCompletion, ZnMdmError* error)
{
    znMdmErrorConstruct(error);
    return term->termClass->playSignal(term, signal, notifyCompletion, error);
}

int znMdmTermCreateMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error)
{
    znMdmErrorConstruct(error);
    return term->termClass->createMedia(term, stream, info, error);
}

int znMdmTermDestroyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmError* error)
{
    znMdmErrorConstruct(error);
    return term->termClass->destroyMedia(term, stream, error);
}

int znMdmTermModifyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error)
{
    znMdmErrorConstruct(error);
    return term->termClass->modifyMedia(term, stream, info, error);
}

void znMdmTermGetStatistics(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor* statistics)
{
    // Notification invokers have no error record and return nothing.
    term->termClass->statistics(term, statistics);
}

void znMdmTermLeaving(ZnMdmTerm* term)
{
    term->termClass->termLeaving(term);
}

int znMdmTermUpdateTermState(ZnMdmTerm* term, ZnMegacoParameterList* properties, ZnMdmError* error)
{
    znMdmErrorConstruct(error);
    return term->termClass->updateTermState(term, properties, error);
}

void znMdmTermEnteredContext(ZnMdmTerm* term, ZnMegacoContext* context)
{
    term->termClass->enteredContext(term, context);
}

void znMdmTermLeftContext(ZnMdmTerm* term, ZnMegacoContext* context)
{
    term->termClass->leftContext(term, context);
}

void znMdmTermHoldCall(ZnMdmTerm* term, ZnMegacoContext* context, uint32_t held)
{
    term->termClass->holdCall(term, context, held);
}

void znMdmTermRemovedFromContext(ZnMdmTerm* term, ZnMegacoContext* context)
{
    term->termClass->removedFromContext(term, context);
}

void znMdmTermNewEvents(ZnMdmTerm* term)
{
    term->termClass->newEvents(term);
}

void* znMdmTermSaveMedia(ZnMdmTerm* term)
{
    return term->termClass->saveMedia(term);
}

int znMdmTermRestoreMedia(ZnMdmTerm* term, void* saved, uint32_t restore, ZnMdmError* error)
{
    // Restore clears the error like the other callbacks that can fail. The default restore reports
    // success with the record still clear.
    znMdmErrorConstruct(error);
    return term->termClass->restoreMedia(term, saved, restore, error);
}
