/*
 * Runs a command on every termination that its wildcard id matches. Add, Move and the plain
 * wildcard walk give each termination its own reply. The "W-" form and the all-capabilities audit
 * write into one shared reply. Each walk fills a vector with the matching terminations and then
 * goes through that vector, stopping at the first failed command unless the command is optional. A
 * walk with no match ends in noMatch. The Add and Move walk fills its vector while holding the
 * manager's mutex and releases the mutex before any command runs.
 */
#include <vector>

#include "core/util/znptrlist.h"
#include "core/util/znstring.h"
#include "core/util/znwildcard.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacocmdhandlers.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

// The walks over the terminations a wildcard id matches. Each walk first
// takes a snapshot of what it visits: a command may take terminations out of
// contexts and delete contexts as the walk goes.

namespace {

using Snapshot = std::vector<ZnMegacoTerm*>;

// The text of the command's termination id. It serves as the pattern that names are matched
// against, and as the name of a reply that stands for the whole pattern.
const char* patternOf(const ZnMegacoCommand* command)
{
    return znMegacoTerminationIdGetId(znMegacoCommandGetTerminationId(command));
}

bool isOptional(const ZnMegacoCommand* command)
{
    return znMegacoCommandIsOptional(command) != 0;
}

// Visitor for the ForEach walks. It appends the termination that owns term and always returns 0,
// because znMegacoContextForEachTerm stops early on 1.
int collect(ZnMdmTerm* term, void* snapshot)
{
    static_cast<Snapshot*>(snapshot)->push_back(znMegacoTermFromMdm(term));
    return 0;
}

// The terminations of context whose name matches the command's pattern, in
// graph order (in a null context only those in the null context), then with
// "W-" in the null context those of the ephemeral holder. A wildcard never
// addresses ROOT, which answers only to its own name.
Snapshot matching(ZnMegacoContext* context, const ZnMegacoCommand* command)
{
    ZnMegacoTerm* root = znMegacoTermMgrGetRoot(context->manager);
    Snapshot all;
    znMegacoContextForEachTerm(context, collect, &all);
    if (context->id == 0 && znMegacoCommandIsWildcardResponse(command) != 0) {
        znMegacoContextForEachTerm(znMegacoTermMgrGetEphemeralHolder(context->manager), collect, &all);
    }
    Snapshot matched;
    for (ZnMegacoTerm* term : all) {
        // Applies the same rule as znMegacoContextGetTerm: in a null context, a termination whose
        // in-null-context flag is 0 counts as absent.
        if (term == root || (context->id == 0 && term->inNullContext == 0)) {
            continue;
        }
        if (znMegacoTermNameMatches(term, patternOf(command))) {
            matched.push_back(term);
        }
    }
    return matched;
}

// The end of a walk that matched nothing: no reply at all in an all-contexts
// run that has not answered yet, else 431 for the pattern.
int noMatch(ZnMegacoContext* context, const ZnMegacoCommand* command, ZnMegacoActionReplySlot* slot,
            ZnMegacoTransactionReply* transactionReply, uint32_t allContexts)
{
    // Returning 1 lets the caller carry on as if the command had succeeded, and nothing is added
    // to the transaction reply.
    if (allContexts != 0 && slot->index < 0) {
        return 1;
    }
    ZnMegacoActionReply* actionReply = znMegacoContextAddActionReply(context, slot, transactionReply);
    ZnMegacoCommandReply* reply = znMegacoContextAddCommandReply(context, patternOf(command), command, actionReply);
    znMegacoContextSetError(context, reply, ZN_MEGACO_ERR_NO_MATCH, ZN_MEGACO_TEXT_NO_MATCH);
    // Returns 0 after the error is set, so callers treat this like any other failed command.
    return 0;
}

// Adds a fresh command reply, named by this termination's id, under the action reply that the slot
// yields. It then runs the command into that reply and returns the command's result, which is 0 on
// failure.
int runOn(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
          ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply)
{
    ZnMegacoActionReply* actionReply = znMegacoContextAddActionReply(context, slot, transactionReply);
    ZnMegacoCommandReply* reply =
        znMegacoContextAddCommandReply(context, znMegacoTermGetIdText(&term->mdmTerm), command, actionReply);
    return znMegacoContextRunCommand(context, term, command, reply);
}

// "W-" asks for one reply, not for less work: the command runs on the
// termination as it would without it, into a reply of its own that only
// hands its error on to the shared one.
void runQuietly(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                ZnMegacoCommandReply* shared)
{
    // own exists only for this call and is built from the command with the context's allocator.
    // Its error reaches the shared reply only when the run returns 0.
    ZnMegacoCommandReply own;
    znMegacoCommandReplyConstructFromCommandA(&own, command, context->allocator);
    if (znMegacoContextRunCommand(context, term, command, &own) == 0) {
        znMegacoCommandReplySetError(shared, znMegacoCommandReplyGetError(&own));
    }
    znMegacoCommandReplyDestruct(&own);
}

} // namespace

