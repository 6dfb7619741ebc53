#include "megaco/common/parser/znmegacoobjects.h"

#include "core/znassert.h"

namespace
{

bool isAmm(ZnMegacoCommandType type)
{
    return type == ZN_MEGACOCOMMANDTYPE_ADD || type == ZN_MEGACOCOMMANDTYPE_MODIFY || type == ZN_MEGACOCOMMANDTYPE_MOVE;
}

bool isAuditOnly(ZnMegacoCommandType type)
{
    return type == ZN_MEGACOCOMMANDTYPE_SUBTRACT || type == ZN_MEGACOCOMMANDTYPE_AUDITVAL ||
           type == ZN_MEGACOCOMMANDTYPE_AUDITCAP;
}

ZnMegacoCommand* constructHead(ZnMegacoCommand* c, ZnMegacoCommandType type, const ZnMegacoTerminationId* t,
                               ZnAlloc* alloc)
{
    c->type = type;
    znMegacoTerminationIdConstructCopy(&c->terminationId, t, alloc);
    c->optional = 0;
    c->wildcardResponse = 0;
    return c;
}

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
    if (d == s) {
        return d;
    }
    znMegacoCommandCopyBase(d, s);
    if (isAmm(s->type)) {
        ZnMegacoAmmPayload* to = &d->payload.amm;
        const ZnMegacoAmmPayload* from = &s->payload.amm;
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

ZnMegacoCommand* znMegacoAddCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t)
{
    return constructAmm(c, ZN_MEGACOCOMMANDTYPE_ADD, t, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoAddCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc)
{
    return constructAmm(c, ZN_MEGACOCOMMANDTYPE_ADD, t, alloc);
}

ZnMegacoCommand* znMegacoModifyCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t)
{
    return constructAmm(c, ZN_MEGACOCOMMANDTYPE_MODIFY, t, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoModifyCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc)
{
    return constructAmm(c, ZN_MEGACOCOMMANDTYPE_MODIFY, t, alloc);
}

ZnMegacoCommand* znMegacoMoveCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t)
{
    return constructAmm(c, ZN_MEGACOCOMMANDTYPE_MOVE, t, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoMoveCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc)
{
    return constructAmm(c, ZN_MEGACOCOMMANDTYPE_MOVE, t, alloc);
}

ZnMegacoCommand* znMegacoSubtractCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t)
{
    return constructAudit(c, ZN_MEGACOCOMMANDTYPE_SUBTRACT, t, 64, &znDefaultAlloc);
}

ZnMegacoCommand* znMegacoSubtractCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc)
{
    return constructAudit(c, ZN_MEGACOCOMMANDTYPE_SUBTRACT, t, 64, alloc);
}

ZnMegacoCommand* znMegacoAuditValCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                  const ZnMegacoAuditDescriptor* audit)
{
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
    constructHead(c, ZN_MEGACOCOMMANDTYPE_SVCCHANGE, t, alloc);
    znMegacoServiceChangeDescriptorConstructCopy(&c->payload.serviceChange, serviceChange, alloc);
    return c;
}

ZnMegacoCommand* znMegacoCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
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

void znMegacoCommandSetTerminationId(ZnMegacoCommand* c, const ZnMegacoTerminationId* t)
{
    znMegacoTerminationIdCopy(&c->terminationId, t);
}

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

ZnMegacoCommand* znMegacoAddCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    ZN_ASSERT_TEXT(s->type == ZN_MEGACOCOMMANDTYPE_ADD, "s->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandConstructCopy");
    return znMegacoCommandConstructCopy(d, s, alloc);
}

void znMegacoAddCommandDestruct(ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandDestruct");
    znMegacoCommandDestruct(x);
}

ZnMegacoCommand* znMegacoAddCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    ZN_ASSERT_TEXT(d->type == ZN_MEGACOCOMMANDTYPE_ADD && s->type == ZN_MEGACOCOMMANDTYPE_ADD,
                   "d->type == ZN_MEGACOCOMMANDTYPE_ADD && s->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandCopy");
    return assignCommand(d, s);
}

void znMegacoAddCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandSetAudit");
    x->payload.amm.audit = *value;
}

ZnMegacoAuditDescriptor* znMegacoAddCommandGetAudit(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandGetAudit");
    return const_cast<ZnMegacoAuditDescriptor*>(&x->payload.amm.audit);
}

