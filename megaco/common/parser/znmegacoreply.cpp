/*
 * Builds, copies, destroys and gives access to the reply side of the Megaco model: transaction
 * replies hold action replies, which hold command replies. A command reply is a tagged union.
 * isTermList chooses between a list of terminations, allowed only for AuditValue and
 * AuditCapabilities, and a single termination id. In the single form, the type then chooses the
 * payload: a ServiceChange descriptor, nothing for Notify, or the set of returned descriptors for
 * every other type. Construction, copying and destruction all follow this same two-level choice,
 * and the accessors assert the form they need. Each constructor without the A suffix uses
 * znDefaultAlloc.
 */
#include "megaco/common/parser/znmegacoreply.h"

#include "core/znassert.h"
#include "megaco/common/parser/znmegacomodelalloc.h"
#include "megaco/common/parser/znmegacomodelset.h"

namespace
{

bool isTermAudit(ZnMegacoCommandType type, uint32_t isTermList)
{
    // True for the single form of any type other than Notify and ServiceChange, which is exactly
    // when payload.returned is constructed.
    return isTermList == 0 && type != ZN_MEGACOCOMMANDTYPE_NOTIFY && type != ZN_MEGACOCOMMANDTYPE_SVCCHANGE;
}

void constructReturned(ZnMegacoReturnedDescriptors* r, ZnAlloc* alloc)
{
    // Builds every returned descriptor empty: mux starts as H221, the events descriptors start
    // with 0, and the audit descriptor is constructed with 0.
    znMegacoMediaDescriptorConstructA(&r->media, alloc);
    znMegacoModemDescriptorConstructA(&r->modem, alloc);
    znMegacoMuxDescriptorConstructA(&r->mux, ZN_MEGACOMUXTYPE_H221, alloc);
    znMegacoEventsDescriptorConstructA(&r->events, 0, alloc);
    znMegacoSignalsDescriptorConstructA(&r->signals, alloc);
    znMegacoDigitMapDescriptorConstructA(&r->digitMap, alloc);
    znMegacoObservedEventsDescriptorConstructA(&r->observedEvents, 0, alloc);
    znMegacoEventBufferDescriptorConstructA(&r->eventBuffer, alloc);
    znMegacoStatisticsDescriptorConstructA(&r->statistics, alloc);
    znMegacoPackagesDescriptorConstructA(&r->packages, alloc);
    znMegacoAuditDescriptorConstruct(&r->audit, 0);
}

void copyConstructReturned(ZnMegacoReturnedDescriptors* r, const ZnMegacoReturnedDescriptors* s, ZnAlloc* alloc)
{
    // Copy-constructs each descriptor into unbuilt storage with alloc. audit is a plain value, so
    // it is assigned.
    znMegacoMediaDescriptorConstructCopy(&r->media, &s->media, alloc);
    znMegacoModemDescriptorConstructCopy(&r->modem, &s->modem, alloc);
    znMegacoMuxDescriptorConstructCopy(&r->mux, &s->mux, alloc);
    znMegacoEventsDescriptorConstructCopy(&r->events, &s->events, alloc);
    znMegacoSignalsDescriptorConstructCopy(&r->signals, &s->signals, alloc);
    znMegacoDigitMapDescriptorConstructCopy(&r->digitMap, &s->digitMap, alloc);
    znMegacoObservedEventsDescriptorConstructCopy(&r->observedEvents, &s->observedEvents, alloc);
    znMegacoEventBufferDescriptorConstructCopy(&r->eventBuffer, &s->eventBuffer, alloc);
    znMegacoStatisticsDescriptorConstructCopy(&r->statistics, &s->statistics, alloc);
    znMegacoPackagesDescriptorConstructCopy(&r->packages, &s->packages, alloc);
    r->audit = s->audit;
}

void assignReturned(ZnMegacoReturnedDescriptors* r, const ZnMegacoReturnedDescriptors* s)
{
    // For a destination that is already constructed. Unlike copyConstructReturned, no allocator is
    // passed here.
    znMegacoMediaDescriptorCopy(&r->media, &s->media);
    znMegacoModemDescriptorCopy(&r->modem, &s->modem);
    znMegacoMuxDescriptorCopy(&r->mux, &s->mux);
    znMegacoEventsDescriptorCopy(&r->events, &s->events);
    znMegacoSignalsDescriptorCopy(&r->signals, &s->signals);
    znMegacoDigitMapDescriptorCopy(&r->digitMap, &s->digitMap);
    znMegacoObservedEventsDescriptorCopy(&r->observedEvents, &s->observedEvents);
    znMegacoEventBufferDescriptorCopy(&r->eventBuffer, &s->eventBuffer);
    znMegacoStatisticsDescriptorCopy(&r->statistics, &s->statistics);
    znMegacoPackagesDescriptorCopy(&r->packages, &s->packages);
    r->audit = s->audit;
}

void destructReturned(ZnMegacoReturnedDescriptors* r)
{
    // audit needs no destruction, because it is a plain value built without an allocator.
    znMegacoMediaDescriptorDestruct(&r->media);
    znMegacoModemDescriptorDestruct(&r->modem);
    znMegacoMuxDescriptorDestruct(&r->mux);
    znMegacoEventsDescriptorDestruct(&r->events);
    znMegacoSignalsDescriptorDestruct(&r->signals);
    znMegacoDigitMapDescriptorDestruct(&r->digitMap);
    znMegacoObservedEventsDescriptorDestruct(&r->observedEvents);
    znMegacoEventBufferDescriptorDestruct(&r->eventBuffer);
    znMegacoStatisticsDescriptorDestruct(&r->statistics);
    znMegacoPackagesDescriptorDestruct(&r->packages);
}

// The command's audit descriptor; Notify and ServiceChange have none.
const ZnMegacoAuditDescriptor* auditOf(const ZnMegacoCommand* c)
{
    // Add, Modify and Move keep the audit inside the amm payload. Subtract and the two audit
    // commands use the audit descriptor as the whole payload.
    switch (c->type) {
    case ZN_MEGACOCOMMANDTYPE_ADD:
    case ZN_MEGACOCOMMANDTYPE_MODIFY:
    case ZN_MEGACOCOMMANDTYPE_MOVE:
        return &c->payload.amm.audit;
    case ZN_MEGACOCOMMANDTYPE_SUBTRACT:
    case ZN_MEGACOCOMMANDTYPE_AUDITVAL:
    case ZN_MEGACOCOMMANDTYPE_AUDITCAP:
        return &c->payload.audit;
    default:
        return nullptr;
    }
}

} // namespace

