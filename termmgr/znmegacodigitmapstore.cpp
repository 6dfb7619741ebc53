/*
 * Holds a termination's named digit maps in a string-keyed map with its own mutex, and serves them
 * when a requested event asks for digit collection. Lookups try the termination's own store, then
 * ROOT's through the manager. The check function only predicts whether a named map will be found
 * once the command's DigitMap descriptor is stored. The apply function resets the collection
 * state, finds the package's codec record, copies an inline map or loads a named one into the
 * current digit map, and starts the digit timer.
 */
#include "termmgr/znmegacodigitmapstore.h"

#include <cstring>

#include "termmgr/znmegacodigittimer.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

namespace {

int keyCopy(void* key, const void* source, ZnAlloc* alloc)
{
    return znStringConstructCopy(static_cast<ZnString*>(key), static_cast<const ZnString*>(source), alloc) != nullptr;
}

void keyDestruct(void* key)
{
    znStringDestruct(static_cast<ZnString*>(key));
}

// Keys are compared by their characters only, so a lookup may pass a plain
// text in place of a key.
int keyLess(const void* a, const void* b)
{
    return std::strcmp(*static_cast<const ZnString*>(a), *static_cast<const ZnString*>(b)) < 0;
}

int keyEqual(const void* a, const void* b)
{
    return std::strcmp(*static_cast<const ZnString*>(a), *static_cast<const ZnString*>(b)) == 0;
}

int valueCopy(void* value, const void* source, ZnAlloc* alloc)
{
    return znMegacoDigitMapConstructCopy(static_cast<ZnMegacoDigitMap*>(value),
                                         static_cast<const ZnMegacoDigitMap*>(source), alloc) != nullptr;
}

void valueDestruct(void* value, const ZnMapTypeInfo*)
{
    znMegacoDigitMapDestruct(static_cast<ZnMegacoDigitMap*>(value));
}

// The mutex is held for the lookup only and is released before the caller acts on the answer.
bool holds(ZnMegacoDigitMapStore* store, const char* name)
{
    ZnMutexLock lock(&store->mutex);
    return znMegacoDigitMapStoreFindUnlocked(store, name) != nullptr;
}

// ROOT's store when it holds a map of that name and is not the termination's
// own; nullptr otherwise.
ZnMegacoDigitMapStore* rootStoreHolding(ZnMegacoTerm* term, const char* name)
{
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    ZnMegacoTerm* root = manager == nullptr ? nullptr : znMegacoTermMgrGetRoot(manager);
    // ROOT asking about itself gets nullptr, so its own store is not searched twice.
    return root != nullptr && root != term && holds(&root->namedDigitMaps, name) ? &root->namedDigitMaps : nullptr;
}

// The store of the termination, then ROOT's, that holds a map of that name;
// nullptr when neither does.
ZnMegacoDigitMapStore* storeHolding(ZnMegacoTerm* term, const char* name)
{
    return holds(&term->namedDigitMaps, name) ? &term->namedDigitMaps : rootStoreHolding(term, name);
}

// Whether a map of that name will be found once the command's DigitMap
// descriptor (given; nullptr for none) is stored: one it names is the map
// it brings, or, taken away from the termination, ROOT's.
bool foundOnceStored(ZnMegacoTerm* term, const char* name, const ZnMegacoDigitMapDescriptor* given)
{
    const char* givenName = given == nullptr || !znMegacoDigitMapDescriptorIsSet(given)
                                ? nullptr
                                : znMegacoDigitMapDescriptorGetName(given);
    // A descriptor that is unset or names another map leaves this name as the stores hold it now.
    if (givenName == nullptr || std::strcmp(givenName, name) != 0) {
        return storeHolding(term, name) != nullptr;
    }
    // For the same name, a non-empty map will be stored on the termination, while an empty one
    // removes the termination's entry and leaves ROOT's. Example: "dm1" given empty yields true
    // only when ROOT holds "dm1".
    return znMegacoDigitMapGetSize(znMegacoDigitMapDescriptorGetDigitMap(given)) > 0 ||
           rootStoreHolding(term, name) != nullptr;
}

// The digit-collection record of the event's package; nullptr when the
// package collects no digits.
ZnMdmPackageItemCodec* codecOf(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* event)
{
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    ZnMdmTermMgr* mdm = manager == nullptr ? nullptr : manager->mdmTermMgr;
    // With no manager or no MDM manager the result is nullptr, which callers report as no digit
    // map.
    return mdm == nullptr ? nullptr
                          : znMdmTermMgrFindCodecItem(mdm, znMegacoPackageItemGetPackage(znMegacoEventGetName(event)));
}

// A map given by name only, to be found in a store.
bool namedOnly(const ZnMegacoDigitMapDescriptor* descriptor)
{
    // A descriptor with an inline map is not named-only, even when it also has a name.
    const char* name = znMegacoDigitMapDescriptorGetName(descriptor);
    return znMegacoDigitMapGetSize(znMegacoDigitMapDescriptorGetDigitMap(descriptor)) == 0 && name != nullptr &&
           name[0] != '\0';
}

int reportNoDigitMap(ZnMegacoTerm* term, ZnMegacoCommandReply* reply)
{
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_NO_DIGIT_MAP, ZN_MDM_TEXT_NO_DIGIT_MAP, reply);
    // Always 0, so callers can return it directly.
    return 0;
}

} // namespace

