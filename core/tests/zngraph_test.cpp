/*
 * Tests a directed multigraph whose vertices and edge data are plain pointers. Each edge is held
 * as two records: an out record at its source and an in record at its target. The tests cover
 * parallel edges and self loops, vertex removal with a callback per removed edge, copies that
 * rebuild from the edge walk on another allocator, allocation failures that must leave no
 * half-held edge, and lookups and walks. A randomized run checks the graph against a multiset
 * model. Helpers turn small integers into ids, collect walked edges, and check that every out
 * record has its matching in record.
 */
#include "core/util/zngraph.h"

#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

using Edge = std::tuple<void*, void*, void*>;

// Small integers cast to pointers serve as both vertex ids and edge data; they are only compared,
// never dereferenced.
void* id(int n)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(n));
}

// Returning 0 lets the walk go on; a nonzero return stops it and becomes the walk's result, as
// stopOnData shows.
int collectEdge(void* from, void* to, void* data, void* arg)
{
    static_cast<std::vector<Edge>*>(arg)->emplace_back(from, to, data);
    return 0;
}

std::vector<Edge> edges(ZnGraph* g)
{
    std::vector<Edge> out;
    // Every walk through this helper must run to the end, since collectEdge never stops it.
    EXPECT_EQ(znGraphForEachEdge(g, collectEdge, &out), 0);
    return out;
}

std::vector<void*> vertexIds(ZnGraph* g)
{
    std::vector<void*> out;
    // Vertices are read in list order, so tests can check which vertices exist and in what order.
    for (ZnGraphVertexNode* v = znGraphBegin(g); v != znGraphEnd(g); v = v->next) {
        out.push_back(v->element.id);
    }
    return out;
}

// Counts the records in one edge list that point at the given other vertex with the given data;
// parallel edges give counts above 1.
size_t countRecords(_ZnListZnGraphEdge* list, const ZnGraphVertex* other, void* data)
{
    size_t n = 0;
    for (ZnGraphEdgeNode* e = list->first; e != _ZnListZnGraphEdgeEnd(list); e = e->next) {
        n += e->element.other == other && e->element.data == data;
    }
    return n;
}

// Every record has its twin at the other end, as many times as it is held.
void expectConsistent(ZnGraph* g)
{
    size_t outRecords = 0;
    size_t inRecords = 0;
    for (ZnGraphVertexNode* v = znGraphBegin(g); v != znGraphEnd(g); v = v->next) {
        ZnGraphVertex* self = &v->element;
        for (ZnGraphEdgeNode* e = znGraphVertexOutEdgesBegin(v); e != znGraphVertexOutEdgesEnd(v); e = e->next) {
            // Each out record's multiplicity at its source must equal the matching in record's
            // multiplicity at its target. For example, two parallel edges 1 to 2 with data 7 give
            // 2 on both sides.
            EXPECT_EQ(countRecords(&self->outEdges, e->element.other, e->element.data),
                      countRecords(&e->element.other->inEdges, self, e->element.data));
            ++outRecords;
        }
        inRecords += self->inEdges.size;
    }
    // Equal totals also rule out in records that have no out record at all.
    EXPECT_EQ(outRecords, inRecords);
}

// Collects removal callbacks in the order they come.
struct Removed {
    std::vector<Edge> calls;
};

void recordRemoval(void* from, void* to, void* data, void* arg)
{
    static_cast<Removed*>(arg)->calls.emplace_back(from, to, data);
}

// Each test gets a fresh graph on a counting allocator, so it can inject failures and count live
// blocks; TearDown frees the graph.
class Graph : public ::testing::Test {
protected:
    void SetUp() override { znGraphConstruct(&g, alloc.get()); }
    void TearDown() override { znGraphDestruct(&g); }

    CountingAlloc alloc;
    ZnGraph g{};
};

TEST_F(Graph, ParallelEdgesAreHeldTwiceAndRemovedOneAtATime)
{
    // The same edge added twice is held twice, with two out records at 1 and two in records at 2.
    ASSERT_NE(znGraphAddEdge(&g, id(1), id(2), id(7)), nullptr);
    ASSERT_NE(znGraphAddEdge(&g, id(1), id(2), id(7)), nullptr);
    ZnGraphVertexNode* a = znGraphFindVertex(&g, id(1));
    ZnGraphVertexNode* b = znGraphFindVertex(&g, id(2));
    EXPECT_EQ(a->element.outEdges.size, 2u);
    EXPECT_EQ(b->element.inEdges.size, 2u);
    znGraphRemoveEdge(&g, id(1), id(2), id(7));
    EXPECT_EQ(a->element.outEdges.size, 1u);
    EXPECT_EQ(b->element.inEdges.size, 1u);
    // Neither call removes anything: the first has the wrong data, and the second names a target
    // vertex that does not exist.
    znGraphRemoveEdge(&g, id(1), id(2), id(8));
    znGraphRemoveEdge(&g, id(1), id(9), id(7));
    EXPECT_EQ(edges(&g), (std::vector<Edge>{{id(1), id(2), id(7)}}));
}

