/*
 * Implements the directed multigraph as two levels of lists: a vertex list whose elements each
 * carry an out-list and an in-list of edge records. znGraphAddEdge makes every edge, pushing the
 * out-record first and the in-record second, and the removal paths erase from both lists, so each
 * vertex's lists mirror its neighbours'. Vertex lookup is a linear scan that compares id pointers,
 * so id-based calls cost O(V) before their own work. Copies are rebuilt edge by edge through
 * znGraphAddEdge rather than copied list by list, and the callback walks read each successor
 * before calling out.
 */
#include "core/util/zngraph.h"

namespace {

using VertexList = _ZnListZnGraphVertexImpl;
using EdgeList = _ZnListZnGraphEdgeImpl;

// Erases from list the first record that names vertex with the given data.
bool eraseFirstRecord(_ZnListZnGraphEdge* list, const ZnGraphVertex* vertex, void* data)
{
    // Compares both the vertex pointer and the data pointer. Of two parallel edges A -> B with
    // data d1 and d2, only the record holding the given data goes, and of duplicates with the same
    // data only the first goes.
    for (ZnGraphEdgeNode* n = list->first; n != EdgeList::end(list); n = n->next) {
        if (n->element.other == vertex && n->element.data == data) {
            // Returning straight after the erase means the loop never advances through a node it
            // has just erased.
            EdgeList::erase(list, n);
            return true;
        }
    }
    return false;
}

// Erases from list the first record that names vertex and whose data the
// predicate accepts.
void eraseFirstRecordIf(_ZnListZnGraphEdge* list, const ZnGraphVertex* vertex, ZnGraphDataPredicate predicate,
                        void* arg)
{
    for (ZnGraphEdgeNode* n = list->first; n != EdgeList::end(list); n = n->next) {
        // A match needs the predicate to return exactly 1; any other nonzero value counts as a
        // miss, the same rule the vertex search uses.
        if (n->element.other == vertex && predicate(n->element.data, arg) == 1) {
            EdgeList::erase(list, n);
            return;
        }
    }
}

// Returns the data of the first record that names vertex and passes the predicate, or NULL. A NULL
// result cannot tell a missing edge from one stored with NULL data.
void* findRecordData(_ZnListZnGraphEdge* list, const ZnGraphVertex* vertex, ZnGraphDataPredicate predicate,
                     void* arg)
{
    for (ZnGraphEdgeNode* n = list->first; n != EdgeList::end(list); n = n->next) {
        if (n->element.other == vertex && predicate(n->element.data, arg) == 1) {
            return n->element.data;
        }
    }
    return nullptr;
}

// Predicate for the exact-data forms: it matches by pointer identity, never by what the data
// points to.
int dataEquals(void* data, void* wanted)
{
    return data == wanted ? 1 : 0;
}

// Callback that drops every report, so znGraphRemoveVertex can reuse the notifying removal.
void ignoreRemovedEdge(void*, void*, void*, void*) {}

// Rebuilds into g (empty, over its own allocator) the source's edges in
// vertex order, then out-edge order.
bool addEdgesOf(ZnGraph* g, const ZnGraph* source)
{
    const _ZnListZnGraphVertex* vertices = &source->vertices;
    for (const ZnGraphVertexNode* v = vertices->first; v != VertexList::end(vertices); v = v->next) {
        const _ZnListZnGraphEdge* out = &v->element.outEdges;
        for (const ZnGraphEdgeNode* e = out->first; e != EdgeList::end(out); e = e->next) {
            // Adding by id goes through znGraphAddEdge, which makes any end vertex g lacks. That
            // call returns NULL only when memory ran out, and the first such failure stops the
            // rebuild.
            if (znGraphAddEdge(g, v->element.id, e->element.other->id, e->element.data) == nullptr) {
                return false;
            }
        }
    }
    return true;
}

// Calls fn over one edge list of vertex; out-lists name the target, in-lists
// the source.
int forEachRecord(ZnGraphVertex* vertex, bool out, ZnGraphEdgeFn fn, void* arg)
{
    // out picks both the list to walk and the end the vertex takes at the call: from for
    // out-records, to for in-records. Either way fn sees (from, to) in edge direction.
    _ZnListZnGraphEdge* list = out ? &vertex->outEdges : &vertex->inEdges;
    for (ZnGraphEdgeNode* e = list->first; e != EdgeList::end(list);) {
        ZnGraphEdgeNode* next = e->next;
        void* other = e->element.other->id;
        void* data = e->element.data;
        const int stop = out ? fn(vertex->id, other, data, arg) : fn(other, vertex->id, data, arg);
        // Any nonzero return from fn stops the walk at once, and the caller gets 1, not fn's own
        // value.
        if (stop != 0) {
            return 1;
        }
        e = next;
    }
    return 0;
}

} // namespace

