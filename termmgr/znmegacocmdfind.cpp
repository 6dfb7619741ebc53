/*
 * Resolves the termination named by a command without "*" and answers for it in
 * znMegacoContextProcessSingle. On a hit, the action reply and a command reply carrying the
 * termination's own id are appended, and the handler for the type runs. On a miss, an error reply
 * carrying the requested id is appended instead. Where the lookup searches depends on the command
 * type and on whether the context is the null one (id 0). A CHOOSE Add builds a temporary
 * termination only to carry the request into the application's selection, then discards it.
 */
#include "mdm/znmdmterm.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacocmdhandlers.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

// Finding the one termination a command without "*" names, and the CHOOSE
// of an ephemeral termination through the application.

namespace {

// A termination registered in the null context, when it is there now; a
// termination that is in another context gives *outCode 433.
ZnMegacoTerm* findInNull(ZnMegacoContext* context, const char* name, int32_t* outCode)
{
    // A name that is in the null context's table but has inNullContext 0 is out in a call, so it
    // cannot be taken from here.
    ZnMegacoTerm* term = znMegacoContextFindTerm(znMegacoTermMgrGetNullContext(context->manager), name);
    if (term == nullptr) {
        return nullptr;
    }
    if (term->inNullContext == 0) {
        *outCode = ZN_MEGACO_ERR_IN_CONTEXT;
        return nullptr;
    }
    return term;
}

// ROOT answers Modify and AuditValue in any context, ServiceChange only in the null context, and
// AuditCapabilities in the null context or during a walk over every context. Any other case gives
// null with code 0, which answers 430 unless a "*" walk keeps it silent.
ZnMegacoTerm* findRoot(ZnMegacoContext* context, ZnMegacoCommandType type, uint32_t allContexts)
{
    const bool inNull = context->id == 0;
    switch (type) {
    case ZN_MEGACOCOMMANDTYPE_MODIFY:
    case ZN_MEGACOCOMMANDTYPE_AUDITVAL:
        break;
    case ZN_MEGACOCOMMANDTYPE_SVCCHANGE:
        if (!inNull) {
            return nullptr;
        }
        break;
    case ZN_MEGACOCOMMANDTYPE_AUDITCAP:
        if (!inNull && allContexts == 0) {
            return nullptr;
        }
        break;
    default:
        return nullptr;
    }
    return znMegacoTermMgrGetRoot(context->manager);
}

} // namespace

// The requested id is kept in lastRequestedId so that a refused Add answers with the id the
// controller sent, not the chosen one. The temporary termination carries the ephemeral class, the
// shared operations and the Add's Media into the selection. It is then taken out of the graph and
// freed whatever the selection gives, so only the chosen termination remains.
ZnMegacoTerm* znMegacoContextChooseTerm(ZnMegacoContext* context, const ZnMegacoCommand* command)
{
    const ZnMegacoTerminationId* id = znMegacoCommandGetTerminationId(command);
    znMegacoTerminationIdCopy(&context->lastRequestedId, id);
    ZnMegacoTerm* temp = znMegacoContextCreateTerm(context, znMegacoTerminationIdGetId(id));
    if (temp == nullptr) {
        return nullptr;
    }
    ZnMdmTermMgr* mdm = context->manager->mdmTermMgr;
    temp->type = ZN_MEGACO_TERM_CHOOSE;
    // The operations table every registered termination shares (ROOT is
    // registered before any request is taken).
    const ZnMdmTermStackOps* ops = znMegacoTermMgrGetRoot(context->manager)->mdmTerm.ops;
    znMdmTermBind(&temp->mdmTerm, znMdmTermMgrGetEphemeralClass(mdm), ops, temp);
    znMegacoMediaDescriptorCopy(&temp->media, znMegacoAddCommandGetMedia(command));
    ZnMdmTerm* chosen = znMdmTermMgrSelectTerm(mdm, &temp->mdmTerm);
    {
        ZnMutexLock lock(&context->mutex);
        znMegacoTopologyRemoveTerm(&context->graph, temp, context->allocator);
    }
    znMegacoTermDestruct(temp);
    znAllocDeallocate(context->allocator, sizeof(ZnMegacoTerm), temp);
    return chosen == nullptr ? nullptr : znMegacoTermFromMdm(chosen);
}