void znMegacoAddCommandSetMedia(ZnMegacoCommand* x, const ZnMegacoMediaDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandSetMedia");
    znMegacoMediaDescriptorCopy(&x->payload.amm.media, value);
}

ZnMegacoMediaDescriptor* znMegacoAddCommandGetMedia(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandGetMedia");
    return const_cast<ZnMegacoMediaDescriptor*>(&x->payload.amm.media);
}

void znMegacoAddCommandSetModem(ZnMegacoCommand* x, const ZnMegacoModemDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandSetModem");
    znMegacoModemDescriptorCopy(&x->payload.amm.modem, value);
}

ZnMegacoModemDescriptor* znMegacoAddCommandGetModem(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandGetModem");
    return const_cast<ZnMegacoModemDescriptor*>(&x->payload.amm.modem);
}

void znMegacoAddCommandSetMux(ZnMegacoCommand* x, const ZnMegacoMuxDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandSetMux");
    znMegacoMuxDescriptorCopy(&x->payload.amm.mux, value);
}

ZnMegacoMuxDescriptor* znMegacoAddCommandGetMux(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandGetMux");
    return const_cast<ZnMegacoMuxDescriptor*>(&x->payload.amm.mux);
}

void znMegacoAddCommandSetEvents(ZnMegacoCommand* x, const ZnMegacoEventsDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandSetEvents");
    znMegacoEventsDescriptorCopy(&x->payload.amm.events, value);
}

ZnMegacoEventsDescriptor* znMegacoAddCommandGetEvents(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandGetEvents");
    return const_cast<ZnMegacoEventsDescriptor*>(&x->payload.amm.events);
}

void znMegacoAddCommandSetSignals(ZnMegacoCommand* x, const ZnMegacoSignalsDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandSetSignals");
    znMegacoSignalsDescriptorCopy(&x->payload.amm.signals, value);
    znMegacoSignalsDescriptorMarkSet(&x->payload.amm.signals);
}

ZnMegacoSignalsDescriptor* znMegacoAddCommandGetSignals(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandGetSignals");
    return const_cast<ZnMegacoSignalsDescriptor*>(&x->payload.amm.signals);
}

void znMegacoAddCommandSetDigitMap(ZnMegacoCommand* x, const ZnMegacoDigitMapDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandSetDigitMap");
    znMegacoDigitMapDescriptorCopy(&x->payload.amm.digitMap, value);
}

ZnMegacoDigitMapDescriptor* znMegacoAddCommandGetDigitMap(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandGetDigitMap");
    return const_cast<ZnMegacoDigitMapDescriptor*>(&x->payload.amm.digitMap);
}

void znMegacoAddCommandSetEventBuffer(ZnMegacoCommand* x, const ZnMegacoEventBufferDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandSetEventBuffer");
    znMegacoEventBufferDescriptorCopy(&x->payload.amm.eventBuffer, value);
}

ZnMegacoEventBufferDescriptor* znMegacoAddCommandGetEventBuffer(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_ADD, "x->type == ZN_MEGACOCOMMANDTYPE_ADD",
                   "znMegacoAddCommandGetEventBuffer");
    return const_cast<ZnMegacoEventBufferDescriptor*>(&x->payload.amm.eventBuffer);
}

ZnMegacoCommand* znMegacoModifyCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    ZN_ASSERT_TEXT(s->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "s->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandConstructCopy");
    return znMegacoCommandConstructCopy(d, s, alloc);
}

void znMegacoModifyCommandDestruct(ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandDestruct");
    znMegacoCommandDestruct(x);
}

ZnMegacoCommand* znMegacoModifyCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    ZN_ASSERT_TEXT(d->type == ZN_MEGACOCOMMANDTYPE_MODIFY && s->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "d->type == ZN_MEGACOCOMMANDTYPE_MODIFY && s->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandCopy");
    return assignCommand(d, s);
}

void znMegacoModifyCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandSetAudit");
    x->payload.amm.audit = *value;
}

ZnMegacoAuditDescriptor* znMegacoModifyCommandGetAudit(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetAudit");
    return const_cast<ZnMegacoAuditDescriptor*>(&x->payload.amm.audit);
}

