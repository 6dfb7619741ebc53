#include <utility>
#include <vector>

#include "mdm/znmdmerror.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacocmdhandlers.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

// Turning topology and streams into connect and disconnect requests to the
// media device manager. In every request the older termination comes first.

namespace {

ZnMegacoTerm* termOf(const ZnGraphVertexNode* v)
{
    return static_cast<ZnMegacoTerm*>(v->element.id);
}

ZnMdmTermMgr* mdmOf(ZnMegacoTerm* term)
{
    return znMegacoTermGetManager(term)->mdmTermMgr;
}

int connect(ZnMegacoTerm* older, ZnMdmMediaStream* olderStream, ZnMegacoTerm* newer, ZnMdmMediaStream* newerStream,
            uint32_t direction, ZnMdmError* error)
{
    switch (direction) {
    case ZN_MEGACOTOPOLOGY_BOTHWAY:
    case ZN_MEGACOTOPOLOGY_ONEWAY:
        return znMdmTermMgrConnect(mdmOf(older), &older->mdmTerm, olderStream, &newer->mdmTerm, newerStream,
                                   direction, error);
    case ZN_MEGACOTOPOLOGY_ONEWAY_REVERSE:
        return znMdmTermMgrConnect(mdmOf(older), &newer->mdmTerm, newerStream, &older->mdmTerm, olderStream,
                                   ZN_MEGACOTOPOLOGY_ONEWAY, error);
    default: // isolate: nothing to join
        return 1;
    }
}

// 1, or 0 when the application refused: the pair stays joined.
int disconnect(ZnMegacoTerm* older, ZnMdmMediaStream* olderStream, ZnMegacoTerm* newer,
               ZnMdmMediaStream* newerStream, ZnMdmError* error)
{
    return znMdmTermMgrDisconnect(mdmOf(older), &older->mdmTerm, olderStream, &newer->mdmTerm, newerStream, error);
}

// A pair in which one side has no media stream has no stream to join by:
// the two are joined as wholes (null streams), so that a line the
// controller put in a context without a Media descriptor still follows the
// context's topology.
bool joinedAsWholes(ZnMegacoTerm* a, ZnMegacoTerm* b)
{
    return a->mediaStreams.size == 0 || b->mediaStreams.size == 0;
}

// A termination out of service keeps its media apart until it is back in
// service: no update joins it, whatever the topology says meanwhile. The
// pairs it is in keep what their last update did, so the first update after
// its return joins them as the topology then says.
bool outOfService(const ZnMegacoTerm* term)
{
    return term->outOfService.load() != 0;
}

// A pair joined as wholes, separated and joined again in direction; 1, or
// 0 when the application refused (separated, a refused join leaves the
// pair isolated).
int joinWholes(ZnMegacoTerm* term, ZnMegacoTerm* other, ZnMegacoTopologyRecord* record, uint32_t direction,
               ZnMdmError* error)
{
    if (record->previous != ZN_MEGACOTOPOLOGY_ISOLATE && disconnect(term, nullptr, other, nullptr, error) == 0) {
        return 0;
    }
    record->previous = ZN_MEGACOTOPOLOGY_ISOLATE;
    if (connect(term, nullptr, other, nullptr, direction, error) == 0) {
        return 0;
    }
    record->previous = direction;
    return 1;
}

// The pairs joined as wholes along vertex's out-edges, by what changed
// since the last update; 1, or 0 at the first failed connect.
int updateWholes(ZnGraphVertexNode* vertex, ZnMdmError* error)
{
    ZnMegacoTerm* term = termOf(vertex);
    for (ZnGraphEdgeNode* e = znGraphVertexOutEdgesBegin(vertex); e != znGraphVertexOutEdgesEnd(vertex); e = e->next) {
        auto* other = static_cast<ZnMegacoTerm*>(e->element.other->id);
        auto* record = static_cast<ZnMegacoTopologyRecord*>(e->element.data);
        if (!joinedAsWholes(term, other) || record->current == record->previous || outOfService(other)) {
            continue;
        }
        if (joinWholes(term, other, record, record->current, error) == 0) {
            return 0;
        }
    }
    return 1;
}

// Each stream of term that other has too, with its counterpart there, until
// fn answers false; false then.
template <typename Fn>
bool eachSharedStream(ZnMegacoTerm* term, ZnMegacoTerm* other, Fn fn)
{
    _ZnVectorZnMdmMediaStream* streams = &term->mediaStreams;
    for (uint32_t i = 0; i < streams->size; ++i) {
        ZnMdmMediaStream* counterpart = znMegacoTermGetStream(other, znMdmMediaStreamGetId(streams->data + i));
        if (counterpart != nullptr && !fn(streams->data + i, counterpart)) {
            return false;
        }
    }
    return true;
}

bool bothConnected(const ZnMdmMediaStream* a, const ZnMdmMediaStream* b)
{
    return a->connected != 0 && b->connected != 0;
}

// A pair joined by its streams takes direction as one: the pair keeps one
// record for all of them, so every stream is separated before any joins
// again, and a join refused part way separates again the streams it
// joined, so that an isolated record means every stream apart (where the
// media processor refuses that separation too, the record cannot tell the
// stream it keeps). Only streams an update went through on both sides were
// joined; newStreams also joins those that were not. 1, or 0 when the
// application refused.
int joinStreams(ZnMegacoTerm* term, ZnMegacoTerm* other, ZnMegacoTopologyRecord* record, uint32_t direction,
                bool newStreams, ZnMdmError* error)
{
    if (record->previous != ZN_MEGACOTOPOLOGY_ISOLATE) {
        if (!eachSharedStream(term, other, [&](ZnMdmMediaStream* a, ZnMdmMediaStream* b) {
                return !bothConnected(a, b) || disconnect(term, a, other, b, error) != 0;
            })) {
            return 0;
        }
        record->previous = ZN_MEGACOTOPOLOGY_ISOLATE;
    }
    std::vector<std::pair<ZnMdmMediaStream*, ZnMdmMediaStream*>> joined;
    if (!eachSharedStream(term, other, [&](ZnMdmMediaStream* a, ZnMdmMediaStream* b) {
            if (!newStreams && !bothConnected(a, b)) {
                return true;
            }
            if (connect(term, a, other, b, direction, error) == 0) {
                return false;
            }
            joined.emplace_back(a, b);
            return true;
        })) {
        ZnMdmError unused;
        znMdmErrorConstruct(&unused);
        for (const auto& [a, b] : joined) {
            disconnect(term, a, other, b, &unused);
        }
        return 0;
    }
    record->previous = direction;
    return 1;
}

// Separates stream of term, or term as a whole when stream is null, from
// every termination the last update joined it with. Only what that update
// joined is separated: an edge not yet updated (a termination whose Add
// failed before its topology step) or isolated at its last update holds no
// connection, and the application's disconnect tears down both sides'
// media. A pair separated as wholes then counts as isolated, so that the
// next update joins it again. 1, or 0 when the application refused a
// disconnect: that pair stays as it was, and the others are separated.
int separate(ZnGraph* graph, ZnMegacoTerm* term, ZnMdmMediaStream* stream)
{
    ZnGraphVertexNode* vertex = znGraphFindVertex(graph, term);
    if (vertex == znGraphEnd(graph)) {
        return 1;
    }
    int result = 1;
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    for (int pass = 0; pass < 2; ++pass) {
        const bool out = pass == 0;
        ZnGraphEdgeNode* end = out ? znGraphVertexOutEdgesEnd(vertex) : znGraphVertexInEdgesEnd(vertex);
        for (ZnGraphEdgeNode* e = out ? znGraphVertexOutEdgesBegin(vertex) : znGraphVertexInEdgesBegin(vertex);
             e != end; e = e->next) {
            auto* other = static_cast<ZnMegacoTerm*>(e->element.other->id);
            auto* record = static_cast<ZnMegacoTopologyRecord*>(e->element.data);
            ZnMdmMediaStream* otherStream =
                stream == nullptr ? nullptr : znMegacoTermGetStream(other, znMdmMediaStreamGetId(stream));
            const bool joined = stream == nullptr ? joinedAsWholes(term, other) : otherStream != nullptr;
            if (!joined || record->previous == ZN_MEGACOTOPOLOGY_ISOLATE) {
                continue;
            }
            const int separated = out ? disconnect(term, stream, other, otherStream, &error)
                                      : disconnect(other, otherStream, term, stream, &error);
            if (separated == 0) {
                result = 0;
            } else if (stream == nullptr) {
                record->previous = ZN_MEGACOTOPOLOGY_ISOLATE;
            }
        }
    }
    return result;
}

// A termination out of service whose separation the media processor
// refused when it went out: what that left joined (a stream still counted
// connected, a pair of wholes not isolated) is separated again.
void separateAgain(ZnGraph* graph, ZnMegacoTerm* term)
{
    _ZnVectorZnMdmMediaStream* streams = &term->mediaStreams;
    for (uint32_t i = 0; i < streams->size; ++i) {
        if (streams->data[i].connected != 0 && separate(graph, term, streams->data + i) != 0) {
            streams->data[i].connected = 0;
        }
    }
    separate(graph, term, nullptr);
}

// The pairs joined by streams along vertex's out-edges: one given a new
// direction takes it on every stream; otherwise a stream not yet joined (a
// new one, or one a refused connect left out) joins as the pair is. 1, or
// 0 at the first refusal.
int updateStreams(ZnGraphVertexNode* vertex, ZnMdmError* error)
{
    ZnMegacoTerm* term = termOf(vertex);
    for (ZnGraphEdgeNode* e = znGraphVertexOutEdgesBegin(vertex); e != znGraphVertexOutEdgesEnd(vertex); e = e->next) {
        auto* other = static_cast<ZnMegacoTerm*>(e->element.other->id);
        auto* record = static_cast<ZnMegacoTopologyRecord*>(e->element.data);
        if (joinedAsWholes(term, other) || outOfService(other)) {
            continue; // the record tells what the pair's last update did
        }
        if (record->current != record->previous) {
            if (joinStreams(term, other, record, record->current, true, error) == 0) {
                return 0;
            }
            continue;
        }
        if (!eachSharedStream(term, other, [&](ZnMdmMediaStream* a, ZnMdmMediaStream* b) {
                return bothConnected(a, b) || connect(term, a, other, b, record->current, error) != 0;
            })) {
            return 0;
        }
    }
    return 1;
}

} // namespace

