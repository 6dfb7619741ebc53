/*
 * Builds and manages Megaco commands whose type field selects which payload member is live: amm
 * for Add, Modify and Move; audit for Subtract, AuditVal and AuditCap; notify; or serviceChange
 * for any other type. Construct-copy, assignment and destruct all branch on that type. Macros then
 * generate per-type wrappers that check the command's type before delegating, and getters and
 * setters that go through znMegacoModelSet. Constructors without the A suffix use znDefaultAlloc.
 * Destruct picks which members to release by the current type, so the type must still match the
 * payload that was constructed.
 */
#include "megaco/common/parser/znmegacoobjects.h"

#include "core/znassert.h"
#include "megaco/common/parser/znmegacomodelset.h"

namespace
{

// Add, Modify and Move share the eight-descriptor amm payload.
bool isAmm(ZnMegacoCommandType type)
{
    return type == ZN_MEGACOCOMMANDTYPE_ADD || type == ZN_MEGACOCOMMANDTYPE_MODIFY || type == ZN_MEGACOCOMMANDTYPE_MOVE;
}

// These types carry only an audit descriptor, which is assigned by value and never destructed.
bool isAuditOnly(ZnMegacoCommandType type)
{
    return type == ZN_MEGACOCOMMANDTYPE_SUBTRACT || type == ZN_MEGACOCOMMANDTYPE_AUDITVAL ||
           type == ZN_MEGACOCOMMANDTYPE_AUDITCAP;
}

// Builds the part every command shares. The termination id is copied with alloc, and both flags
// start at 0.
ZnMegacoCommand* constructHead(ZnMegacoCommand* c, ZnMegacoCommandType type, const ZnMegacoTerminationId* t,
                               ZnAlloc* alloc)
{
    c->type = type;
    znMegacoTerminationIdConstructCopy(&c->terminationId, t, alloc);
    c->optional = 0;
    c->wildcardResponse = 0;
    return c;
}

// Constructs all eight amm descriptors with alloc. The audit descriptor starts with mask 0, and
// the mux descriptor starts as ZN_MEGACOMUXTYPE_H221.
ZnMegacoCommand* constructAmm(ZnMegacoCommand* c, ZnMegacoCommandType type, const ZnMegacoTerminationId* t,
                              ZnAlloc* alloc)
{
    constructHead(c, type, t, alloc);
    ZnMegacoAmmPayload* amm = &c->payload.amm;
    znMegacoAuditDescriptorConstruct(&amm->audit, 0);
    znMegacoMediaDescriptorConstructA(&amm->media, alloc);
    znMegacoModemDescriptorConstructA(&amm->modem, alloc);
    znMegacoMuxDescriptorConstructA(&amm->mux, ZN_MEGACOMUXTYPE_H221, alloc);
    znMegacoEventsDescriptorConstructA(&amm->events, 0, alloc);
    znMegacoSignalsDescriptorConstructA(&amm->signals, alloc);
    znMegacoDigitMapDescriptorConstructA(&amm->digitMap, alloc);
    znMegacoEventBufferDescriptorConstructA(&amm->eventBuffer, alloc);
    return c;
}

// The audit-only payload is just the mask-initialised audit descriptor.
ZnMegacoCommand* constructAudit(ZnMegacoCommand* c, ZnMegacoCommandType type, const ZnMegacoTerminationId* t,
                                uint32_t mask, ZnAlloc* alloc)
{
    constructHead(c, type, t, alloc);
    znMegacoAuditDescriptorConstruct(&c->payload.audit, mask);
    return c;
}

// Assignment between two commands of the same type: head, then the payload
// field by field.
ZnMegacoCommand* assignCommand(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    // A self-assignment returns at once, so no descriptor copies onto itself.
    if (d == s) {
        return d;
    }
    // The head is copied first, including type. The payload branch then assumes d already holds
    // the same kind of payload as s; the Copy wrappers check this by asserting both types are
    // equal.
    znMegacoCommandCopyBase(d, s);
    if (isAmm(s->type)) {
        ZnMegacoAmmPayload* to = &d->payload.amm;
        const ZnMegacoAmmPayload* from = &s->payload.amm;
        // The audit descriptor is plain data and is assigned by value.
        to->audit = from->audit;
        znMegacoMediaDescriptorCopy(&to->media, &from->media);
        znMegacoModemDescriptorCopy(&to->modem, &from->modem);
        znMegacoMuxDescriptorCopy(&to->mux, &from->mux);
        znMegacoEventsDescriptorCopy(&to->events, &from->events);
        znMegacoSignalsDescriptorCopy(&to->signals, &from->signals);
        znMegacoDigitMapDescriptorCopy(&to->digitMap, &from->digitMap);
        znMegacoEventBufferDescriptorCopy(&to->eventBuffer, &from->eventBuffer);
    } else if (isAuditOnly(s->type)) {
        d->payload.audit = s->payload.audit;
    } else if (s->type == ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        znMegacoObservedEventsDescriptorCopy(&d->payload.notify.observedEvents, &s->payload.notify.observedEvents);
        znMegacoErrorDescriptorCopy(&d->payload.notify.error, &s->payload.notify.error);
    } else {
        znMegacoServiceChangeDescriptorCopy(&d->payload.serviceChange, &s->payload.serviceChange);
    }
    return d;
}

} // namespace

