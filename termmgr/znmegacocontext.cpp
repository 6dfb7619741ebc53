/*
 * Builds and tears down a context, looks up its terminations by name, walks and counts them, and
 * creates new ones as graph vertices. Lookup, the walk, the count and creation each hold the
 * context's mutex for their whole run, so a visitor passed to znMegacoContextForEachTerm runs with
 * the mutex held. In a null context (id 0), new terminations get no edges, and
 * znMegacoContextGetTerm skips any termination not flagged as in the null context.
 */
#include "termmgr/znmegacocontext.h"

#include "termmgr/znmegacoterm.h"

namespace {

// The termination named name, ignoring case; with nullOnly, only one that is
// in the null context.
ZnMegacoTerm* lookup(ZnMegacoContext* context, const char* name, bool nullOnly)
{
    // Returns the first match in graph order, which is the order the terminations came in. Null
    // means no match.
    ZnMutexLock lock(&context->mutex);
    for (ZnGraphVertexNode* v = znGraphBegin(&context->graph); v != znGraphEnd(&context->graph); v = v->next) {
        auto* term = static_cast<ZnMegacoTerm*>(v->element.id);
        if (nullOnly && term->inNullContext == 0) {
            continue;
        }
        if (znMegacoTermNameEquals(term, name)) {
            return term;
        }
    }
    return nullptr;
}

} // namespace

ZnMegacoContext* znMegacoContextConstruct(ZnMegacoContext* context, uint32_t id, ZnMegacoTermMgr* manager,
                                          ZnAlloc* alloc)
{
    context->manager = manager;
    context->id = id;
    context->allocator = alloc;
    znGraphConstruct(&context->graph, alloc);
    context->appData = nullptr;
    // The per-action CHOOSE fields and the topology start null. lastRequestedId is constructed
    // here, so Destruct can always destroy it.
    context->firstChosen = nullptr;
    znMegacoTerminationIdConstructA(&context->lastRequestedId, "", alloc);
    context->topology = nullptr;
    context->emergency = 0;
    context->priority = 0;
    znMutexConstruct(&context->mutex);
    return context;
}

void znMegacoContextDestruct(ZnMegacoContext* context)
{
    // Vertex by vertex, so every topology record loses its references.
    while (znGraphSize(&context->graph) > 0) {
        // Always takes the current first vertex, so no vertex pointer is held across a removal.
        // Destruct takes no lock.
        auto* term = static_cast<ZnMegacoTerm*>(znGraphBegin(&context->graph)->element.id);
        znMegacoTopologyRemoveTerm(&context->graph, term, context->allocator);
    }
    znGraphDestruct(&context->graph);
    znMegacoTerminationIdDestruct(&context->lastRequestedId);
    pthread_mutex_destroy(&context->mutex);
}

uint32_t znMegacoContextGetId(const ZnMegacoContext* context)
{
    return context->id;
}

int znMegacoContextIsNull(const ZnMegacoContext* context)
{
    return context->id == 0 ? 1 : 0;
}

ZnMegacoTerm* znMegacoContextGetTerm(ZnMegacoContext* context, const char* name)
{
    // Only a null context turns on the in-null-context filter.
    return lookup(context, name, context->id == 0);
}

ZnMegacoTerm* znMegacoContextFindTerm(ZnMegacoContext* context, const char* name)
{
    return lookup(context, name, false);
}

int znMegacoContextForEachTerm(ZnMegacoContext* context, ZnMegacoContextTermVisitor visitor, void* datum)
{
    ZnMutexLock lock(&context->mutex);
    int result = 0;
    for (ZnGraphVertexNode* v = znGraphBegin(&context->graph); v != znGraphEnd(&context->graph);) {
        ZnGraphVertexNode* next = v->next; // the visitor may take its termination out
        // Only 1 ends the walk. Any other value is overwritten by the next call, so the result is
        // the last visitor's.
        result = visitor(&static_cast<ZnMegacoTerm*>(v->element.id)->mdmTerm, datum);
        if (result == 1) {
            break;
        }
        v = next;
    }
    return result;
}

void znMegacoContextSetAppData(ZnMegacoContext* context, void* data)
{
    context->appData = data;
}

void* znMegacoContextGetAppData(const ZnMegacoContext* context)
{
    return context->appData;
}

uint32_t znMegacoContextGetNumTerms(ZnMegacoContext* context)
{
    ZnMutexLock lock(&context->mutex);
    return znMegacoTopologyCount(&context->graph);
}

int znMegacoContextHasTerms(ZnMegacoContext* context)
{
    // Short-circuits on a null context, so its count is not taken and its mutex is not locked.
    return !znMegacoContextIsNull(context) && znMegacoContextGetNumTerms(context) > 0 ? 1 : 0;
}

int znMegacoAuditLacksStatistics(const ZnMegacoAuditDescriptor* audit)
{
    return audit == nullptr || (znMegacoAuditDescriptorGetMask(audit) & ZN_MEGACO_AUDIT_STATISTICS) == 0 ? 1 : 0;
}

ZnMegacoTerm* znMegacoContextCreateTerm(ZnMegacoContext* context, const char* name)
{
    ZnMutexLock lock(&context->mutex);
    auto* term = static_cast<ZnMegacoTerm*>(znAllocAllocate(context->allocator, sizeof(ZnMegacoTerm)));
    if (term == nullptr) {
        return nullptr;
    }
    znMegacoTermConstruct(term, name, context, context->allocator);
    // A null context passes a null allocator, which adds a vertex without edges. If the vertex
    // can't be added, the constructed termination is destructed and its memory returned before
    // null is returned.
    if (znMegacoTopologyAddTerm(&context->graph, term, context->id != 0 ? context->allocator : nullptr) == 0) {
        znMegacoTermDestruct(term);
        znAllocDeallocate(context->allocator, sizeof(ZnMegacoTerm), term);
        return nullptr;
    }
    return term;
}
