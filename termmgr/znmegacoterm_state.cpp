#include <vector>

#include "unitstate/tavgw_line.h"
#include "termmgr/znmdmmediastreamops.h"
#include "termmgr/znmegacocontext.h"
#include "termmgr/znmegacodigittimer.h"
#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermerr.h"
#include "termmgr/znmegacotermparams.h"

// TerminationState and Media descriptors of a termination, and its service
// state.

namespace {

constexpr int32_t kStreamNotFound = 500;
constexpr const char* kStreamNotFoundText = "Stream Id not found";

// A field of the controller's TerminationState that it wrote, even as the
// default, or that holds other than the default: only those change the
// termination (a descriptor giving only properties leaves the service state).
bool isGiven(const ZnMegacoTerminationStateDescriptor* state, uint32_t field, uint32_t value)
{
    return (znMegacoTerminationStateDescriptorGetGiven(state) & field) != 0 || value != 0;
}

// Empty Local and Remote, both given, and no reservation: the controller
// releases the stream.
bool isRelease(const ZnMegacoStreamDescriptor* d)
{
    return znMegacoStreamDescriptorIsLocalSet(d) && znMegacoStreamDescriptorIsRemoteSet(d) &&
           znMegacoStreamDescriptorGetNumLocal(d) == 0 && znMegacoStreamDescriptorGetNumRemote(d) == 0 &&
           znMegacoStreamDescriptorGetReserveValue(d) == 0 && znMegacoStreamDescriptorGetReserveGroup(d) == 0;
}

bool hasStream(const ZnMegacoMediaDescriptor* media, uint32_t id)
{
    for (uint32_t j = 0; j < znMegacoMediaDescriptorGetNumStreams(media); ++j) {
        if (znMegacoStreamDescriptorGetId(znMegacoMediaDescriptorGetStream(media, j)) == id) {
            return true;
        }
    }
    return false;
}

// The stream ids of the media streams, read while their descriptors are
// still where they point.
std::vector<uint32_t> streamIds(const ZnMegacoTerm* term)
{
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < term->mediaStreams.size; ++i) {
        ids.push_back(znMegacoStreamDescriptorGetId(term->mediaStreams.data[i].descriptor));
    }
    return ids;
}

// After the descriptor vector changed: every media stream points at its
// descriptor again.
void repointStreams(ZnMegacoTerm* term, const std::vector<uint32_t>& ids)
{
    const uint32_t count = znMegacoMediaDescriptorGetNumStreams(&term->media);
    for (uint32_t i = 0; i < term->mediaStreams.size; ++i) {
        for (uint32_t j = 0; j < count; ++j) {
            ZnMegacoStreamDescriptor* d = znMegacoMediaDescriptorGetStream(&term->media, j);
            if (znMegacoStreamDescriptorGetId(d) == ids[i]) {
                term->mediaStreams.data[i].descriptor = d;
                break;
            }
        }
    }
}

// The stored descriptor becomes media, whole, every media stream pointing
// at its descriptor in it.
void storeMedia(ZnMegacoTerm* term, const ZnMegacoMediaDescriptor* media)
{
    const std::vector<uint32_t> ids = streamIds(term);
    znMegacoMediaDescriptorCopy(&term->media, media);
    repointStreams(term, ids);
}

// The stream and its descriptor leave the termination.
void eraseStream(ZnMegacoTerm* term, ZnMdmMediaStream* stream)
{
    const uint32_t id = znMegacoStreamDescriptorGetId(stream->descriptor);
    _ZnVectorZnMdmMediaStreamErase(&term->mediaStreams, stream);
    std::vector<uint32_t> ids = streamIds(term);
    _ZnVectorZnMegacoStreamDescriptor* streams = &term->media.streams;
    for (uint32_t j = 0; j < streams->size; ++j) {
        if (znMegacoStreamDescriptorGetId(&streams->data[j]) == id) {
            _ZnVectorZnMegacoStreamDescriptorErase(streams, &streams->data[j]);
            break;
        }
    }
    repointStreams(term, ids);
}