ZnMegacoCommand* znMegacoSubtractCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t)
{
    // Subtract is built with a fixed audit mask of 64, which the SetAudit accessor can replace
    // later.
    return constructAudit(c, ZN_MEGACOCOMMANDTYPE_SUBTRACT, t, 64, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoSubtractCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc)
{
    return constructAudit(c, ZN_MEGACOCOMMANDTYPE_SUBTRACT, t, 64, alloc);
}

ZnMegacoCommand* znMegacoAuditValCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                  const ZnMegacoAuditDescriptor* audit)
{
    // Only the mask of the given audit descriptor is used; its other fields are not copied.
    return constructAudit(c, ZN_MEGACOCOMMANDTYPE_AUDITVAL, t, audit->mask, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoAuditValCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                   const ZnMegacoAuditDescriptor* audit, ZnAlloc* alloc)
{
    return constructAudit(c, ZN_MEGACOCOMMANDTYPE_AUDITVAL, t, audit->mask, alloc);
}

ZnMegacoCommand* znMegacoAuditCapCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                  const ZnMegacoAuditDescriptor* audit)
{
    return constructAudit(c, ZN_MEGACOCOMMANDTYPE_AUDITCAP, t, audit->mask, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoAuditCapCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                   const ZnMegacoAuditDescriptor* audit, ZnAlloc* alloc)
{
    return constructAudit(c, ZN_MEGACOCOMMANDTYPE_AUDITCAP, t, audit->mask, alloc);
}

ZnMegacoCommand* znMegacoNotifyCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                const ZnMegacoObservedEventsDescriptor* observed)
{
    return znMegacoNotifyCommandConstructA(c, t, observed, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoNotifyCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                 const ZnMegacoObservedEventsDescriptor* observed, ZnAlloc* alloc)
{
    // Observed events are deep-copied with alloc. The error descriptor starts freshly constructed.
    constructHead(c, ZN_MEGACOCOMMANDTYPE_NOTIFY, t, alloc);
    znMegacoObservedEventsDescriptorConstructCopy(&c->payload.notify.observedEvents, observed, alloc);
    znMegacoErrorDescriptorConstructA(&c->payload.notify.error, alloc);
    return c;
}

ZnMegacoCommand* znMegacoServiceChangeCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                       const ZnMegacoServiceChangeDescriptor* serviceChange)
{
    return znMegacoServiceChangeCommandConstructA(c, t, serviceChange, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoServiceChangeCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                        const ZnMegacoServiceChangeDescriptor* serviceChange,
                                                        ZnAlloc* alloc)
{
    // The service-change descriptor is deep-copied with alloc.
    constructHead(c, ZN_MEGACOCOMMANDTYPE_SVCCHANGE, t, alloc);
    znMegacoServiceChangeDescriptorConstructCopy(&c->payload.serviceChange, serviceChange, alloc);
    return c;
}

ZnMegacoCommand* znMegacoCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    // constructHead zeroes the flags, so they are copied from s afterwards. The payload is then
    // constructed as a copy according to s's type.
    constructHead(d, s->type, &s->terminationId, alloc);
    d->optional = s->optional;
    d->wildcardResponse = s->wildcardResponse;
    if (isAmm(s->type)) {
        ZnMegacoAmmPayload* to = &d->payload.amm;
        const ZnMegacoAmmPayload* from = &s->payload.amm;
        to->audit = from->audit;
        znMegacoMediaDescriptorConstructCopy(&to->media, &from->media, alloc);
        znMegacoModemDescriptorConstructCopy(&to->modem, &from->modem, alloc);
        znMegacoMuxDescriptorConstructCopy(&to->mux, &from->mux, alloc);
        znMegacoEventsDescriptorConstructCopy(&to->events, &from->events, alloc);
        znMegacoSignalsDescriptorConstructCopy(&to->signals, &from->signals, alloc);
        znMegacoDigitMapDescriptorConstructCopy(&to->digitMap, &from->digitMap, alloc);
        znMegacoEventBufferDescriptorConstructCopy(&to->eventBuffer, &from->eventBuffer, alloc);
    } else if (isAuditOnly(s->type)) {
        // The audit-only payload needs no allocator and is assigned by value.
        d->payload.audit = s->payload.audit;
    } else if (s->type == ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        znMegacoObservedEventsDescriptorConstructCopy(&d->payload.notify.observedEvents,
                                                      &s->payload.notify.observedEvents, alloc);
        znMegacoErrorDescriptorConstructCopy(&d->payload.notify.error, &s->payload.notify.error, alloc);
    } else {
        znMegacoServiceChangeDescriptorConstructCopy(&d->payload.serviceChange, &s->payload.serviceChange, alloc);
    }
    return d;
}

