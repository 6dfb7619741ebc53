/*
 * Implements the record tying a termination's stored stream descriptor to application data and a
 * connected flag, plus readers for the request given to media callbacks. Stream ids come from the
 * descriptor, and a null stream counts as id 0. Build fills a request from the stored descriptor.
 * It exposes parameters, Local and Remote only where the requested descriptor gave them, so a
 * callback that edits them edits the stored copy.
 */
#include "mdm/znmdmmediastream.h"

#include <cstdio>

ZnMdmMediaStream* znMdmMediaStreamConstruct(ZnMdmMediaStream* stream, ZnMegacoStreamDescriptor* descriptor,
                                            ZnAlloc* alloc)
{
    stream->userData = nullptr;
    stream->descriptor = descriptor;
    stream->allocator = alloc;
    stream->connected = 0;
    return stream;
}

ZnMdmMediaStream* znMdmMediaStreamConstructCopy(ZnMdmMediaStream* stream, const ZnMdmMediaStream* source)
{
    *stream = *source;
    return stream;
}

// The stream owns nothing: the descriptor is the termination's.
void znMdmMediaStreamDestruct(ZnMdmMediaStream*) {}

void* znMdmMediaStreamGetUserData(const ZnMdmMediaStream* stream)
{
    return stream->userData;
}

void znMdmMediaStreamSetUserData(ZnMdmMediaStream* stream, void* data)
{
    stream->userData = data;
}

ZnMegacoStreamDescriptor* znMdmMediaStreamGetDescriptor(const ZnMdmMediaStream* stream)
{
    return stream->descriptor;
}

uint32_t znMdmMediaStreamGetId(const ZnMdmMediaStream* stream)
{
    if (stream == nullptr) {
        std::printf("znMdmMediaStreamGetId: null stream\n");
        return 0;
    }
    return znMegacoStreamDescriptorGetId(stream->descriptor);
}

int znMdmMediaStreamHasId(const ZnMdmMediaStream* stream, uint32_t id)
{
    if (stream == nullptr) {
        // Same answer GetId would give for null, but without printing the diagnostic.
        return id == 0 ? 1 : 0;
    }
    return znMdmMediaStreamGetId(stream) == id ? 1 : 0;
}

int znMdmMediaStreamEqual(const ZnMdmMediaStream* a, const ZnMdmMediaStream* b)
{
    // A null stream and a stream with id 0 compare equal, with a diagnostic line for the null.
    return znMdmMediaStreamGetId(a) == znMdmMediaStreamGetId(b) ? 1 : 0;
}

ZnMdmStreamMode znMdmMediaStreamInfoGetMode(const ZnMdmMediaStreamInfo* info)
{
    return info->mode;
}

ZnSdpMsgList* znMdmMediaStreamInfoGetLocalDescr(const ZnMdmMediaStreamInfo* info)
{
    return info->localDescr;
}

ZnSdpMsgList* znMdmMediaStreamInfoGetRemoteDescr(const ZnMdmMediaStreamInfo* info)
{
    return info->remoteDescr;
}

ZnMegacoParameterList* znMdmMediaStreamInfoGetParameters(const ZnMdmMediaStreamInfo* info)
{
    return info->parameters;
}

uint32_t znMdmMediaStreamInfoGetReserveValue(const ZnMdmMediaStreamInfo* info)
{
    return info->reserveValue;
}

uint32_t znMdmMediaStreamInfoGetReserveGroup(const ZnMdmMediaStreamInfo* info)
{
    return info->reserveGroup;
}

void znMdmMediaStreamInfoSetReportLocalDescr(ZnMdmMediaStreamInfo* info)
{
    // Adds the bit without touching the others; Build clears all flags at the start of each
    // request.
    info->replyFlags |= ZN_MDMSTREAMINFO_REPORT_LOCAL;
}

void znMdmMediaStreamInfoBuild(ZnMdmMediaStreamInfo* info, const ZnMegacoStreamDescriptor* stored,
                               const ZnMegacoStreamDescriptor* requested)
{
    info->reserveValue = znMegacoStreamDescriptorGetReserveValue(stored);
    info->reserveGroup = znMegacoStreamDescriptorGetReserveGroup(stored);
    const ZnMegacoParameterList* asked = znMegacoStreamDescriptorGetLocalControlParameters(requested);
    // Emptiness is tested on requested, but the stored list is handed out; for example, a request
    // with "ec" set yields the stored parameters, and an empty one yields null.
    info->parameters =
        znMegacoParameterListIsEmpty(asked) ? nullptr : znMegacoStreamDescriptorGetLocalControlParameters(stored);
    info->localDescr =
        znMegacoStreamDescriptorIsLocalSet(requested) ? znMegacoStreamDescriptorGetLocalList(stored) : nullptr;
    info->remoteDescr =
        znMegacoStreamDescriptorIsRemoteSet(requested) ? znMegacoStreamDescriptorGetRemoteList(stored) : nullptr;
    // Mode comes from the stored descriptor whether or not requested gave one.
    info->mode = static_cast<ZnMdmStreamMode>(znMegacoStreamDescriptorGetMode(stored));
    info->replyFlags = 0;
}
