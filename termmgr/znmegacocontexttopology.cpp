/*
 * Keeps each context's terminations as graph vertices in the order they joined, with one edge per
 * pair carrying a topology record that can be shared and is reference-counted. Adding a
 * termination gives it the next order index and, when an allocator is given, joins it to every
 * vertex before it; removal releases each record through its edges. Topology descriptors resolve
 * their triples to vertex pairs and set the record's current direction, which is stored as seen
 * from the pair's older termination. A ZnMegacoTopologyDirections snapshot taken before a step can
 * later put each edge's direction back.
 */
#include <cstring>

#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"

// The graph of a context and its topology records. Every edge runs from the
// older termination (lower order index) to the newer one and holds one
// reference on its record.

namespace {

// Highest index handed out as it stands: when the last termination holds it, AddTerm renumbers
// every vertex from 0 first, so the +1 stays inside uint32_t.
constexpr uint32_t lastOrderIndex = 0xFFFFFFFEu;

// Descriptor directions.
constexpr uint32_t descriptorBothway = 0;
constexpr uint32_t descriptorOneway = 1;
constexpr uint32_t descriptorIsolate = 2;

ZnMegacoTerm* termOf(const ZnGraphVertexNode* v)
{
    return static_cast<ZnMegacoTerm*>(v->element.id);
}

// Called for each edge of a removed vertex; a record may also sit on edges in other graphs
// (CopyEdges adds a reference), so it is freed only when the count reaches zero.
void releaseRecord(void*, void*, void* data, void* alloc)
{
    auto* record = static_cast<ZnMegacoTopologyRecord*>(data);
    if (--record->refCount == 0) {
        znAllocDeallocate(static_cast<ZnAlloc*>(alloc), sizeof(ZnMegacoTopologyRecord), record);
    }
}

int anyData(void*, void*)
{
    return 1;
}

ZnGraphVertexNode* vertexOf(ZnGraph* graph, ZnMegacoTerm* term)
{
    // A null termination maps to the graph's end, the same value callers read as absent.
    return term == nullptr ? znGraphEnd(graph) : znGraphFindVertex(graph, term);
}

// Linear scan in join order: the first matching name wins, and the graph's end is returned when
// none matches.
ZnGraphVertexNode* vertexByName(ZnGraph* graph, const char* name)
{
    for (ZnGraphVertexNode* v = znGraphBegin(graph); v != znGraphEnd(graph); v = v->next) {
        if (znMegacoTermNameEquals(termOf(v), name)) {
            return v;
        }
    }
    return znGraphEnd(graph);
}

bool hasChoose(const ZnMegacoTerminationId* id)
{
    return znMegacoTerminationIdHasChooseWildcard(id) != 0;
}

// The vertex a triple's id names: a normal id by name, "$" the action's first
// chosen termination; ROOT and "*" name none (the graph's end).
ZnGraphVertexNode* resolve(ZnGraph* graph, ZnMegacoTerm* firstChosen, const ZnMegacoTerminationId* id)
{
    if (znMegacoTerminationIdIsNormal(id)) {
        return vertexByName(graph, znMegacoTerminationIdGetId(id));
    }
    if (hasChoose(id) && !znMegacoTerminationIdHasAllWildcard(id)) {
        return vertexOf(graph, firstChosen);
    }
    return znGraphEnd(graph);
}

// Whether the triple's id names term (as its name, or "$" standing for the
// first chosen termination).
bool names(const ZnMegacoTerminationId* id, ZnMegacoTerm* term, ZnMegacoTerm* firstChosen)
{
    return znMegacoTermNameEquals(term, znMegacoTerminationIdGetId(id)) || (term == firstChosen && hasChoose(id));
}

} // namespace

int znMegacoTopologyAddTerm(ZnGraph* graph, ZnMegacoTerm* term, ZnAlloc* alloc)
{
    if (znGraphSize(graph) == 0) {
        term->orderIndex = 0;
    } else {
        // Example: indexes 0, 4 and 0xFFFFFFFE become 0, 1 and 2, and the new termination gets 3;
        // an empty graph starts at 0.
        if (termOf(znGraphBack(graph))->orderIndex == lastOrderIndex) {
            uint32_t index = 0;
            for (ZnGraphVertexNode* v = znGraphBegin(graph); v != znGraphEnd(graph); v = v->next) {
                termOf(v)->orderIndex = index++;
            }
        }
        term->orderIndex = termOf(znGraphBack(graph))->orderIndex + 1;
    }
    ZnGraphVertexNode* added = znGraphAddVertex(graph, term);
    if (added == znGraphEnd(graph)) {
        return 0;
    }
    // Without an allocator the vertex joins with no edges, so SetDirection finds no record for it.
    if (alloc == nullptr) {
        return 1;
    }
    // One edge runs from each earlier vertex to the new one, each with its own record at reference
    // count 1.
    for (ZnGraphVertexNode* v = znGraphBegin(graph); v != added; v = v->next) {
        auto* record = static_cast<ZnMegacoTopologyRecord*>(znAllocAllocate(alloc, sizeof(ZnMegacoTopologyRecord)));
        if (record != nullptr) {
            *record = {ZN_MEGACOTOPOLOGY_BOTHWAY, ZN_MEGACOTOPOLOGY_ISOLATE, 1};
            if (znGraphAddEdge(graph, v->element.id, term, record) != nullptr) {
                continue;
            }
            znAllocDeallocate(alloc, sizeof(ZnMegacoTopologyRecord), record);
        }
        znMegacoTopologyRemoveTerm(graph, term, alloc); // out of memory: no half-joined vertex
        return 0;
    }
    return 1;
}