// The termination id is always released. Audit-only types own nothing else, and the amm audit
// member is plain data, so it is skipped.
void znMegacoCommandDestruct(ZnMegacoCommand* c)
{
    znMegacoTerminationIdDestruct(&c->terminationId);
    if (isAmm(c->type)) {
        ZnMegacoAmmPayload* amm = &c->payload.amm;
        znMegacoMediaDescriptorDestruct(&amm->media);
        znMegacoModemDescriptorDestruct(&amm->modem);
        znMegacoMuxDescriptorDestruct(&amm->mux);
        znMegacoEventsDescriptorDestruct(&amm->events);
        znMegacoSignalsDescriptorDestruct(&amm->signals);
        znMegacoDigitMapDescriptorDestruct(&amm->digitMap);
        znMegacoEventBufferDescriptorDestruct(&amm->eventBuffer);
    } else if (c->type == ZN_MEGACOCOMMANDTYPE_NOTIFY) {
        znMegacoObservedEventsDescriptorDestruct(&c->payload.notify.observedEvents);
        znMegacoErrorDescriptorDestruct(&c->payload.notify.error);
    } else if (c->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE) {
        znMegacoServiceChangeDescriptorDestruct(&c->payload.serviceChange);
    }
}

// Assigns into an already constructed head, including its type. The payload is left to the caller.
void znMegacoCommandCopyBase(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    d->type = s->type;
    znMegacoTerminationIdCopy(&d->terminationId, &s->terminationId);
    d->optional = s->optional;
    d->wildcardResponse = s->wildcardResponse;
}

