#ifndef ZN_MDM_ZNMDMTERMMGR_H
#define ZN_MDM_ZNMDMTERMMGR_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znmap.h"
#include "core/util/znptrlist.h"
#include "mdm/znmdmpackage.h"
#include "mdm/znmdmterm.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacovalues.h"

// The media device manager: one per gateway. It holds the package database,
// the term classes, the application's manager callbacks and the link to the
// stack's termination manager, which it reaches only through the table of
// stack operations the termination manager writes into it.

struct ZnMegacoTermMgr;
struct ZnMegacoContext;

// What a physical termination starts with and returns to.
struct ZnMdmTermInitialState {
    ZnMegacoTerminationStateDescriptor termState;
    ZnMegacoEventsDescriptor events;        // request id 0
    ZnMegacoDigitMapDescriptor digitMap;    // unnamed, empty map
    ZnMegacoEventBufferDescriptor eventBuffer;
    // The class's data for the termination, in place before the termination
    // can be reached: its registration may be answered, and commands for it
    // come, before the registration returns.
    void* userData;
};

ZnMdmTermInitialState* znMdmTermInitialStateConstruct(ZnMdmTermInitialState* state);
ZnMdmTermInitialState* znMdmTermInitialStateConstructA(ZnMdmTermInitialState* state, ZnAlloc* alloc);
ZnMdmTermInitialState* znMdmTermInitialStateConstructCopy(ZnMdmTermInitialState* state,
                                                          const ZnMdmTermInitialState* source, ZnAlloc* alloc);
void znMdmTermInitialStateDestruct(ZnMdmTermInitialState* state);
ZnMdmTermInitialState* znMdmTermInitialStateCopy(ZnMdmTermInitialState* state, const ZnMdmTermInitialState* source);
void znMdmTermInitialStateSetTermState(ZnMdmTermInitialState* state, const ZnMegacoTerminationStateDescriptor* d);
void znMdmTermInitialStateSetEvents(ZnMdmTermInitialState* state, const ZnMegacoEventsDescriptor* d);
void znMdmTermInitialStateSetEventBuffer(ZnMdmTermInitialState* state, const ZnMegacoEventBufferDescriptor* d);
void znMdmTermInitialStateSetDigitMap(ZnMdmTermInitialState* state, const char* name, const ZnMegacoDigitMap* map);

// Runs over terminations until it returns 1.
typedef int (*ZnMdmTermForEachFn)(ZnMdmTerm* term, void* data);

// The operations of the bound termination manager, in slot order; written by
// the termination manager when it is bound to this manager.
struct ZnMdmTermMgrStackOps {
    ZnMdmTerm* (*registerPhysTerm)(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                   ZnMdmTermInitialState* initialState,
                                   ZnMegacoServiceChangeDescriptor* serviceChange);
    ZnMdmTerm* (*registerEphTerm)(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                  ZnMdmTermInitialState* initialState);
    ZnMdmTerm* (*registerRootTerm)(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass,
                                   ZnMdmTermInitialState* initialState);
    int (*unregisterTerm)(ZnMegacoTermMgr* manager, ZnMegacoTerm* term, ZnMegacoServiceChangeDescriptor* serviceChange);
    void (*unregisterAll)(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange);
    ZnMdmTerm* (*findTermById)(ZnMegacoTermMgr* manager, const char* id);
    ZnMdmTerm* (*findTermByName)(ZnMegacoTermMgr* manager, const char* name);
    int (*start)(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange, uint32_t delayMs);
    int (*stop)(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange);
    int (*forEachTerm)(ZnMegacoTermMgr* manager, ZnMdmTermForEachFn fn, void* data);
    void (*addMgcAddress)(ZnMegacoTermMgr* manager, const ZnMegacoEntityAddress* mId);
    void (*clearMgcAddresses)(ZnMegacoTermMgr* manager);
};

// Application callbacks of the manager.
typedef ZnMdmTerm* (*ZnMdmSelectTermCB)(ZnMdmTermMgr* manager, ZnMdmTerm* chooseTerm);
typedef void (*ZnMdmDeleteEphTermCB)(ZnMdmTermMgr* manager, ZnMdmTerm* term, void* datum);
// Connect and disconnect name a stream of each side, or none on either
// side when one of the two terminations has no media stream: the pair is
// then joined as a whole.
typedef int (*ZnMdmConnectCB)(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                              ZnMdmMediaStream* stream2, uint32_t direction, ZnMdmError* error);
typedef int (*ZnMdmDisconnectCB)(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                                 ZnMdmMediaStream* stream2, ZnMdmError* error);
typedef void (*ZnMdmCreateContextCB)(ZnMdmTermMgr* manager, ZnMegacoContext* context, void* datum);
typedef void (*ZnMdmDeleteContextCB)(ZnMdmTermMgr* manager, ZnMegacoContext* context);

struct ZnMdmTermMgr {
    ZnMdmSelectTermCB selectTerm;
    ZnMdmDeleteEphTermCB deleteEphTerm;
    ZnMdmConnectCB connect;
    ZnMdmDisconnectCB disconnect;
    const ZnMdmTermMgrStackOps* stackOps;
    ZnMegacoTermMgr* termMgr; // owned
    ZnAlloc* allocator;
    _ZnListZnVoidPtr termClasses; // ZnMdmTermClass*, owned
    uint32_t externalManager;     // non-zero: the destructor leaves termMgr constructed
    ZnMap packages;               // ZnString -> ZnMdmPackage* (counted)
    _ZnListZnMdmPackageItemCodec codecItems;
    uint32_t maxNumberOfContexts;
    uint32_t maxTerminationsPerContext;
    ZnMdmCreateContextCB createContext;
    ZnMdmDeleteContextCB deleteContext;
    void* userData;
    // The class a CHOOSE placeholder is bound to before the application
    // selects an ephemeral termination (the gateway's RTP class); NULL = none.
    ZnMdmTermClass* ephemeralClass;
};

