/*
 * Declares the reply side of the message model in three nesting levels: a transaction reply holds
 * action replies, each action reply holds the command replies for one context, and each command
 * reply answers one command. Each level has the same lifecycle: Construct or ConstructA on raw
 * storage, or a From variant that builds the skeleton from the received request, ConstructCopy
 * with an explicit allocator, Copy onto an object that is already built, and Destruct. The Ops
 * structs let the generic vectors copy and destroy nested replies through those same functions, so
 * an error in a nested copy reaches the vector as a false result.
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOREPLY_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOREPLY_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znvector.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoevents.h"
#include "megaco/common/parser/znmegacomedia.h"
#include "megaco/common/parser/znmegacoobjects.h"
#include "megaco/common/parser/znmegacotransaction.h"

// Replies: one per command, collected per context, answering a transaction.

// What a termination-audit reply returns (every command type but Notify and
// ServiceChange, for one termination).
struct ZnMegacoReturnedDescriptors {
    // The whole struct is one arm of the payload union in ZnMegacoCommandReply, so these
    // descriptors only mean something while that reply is a termination audit and not a
    // ServiceChange reply.
    ZnMegacoMediaDescriptor media;
    ZnMegacoModemDescriptor modem;
    ZnMegacoMuxDescriptor mux;
    ZnMegacoEventsDescriptor events;
    ZnMegacoSignalsDescriptor signals;
    ZnMegacoDigitMapDescriptor digitMap;
    ZnMegacoObservedEventsDescriptor observedEvents;
    ZnMegacoEventBufferDescriptor eventBuffer;
    ZnMegacoStatisticsDescriptor statistics;
    ZnMegacoPackagesDescriptor packages;
    ZnMegacoAuditDescriptor audit; // what was asked for
};

struct ZnMegacoCommandReply {
    ZnMegacoCommandType type;
    // Kept as a uint32_t flag, 0 or 1, and it alone decides which member of the target union below
    // is live.
    uint32_t isTermList; // AuditValue and AuditCapability over a list of ids
    // Per-command error, separate from the action-level and transaction-level errors further down.
    ZnMegacoErrorDescriptor error;
    // Only one member of each union is live at a time: read target only after checking isTermList,
    // and read payload only after checking the command type, because the other member's storage
    // holds a differently shaped object.
    union {
        ZnMegacoTerminationId terminationId;             // isTermList 0
        _ZnVectorZnMegacoTerminationId terminationList; // isTermList 1
    } target;
    union {
        ZnMegacoServiceChangeDescriptor serviceChange; // ServiceChange
        ZnMegacoReturnedDescriptors returned;          // termination audit
    } payload;
};

// The A forms take the allocator explicitly. Forms taking a termination id fill the single-id arm
// of target, while the TermList forms take no id.
ZnMegacoCommandReply* znMegacoCommandReplyConstruct(ZnMegacoCommandReply* r, ZnMegacoCommandType type,
                                                    const ZnMegacoTerminationId* t);
ZnMegacoCommandReply* znMegacoCommandReplyConstructA(ZnMegacoCommandReply* r, ZnMegacoCommandType type,
                                                     const ZnMegacoTerminationId* t, ZnAlloc* alloc);
ZnMegacoCommandReply* znMegacoCommandReplyConstructTermList(ZnMegacoCommandReply* r, ZnMegacoCommandType type);
ZnMegacoCommandReply* znMegacoCommandReplyConstructTermListA(ZnMegacoCommandReply* r, ZnMegacoCommandType type,
                                                             ZnAlloc* alloc);
// The reply skeleton for a received command: a termination-list reply for an
// AuditValue or AuditCapability with an empty audit mask, else a reply for the
// command's termination carrying the command's audit mask.
ZnMegacoCommandReply* znMegacoCommandReplyConstructFromCommand(ZnMegacoCommandReply* r, const ZnMegacoCommand* c);
ZnMegacoCommandReply* znMegacoCommandReplyConstructFromCommandA(ZnMegacoCommandReply* r, const ZnMegacoCommand* c,
                                                                ZnAlloc* alloc);
// Builds r in raw storage from src using alloc, and returns nullptr on failure; the Ops struct
// below turns that result into a bool.
ZnMegacoCommandReply* znMegacoCommandReplyConstructCopy(ZnMegacoCommandReply* r, const ZnMegacoCommandReply* src,
                                                        ZnAlloc* alloc);
// Call it exactly once for each reply built by any Construct form, since the unions hold members
// that own storage.
void znMegacoCommandReplyDestruct(ZnMegacoCommandReply* r);
// Unlike ConstructCopy it takes no allocator, because d must already be constructed and is
// overwritten in place.
ZnMegacoCommandReply* znMegacoCommandReplyCopy(ZnMegacoCommandReply* d, const ZnMegacoCommandReply* s);
int znMegacoCommandReplyIsTermList(const ZnMegacoCommandReply* r);
int znMegacoCommandReplyIsTermAudit(const ZnMegacoCommandReply* r);
ZnMegacoCommandType znMegacoCommandReplyGetType(const ZnMegacoCommandReply* r);
void znMegacoCommandReplySetError(ZnMegacoCommandReply* r, const ZnMegacoErrorDescriptor* error);
// Getters take a const reply but return non-const pointers, so a caller holding only a const
// pointer can still edit the returned part.
ZnMegacoErrorDescriptor* znMegacoCommandReplyGetError(const ZnMegacoCommandReply* r);
void znMegacoCommandReplySetTerminationId(ZnMegacoCommandReply* x, const ZnMegacoTerminationId* t);
ZnMegacoTerminationId* znMegacoCommandReplyGetTerminationId(const ZnMegacoCommandReply* x);
// These list calls concern the terminationList arm, so they fit only a reply whose isTermList is
// 1.
void znMegacoCommandReplyAddTermination(ZnMegacoCommandReply* x, const ZnMegacoTerminationId* t);
void znMegacoCommandReplyClearTerminations(ZnMegacoCommandReply* x);
uint32_t znMegacoCommandReplyGetTerminationListSize(const ZnMegacoCommandReply* x);
// i counts from 0 up to but not including the value of znMegacoCommandReplyGetTerminationListSize.
ZnMegacoTerminationId* znMegacoCommandReplyGetTerminationListElem(const ZnMegacoCommandReply* x, uint32_t i);
// ServiceChange set and get work on the serviceChange arm of payload; the audit and descriptor
// accessors below work on the returned arm.
void znMegacoCommandReplySetServiceChange(ZnMegacoCommandReply* x, const ZnMegacoServiceChangeDescriptor* sc);
ZnMegacoServiceChangeDescriptor* znMegacoCommandReplyGetServiceChange(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetAuditDescriptor(ZnMegacoCommandReply* x, const ZnMegacoAuditDescriptor* audit);
ZnMegacoAuditDescriptor* znMegacoCommandReplyGetAuditDescriptor(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetMedia(ZnMegacoCommandReply* x, const ZnMegacoMediaDescriptor* value);
ZnMegacoMediaDescriptor* znMegacoCommandReplyGetMedia(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetModem(ZnMegacoCommandReply* x, const ZnMegacoModemDescriptor* value);
ZnMegacoModemDescriptor* znMegacoCommandReplyGetModem(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetMux(ZnMegacoCommandReply* x, const ZnMegacoMuxDescriptor* value);
ZnMegacoMuxDescriptor* znMegacoCommandReplyGetMux(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetEvents(ZnMegacoCommandReply* x, const ZnMegacoEventsDescriptor* value);
ZnMegacoEventsDescriptor* znMegacoCommandReplyGetEvents(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetSignals(ZnMegacoCommandReply* x, const ZnMegacoSignalsDescriptor* value);
ZnMegacoSignalsDescriptor* znMegacoCommandReplyGetSignals(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetDigitMap(ZnMegacoCommandReply* x, const ZnMegacoDigitMapDescriptor* value);
ZnMegacoDigitMapDescriptor* znMegacoCommandReplyGetDigitMap(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetObservedEvents(ZnMegacoCommandReply* x, const ZnMegacoObservedEventsDescriptor* value);
ZnMegacoObservedEventsDescriptor* znMegacoCommandReplyGetObservedEvents(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetEventBuffer(ZnMegacoCommandReply* x, const ZnMegacoEventBufferDescriptor* value);
ZnMegacoEventBufferDescriptor* znMegacoCommandReplyGetEventBuffer(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetStatistics(ZnMegacoCommandReply* x, const ZnMegacoStatisticsDescriptor* value);
ZnMegacoStatisticsDescriptor* znMegacoCommandReplyGetStatistics(const ZnMegacoCommandReply* x);
void znMegacoCommandReplySetPackages(ZnMegacoCommandReply* x, const ZnMegacoPackagesDescriptor* value);
ZnMegacoPackagesDescriptor* znMegacoCommandReplyGetPackages(const ZnMegacoCommandReply* x);

// Element hooks for the command-reply vector declared below: copying goes through ConstructCopy
// with the vector's allocator, and destruction goes through Destruct.
struct ZnMegacoCommandReplyOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoCommandReply* slot, const ZnMegacoCommandReply* source, ZnAlloc* alloc)
    {
        // A nullptr from the constructor becomes false, so the vector can see that an element copy
        // failed.
        return znMegacoCommandReplyConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoCommandReply* r) { znMegacoCommandReplyDestruct(r); }
};

// Declares _ZnVectorZnMegacoCommandReply with the hooks above, plus a pop-back operation.
ZN_VECTOR_DECLARE(ZnMegacoCommandReply, ZnMegacoCommandReply, ZnMegacoCommandReplyOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoCommandReply)

struct ZnMegacoActionReply {
    // Identifies the context the command replies below belong to.
    ZnMegacoContextId contextId;
    ZnMegacoContextProperties contextProperties;
    // Holds one reply per command answered in this context, in the order they are added.
    _ZnVectorZnMegacoCommandReply commandReplies;
    // Action-level error, apart from the errors carried by each command reply.
    ZnMegacoErrorDescriptor error;
};

ZnMegacoActionReply* znMegacoActionReplyConstruct(ZnMegacoActionReply* r, const ZnMegacoContextId* contextId);
ZnMegacoActionReply* znMegacoActionReplyConstructA(ZnMegacoActionReply* r, const ZnMegacoContextId* contextId,
                                                   ZnAlloc* alloc);
// Builds the reply skeleton for a received action, starting from that action's data.
ZnMegacoActionReply* znMegacoActionReplyConstructFromAction(ZnMegacoActionReply* r, const ZnMegacoAction* a);
ZnMegacoActionReply* znMegacoActionReplyConstructFromActionA(ZnMegacoActionReply* r, const ZnMegacoAction* a,
                                                             ZnAlloc* alloc);
ZnMegacoActionReply* znMegacoActionReplyConstructCopy(ZnMegacoActionReply* r, const ZnMegacoActionReply* src,
                                                      ZnAlloc* alloc);
void znMegacoActionReplyDestruct(ZnMegacoActionReply* r);
ZnMegacoActionReply* znMegacoActionReplyCopy(ZnMegacoActionReply* r, const ZnMegacoActionReply* src);
void znMegacoActionReplySetContextProperties(ZnMegacoActionReply* r, const ZnMegacoContextProperties* p);
// Appends a reply for one more command in this context.
void znMegacoActionReplyAddCommandReply(ZnMegacoActionReply* r, const ZnMegacoCommandReply* c);
void znMegacoActionReplySetError(ZnMegacoActionReply* r, const ZnMegacoErrorDescriptor* error);
ZnMegacoContextId* znMegacoActionReplyGetContextId(const ZnMegacoActionReply* r);
ZnMegacoContextProperties* znMegacoActionReplyGetContextProperties(const ZnMegacoActionReply* r);
uint32_t znMegacoActionReplyGetCommandReplyListSize(const ZnMegacoActionReply* r);
ZnMegacoCommandReply* znMegacoActionReplyGetCommandReplyListElem(const ZnMegacoActionReply* r, uint32_t i);
ZnMegacoErrorDescriptor* znMegacoActionReplyGetError(const ZnMegacoActionReply* r);

// Same pattern as ZnMegacoCommandReplyOps, one level up: the action-reply vector copies and
// destroys elements through ConstructCopy and Destruct.
struct ZnMegacoActionReplyOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoActionReply* slot, const ZnMegacoActionReply* source, ZnAlloc* alloc)
    {
        return znMegacoActionReplyConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoActionReply* r) { znMegacoActionReplyDestruct(r); }
};

ZN_VECTOR_DECLARE(ZnMegacoActionReply, ZnMegacoActionReply, ZnMegacoActionReplyOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoActionReply)

struct ZnMegacoTransactionReply {
    // Matches the id of the transaction being answered; the From variants take it from the
    // received transaction.
    ZnMegacoTransactionId id;
    _ZnVectorZnMegacoActionReply actionReplies;
    ZnMegacoErrorDescriptor error; // when set, written instead of the action replies
    // Flag kept as a uint32_t, written by znMegacoTransactionReplySetImmAckRequired and read by
    // znMegacoTransactionReplyIsImmAckRequired.
    uint32_t immAckRequired;
};

ZnMegacoTransactionReply* znMegacoTransactionReplyConstruct(ZnMegacoTransactionReply* r, ZnMegacoTransactionId id);
ZnMegacoTransactionReply* znMegacoTransactionReplyConstructA(ZnMegacoTransactionReply* r, ZnMegacoTransactionId id,
                                                             ZnAlloc* alloc);
// Builds the reply skeleton for a received transaction, starting from its id and actions.
ZnMegacoTransactionReply* znMegacoTransactionReplyConstructFromTransaction(ZnMegacoTransactionReply* r,
                                                                           const ZnMegacoTransaction* t);
ZnMegacoTransactionReply* znMegacoTransactionReplyConstructFromTransactionA(ZnMegacoTransactionReply* r,
                                                                            const ZnMegacoTransaction* t,
                                                                            ZnAlloc* alloc);
ZnMegacoTransactionReply* znMegacoTransactionReplyConstructCopy(ZnMegacoTransactionReply* r,
                                                                const ZnMegacoTransactionReply* src, ZnAlloc* alloc);
void znMegacoTransactionReplyDestruct(ZnMegacoTransactionReply* r);
ZnMegacoTransactionReply* znMegacoTransactionReplyCopy(ZnMegacoTransactionReply* r,
                                                       const ZnMegacoTransactionReply* src);
void znMegacoTransactionReplyAddActionReply(ZnMegacoTransactionReply* r, const ZnMegacoActionReply* a);
void znMegacoTransactionReplySetError(ZnMegacoTransactionReply* r, const ZnMegacoErrorDescriptor* error);
void znMegacoTransactionReplySetImmAckRequired(ZnMegacoTransactionReply* r, uint32_t required);
ZnMegacoTransactionId znMegacoTransactionReplyGetId(const ZnMegacoTransactionReply* r);
uint32_t znMegacoTransactionReplyGetActionReplyListSize(const ZnMegacoTransactionReply* r);
// i counts from 0 up to but not including the value of
// znMegacoTransactionReplyGetActionReplyListSize.
ZnMegacoActionReply* znMegacoTransactionReplyGetActionReplyListElem(const ZnMegacoTransactionReply* r, uint32_t i);
ZnMegacoErrorDescriptor* znMegacoTransactionReplyGetError(const ZnMegacoTransactionReply* r);
uint32_t znMegacoTransactionReplyIsImmAckRequired(const ZnMegacoTransactionReply* r);

#endif