void znMegacoModifyCommandSetMedia(ZnMegacoCommand* x, const ZnMegacoMediaDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandSetMedia");
    znMegacoMediaDescriptorCopy(&x->payload.amm.media, value);
}

ZnMegacoMediaDescriptor* znMegacoModifyCommandGetMedia(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetMedia");
    return const_cast<ZnMegacoMediaDescriptor*>(&x->payload.amm.media);
}

void znMegacoModifyCommandSetModem(ZnMegacoCommand* x, const ZnMegacoModemDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandSetModem");
    znMegacoModemDescriptorCopy(&x->payload.amm.modem, value);
}

ZnMegacoModemDescriptor* znMegacoModifyCommandGetModem(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetModem");
    return const_cast<ZnMegacoModemDescriptor*>(&x->payload.amm.modem);
}

void znMegacoModifyCommandSetMux(ZnMegacoCommand* x, const ZnMegacoMuxDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandSetMux");
    znMegacoMuxDescriptorCopy(&x->payload.amm.mux, value);
}

ZnMegacoMuxDescriptor* znMegacoModifyCommandGetMux(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetMux");
    return const_cast<ZnMegacoMuxDescriptor*>(&x->payload.amm.mux);
}

void znMegacoModifyCommandSetEvents(ZnMegacoCommand* x, const ZnMegacoEventsDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandSetEvents");
    znMegacoEventsDescriptorCopy(&x->payload.amm.events, value);
}

ZnMegacoEventsDescriptor* znMegacoModifyCommandGetEvents(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetEvents");
    return const_cast<ZnMegacoEventsDescriptor*>(&x->payload.amm.events);
}

void znMegacoModifyCommandSetSignals(ZnMegacoCommand* x, const ZnMegacoSignalsDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandSetSignals");
    znMegacoSignalsDescriptorCopy(&x->payload.amm.signals, value);
    znMegacoSignalsDescriptorMarkSet(&x->payload.amm.signals);
}

ZnMegacoSignalsDescriptor* znMegacoModifyCommandGetSignals(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetSignals");
    return const_cast<ZnMegacoSignalsDescriptor*>(&x->payload.amm.signals);
}

void znMegacoModifyCommandSetDigitMap(ZnMegacoCommand* x, const ZnMegacoDigitMapDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandSetDigitMap");
    znMegacoDigitMapDescriptorCopy(&x->payload.amm.digitMap, value);
}

ZnMegacoDigitMapDescriptor* znMegacoModifyCommandGetDigitMap(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetDigitMap");
    return const_cast<ZnMegacoDigitMapDescriptor*>(&x->payload.amm.digitMap);
}

void znMegacoModifyCommandSetEventBuffer(ZnMegacoCommand* x, const ZnMegacoEventBufferDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandSetEventBuffer");
    znMegacoEventBufferDescriptorCopy(&x->payload.amm.eventBuffer, value);
}

ZnMegacoEventBufferDescriptor* znMegacoModifyCommandGetEventBuffer(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetEventBuffer");
    return const_cast<ZnMegacoEventBufferDescriptor*>(&x->payload.amm.eventBuffer);
}

ZnMegacoEventsDescriptor* znMegacoModifyCommandGetEventsModify(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MODIFY, "x->type == ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoModifyCommandGetEventsModify");
    return const_cast<ZnMegacoEventsDescriptor*>(&x->payload.amm.events);
}

ZnMegacoCommand* znMegacoMoveCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    ZN_ASSERT_TEXT(s->type == ZN_MEGACOCOMMANDTYPE_MOVE, "s->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandConstructCopy");
    return znMegacoCommandConstructCopy(d, s, alloc);
}

void znMegacoMoveCommandDestruct(ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandDestruct");
    znMegacoCommandDestruct(x);
}

ZnMegacoCommand* znMegacoMoveCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    ZN_ASSERT_TEXT(d->type == ZN_MEGACOCOMMANDTYPE_MOVE && s->type == ZN_MEGACOCOMMANDTYPE_MOVE,
                   "d->type == ZN_MEGACOCOMMANDTYPE_MOVE && s->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandCopy");
    return assignCommand(d, s);
}

void znMegacoMoveCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandSetAudit");
    x->payload.amm.audit = *value;
}

ZnMegacoAuditDescriptor* znMegacoMoveCommandGetAudit(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandGetAudit");
    return const_cast<ZnMegacoAuditDescriptor*>(&x->payload.amm.audit);
}