ZnMegacoCommandReply* znMegacoCommandReplyConstruct(ZnMegacoCommandReply* r, ZnMegacoCommandType type,
                                                    const ZnMegacoTerminationId* t)
{
    // Same as znMegacoCommandReplyConstructA, using the default allocator.
    return znMegacoCommandReplyConstructA(r, type, t, &znDefaultAlloc);
}

ZnMegacoCommandReply* znMegacoCommandReplyConstructA(ZnMegacoCommandReply* r, ZnMegacoCommandType type,
                                                     const ZnMegacoTerminationId* t, ZnAlloc* alloc)
{
    // Builds the single form. It copies t, then constructs the payload the type calls for; for
    // Notify the payload union is left unbuilt.
    r->type = type;
    r->isTermList = 0;
    znMegacoErrorDescriptorConstructA(&r->error, alloc);
    znMegacoTerminationIdConstructCopy(&r->target.terminationId, t, alloc);
    if (type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        znMegacoServiceChangeDescriptorConstructA(&r->payload.serviceChange, alloc);
    } else if (type != ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        constructReturned(&r->payload.returned, alloc);
    }
    return r;
}

ZnMegacoCommandReply* znMegacoCommandReplyConstructTermList(ZnMegacoCommandReply* r, ZnMegacoCommandType type)
{
    return znMegacoCommandReplyConstructTermListA(r, type, &znDefaultAlloc);
}

ZnMegacoCommandReply* znMegacoCommandReplyConstructTermListA(ZnMegacoCommandReply* r, ZnMegacoCommandType type,
                                                             ZnAlloc* alloc)
{
    // Only AuditValue and AuditCapabilities may take the list form. No payload is built, so
    // isTermAudit is false and the returned-descriptor accessors refuse this reply.
    ZN_ASSERT_TEXT(type == ZN_MEGACOCOMMANDTYPE_AUDITVAL || type == ZN_MEGACOCOMMANDTYPE_AUDITCAP,
                   "type == ZN_MEGACOCOMMANDTYPE_AUDITVAL || type == ZN_MEGACOCOMMANDTYPE_AUDITCAP",
                   "znMegacoCommandReplyConstructTermListA");
    r->type = type;
    r->isTermList = 1;
    znMegacoErrorDescriptorConstructA(&r->error, alloc);
    _ZnVectorZnMegacoTerminationIdConstruct(&r->target.terminationList, alloc);
    return r;
}