ZnMegacoCommandType znMegacoCommandGetType(const ZnMegacoCommand* c)
{
    return c->type;
}

ZnMegacoTerminationId* znMegacoCommandGetTerminationId(const ZnMegacoCommand* c)
{
    return const_cast<ZnMegacoTerminationId*>(&c->terminationId);
}

// Deep-copies t into the held termination id.
void znMegacoCommandSetTerminationId(ZnMegacoCommand* c, const ZnMegacoTerminationId* t)
{
    znMegacoTerminationIdCopy(&c->terminationId, t);
}

// Returns the stored value as is, not normalised to 0 or 1.
uint32_t znMegacoCommandIsOptional(const ZnMegacoCommand* c)
{
    return c->optional;
}

void znMegacoCommandSetOptional(ZnMegacoCommand* c, uint32_t optional)
{
    c->optional = optional;
}

uint32_t znMegacoCommandIsWildcardResponse(const ZnMegacoCommand* c)
{
    return c->wildcardResponse;
}

void znMegacoCommandSetWildcardResponse(ZnMegacoCommand* c, uint32_t wildcardResponse)
{
    c->wildcardResponse = wildcardResponse;
}

// The type-bound operations below are generated per command type; each
// stops the process with "<var>->type == <TYPE>" under its own name when the
// command is of another type.
#define ZN_MEGACO_EXPECT_TYPE(var, TYPE, function) ZN_ASSERT_TEXT(var->type == TYPE, #var "->type == " #TYPE, function)