int znMegacoContextProcessWildcardAddMove(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                          ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply,
                                          uint32_t allContexts)
{
    ZnMegacoTermMgr* manager = context->manager;
    const bool add = znMegacoCommandGetType(command) == ZN_MEGACOCOMMANDTYPE_ADD;
    Snapshot visited;
    {
        // Add draws candidates only from the null context, and Move draws them from every context
        // the manager holds. The lock's scope closes before the loop, so no command runs while the
        // manager's mutex is held.
        ZnMutexLock lock(&manager->mutex);
        if (add) {
            znMegacoContextForEachTerm(znMegacoTermMgrGetNullContext(manager), collect, &visited);
        } else {
            znMegacoTermMgrForEachContextTerm(manager, collect, &visited);
        }
    }
    uint32_t counted = 0;
    int result = 1;
    for (ZnMegacoTerm* term : visited) {
        if (term == znMegacoTermMgrGetRoot(manager)) {
            continue; // no wildcard addresses ROOT
        }
        // Skips the following: for Add, a termination no longer flagged as in the null context;
        // for Move, one already in the target context; any whose name fails the pattern; and, when
        // the target is itself a null context, any not flagged as in it.
        if ((add && term->inNullContext == 0) || (!add && term->context == context) ||
            !znMegacoTermNameMatches(term, patternOf(command)) || (context->id == 0 && term->inNullContext == 0)) {
            continue;
        }
        // Counts every run that was attempted, so a match whose command fails still prevents the
        // 431 reply. For example, a single match that fails gives counted 1 and returns runOn's 0.
        ++counted;
        result = runOn(context, term, command, slot, transactionReply);
        // With an optional command the walk goes on, and the result is the last run's. For
        // example, a failure followed by a success returns 1.
        if (result == 0 && !isOptional(command)) {
            break;
        }
    }
    if (counted == 0) {
        return noMatch(context, command, slot, transactionReply, allContexts);
    }
    return result;
}

int znMegacoContextProcessWildcard(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                   ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply,
                                   uint32_t allContexts)
{
    const Snapshot matched = matching(context, command);
    if (matched.empty()) {
        return noMatch(context, command, slot, transactionReply, allContexts);
    }
    ZnMegacoActionReply* actionReply = znMegacoContextAddActionReply(context, slot, transactionReply);
    // The first match's reply is made here instead of in runOn, because for an ids-only audit it
    // becomes the one reply that lists every match.
    ZnMegacoCommandReply* first =
        znMegacoContextAddCommandReply(context, znMegacoTermGetIdText(&matched[0]->mdmTerm), command, actionReply);
    if (znMegacoCommandReplyIsTermList(first)) {
        // An audit of nothing but the ids: one reply lists them all.
        for (ZnMegacoTerm* term : matched) {
            ZnMegacoTerminationId id;
            // A temporary id for each termination, built from its text, added to the reply and
            // then destroyed.
            znMegacoTerminationIdConstructA(&id, znMegacoTermGetIdText(&term->mdmTerm), context->allocator);
            znMegacoCommandReplyAddTermination(first, &id);
            znMegacoTerminationIdDestruct(&id);
        }
        // Listing the ids counts as success, and the command itself is not run on any termination.
        return 1;
    }
    // The first match runs into the reply already made. Each later match gets its own through
    // runOn. With three matches and a non-optional command whose second run fails, the loop stops
    // before the third and returns 0.
    int result = znMegacoContextRunCommand(context, matched[0], command, first);
    for (size_t i = 1; i < matched.size() && (result != 0 || isOptional(command)); ++i) {
        result = runOn(context, matched[i], command, slot, transactionReply);
    }
    return result;
}

