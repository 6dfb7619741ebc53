/*
 * Builds and runs the media device manager's tables: the application's callbacks, the term classes
 * it owns, the package map, the codec list and the limits. Construction installs defaults that
 * refuse connect and disconnect and ignore context events, then loads the packages; the register
 * calls replace single callbacks. Term classes are allocated here, kept in a list, and freed only
 * when the tables are destructed. Calls that register, find, start or stop terminations go down
 * through a stack operation table bound by znMdmTermMgrSetStackOps. Until both that table and the
 * stack's term manager are set, these calls do nothing or return null or 0.
 */
#include "mdm/znmdmtermmgr.h"

namespace {

// The connect and disconnect defaults return 0, the failure value, so a manager without these
// callbacks fails every connection.
int refuseConnect(ZnMdmTermMgr*, ZnMdmTerm*, ZnMdmMediaStream*, ZnMdmTerm*, ZnMdmMediaStream*, uint32_t, ZnMdmError*)
{
    return 0;
}

int refuseDisconnect(ZnMdmTermMgr*, ZnMdmTerm*, ZnMdmMediaStream*, ZnMdmTerm*, ZnMdmMediaStream*, ZnMdmError*)
{
    return 0;
}

void ignoreCreateContext(ZnMdmTermMgr*, ZnMegacoContext*, void*) {}

void ignoreDeleteContext(ZnMdmTermMgr*, ZnMegacoContext*) {}

} // namespace

ZnMdmTermMgr* znMdmTermMgrConstructTables(ZnMdmTermMgr* manager, ZnAlloc* alloc)
{
    // Select and delete-ephemeral start as null, and their wrappers below check for that. Connect,
    // disconnect and the context calls are not checked.
    manager->selectTerm = nullptr;
    manager->deleteEphTerm = nullptr;
    manager->connect = refuseConnect;
    manager->disconnect = refuseDisconnect;
    // The stack table stays unbound until znMdmTermMgrSetStackOps is called; see bound().
    manager->stackOps = nullptr;
    manager->termMgr = nullptr;
    manager->allocator = alloc;
    _ZnListZnVoidPtrConstruct(&manager->termClasses, alloc);
    manager->externalManager = 0;
    znMdmPackageMapConstruct(&manager->packages, alloc);
    _ZnListZnMdmPackageItemCodecConstruct(&manager->codecItems, alloc);
    // Both limits start at the largest uint32_t value.
    manager->maxNumberOfContexts = 0xFFFFFFFFu;
    manager->maxTerminationsPerContext = 0xFFFFFFFFu;
    manager->createContext = ignoreCreateContext;
    manager->deleteContext = ignoreDeleteContext;
    manager->userData = nullptr;
    manager->ephemeralClass = nullptr;
    // The package loaders run last, after the map, the codec list and every other field are set,
    // because they receive the whole manager.
    znMdmPackagesLoad(manager);
    znMdmPackagesLoadG(manager);
    return manager;
}

void znMdmTermMgrDestructTables(ZnMdmTermMgr* manager)
{
    _ZnListZnVoidPtr* classes = &manager->termClasses;
    // Each class is destructed, then freed with the same size and allocator used in
    // znMdmTermMgrCreateTermClass. Afterwards every class pointer, including ephemeralClass, is
    // stale.
    for (auto* n = _ZnListZnVoidPtrBegin(classes); n != _ZnListZnVoidPtrEnd(classes); n = n->next) {
        auto* termClass = static_cast<ZnMdmTermClass*>(n->element);
        znMdmTermClassDestruct(termClass);
        znAllocDeallocate(manager->allocator, sizeof(ZnMdmTermClass), termClass);
    }
    _ZnListZnVoidPtrDestruct(classes);
    znMapDestruct(&manager->packages);
    _ZnListZnMdmPackageItemCodecDestruct(&manager->codecItems);
}

ZnMdmTermClass* znMdmTermMgrCreateTermClass(ZnMdmTermMgr* manager)
{
    // On allocation failure, returns null and adds nothing to the list.
    auto* termClass = static_cast<ZnMdmTermClass*>(znAllocAllocate(manager->allocator, sizeof(ZnMdmTermClass)));
    if (termClass == nullptr) {
        return nullptr;
    }
    znMdmTermClassConstruct(termClass, manager->allocator);
    // The class is recorded in the list so that destructing the tables frees it; the caller must
    // not free it.
    _ZnListZnVoidPtrPushBack(&manager->termClasses, termClass);
    return termClass;
}