// The id is shared, not copied. If the in-list copy fails, the out-list copy made just before is
// cleared, so the caller sees a plain failure with no list left behind.
bool ZnGraphVertexOps::copyConstruct(ZnGraphVertex* slot, const ZnGraphVertex* source, ZnAlloc* alloc)
{
    slot->id = source->id;
    if (EdgeList::constructCopy(&slot->outEdges, &source->outEdges, alloc) == nullptr) {
        return false;
    }
    if (EdgeList::constructCopy(&slot->inEdges, &source->inEdges, alloc) == nullptr) {
        EdgeList::clear(&slot->outEdges);
        return false;
    }
    return true;
}

void ZnGraphVertexOps::destruct(ZnGraphVertex* vertex)
{
    EdgeList::clear(&vertex->outEdges);
    EdgeList::clear(&vertex->inEdges);
}

ZnGraph* znGraphConstruct(ZnGraph* g, ZnAlloc* alloc)
{
    // Only the vertex list is built here. Each vertex builds its own two edge lists on this same
    // allocator when it is added.
    VertexList::construct(&g->vertices, alloc);
    return g;
}

ZnGraph* znGraphConstructCopy(ZnGraph* g, const ZnGraph* source, ZnAlloc* alloc)
{
    // The target is constructed before the rebuild so that znGraphClear has a valid list to empty
    // on failure.
    znGraphConstruct(g, alloc);
    if (!addEdgesOf(g, source)) {
        znGraphClear(g);
        return nullptr;
    }
    return g;
}

ZnGraph* znGraphCopy(ZnGraph* g, const ZnGraph* source)
{
    // The new content is built first in a local graph on g's own allocator. Only after that
    // succeeds is g cleared and the lists swapped, so on failure g keeps its old vertices and
    // edges.
    ZnGraph fresh;
    if (znGraphConstructCopy(&fresh, source, g->vertices.allocator) == nullptr) {
        return nullptr;
    }
    znGraphClear(g);
    VertexList::swap(&g->vertices, &fresh.vertices);
    return g;
}

void znGraphDestruct(ZnGraph* g)
{
    VertexList::clear(&g->vertices);
}

void znGraphClear(ZnGraph* g)
{
    VertexList::clear(&g->vertices);
}

ZnGraphVertexNode* znGraphAddVertex(ZnGraph* g, void* id)
{
    // The vertex is built on the stack and handed to pushBack by pointer, with its lists made on
    // the graph's allocator. No check for an existing id is made, so adding an id twice yields two
    // vertices, and lookups find only the earlier one.
    ZnGraphVertex vertex;
    vertex.id = id;
    EdgeList::construct(&vertex.outEdges, g->vertices.allocator);
    EdgeList::construct(&vertex.inEdges, g->vertices.allocator);
    return VertexList::pushBack(&g->vertices, &vertex);
}

ZnGraphEdgeNode* znGraphAddEdge(ZnGraph* g, void* from, void* to, void* data)
{
    ZnGraphVertexNode* end = znGraphEnd(g);
    // added records the vertices this call created, so a later failure erases exactly those and
    // leaves existing ones alone.
    ZnGraphVertexNode* added[2] = {nullptr, nullptr};
    ZnGraphVertexNode* fromNode = znGraphFindVertex(g, from);
    if (fromNode == end) {
        fromNode = added[0] = znGraphAddVertex(g, from);
    }
    // The search for to runs after from is added, so a self-loop on a new id (from == to) finds
    // the vertex just made instead of adding a second one. When from could not be made, to is
    // neither searched for nor made.
    ZnGraphVertexNode* toNode = fromNode == end ? end : znGraphFindVertex(g, to);
    if (fromNode != end && toNode == end) {
        toNode = added[1] = znGraphAddVertex(g, to);
    }
    if (fromNode != end && toNode != end) {
        // Each record stores the element address of the other end rather than its id, so later
        // walks reach the neighbour without a search.
        ZnGraphEdge out{&toNode->element, data};
        ZnGraphEdgeNode* outNode = EdgeList::pushBack(&fromNode->element.outEdges, &out);
        if (outNode != EdgeList::end(&fromNode->element.outEdges)) {
            ZnGraphEdge in{&fromNode->element, data};
            ZnGraphEdgeNode* inNode = EdgeList::pushBack(&toNode->element.inEdges, &in);
            if (inNode != EdgeList::end(&toNode->element.inEdges)) {
                return inNode;
            }
            // The in-record could not be made, so the out-record is dropped again before the
            // vertex rollback below.
            EdgeList::erase(&fromNode->element.outEdges, outNode);
        }
    }
    // Out of memory: take back what this call added, so no edge is half held.
    for (ZnGraphVertexNode* v : {added[1], added[0]}) {
        // Erasing to's vertex before from's undoes the additions in reverse order. Entries left
        // NULL are skipped, and so are entries equal to end because that addition itself failed.
        if (v != nullptr && v != end) {
            VertexList::erase(&g->vertices, v);
        }
    }
    return nullptr;
}

