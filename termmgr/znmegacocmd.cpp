/*
 * Runs the commands of one action against a context and assembles the transaction reply from them.
 * znMegacoContextProcessAction holds the context's mutex for the whole action and applies the
 * action's context properties. It sends each command through znMegacoContextProcessCommand, which
 * refuses all but ServiceChange while the gateway is out of service and splits wildcard-all
 * commands from single ones. It then either applies the topology or deletes a context left empty.
 * Action replies are created lazily through a slot, so an action that answers nothing adds no
 * action reply; command replies are appended as commands run.
 */
#include "termmgr/znmegacocmd.h"

#include <string_view>

#include "mdm/znmdmerror.h"
#include "termmgr/znmegacocmdhandlers.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

namespace {

bool isAll(const ZnMegacoCommand* command)
{
    return znMegacoTerminationIdHasAllWildcard(znMegacoCommandGetTerminationId(command)) != 0;
}

int processAll(ZnMegacoContext* context, const ZnMegacoCommand* command, ZnMegacoActionReplySlot* slot,
               ZnMegacoTransactionReply* transactionReply, uint32_t allContexts)
{
    const bool wildcardResponse = znMegacoCommandIsWildcardResponse(command) != 0;
    switch (znMegacoCommandGetType(command)) {
    case ZN_MEGACOCOMMANDTYPE_ADD:
    case ZN_MEGACOCOMMANDTYPE_MOVE:
        // Add and Move with the all wildcard have their own path; the wildcard-response flag is
        // not consulted for them.
        return znMegacoContextProcessWildcardAddMove(context, command, slot, transactionReply, allContexts);
    case ZN_MEGACOCOMMANDTYPE_AUDITCAP:
        // Only an AuditCapability that meets all of these goes to znMegacoContextAuditCapAll: it
        // is in the null context, asks for a wildcard response, runs outside the all-contexts
        // walk, and names exactly "*". Any other falls through to the general wildcard audit.
        if (context->id == 0 && wildcardResponse && allContexts == 0 &&
            std::string_view(znMegacoTerminationIdGetId(znMegacoCommandGetTerminationId(command))) == "*") {
            return znMegacoContextAuditCapAll(context, command, slot, transactionReply);
        }
        [[fallthrough]];
    case ZN_MEGACOCOMMANDTYPE_MODIFY:
    case ZN_MEGACOCOMMANDTYPE_SUBTRACT:
    case ZN_MEGACOCOMMANDTYPE_AUDITVAL:
        if (wildcardResponse) {
            return znMegacoContextProcessWildcardResponse(context, command, slot, transactionReply, allContexts);
        }
        return znMegacoContextProcessWildcard(context, command, slot, transactionReply, allContexts);
    case ZN_MEGACOCOMMANDTYPE_SVCCHANGE:
        // A ServiceChange takes the plain wildcard path even when a wildcard response is asked
        // for.
        return znMegacoContextProcessWildcard(context, command, slot, transactionReply, allContexts);
    default: // a Notify names nothing the gateway would act on
        return 1;
    }
}

// Whether the command that stopped the action answered with an error: under
// the all-contexts walk a command that finds nothing in a context stops
// there without a word, which fails nothing.
bool answeredWithError(const ZnMegacoActionReplySlot* slot, const ZnMegacoTransactionReply* transactionReply)
{
    // A negative index means no action reply was made for this action, so nothing was answered.
    if (slot->index < 0) {
        return false;
    }
    const ZnMegacoActionReply* actionReply =
        znMegacoTransactionReplyGetActionReplyListElem(transactionReply, static_cast<uint32_t>(slot->index));
    const uint32_t n = znMegacoActionReplyGetCommandReplyListSize(actionReply);
    // Only the last command reply is checked; an action reply with no command replies counts as no
    // error.
    return n != 0 && znMegacoTermReplyIsOk(znMegacoActionReplyGetCommandReplyListElem(actionReply, n - 1)) == 0;
}

// putBack 0: the connections were not put back as they were either.
void answerRefusedUpdate(ZnMegacoActionReply* actionReply, const ZnMdmError* refused, int putBack, ZnAlloc* alloc)
{
    const uint32_t code = znMdmErrorGetCode(refused);
    const char* text = znMdmErrorGetText(refused);
    ZnMegacoErrorDescriptor error;
    // A refusal with code 0 is answered with the no-resources code, and one with empty text with
    // the no-resources text; each default is chosen independently of the other.
    znMegacoErrorDescriptorConstructWithCodeA(&error,
                                              code != 0 ? static_cast<int32_t>(code) : ZN_MEGACO_ERR_NO_RESOURCES,
                                              text[0] != '\0' ? text : ZN_MEGACO_TEXT_NO_RESOURCES, alloc);
    if (putBack == 0) {
        znMegacoTermErrorNotPutBack(&error, alloc);
    }
    znMegacoActionReplySetError(actionReply, &error);
    znMegacoErrorDescriptorDestruct(&error);
}

} // namespace

