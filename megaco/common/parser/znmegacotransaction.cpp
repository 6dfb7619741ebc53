/*
 * Implements the request-side model: context properties (topology, emergency flag, priority),
 * actions that group commands under a context id, and transactions that group actions under a
 * transaction id. Each type has Construct, which uses the default allocator and forwards to an A
 * form, ConstructCopy, which fills raw storage from another object with an explicit allocator,
 * Copy, which overwrites an object already built, and Destruct, which releases the owned vectors
 * and topology. Nested vectors are copied and appended through the znMegacoModel helpers, which
 * receive the calling function's name as a label.
 */
#include "megaco/common/parser/znmegacotransaction.h"

#include "megaco/common/parser/znmegacomodelalloc.h"

ZnMegacoContextProperties* znMegacoContextPropertiesConstruct(ZnMegacoContextProperties* p)
{
    return znMegacoContextPropertiesConstructA(p, &znDefaultAlloc);
}

ZnMegacoContextProperties* znMegacoContextPropertiesConstructA(ZnMegacoContextProperties* p, ZnAlloc* alloc)
{
    znMegacoTopologyDescriptorConstructA(&p->topology, alloc);
    p->emergency = 0;
    // A priority of -1 means no priority is set. Together with emergency 0 and an empty topology,
    // these defaults are exactly what znMegacoContextPropertiesIsEmpty tests for.
    p->priority = -1;
    return p;
}

ZnMegacoContextProperties* znMegacoContextPropertiesConstructCopy(ZnMegacoContextProperties* p,
                                                                  const ZnMegacoContextProperties* src,
                                                                  ZnAlloc* alloc)
{
    znMegacoTopologyDescriptorConstructCopy(&p->topology, &src->topology, alloc);
    p->emergency = src->emergency;
    p->priority = src->priority;
    return p;
}

void znMegacoContextPropertiesDestruct(ZnMegacoContextProperties* p)
{
    // Only the topology owns storage; emergency and priority are plain integers and need no
    // cleanup.
    znMegacoTopologyDescriptorDestruct(&p->topology);
}

ZnMegacoContextProperties* znMegacoContextPropertiesCopy(ZnMegacoContextProperties* p,
                                                         const ZnMegacoContextProperties* src)
{
    // p must already be constructed; for raw storage use znMegacoContextPropertiesConstructCopy,
    // which also takes the allocator.
    znMegacoTopologyDescriptorCopy(&p->topology, &src->topology);
    p->emergency = src->emergency;
    p->priority = src->priority;
    return p;
}

void znMegacoContextPropertiesSetTopology(ZnMegacoContextProperties* p, const ZnMegacoTopologyDescriptor* topology)
{
    znMegacoTopologyDescriptorCopy(&p->topology, topology);
}

void znMegacoContextPropertiesSetEmergency(ZnMegacoContextProperties* p, uint32_t emergency)
{
    p->emergency = emergency;
}

void znMegacoContextPropertiesSetPriority(ZnMegacoContextProperties* p, int32_t priority)
{
    p->priority = priority;
}

ZnMegacoTopologyDescriptor* znMegacoContextPropertiesGetTopology(const ZnMegacoContextProperties* p)
{
    // Casts away const so the caller gets a writable pointer into p's own topology rather than a
    // copy.
    return const_cast<ZnMegacoTopologyDescriptor*>(&p->topology);
}

uint32_t znMegacoContextPropertiesIsEmergency(const ZnMegacoContextProperties* p)
{
    return p->emergency;
}

int32_t znMegacoContextPropertiesGetPriority(const ZnMegacoContextProperties* p)
{
    return p->priority;
}

int znMegacoContextPropertiesIsEmpty(const ZnMegacoContextProperties* p)
{
    // Returns 1 only when all three fields still hold their construction defaults. For example,
    // freshly constructed properties give 1, and after znMegacoContextPropertiesSetPriority(p, 0)
    // the result is 0, even though 0 is a low value.
    return znMegacoTopologyDescriptorGetSize(&p->topology) == 0 && p->emergency == 0 && p->priority == -1 ? 1 : 0;
}

ZnMegacoAction* znMegacoActionConstruct(ZnMegacoAction* a, const ZnMegacoContextId* contextId)
{
    return znMegacoActionConstructA(a, contextId, &znDefaultAlloc);
}

ZnMegacoAction* znMegacoActionConstructA(ZnMegacoAction* a, const ZnMegacoContextId* contextId, ZnAlloc* alloc)
{
    // The context id is assigned by value and owns nothing, so the Destruct functions never touch
    // it.
    a->contextId = *contextId;
    _ZnVectorZnMegacoCommandConstruct(&a->commands, alloc);
    znMegacoContextPropertiesConstructA(&a->contextProperties, alloc);
    // A contextAudit of 0 is the starting mask; znMegacoActionSetContextAudit replaces the whole
    // mask rather than adding bits to it.
    a->contextAudit = 0;
    return a;
}

ZnMegacoAction* znMegacoActionConstructCopy(ZnMegacoAction* a, const ZnMegacoAction* src, ZnAlloc* alloc)
{
    a->contextId = src->contextId;
    // The string names this function and is passed along to the helper as a label.
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoCommandImpl>(&a->commands, &src->commands, alloc,
                                                                   "znMegacoActionConstructCopy");
    znMegacoContextPropertiesConstructCopy(&a->contextProperties, &src->contextProperties, alloc);
    a->contextAudit = src->contextAudit;
    return a;
}