// A stream the media processor keeps joined to another termination is
// released all the same (its media end), and the controller hears the pair
// was not separated, as a termination leaving its context does.
void releaseStream(ZnMegacoTerm* term, ZnMdmMediaStream* stream, ZnMegacoCommandReply* reply)
{
    int separated = 1;
    if (term->context != nullptr && !term->inNullContext) {
        ZnMutexLock lock(&term->context->mutex);
        separated = znMegacoTopologyDisconnectTermMedia(&term->context->graph, term, stream);
    }
    znMdmMediaStreamRelease(stream, &term->mdmTerm, reply);
    eraseStream(term, stream);
    if (separated == 0 && znMegacoTermReplyIsOk(reply) && reply != nullptr) {
        znMegacoTermSetReplyError(reply, ZN_MDM_ERR_STREAM, ZN_MDM_TEXT_RELEASE_STREAM, term->allocator);
    }
}

// Whether the termination holds a stream of each id the saved descriptor
// has, and no other.
bool sameStreams(const ZnMegacoTerm* term, const ZnMegacoMediaDescriptor* saved)
{
    const uint32_t count = znMegacoMediaDescriptorGetNumStreams(saved);
    if (count != term->mediaStreams.size) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = znMegacoStreamDescriptorGetId(znMegacoMediaDescriptorGetStream(saved, i));
        if (znMegacoTermGetStream(const_cast<ZnMegacoTerm*>(term), id) == nullptr) {
            return false;
        }
    }
    return true;
}

// A new stream the class refuses on a termination that stays (a Modify, or
// a Move that puts it back) is not kept: the controller, told the request
// failed, holds the termination's streams as they were. A refused Add's
// stream goes with its termination, whose release ends what the class left.
void addStream(ZnMegacoTerm* term, const ZnMegacoStreamDescriptor* requested, ZnMegacoCommandReply* reply)
{
    std::vector<uint32_t> ids = streamIds(term);
    znMegacoMediaDescriptorAddStream(&term->media, requested);
    repointStreams(term, ids);
    ZnMegacoStreamDescriptor* stored =
        znMegacoMediaDescriptorGetStream(&term->media, znMegacoMediaDescriptorGetNumStreams(&term->media) - 1);
    ZnMdmMediaStream stream;
    znMdmMediaStreamConstruct(&stream, stored, term->allocator);
    _ZnVectorZnMdmMediaStreamPushBack(&term->mediaStreams, &stream);
    znMdmMediaStreamDestruct(&stream);
    ZnMdmMediaStream* added = &term->mediaStreams.data[term->mediaStreams.size - 1];
    if (znMdmMediaStreamCreate(&term->mdmTerm, added, requested, reply) == 0 && reply != nullptr &&
        znMegacoCommandReplyGetType(reply) != ZN_MEGACOCOMMANDTYPE_ADD) {
        eraseStream(term, added);
    }
}

// Each stream of the descriptor in turn, until one is refused.
void processStreams(ZnMegacoTerm* term, const ZnMegacoMediaDescriptor* media, ZnMegacoCommandReply* reply)
{
    ZnMutexLock lock(&term->lock);
    const uint32_t count = znMegacoMediaDescriptorGetNumStreams(media);
    for (uint32_t i = 0; i < count && znMegacoTermReplyIsOk(reply); ++i) {
        const ZnMegacoStreamDescriptor* requested = znMegacoMediaDescriptorGetStream(media, i);
        ZnMdmMediaStream* stream = znMegacoTermGetStream(term, znMegacoStreamDescriptorGetId(requested));
        const bool release = isRelease(requested);
        if (stream != nullptr && release) {
            releaseStream(term, stream, reply);
        } else if (stream != nullptr) {
            znMdmMediaStreamModify(&term->mdmTerm, stream, requested, reply);
        } else if (release) {
            if (reply == nullptr) {
                break;
            }
            znMegacoTermSetReplyError(reply, kStreamNotFound, kStreamNotFoundText, term->allocator);
        } else {
            addStream(term, requested, reply);
        }
    }
}

} // namespace