TEST_F(Graph, RemovingTheMiddleOfAChainCallsBackOncePerEdge)
{
    znGraphAddEdge(&g, id(1), id(2), id(12));
    znGraphAddEdge(&g, id(2), id(3), id(23));
    Removed removed;
    // Removing vertex 2 of the chain 1 to 2 to 3 returns the node that followed it, vertex 3.
    ZnGraphVertexNode* next = znGraphRemoveVertexNotify(&g, id(2), recordRemoval, &removed);
    EXPECT_EQ(next, znGraphFindVertex(&g, id(3)));
    // The out edge is reported before the in edge, once each. Vertices 1 and 3 remain, but
    // isolated.
    EXPECT_EQ(removed.calls, (std::vector<Edge>{{id(2), id(3), id(23)}, {id(1), id(2), id(12)}}));
    EXPECT_EQ(vertexIds(&g), (std::vector<void*>{id(1), id(3)}));
    for (ZnGraphVertexNode* v = znGraphBegin(&g); v != znGraphEnd(&g); v = v->next) {
        EXPECT_EQ(v->element.outEdges.size + v->element.inEdges.size, 0u);
    }
    // Removing a vertex that is absent returns End and calls nothing.
    EXPECT_EQ(znGraphRemoveVertexNotify(&g, id(2), recordRemoval, &removed), znGraphEnd(&g));
    EXPECT_EQ(removed.calls.size(), 2u);
}

TEST_F(Graph, SelfLoopsAndParallelEdgesAreReportedOnceEach)
{
    // A self loop puts both of its records at vertex 1, yet removal must report each edge once and
    // not once per record.
    znGraphAddEdge(&g, id(1), id(1), id(5));
    znGraphAddEdge(&g, id(1), id(1), id(5));
    znGraphAddEdge(&g, id(2), id(1), id(6));
    znGraphAddEdge(&g, id(2), id(1), id(6));
    znGraphAddEdge(&g, id(1), id(2), id(6));
    Removed removed;
    znGraphRemoveVertexNotify(&g, id(1), recordRemoval, &removed);
    // Compared as a multiset, since only the count of each edge matters here, not the order.
    std::multiset<Edge> calls(removed.calls.begin(), removed.calls.end());
    EXPECT_EQ(calls, (std::multiset<Edge>{{id(1), id(1), id(5)},
                                          {id(1), id(1), id(5)},
                                          {id(2), id(1), id(6)},
                                          {id(2), id(1), id(6)},
                                          {id(1), id(2), id(6)}}));
    ZnGraphVertexNode* b = znGraphFindVertex(&g, id(2));
    EXPECT_EQ(b->element.outEdges.size + b->element.inEdges.size, 0u);
    // Vertex 2 is now isolated and last, so its removal returns End and leaves the graph empty.
    EXPECT_EQ(znGraphRemoveVertex(&g, id(2)), znGraphEnd(&g));
    EXPECT_EQ(znGraphSize(&g), 0u);
}

TEST_F(Graph, CopyRebuildsFromEdgesOnTheCopysAllocator)
{
    znGraphAddVertex(&g, id(9));
    znGraphAddEdge(&g, id(3), id(1), id(31));
    znGraphAddEdge(&g, id(1), id(2), id(12));
    znGraphAddEdge(&g, id(3), id(2), id(32));
    CountingAlloc other;
    ZnGraph copy;
    // The copy replays the source's edge walk. The source's vertex order is 9, 3, 1, 2, so the
    // edges come as 3 to 1, then 3 to 2, then 1 to 2. The copy therefore creates vertices 3, 1, 2,
    // and 9, which has no edges, never appears.
    ASSERT_EQ(znGraphConstructCopy(&copy, &g, other.get()), &copy);
    EXPECT_EQ(vertexIds(&copy), (std::vector<void*>{id(3), id(1), id(2)})) << "the isolated vertex 9 is dropped";
    EXPECT_EQ(edges(&copy),
              (std::vector<Edge>{{id(3), id(1), id(31)}, {id(3), id(2), id(32)}, {id(1), id(2), id(12)}}));
    EXPECT_EQ(znGraphGetAllocator(&copy), other.get());
    const size_t sourceBlocks = alloc.liveBlocks();
    // Three vertices plus two records for each of three edges gives 9 blocks.
    EXPECT_EQ(other.liveBlocks(), 3u + 2 * 3u);
    expectConsistent(&copy);
    znGraphDestruct(&copy);
    // Destructing the copy frees nothing from the source's allocator.
    EXPECT_EQ(alloc.liveBlocks(), sourceBlocks);
}