ZnMegacoTerm* znMegacoContextFindCommandTerm(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                             uint32_t allContexts, int32_t* outCode)
{
    *outCode = 0;
    const ZnMegacoTerminationId* id = znMegacoCommandGetTerminationId(command);
    const ZnMegacoCommandType type = znMegacoCommandGetType(command);
    const char* name = znMegacoTerminationIdGetId(id);
    if (znMegacoTerminationIdHasChooseWildcard(id) && type == ZN_MEGACOCOMMANDTYPE_ADD) {
        ZnMegacoTerm* chosen = znMegacoContextChooseTerm(context, command);
        if (chosen == nullptr) {
            // No name, call or bridge was free: the gateway is full.
            *outCode = ZN_MEGACO_ERR_NO_RESOURCES;
        } else if (context->firstChosen == nullptr) {
            // Only the first termination chosen in the context is kept; the topology step of later
            // commands receives it.
            context->firstChosen = chosen;
        }
        return chosen;
    }
    if (znMegacoTerminationIdIsRoot(id)) {
        return findRoot(context, type, allContexts);
    }
    // Any other wildcard form yields null with code 0.
    if (!znMegacoTerminationIdIsNormal(id)) {
        return nullptr;
    }
    switch (type) {
    case ZN_MEGACOCOMMANDTYPE_ADD:
        return findInNull(context, name, outCode);
    case ZN_MEGACOCOMMANDTYPE_MODIFY:
    case ZN_MEGACOCOMMANDTYPE_AUDITVAL:
    case ZN_MEGACOCOMMANDTYPE_AUDITCAP:
    case ZN_MEGACOCOMMANDTYPE_SVCCHANGE:
        // In the null context only a termination still there counts; elsewhere only one already in
        // this context.
        return context->id == 0 ? findInNull(context, name, outCode) : znMegacoContextGetTerm(context, name);
    case ZN_MEGACOCOMMANDTYPE_SUBTRACT:
        return znMegacoContextGetTerm(context, name);
    case ZN_MEGACOCOMMANDTYPE_MOVE:
        // Move searches every context, as its termination normally sits in another one;
        // processMoveCommand handles one already here.
        return znMegacoTermMgrFindContextTerm(context->manager, name);
    default:
        return nullptr;
    }
}

int znMegacoContextProcessSingle(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                 ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply,
                                 uint32_t allContexts)
{
    int32_t outCode = 0;
    ZnMegacoTerm* term = znMegacoContextFindCommandTerm(context, command, allContexts, &outCode);
    if (term != nullptr) {
        ZnMegacoActionReply* actionReply = znMegacoContextAddActionReply(context, slot, transactionReply);
        ZnMegacoCommandReply* reply =
            znMegacoContextAddCommandReply(context, znMegacoTermGetIdText(&term->mdmTerm), command, actionReply);
        return znMegacoContextRunCommand(context, term, command, reply);
    }
    // During an action on "*" over every context, a plain miss stays silent while this context has
    // replied nothing yet. Once it holds an action reply, or the lookup gave 433 or 510, the error
    // is written here.
    if (allContexts != 0 && slot->index < 0 && outCode == 0) {
        return 0; // not in this context: the contexts that hold it answer
    }
    ZnMegacoActionReply* actionReply = znMegacoContextAddActionReply(context, slot, transactionReply);
    ZnMegacoCommandReply* reply = znMegacoContextAddCommandReply(
        context, znMegacoTerminationIdGetId(znMegacoCommandGetTerminationId(command)), command, actionReply);
    // For example, an unserved CHOOSE Add gives 510, an Add of a termination in a call gives 433,
    // and every other miss gives 430.
    switch (outCode) {
    case ZN_MEGACO_ERR_NO_RESOURCES:
        znMegacoContextSetError(context, reply, ZN_MEGACO_ERR_NO_RESOURCES, ZN_MEGACO_TEXT_NO_RESOURCES);
        break;
    case ZN_MEGACO_ERR_IN_CONTEXT:
        znMegacoContextSetError(context, reply, ZN_MEGACO_ERR_IN_CONTEXT, ZN_MEGACO_TEXT_IN_CONTEXT);
        break;
    default:
        znMegacoContextSetError(context, reply, ZN_MEGACO_ERR_UNKNOWN_TERM, ZN_MEGACO_TEXT_UNKNOWN_TERM);
        break;
    }
    return 0;
}