int znMegacoContextProcessWildcardResponse(ZnMegacoContext* context, const ZnMegacoCommand* command,
                                           ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply,
                                           uint32_t allContexts)
{
    const Snapshot matched = matching(context, command);
    if (matched.empty()) {
        return noMatch(context, command, slot, transactionReply, allContexts);
    }
    ZnMegacoActionReply* actionReply = znMegacoContextAddActionReply(context, slot, transactionReply);
    ZnMegacoCommandReply* reply = znMegacoContextAddCommandReply(context, patternOf(command), command, actionReply);
    // Modify carries its audit descriptor through its own accessor, while the other command types
    // keep it in the payload.
    const ZnMegacoAuditDescriptor* audit = znMegacoCommandGetType(command) == ZN_MEGACOCOMMANDTYPE_MODIFY
                                               ? znMegacoModifyCommandGetAudit(command)
                                               : &command->payload.audit;
    // One list, living for the whole walk, is passed to every AuditCapClass call.
    _ZnListZnVoidPtr seenClasses;
    _ZnListZnVoidPtrConstruct(&seenClasses, context->allocator);
    for (ZnMegacoTerm* term : matched) {
        switch (znMegacoCommandGetType(command)) {
        case ZN_MEGACOCOMMANDTYPE_AUDITVAL:
            // The termination is locked only around the two audit calls. The default branch calls
            // runQuietly without taking the termination's lock here.
            znMegacoTermLock(term);
            znMegacoTermAuditPackages(term, audit, reply);
            znMegacoTermUnlock(term);
            break;
        case ZN_MEGACOCOMMANDTYPE_AUDITCAP:
            znMegacoTermLock(term);
            znMegacoTermAuditCapClass(term, audit, reply, &seenClasses);
            znMegacoTermUnlock(term);
            break;
        default:
            runQuietly(context, term, command, reply);
            break;
        }
        // The state of the shared reply decides whether to stop. Once any termination leaves it
        // not OK, a non-optional command ends the walk, and that same state is the walk's result.
        if (!znMegacoTermReplyIsOk(reply) && !isOptional(command)) {
            break;
        }
    }
    _ZnListZnVoidPtrDestruct(&seenClasses);
    return znMegacoTermReplyIsOk(reply);
}

// Audits capabilities across the media device manager into a single reply named "*". Nothing is
// matched or walked here, and seenPackages lives only for the call.
int znMegacoContextAuditCapAll(ZnMegacoContext* context, const ZnMegacoCommand* command,
                               ZnMegacoActionReplySlot* slot, ZnMegacoTransactionReply* transactionReply)
{
    ZnMegacoActionReply* actionReply = znMegacoContextAddActionReply(context, slot, transactionReply);
    ZnMegacoCommandReply* reply = znMegacoContextAddCommandReply(context, "*", command, actionReply);
    _ZnVectorZnString seenPackages;
    _ZnVectorZnStringConstruct(&seenPackages, context->allocator);
    znMegacoMdmAuditCapAll(context->manager->mdmTermMgr, znMegacoAuditCapCommandGetAudit(command), reply,
                           &seenPackages, context->allocator);
    _ZnVectorZnStringDestruct(&seenPackages);
    return znMegacoTermReplyIsOk(reply);
}