int updateTerminationState(ZnMegacoTerm* term, const ZnMegacoTerminationStateDescriptor* state,
                           ZnMegacoCommandReply* reply)
{
    if (!znMegacoTermReplyIsOk(reply)) {
        return 0;
    }
    if (!znMegacoTerminationStateDescriptorIsSet(state)) {
        return 1;
    }
    ZnMutexLock lock(&term->lock);
    ZnMegacoTerminationStateDescriptor* current = znMegacoMediaDescriptorGetTerminationState(&term->media);
    const bool serviceGiven = isGiven(state, ZN_MEGACOTERMSTATE_GIVEN_SERVICESTATE,
                                      znMegacoTerminationStateDescriptorGetServiceState(state));
    const bool controlGiven = isGiven(state, ZN_MEGACOTERMSTATE_GIVEN_EVENTBUFFERCONTROL,
                                      znMegacoTerminationStateDescriptorGetEventBufferControl(state));
    // The state as the command leaves it, built beside the stored one: the
    // class is asked before anything changes, so a state it refuses leaves
    // the termination's state, service and signals as they were.
    ZnMegacoTerminationStateDescriptor next;
    znMegacoTerminationStateDescriptorConstructCopy(&next, state, term->allocator);
    if (!serviceGiven) {
        znMegacoTerminationStateDescriptorSetServiceState(&next, znMegacoTerminationStateDescriptorGetServiceState(current));
    }
    if (!controlGiven) {
        znMegacoTerminationStateDescriptorSetEventBufferControl(
            &next, znMegacoTerminationStateDescriptorGetEventBufferControl(current));
    }
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    const int accepted =
        znMdmTermUpdateTermState(&term->mdmTerm, znMegacoTerminationStateDescriptorGetParameters(&next), &error);
    if (accepted == 1) {
        znMegacoTerminationStateDescriptorCopy(current, &next);
    }
    znMegacoTerminationStateDescriptorDestruct(&next);
    if (accepted != 1) {
        znMegacoTermSetReplyMdmError(reply, &error, ZN_MDM_ERR_TERM_STATE, ZN_MDM_TEXT_TERM_STATE, term->allocator);
        return 0;
    }
    if (controlGiven) {
        znMegacoTermSetEventBufferControl(term, znMegacoTerminationStateDescriptorGetEventBufferControl(state));
    }
    // Test changes nothing.
    switch (serviceGiven ? znMegacoTerminationStateDescriptorGetServiceState(state) : ZN_MEGACOSERVICESTATE_TEST) {
    case ZN_MEGACOSERVICESTATE_OUT:
        znMegacoTermSetOutOfService(term, reply);
        znMegacoTermSetLineServiceState(term, TAVGW_SERVICE_STATE_OUT);
        break;
    case ZN_MEGACOSERVICESTATE_IN:
        znMegacoTermSetInService(term);
        znMegacoTermSetLineServiceState(term, TAVGW_SERVICE_IN);
        break;
    default:
        break;
    }
    if (reply != nullptr && znMegacoCommandReplyIsTermAudit(reply)) {
        ZnMegacoTerminationStateDescriptor* answered =
            znMegacoMediaDescriptorGetTerminationState(znMegacoCommandReplyGetMedia(reply));
        znMegacoParameterListCopyChanged(znMegacoTerminationStateDescriptorGetParameters(current),
                                         znMegacoTerminationStateDescriptorGetParameters(state),
                                         znMegacoTerminationStateDescriptorGetParameters(answered));
    }
    return znMegacoTermReplyIsOk(reply);
}

