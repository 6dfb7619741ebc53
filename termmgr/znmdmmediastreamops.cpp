/*
 * Runs a termination's stream create, modify and release through its class's media callbacks, and
 * turns each outcome into the command reply. runMediaCall builds the stream info from the stored
 * and requested descriptors and calls the callback. On success it appends the stream's answer
 * through buildRsp; on failure it sets the reply's error from the callback's error. Modify first
 * merges the request into the stored descriptor, so the callback sees the merged state, and
 * restores a saved copy when the callback refuses.
 */
#include "mdm/znmdmerror.h"
#include "mdm/znmdmterm.h"
#include "termmgr/znmdmmediastreamops.h"
#include "termmgr/znmegacotermerr.h"

namespace {

// Requested values replace the stored ones where the request gives them; the
// reserve flags always follow the request. A mode the request does not give
// stays: the stream goes on in it, and an audit answers it.
void mergeRequest(ZnMegacoStreamDescriptor* stored, const ZnMegacoStreamDescriptor* requested)
{
    const ZnMegacoParameterList* parameters = znMegacoStreamDescriptorGetLocalControlParameters(requested);
    if (!znMegacoParameterListIsEmpty(parameters)) {
        znMegacoParameterListCopy(znMegacoStreamDescriptorGetLocalControlParameters(stored), parameters);
    }
    if (znMegacoStreamDescriptorIsLocalSet(requested)) {
        znMegacoStreamDescriptorSetLocalEmpty(stored);
        znSdpMsgListCopy(znMegacoStreamDescriptorGetLocalList(stored), znMegacoStreamDescriptorGetLocalList(requested));
    }
    if (znMegacoStreamDescriptorIsRemoteSet(requested)) {
        znMegacoStreamDescriptorSetRemoteEmpty(stored);
        znSdpMsgListCopy(znMegacoStreamDescriptorGetRemoteList(stored),
                         znMegacoStreamDescriptorGetRemoteList(requested));
    }
    // Mode 0 means the request gave no mode. For example, a stored stream in sendrecv that is
    // modified with only a Remote list stays in sendrecv.
    if (znMegacoStreamDescriptorGetMode(requested) != 0) {
        znMegacoStreamDescriptorSetMode(stored, znMegacoStreamDescriptorGetMode(requested));
    }
    znMegacoStreamDescriptorSetReserveGroup(stored, znMegacoStreamDescriptorGetReserveGroup(requested));
    znMegacoStreamDescriptorSetReserveValue(stored, znMegacoStreamDescriptorGetReserveValue(requested));
}

typedef int (*MediaCall)(ZnMdmTerm*, ZnMdmMediaStream*, ZnMdmMediaStreamInfo*, ZnMdmError*);

int runMediaCall(MediaCall call, const char* failText, ZnMdmTerm* term, ZnMdmMediaStream* stream,
                 const ZnMegacoStreamDescriptor* requested, ZnMegacoCommandReply* reply)
{
    ZnMdmMediaStreamInfo info;
    // The info is built from the stream's stored descriptor and the request, so for a Modify it
    // already carries the merged descriptor.
    znMdmMediaStreamInfoBuild(&info, stream->descriptor, requested);
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    // A callback result of 0 is a refusal; any other value counts as success.
    if (call(term, stream, &info, &error) == 0) {
        return znMegacoTermSetReplyMdmError(reply, &error, ZN_MDM_ERR_STREAM, failText, stream->allocator);
    }
    buildRsp(term, stream, &info, requested, znMegacoCommandReplyGetMedia(reply), stream->allocator);
    return 1;
}

} // namespace

int znMdmMediaStreamCreate(ZnMdmTerm* term, ZnMdmMediaStream* stream, const ZnMegacoStreamDescriptor* requested,
                           ZnMegacoCommandReply* reply)
{
    return runMediaCall(znMdmTermCreateMedia, ZN_MDM_TEXT_CREATE_STREAM, term, stream, requested, reply);
}

int znMdmMediaStreamModify(ZnMdmTerm* term, ZnMdmMediaStream* stream, const ZnMegacoStreamDescriptor* requested,
                           ZnMegacoCommandReply* reply)
{
    // What the stream keeps comes back when the class refuses the request:
    // the controller, told the Modify failed, holds the stream as it was.
    ZnMegacoStreamDescriptor kept;
    // Without a saved copy a refusal could not be undone, so the Modify fails here, before either
    // the stored descriptor or the callback is touched.
    if (znMegacoStreamDescriptorConstructCopy(&kept, stream->descriptor, stream->allocator) == nullptr) {
        znMegacoTermSetReplyError(reply, ZN_MDM_ERR_STREAM, ZN_MDM_TEXT_MODIFY_STREAM, stream->allocator);
        return 0;
    }
    mergeRequest(stream->descriptor, requested);
    const int result = runMediaCall(znMdmTermModifyMedia, ZN_MDM_TEXT_MODIFY_STREAM, term, stream, requested, reply);
    if (result == 0) {
        // Copies the saved descriptor back over the merged one; a successful Modify keeps the
        // merge.
        znMegacoStreamDescriptorCopy(stream->descriptor, &kept);
    }
    znMegacoStreamDescriptorDestruct(&kept);
    return result;
}

int znMdmMediaStreamRelease(ZnMdmMediaStream* stream, ZnMdmTerm* term, ZnMegacoCommandReply* reply)
{
    ZnMdmError error;
    znMdmErrorConstruct(&error);
    const int result = znMdmTermDestroyMedia(term, stream, &error);
    // Unlike create and modify, success here returns the callback's own non-zero value and adds
    // nothing to the reply.
    if (result == 0) {
        return znMegacoTermSetReplyMdmError(reply, &error, ZN_MDM_ERR_STREAM, ZN_MDM_TEXT_RELEASE_STREAM,
                                           stream->allocator);
    }
    return result;
}