void znGraphRemoveEdgeIf(ZnGraph* g, void* from, void* to, ZnGraphDataPredicate predicate, void* arg)
{
    // Both ends are looked up first; an unknown id on either side makes the call a no-op rather
    // than adding vertices.
    ZnGraphVertexNode* fromNode = znGraphFindVertex(g, from);
    ZnGraphVertexNode* toNode = znGraphFindVertex(g, to);
    if (fromNode == znGraphEnd(g) || toNode == znGraphEnd(g)) {
        return;
    }
    // The out-list and the in-list are searched separately, and each loses the first record that
    // names the other end and passes the predicate. With duplicates of the same edge, one call
    // removes one copy.
    eraseFirstRecordIf(&fromNode->element.outEdges, &toNode->element, predicate, arg);
    eraseFirstRecordIf(&toNode->element.inEdges, &fromNode->element, predicate, arg);
}

void znGraphRemoveEdge(ZnGraph* g, void* from, void* to, void* data)
{
    znGraphRemoveEdgeIf(g, from, to, dataEquals, data);
}

ZnGraphVertexNode* znGraphRemoveVertexNotify(ZnGraph* g, void* id, ZnGraphRemoveCallback callback, void* arg)
{
    ZnGraphVertexNode* node = znGraphFindVertex(g, id);
    // An unknown id returns end without calling the callback.
    if (node == znGraphEnd(g)) {
        return node;
    }
    ZnGraphVertex* self = &node->element;
    // A self-loop's in-record goes with its out-record, so each edge is
    // reported once.
    for (ZnGraphEdgeNode* e = self->outEdges.first; e != EdgeList::end(&self->outEdges);) {
        ZnGraphEdgeNode* next = e->next;
        // The partner record in the other vertex is erased before the callback runs, so the
        // callback may release the data while no other vertex still names it. This vertex's own
        // records stay in place until the vertex is erased at the end.
        const ZnGraphEdge edge = e->element;
        eraseFirstRecord(&edge.other->inEdges, self, edge.data);
        callback(self->id, edge.other->id, edge.data, arg);
        e = next;
    }
    // Example: with edges B -> A, B -> B and C -> B, removing B makes the first loop report (B, A)
    // and (B, B) and erase B's self in-record as well, so this loop reports only (C, B).
    for (ZnGraphEdgeNode* e = self->inEdges.first; e != EdgeList::end(&self->inEdges);) {
        ZnGraphEdgeNode* next = e->next;
        const ZnGraphEdge edge = e->element;
        eraseFirstRecord(&edge.other->outEdges, self, edge.data);
        callback(edge.other->id, self->id, edge.data, arg);
        e = next;
    }
    // The vertex's own out- and in-records are not erased one by one here; they go with the vertex
    // node.
    return VertexList::erase(&g->vertices, node);
}

ZnGraphVertexNode* znGraphRemoveVertex(ZnGraph* g, void* id)
{
    return znGraphRemoveVertexNotify(g, id, ignoreRemovedEdge, nullptr);
}

void znGraphRemoveAllEdges(ZnGraph* g)
{
    // Each vertex's two lists are cleared without any callback, so edge data is not reported; the
    // vertices and their order stay.
    for (ZnGraphVertexNode* v = g->vertices.first; v != znGraphEnd(g); v = v->next) {
        EdgeList::clear(&v->element.outEdges);
        EdgeList::clear(&v->element.inEdges);
    }
}

uint32_t znGraphSize(const ZnGraph* g)
{
    // Counts vertices, not edges.
    return g->vertices.size;
}

ZnGraphVertexNode* znGraphBegin(ZnGraph* g)
{
    return g->vertices.first;
}

ZnGraphVertexNode* znGraphEnd(ZnGraph* g)
{
    return VertexList::end(&g->vertices);
}

ZnGraphVertexNode* znGraphBack(ZnGraph* g)
{
    return g->vertices.end.prev;
}

ZnAlloc* znGraphGetAllocator(const ZnGraph* g)
{
    return g->vertices.allocator;
}