void znMegacoTopologyRemoveTerm(ZnGraph* graph, ZnMegacoTerm* term, ZnAlloc* alloc)
{
    znGraphRemoveVertexNotify(graph, term, releaseRecord, alloc);
}

void znMegacoTopologySetDirection(ZnGraph* graph, ZnMegacoTerm* a, ZnMegacoTerm* b, uint32_t direction)
{
    ZnGraphVertexNode* va = vertexOf(graph, a);
    ZnGraphVertexNode* vb = vertexOf(graph, b);
    if (va == znGraphEnd(graph) || vb == znGraphEnd(graph)) {
        return;
    }
    // The record sits on the edge from the lower order index to the higher, so the lookup runs in
    // that direction whichever way a and b were passed.
    const bool aOlder = a->orderIndex < b->orderIndex;
    auto* record = static_cast<ZnMegacoTopologyRecord*>(
        aOlder ? znGraphFindOutEdgeDataIf(graph, va, vb, anyData, nullptr)
               : znGraphFindOutEdgeDataIf(graph, vb, va, anyData, nullptr));
    if (record == nullptr) {
        return;
    }
    switch (direction) {
    case descriptorBothway:
        record->current = ZN_MEGACOTOPOLOGY_BOTHWAY;
        break;
    case descriptorIsolate:
        record->current = ZN_MEGACOTOPOLOGY_ISOLATE;
        break;
    case descriptorOneway:
        // Oneway is stored relative to the older end: ONEWAY when a is older and ONEWAY_REVERSE
        // when b is older. Unknown direction values leave the record unchanged.
        record->current = aOlder ? ZN_MEGACOTOPOLOGY_ONEWAY : ZN_MEGACOTOPOLOGY_ONEWAY_REVERSE;
        break;
    default:
        break;
    }
}

void znMegacoTopologyApplyTerm(ZnGraph* graph, ZnMegacoTerm* firstChosen, const ZnMegacoTopologyDescriptor* descriptor,
                               ZnGraphVertexNode* vertex)
{
    // Only triples that name this termination are applied; a null descriptor or vertex, or the
    // graph's end, changes nothing.
    if (descriptor == nullptr || vertex == nullptr || vertex == znGraphEnd(graph)) {
        return;
    }
    ZnMegacoTerm* term = termOf(vertex);
    for (uint32_t i = 0; i < znMegacoTopologyDescriptorGetSize(descriptor); ++i) {
        const ZnMegacoTerminationId* from = znMegacoTopologyDescriptorGetFrom(descriptor, i);
        const ZnMegacoTerminationId* to = znMegacoTopologyDescriptorGetTo(descriptor, i);
        const uint32_t direction = znMegacoTopologyDescriptorGetDirection(descriptor, i);
        const bool termIsFrom = names(from, term, firstChosen);
        if (!termIsFrom && !names(to, term, firstChosen)) {
            continue;
        }
        ZnGraphVertexNode* other = resolve(graph, firstChosen, termIsFrom ? to : from);
        if (other != znGraphEnd(graph)) {
            if (termIsFrom) {
                znMegacoTopologySetDirection(graph, term, termOf(other), direction);
            } else {
                znMegacoTopologySetDirection(graph, termOf(other), term, direction);
            }
            continue;
        }
        // The other side names no vertex (ROOT, "*" or an unknown name), so the direction is set
        // between every vertex ahead of this one and this termination, which is passed second on
        // either side of the triple.
        for (ZnGraphVertexNode* v = znGraphBegin(graph); v != vertex; v = v->next) {
            znMegacoTopologySetDirection(graph, termOf(v), term, direction);
        }
    }
}