TEST_F(Graph, CopiesThatRunOutOfMemoryReportIt)
{
    znGraphAddEdge(&g, id(1), id(2), id(12));
    znGraphAddEdge(&g, id(2), id(3), id(23));
    CountingAlloc other;
    ZnGraph copy;
    // Lets four allocations succeed. The edge 1 to 2 uses all four (two vertices and two records),
    // so creating vertex 3 fails.
    other.failAfter(4);
    EXPECT_EQ(znGraphConstructCopy(&copy, &g, other.get()), nullptr);
    // The failed copy is rolled back completely: no vertices and no live blocks.
    EXPECT_EQ(znGraphSize(&copy), 0u);
    EXPECT_EQ(other.liveBlocks(), 0u);

    // A budget of -1 lifts the limit.
    other.failAfter(-1);
    znGraphAddEdge(&copy, id(8), id(8), id(88));
    other.failAfter(4);
    // A failed copy assignment leaves the target exactly as it was, with its self loop on 8.
    EXPECT_EQ(znGraphCopy(&copy, &g), nullptr);
    EXPECT_EQ(edges(&copy), (std::vector<Edge>{{id(8), id(8), id(88)}})) << "a failed assignment changes nothing";
    other.failAfter(-1);
    EXPECT_EQ(znGraphCopy(&copy, &g), &copy);
    EXPECT_EQ(edges(&copy), edges(&g));
    znGraphDestruct(&copy);
}

TEST_F(Graph, AnEdgeThatCannotBeHeldTwiceIsNotHeldAtAll)
{
    znGraphAddEdge(&g, id(1), id(2), id(12));
    // A new edge between two new vertices takes four blocks: two vertices and
    // two records. Fail at each of them.
    for (int budget = 0; budget < 4; ++budget) {
        // Budget n lets n allocations succeed and fails the next, so budgets 0 to 3 hit each of
        // the four blocks in turn.
        alloc.failAfter(budget);
        EXPECT_EQ(znGraphAddEdge(&g, id(5), id(6), id(56)), nullptr) << budget;
        alloc.failAfter(-1);
        EXPECT_EQ(vertexIds(&g), (std::vector<void*>{id(1), id(2)})) << budget;
        EXPECT_EQ(edges(&g), (std::vector<Edge>{{id(1), id(2), id(12)}})) << budget;
        expectConsistent(&g);
    }
    // Both vertices already exist, so only the two records are needed. The second record fails,
    // and the first must be undone, leaving vertex 2 with no out record.
    alloc.failAfter(1);
    EXPECT_EQ(znGraphAddEdge(&g, id(2), id(1), id(21)), nullptr);
    alloc.failAfter(-1);
    EXPECT_EQ(znGraphFindVertex(&g, id(2))->element.outEdges.size, 0u);
}

// A predicate on one pointer, used for vertex ids as well as edge data.
int stopAt(void* data, void* arg)
{
    return data == arg ? 1 : 0;
}

int isThree(void* vertex, void*)
{
    return vertex == id(3) ? 1 : 0;
}

// Removes the very edge being visited. The walk must survive that, which the test shows by ending
// with no edges.
int eraseGivenEdge(void* from, void* to, void* data, void* arg)
{
    znGraphRemoveEdge(static_cast<ZnGraph*>(arg), from, to, data);
    return 0;
}

int stopOnData(void*, void*, void* data, void* arg)
{
    return data == arg ? 1 : 0;
}

