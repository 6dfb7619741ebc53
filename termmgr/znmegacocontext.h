#ifndef ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOCONTEXT_H
#define ZN_MEGACO_CLIENT_TERMMGR_ZNMEGACOCONTEXT_H

#include <cstdint>
#include <utility>
#include <vector>

#include "core/kernel/znmutex.h"
#include "core/memory/znalloc.h"
#include "core/util/zngraph.h"
#include "mdm/znmdmmediastream.h"
#include "termmgr/znmdmmediastreamops.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "megaco/common/parser/znmegacoreply.h"
#include "megaco/common/parser/znmegacovalues.h"

// A context: the terminations the controller has put together, as vertices of
// a directed graph (ids are ZnMegacoTerm pointers, in the order they came)
// whose edges carry the topology between each pair. Edges always run from the
// older termination (lower order index) to the newer one. The context turns
// topology and media streams into connect and disconnect requests to the
// media device manager.

struct ZnMegacoTerm;
struct ZnMegacoTermMgr;
struct ZnMdmTerm;
struct ZnMdmError;

struct ZnMegacoContext {
    ZnMegacoTermMgr* manager;
    uint32_t id; // 0 for the manager's null contexts
    ZnAlloc* allocator;
    ZnGraph graph;
    void* appData;
    ZnMegacoTerm* firstChosen;             // per action: the first CHOOSE termination
    ZnMegacoTerminationId lastRequestedId; // per action: the id of the last CHOOSE
    ZnMegacoTopologyDescriptor* topology;  // the current action's, or null
    uint32_t emergency;
    uint32_t priority;
    ZnMutex mutex;
};

// Directions of a topology record. Oneway runs from the edge's source (the
// older termination) to its target (3), or back (4).
enum ZnMegacoTopologyDirection : uint32_t {
    ZN_MEGACOTOPOLOGY_ISOLATE = 1,
    ZN_MEGACOTOPOLOGY_BOTHWAY = 2,
    ZN_MEGACOTOPOLOGY_ONEWAY = 3,
    ZN_MEGACOTOPOLOGY_ONEWAY_REVERSE = 4,
};

// The data of one edge, shared by every graph that holds the edge; freed
// through the allocator that made it when the last reference goes. A new
// record is {bothway, previously isolate, 1} so that the first update
// connects it.
struct ZnMegacoTopologyRecord {
    uint32_t current;
    uint32_t previous; // the direction at the last connection update
    uint32_t refCount;
};

ZnMegacoContext* znMegacoContextConstruct(ZnMegacoContext* context, uint32_t id, ZnMegacoTermMgr* manager,
                                          ZnAlloc* alloc);
// Destroys the graph (dropping its topology records) and the mutex; the
// terminations are their owners'.
void znMegacoContextDestruct(ZnMegacoContext* context);
uint32_t znMegacoContextGetId(const ZnMegacoContext* context);
int znMegacoContextIsNull(const ZnMegacoContext* context);

// By name, ignoring case; in a null context a termination whose in-null-context
// flag is 0 counts as absent. Both lock the context.
ZnMegacoTerm* znMegacoContextGetTerm(ZnMegacoContext* context, const char* name);
// The same without the null-context rule.
ZnMegacoTerm* znMegacoContextFindTerm(ZnMegacoContext* context, const char* name);
// Calls visitor over the terminations in order until it returns 1; the last
// result, 0 for an empty context.
typedef int (*ZnMegacoContextTermVisitor)(ZnMdmTerm* term, void* datum);
int znMegacoContextForEachTerm(ZnMegacoContext* context, ZnMegacoContextTermVisitor visitor, void* datum);
void znMegacoContextSetAppData(ZnMegacoContext* context, void* data);
void* znMegacoContextGetAppData(const ZnMegacoContext* context);
// The terminations of the context (its vertices); both lock the context.
uint32_t znMegacoContextGetNumTerms(ZnMegacoContext* context);
// 1 when the context is not a null context and holds a termination.
int znMegacoContextHasTerms(ZnMegacoContext* context);
// 1 when the audit descriptor does not ask for Statistics (a Subtract then
// returns none); a null descriptor asks for nothing.
int znMegacoAuditLacksStatistics(const ZnMegacoAuditDescriptor* audit);
// A new termination of that name (from the context's allocator) as the
// context's last vertex, with edges unless the context is a null context;
// null when memory ran out.
ZnMegacoTerm* znMegacoContextCreateTerm(ZnMegacoContext* context, const char* name);