int znMegacoTopologyUpdateAllConnections(ZnGraph* graph, ZnMdmError* error)
{
    for (ZnGraphVertexNode* v = znGraphBegin(graph); v != znGraphEnd(graph); v = v->next) {
        if (outOfService(termOf(v))) {
            separateAgain(graph, termOf(v));
            continue;
        }
        if (updateWholes(v, error) == 0 || updateStreams(v, error) == 0) {
            return 0;
        }
        // A stream a refused connect left out is connected by the next
        // update.
        _ZnVectorZnMdmMediaStream* streams = &termOf(v)->mediaStreams;
        for (uint32_t i = 0; i < streams->size; ++i) {
            streams->data[i].connected = 1;
        }
    }
    return 1;
}

int znMegacoTopologyPutBackPair(ZnMegacoTerm* older, ZnMegacoTerm* newer, ZnMegacoTopologyRecord* record,
                                uint32_t direction)
{
    if (record->previous == direction || outOfService(older) || outOfService(newer)) {
        return 1;
    }
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    // A stream no update joined yet is the next update's.
    return joinedAsWholes(older, newer) ? joinWholes(older, newer, record, direction, &error)
                                        : joinStreams(older, newer, record, direction, false, &error);
}

int znMegacoTopologyProcess(ZnGraph* graph, ZnMegacoTerm* term, ZnMegacoTerm* firstChosen,
                            const ZnMegacoTopologyDescriptor* topology, ZnMegacoCommandReply* reply, ZnAlloc* alloc)
{
    if (!znMegacoTermReplyIsOk(reply)) {
        return 0;
    }
    const ZnMegacoTopologyDirections found(graph);
    if (topology != nullptr) {
        znMegacoTopologyApplyTerm(graph, firstChosen, topology, znGraphFindVertex(graph, term));
    }
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    if (znMegacoTopologyUpdateAllConnections(graph, &error) == 0) {
        const int putBack = found.putBack();
        znMegacoTermSetReplyMdmError(reply, &error, ZN_MEGACO_ERR_NO_RESOURCES, ZN_MEGACO_TEXT_NO_RESOURCES, alloc);
        if (putBack == 0) {
            znMegacoTermErrorNotPutBack(znMegacoCommandReplyGetError(reply), alloc);
        }
        return 0;
    }
    return 1;
}

int znMegacoTopologyDisconnectTermMedia(ZnGraph* graph, ZnMegacoTerm* term, ZnMdmMediaStream* stream)
{
    return separate(graph, term, stream);
}

int znMegacoTopologyDisconnectTerm(ZnGraph* graph, ZnMegacoTerm* term)
{
    int result = 1;
    _ZnVectorZnMdmMediaStream* streams = &term->mediaStreams;
    for (uint32_t i = 0; i < streams->size; ++i) {
        if (znMegacoTopologyDisconnectTermMedia(graph, term, streams->data + i) != 0) {
            streams->data[i].connected = 0;
        } else {
            result = 0;
        }
    }
    return separate(graph, term, nullptr) != 0 ? result : 0;
}
