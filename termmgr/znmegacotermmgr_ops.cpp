/*
 * Two constant tables join the media device manager to this stack. kManagerOps is installed with
 * the manager as its datum by znMegacoTermMgrSetMdmTermMgr, and kTermOps is bound into each
 * termination's MDM view as createIn makes it, in the null context or the ephemeral holder.
 * Creation and removal run under the manager's mutex. A physical termination created while
 * registered is announced to the controller at once, and a non-ephemeral one being unregistered is
 * announced while registered. ROOT is never freed here, only rebound, with its properties written
 * between two binds.
 */
#include <cstdio>
#include <vector>

#include "core/util/znstrutil.h"
#include "unitstate/tavgw_line.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacosignal.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermmgr.h"

// The stack operations the media device manager reaches the termination
// manager through: registering and unregistering terminations, lookups, and
// the operations table each termination offers its MDM view.

namespace {

// Positional initializer: the entries must stay in the order of ZnMdmTermStackOps's members, or
// each call lands on the wrong function.
const ZnMdmTermStackOps kTermOps = {
    znMegacoTermProcessMdmEvent,
    znMegacoTermSignalCompleted,
    znMegacoTermGetType,
    znMegacoTermGetIdText,
    znMegacoTermProcessHookEvent,
};

// Positional like kTermOps; reordering the functions here silently swaps which operation the media
// device manager reaches.
const ZnMdmTermMgrStackOps kManagerOps = {
    znMegacoTermMgrRegisterPhysTerm,
    znMegacoTermMgrRegisterEphTerm,
    updateDefaultProperty,
    znMegacoTermMgrUnregisterTerm,
    znMegacoTermMgrUnregisterAll,
    znMegacoTermMgrFindMdmTermById,
    znMegacoTermMgrFindMdmTermByName,
    MegacoMgrStart,
    znMegacoTermMgrStop,
    znMegacoTermMgrForEachPhysTerm,
    znMegacoTermMgrAddMgcAddress,
    znMegacoTermMgrClearMgcAddresses,
};

// Every new termination starts flagged as in the null context, even one made in the ephemeral
// holder. The initial state is applied before the MDM view is bound, and user data is copied onto
// the view only when an initial state is given.
ZnMegacoTerm* createIn(ZnMegacoContext* context, const char* name, uint32_t type, ZnMdmTermClass* termClass,
                       ZnMdmTermInitialState* initialState)
{
    ZnMegacoTerm* term = znMegacoContextCreateTerm(context, name);
    if (term == nullptr) {
        return nullptr;
    }
    term->type = type;
    term->inNullContext = 1;
    znMegacoTermSetInitialState(term, initialState);
    znMdmTermBind(&term->mdmTerm, termClass, &kTermOps, term);
    if (initialState != nullptr) {
        znMdmTermSetUserData(&term->mdmTerm, initialState->userData);
    }
    return term;
}

// Returns 0 so the walk never stops early: every termination is gathered before any is removed.
int collect(ZnMdmTerm* mdmTerm, void* datum)
{
    static_cast<std::vector<ZnMegacoTerm*>*>(datum)->push_back(znMegacoTermFromMdm(mdmTerm));
    return 0;
}

struct NullByName {
    const char* name;
    ZnMdmTerm* found;
};

// Returns 1 on the first termination both flagged in the null context and carrying the searched
// name, which ends the walk with found set; found stays NULL when nothing matches.
int matchInNull(ZnMdmTerm* mdmTerm, void* datum)
{
    auto* search = static_cast<NullByName*>(datum);
    ZnMegacoTerm* term = znMegacoTermFromMdm(mdmTerm);
    if (term->inNullContext && znMegacoTermNameEquals(term, search->name)) {
        search->found = mdmTerm;
        return 1;
    }
    return 0;
}

// Called with the manager's mutex already held, so taking the context's lock here keeps the
// header's lock order.
void removeVertex(ZnMegacoContext* context, ZnMegacoTerm* term)
{
    ZnMutexLock lock(&context->mutex);
    znMegacoTopologyRemoveTerm(&context->graph, term, nullptr);
}

// The caller must first detach the termination from every graph and list, since its block is gone
// after this.
void freeTerm(ZnMegacoTermMgr* manager, ZnMegacoTerm* term)
{
    znMegacoTermDestruct(term);
    znAllocDeallocate(manager->allocator, sizeof(ZnMegacoTerm), term);
}

} // namespace

