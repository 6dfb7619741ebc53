#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACODIGITMAPSTORE_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACODIGITMAPSTORE_H

#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/memory/znalloc.h"
#include "core/util/znmap.h"
#include "core/util/znstring.h"
#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacoreply.h"

// The named digit maps of a termination, from DigitMap descriptors, with
// their own mutex. An Events descriptor names a map found here or on ROOT.

struct ZnMegacoTerm;

struct ZnMegacoDigitMapStore {
    ZnMap map; // ZnString -> ZnMegacoDigitMap
    ZnMutex mutex;
};

extern const ZnMapTypeInfo znMegacoDigitMapStoreTypeInfo;

ZnMegacoDigitMapStore* znMegacoDigitMapStoreConstruct(ZnMegacoDigitMapStore* store, ZnAlloc* alloc);
void znMegacoDigitMapStoreDestruct(ZnMegacoDigitMapStore* store);
ZnMegacoDigitMapStore* znMegacoDigitMapStoreCopy(ZnMegacoDigitMapStore* store, const ZnMegacoDigitMapStore* source);
// Unlocked: the caller holds the store's mutex.
ZnMegacoDigitMap* znMegacoDigitMapStoreFindUnlocked(ZnMegacoDigitMapStore* store, const char* name);
// Copies the map of that name into out under the mutex: 1 found, 0 not.
int znMegacoDigitMapStoreFind(ZnMegacoDigitMapStore* store, const char* name, ZnMegacoDigitMap* out);
// Overwrites an entry of the same name with a copy.
void znMegacoDigitMapStoreSet(ZnMegacoDigitMapStore* store, const char* name, const ZnMegacoDigitMap* map);
void znMegacoDigitMapStoreRemove(ZnMegacoDigitMapStore* store, const char* name);
void znMegacoDigitMapStoreClear(ZnMegacoDigitMapStore* store);
uint32_t znMegacoDigitMapStoreSize(ZnMegacoDigitMapStore* store);

// A named, non-empty map is stored; a named empty one removes the name;
// unnamed or unset descriptors change nothing. The reply is not used.
void znMegacoTermSetDigitMap(ZnMegacoTerm* term, const ZnMegacoDigitMapDescriptor* descriptor,
                             ZnMegacoCommandReply* reply);
// The termination's own store, then ROOT's: found, copied into the current
// digit map, 1; else 0.
int znMegacoTermLoadNamedDigitMap(ZnMegacoTerm* term, const ZnMegacoDigitMapDescriptor* descriptor);
// Digit collection for one requested event: 1 success, 0 failure (520
// reported on the reply or in a Notify).
int znMegacoTermApplyEventDigitMap(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* event,
                                   ZnMegacoCommandReply* reply);

// The typed map instance: one thin function per map operation.
#define ZN_DIGITMAP_MAP(Op) _ZnMapZnStringZnMegacoDigitMap##Op
inline ZnMap* ZN_DIGITMAP_MAP(Construct)(ZnMap* map, ZnAlloc* alloc)
{
    return znMapConstruct(map, alloc, &znMegacoDigitMapStoreTypeInfo);
}
inline ZnMegacoDigitMap* ZN_DIGITMAP_MAP(SetValue)(ZnMap* map, const ZnString* key, const ZnMegacoDigitMap* value)
{
    return static_cast<ZnMegacoDigitMap*>(znMapSetValue(map, key, value));
}
inline ZnMegacoDigitMap* ZN_DIGITMAP_MAP(Find)(const ZnMap* map, const ZnString* key)
{
    return static_cast<ZnMegacoDigitMap*>(znMapFind(map, key));
}
inline ZnMegacoDigitMap* ZN_DIGITMAP_MAP(GetValue)(ZnMap* map, const ZnString* key)
{
    return static_cast<ZnMegacoDigitMap*>(znMapGetValue(map, key));
}
inline void ZN_DIGITMAP_MAP(Remove)(ZnMap* map, const ZnString* key)
{
    znMapRemove(map, key);
}
inline ZnMapNode* ZN_DIGITMAP_MAP(Begin)(const ZnMap* map)
{
    return znMapBegin(map);
}
inline ZnMapNode* ZN_DIGITMAP_MAP(End)(const ZnMap* map)
{
    return znMapEnd(map);
}
inline ZnMapNode* ZN_DIGITMAP_MAP(RevBegin)(const ZnMap* map)
{
    return znMapRevBegin(map);
}
inline ZnMapNode* ZN_DIGITMAP_MAP(RevEnd)(const ZnMap* map)
{
    return znMapRevEnd(map);
}
inline ZnString* ZN_DIGITMAP_MAP(IterKey)(const ZnMapNode* node)
{
    return static_cast<ZnString*>(znMapIterKey(node));
}
inline ZnMegacoDigitMap* ZN_DIGITMAP_MAP(IterValue)(const ZnMapNode* node)
{
    return static_cast<ZnMegacoDigitMap*>(znMapIterValue(node, &znMegacoDigitMapStoreTypeInfo));
}
inline ZnString* ZN_DIGITMAP_MAP(RevIterKey)(const ZnMapNode* node)
{
    return static_cast<ZnString*>(znMapRevIterKey(node));
}
inline ZnMegacoDigitMap* ZN_DIGITMAP_MAP(RevIterValue)(const ZnMapNode* node)
{
    return static_cast<ZnMegacoDigitMap*>(znMapRevIterValue(node, &znMegacoDigitMapStoreTypeInfo));
}
#undef ZN_DIGITMAP_MAP

#endif