void znMegacoMoveCommandSetMedia(ZnMegacoCommand* x, const ZnMegacoMediaDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandSetMedia");
    znMegacoMediaDescriptorCopy(&x->payload.amm.media, value);
}

ZnMegacoMediaDescriptor* znMegacoMoveCommandGetMedia(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandGetMedia");
    return const_cast<ZnMegacoMediaDescriptor*>(&x->payload.amm.media);
}

void znMegacoMoveCommandSetModem(ZnMegacoCommand* x, const ZnMegacoModemDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandSetModem");
    znMegacoModemDescriptorCopy(&x->payload.amm.modem, value);
}

ZnMegacoModemDescriptor* znMegacoMoveCommandGetModem(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandGetModem");
    return const_cast<ZnMegacoModemDescriptor*>(&x->payload.amm.modem);
}

void znMegacoMoveCommandSetMux(ZnMegacoCommand* x, const ZnMegacoMuxDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandSetMux");
    znMegacoMuxDescriptorCopy(&x->payload.amm.mux, value);
}

ZnMegacoMuxDescriptor* znMegacoMoveCommandGetMux(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandGetMux");
    return const_cast<ZnMegacoMuxDescriptor*>(&x->payload.amm.mux);
}

void znMegacoMoveCommandSetEvents(ZnMegacoCommand* x, const ZnMegacoEventsDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandSetEvents");
    znMegacoEventsDescriptorCopy(&x->payload.amm.events, value);
}

ZnMegacoEventsDescriptor* znMegacoMoveCommandGetEvents(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandGetEvents");
    return const_cast<ZnMegacoEventsDescriptor*>(&x->payload.amm.events);
}

void znMegacoMoveCommandSetSignals(ZnMegacoCommand* x, const ZnMegacoSignalsDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandSetSignals");
    znMegacoSignalsDescriptorCopy(&x->payload.amm.signals, value);
    znMegacoSignalsDescriptorMarkSet(&x->payload.amm.signals);
}

ZnMegacoSignalsDescriptor* znMegacoMoveCommandGetSignals(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandGetSignals");
    return const_cast<ZnMegacoSignalsDescriptor*>(&x->payload.amm.signals);
}

void znMegacoMoveCommandSetDigitMap(ZnMegacoCommand* x, const ZnMegacoDigitMapDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandSetDigitMap");
    znMegacoDigitMapDescriptorCopy(&x->payload.amm.digitMap, value);
}

ZnMegacoDigitMapDescriptor* znMegacoMoveCommandGetDigitMap(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandGetDigitMap");
    return const_cast<ZnMegacoDigitMapDescriptor*>(&x->payload.amm.digitMap);
}

void znMegacoMoveCommandSetEventBuffer(ZnMegacoCommand* x, const ZnMegacoEventBufferDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandSetEventBuffer");
    znMegacoEventBufferDescriptorCopy(&x->payload.amm.eventBuffer, value);
}

ZnMegacoEventBufferDescriptor* znMegacoMoveCommandGetEventBuffer(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_MOVE, "x->type == ZN_MEGACOCOMMANDTYPE_MOVE",
                   "znMegacoMoveCommandGetEventBuffer");
    return const_cast<ZnMegacoEventBufferDescriptor*>(&x->payload.amm.eventBuffer);
}

void znMegacoAmmCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value)
{
    ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||
                       (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == "
                   "ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoAmmCommandSetAudit");
    x->payload.amm.audit = *value;
}

void znMegacoAmmCommandSetMedia(ZnMegacoCommand* x, const ZnMegacoMediaDescriptor* value)
{
    ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||
                       (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == "
                   "ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoAmmCommandSetMedia");
    znMegacoMediaDescriptorCopy(&x->payload.amm.media, value);
}

void znMegacoAmmCommandSetModem(ZnMegacoCommand* x, const ZnMegacoModemDescriptor* value)
{
    ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||
                       (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == "
                   "ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoAmmCommandSetModem");
    znMegacoModemDescriptorCopy(&x->payload.amm.modem, value);
}

void znMegacoAmmCommandSetMux(ZnMegacoCommand* x, const ZnMegacoMuxDescriptor* value)
{
    ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||
                       (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == "
                   "ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoAmmCommandSetMux");
    znMegacoMuxDescriptorCopy(&x->payload.amm.mux, value);
}