void znMegacoTermMgrSetMdmTermMgr(ZnMegacoTermMgr* manager, ZnMdmTermMgr* mdm)
{
    manager->mdmTermMgr = mdm;
    znMdmTermMgrSetStackOps(mdm, &kManagerOps, manager);
}

ZnMdmTerm* znMegacoTermMgrRegisterPhysTerm(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                           ZnMdmTermInitialState* initialState,
                                           ZnMegacoServiceChangeDescriptor* descriptor)
{
    ZnMutexLock lock(&manager->mutex);
    ZnMegacoTerm* term = createIn(manager->nullContext, name, ZN_MEGACO_TERM_PHYSICAL, termClass, initialState);
    if (term == nullptr) {
        return nullptr;
    }
    // A termination created before the manager registers is not announced here.
    if (manager->registerState == ZN_MEGACO_REG_REGISTERED) {
        znMegacoTermMgrRegisterTerm(manager, term, descriptor);
    }
    return &term->mdmTerm;
}

ZnMdmTerm* znMegacoTermMgrRegisterEphTerm(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass, const char* name,
                                          ZnMdmTermInitialState* initialState)
{
    ZnMutexLock lock(&manager->mutex);
    ZnMegacoTerm* term = createIn(manager->ephemeralHolder, name, ZN_MEGACO_TERM_EPHEMERAL, termClass, initialState);
    return term != nullptr ? &term->mdmTerm : nullptr;
}

ZnMdmTerm* updateDefaultProperty(ZnMegacoTermMgr* manager, ZnMdmTermClass* termClass,
                                 ZnMdmTermInitialState* initialState)
{
    ZnMutexLock lock(&manager->mutex);
    iRegisterState = 0;
    ZnMegacoTerm* root = manager->root;
    znMegacoTermReinit(root);
    znMdmTermBind(&root->mdmTerm, nullptr, nullptr, root);
    znMdmTermBind(&root->mdmTerm, termClass, &kTermOps, root);
    znMegacoTermSetInitialState(root, initialState);
    // Adds the root package to the class when ROOT lacks it; both limits below are written under
    // that package.
    if (termClass != nullptr && !znMdmTermSupportsPackage(&root->mdmTerm, "root")) {
        znMdmTermClassAddPackage(termClass, "root", 1);
    }
    // Without a linked media device manager both limits become UINT32_MAX, written as 4294967295:
    // ten digits plus the terminator fit the 16-byte buffer.
    const uint32_t maxContexts =
        manager->mdmTermMgr != nullptr ? znMdmTermMgrGetMaxNumberOfContexts(manager->mdmTermMgr) : UINT32_MAX;
    const uint32_t maxTerms =
        manager->mdmTermMgr != nullptr ? znMdmTermMgrGetMaxTerminationsPerContext(manager->mdmTermMgr) : UINT32_MAX;
    char text[16];
    std::snprintf(text, sizeof text, "%u", maxContexts);
    znMegacoTermSetStateProperty(root, "root", "maxNumberOfContexts", text);
    std::printf("---updateDefaultProperty --- root/maxNumberOfContexts ---\n ");
    std::snprintf(text, sizeof text, "%u", maxTerms);
    znMegacoTermSetStateProperty(root, "root", "maxTerminationsPerContext", text);
    // The class sees the new properties when it is bound again.
    znMdmTermBind(&root->mdmTerm, nullptr, nullptr, root);
    znMdmTermBind(&root->mdmTerm, termClass, &kTermOps, root);
    return &root->mdmTerm;
}