// znMegaco<Name>CommandConstructCopy, ...Destruct and ...Copy.
#define ZN_MEGACO_COMMAND_LIFETIME(Name, TYPE)                                                                        \
    ZnMegacoCommand* znMegaco##Name##CommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s,               \
                                                          ZnAlloc* alloc)                                             \
    {                                                                                                                 \
        ZN_MEGACO_EXPECT_TYPE(s, TYPE, "znMegaco" #Name "CommandConstructCopy");                                      \
        return znMegacoCommandConstructCopy(d, s, alloc);                                                             \
    }                                                                                                                 \
                                                                                                                      \
    void znMegaco##Name##CommandDestruct(ZnMegacoCommand* x)                                                          \
    {                                                                                                                 \
        ZN_MEGACO_EXPECT_TYPE(x, TYPE, "znMegaco" #Name "CommandDestruct");                                           \
        znMegacoCommandDestruct(x);                                                                                   \
    }                                                                                                                 \
                                                                                                                      \
    ZnMegacoCommand* znMegaco##Name##CommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)                        \
    {                                                                                                                 \
        ZN_ASSERT_TEXT(d->type == TYPE && s->type == TYPE, "d->type == " #TYPE " && s->type == " #TYPE,               \
                       "znMegaco" #Name "CommandCopy");                                                               \
        return assignCommand(d, s);                                                                                   \
    }

// znMegaco<Name>CommandGet<Field> on payload.<path>, of type ZnMegaco<Value>.
#define ZN_MEGACO_COMMAND_GETTER(Name, TYPE, Field, Value, path)                                                      \
    ZnMegaco##Value* znMegaco##Name##CommandGet##Field(const ZnMegacoCommand* x)                                      \
    {                                                                                                                 \
        ZN_MEGACO_EXPECT_TYPE(x, TYPE, "znMegaco" #Name "CommandGet" #Field);                                         \
        return const_cast<ZnMegaco##Value*>(&x->payload.path);                                                        \
    }

// znMegaco<Name>CommandSet<Field> on payload.<path>, of type ZnMegaco<Value>.
#define ZN_MEGACO_COMMAND_SETTER(Name, TYPE, Field, Value, path)                                                      \
    void znMegaco##Name##CommandSet##Field(ZnMegacoCommand* x, const ZnMegaco##Value* value)                          \
    {                                                                                                                 \
        ZN_MEGACO_EXPECT_TYPE(x, TYPE, "znMegaco" #Name "CommandSet" #Field);                                         \
        znMegacoModelSet(&x->payload.path, value);                                                                    \
    }

// Pairs a setter and a getter whose value type is Field##Descriptor at payload.amm.member.
// Example: Media gives znMegacoAddCommandSetMedia and znMegacoAddCommandGetMedia on
// ZnMegacoMediaDescriptor.
#define ZN_MEGACO_AMM_FIELD(Name, TYPE, Field, member)                                                                \
    ZN_MEGACO_COMMAND_SETTER(Name, TYPE, Field, Field##Descriptor, amm.member)                                        \
    ZN_MEGACO_COMMAND_GETTER(Name, TYPE, Field, Field##Descriptor, amm.member)

// Add, Modify and Move: construction, lifetime and the eight descriptors.
#define ZN_MEGACO_AMM_COMMAND(Name, TYPE)                                                                             \
    ZnMegacoCommand* znMegaco##Name##CommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t)             \
    {                                                                                                                 \
        return constructAmm(c, TYPE, t, &znDefaultAlloc);                                                             \
    }                                                                                                                 \
                                                                                                                      \
    ZnMegacoCommand* znMegaco##Name##CommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,            \
                                                       ZnAlloc* alloc)                                                \
    {                                                                                                                 \
        return constructAmm(c, TYPE, t, alloc);                                                                       \
    }                                                                                                                 \
                                                                                                                      \
    ZN_MEGACO_COMMAND_LIFETIME(Name, TYPE)                                                                            \
    ZN_MEGACO_AMM_FIELD(Name, TYPE, Audit, audit)                                                                     \
    ZN_MEGACO_AMM_FIELD(Name, TYPE, Media, media)                                                                     \
    ZN_MEGACO_AMM_FIELD(Name, TYPE, Modem, modem)                                                                     \
    ZN_MEGACO_AMM_FIELD(Name, TYPE, Mux, mux)                                                                         \
    ZN_MEGACO_AMM_FIELD(Name, TYPE, Events, events)                                                                   \
    ZN_MEGACO_AMM_FIELD(Name, TYPE, Signals, signals)                                                                 \
    ZN_MEGACO_AMM_FIELD(Name, TYPE, DigitMap, digitMap)                                                               \
    ZN_MEGACO_AMM_FIELD(Name, TYPE, EventBuffer, eventBuffer)

// Each expansion yields Construct and ConstructA, the type-checked ConstructCopy, Destruct and
// Copy, and a get/set pair for each of the eight amm descriptors.
ZN_MEGACO_AMM_COMMAND(Add, ZN_MEGACOCOMMANDTYPE_ADD)
ZN_MEGACO_AMM_COMMAND(Modify, ZN_MEGACOCOMMANDTYPE_MODIFY)
ZN_MEGACO_AMM_COMMAND(Move, ZN_MEGACOCOMMANDTYPE_MOVE)

ZnMegacoEventsDescriptor* znMegacoModifyCommandGetEventsModify(const ZnMegacoCommand* x)
{
    // Gives access to the same events member as znMegacoModifyCommandGetEvents, under a second
    // name.
    ZN_MEGACO_EXPECT_TYPE(x, ZN_MEGACOCOMMANDTYPE_MODIFY, "znMegacoModifyCommandGetEventsModify");
    return const_cast<ZnMegacoEventsDescriptor*>(&x->payload.amm.events);
}

// The setters for any of Add, Modify and Move.
#define ZN_MEGACO_AMM_ANY_SETTER(Field, member)                                                                       \
    void znMegacoAmmCommandSet##Field(ZnMegacoCommand* x, const ZnMegaco##Field##Descriptor* value)                   \
    {                                                                                                                 \
        ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||             \
                           (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,                                                  \
                       "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || "          \
                       "(x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY",                                                    \
                       "znMegacoAmmCommandSet" #Field);                                                               \
        znMegacoModelSet(&x->payload.amm.member, value);                                                              \
    }

// These setters accept any of the three amm types, so one call serves Add, Modify or Move. Any
// other type stops the process.
ZN_MEGACO_AMM_ANY_SETTER(Audit, audit)
ZN_MEGACO_AMM_ANY_SETTER(Media, media)
ZN_MEGACO_AMM_ANY_SETTER(Modem, modem)
ZN_MEGACO_AMM_ANY_SETTER(Mux, mux)
ZN_MEGACO_AMM_ANY_SETTER(Events, events)
ZN_MEGACO_AMM_ANY_SETTER(Signals, signals)
ZN_MEGACO_AMM_ANY_SETTER(DigitMap, digitMap)
ZN_MEGACO_AMM_ANY_SETTER(EventBuffer, eventBuffer)

ZN_MEGACO_COMMAND_LIFETIME(Subtract, ZN_MEGACOCOMMANDTYPE_SUBTRACT)

// Unlike the other type-bound operations, these accessors check no type.
ZnMegacoAuditDescriptor* znMegacoSubtractCommandGetAudit(const ZnMegacoCommand* x)
{
    // Returns the audit member directly, without checking the type.
    return const_cast<ZnMegacoAuditDescriptor*>(&x->payload.audit);
}

// A plain struct assignment, which does the same as the audit overload of znMegacoModelSet.
void znMegacoSubtractCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value)
{
    x->payload.audit = *value;
}

// AuditVal, AuditCap and Notify get type-checked lifetime functions and accessors. Notify gets
// getters for observed events and the error descriptor, but a setter only for the error
// descriptor.
ZN_MEGACO_COMMAND_LIFETIME(AuditVal, ZN_MEGACOCOMMANDTYPE_AUDITVAL)
ZN_MEGACO_COMMAND_SETTER(AuditVal, ZN_MEGACOCOMMANDTYPE_AUDITVAL, Audit, AuditDescriptor, audit)
ZN_MEGACO_COMMAND_GETTER(AuditVal, ZN_MEGACOCOMMANDTYPE_AUDITVAL, Audit, AuditDescriptor, audit)

ZN_MEGACO_COMMAND_LIFETIME(AuditCap, ZN_MEGACOCOMMANDTYPE_AUDITCAP)
ZN_MEGACO_COMMAND_SETTER(AuditCap, ZN_MEGACOCOMMANDTYPE_AUDITCAP, Audit, AuditDescriptor, audit)
ZN_MEGACO_COMMAND_GETTER(AuditCap, ZN_MEGACOCOMMANDTYPE_AUDITCAP, Audit, AuditDescriptor, audit)

ZN_MEGACO_COMMAND_LIFETIME(Notify, ZN_MEGACOCOMMANDTYPE_NOTIFY)
ZN_MEGACO_COMMAND_SETTER(Notify, ZN_MEGACOCOMMANDTYPE_NOTIFY, Error, ErrorDescriptor, notify.error)
ZN_MEGACO_COMMAND_GETTER(Notify, ZN_MEGACOCOMMANDTYPE_NOTIFY, ObservedEvents, ObservedEventsDescriptor,
                         notify.observedEvents)
ZN_MEGACO_COMMAND_GETTER(Notify, ZN_MEGACOCOMMANDTYPE_NOTIFY, Error, ErrorDescriptor, notify.error)

ZN_MEGACO_COMMAND_LIFETIME(ServiceChange, ZN_MEGACOCOMMANDTYPE_SVCCHANGE)

ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeCommandGetServiceChange(const ZnMegacoCommand* x)
{
    // Returns the serviceChange member whatever the command's type; nothing checks that it is a
    // ServiceChange.
    return const_cast<ZnMegacoServiceChangeDescriptor*>(&x->payload.serviceChange);
}
