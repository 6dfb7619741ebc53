#include "mdm/znmdmterm.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmdmmediastreamops.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermmgr.h"

// Terminations entering and leaving contexts.

namespace {

// Every stream released through the class, then the streams and their stored
// descriptors dropped together, so the two stay in step.
void releaseStreams(ZnMegacoTerm* term, ZnMegacoCommandReply* reply)
{
    _ZnVectorZnMdmMediaStream* streams = &term->mediaStreams;
    for (uint32_t i = 0; i < streams->size; ++i) {
        znMdmMediaStreamRelease(streams->data + i, &term->mdmTerm, reply);
    }
    _ZnVectorZnMdmMediaStreamClear(streams);
    znMegacoMediaDescriptorClear(&term->media);
}

void leave(ZnMegacoContext* context, ZnMegacoTerm* term, ZnMegacoCommandReply* reply, uint32_t removeVertex,
           uint32_t wantStatistics)
{
    const int separated = znMegacoTopologyDisconnectTerm(&context->graph, term);
    if (removeVertex != 0) {
        znMegacoTopologyRemoveTerm(&context->graph, term, context->allocator);
        if (znMegacoTermReplyIsOk(reply)) {
            releaseStreams(term, reply);
        }
        znMdmTermRemovedFromContext(&term->mdmTerm, context);
        if (wantStatistics != 0) {
            znMdmTermGetStatistics(&term->mdmTerm, znMegacoCommandReplyGetStatistics(reply));
        }
        znMdmTermLeaving(&term->mdmTerm);
    }
    // A pair the application keeps joined is answered as an error (the
    // first error of the command stands): the application keeps what it
    // could not separate, and the termination leaves all the same.
    if (separated == 0 && znMegacoTermReplyIsOk(reply)) {
        znMegacoTermSetReplyError(reply, ZN_MDM_ERR_STREAM, ZN_MDM_TEXT_RELEASE_STREAM, context->allocator);
    }
    term->previousContext = term->context;
}

} // namespace

void znMegacoTermEnterContext(ZnMegacoTerm* term, ZnMegacoContext* context)
{
    term->previousContext = term->context;
    term->context = context;
    znMdmTermEnteredContext(&term->mdmTerm, context);
}

void znMegacoTermLeaveContext(ZnMegacoContext* context, ZnMegacoTerm* term, ZnMegacoCommandReply* reply,
                              uint32_t removeVertex, uint32_t wantStatistics)
{
    ZnMutexLock lock(&context->mutex);
    if (reply != nullptr) {
        leave(context, term, reply, removeVertex, wantStatistics);
        return;
    }
    ZnMegacoTermScratchReply scratch(term, ZN_MEGACOCOMMANDTYPE_SUBTRACT, context->allocator);
    leave(context, term, scratch.get(), removeVertex, wantStatistics);
}

void znMegacoTermDeleteEphemeral(ZnMegacoContext* context, ZnMegacoTerm* term)
{
    ZnMegacoTermMgr* manager = context->manager;
    ZnMdmTermMgr* mdm = manager->mdmTermMgr;
    // A termination refused on its way in still holds the streams it was
    // given: their media go with it.
    if (term->mediaStreams.size > 0) {
        ZnMegacoTermScratchReply scratch(term, ZN_MEGACOCOMMANDTYPE_SUBTRACT, context->allocator);
        releaseStreams(term, scratch.get());
    }
    znMdmTermMgrDeleteEphTerm(mdm, &term->mdmTerm, mdm);
    // Out of the manager's holder before the termination is taken apart, so
    // no lookup meets a destroyed termination.
    znMegacoTermMgrRemoveEphemeral(manager, term);
    ZnAlloc* alloc = term->allocator;
    znMegacoTermDestruct(term);
    znAllocDeallocate(alloc, sizeof(ZnMegacoTerm), term);
}