// The manager's own tables: package database (packages of the gateway and
// "g"), empty class list, default callbacks, limits all ones, no stack
// operations yet. The full constructor with the termination manager
// (znMdmTermMgrConstruct) lives with the termination manager, above this
// layer, and builds on these two.
ZnMdmTermMgr* znMdmTermMgrConstructTables(ZnMdmTermMgr* manager, ZnAlloc* alloc);
// Every class (capabilities and packages, then its memory), the class list,
// the package map, the item list.
void znMdmTermMgrDestructTables(ZnMdmTermMgr* manager);

ZnMdmTermClass* znMdmTermMgrCreateTermClass(ZnMdmTermMgr* manager);
// The class after cursor (NULL: the first), NULL at the end.
ZnMdmTermClass* znMdmTermMgrNextTermClass(ZnMdmTermMgr* manager, ZnMdmTermClass* cursor);

void znMdmTermMgrRegisterSelectTermCB(ZnMdmTermMgr* manager, ZnMdmSelectTermCB cb);
void znMdmTermMgrRegisterDeleteEphTermCB(ZnMdmTermMgr* manager, ZnMdmDeleteEphTermCB cb);
void znMdmTermMgrRegisterConnectCB(ZnMdmTermMgr* manager, ZnMdmConnectCB cb);
void znMdmTermMgrRegisterDisconnectCB(ZnMdmTermMgr* manager, ZnMdmDisconnectCB cb);
void znMdmTermMgrRegisterCreateContextCB(ZnMdmTermMgr* manager, ZnMdmCreateContextCB cb);
void znMdmTermMgrRegisterDeleteContextCB(ZnMdmTermMgr* manager, ZnMdmDeleteContextCB cb);
void* znMdmTermMgrGetUserData(const ZnMdmTermMgr* manager);
void znMdmTermMgrSetUserData(ZnMdmTermMgr* manager, void* data);
void znMdmTermMgrSetEphemeralClass(ZnMdmTermMgr* manager, ZnMdmTermClass* termClass);
ZnMdmTermClass* znMdmTermMgrGetEphemeralClass(const ZnMdmTermMgr* manager);
void znMdmTermMgrSetStackOps(ZnMdmTermMgr* manager, const ZnMdmTermMgrStackOps* ops, ZnMegacoTermMgr* termMgr);
ZnMegacoTermMgr* znMdmTermMgrGetMegacoTermMgr(const ZnMdmTermMgr* manager);
uint32_t znMdmTermMgrGetMaxNumberOfContexts(const ZnMdmTermMgr* manager);
uint32_t znMdmTermMgrGetMaxTerminationsPerContext(const ZnMdmTermMgr* manager);

// Invokers of the manager callbacks (a NULL select callback chooses nothing).
ZnMdmTerm* znMdmTermMgrSelectTerm(ZnMdmTermMgr* manager, ZnMdmTerm* chooseTerm);
void znMdmTermMgrDeleteEphTerm(ZnMdmTermMgr* manager, ZnMdmTerm* term, void* datum);
int znMdmTermMgrConnect(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                        ZnMdmMediaStream* stream2, uint32_t direction, ZnMdmError* error);
int znMdmTermMgrDisconnect(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                           ZnMdmMediaStream* stream2, ZnMdmError* error);
void znMdmTermMgrContextCreated(ZnMdmTermMgr* manager, ZnMegacoContext* context, void* datum);
void znMdmTermMgrContextDeleted(ZnMdmTermMgr* manager, ZnMegacoContext* context);

// Forwarded to the stack operations with the bound termination manager
// first; without a bound manager they do nothing and give NULL or 0.
ZnMdmTerm* znMdmTermMgrRegisterPhysTerm(ZnMdmTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                        ZnMdmTermInitialState* initialState,
                                        ZnMegacoServiceChangeDescriptor* serviceChange);
ZnMdmTerm* znMdmTermMgrRegisterEphTerm(ZnMdmTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                       ZnMdmTermInitialState* initialState);
ZnMdmTerm* znMdmTermMgrRegisterRootTerm(ZnMdmTermMgr* manager, ZnMdmTermClass* termClass,
                                        ZnMdmTermInitialState* initialState);
int znMdmTermMgrUnregisterTerm(ZnMdmTermMgr* manager, ZnMdmTerm* term, ZnMegacoServiceChangeDescriptor* serviceChange);
void znMdmTermMgrUnregisterAllTerms(ZnMdmTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange);
ZnMdmTerm* znMdmTermMgrFindTermById(ZnMdmTermMgr* manager, const char* id);
ZnMdmTerm* znMdmTermMgrFindTermByName(ZnMdmTermMgr* manager, const char* name);
int znMdmTermMgrStart(ZnMdmTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange, uint32_t delayMs);
int znMdmTermMgrStop(ZnMdmTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange);
int znMdmTermMgrForEachPhysTerm(ZnMdmTermMgr* manager, ZnMdmTermForEachFn fn, void* data);
void znMdmTermMgrAddMgcAddress(ZnMdmTermMgr* manager, const ZnMegacoEntityAddress* mId);
void znMdmTermMgrClearMgcAddresses(ZnMdmTermMgr* manager);

#endif
