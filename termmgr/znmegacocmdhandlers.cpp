#include "termmgr/znmegacocmdhandlers.h"

#include <optional>

#include "unitstate/tavgw_line.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacodigitmapstore.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacosignal.h"
#include "termmgr/znmegacosignalsave.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

// The handler of each command type, for one termination and one reply.

namespace {

constexpr int32_t insufficientResources = 510;
constexpr const char* insufficientResourcesText = "Insufficient resources";

bool ok(const ZnMegacoCommandReply* reply)
{
    return znMegacoTermReplyIsOk(reply) != 0;
}

void setError(ZnMegacoContext* context, ZnMegacoCommandReply* reply, int32_t code, const char* text)
{
    znMegacoContextSetError(context, reply, code, text);
}

// Every descriptor of a command is checked before the first of them changes
// anything, the termination, its class or a device: a command refused for
// an unknown event, signal or digit map, or a stream it lacks, leaves the
// termination and its call as they were. What the Events check found is
// kept for their installation.
int checkDescriptors(ZnMegacoTerm* term, const ZnMegacoAmmPayload* amm, ZnMegacoEventsChecked* events,
                     ZnMegacoCommandReply* reply)
{
    return znMegacoTermCheckMedia(term, &amm->media, reply) &&
           znMegacoTermCheckEvents(term, &amm->events, &amm->digitMap, events, reply) &&
           znMegacoTermCheckSignals(term, &amm->signals, reply);
}

// The descriptors of a checked command after the termination has joined
// the context; the topology step only for Add and Move. The Media and the
// topology go first, as their device steps may still be refused (each
// undoing its own part), then the Signals, whose stops and starts the
// device may still refuse too; what is only stored follows once they all
// hold, so a refused step leaves the events, the event buffer and the digit
// maps untouched and reports nothing under a request the controller was
// told failed. On a termination that stays when refused (all but an Add,
// which leaves the context), a refused Signals or topology step puts back
// the termination as the command found it: the signals it played, those
// going out of service stopped too, and, for a command that gave Media,
// those Media with all its TerminationState acts on. A Move to another
// context goes back to its source with the Media it had there.
void applyDescriptors(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoAmmPayload* amm,
                      const ZnMegacoEventsChecked& events, ZnMegacoCommandReply* reply, bool withTopology)
{
    std::optional<ZnMegacoSignalsPlaying> playing;
    std::optional<ZnMegacoTermMediaSave> saved;
    if (znMegacoCommandReplyGetType(reply) != ZN_MEGACOCOMMANDTYPE_ADD) {
        playing.emplace(term);
        if (znMegacoMediaDescriptorIsSet(&amm->media)) {
            saved.emplace(term);
        }
    }
    const auto putBack = [&] {
        if (playing) {
            playing->putBack();
        }
        if (saved) {
            saved->putBack(reply);
        }
    };
    znMegacoTermProcessMedia(term, &amm->media, reply);
    if (withTopology && ok(reply) &&
        znMegacoTopologyProcess(&context->graph, term, context->firstChosen, context->topology, reply,
                                context->allocator) == 0) {
        putBack();
    }
    if (ok(reply) && !znMegacoTermProcessSignals(term, &amm->signals, reply)) {
        putBack();
    }
    if (!ok(reply)) {
        return;
    }
    znMegacoTermSetDigitMap(term, &amm->digitMap, reply);
    znMegacoTermSetEventBuffer(term, &amm->eventBuffer, reply);
    znMegacoTermInstallEvents(term, &amm->events, events, reply);
}

// Joins term to context as its newest vertex, with an edge to every earlier
// one; 0 with 510 set when memory ran out.
int join(ZnMegacoContext* context, ZnMegacoTerm* term, ZnMegacoCommandReply* reply)
{
    if (znMegacoTopologyAddTerm(&context->graph, term, context->allocator) == 0) {
        setError(context, reply, insufficientResources, insufficientResourcesText);
        return 0;
    }
    znMegacoTermEnterContext(term, context);
    return 1;
}

// A termination subtracted or refused goes back: an ephemeral one is deleted
// (unlocked first: its lock goes with it), a physical one returns to the null
// context. 1 when the termination still exists.
int sendBack(ZnMegacoContext* context, ZnMegacoTerm* term)
{
    if (term->type == ZN_MEGACO_TERM_EPHEMERAL) {
        znMegacoTermUnlock(term);
        znMegacoTermDeleteEphemeral(context, term);
        return 0;
    }
    if (term->type == ZN_MEGACO_TERM_PHYSICAL) {
        znMegacoTermMgrReturnToNull(context->manager, term);
    }
    return 1;
}

void completeTermList(ZnMegacoTerm* term, ZnMegacoCommandReply* reply, ZnAlloc* alloc)
{
    if (!znMegacoCommandReplyIsTermList(reply) || znMegacoCommandReplyGetTerminationListSize(reply) != 0) {
        return;
    }
    ZnMegacoTerminationId id;
    znMegacoTerminationIdConstructA(&id, znMegacoTermGetIdText(&term->mdmTerm), alloc);
    znMegacoCommandReplyAddTermination(reply, &id);
    znMegacoTerminationIdDestruct(&id);
}

} // namespace