void znMegacoAmmCommandSetEvents(ZnMegacoCommand* x, const ZnMegacoEventsDescriptor* value)
{
    ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||
                       (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == "
                   "ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoAmmCommandSetEvents");
    znMegacoEventsDescriptorCopy(&x->payload.amm.events, value);
}

void znMegacoAmmCommandSetSignals(ZnMegacoCommand* x, const ZnMegacoSignalsDescriptor* value)
{
    ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||
                       (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == "
                   "ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoAmmCommandSetSignals");
    znMegacoSignalsDescriptorCopy(&x->payload.amm.signals, value);
    znMegacoSignalsDescriptorMarkSet(&x->payload.amm.signals);
}

void znMegacoAmmCommandSetDigitMap(ZnMegacoCommand* x, const ZnMegacoDigitMapDescriptor* value)
{
    ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||
                       (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == "
                   "ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoAmmCommandSetDigitMap");
    znMegacoDigitMapDescriptorCopy(&x->payload.amm.digitMap, value);
}

void znMegacoAmmCommandSetEventBuffer(ZnMegacoCommand* x, const ZnMegacoEventBufferDescriptor* value)
{
    ZN_ASSERT_TEXT((x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE ||
                       (x)->type == ZN_MEGACOCOMMANDTYPE_MODIFY,
                   "(x)->type == ZN_MEGACOCOMMANDTYPE_ADD || (x)->type == ZN_MEGACOCOMMANDTYPE_MOVE || (x)->type == "
                   "ZN_MEGACOCOMMANDTYPE_MODIFY",
                   "znMegacoAmmCommandSetEventBuffer");
    znMegacoEventBufferDescriptorCopy(&x->payload.amm.eventBuffer, value);
}

ZnMegacoCommand* znMegacoSubtractCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    ZN_ASSERT_TEXT(s->type == ZN_MEGACOCOMMANDTYPE_SUBTRACT, "s->type == ZN_MEGACOCOMMANDTYPE_SUBTRACT",
                   "znMegacoSubtractCommandConstructCopy");
    return znMegacoCommandConstructCopy(d, s, alloc);
}

void znMegacoSubtractCommandDestruct(ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_SUBTRACT, "x->type == ZN_MEGACOCOMMANDTYPE_SUBTRACT",
                   "znMegacoSubtractCommandDestruct");
    znMegacoCommandDestruct(x);
}

ZnMegacoCommand* znMegacoSubtractCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    ZN_ASSERT_TEXT(d->type == ZN_MEGACOCOMMANDTYPE_SUBTRACT && s->type == ZN_MEGACOCOMMANDTYPE_SUBTRACT,
                   "d->type == ZN_MEGACOCOMMANDTYPE_SUBTRACT && s->type == ZN_MEGACOCOMMANDTYPE_SUBTRACT",
                   "znMegacoSubtractCommandCopy");
    return assignCommand(d, s);
}

ZnMegacoAuditDescriptor* znMegacoSubtractCommandGetAudit(const ZnMegacoCommand* x)
{
    return const_cast<ZnMegacoAuditDescriptor*>(&x->payload.audit);
}

void znMegacoSubtractCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value)
{
    x->payload.audit = *value;
}

ZnMegacoCommand* znMegacoAuditValCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    ZN_ASSERT_TEXT(s->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL, "s->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL",
                   "znMegacoAuditValCommandConstructCopy");
    return znMegacoCommandConstructCopy(d, s, alloc);
}

void znMegacoAuditValCommandDestruct(ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL, "x->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL",
                   "znMegacoAuditValCommandDestruct");
    znMegacoCommandDestruct(x);
}

ZnMegacoCommand* znMegacoAuditValCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    ZN_ASSERT_TEXT(d->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL && s->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL,
                   "d->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL && s->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL",
                   "znMegacoAuditValCommandCopy");
    return assignCommand(d, s);
}

void znMegacoAuditValCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL, "x->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL",
                   "znMegacoAuditValCommandSetAudit");
    x->payload.audit = *value;
}

ZnMegacoAuditDescriptor* znMegacoAuditValCommandGetAudit(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL, "x->type == ZN_MEGACOCOMMANDTYPE_AUDITVAL",
                   "znMegacoAuditValCommandGetAudit");
    return const_cast<ZnMegacoAuditDescriptor*>(&x->payload.audit);
}