int znMegacoContextProcessAction(ZnMegacoContext* context, const ZnMegacoAction* action,
                                 ZnMegacoTransactionReply* transactionReply, uint32_t allContexts)
{
    // The lock is held for the whole action, across all its commands and the topology step, and is
    // released on every way out.
    pthread_mutex_lock(&context->mutex);
    const ZnMegacoContextProperties* properties = znMegacoActionGetContextProperties(action);
    if (!znMegacoContextPropertiesIsEmpty(properties)) {
        context->emergency = znMegacoContextPropertiesIsEmergency(properties);
        context->priority = static_cast<uint32_t>(znMegacoContextPropertiesGetPriority(properties));
        context->topology = znMegacoContextPropertiesGetTopology(properties);
    } else {
        // Without properties, no topology from an earlier action is left set. firstChosen is also
        // reset for each action.
        context->topology = nullptr;
    }
    context->firstChosen = nullptr;

    ZnMegacoActionReplySlot slot{-1};
    int result = 1;
    bool failed = false;
    for (uint32_t i = 0; i < znMegacoActionGetCommandListSize(action); ++i) {
        const ZnMegacoCommand* command = znMegacoActionGetCommandListElem(action, i);
        // A failing optional command does not stop the action; the next command runs.
        if (znMegacoContextProcessCommand(context, command, &slot, transactionReply, allContexts) == 0 &&
            znMegacoCommandIsOptional(command) == 0) {
            result = 0;
            // Outside the all-contexts walk, any failing command fails the action; inside the
            // walk, only one that answered with an error does.
            failed = allContexts == 0 || answeredWithError(&slot, transactionReply);
            break;
        }
    }
    // The action's topology points into the action, which ends here.
    const ZnMegacoTopologyDescriptor* topology = context->topology;
    context->topology = nullptr;

    // A real context left with no terminations is deleted and its topology is never applied. The
    // mutex is released first, and context is not used after the delete.
    if (context->id != 0 && znGraphSize(&context->graph) == 0) {
        pthread_mutex_unlock(&context->mutex);
        znMegacoTermMgrDeleteContext(context->manager, context);
        return failed ? 0 : 1;
    }
    // found is taken before the topology is applied, so a refused update can be put back to the
    // directions the graph had.
    if (result == 1 && context->id != 0) {
        const ZnMegacoTopologyDirections found(&context->graph);
        znMegacoTopologyApply(&context->graph, context->firstChosen, topology);
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        if (znMegacoTopologyUpdateAllConnections(&context->graph, &error) == 0) {
            // The action's own topology step, refused: the action is
            // answered with the error and its topology is put back, the
            // pairs it separated joined again.
            const int putBack = found.putBack();
            answerRefusedUpdate(znMegacoContextAddActionReply(context, &slot, transactionReply), &error, putBack,
                                context->allocator);
            result = 0;
            failed = true;
        }
    }
    // An action of context properties alone (a topology, a priority, an
    // emergency) has no command reply to carry it: it is answered with its
    // context and those properties, as a transaction reply needs an action
    // reply for every action that ran.
    if (result == 1 && slot.index < 0 && !znMegacoContextPropertiesIsEmpty(properties)) {
        znMegacoActionReplySetContextProperties(znMegacoContextAddActionReply(context, &slot, transactionReply),
                                                properties);
    }
    pthread_mutex_unlock(&context->mutex);
    // A result of 0 without failed, meaning a command that stopped silently under the all-contexts
    // walk, still returns 1.
    return failed ? 0 : 1;
}

int znMegacoContextProcessCommand(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                  ZnMegacoActionReplySlot* actionReplySlot,
                                  ZnMegacoTransactionReply* transactionReply, uint32_t allContexts)
{
    // While out of service, every command but ServiceChange is answered with the unavailable error
    // and fails, before any wildcard handling.
    if (znMegacoTermMgrGetRegisterState(context->manager) == ZN_MEGACO_REG_OUT_OF_SERVICE &&
        znMegacoCommandGetType(command) != ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        ZnMegacoActionReply* actionReply = znMegacoContextAddActionReply(context, actionReplySlot, transactionReply);
        ZnMegacoCommandReply* reply = znMegacoContextAddCommandReply(
            context, znMegacoTerminationIdGetId(znMegacoCommandGetTerminationId(command)), command, actionReply);
        znMegacoContextSetError(context, reply, ZN_MEGACO_ERR_UNAVAILABLE, ZN_MEGACO_TEXT_UNAVAILABLE);
        return 0;
    }
    if (isAll(command)) {
        return processAll(context, command, actionReplySlot, transactionReply, allContexts);
    }
    return znMegacoContextProcessSingle(context, command, actionReplySlot, transactionReply, allContexts);
}

int znMegacoContextRunCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                              ZnMegacoCommandReply* commandReply)
{
    // Unknown command types run nothing and return the reply's status as it stands.
    switch (znMegacoCommandGetType(command)) {
    case ZN_MEGACOCOMMANDTYPE_ADD:
        processAddCommand(context, term, command, commandReply);
        break;
    case ZN_MEGACOCOMMANDTYPE_MODIFY:
        processModifyCommand(context, term, command, commandReply);
        break;
    case ZN_MEGACOCOMMANDTYPE_SUBTRACT:
        processSubtractCommand(context, term, command, commandReply);
        break;
    case ZN_MEGACOCOMMANDTYPE_MOVE:
        processMoveCommand(context, term, command, commandReply);
        break;
    case ZN_MEGACOCOMMANDTYPE_AUDITVAL:
        processAuditValueCommand(context, term, command, commandReply);
        break;
    case ZN_MEGACOCOMMANDTYPE_AUDITCAP:
        processAuditCapCommand(context, term, command, commandReply);
        break;
    case ZN_MEGACOCOMMANDTYPE_SVCCHANGE:
        processServiceChangeCommand(context, term, command, commandReply);
        break;
    default:
        break;
    }
    return znMegacoTermReplyIsOk(commandReply);
}

ZnMegacoActionReply* znMegacoContextAddActionReply(ZnMegacoContext* context, ZnMegacoActionReplySlot* actionReplySlot,
                                                   ZnMegacoTransactionReply* transactionReply)
{
    // The first call for a slot adds the action reply, for the null context when id is 0, and
    // records its index; later calls with the same slot return that entry. For example, with two
    // action replies already in the transaction, the new one is at index 2.
    if (actionReplySlot->index < 0) {
        ZnMegacoContextId id;
        if (context->id == 0) {
            znMegacoContextIdConstructSpecial(&id, ZN_MEGACOCONTEXTID_NULL);
        } else {
            znMegacoContextIdConstruct(&id, context->id);
        }
        ZnMegacoActionReply reply;
        znMegacoActionReplyConstructA(&reply, &id, context->allocator);
        znMegacoTransactionReplyAddActionReply(transactionReply, &reply);
        znMegacoActionReplyDestruct(&reply);
        actionReplySlot->index =
            static_cast<int32_t>(znMegacoTransactionReplyGetActionReplyListSize(transactionReply)) - 1;
    }
    return znMegacoTransactionReplyGetActionReplyListElem(transactionReply,
                                                          static_cast<uint32_t>(actionReplySlot->index));
}

ZnMegacoCommandReply* znMegacoContextAddCommandReply(ZnMegacoContext* context, const char* terminationIdText,
                                                     const ZnMegacoCommand* command, ZnMegacoActionReply* actionReply)
{
    ZnMegacoCommandReply reply;
    znMegacoCommandReplyConstructFromCommandA(&reply, command, context->allocator);
    // Only a reply that is not a termination list gets terminationIdText as its termination id.
    if (!znMegacoCommandReplyIsTermList(&reply)) {
        ZnMegacoTerminationId id;
        znMegacoTerminationIdConstructA(&id, terminationIdText, context->allocator);
        znMegacoCommandReplySetTerminationId(&reply, &id);
        znMegacoTerminationIdDestruct(&id);
    }
    znMegacoActionReplyAddCommandReply(actionReply, &reply);
    znMegacoCommandReplyDestruct(&reply);
    // The reply is built locally and appended; the pointer returned is the appended entry, the
    // last one in the list.
    return znMegacoActionReplyGetCommandReplyListElem(actionReply,
                                                      znMegacoActionReplyGetCommandReplyListSize(actionReply) - 1);
}

void znMegacoContextSetError(ZnMegacoContext* context, ZnMegacoCommandReply* commandReply, int32_t code,
                             const char* text)
{
    znMegacoTermSetReplyError(commandReply, code, text, context->allocator);
}

void znMegacoContextAddAllContextsError(ZnMegacoTransactionReply* transactionReply, ZnAlloc* alloc)
{
    ZnMegacoContextId id;
    // The action reply is for the ALL context and carries the no-match error with no command
    // replies.
    znMegacoContextIdConstructSpecial(&id, ZN_MEGACOCONTEXTID_ALL);
    ZnMegacoActionReply reply;
    znMegacoActionReplyConstructA(&reply, &id, alloc);
    ZnMegacoErrorDescriptor error;
    znMegacoErrorDescriptorConstructWithCodeA(&error, ZN_MEGACO_ERR_NO_MATCH, ZN_MEGACO_TEXT_NO_MATCH, alloc);
    znMegacoActionReplySetError(&reply, &error);
    znMegacoErrorDescriptorDestruct(&error);
    znMegacoTransactionReplyAddActionReply(transactionReply, &reply);
    znMegacoActionReplyDestruct(&reply);
}