int znMegacoContextCheckRoom(ZnMegacoContext* context, ZnMegacoCommandReply* reply)
{
    const uint32_t limit = znMdmTermMgrGetMaxTerminationsPerContext(context->manager->mdmTermMgr);
    if (znMegacoTopologyCount(&context->graph) >= limit) {
        setError(context, reply, ZN_MEGACO_ERR_NO_TERM, ZN_MEGACO_TEXT_NO_TERM);
        return 0;
    }
    return 1;
}

void processAddCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                       ZnMegacoCommandReply* reply)
{
    // The null context already holds every physical termination: adding one
    // there again would give it a second vertex.
    if (context->id == 0) {
        setError(context, reply, ZN_MEGACO_ERR_ADD_TO_NULL, ZN_MEGACO_TEXT_ADD_TO_NULL);
        return;
    }
    if (znMegacoContextCheckRoom(context, reply) == 0) {
        return;
    }
    const ZnMegacoAmmPayload* amm = &command->payload.amm;
    znMegacoTermLock(term);
    term->inNullContext = 0;
    ZnMegacoEventsChecked events;
    if (join(context, term, reply) != 0) {
        znMegacoTermAudit(term, &amm->audit, reply);
        if (checkDescriptors(term, amm, &events, reply) != 0) {
            applyDescriptors(context, term, amm, events, reply, true);
        }
    }
    if (!ok(reply)) {
        if (znMegacoTopologyContains(&context->graph, term)) {
            znMegacoTermLeaveContext(context, term, reply, 1, 0);
        }
        if (term == context->firstChosen) {
            context->firstChosen = nullptr;
        }
        if (term->type == ZN_MEGACO_TERM_EPHEMERAL) {
            sendBack(context, term);
            znMegacoCommandReplySetTerminationId(reply, &context->lastRequestedId);
            return;
        }
        sendBack(context, term);
    }
    znMegacoTermUnlock(term);
}

void processModifyCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                          ZnMegacoCommandReply* reply)
{
    const ZnMegacoAmmPayload* amm = &command->payload.amm;
    znMegacoTermLock(term);
    znMegacoTermAudit(term, &amm->audit, reply);
    ZnMegacoEventsChecked events;
    if (checkDescriptors(term, amm, &events, reply) != 0) {
        applyDescriptors(context, term, amm, events, reply, false);
    }
    znMegacoTermUnlock(term);
}

void processSubtractCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                            ZnMegacoCommandReply* reply)
{
    const ZnMegacoAuditDescriptor* audit = znMegacoSubtractCommandGetAudit(command);
    const uint32_t wantStatistics = znMegacoAuditLacksStatistics(audit) ? 0 : 1;
    // Locked like every other handler: the event thread may be inside the
    // termination while it leaves.
    znMegacoTermLock(term);
    znMegacoTermAudit(term, audit, reply);
    const bool ephemeral = term->type == ZN_MEGACO_TERM_EPHEMERAL;
    if (ephemeral || context->id != 0) {
        znMegacoTermLeaveContext(context, term, reply, 1, wantStatistics);
    } else {
        znMegacoTermLeaveContext(context, term, reply, 0, 0);
    }
    if (term->type != ZN_MEGACO_TERM_PHYSICAL) {
        if (sendBack(context, term) != 0) {
            znMegacoTermUnlock(term);
        }
        return;
    }
    if (context->id != 0) {
        znMegacoTermLeftCall(term, context);
    }
    // Back in the null context the line is heard between calls: every hook
    // change (the on-hook that ends the call, the next off-hook) is reported
    // under request id 0 until the controller asks for other events.
    sendBack(context, term);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstructA(&name, "al", "*", context->allocator);
    ZnMegacoRequestedEvent event;
    znMegacoRequestedEventConstructA(&event, &name, context->allocator);
    ZnMegacoEventsDescriptor events;
    znMegacoEventsDescriptorConstructA(&events, 0, context->allocator);
    znMegacoEventsDescriptorAddEvent(&events, &event);
    znMegacoTermSetEvents(term, &events, nullptr);
    znMegacoEventsDescriptorDestruct(&events);
    znMegacoRequestedEventDestruct(&event);
    znMegacoPackageItemDestruct(&name);
    znMegacoTermUnlock(term);
}

void processMoveCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                        ZnMegacoCommandReply* reply)
{
    if (context->id == 0) {
        setError(context, reply, ZN_MEGACO_ERR_MOVE_TO_NULL, ZN_MEGACO_TEXT_MOVE_TO_NULL);
        return;
    }
    const ZnMegacoAmmPayload* amm = &command->payload.amm;
    if (term->context == context) {
        // Already here: leaving and joining again would give it a second
        // vertex; the descriptors apply in place.
        znMegacoTermLock(term);
        znMegacoTermAudit(term, &amm->audit, reply);
        ZnMegacoEventsChecked events;
        if (checkDescriptors(term, amm, &events, reply) != 0) {
            applyDescriptors(context, term, amm, events, reply, true);
        }
        znMegacoTermUnlock(term);
        return;
    }
    if (znMegacoContextCheckRoom(context, reply) == 0) {
        return;
    }
    // Contexts before the termination: the source is locked first.
    ZnMegacoContext* source = term->context;
    const bool leavesCall = source->id != 0;
    pthread_mutex_lock(&source->mutex);
    znMegacoTermLock(term);
    znMegacoTermAudit(term, &amm->audit, reply);
    // Refused before it leaves its source: its call never moved.
    ZnMegacoEventsChecked events;
    if (checkDescriptors(term, amm, &events, reply) == 0) {
        znMegacoTermUnlock(term);
        pthread_mutex_unlock(&source->mutex);
        return;
    }
    // The order index belongs to the source graph's edges until the move holds.
    const uint32_t sourceIndex = term->orderIndex;
    znMegacoTermLeaveContext(source, term, reply, 0, 0);
    // What the line heard in its call waits while the descriptors this Move
    // brings apply: it meets none of them, and a Move that fails leaves it
    // all in the call.
    if (leavesCall) {
        znMegacoTermHoldCall(term, source);
    }
    if (join(context, term, reply) != 0) {
        applyDescriptors(context, term, amm, events, reply, true);
    }
    const bool moved = ok(reply);
    if (moved) {
        if (leavesCall) {
            znMegacoTermLeftCall(term, source);
        }
        znMegacoTopologyRemoveTerm(&source->graph, term, source->allocator);
    } else {
        if (znMegacoTopologyContains(&context->graph, term)) {
            znMegacoTermLeaveContext(context, term, reply, 1, 0);
        }
        term->orderIndex = sourceIndex;
        znMegacoTermEnterContext(term, source);
        // Joined again as before the Move, which took it out of its media;
        // refused, the controller hears it is not as it was, and why the
        // Move failed.
        ZnMdmError error;
        znMdmErrorConstruct(&error);
        if (znMegacoTopologyUpdateAllConnections(&source->graph, &error) == 0) {
            znMegacoTermErrorNotPutBack(znMegacoCommandReplyGetError(reply), context->allocator);
        }
        if (leavesCall) {
            znMegacoTermStayedInCall(term, source);
        }
    }
    znMegacoTermUnlock(term);
    pthread_mutex_unlock(&source->mutex);
    if (moved && source->id != 0 && znMegacoTopologyCount(&source->graph) == 0) {
        znMegacoTermMgrDeleteContext(context->manager, source);
    }
}

void processAuditValueCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                              ZnMegacoCommandReply* reply)
{
    znMegacoTermLock(term);
    znMegacoTermAudit(term, znMegacoAuditValCommandGetAudit(command), reply);
    znMegacoTermUnlock(term);
    completeTermList(term, reply, context->allocator);
}

void processAuditCapCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                            ZnMegacoCommandReply* reply)
{
    znMegacoTermLock(term);
    znMegacoTermAuditCap(term, znMegacoAuditCapCommandGetAudit(command), reply);
    znMegacoTermUnlock(term);
    completeTermList(term, reply, context->allocator);
}

void processServiceChangeCommand(ZnMegacoContext* context, ZnMegacoTerm* term, const ZnMegacoCommand* command,
                                 ZnMegacoCommandReply* reply)
{
    if (znMegacoTermNameEquals(term, "root")) {
        znMegacoTermMgrOnMgcServiceChange(context->manager, command, reply);
        return;
    }
    if (znMegacoTermMgrGetRegisterState(context->manager) == ZN_MEGACO_REG_OUT_OF_SERVICE) {
        setError(context, reply, ZN_MEGACO_ERR_UNAVAILABLE, ZN_MEGACO_TEXT_UNAVAILABLE);
        return;
    }
    znMegacoTermLock(term);
    switch (znMegacoServiceChangeDescriptorGetMethod(znMegacoServiceChangeCommandGetServiceChange(command))) {
    case ZN_MEGACOSERVICECHANGEMETHOD_FORCED:
    case ZN_MEGACOSERVICECHANGEMETHOD_GRACEFUL:
        znMegacoTermSetOutOfService(term, reply);
        znMegacoTermSetLineServiceState(term, TAVGW_SERVICE_FORCED_OUT);
        break;
    case ZN_MEGACOSERVICECHANGEMETHOD_RESTART:
        znMegacoTermSetInService(term);
        znMegacoTermSetLineServiceState(term, TAVGW_SERVICE_IN);
        break;
    default:
        setError(context, reply, ZN_MEGACO_ERR_SVC_METHOD, ZN_MEGACO_TEXT_SVC_METHOD);
        break;
    }
    znMegacoTermUnlock(term);
}
