#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOMDMTERMMGR_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOMDMTERMMGR_H

#include "mdm/znmdmtermmgr.h"
#include "megaco/common/transport/znmegacoentity.h"

// The whole media device manager as the application builds it: its tables
// and the termination manager it owns, bound both ways. It lives here, above
// the media device manager, because it constructs the termination manager.

// The fourth argument is not used. Primary, then secondary, join the list of
// controllers to try (either may be NULL). Tables and the termination manager
// use the default allocator.
ZnMdmTermMgr* znMdmTermMgrConstruct(ZnMdmTermMgr* manager, ZnMegacoEntity* localEntity,
                                    const ZnMegacoEntityAddress* primary, void* unused,
                                    const ZnMegacoEntityAddress* secondary);
// The same over a given allocator.
ZnMdmTermMgr* znMdmTermMgrConstructA(ZnMdmTermMgr* manager, ZnMegacoEntity* localEntity,
                                     const ZnMegacoEntityAddress* primary, void* unused,
                                     const ZnMegacoEntityAddress* secondary, ZnAlloc* alloc);
// The termination manager unless the external-manager flag is set, the
// tables, then the termination manager's memory.
void znMdmTermMgrDestruct(ZnMdmTermMgr* manager);

// The context of the term's termination; NULL in the null context.
ZnMegacoContext* znMdmTermGetContext(ZnMdmTerm* term);

#endif