ZnMegacoCommandReply* znMegacoCommandReplyConstructFromCommand(ZnMegacoCommandReply* r, const ZnMegacoCommand* c)
{
    return znMegacoCommandReplyConstructFromCommandA(r, c, &znDefaultAlloc);
}

ZnMegacoCommandReply* znMegacoCommandReplyConstructFromCommandA(ZnMegacoCommandReply* r, const ZnMegacoCommand* c,
                                                                ZnAlloc* alloc)
{
    // An audit command with no audit descriptor, or with a mask of 0, gets the list form. Every
    // other command gets the single form with the command's termination id. For example,
    // AuditValue with mask 0 gives an empty termination list, while a nonzero mask gives a
    // single-termination reply that carries that audit.
    const ZnMegacoAuditDescriptor* audit = auditOf(c);
    const bool audits = c->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL || c->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP;
    if (audits && (audit == nullptr || audit->mask == 0)) {
        return znMegacoCommandReplyConstructTermListA(r, c->type, alloc);
    }
    znMegacoCommandReplyConstructA(r, c->type, &c->terminationId, alloc);
    if (audit != nullptr) {
        // audit is non-null only for types whose reply builds payload.returned, so this write
        // lands in a constructed set.
        r->payload.returned.audit = *audit;
    }
    return r;
}

ZnMegacoCommandReply* znMegacoCommandReplyConstructCopy(ZnMegacoCommandReply* r, const ZnMegacoCommandReply* src,
                                                        ZnAlloc* alloc)
{
    // Copies the source's form and type. A list is copy-constructed with alloc; otherwise the
    // termination id and whichever payload the type calls for are copied.
    r->type = src->type;
    r->isTermList = src->isTermList;
    znMegacoErrorDescriptorConstructCopy(&r->error, &src->error, alloc);
    if (src->isTermList != 0) {
        znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoTerminationIdImpl>(
            &r->target.terminationList, &src->target.terminationList, alloc, "znMegacoCommandReplyConstructCopy");
        return r;
    }
    znMegacoTerminationIdConstructCopy(&r->target.terminationId, &src->target.terminationId, alloc);
    if (src->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        znMegacoServiceChangeDescriptorConstructCopy(&r->payload.serviceChange, &src->payload.serviceChange, alloc);
    } else if (src->type != ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        copyConstructReturned(&r->payload.returned, &src->payload.returned, alloc);
    }
    return r;
}

void znMegacoCommandReplyDestruct(ZnMegacoCommandReply* r)
{
    // Follows the same branches as construction. Destroying a payload member that was never built
    // would run a destructor on raw memory.
    znMegacoErrorDescriptorDestruct(&r->error);
    if (r->isTermList != 0) {
        _ZnVectorZnMegacoTerminationIdDestruct(&r->target.terminationList);
        return;
    }
    znMegacoTerminationIdDestruct(&r->target.terminationId);
    if (r->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        znMegacoServiceChangeDescriptorDestruct(&r->payload.serviceChange);
    } else if (r->type != ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        destructReturned(&r->payload.returned);
    }
}

ZnMegacoCommandReply* znMegacoCommandReplyCopy(ZnMegacoCommandReply* d, const ZnMegacoCommandReply* s)
{
    // Only replies of the same form and type can be assigned, which the assert enforces, because
    // the branches below write into whatever is already built in d. Self-assignment returns at
    // once.
    ZN_ASSERT_TEXT(d->type == s->type && d->isTermList == s->isTermList,
                   "d->type == s->type && d->isTermList == s->isTermList", "znMegacoCommandReplyCopy");
    if (d == s) {
        return d;
    }
    znMegacoErrorDescriptorCopy(&d->error, &s->error);
    if (s->isTermList != 0) {
        znMegacoModelVectorCopy<_ZnVectorZnMegacoTerminationIdImpl>(
            &d->target.terminationList, &s->target.terminationList, "znMegacoCommandReplyCopy");
        return d;
    }
    znMegacoTerminationIdCopy(&d->target.terminationId, &s->target.terminationId);
    if (s->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        znMegacoServiceChangeDescriptorCopy(&d->payload.serviceChange, &s->payload.serviceChange);
    } else if (s->type != ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        assignReturned(&d->payload.returned, &s->payload.returned);
    }
    return d;
}