ZnMdmTermClass* znMdmTermMgrNextTermClass(ZnMdmTermMgr* manager, ZnMdmTermClass* cursor)
{
    _ZnListZnVoidPtr* classes = &manager->termClasses;
    // A null cursor starts at the first class. Otherwise the cursor is searched for from the
    // start: with classes A and B, cursor A gives B, cursor B gives null, and a cursor not in the
    // list also gives null. Each call rescans the list, so walking n classes costs about n squared
    // steps.
    auto* n = _ZnListZnVoidPtrBegin(classes);
    if (cursor != nullptr) {
        while (n != _ZnListZnVoidPtrEnd(classes) && n->element != cursor) {
            n = n->next;
        }
        if (n != _ZnListZnVoidPtrEnd(classes)) {
            n = n->next;
        }
    }
    return n == _ZnListZnVoidPtrEnd(classes) ? nullptr : static_cast<ZnMdmTermClass*>(n->element);
}

void znMdmTermMgrRegisterSelectTermCB(ZnMdmTermMgr* manager, ZnMdmSelectTermCB cb)
{
    manager->selectTerm = cb;
}

void znMdmTermMgrRegisterDeleteEphTermCB(ZnMdmTermMgr* manager, ZnMdmDeleteEphTermCB cb)
{
    manager->deleteEphTerm = cb;
}

void znMdmTermMgrRegisterConnectCB(ZnMdmTermMgr* manager, ZnMdmConnectCB cb)
{
    manager->connect = cb;
}

void znMdmTermMgrRegisterDisconnectCB(ZnMdmTermMgr* manager, ZnMdmDisconnectCB cb)
{
    manager->disconnect = cb;
}

void znMdmTermMgrRegisterCreateContextCB(ZnMdmTermMgr* manager, ZnMdmCreateContextCB cb)
{
    manager->createContext = cb;
}

void znMdmTermMgrRegisterDeleteContextCB(ZnMdmTermMgr* manager, ZnMdmDeleteContextCB cb)
{
    manager->deleteContext = cb;
}

void* znMdmTermMgrGetUserData(const ZnMdmTermMgr* manager)
{
    return manager->userData;
}

void znMdmTermMgrSetUserData(ZnMdmTermMgr* manager, void* data)
{
    manager->userData = data;
}

void znMdmTermMgrSetEphemeralClass(ZnMdmTermMgr* manager, ZnMdmTermClass* termClass)
{
    manager->ephemeralClass = termClass;
}

ZnMdmTermClass* znMdmTermMgrGetEphemeralClass(const ZnMdmTermMgr* manager)
{
    return manager->ephemeralClass;
}

void znMdmTermMgrSetStackOps(ZnMdmTermMgr* manager, const ZnMdmTermMgrStackOps* ops, ZnMegacoTermMgr* termMgr)
{
    manager->stackOps = ops;
    manager->termMgr = termMgr;
}

ZnMegacoTermMgr* znMdmTermMgrGetMegacoTermMgr(const ZnMdmTermMgr* manager)
{
    return manager->termMgr;
}

uint32_t znMdmTermMgrGetMaxNumberOfContexts(const ZnMdmTermMgr* manager)
{
    return manager->maxNumberOfContexts;
}

uint32_t znMdmTermMgrGetMaxTerminationsPerContext(const ZnMdmTermMgr* manager)
{
    return manager->maxTerminationsPerContext;
}

ZnMdmTerm* znMdmTermMgrSelectTerm(ZnMdmTermMgr* manager, ZnMdmTerm* chooseTerm)
{
    // Without a registered select callback, no term is selected and the call returns null.
    return manager->selectTerm == nullptr ? nullptr : manager->selectTerm(manager, chooseTerm);
}

void znMdmTermMgrDeleteEphTerm(ZnMdmTermMgr* manager, ZnMdmTerm* term, void* datum)
{
    if (manager->deleteEphTerm != nullptr) {
        manager->deleteEphTerm(manager, term, datum);
    }
}

int znMdmTermMgrConnect(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                        ZnMdmMediaStream* stream2, uint32_t direction, ZnMdmError* error)
{
    // Called without a null check; the default refuses with 0.
    return manager->connect(manager, term1, stream1, term2, stream2, direction, error);
}