ZnGraphVertexNode* znGraphFindVertexIf(ZnGraph* g, ZnGraphIdPredicate predicate, void* arg)
{
    ZnGraphVertexNode* v = g->vertices.first;
    // A vertex matches only when the predicate returns exactly 1; the result is end when none
    // does.
    while (v != znGraphEnd(g) && predicate(v->element.id, arg) != 1) {
        v = v->next;
    }
    return v;
}

ZnGraphVertexNode* znGraphFindVertex(ZnGraph* g, void* id)
{
    ZnGraphVertexNode* v = g->vertices.first;
    // Returns end for an unknown id, and every caller in this file checks for end before touching
    // the element.
    while (v != znGraphEnd(g) && v->element.id != id) {
        v = v->next;
    }
    return v;
}

void* znGraphFindVertexIdIf(ZnGraph* g, ZnGraphIdPredicate predicate, void* arg)
{
    ZnGraphVertexNode* v = znGraphFindVertexIf(g, predicate, arg);
    // NULL stands for no match, so a vertex whose id is NULL cannot be told apart from a miss.
    return v == znGraphEnd(g) ? nullptr : v->element.id;
}

ZnGraphEdgeNode* znGraphVertexOutEdgesBegin(ZnGraphVertexNode* v)
{
    return v->element.outEdges.first;
}

ZnGraphEdgeNode* znGraphVertexOutEdgesEnd(ZnGraphVertexNode* v)
{
    return EdgeList::end(&v->element.outEdges);
}

ZnGraphEdgeNode* znGraphVertexInEdgesBegin(ZnGraphVertexNode* v)
{
    return v->element.inEdges.first;
}

ZnGraphEdgeNode* znGraphVertexInEdgesEnd(ZnGraphVertexNode* v)
{
    return EdgeList::end(&v->element.inEdges);
}

int znGraphForEachVertex(ZnGraph* g, ZnGraphVertexFn fn, void* arg)
{
    for (ZnGraphVertexNode* v = g->vertices.first; v != znGraphEnd(g);) {
        ZnGraphVertexNode* next = v->next;
        if (fn(v->element.id, arg) != 0) {
            return 1;
        }
        v = next;
    }
    return 0;
}

int znGraphForEachEdge(ZnGraph* g, ZnGraphEdgeFn fn, void* arg)
{
    // Walks the vertices in list order and, for each, only its out-list, so every edge is visited
    // once, from its source.
    for (ZnGraphVertexNode* v = g->vertices.first; v != znGraphEnd(g);) {
        ZnGraphVertexNode* next = v->next;
        if (forEachRecord(&v->element, true, fn, arg) != 0) {
            return 1;
        }
        v = next;
    }
    return 0;
}

int znGraphForEachOutEdge(ZnGraph* g, void* id, ZnGraphEdgeFn fn, void* arg)
{
    ZnGraphVertexNode* v = znGraphFindVertex(g, id);
    // An unknown id gives 0, the same as a walk that ran to the end.
    return v == znGraphEnd(g) ? 0 : forEachRecord(&v->element, true, fn, arg);
}

int znGraphForEachInEdge(ZnGraph* g, void* id, ZnGraphEdgeFn fn, void* arg)
{
    ZnGraphVertexNode* v = znGraphFindVertex(g, id);
    return v == znGraphEnd(g) ? 0 : forEachRecord(&v->element, false, fn, arg);
}

void* znGraphFindOutEdgeDataIf(ZnGraph* g, ZnGraphVertexNode* from, ZnGraphVertexNode* to,
                               ZnGraphDataPredicate predicate, void* arg)
{
    // If either node equals end, the result is NULL without any search.
    if (from == znGraphEnd(g) || to == znGraphEnd(g)) {
        return nullptr;
    }
    return findRecordData(&from->element.outEdges, &to->element, predicate, arg);
}

void* znGraphFindEdgeDataIf(ZnGraph* g, void* from, void* to, ZnGraphDataPredicate predicate, void* arg)
{
    // Looks up both ids and then searches the source's out-list.
    return znGraphFindOutEdgeDataIf(g, znGraphFindVertex(g, from), znGraphFindVertex(g, to), predicate, arg);
}

void* znGraphFindInEdgeDataIf(ZnGraph* g, ZnGraphVertexNode* to, ZnGraphVertexNode* from,
                              ZnGraphDataPredicate predicate, void* arg)
{
    if (from == znGraphEnd(g) || to == znGraphEnd(g)) {
        return nullptr;
    }
    // Searches the target's in-list for records that name from; note that the node arguments come
    // in (to, from) order.
    return findRecordData(&to->element.inEdges, &from->element, predicate, arg);
}
