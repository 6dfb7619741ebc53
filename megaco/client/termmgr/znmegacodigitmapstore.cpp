/*
 * Keeps a termination's named digit maps in a map from name to ZnMegacoDigitMap guarded by a
 * mutex, and applies a requested event's digit map to a termination. znMegacoTermSetDigitMap
 * stores or removes a named map as a descriptor gives it. znMegacoTermApplyEventDigitMap resets
 * the termination's digit collection, then takes the event's inline map or loads a named one,
 * first from the termination's store and then from the root's. The public store calls lock the
 * mutex for their whole body, while znMegacoDigitMapStoreFindUnlocked leaves locking to its
 * caller.
 */
#include "megaco/client/termmgr/znmegacodigitmapstore.h"

#include <cstring>

#include "megaco/client/termmgr/znmegacodigittimer.h"
#include "megaco/client/termmgr/znmegacoterm.h"
#include "megaco/client/termmgr/znmegacotermerr.h"
#include "megaco/client/termmgr/znmegacotermmgr.h"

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

} // namespace

// These are the map's type hooks: ZnString keys and ZnMegacoDigitMap values, copied and destroyed
// through the functions above and ordered by keyLess.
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
    // A store copied onto itself returns before any lock is taken, so its one mutex is never
    // locked twice. Otherwise the result is null when znMapCopy fails.
    if (store == source) {
        return store;
    }
    ZnMutexLock lock(&store->mutex);
    ZnMutexLock sourceLock(const_cast<ZnMutex*>(&source->mutex));
    return znMapCopy(&store->map, &source->map) == nullptr ? nullptr : store;
}

ZnMegacoDigitMap* znMegacoDigitMapStoreFindUnlocked(ZnMegacoDigitMapStore* store, const char* name)
{
    const char* key = name == nullptr ? "" : name;
    // The address of the local text pointer stands in for a key, which keyLess and keyEqual read
    // by characters only. A null name is looked up as the empty name.
    return _ZnMapZnStringZnMegacoDigitMapFind(&store->map, const_cast<ZnString*>(&key));
}

int znMegacoDigitMapStoreFind(ZnMegacoDigitMapStore* store, const char* name, ZnMegacoDigitMap* out)
{
    ZnMutexLock lock(&store->mutex);
    const ZnMegacoDigitMap* found = znMegacoDigitMapStoreFindUnlocked(store, name);
    if (found == nullptr) {
        return 0;
    }
    // Copied into out while the lock is held, so the caller gets its own map rather than a pointer
    // into the store.
    znMegacoDigitMapCopy(out, found);
    return 1;
}

void znMegacoDigitMapStoreSet(ZnMegacoDigitMapStore* store, const char* name, const ZnMegacoDigitMap* map)
{
    ZnMutexLock lock(&store->mutex);
    ZnString key;
    // The key is built with the map's allocator from name's full length and destructed as soon as
    // SetValue returns.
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
    // Does nothing for a missing or unset descriptor or for an empty name; reply is not used.
    if (descriptor == nullptr || !znMegacoDigitMapDescriptorIsSet(descriptor)) {
        return;
    }
    const char* name = znMegacoDigitMapDescriptorGetName(descriptor);
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    const ZnMegacoDigitMap* map = znMegacoDigitMapDescriptorGetDigitMap(descriptor);
    // A map with entries is stored under the name; an empty one removes that name, so an empty map
    // named "dm1" drops dm1.
    if (znMegacoDigitMapGetSize(map) > 0) {
        znMegacoDigitMapStoreSet(&term->namedDigitMaps, name, map);
    } else {
        znMegacoDigitMapStoreRemove(&term->namedDigitMaps, name);
    }
}

int znMegacoTermLoadNamedDigitMap(ZnMegacoTerm* term, const ZnMegacoDigitMapDescriptor* descriptor)
{
    const char* name = znMegacoDigitMapDescriptorGetName(descriptor);
    // The term's own store is searched first. The root's store is searched next, but not when the
    // term is the root. A hit is copied into term->digitMap and gives 1.
    if (znMegacoDigitMapStoreFind(&term->namedDigitMaps, name, &term->digitMap)) {
        return 1;
    }
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    ZnMegacoTerm* root = manager == nullptr ? nullptr : znMegacoTermMgrGetRoot(manager);
    if (root != nullptr && root != term && znMegacoDigitMapStoreFind(&root->namedDigitMaps, name, &term->digitMap)) {
        return 1;
    }
    return 0;
}

int znMegacoTermApplyEventDigitMap(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* event,
                                   ZnMegacoCommandReply* reply)
{
    const ZnMegacoDigitMapDescriptor* descriptor = znMegacoRequestedEventGetDigitMap(event);
    if (!znMegacoDigitMapDescriptorIsSet(descriptor)) {
        return 1;
    }
    // The running map is stopped and the dial string, match state, stream and event are reset
    // before any lookup, so they stay reset even when 0 is returned below.
    znMegacoTermStopDigitMap(term);
    znStringAssign(&term->dialString, "");
    term->matchState = 1;
    term->dialStreamId = 0;
    term->digitMapEvent = event;
    ZnMegacoTermMgr* manager = znMegacoTermGetManager(term);
    ZnMdmTermMgr* mdm = manager == nullptr ? nullptr : manager->mdmTermMgr;
    // Looks up the MDM codec item for the event's package. Without a manager, an MDM manager or
    // such an item, the error is reported and 0 returned.
    term->digitMapRecord = mdm == nullptr ? nullptr
                                          : znMdmTermMgrFindCodecItem(mdm, znMegacoPackageItemGetPackage(
                                                                               znMegacoEventGetName(event)));
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    if (term->digitMapRecord == nullptr) {
        znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_NO_DIGIT_MAP, ZN_MDM_TEXT_NO_DIGIT_MAP, reply);
        return 0;
    }
    const ZnMegacoDigitMap* map = znMegacoDigitMapDescriptorGetDigitMap(descriptor);
    const char* name = znMegacoDigitMapDescriptorGetName(descriptor);
    // An inline map takes precedence over a name. With neither, term->digitMap keeps its earlier
    // contents and the timer starts with that map.
    if (znMegacoDigitMapGetSize(map) > 0) {
        znMegacoDigitMapCopy(&term->digitMap, map);
    } else if (name != nullptr && name[0] != '\0') {
        if (!znMegacoTermLoadNamedDigitMap(term, descriptor)) {
            znMegacoTermReportMdmError(term, &error, ZN_MDM_ERR_NO_DIGIT_MAP, ZN_MDM_TEXT_NO_DIGIT_MAP, reply);
            return 0;
        }
    }
    znMegacoTermDigitTimerStart(term);
    return 1;
}