int znMegacoCommandReplyIsTermList(const ZnMegacoCommandReply* r)
{
    // Reduces any nonzero flag to 1.
    return r->isTermList != 0 ? 1 : 0;
}

int znMegacoCommandReplyIsTermAudit(const ZnMegacoCommandReply* r)
{
    return isTermAudit(r->type, r->isTermList) ? 1 : 0;
}

ZnMegacoCommandType znMegacoCommandReplyGetType(const ZnMegacoCommandReply* r)
{
    return r->type;
}

void znMegacoCommandReplySetError(ZnMegacoCommandReply* r, const ZnMegacoErrorDescriptor* error)
{
    znMegacoErrorDescriptorCopy(&r->error, error);
}

ZnMegacoErrorDescriptor* znMegacoCommandReplyGetError(const ZnMegacoCommandReply* r)
{
    // Like the other getters here, it returns a writable pointer from a const reply, and writes
    // through it change the reply itself.
    return const_cast<ZnMegacoErrorDescriptor*>(&r->error);
}

void znMegacoCommandReplySetTerminationId(ZnMegacoCommandReply* x, const ZnMegacoTerminationId* t)
{
    // Only for the single form; the assert stops the process on a list reply.
    ZN_ASSERT_TEXT(!x->isTermList, "!x->isTermList", "znMegacoCommandReplySetTerminationId");
    znMegacoTerminationIdCopy(&x->target.terminationId, t);
}

ZnMegacoTerminationId* znMegacoCommandReplyGetTerminationId(const ZnMegacoCommandReply* x)
{
    ZN_ASSERT_TEXT(!x->isTermList, "!x->isTermList", "znMegacoCommandReplyGetTerminationId");
    return const_cast<ZnMegacoTerminationId*>(&x->target.terminationId);
}

void znMegacoCommandReplyAddTermination(ZnMegacoCommandReply* x, const ZnMegacoTerminationId* t)
{
    // Only for the list form. t is added at the end of the list with znMegacoModelAppend.
    ZN_ASSERT_TEXT(x->isTermList, "x->isTermList", "znMegacoCommandReplyAddTermination");
    znMegacoModelAppend<_ZnVectorZnMegacoTerminationIdImpl>(&x->target.terminationList, t,
                                                            "znMegacoCommandReplyAddTermination");
}

void znMegacoCommandReplyClearTerminations(ZnMegacoCommandReply* x)
{
    // Empties the list but keeps the list form, so terminations can be added again.
    ZN_ASSERT_TEXT(x->isTermList, "x->isTermList", "znMegacoCommandReplyClearTerminations");
    _ZnVectorZnMegacoTerminationIdClear(&x->target.terminationList);
}

uint32_t znMegacoCommandReplyGetTerminationListSize(const ZnMegacoCommandReply* x)
{
    ZN_ASSERT_TEXT(x->isTermList, "x->isTermList", "znMegacoCommandReplyGetTerminationListSize");
    return x->target.terminationList.size;
}

ZnMegacoTerminationId* znMegacoCommandReplyGetTerminationListElem(const ZnMegacoCommandReply* x, uint32_t i)
{
    ZN_ASSERT_TEXT(x->isTermList, "x->isTermList", "znMegacoCommandReplyGetTerminationListElem");
    // i must be below the size from GetTerminationListSize; the element is reached by pointer
    // arithmetic alone.
    return x->target.terminationList.data + i;
}

void znMegacoCommandReplySetServiceChange(ZnMegacoCommandReply* x, const ZnMegacoServiceChangeDescriptor* sc)
{
    // Only ServiceChange replies hold this descriptor in their payload, so the assert refuses
    // every other type.
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE, "x->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE",
                   "znMegacoCommandReplySetServiceChange");
    znMegacoServiceChangeDescriptorCopy(&x->payload.serviceChange, sc);
}

ZnMegacoServiceChangeDescriptor* znMegacoCommandReplyGetServiceChange(const ZnMegacoCommandReply* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE, "x->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE",
                   "znMegacoCommandReplyGetServiceChange");
    return const_cast<ZnMegacoServiceChangeDescriptor*>(&x->payload.serviceChange);
}

