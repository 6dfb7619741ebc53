/*
 * Builds the media device manager's tables together with a termination manager allocated from the
 * same allocator, adds the controller addresses and binds the two managers, and tears all of it
 * down again in reverse order. Also maps a term to its termination's context.
 */
#include "termmgr/znmegacomdmtermmgr.h"

#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermmgr.h"

ZnMdmTermMgr* znMdmTermMgrConstruct(ZnMdmTermMgr* manager, ZnMegacoEntity* localEntity,
                                    const ZnMegacoEntityAddress* primary, void* unused,
                                    const ZnMegacoEntityAddress* secondary)
{
    return znMdmTermMgrConstructA(manager, localEntity, primary, unused, secondary, &znDefaultAlloc);
}

ZnMdmTermMgr* znMdmTermMgrConstructA(ZnMdmTermMgr* manager, ZnMegacoEntity* localEntity,
                                     const ZnMegacoEntityAddress* primary, void*,
                                     const ZnMegacoEntityAddress* secondary, ZnAlloc* alloc)
{
    znMdmTermMgrConstructTables(manager, alloc);
    auto* termMgr = static_cast<ZnMegacoTermMgr*>(znAllocAllocate(alloc, sizeof(ZnMegacoTermMgr)));
    // On either failure the record is freed if it was allocated and the tables are destructed
    // again, so the caller gets NULL and nothing stays half-built.
    if (termMgr == nullptr || znMegacoTermMgrConstruct(termMgr, localEntity, alloc) == nullptr) {
        if (termMgr != nullptr) {
            znAllocDeallocate(alloc, sizeof(ZnMegacoTermMgr), termMgr);
        }
        znMdmTermMgrDestructTables(manager);
        return nullptr;
    }
    if (primary != nullptr) {
        znMegacoTermMgrAddMgcAddress(termMgr, primary);
    }
    if (secondary != nullptr) {
        znMegacoTermMgrAddMgcAddress(termMgr, secondary);
    }
    znMegacoTermMgrSetMdmTermMgr(termMgr, manager);
    // Cleared so that destruction also destructs the termination manager built here.
    manager->externalManager = 0;
    return manager;
}

void znMdmTermMgrDestruct(ZnMdmTermMgr* manager)
{
    ZnMegacoTermMgr* termMgr = manager->termMgr;
    // With the flag set, only the destruct call is skipped; the memory below is still freed.
    if (termMgr != nullptr && !manager->externalManager) {
        znMegacoTermMgrDestruct(termMgr);
    }
    znMdmTermMgrDestructTables(manager);
    if (termMgr != nullptr) {
        // Freed through the manager's allocator, which must be the one the record came from.
        znAllocDeallocate(manager->allocator, sizeof(ZnMegacoTermMgr), termMgr);
    }
    manager->termMgr = nullptr;
    manager->stackOps = nullptr;
}

ZnMegacoContext* znMdmTermGetContext(ZnMdmTerm* term)
{
    ZnMegacoTerm* owner = znMdmTermGetMegacoTerm(term);
    // A term with no termination, one flagged as in the null context, or one whose context is the
    // null context all give NULL.
    if (owner == nullptr || owner->inNullContext || owner->context == nullptr ||
        znMegacoContextIsNull(owner->context)) {
        return nullptr;
    }
    return owner->context;
}
