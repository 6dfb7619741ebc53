#ifndef ZN_CORE_UTIL_ZNGRAPH_H
#define ZN_CORE_UTIL_ZNGRAPH_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znlist.h"

// A directed multigraph keyed by pointer-sized vertex ids (the user's
// objects), vertices in the order they were added. Each edge A -> B with data
// d is held twice: {B, d} in A's out-list and {A, d} in B's in-list. The graph
// owns its vertices and both records of every edge, not what ids and data
// point to: edge data is released by the caller, in the removal callback.

struct ZnGraphVertex;

// other: the vertex element inside the other end's node (nodes never move).
struct ZnGraphEdge {
    ZnGraphVertex* other;
    void* data;
    friend bool operator==(const ZnGraphEdge&, const ZnGraphEdge&) = default;
};

ZN_LIST_DECLARE(ZnGraphEdge, ZnGraphEdge, ZnPlainOps<ZnGraphEdge>)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnGraphEdge, ZnGraphEdge)
ZN_LIST_DECLARE_EQUAL(ZnGraphEdge)

struct ZnGraphVertex {
    void* id;
    _ZnListZnGraphEdge outEdges;
    _ZnListZnGraphEdge inEdges;
};

// A copied vertex takes copies of both edge lists on the given allocator; two
// vertices are equal only when they are the same object.
struct ZnGraphVertexOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnGraphVertex* slot, const ZnGraphVertex* source, ZnAlloc* alloc);
    static void destruct(ZnGraphVertex* vertex);
    static int equal(const ZnGraphVertex* a, const ZnGraphVertex* b) { return a == b ? 1 : 0; }
};

ZN_LIST_DECLARE(ZnGraphVertex, ZnGraphVertex, ZnGraphVertexOps)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnGraphVertex, ZnGraphVertex)
ZN_LIST_DECLARE_EQUAL(ZnGraphVertex)

struct ZnGraph {
    _ZnListZnGraphVertex vertices;
};

using ZnGraphVertexNode = _ZnListZnGraphVertexNode;
using ZnGraphEdgeNode = _ZnListZnGraphEdgeNode;

typedef int (*ZnGraphIdPredicate)(void* id, void* arg);
typedef int (*ZnGraphDataPredicate)(void* data, void* arg);
typedef int (*ZnGraphVertexFn)(void* id, void* arg);
typedef int (*ZnGraphEdgeFn)(void* from, void* to, void* data, void* arg);
typedef void (*ZnGraphRemoveCallback)(void* from, void* to, void* data, void* arg);

ZnGraph* znGraphConstruct(ZnGraph* g, ZnAlloc* alloc);
// Both rebuild the graph from the source's edges; NULL when memory ran out
// (ConstructCopy then leaves an empty graph, Copy the graph as it was).
ZnGraph* znGraphConstructCopy(ZnGraph* g, const ZnGraph* source, ZnAlloc* alloc);
ZnGraph* znGraphCopy(ZnGraph* g, const ZnGraph* source);
void znGraphDestruct(ZnGraph* g);
void znGraphClear(ZnGraph* g);

ZnGraphVertexNode* znGraphAddVertex(ZnGraph* g, void* id);
// The new in-list record, or NULL with the graph unchanged when memory ran out.
ZnGraphEdgeNode* znGraphAddEdge(ZnGraph* g, void* from, void* to, void* data);
void znGraphRemoveEdgeIf(ZnGraph* g, void* from, void* to, ZnGraphDataPredicate predicate, void* arg);
void znGraphRemoveEdge(ZnGraph* g, void* from, void* to, void* data);
// The callback gets (from id, to id, data, arg) once per removed edge.
ZnGraphVertexNode* znGraphRemoveVertexNotify(ZnGraph* g, void* id, ZnGraphRemoveCallback callback, void* arg);
ZnGraphVertexNode* znGraphRemoveVertex(ZnGraph* g, void* id);
void znGraphRemoveAllEdges(ZnGraph* g);

uint32_t znGraphSize(const ZnGraph* g);
ZnGraphVertexNode* znGraphBegin(ZnGraph* g);
ZnGraphVertexNode* znGraphEnd(ZnGraph* g);
ZnGraphVertexNode* znGraphBack(ZnGraph* g);
ZnAlloc* znGraphGetAllocator(const ZnGraph* g);

ZnGraphVertexNode* znGraphFindVertexIf(ZnGraph* g, ZnGraphIdPredicate predicate, void* arg);
ZnGraphVertexNode* znGraphFindVertex(ZnGraph* g, void* id);
void* znGraphFindVertexIdIf(ZnGraph* g, ZnGraphIdPredicate predicate, void* arg);

ZnGraphEdgeNode* znGraphVertexOutEdgesBegin(ZnGraphVertexNode* v);
ZnGraphEdgeNode* znGraphVertexOutEdgesEnd(ZnGraphVertexNode* v);
ZnGraphEdgeNode* znGraphVertexInEdgesBegin(ZnGraphVertexNode* v);
ZnGraphEdgeNode* znGraphVertexInEdgesEnd(ZnGraphVertexNode* v);

// Each returns 1 as soon as fn returns nonzero, else 0. The successor is read
// before fn runs, so fn may erase the node it was given.
int znGraphForEachVertex(ZnGraph* g, ZnGraphVertexFn fn, void* arg);
int znGraphForEachEdge(ZnGraph* g, ZnGraphEdgeFn fn, void* arg);
int znGraphForEachOutEdge(ZnGraph* g, void* id, ZnGraphEdgeFn fn, void* arg);
int znGraphForEachInEdge(ZnGraph* g, void* id, ZnGraphEdgeFn fn, void* arg);

void* znGraphFindOutEdgeDataIf(ZnGraph* g, ZnGraphVertexNode* from, ZnGraphVertexNode* to,
                               ZnGraphDataPredicate predicate, void* arg);
void* znGraphFindEdgeDataIf(ZnGraph* g, void* from, void* to, ZnGraphDataPredicate predicate, void* arg);
void* znGraphFindInEdgeDataIf(ZnGraph* g, ZnGraphVertexNode* to, ZnGraphVertexNode* from,
                              ZnGraphDataPredicate predicate, void* arg);

#endif
