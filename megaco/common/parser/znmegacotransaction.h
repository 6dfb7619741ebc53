/*
 * Declares the data model for one Megaco transaction as three nested layers. A transaction holds
 * an id and a vector of actions. Each action holds a context id, a vector of commands, context
 * properties and a mask of context fields to audit. The properties hold a topology descriptor with
 * emergency and priority values. Every type has Construct and ConstructA forms (the A form names
 * the allocator), a ConstructCopy into a fresh destination, Copy, and Destruct, while
 * ZnMegacoActionOps hooks action copying and destruction into the action vector.
 */
#ifndef ZN_MEGACO_COMMON_PARSER_ZNMEGACOTRANSACTION_H
#define ZN_MEGACO_COMMON_PARSER_ZNMEGACOTRANSACTION_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znvector.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoobjects.h"
#include "megaco/common/parser/znmegacovalues.h"

// Context properties, actions (the commands for one context) and transaction
// requests.

struct ZnMegacoContextProperties {
    // Topology descriptor of the context, read and replaced through GetTopology and SetTopology.
    ZnMegacoTopologyDescriptor topology;
    uint32_t emergency; // 0 = not given
    // Signed so that the -1 sentinel fits beside real priority values.
    int32_t priority;   // -1 = not given
};

// Construct and ConstructA differ in that ConstructA takes the allocator explicitly; ConstructCopy
// also takes one, while Copy works with what the target already has.
ZnMegacoContextProperties* znMegacoContextPropertiesConstruct(ZnMegacoContextProperties* p);
ZnMegacoContextProperties* znMegacoContextPropertiesConstructA(ZnMegacoContextProperties* p, ZnAlloc* alloc);
ZnMegacoContextProperties* znMegacoContextPropertiesConstructCopy(ZnMegacoContextProperties* p,
                                                                  const ZnMegacoContextProperties* src,
                                                                  ZnAlloc* alloc);
void znMegacoContextPropertiesDestruct(ZnMegacoContextProperties* p);
ZnMegacoContextProperties* znMegacoContextPropertiesCopy(ZnMegacoContextProperties* p,
                                                         const ZnMegacoContextProperties* src);
void znMegacoContextPropertiesSetTopology(ZnMegacoContextProperties* p, const ZnMegacoTopologyDescriptor* topology);
void znMegacoContextPropertiesSetEmergency(ZnMegacoContextProperties* p, uint32_t emergency);
void znMegacoContextPropertiesSetPriority(ZnMegacoContextProperties* p, int32_t priority);
ZnMegacoTopologyDescriptor* znMegacoContextPropertiesGetTopology(const ZnMegacoContextProperties* p);
uint32_t znMegacoContextPropertiesIsEmergency(const ZnMegacoContextProperties* p);
int32_t znMegacoContextPropertiesGetPriority(const ZnMegacoContextProperties* p);
int znMegacoContextPropertiesIsEmpty(const ZnMegacoContextProperties* p);

struct ZnMegacoAction {
    // Context the commands apply to; its type may be one of the special kinds such as CHOOSE or
    // ALL as well as a numbered context.
    ZnMegacoContextId contextId;
    _ZnVectorZnMegacoCommand commands;
    ZnMegacoContextProperties contextProperties;
    // Bits combine: auditing Topology and Priority together gives 1 | 4 = 5, and all three gives
    // 7.
    uint32_t contextAudit; // 1 Topology, 2 Emergency, 4 Priority
};