int znMegacoTermMgrUnregisterTerm(ZnMegacoTermMgr* manager, ZnMegacoTerm* term,
                                  ZnMegacoServiceChangeDescriptor* descriptor)
{
    ZnMutexLock lock(&manager->mutex);
    // ROOT passes whatever its type; any other termination must be physical or ephemeral, else 0
    // returns with nothing changed.
    const bool isRoot = term == manager->root;
    if (!isRoot && term->type != ZN_MEGACO_TERM_PHYSICAL && term->type != ZN_MEGACO_TERM_EPHEMERAL) {
        return 0;
    }
    // A termination flagged as in the null context has no context to leave.
    ZnMegacoContext* context = term->inNullContext ? nullptr : term->context;
    // A pair the media processor keeps joined is tried again as the
    // termination leaves its context below.
    znMegacoTermSetOutOfService(term);
    // A line record with the same name, when one exists, is marked unregistered.
    const int line = tavgw_line_find_by_name(term->name);
    if (tavgw_line_is_valid(line)) {
        g_tavgw_line_reg[line].registered = 0;
    }
    if (context != nullptr) {
        znMegacoTermLeaveContext(context, term, nullptr, 1, 0);
    }
    // Its line leaves what it heard with it, in a call or between calls: a
    // registration that follows is a new line, which hears nothing of it.
    if (term->type == ZN_MEGACO_TERM_PHYSICAL) {
        ZnMutexLock held(&term->lock);
        znMegacoTermLeftCall(term, context != nullptr ? context : manager->nullContext);
    }
    // Ephemeral terminations are never announced. Others are announced only while registered, with
    // an empty descriptor built on the spot when the caller passes NULL.
    if (term->type != ZN_MEGACO_TERM_EPHEMERAL && manager->registerState == ZN_MEGACO_REG_REGISTERED) {
        ZnMegacoServiceChangeDescriptor empty;
        znMegacoServiceChangeDescriptorConstructA(&empty, manager->allocator);
        znMegacoTermMgrSendTermServiceChange(manager, term, descriptor != nullptr ? descriptor : &empty, nullptr);
        znMegacoServiceChangeDescriptorDestruct(&empty);
    }
    if (isRoot) {
        // ROOT belongs to the manager, whose destructor destructs it: here
        // it only loses its class and contents.
        znMegacoTermReinit(term);
        znMdmTermBind(&term->mdmTerm, nullptr, nullptr, term);
    } else if (term->type == ZN_MEGACO_TERM_PHYSICAL) {
        // A physical termination lives in the null context's graph, so it is taken out of that
        // graph before its block is freed.
        removeVertex(manager->nullContext, term);
        freeTerm(manager, term);
    } else {
        // The MDM side deletes its view first, while the termination is still whole and still in
        // the ephemeral holder.
        if (manager->mdmTermMgr != nullptr) {
            znMdmTermMgrDeleteEphTerm(manager->mdmTermMgr, &term->mdmTerm, manager->mdmTermMgr);
        }
        znMegacoTermMgrRemoveEphemeral(manager, term);
        freeTerm(manager, term);
    }
    return 1;
}

void znMegacoTermMgrUnregisterAll(ZnMegacoTermMgr* manager, ZnMegacoServiceChangeDescriptor* descriptor)
{
    ZnMutexLock lock(&manager->mutex);
    // Terminations are gathered first because unregistering removes them from the very contexts
    // being walked.
    std::vector<ZnMegacoTerm*> terms;
    znMegacoContextForEachTerm(manager->nullContext, collect, &terms);
    znMegacoContextForEachTerm(manager->ephemeralHolder, collect, &terms);
    for (ZnMegacoTerm* term : terms) {
        if (term != manager->root) {
            znMegacoTermMgrUnregisterTerm(manager, term, descriptor);
        }
    }
}

ZnMdmTerm* znMegacoTermMgrFindMdmTermById(ZnMegacoTermMgr* manager, const char* id)
{
    ZnMegacoTerm* term = znMegacoTermMgrFindTerm(manager, id);
    return term != nullptr ? &term->mdmTerm : nullptr;
}

ZnMdmTerm* znMegacoTermMgrFindMdmTermByName(ZnMegacoTermMgr* manager, const char* name)
{
    // A NULL or empty name searches for "$".
    NullByName search{name == nullptr || name[0] == '\0' ? "$" : name, nullptr};
    znMegacoTermMgrForEachNullTerm(manager, matchInNull, &search);
    return search.found;
}

int znMegacoTermMgrForEachPhysTerm(ZnMegacoTermMgr* manager, ZnMdmTermForEachFn visit, void* datum)
{
    // The same walk as znMegacoTermMgrForEachNullTerm, with its visitor rules and its last result.
    return znMegacoTermMgrForEachNullTerm(manager, visit, datum);
}