int znMdmTermMgrDisconnect(ZnMdmTermMgr* manager, ZnMdmTerm* term1, ZnMdmMediaStream* stream1, ZnMdmTerm* term2,
                           ZnMdmMediaStream* stream2, ZnMdmError* error)
{
    return manager->disconnect(manager, term1, stream1, term2, stream2, error);
}

void znMdmTermMgrContextCreated(ZnMdmTermMgr* manager, ZnMegacoContext* context, void* datum)
{
    manager->createContext(manager, context, datum);
}

void znMdmTermMgrContextDeleted(ZnMdmTermMgr* manager, ZnMegacoContext* context)
{
    manager->deleteContext(manager, context);
}

namespace {

bool bound(const ZnMdmTermMgr* manager)
{
    // Both parts are set together by znMdmTermMgrSetStackOps. Passing null for either one keeps
    // the manager unbound.
    return manager->stackOps != nullptr && manager->termMgr != nullptr;
}

} // namespace

ZnMdmTerm* znMdmTermMgrRegisterPhysTerm(ZnMdmTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                        ZnMdmTermInitialState* initialState,
                                        ZnMegacoServiceChangeDescriptor* serviceChange)
{
    if (!bound(manager)) {
        return nullptr;
    }
    return manager->stackOps->registerPhysTerm(manager->termMgr, termClass, name, initialState, serviceChange);
}

ZnMdmTerm* znMdmTermMgrRegisterEphTerm(ZnMdmTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                       ZnMdmTermInitialState* initialState)
{
    if (!bound(manager)) {
        return nullptr;
    }
    return manager->stackOps->registerEphTerm(manager->termMgr, termClass, name, initialState);
}

ZnMdmTerm* znMdmTermMgrRegisterRootTerm(ZnMdmTermMgr* manager, ZnMdmTermClass* termClass,
                                        ZnMdmTermInitialState* initialState)
{
    if (!bound(manager)) {
        return nullptr;
    }
    return manager->stackOps->registerRootTerm(manager->termMgr, termClass, initialState);
}

int znMdmTermMgrUnregisterTerm(ZnMdmTermMgr* manager, ZnMdmTerm* term, ZnMegacoServiceChangeDescriptor* serviceChange)
{
    if (!bound(manager) || term == nullptr) {
        return 0;
    }
    // Hands the stack its own termination (owner), not the MDM view. A null term returns 0.
    return manager->stackOps->unregisterTerm(manager->termMgr, term->owner, serviceChange);
}

void znMdmTermMgrUnregisterAllTerms(ZnMdmTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange)
{
    if (bound(manager)) {
        manager->stackOps->unregisterAll(manager->termMgr, serviceChange);
    }
}

ZnMdmTerm* znMdmTermMgrFindTermById(ZnMdmTermMgr* manager, const char* id)
{
    return bound(manager) ? manager->stackOps->findTermById(manager->termMgr, id) : nullptr;
}

ZnMdmTerm* znMdmTermMgrFindTermByName(ZnMdmTermMgr* manager, const char* name)
{
    return bound(manager) ? manager->stackOps->findTermByName(manager->termMgr, name) : nullptr;
}

int znMdmTermMgrStart(ZnMdmTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange, uint32_t delayMs)
{
    // An unbound manager returns 0 without starting anything.
    return bound(manager) ? manager->stackOps->start(manager->termMgr, serviceChange, delayMs) : 0;
}

int znMdmTermMgrStop(ZnMdmTermMgr* manager, ZnMegacoServiceChangeDescriptor* serviceChange)
{
    return bound(manager) ? manager->stackOps->stop(manager->termMgr, serviceChange) : 0;
}

int znMdmTermMgrForEachPhysTerm(ZnMdmTermMgr* manager, ZnMdmTermForEachFn fn, void* data)
{
    return bound(manager) ? manager->stackOps->forEachTerm(manager->termMgr, fn, data) : 0;
}

void znMdmTermMgrAddMgcAddress(ZnMdmTermMgr* manager, const ZnMegacoEntityAddress* mId)
{
    // MGC address changes are dropped without notice while the manager is unbound.
    if (bound(manager)) {
        manager->stackOps->addMgcAddress(manager->termMgr, mId);
    }
}

void znMdmTermMgrClearMgcAddresses(ZnMdmTermMgr* manager)
{
    if (bound(manager)) {
        manager->stackOps->clearMgcAddresses(manager->termMgr);
    }
}