void znMegacoActionDestruct(ZnMegacoAction* a)
{
    // Releases the two members that own storage; contextId and contextAudit are plain values.
    _ZnVectorZnMegacoCommandDestruct(&a->commands);
    znMegacoContextPropertiesDestruct(&a->contextProperties);
}

ZnMegacoAction* znMegacoActionCopy(ZnMegacoAction* a, const ZnMegacoAction* src)
{
    a->contextId = src->contextId;
    znMegacoModelVectorCopy<_ZnVectorZnMegacoCommandImpl>(&a->commands, &src->commands, "znMegacoActionCopy");
    znMegacoContextPropertiesCopy(&a->contextProperties, &src->contextProperties);
    a->contextAudit = src->contextAudit;
    return a;
}

void znMegacoActionAddCommand(ZnMegacoAction* a, const ZnMegacoCommand* c)
{
    znMegacoModelAppend<_ZnVectorZnMegacoCommandImpl>(&a->commands, c, "znMegacoActionAddCommand");
}

void znMegacoActionClearCommands(ZnMegacoAction* a)
{
    // Empties only the command list; the context id, properties and audit mask are left as they
    // were.
    _ZnVectorZnMegacoCommandClear(&a->commands);
}

void znMegacoActionSetContextProperties(ZnMegacoAction* a, const ZnMegacoContextProperties* p)
{
    znMegacoContextPropertiesCopy(&a->contextProperties, p);
}

void znMegacoActionSetContextAudit(ZnMegacoAction* a, uint32_t mask)
{
    a->contextAudit = mask;
}

ZnMegacoContextId* znMegacoActionGetContextId(const ZnMegacoAction* a)
{
    return const_cast<ZnMegacoContextId*>(&a->contextId);
}

uint32_t znMegacoActionGetCommandListSize(const ZnMegacoAction* a)
{
    return a->commands.size;
}

ZnMegacoCommand* znMegacoActionGetCommandListElem(const ZnMegacoAction* a, uint32_t i)
{
    // No bounds check here: i must be below znMegacoActionGetCommandListSize, or the pointer lands
    // past the stored commands.
    return a->commands.data + i;
}

ZnMegacoContextProperties* znMegacoActionGetContextProperties(const ZnMegacoAction* a)
{
    return const_cast<ZnMegacoContextProperties*>(&a->contextProperties);
}

uint32_t znMegacoActionGetContextAudit(const ZnMegacoAction* a)
{
    return a->contextAudit;
}

ZnMegacoTransaction* znMegacoTransactionConstruct(ZnMegacoTransaction* t)
{
    // Both default constructors start the transaction with id 0, to be replaced later through
    // znMegacoTransactionSetId.
    return znMegacoTransactionConstructWithIdA(t, 0, &znDefaultAlloc);
}

ZnMegacoTransaction* znMegacoTransactionConstructA(ZnMegacoTransaction* t, ZnAlloc* alloc)
{
    return znMegacoTransactionConstructWithIdA(t, 0, alloc);
}

ZnMegacoTransaction* znMegacoTransactionConstructWithIdA(ZnMegacoTransaction* t, ZnMegacoTransactionId id,
                                                         ZnAlloc* alloc)
{
    t->id = id;
    // The actions vector is the only member that owns storage, so it is the only thing
    // znMegacoTransactionDestruct releases.
    _ZnVectorZnMegacoActionConstruct(&t->actions, alloc);
    return t;
}

ZnMegacoTransaction* znMegacoTransactionConstructCopy(ZnMegacoTransaction* t, const ZnMegacoTransaction* src,
                                                      ZnAlloc* alloc)
{
    t->id = src->id;
    znMegacoModelVectorConstructCopy<_ZnVectorZnMegacoActionImpl>(&t->actions, &src->actions, alloc,
                                                                  "znMegacoTransactionConstructCopy");
    return t;
}

void znMegacoTransactionDestruct(ZnMegacoTransaction* t)
{
    _ZnVectorZnMegacoActionDestruct(&t->actions);
}

ZnMegacoTransaction* znMegacoTransactionCopy(ZnMegacoTransaction* t, const ZnMegacoTransaction* src)
{
    t->id = src->id;
    znMegacoModelVectorCopy<_ZnVectorZnMegacoActionImpl>(&t->actions, &src->actions, "znMegacoTransactionCopy");
    return t;
}

void znMegacoTransactionSetId(ZnMegacoTransaction* t, ZnMegacoTransactionId id)
{
    t->id = id;
}

ZnMegacoTransactionId znMegacoTransactionGetId(const ZnMegacoTransaction* t)
{
    return t->id;
}

void znMegacoTransactionAddAction(ZnMegacoTransaction* t, const ZnMegacoAction* a)
{
    znMegacoModelAppend<_ZnVectorZnMegacoActionImpl>(&t->actions, a, "znMegacoTransactionAddAction");
}

uint32_t znMegacoTransactionGetActionListSize(const ZnMegacoTransaction* t)
{
    return t->actions.size;
}

ZnMegacoAction* znMegacoTransactionGetActionListElem(const ZnMegacoTransaction* t, uint32_t i)
{
    // Like the command accessor, this does not check bounds: i must be below
    // znMegacoTransactionGetActionListSize.
    return t->actions.data + i;
}