ZnMegacoCommand* znMegacoAuditCapCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    ZN_ASSERT_TEXT(s->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP, "s->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP",
                   "znMegacoAuditCapCommandConstructCopy");
    return znMegacoCommandConstructCopy(d, s, alloc);
}

void znMegacoAuditCapCommandDestruct(ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP, "x->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP",
                   "znMegacoAuditCapCommandDestruct");
    znMegacoCommandDestruct(x);
}

ZnMegacoCommand* znMegacoAuditCapCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    ZN_ASSERT_TEXT(d->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP && s->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP,
                   "d->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP && s->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP",
                   "znMegacoAuditCapCommandCopy");
    return assignCommand(d, s);
}

void znMegacoAuditCapCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP, "x->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP",
                   "znMegacoAuditCapCommandSetAudit");
    x->payload.audit = *value;
}

ZnMegacoAuditDescriptor* znMegacoAuditCapCommandGetAudit(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP, "x->type == ZN_MEGACOCOMMANDTYPE_AUDITCAP",
                   "znMegacoAuditCapCommandGetAudit");
    return const_cast<ZnMegacoAuditDescriptor*>(&x->payload.audit);
}

ZnMegacoCommand* znMegacoNotifyCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    ZN_ASSERT_TEXT(s->type == ZN_MEGACOCOMMANDTYPE_NOTIFY, "s->type == ZN_MEGACOCOMMANDTYPE_NOTIFY",
                   "znMegacoNotifyCommandConstructCopy");
    return znMegacoCommandConstructCopy(d, s, alloc);
}

void znMegacoNotifyCommandDestruct(ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY, "x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY",
                   "znMegacoNotifyCommandDestruct");
    znMegacoCommandDestruct(x);
}

ZnMegacoCommand* znMegacoNotifyCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    ZN_ASSERT_TEXT(d->type == ZN_MEGACOCOMMANDTYPE_NOTIFY && s->type == ZN_MEGACOCOMMANDTYPE_NOTIFY,
                   "d->type == ZN_MEGACOCOMMANDTYPE_NOTIFY && s->type == ZN_MEGACOCOMMANDTYPE_NOTIFY",
                   "znMegacoNotifyCommandCopy");
    return assignCommand(d, s);
}

void znMegacoNotifyCommandSetError(ZnMegacoCommand* x, const ZnMegacoErrorDescriptor* value)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY, "x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY",
                   "znMegacoNotifyCommandSetError");
    znMegacoErrorDescriptorCopy(&x->payload.notify.error, value);
}

ZnMegacoObservedEventsDescriptor* znMegacoNotifyCommandGetObservedEvents(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY, "x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY",
                   "znMegacoNotifyCommandGetObservedEvents");
    return const_cast<ZnMegacoObservedEventsDescriptor*>(&x->payload.notify.observedEvents);
}

ZnMegacoErrorDescriptor* znMegacoNotifyCommandGetError(const ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY, "x->type == ZN_MEGACOCOMMANDTYPE_NOTIFY",
                   "znMegacoNotifyCommandGetError");
    return const_cast<ZnMegacoErrorDescriptor*>(&x->payload.notify.error);
}

ZnMegacoCommand* znMegacoServiceChangeCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc)
{
    ZN_ASSERT_TEXT(s->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE, "s->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE",
                   "znMegacoServiceChangeCommandConstructCopy");
    return znMegacoCommandConstructCopy(d, s, alloc);
}

void znMegacoServiceChangeCommandDestruct(ZnMegacoCommand* x)
{
    ZN_ASSERT_TEXT(x->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE, "x->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE",
                   "znMegacoServiceChangeCommandDestruct");
    znMegacoCommandDestruct(x);
}

ZnMegacoCommand* znMegacoServiceChangeCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s)
{
    ZN_ASSERT_TEXT(d->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE && s->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE,
                   "d->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE && s->type == ZN_MEGACOCOMMANDTYPE_SVCCHANGE",
                   "znMegacoServiceChangeCommandCopy");
    return assignCommand(d, s);
}

ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeCommandGetServiceChange(const ZnMegacoCommand* x)
{
    return const_cast<ZnMegacoServiceChangeDescriptor*>(&x->payload.serviceChange);
}