// An action starts from a context id alone; commands, properties and the audit mask are set
// afterwards.
ZnMegacoAction* znMegacoActionConstruct(ZnMegacoAction* a, const ZnMegacoContextId* contextId);
ZnMegacoAction* znMegacoActionConstructA(ZnMegacoAction* a, const ZnMegacoContextId* contextId, ZnAlloc* alloc);
ZnMegacoAction* znMegacoActionConstructCopy(ZnMegacoAction* a, const ZnMegacoAction* src, ZnAlloc* alloc);
void znMegacoActionDestruct(ZnMegacoAction* a);
ZnMegacoAction* znMegacoActionCopy(ZnMegacoAction* a, const ZnMegacoAction* src);
void znMegacoActionAddCommand(ZnMegacoAction* a, const ZnMegacoCommand* c);
void znMegacoActionClearCommands(ZnMegacoAction* a);
void znMegacoActionSetContextProperties(ZnMegacoAction* a, const ZnMegacoContextProperties* p);
// mask uses the bit values listed for contextAudit.
void znMegacoActionSetContextAudit(ZnMegacoAction* a, uint32_t mask);
ZnMegacoContextId* znMegacoActionGetContextId(const ZnMegacoAction* a);
uint32_t znMegacoActionGetCommandListSize(const ZnMegacoAction* a);
// i indexes the commands from 0 to GetCommandListSize() - 1.
ZnMegacoCommand* znMegacoActionGetCommandListElem(const ZnMegacoAction* a, uint32_t i);
ZnMegacoContextProperties* znMegacoActionGetContextProperties(const ZnMegacoAction* a);
uint32_t znMegacoActionGetContextAudit(const ZnMegacoAction* a);

// Element operations the action vector is declared with; an action holds a command vector and
// properties rather than plain integers, and plain is false.
struct ZnMegacoActionOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMegacoAction* slot, const ZnMegacoAction* source, ZnAlloc* alloc)
    {
        // Turns the pointer result of znMegacoActionConstructCopy into the bool the vector
        // expects, treating a null return as failure.
        return znMegacoActionConstructCopy(slot, source, alloc) != nullptr;
    }
    static void destruct(ZnMegacoAction* a) { znMegacoActionDestruct(a); }
};

// Must follow ZnMegacoActionOps, which it names, and precede ZnMegacoTransaction, which holds the
// resulting _ZnVectorZnMegacoAction.
ZN_VECTOR_DECLARE(ZnMegacoAction, ZnMegacoAction, ZnMegacoActionOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMegacoAction)

typedef uint32_t ZnMegacoTransactionId;

struct ZnMegacoTransaction {
    ZnMegacoTransactionId id; // 0 until set
    _ZnVectorZnMegacoAction actions;
};

ZnMegacoTransaction* znMegacoTransactionConstruct(ZnMegacoTransaction* t);
ZnMegacoTransaction* znMegacoTransactionConstructA(ZnMegacoTransaction* t, ZnAlloc* alloc);
// Builds a transaction already carrying id, instead of constructing with 0 and calling SetId
// afterwards.
ZnMegacoTransaction* znMegacoTransactionConstructWithIdA(ZnMegacoTransaction* t, ZnMegacoTransactionId id,
                                                         ZnAlloc* alloc);
ZnMegacoTransaction* znMegacoTransactionConstructCopy(ZnMegacoTransaction* t, const ZnMegacoTransaction* src,
                                                      ZnAlloc* alloc);
void znMegacoTransactionDestruct(ZnMegacoTransaction* t);
ZnMegacoTransaction* znMegacoTransactionCopy(ZnMegacoTransaction* t, const ZnMegacoTransaction* src);
void znMegacoTransactionSetId(ZnMegacoTransaction* t, ZnMegacoTransactionId id);
ZnMegacoTransactionId znMegacoTransactionGetId(const ZnMegacoTransaction* t);
void znMegacoTransactionAddAction(ZnMegacoTransaction* t, const ZnMegacoAction* a);
uint32_t znMegacoTransactionGetActionListSize(const ZnMegacoTransaction* t);
// i ranges from 0 to GetActionListSize() - 1; the returned pointer is not const, so callers can
// change the action in place.
ZnMegacoAction* znMegacoTransactionGetActionListElem(const ZnMegacoTransaction* t, uint32_t i);

#endif