int znMegacoTermCheckMedia(ZnMegacoTerm* term, const ZnMegacoMediaDescriptor* media, ZnMegacoCommandReply* reply)
{
    ZnMutexLock lock(&term->lock);
    for (uint32_t i = 0; i < znMegacoMediaDescriptorGetNumStreams(media); ++i) {
        const ZnMegacoStreamDescriptor* requested = znMegacoMediaDescriptorGetStream(media, i);
        if (isRelease(requested) && znMegacoTermGetStream(term, znMegacoStreamDescriptorGetId(requested)) == nullptr) {
            znMegacoTermSetReplyError(reply, kStreamNotFound, kStreamNotFoundText, term->allocator);
            return 0;
        }
    }
    return 1;
}

// The streams before the termination's state: a stream step the class or
// its device refuses undoes its own part, and the state, which the class
// is asked for before it changes, then stays as it was.
void znMegacoTermProcessMedia(ZnMegacoTerm* term, const ZnMegacoMediaDescriptor* media, ZnMegacoCommandReply* reply)
{
    processStreams(term, media, reply);
    updateTerminationState(term, znMegacoMediaDescriptorGetTerminationState(media), reply);
}

namespace {

// The saved Media asked of a class that saved nothing of its devices: a
// stream the command added is released, each saved stream and the saved
// state's properties are asked of the class again, and the stored
// descriptor is the saved one (what the state acts on beyond the class is
// put back apart). 1, or 0 when the class refused a step of that.
int putBackThroughClass(ZnMegacoTerm* term, const ZnMegacoMediaDescriptor* saved)
{
    ZnMutexLock lock(&term->lock);
    ZnMegacoTermScratchReply outcome(term, ZN_MEGACOCOMMANDTYPE_MODIFY, term->allocator);
    for (uint32_t i = term->mediaStreams.size; i-- > 0;) {
        ZnMdmMediaStream* stream = &term->mediaStreams.data[i];
        if (!hasStream(saved, znMegacoStreamDescriptorGetId(stream->descriptor))) {
            releaseStream(term, stream, outcome.get());
        }
    }
    processStreams(term, saved, outcome.get());
    const ZnMegacoTerminationStateDescriptor* state = znMegacoMediaDescriptorGetTerminationState(saved);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    const int stateAsked =
        !znMegacoTerminationStateDescriptorIsSet(state) ||
        znMdmTermUpdateTermState(&term->mdmTerm, znMegacoTerminationStateDescriptorGetParameters(state), &error) == 1;
    // Stored as saved, whatever the class was asked again: the audit reads
    // the termination as it was.
    storeMedia(term, saved);
    return znMegacoTermReplyIsOk(outcome.get()) && stateAsked;
}

} // namespace

ZnMdmMediaStream* znMegacoTermGetStream(ZnMegacoTerm* term, uint32_t streamId)
{
    for (uint32_t i = 0; i < term->mediaStreams.size; ++i) {
        if (znMdmMediaStreamHasId(&term->mediaStreams.data[i], streamId)) {
            return &term->mediaStreams.data[i];
        }
    }
    return nullptr;
}

ZnMegacoTermMediaSave::ZnMegacoTermMediaSave(ZnMegacoTerm* term) : term_(term), lineService_(0)
{
    ZnMutexLock lock(&term->lock);
    outOfService_ = term->outOfService.load();
    eventBufferControl_ = term->eventBufferControl;
    buffering_ = term->buffering;
    digitMapActive_ = term->digitMapActive;
    znMegacoMediaDescriptorConstructCopy(&media_, &term->media, term->allocator);
    _ZnListZnMegacoObservedEventConstructCopy(&eventBuffer_, &term->eventBuffer, term->allocator);
    const int line = tavgw_line_find_by_name(term->name);
    if (tavgw_line_is_valid(line)) {
        lineService_ = g_tavgw_port_service[line].service_state;
    }
    device_ = znMdmTermSaveMedia(&term->mdmTerm);
}