// Graph operations. alloc null: a vertex without edges.
int znMegacoTopologyAddTerm(ZnGraph* graph, ZnMegacoTerm* term, ZnAlloc* alloc);
void znMegacoTopologyRemoveTerm(ZnGraph* graph, ZnMegacoTerm* term, ZnAlloc* alloc);
// direction: the descriptor's (0 bothway, 1 oneway from a to b, 2 isolate).
void znMegacoTopologySetDirection(ZnGraph* graph, ZnMegacoTerm* a, ZnMegacoTerm* b, uint32_t direction);
// The triples of descriptor that concern the termination of vertex.
void znMegacoTopologyApplyTerm(ZnGraph* graph, ZnMegacoTerm* firstChosen, const ZnMegacoTopologyDescriptor* descriptor,
                               ZnGraphVertexNode* vertex);
// Every triple, for the whole context.
void znMegacoTopologyApply(ZnGraph* graph, ZnMegacoTerm* firstChosen, const ZnMegacoTopologyDescriptor* descriptor);
// 1, or 0 when the application refused a disconnect: that pair stays joined
// (the others are separated).
int znMegacoTopologyDisconnectTermMedia(ZnGraph* graph, ZnMegacoTerm* term, ZnMdmMediaStream* stream);
// Every stream of term, and term from every termination it is joined with as
// a whole; 1, or 0 as above.
int znMegacoTopologyDisconnectTerm(ZnGraph* graph, ZnMegacoTerm* term);
// Every stream of every termination, and every pair in which one side has
// no stream as a whole (null streams), by what changed since the last
// update; 1, or 0 at the first failed connect.
int znMegacoTopologyUpdateAllConnections(ZnGraph* graph, ZnMdmError* error);
// One pair, older before newer, joined again as the last update before a
// refused step left it: separated from what the step joined it in, then
// joined in direction; 1, or 0 when the application refused (the record
// then tells what it runs). A pair with a termination out of service stays
// apart as it is.
int znMegacoTopologyPutBackPair(ZnMegacoTerm* older, ZnMegacoTerm* newer, ZnMegacoTopologyRecord* record,
                                uint32_t direction);
// The topology of a graph as a step that may be refused found it: the
// directions of every edge and what the last update joined. A refused step
// puts back both, so that it changes nothing and no later update carries
// out what was answered as refused: each pair the last update had settled
// (joined as its direction said) is joined again as it was, and the
// directions are those found. A pair found waiting for an update (a new
// edge, or a change an earlier refusal left) keeps what the step did to
// it, its records telling what that was: a new termination's leave
// separates what it joined, and the next update makes the rest. 1, or 0
// when the application refused to join a pair again: what it refused is
// not counted as done, so the records tell what the application runs and
// the context's next update tries it again. The graph keeps its edges
// while this lives.
class ZnMegacoTopologyDirections {
public:
    explicit ZnMegacoTopologyDirections(ZnGraph* graph);
    int putBack() const;

private:
    struct Found {
        ZnMegacoTerm* older;
        ZnMegacoTerm* newer;
        ZnMegacoTopologyRecord* record;
        uint32_t current;
        uint32_t previous;
    };
    std::vector<Found> found_;
};
// Add and Move, after the termination's media: 1, or 0 with the reply's error
// set (510 "Insufficient resources" unless the connect callback said better)
// and the topology put back as it was found, 529 naming that error as the
// cause where the application refused putting the connections back.
int znMegacoTopologyProcess(ZnGraph* graph, ZnMegacoTerm* term, ZnMegacoTerm* firstChosen,
                            const ZnMegacoTopologyDescriptor* topology, ZnMegacoCommandReply* reply, ZnAlloc* alloc);
uint32_t znMegacoTopologyCount(ZnGraph* graph);
// Null past the end.
ZnMegacoTerm* znMegacoTopologyGetTerm(ZnGraph* graph, uint32_t index);
int znMegacoTopologyContains(ZnGraph* graph, ZnMegacoTerm* term);
// Gives target, in targetGraph, the edges of vertex in source (with the same
// other ends), sharing their records, and vertex's order index.
int znMegacoTopologyCopyEdges(ZnGraph* source, ZnMegacoTerm* vertex, ZnGraph* targetGraph, ZnMegacoTerm* target);

// Moving terminations into and out of contexts.
void znMegacoTermEnterContext(ZnMegacoTerm* term, ZnMegacoContext* context);
// reply may be null; removeVertex: Subtract (vertex removed, streams destroyed)
// rather than Move (vertex kept, left-context callback).
void znMegacoTermLeaveContext(ZnMegacoContext* context, ZnMegacoTerm* term, ZnMegacoCommandReply* reply,
                              uint32_t removeVertex, uint32_t wantStatistics);
// The application's delete-ephemeral callback, then the termination is
// destroyed, unregistered from the manager and freed.
void znMegacoTermDeleteEphemeral(ZnMegacoContext* context, ZnMegacoTerm* term);

#endif