// Positional table that the map uses to copy, destroy, order and compare its ZnString keys and
// ZnMegacoDigitMap values.
const ZnMapTypeInfo znMegacoDigitMapStoreTypeInfo = {sizeof(ZnString), sizeof(ZnMegacoDigitMap), keyCopy,
                                                     valueCopy,        keyDestruct,              valueDestruct,
                                                     keyLess,          keyEqual};

ZnMegacoDigitMapStore* znMegacoDigitMapStoreConstruct(ZnMegacoDigitMapStore* store, ZnAlloc* alloc)
{
    _ZnMapZnStringZnMegacoDigitMapConstruct(&store->map, alloc);
    znMutexConstruct(&store->mutex);
    return store;
}

void znMegacoDigitMapStoreDestruct(ZnMegacoDigitMapStore* store)
{
    znMapDestruct(&store->map);
    pthread_mutex_destroy(&store->mutex);
}

ZnMegacoDigitMapStore* znMegacoDigitMapStoreCopy(ZnMegacoDigitMapStore* store, const ZnMegacoDigitMapStore* source)
{
    // Self-copy returns at once rather than locking the same mutex twice; otherwise both mutexes
    // are held for the whole copy.
    if (store == source) {
        return store;
    }
    ZnMutexLock lock(&store->mutex);
    ZnMutexLock sourceLock(const_cast<ZnMutex*>(&source->mutex));
    return znMapCopy(&store->map, &source->map) == nullptr ? nullptr : store;
}

ZnMegacoDigitMap* znMegacoDigitMapStoreFindUnlocked(ZnMegacoDigitMapStore* store, const char* name)
{
    // A null name is looked up as the empty key. The address of the text pointer serves as the
    // key.
    const char* key = name == nullptr ? "" : name;
    return _ZnMapZnStringZnMegacoDigitMapFind(&store->map, const_cast<ZnString*>(&key));
}

int znMegacoDigitMapStoreFind(ZnMegacoDigitMapStore* store, const char* name, ZnMegacoDigitMap* out)
{
    ZnMutexLock lock(&store->mutex);
    const ZnMegacoDigitMap* found = znMegacoDigitMapStoreFindUnlocked(store, name);
    if (found == nullptr) {
        return 0;
    }
    znMegacoDigitMapCopy(out, found);
    return 1;
}

void znMegacoDigitMapStoreSet(ZnMegacoDigitMapStore* store, const char* name, const ZnMegacoDigitMap* map)
{
    ZnMutexLock lock(&store->mutex);
    ZnString key;
    // A temporary ZnString built with the map's own allocator serves as the key and is destroyed
    // after SetValue.
    znStringConstructN(&key, name, static_cast<uint32_t>(std::strlen(name)), znMapGetAllocator(&store->map));
    _ZnMapZnStringZnMegacoDigitMapSetValue(&store->map, &key, map);
    znStringDestruct(&key);
}