void znMegacoCommandReplySetAuditDescriptor(ZnMegacoCommandReply* x, const ZnMegacoAuditDescriptor* audit)
{
    // Allowed only where isTermAudit holds, meaning payload.returned has been built. The audit is
    // a plain value and is assigned.
    ZN_ASSERT_TEXT(znMegacoCommandReplyIsTermAudit(x), "znMegacoCommandReplyIsTermAudit(x)",
                   "znMegacoCommandReplySetAuditDescriptor");
    x->payload.returned.audit = *audit;
}

ZnMegacoAuditDescriptor* znMegacoCommandReplyGetAuditDescriptor(const ZnMegacoCommandReply* x)
{
    ZN_ASSERT_TEXT(znMegacoCommandReplyIsTermAudit(x), "znMegacoCommandReplyIsTermAudit(x)",
                   "znMegacoCommandReplyGetAuditDescriptor");
    return const_cast<ZnMegacoAuditDescriptor*>(&x->payload.returned.audit);
}

// The returned descriptors of a termination audit reply: Set<Field> copies
// in, Get<Field> gives the held one; both stop the process on any other reply.
#define ZN_MEGACO_REPLY_RETURNED(Field, member)                                                                       \
    void znMegacoCommandReplySet##Field(ZnMegacoCommandReply* x, const ZnMegaco##Field##Descriptor* value)            \
    {                                                                                                                 \
        ZN_ASSERT_TEXT(znMegacoCommandReplyIsTermAudit(x), "znMegacoCommandReplyIsTermAudit(x)",                      \
                       "znMegacoCommandReplySet" #Field);                                                             \
        znMegacoModelSet(&x->payload.returned.member, value);                                                         \
    }                                                                                                                 \
                                                                                                                      \
    ZnMegaco##Field##Descriptor* znMegacoCommandReplyGet##Field(const ZnMegacoCommandReply* x)                        \
    {                                                                                                                 \
        ZN_ASSERT_TEXT(znMegacoCommandReplyIsTermAudit(x), "znMegacoCommandReplyIsTermAudit(x)",                      \
                       "znMegacoCommandReplyGet" #Field);                                                             \
        return const_cast<ZnMegaco##Field##Descriptor*>(&x->payload.returned.member);                                 \
    }

// Generates a Set and Get pair for each of the ten descriptors that constructReturned builds.
// audit has its own pair above. Set goes through znMegacoModelSet.
ZN_MEGACO_REPLY_RETURNED(Media, media)
ZN_MEGACO_REPLY_RETURNED(Modem, modem)
ZN_MEGACO_REPLY_RETURNED(Mux, mux)
ZN_MEGACO_REPLY_RETURNED(Events, events)
ZN_MEGACO_REPLY_RETURNED(Signals, signals)
ZN_MEGACO_REPLY_RETURNED(DigitMap, digitMap)
ZN_MEGACO_REPLY_RETURNED(ObservedEvents, observedEvents)
ZN_MEGACO_REPLY_RETURNED(EventBuffer, eventBuffer)
ZN_MEGACO_REPLY_RETURNED(Statistics, statistics)
ZN_MEGACO_REPLY_RETURNED(Packages, packages)

ZnMegacoActionReply* znMegacoActionReplyConstruct(ZnMegacoActionReply* r, const ZnMegacoContextId* contextId)
{
    // Same as znMegacoActionReplyConstructA, using the default allocator.
    return znMegacoActionReplyConstructA(r, contextId, &znDefaultAlloc);
}

ZnMegacoActionReply* znMegacoActionReplyConstructA(ZnMegacoActionReply* r, const ZnMegacoContextId* contextId,
                                                   ZnAlloc* alloc)
{
    // contextId is assigned. The context properties, the empty command-reply vector and the error
    // descriptor are all built with alloc.
    r->contextId = *contextId;
    znMegacoContextPropertiesConstructA(&r->contextProperties, alloc);
    _ZnVectorZnMegacoCommandReplyConstruct(&r->commandReplies, alloc);
    znMegacoErrorDescriptorConstructA(&r->error, alloc);
    return r;
}

ZnMegacoActionReply* znMegacoActionReplyConstructFromAction(ZnMegacoActionReply* r, const ZnMegacoAction* a)
{
    // Takes only the action's context id. The action's commands are not turned into command
    // replies here.
    return znMegacoActionReplyConstructA(r, &a->contextId, &znDefaultAlloc);
}

ZnMegacoActionReply* znMegacoActionReplyConstructFromActionA(ZnMegacoActionReply* r, const ZnMegacoAction* a,
                                                             ZnAlloc* alloc)
{
    return znMegacoActionReplyConstructA(r, &a->contextId, alloc);
}

ZnMegacoActionReply* znMegacoActionReplyConstructCopy(ZnMegacoActionReply* r, const ZnMegacoActionReply* src,
                                                      ZnAlloc* alloc)
{
    r->contextId = src->contextId;
    znMegacoContextPropertiesConstructCopy(&r->contextProperties, &src->contextProperties, alloc);
    // The command-reply vector is copy-constructed with alloc, with this function's name passed
    // along to the helper.
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoCommandReplyImpl>(&r->commandReplies, &src->commandReplies, alloc,
                                                                        "znMegacoActionReplyConstructCopy");
    znMegacoErrorDescriptorConstructCopy(&r->error, &src->error, alloc);
    return r;
}

void znMegacoActionReplyDestruct(ZnMegacoActionReply* r)
{
    znMegacoContextPropertiesDestruct(&r->contextProperties);
    _ZnVectorZnMegacoCommandReplyDestruct(&r->commandReplies);
    znMegacoErrorDescriptorDestruct(&r->error);
}

ZnMegacoActionReply* znMegacoActionReplyCopy(ZnMegacoActionReply* r, const ZnMegacoActionReply* src)
{
    // Assigns into an action reply that is already constructed. The command-reply vector takes on
    // a copy of the source's list.
    r->contextId = src->contextId;
    znMegacoContextPropertiesCopy(&r->contextProperties, &src->contextProperties);
    znMegacoModelVectorCopy<_ZnVectorZnMegacoCommandReplyImpl>(&r->commandReplies, &src->commandReplies,
                                                               "znMegacoActionReplyCopy");
    znMegacoErrorDescriptorCopy(&r->error, &src->error);
    return r;
}

void znMegacoActionReplySetContextProperties(ZnMegacoActionReply* r, const ZnMegacoContextProperties* p)
{
    znMegacoContextPropertiesCopy(&r->contextProperties, p);
}

void znMegacoActionReplyAddCommandReply(ZnMegacoActionReply* r, const ZnMegacoCommandReply* c)
{
    // Adds c at the end, so command replies keep the order in which they are added.
    znMegacoModelAppend<_ZnVectorZnMegacoCommandReplyImpl>(&r->commandReplies, c, "znMegacoActionReplyAddCommandReply");
}

void znMegacoActionReplySetError(ZnMegacoActionReply* r, const ZnMegacoErrorDescriptor* error)
{
    znMegacoErrorDescriptorCopy(&r->error, error);
}

ZnMegacoContextId* znMegacoActionReplyGetContextId(const ZnMegacoActionReply* r)
{
    return const_cast<ZnMegacoContextId*>(&r->contextId);
}

ZnMegacoContextProperties* znMegacoActionReplyGetContextProperties(const ZnMegacoActionReply* r)
{
    return const_cast<ZnMegacoContextProperties*>(&r->contextProperties);
}

uint32_t znMegacoActionReplyGetCommandReplyListSize(const ZnMegacoActionReply* r)
{
    return r->commandReplies.size;
}

ZnMegacoCommandReply* znMegacoActionReplyGetCommandReplyListElem(const ZnMegacoActionReply* r, uint32_t i)
{
    // i must be below the size from GetCommandReplyListSize; data + i is not checked.
    return r->commandReplies.data + i;
}

ZnMegacoErrorDescriptor* znMegacoActionReplyGetError(const ZnMegacoActionReply* r)
{
    return const_cast<ZnMegacoErrorDescriptor*>(&r->error);
}

ZnMegacoTransactionReply* znMegacoTransactionReplyConstruct(ZnMegacoTransactionReply* r, ZnMegacoTransactionId id)
{
    return znMegacoTransactionReplyConstructA(r, id, &znDefaultAlloc);
}

ZnMegacoTransactionReply* znMegacoTransactionReplyConstructA(ZnMegacoTransactionReply* r, ZnMegacoTransactionId id,
                                                             ZnAlloc* alloc)
{
    // Starts with no action replies, a newly constructed error descriptor, and immAckRequired 0.
    r->id = id;
    _ZnVectorZnMegacoActionReplyConstruct(&r->actionReplies, alloc);
    znMegacoErrorDescriptorConstructA(&r->error, alloc);
    r->immAckRequired = 0;
    return r;
}

ZnMegacoTransactionReply* znMegacoTransactionReplyConstructFromTransaction(ZnMegacoTransactionReply* r,
                                                                           const ZnMegacoTransaction* t)
{
    // Takes only the transaction's id. The transaction's actions are not turned into action
    // replies here.
    return znMegacoTransactionReplyConstructA(r, t->id, &znDefaultAlloc);
}

ZnMegacoTransactionReply* znMegacoTransactionReplyConstructFromTransactionA(ZnMegacoTransactionReply* r,
                                                                            const ZnMegacoTransaction* t,
                                                                            ZnAlloc* alloc)
{
    return znMegacoTransactionReplyConstructA(r, t->id, alloc);
}

ZnMegacoTransactionReply* znMegacoTransactionReplyConstructCopy(ZnMegacoTransactionReply* r,
                                                                const ZnMegacoTransactionReply* src, ZnAlloc* alloc)
{
    // The id and the immAckRequired flag are assigned. The action-reply vector and the error
    // descriptor are copy-constructed with alloc.
    r->id = src->id;
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoActionReplyImpl>(&r->actionReplies, &src->actionReplies, alloc,
                                                                       "znMegacoTransactionReplyConstructCopy");
    znMegacoErrorDescriptorConstructCopy(&r->error, &src->error, alloc);
    r->immAckRequired = src->immAckRequired;
    return r;
}

void znMegacoTransactionReplyDestruct(ZnMegacoTransactionReply* r)
{
    // Destroys the action replies through the vector's destructor, then the error descriptor. id
    // and immAckRequired need no cleanup.
    _ZnVectorZnMegacoActionReplyDestruct(&r->actionReplies);
    znMegacoErrorDescriptorDestruct(&r->error);
}

ZnMegacoTransactionReply* znMegacoTransactionReplyCopy(ZnMegacoTransactionReply* r, const ZnMegacoTransactionReply* src)
{
    r->id = src->id;
    znMegacoModelVectorCopy<_ZnVectorZnMegacoActionReplyImpl>(&r->actionReplies, &src->actionReplies,
                                                              "znMegacoTransactionReplyCopy");
    znMegacoErrorDescriptorCopy(&r->error, &src->error);
    r->immAckRequired = src->immAckRequired;
    return r;
}

void znMegacoTransactionReplyAddActionReply(ZnMegacoTransactionReply* r, const ZnMegacoActionReply* a)
{
    znMegacoModelAppend<_ZnVectorZnMegacoActionReplyImpl>(&r->actionReplies, a,
                                                          "znMegacoTransactionReplyAddActionReply");
}

void znMegacoTransactionReplySetError(ZnMegacoTransactionReply* r, const ZnMegacoErrorDescriptor* error)
{
    znMegacoErrorDescriptorCopy(&r->error, error);
}

void znMegacoTransactionReplySetImmAckRequired(ZnMegacoTransactionReply* r, uint32_t required)
{
    // Stored as given, so a value such as 5 reads back as 5 from IsImmAckRequired, unlike
    // IsTermList, which reduces its flag to 1.
    r->immAckRequired = required;
}

ZnMegacoTransactionId znMegacoTransactionReplyGetId(const ZnMegacoTransactionReply* r)
{
    return r->id;
}

uint32_t znMegacoTransactionReplyGetActionReplyListSize(const ZnMegacoTransactionReply* r)
{
    return r->actionReplies.size;
}

ZnMegacoActionReply* znMegacoTransactionReplyGetActionReplyListElem(const ZnMegacoTransactionReply* r, uint32_t i)
{
    // i must be below the size from GetActionReplyListSize; the element is reached by pointer
    // arithmetic alone.
    return r->actionReplies.data + i;
}

ZnMegacoErrorDescriptor* znMegacoTransactionReplyGetError(const ZnMegacoTransactionReply* r)
{
    return const_cast<ZnMegacoErrorDescriptor*>(&r->error);
}

uint32_t znMegacoTransactionReplyIsImmAckRequired(const ZnMegacoTransactionReply* r)
{
    return r->immAckRequired;
}