TEST_F(Graph, LookupsAndWalks)
{
    // On an empty graph, Back gives null and Begin equals End.
    EXPECT_EQ(znGraphBack(&g), nullptr);
    EXPECT_EQ(znGraphBegin(&g), znGraphEnd(&g));
    znGraphAddEdge(&g, id(1), id(2), id(10));
    znGraphAddEdge(&g, id(1), id(2), id(11));
    znGraphAddEdge(&g, id(3), id(1), id(31));
    EXPECT_EQ(znGraphBack(&g)->element.id, id(3));
    EXPECT_EQ(znGraphFindVertexIdIf(&g, isThree, nullptr), id(3));
    EXPECT_EQ(znGraphFindVertexIf(&g, stopAt, id(4)), znGraphEnd(&g));
    EXPECT_EQ(znGraphFindVertexIdIf(&g, stopAt, id(4)), nullptr);
    // The search follows only the given direction: the reverse pair or an unknown source gives
    // null.
    EXPECT_EQ(znGraphFindEdgeDataIf(&g, id(1), id(2), stopAt, id(11)), id(11));
    EXPECT_EQ(znGraphFindEdgeDataIf(&g, id(2), id(1), stopAt, id(11)), nullptr);
    EXPECT_EQ(znGraphFindEdgeDataIf(&g, id(7), id(1), stopAt, id(11)), nullptr);
    // This lookup takes vertex nodes and searches vertex 1's in records whose other end is vertex
    // 3.
    EXPECT_EQ(znGraphFindInEdgeDataIf(&g, znGraphFindVertex(&g, id(1)), znGraphFindVertex(&g, id(3)), stopAt, id(31)),
              id(31));

    std::vector<Edge> seen;
    EXPECT_EQ(znGraphForEachInEdge(&g, id(2), collectEdge, &seen), 0);
    EXPECT_EQ(seen, (std::vector<Edge>{{id(1), id(2), id(10)}, {id(1), id(2), id(11)}}));
    // An unknown vertex makes the walk return 0 without any callback, so seen is unchanged.
    EXPECT_EQ(znGraphForEachOutEdge(&g, id(9), collectEdge, &seen), 0);
    // The first nonzero callback result stops the walk and is returned.
    EXPECT_EQ(znGraphForEachEdge(&g, stopOnData, id(11)), 1);
    EXPECT_EQ(znGraphForEachOutEdge(&g, id(1), stopOnData, id(11)), 1);

    EXPECT_EQ(znGraphForEachEdge(&g, eraseGivenEdge, &g), 0);
    EXPECT_TRUE(edges(&g).empty());
    expectConsistent(&g);

    znGraphAddEdge(&g, id(1), id(3), id(13));
    // Removing all edges keeps every vertex, so the size, which counts vertices, stays 3.
    znGraphRemoveAllEdges(&g);
    EXPECT_TRUE(edges(&g).empty());
    EXPECT_EQ(znGraphSize(&g), 3u);
}

// Random edits against a multiset of edges: the two records of every edge
// stay paired, and removal reports exactly the edges that went.
TEST_F(Graph, RandomEditsKeepBothRecordsOfEveryEdge)
{
    std::multiset<Edge> model;
    // A fixed seed makes every run the same, so a failure's step number can be reproduced.
    std::mt19937 rng(7);
    for (int step = 0; step < 2000; ++step) {
        // Only six ids and three data values, so parallel edges, self loops and repeats come
        // often.
        void* from = id(1 + static_cast<int>(rng() % 6));
        void* to = id(1 + static_cast<int>(rng() % 6));
        void* data = id(100 + static_cast<int>(rng() % 3));
        // Half of the steps add an edge, a quarter remove one, and a quarter remove a vertex.
        switch (rng() % 4) {
        case 0:
        case 1:
            ASSERT_NE(znGraphAddEdge(&g, from, to, data), nullptr);
            model.emplace(from, to, data);
            break;
        case 2:
            // The model mirrors the graph: removal does nothing unless both ends exist, and
            // otherwise removes one matching edge if there is one.
            if (znGraphFindVertex(&g, from) != znGraphEnd(&g) && znGraphFindVertex(&g, to) != znGraphEnd(&g)) {
                auto it = model.find({from, to, data});
                if (it != model.end()) {
                    model.erase(it);
                }
            }
            znGraphRemoveEdge(&g, from, to, data);
            break;
        case 3: {
            Removed removed;
            // Removing a vertex drops every edge that has it at either end, and the callbacks must
            // report exactly those edges.
            znGraphRemoveVertexNotify(&g, from, recordRemoval, &removed);
            std::multiset<Edge> gone;
            for (auto it = model.begin(); it != model.end();) {
                if (std::get<0>(*it) == from || std::get<1>(*it) == from) {
                    gone.insert(*it);
                    it = model.erase(it);
                } else {
                    ++it;
                }
            }
            ASSERT_EQ(std::multiset<Edge>(removed.calls.begin(), removed.calls.end()), gone) << step;
            break;
        }
        }
        std::vector<Edge> now = edges(&g);
        ASSERT_EQ(std::multiset<Edge>(now.begin(), now.end()), model) << step;
        // After every step, the graph's edges must equal the model and each record must still have
        // its twin.
        expectConsistent(&g);
    }
}

} // namespace
