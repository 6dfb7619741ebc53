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
// Whether digit collection for one requested event can start, changing
// nothing: 1 when the event has no DigitMap, or its package collects digits
// and the map is given or found by name, as the stores will hold it once
// the DigitMap descriptor of the same command (given; nullptr for none) is
// stored; 0 reports 520 on the reply or in a Notify.
int znMegacoTermCheckEventDigitMap(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* event,
                                   const ZnMegacoDigitMapDescriptor* given, ZnMegacoCommandReply* reply);
// Digit collection for one requested event: 1 success, 0 failure (520
// reported on the reply or in a Notify).
int znMegacoTermApplyEventDigitMap(ZnMegacoTerm* term, const ZnMegacoRequestedEvent* event,
                                   ZnMegacoCommandReply* reply);

// The typed map instance: _ZnMapZnStringZnMegacoDigitMap<Op>.
ZN_MAP_DECLARE(ZnStringZnMegacoDigitMap, ZnString, ZnMegacoDigitMap, znMegacoDigitMapStoreTypeInfo)

#endif