ZnMegacoTermMediaSave::~ZnMegacoTermMediaSave()
{
    if (device_ != nullptr) {
        ZnMdmError error;
        znMdmTermRestoreMedia(&term_->mdmTerm, device_, 0, &error);
    }
    _ZnListZnMegacoObservedEventDestruct(&eventBuffer_);
    znMegacoMediaDescriptorDestruct(&media_);
}

// A class that saved its devices puts them back itself over the same
// streams. Once the command added or released a stream, what the class
// saved does not cover it: the save is let go and the class is asked for
// the saved media again, as one that saves nothing is. Either way the
// termination's own service state and event buffer follow, as neither
// class keeps them.
void ZnMegacoTermMediaSave::putBack(ZnMegacoCommandReply* reply)
{
    ZnMutexLock lock(&term_->lock);
    void* device = device_;
    device_ = nullptr;
    if (device != nullptr && !sameStreams(term_, &media_)) {
        ZnMdmError unused;
        znMdmTermRestoreMedia(&term_->mdmTerm, device, 0, &unused);
        device = nullptr;
    }
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    int media = 1;
    if (device == nullptr) {
        media = putBackThroughClass(term_, &media_);
    } else {
        media = znMdmTermRestoreMedia(&term_->mdmTerm, device, 1, &error);
        storeMedia(term_, &media_);
    }
    const int service = putBackService();
    // The controller hears what it must act on, that the termination is not
    // as it was, with why the command failed.
    if ((media == 0 || service == 0) && reply != nullptr) {
        znMegacoTermErrorNotPutBack(znMegacoCommandReplyGetError(reply), term_->allocator);
    }
}

// What going out of service, back in, or into or out of lock step did: the
// buffer as found (leaving lock step empties it), a digit map out of service
// stopped collects on, and the termination joined again, or separated
// again, as the flag it finds says. The command holds the context. 0 when
// the media processor refused a join or separation of that.
int ZnMegacoTermMediaSave::putBackService()
{
    term_->eventBufferControl = eventBufferControl_;
    term_->buffering = buffering_;
    _ZnListZnMegacoObservedEventCopy(&term_->eventBuffer, &eventBuffer_);
    znMegacoTermSetLineServiceState(term_, lineService_);
    if (digitMapActive_ != 0 && term_->digitMapActive == 0) {
        znMegacoTermResumeDigitMap(term_);
    }
    if (term_->outOfService.load() == outOfService_) {
        return 1;
    }
    term_->outOfService = outOfService_;
    ZnMegacoContext* context = !term_->inNullContext ? term_->context : nullptr;
    if (context == nullptr) {
        return 1;
    }
    if (outOfService_ != 0) {
        return znMegacoTopologyDisconnectTerm(&context->graph, term_);
    }
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    return znMegacoTopologyUpdateAllConnections(&context->graph, &error);
}

int znMegacoTermSetOutOfService(ZnMegacoTerm* term, ZnMegacoCommandReply* reply)
{
    int separated = 1;
    // The context before the termination, as everywhere.
    if (ZnMegacoContext* context = !term->inNullContext ? term->context : nullptr; context != nullptr) {
        ZnMutexLock contextLock(&context->mutex);
        ZnMutexLock termLock(&term->lock);
        separated = znMegacoTopologyDisconnectTerm(&context->graph, term);
    }
    ZnMutexLock lock(&term->lock);
    znMegacoTermStopAllSignals(term);
    znMegacoTermStopDigitMap(term);
    term->outOfService = 1;
    if (separated == 0 && reply != nullptr) {
        znMegacoTermSetReplyError(reply, ZN_MDM_ERR_STREAM, ZN_MDM_TEXT_RELEASE_STREAM, term->allocator);
    }
    return separated;
}

void znMegacoTermSetInService(ZnMegacoTerm* term)
{
    term->outOfService = 0;
}

void znMegacoTermSetLineServiceState(const ZnMegacoTerm* term, uint32_t state)
{
    const int line = tavgw_line_find_by_name(term->name);
    if (tavgw_line_is_valid(line)) {
        g_tavgw_port_service[line].service_state = state;
    }
}