void znMegacoTopologyApply(ZnGraph* graph, ZnMegacoTerm* firstChosen, const ZnMegacoTopologyDescriptor* descriptor)
{
    if (descriptor == nullptr) {
        return;
    }
    ZnGraphVertexNode* end = znGraphEnd(graph);
    for (uint32_t i = 0; i < znMegacoTopologyDescriptorGetSize(descriptor); ++i) {
        ZnGraphVertexNode* from = resolve(graph, firstChosen, znMegacoTopologyDescriptorGetFrom(descriptor, i));
        ZnGraphVertexNode* to = resolve(graph, firstChosen, znMegacoTopologyDescriptorGetTo(descriptor, i));
        const uint32_t direction = znMegacoTopologyDescriptorGetDirection(descriptor, i);
        if (from != end && to != end) {
            znMegacoTopologySetDirection(graph, termOf(from), termOf(to), direction);
            continue;
        }
        // Otherwise every pair with x ahead of y is visited, a resolved end pinned and an
        // unresolved one matching any vertex. Example: with T1, T2, T3 and triple (T2, "*"), only
        // T2-T3 is set, because x must come first.
        for (ZnGraphVertexNode* x = znGraphBegin(graph); x != end; x = x->next) {
            if (from != end && x != from) {
                continue;
            }
            for (ZnGraphVertexNode* y = x->next; y != end; y = y->next) {
                if (to == end || y == to) {
                    znMegacoTopologySetDirection(graph, termOf(x), termOf(y), direction);
                }
            }
        }
    }
}

// Each edge gives its source as older, its target as newer, and both direction values as they
// stand now; records are held by pointer, so they must outlive the snapshot.
ZnMegacoTopologyDirections::ZnMegacoTopologyDirections(ZnGraph* graph)
{
    for (ZnGraphVertexNode* v = znGraphBegin(graph); v != znGraphEnd(graph); v = v->next) {
        for (ZnGraphEdgeNode* e = znGraphVertexOutEdgesBegin(v); e != znGraphVertexOutEdgesEnd(v); e = e->next) {
            auto* record = static_cast<ZnMegacoTopologyRecord*>(e->element.data);
            found_.push_back({termOf(v), static_cast<ZnMegacoTerm*>(e->element.other->id), record, record->current,
                              record->previous});
        }
    }
}

int ZnMegacoTopologyDirections::putBack() const
{
    int putBack = 1;
    // Every pair is tried, so that one refusal leaves no other pair as the
    // refused step made it.
    for (const Found& f : found_) {
        f.record->current = f.current;
        // Pairs whose saved current equals saved previous also go through
        // znMegacoTopologyPutBackPair; any 0 from it makes the result 0.
        if (f.current == f.previous && znMegacoTopologyPutBackPair(f.older, f.newer, f.record, f.previous) == 0) {
            putBack = 0;
        }
    }
    return putBack;
}

uint32_t znMegacoTopologyCount(ZnGraph* graph)
{
    return znGraphSize(graph);
}

ZnMegacoTerm* znMegacoTopologyGetTerm(ZnGraph* graph, uint32_t index)
{
    ZnGraphVertexNode* v = znGraphBegin(graph);
    for (uint32_t i = 0; i < index && v != znGraphEnd(graph); ++i) {
        v = v->next;
    }
    return v == znGraphEnd(graph) ? nullptr : termOf(v);
}

int znMegacoTopologyContains(ZnGraph* graph, ZnMegacoTerm* term)
{
    return vertexOf(graph, term) != znGraphEnd(graph) ? 1 : 0;
}

// Gives target the same in and out edges as vertex, sharing its records; 0 when vertex is not in
// source or an edge cannot be added, with edges already added kept.
int znMegacoTopologyCopyEdges(ZnGraph* source, ZnMegacoTerm* vertex, ZnGraph* targetGraph, ZnMegacoTerm* target)
{
    ZnGraphVertexNode* v = vertexOf(source, vertex);
    if (v == znGraphEnd(source)) {
        return 0;
    }
    for (int pass = 0; pass < 2; ++pass) {
        const bool out = pass == 0;
        ZnGraphEdgeNode* end = out ? znGraphVertexOutEdgesEnd(v) : znGraphVertexInEdgesEnd(v);
        for (ZnGraphEdgeNode* e = out ? znGraphVertexOutEdgesBegin(v) : znGraphVertexInEdgesBegin(v); e != end;
             e = e->next) {
            void* other = e->element.other->id;
            auto* record = static_cast<ZnMegacoTopologyRecord*>(e->element.data);
            if (znGraphAddEdge(targetGraph, out ? target : other, out ? other : target, record) == nullptr) {
                return 0;
            }
            // Each new edge takes its own reference, so removing the vertex from either graph
            // leaves the record alive for the other.
            ++record->refCount;
        }
    }
    // Target takes vertex's order index, so SetDirection ranks it against the same terminations as
    // before.
    target->orderIndex = vertex->orderIndex;
    return 1;
}
