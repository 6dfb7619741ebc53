/*
 * Declares the H.248 command model as a tagged union: ZnMegacoCommand keeps a type tag, a
 * termination id and two flags, and its payload union holds one of four layouts chosen by that
 * tag. Add, Modify and Move share the eight-descriptor amm layout, Subtract and both audit types
 * share a single audit descriptor, Notify carries observed events plus an error, and service
 * change carries its own descriptor. A command is built in caller storage by the constructor for
 * its type, read and edited through the head accessors or the per-type payload accessors, and
 * released by a destruct call. ZnMegacoCommandOps hands the generic copy-construct and destruct to
 * the vector declared at the end, so commands can be kept in that vector type.
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOOBJECTS_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOOBJECTS_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znvector.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacodigitmap.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacomedia.h"
#include "megaco/common/parser/znmegacovalues.h"

// One H.248 command: a common head (type, termination id, the "O-" and "W-"
// flags) and the payload of its type. The type never changes after
// construction, and only the payload of that type is ever constructed.

enum ZnMegacoCommandType : uint32_t {
    // The tag decides the live union member: ADD, MODIFY and MOVE use payload.amm, SUBTRACT,
    // AUDITVAL and AUDITCAP use payload.audit, NOTIFY uses payload.notify and SVCCHANGE uses
    // payload.serviceChange.
    ZN_MEGACOCOMMANDTYPE_ADD = 0,
    ZN_MEGACOCOMMANDTYPE_MODIFY = 1,
    ZN_MEGACOCOMMANDTYPE_SUBTRACT = 2,
    ZN_MEGACOCOMMANDTYPE_MOVE = 3,
    ZN_MEGACOCOMMANDTYPE_AUDITVAL = 4,
    ZN_MEGACOCOMMANDTYPE_AUDITCAP = 5,
    ZN_MEGACOCOMMANDTYPE_NOTIFY = 6,
    ZN_MEGACOCOMMANDTYPE_SVCCHANGE = 7,
};

// Add, Modify and Move.
struct ZnMegacoAmmPayload {
    // All eight descriptors are held by value, so this struct is the sum of their sizes, and the
    // union in ZnMegacoCommand is at least that large for every command type.
    ZnMegacoAuditDescriptor audit;
    ZnMegacoMediaDescriptor media;
    ZnMegacoModemDescriptor modem;
    ZnMegacoMuxDescriptor mux;
    ZnMegacoEventsDescriptor events;
    ZnMegacoSignalsDescriptor signals;
    ZnMegacoDigitMapDescriptor digitMap;
    ZnMegacoEventBufferDescriptor eventBuffer;
};

// The Notify constructor takes only the observed events; the error descriptor is written
// afterwards through znMegacoNotifyCommandSetError.
struct ZnMegacoNotifyPayload {
    ZnMegacoObservedEventsDescriptor observedEvents;
    ZnMegacoErrorDescriptor error;
};

struct ZnMegacoCommand {
    // Read this before touching payload, because the tag is the only record of which union member
    // was constructed.
    ZnMegacoCommandType type;
    ZnMegacoTerminationId terminationId;
    // Both flags are uint32_t and are read and written only through their Is/Set pairs;
    // znMegacoCommandCopyBase copies them together with the type and termination id.
    uint32_t optional;         // "O-"
    uint32_t wildcardResponse; // "W-"
    // The members overlap in storage, so only the member picked by type may be read, copied or
    // destructed; touching another member reads the live member's bytes under the wrong layout.
    union {
        ZnMegacoAmmPayload amm;
        ZnMegacoAuditDescriptor audit; // Subtract, AuditValue, AuditCapability
        ZnMegacoNotifyPayload notify;
        ZnMegacoServiceChangeDescriptor serviceChange;
    } payload;
};

// Each constructor builds into the storage c points to and takes the termination id by pointer;
// the A forms also take the allocator that the command's parts are built with.
ZnMegacoCommand* znMegacoAddCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t);
ZnMegacoCommand* znMegacoAddCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc);
ZnMegacoCommand* znMegacoModifyCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t);
ZnMegacoCommand* znMegacoModifyCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc);
ZnMegacoCommand* znMegacoMoveCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t);
ZnMegacoCommand* znMegacoMoveCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc);
// Audit mask 64 (Statistics).
ZnMegacoCommand* znMegacoSubtractCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t);
ZnMegacoCommand* znMegacoSubtractCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t, ZnAlloc* alloc);
// Both audit types take their audit descriptor at construction and keep it in payload.audit, the
// same member Subtract uses.
ZnMegacoCommand* znMegacoAuditValCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                  const ZnMegacoAuditDescriptor* audit);
ZnMegacoCommand* znMegacoAuditValCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                   const ZnMegacoAuditDescriptor* audit, ZnAlloc* alloc);
ZnMegacoCommand* znMegacoAuditCapCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                  const ZnMegacoAuditDescriptor* audit);
ZnMegacoCommand* znMegacoAuditCapCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                   const ZnMegacoAuditDescriptor* audit, ZnAlloc* alloc);
// Observed events are set only here; the later Notify accessors can read them but have no setter
// for them.
ZnMegacoCommand* znMegacoNotifyCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                const ZnMegacoObservedEventsDescriptor* observed);
ZnMegacoCommand* znMegacoNotifyCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                 const ZnMegacoObservedEventsDescriptor* observed, ZnAlloc* alloc);
// The service change descriptor is set only at construction; the later accessor for this type is a
// getter alone, so edits go through the pointer it returns.
ZnMegacoCommand* znMegacoServiceChangeCommandConstruct(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                       const ZnMegacoServiceChangeDescriptor* serviceChange);
ZnMegacoCommand* znMegacoServiceChangeCommandConstructA(ZnMegacoCommand* c, const ZnMegacoTerminationId* t,
                                                        const ZnMegacoServiceChangeDescriptor* serviceChange,
                                                        ZnAlloc* alloc);

// Its return value is what ZnMegacoCommandOps::copyConstruct turns into a bool, with a null result
// meaning the copy failed.
ZnMegacoCommand* znMegacoCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc);
// Must be paired with every Construct and ConstructCopy call; ZnMegacoCommandOps::destruct
// forwards vector elements here.
void znMegacoCommandDestruct(ZnMegacoCommand* c);
// Type, termination id and both flags only.
void znMegacoCommandCopyBase(ZnMegacoCommand* d, const ZnMegacoCommand* s);
ZnMegacoCommandType znMegacoCommandGetType(const ZnMegacoCommand* c);
// Takes a const command but hands back a non-const pointer, so a caller with only const access can
// still change the id through the result.
ZnMegacoTerminationId* znMegacoCommandGetTerminationId(const ZnMegacoCommand* c);
void znMegacoCommandSetTerminationId(ZnMegacoCommand* c, const ZnMegacoTerminationId* t);
uint32_t znMegacoCommandIsOptional(const ZnMegacoCommand* c);
void znMegacoCommandSetOptional(ZnMegacoCommand* c, uint32_t optional);
uint32_t znMegacoCommandIsWildcardResponse(const ZnMegacoCommand* c);
void znMegacoCommandSetWildcardResponse(ZnMegacoCommand* c, uint32_t wildcardResponse);

// Operations bound to a type; each stops the process when the command is of
// another type.
ZnMegacoCommand* znMegacoAddCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc);
void znMegacoAddCommandDestruct(ZnMegacoCommand* x);
// Unlike ConstructCopy this takes no allocator, so it overwrites a d that is already constructed
// instead of building one.
ZnMegacoCommand* znMegacoAddCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s);
void znMegacoAddCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value);
// Each Add getter returns a mutable pointer into payload.amm, even when given a const command.
ZnMegacoAuditDescriptor* znMegacoAddCommandGetAudit(const ZnMegacoCommand* x);
void znMegacoAddCommandSetMedia(ZnMegacoCommand* x, const ZnMegacoMediaDescriptor* value);
ZnMegacoMediaDescriptor* znMegacoAddCommandGetMedia(const ZnMegacoCommand* x);
void znMegacoAddCommandSetModem(ZnMegacoCommand* x, const ZnMegacoModemDescriptor* value);
ZnMegacoModemDescriptor* znMegacoAddCommandGetModem(const ZnMegacoCommand* x);
void znMegacoAddCommandSetMux(ZnMegacoCommand* x, const ZnMegacoMuxDescriptor* value);
ZnMegacoMuxDescriptor* znMegacoAddCommandGetMux(const ZnMegacoCommand* x);
void znMegacoAddCommandSetEvents(ZnMegacoCommand* x, const ZnMegacoEventsDescriptor* value);
ZnMegacoEventsDescriptor* znMegacoAddCommandGetEvents(const ZnMegacoCommand* x);
void znMegacoAddCommandSetSignals(ZnMegacoCommand* x, const ZnMegacoSignalsDescriptor* value);
ZnMegacoSignalsDescriptor* znMegacoAddCommandGetSignals(const ZnMegacoCommand* x);
void znMegacoAddCommandSetDigitMap(ZnMegacoCommand* x, const ZnMegacoDigitMapDescriptor* value);
ZnMegacoDigitMapDescriptor* znMegacoAddCommandGetDigitMap(const ZnMegacoCommand* x);
void znMegacoAddCommandSetEventBuffer(ZnMegacoCommand* x, const ZnMegacoEventBufferDescriptor* value);
ZnMegacoEventBufferDescriptor* znMegacoAddCommandGetEventBuffer(const ZnMegacoCommand* x);

ZnMegacoCommand* znMegacoModifyCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc);
void znMegacoModifyCommandDestruct(ZnMegacoCommand* x);
ZnMegacoCommand* znMegacoModifyCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s);
void znMegacoModifyCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value);
ZnMegacoAuditDescriptor* znMegacoModifyCommandGetAudit(const ZnMegacoCommand* x);
void znMegacoModifyCommandSetMedia(ZnMegacoCommand* x, const ZnMegacoMediaDescriptor* value);
ZnMegacoMediaDescriptor* znMegacoModifyCommandGetMedia(const ZnMegacoCommand* x);
void znMegacoModifyCommandSetModem(ZnMegacoCommand* x, const ZnMegacoModemDescriptor* value);
ZnMegacoModemDescriptor* znMegacoModifyCommandGetModem(const ZnMegacoCommand* x);
void znMegacoModifyCommandSetMux(ZnMegacoCommand* x, const ZnMegacoMuxDescriptor* value);
ZnMegacoMuxDescriptor* znMegacoModifyCommandGetMux(const ZnMegacoCommand* x);
void znMegacoModifyCommandSetEvents(ZnMegacoCommand* x, const ZnMegacoEventsDescriptor* value);
ZnMegacoEventsDescriptor* znMegacoModifyCommandGetEvents(const ZnMegacoCommand* x);
void znMegacoModifyCommandSetSignals(ZnMegacoCommand* x, const ZnMegacoSignalsDescriptor* value);
ZnMegacoSignalsDescriptor* znMegacoModifyCommandGetSignals(const ZnMegacoCommand* x);
void znMegacoModifyCommandSetDigitMap(ZnMegacoCommand* x, const ZnMegacoDigitMapDescriptor* value);
ZnMegacoDigitMapDescriptor* znMegacoModifyCommandGetDigitMap(const ZnMegacoCommand* x);
void znMegacoModifyCommandSetEventBuffer(ZnMegacoCommand* x, const ZnMegacoEventBufferDescriptor* value);
ZnMegacoEventBufferDescriptor* znMegacoModifyCommandGetEventBuffer(const ZnMegacoCommand* x);
ZnMegacoEventsDescriptor* znMegacoModifyCommandGetEventsModify(const ZnMegacoCommand* x);

ZnMegacoCommand* znMegacoMoveCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc);
void znMegacoMoveCommandDestruct(ZnMegacoCommand* x);
ZnMegacoCommand* znMegacoMoveCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s);
void znMegacoMoveCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value);
ZnMegacoAuditDescriptor* znMegacoMoveCommandGetAudit(const ZnMegacoCommand* x);
void znMegacoMoveCommandSetMedia(ZnMegacoCommand* x, const ZnMegacoMediaDescriptor* value);
ZnMegacoMediaDescriptor* znMegacoMoveCommandGetMedia(const ZnMegacoCommand* x);
void znMegacoMoveCommandSetModem(ZnMegacoCommand* x, const ZnMegacoModemDescriptor* value);
ZnMegacoModemDescriptor* znMegacoMoveCommandGetModem(const ZnMegacoCommand* x);
void znMegacoMoveCommandSetMux(ZnMegacoCommand* x, const ZnMegacoMuxDescriptor* value);
ZnMegacoMuxDescriptor* znMegacoMoveCommandGetMux(const ZnMegacoCommand* x);
void znMegacoMoveCommandSetEvents(ZnMegacoCommand* x, const ZnMegacoEventsDescriptor* value);
ZnMegacoEventsDescriptor* znMegacoMoveCommandGetEvents(const ZnMegacoCommand* x);
void znMegacoMoveCommandSetSignals(ZnMegacoCommand* x, const ZnMegacoSignalsDescriptor* value);
ZnMegacoSignalsDescriptor* znMegacoMoveCommandGetSignals(const ZnMegacoCommand* x);
void znMegacoMoveCommandSetDigitMap(ZnMegacoCommand* x, const ZnMegacoDigitMapDescriptor* value);
ZnMegacoDigitMapDescriptor* znMegacoMoveCommandGetDigitMap(const ZnMegacoCommand* x);
void znMegacoMoveCommandSetEventBuffer(ZnMegacoCommand* x, const ZnMegacoEventBufferDescriptor* value);
ZnMegacoEventBufferDescriptor* znMegacoMoveCommandGetEventBuffer(const ZnMegacoCommand* x);

// These setters carry no command type in their name; they write the payload.amm layout that Add,
// Modify and Move share.
void znMegacoAmmCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value);
void znMegacoAmmCommandSetMedia(ZnMegacoCommand* x, const ZnMegacoMediaDescriptor* value);
void znMegacoAmmCommandSetModem(ZnMegacoCommand* x, const ZnMegacoModemDescriptor* value);
void znMegacoAmmCommandSetMux(ZnMegacoCommand* x, const ZnMegacoMuxDescriptor* value);
void znMegacoAmmCommandSetEvents(ZnMegacoCommand* x, const ZnMegacoEventsDescriptor* value);
void znMegacoAmmCommandSetSignals(ZnMegacoCommand* x, const ZnMegacoSignalsDescriptor* value);
void znMegacoAmmCommandSetDigitMap(ZnMegacoCommand* x, const ZnMegacoDigitMapDescriptor* value);
void znMegacoAmmCommandSetEventBuffer(ZnMegacoCommand* x, const ZnMegacoEventBufferDescriptor* value);

ZnMegacoCommand* znMegacoSubtractCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc);
void znMegacoSubtractCommandDestruct(ZnMegacoCommand* x);
ZnMegacoCommand* znMegacoSubtractCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s);
// Reads payload.audit, the audit descriptor that Subtract shares with AuditVal and AuditCap.
ZnMegacoAuditDescriptor* znMegacoSubtractCommandGetAudit(const ZnMegacoCommand* x);
void znMegacoSubtractCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value);

ZnMegacoCommand* znMegacoAuditValCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc);
void znMegacoAuditValCommandDestruct(ZnMegacoCommand* x);
ZnMegacoCommand* znMegacoAuditValCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s);
void znMegacoAuditValCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value);
ZnMegacoAuditDescriptor* znMegacoAuditValCommandGetAudit(const ZnMegacoCommand* x);

ZnMegacoCommand* znMegacoAuditCapCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc);
void znMegacoAuditCapCommandDestruct(ZnMegacoCommand* x);
ZnMegacoCommand* znMegacoAuditCapCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s);
void znMegacoAuditCapCommandSetAudit(ZnMegacoCommand* x, const ZnMegacoAuditDescriptor* value);
ZnMegacoAuditDescriptor* znMegacoAuditCapCommandGetAudit(const ZnMegacoCommand* x);

ZnMegacoCommand* znMegacoNotifyCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s, ZnAlloc* alloc);
void znMegacoNotifyCommandDestruct(ZnMegacoCommand* x);
ZnMegacoCommand* znMegacoNotifyCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s);
// The only Notify setter; the observed events can be changed only through the pointer returned by
// the getter below.
void znMegacoNotifyCommandSetError(ZnMegacoCommand* x, const ZnMegacoErrorDescriptor* value);
ZnMegacoObservedEventsDescriptor* znMegacoNotifyCommandGetObservedEvents(const ZnMegacoCommand* x);
ZnMegacoErrorDescriptor* znMegacoNotifyCommandGetError(const ZnMegacoCommand* x);

ZnMegacoCommand* znMegacoServiceChangeCommandConstructCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s,
                                                           ZnAlloc* alloc);
void znMegacoServiceChangeCommandDestruct(ZnMegacoCommand* x);
ZnMegacoCommand* znMegacoServiceChangeCommandCopy(ZnMegacoCommand* d, const ZnMegacoCommand* s);
// Service change has no setter, so any change after construction goes through this mutable
// pointer.
ZnMegacoServiceChangeDescriptor* znMegacoServiceChangeCommandGetServiceChange(const ZnMegacoCommand* x);
// Adapts the command functions to the hook set ZN_VECTOR_DECLARE takes; plain is false because a
// command has to be built and released through these calls.
struct ZnMegacoCommandOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoCommand* slot, const ZnMegacoCommand* source, ZnAlloc* alloc)
    {
        // Maps a null return from the generic copy-construct to false, so the vector sees a failed
        // copy as a bool.
        return znMegacoCommandConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoCommand* c) { znMegacoCommandDestruct(c); }
};

// Declares the command vector with these hooks, plus a pop-back operation for it.
ZN_VECTOR_DECLARE(ZnMegacoCommand, ZnMegacoCommand, ZnMegacoCommandOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoCommand)

#endif