void znMegacoDigitMapStoreRemove(ZnMegacoDigitMapStore* store, const char* name)
{
    ZnMutexLock lock(&store->mutex);
    const char* key = name;
    _ZnMapZnStringZnMegacoDigitMapRemove(&store->map, const_cast<ZnString*>(&key));
}

void znMegacoDigitMapStoreClear(ZnMegacoDigitMapStore* store)
{
    ZnMutexLock lock(&store->mutex);
    znMapClear(&store->map);
}

uint32_t znMegacoDigitMapStoreSize(ZnMegacoDigitMapStore* store)
{
    ZnMutexLock lock(&store->mutex);
    return znMapSize(&store->map);
}

void znMegacoTermSetDigitMap(ZnMegacoTerm* term, const ZnMegacoDigitMapDescriptor* descriptor,
                             ZnMegacoCommandReply*)
{
    if (descriptor == nullptr || !znMegacoDigitMapDescriptorIsSet(descriptor)) {
        return;
    }
    const char* name = znMegacoDigitMapDescriptorGetName(descriptor);
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    const ZnMegacoDigitMap* map = znMegacoDigitMapDescriptorGetDigitMap(descriptor);
    // Size picks store or remove, which foundOnceStored predicts.
    if (znMegacoDigitMapGetSize(map) > 0) {
        znMegacoDigitMapStoreSet(&term->namedDigitMaps, name, map);
    } else {
        znMegacoDigitMapStoreRemove(&term->namedDigitMaps, name);
    }
}

int znMegacoTermLoadNamedDigitMap(ZnMegacoTerm* term, const ZnMegacoDigitMapDescriptor* descriptor)
{
    const char* name = znMegacoDigitMapDescriptorGetName(descriptor);
    ZnMegacoDigitMapStore* store = storeHolding(term, name);
    // The store is picked first and searched again under its own lock, where the copy into
    // term->digitMap happens.
    return store != nullptr && znMegacoDigitMapStoreFind(store, name, &term->digitMap) ? 1 : 0;
}

int znMegacoTermCheckEventDigitMap(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* event,
                                   const ZnMegacoDigitMapDescriptor* given, ZnMegacoCommandReply* reply)
{
    const ZnMegacoDigitMapDescriptor* descriptor = znMegacoRequestedEventGetDigitMap(event);
    if (!znMegacoDigitMapDescriptorIsSet(descriptor)) {
        return 1;
    }
    // Fails when the package has no codec record, or when a named-only map will not be found even
    // after the command's DigitMap descriptor is stored.
    if (codecOf(term, event) == nullptr ||
        (namedOnly(descriptor) && !foundOnceStored(term, znMegacoDigitMapDescriptorGetName(descriptor), given))) {
        return reportNoDigitMap(term, reply);
    }
    return 1;
}

int znMegacoTermApplyEventDigitMap(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* event,
                                   ZnMegacoCommandReply* reply)
{
    const ZnMegacoDigitMapDescriptor* descriptor = znMegacoRequestedEventGetDigitMap(event);
    if (!znMegacoDigitMapDescriptorIsSet(descriptor)) {
        return 1;
    }
    // Collection state is reset before anything can fail, so on failure these fields already hold
    // the new event's values.
    znMegacoTermStopDigitMap(term);
    znStringAssign(&term->dialString, "");
    term->matchState = 1;
    term->dialStreamId = 0;
    term->digitMapEvent = event;
    term->digitMapRecord = codecOf(term, event);
    if (term->digitMapRecord == nullptr) {
        return reportNoDigitMap(term, reply);
    }
    const ZnMegacoDigitMap* map = znMegacoDigitMapDescriptorGetDigitMap(descriptor);
    if (znMegacoDigitMapGetSize(map) > 0) {
        znMegacoDigitMapCopy(&term->digitMap, map);
    } else if (namedOnly(descriptor) && !znMegacoTermLoadNamedDigitMap(term, descriptor)) {
        return reportNoDigitMap(term, reply);
    }
    znMegacoTermDigitTimerStart(term);
    return 1;
}
