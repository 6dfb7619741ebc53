#ifndef ZN_MDM_ZNMDMMEDIASTREAM_H
#define ZN_MDM_ZNMDMMEDIASTREAM_H

#include <cstdint>

#include "core/memory/znalloc.h"
#include "core/util/znvector.h"
#include "megaco/common/parser/znmegacomedia.h"
#include "megaco/common/parser/znmegacoparameterlist.h"
#include "sdp/znsdpmsg.h"

// A termination's media streams as the application's term class sees them:
// the stream record and the request record handed to the create and modify
// media callbacks. The stack's stream operations that call those callbacks
// and build the reply are in termmgr/znmdmmediastreamops.h.

// 0 = not given.
enum ZnMdmStreamMode : uint32_t {
    ZN_MDMSTREAMMODE_NOTSET = 0,
    ZN_MDMSTREAMMODE_INACTIVE = 1,
    ZN_MDMSTREAMMODE_SENDONLY = 2,
    ZN_MDMSTREAMMODE_RECVONLY = 3,
    ZN_MDMSTREAMMODE_SENDRECV = 4,
    ZN_MDMSTREAMMODE_LOOPBACK = 5,
};

// One stream of a termination. descriptor is the copy the termination keeps in
// its own Media descriptor; it must stay where it is while the stream refers
// to it (a termination whose descriptor vector grows points its streams at
// the moved descriptors again). connected: whether the context has connected
// the stream to the other terminations' streams of the same id.
struct ZnMdmMediaStream {
    void* userData;
    ZnMegacoStreamDescriptor* descriptor;
    ZnAlloc* allocator;
    uint32_t connected;
};

// The application data word starts cleared, connected 0.
ZnMdmMediaStream* znMdmMediaStreamConstruct(ZnMdmMediaStream* stream, ZnMegacoStreamDescriptor* descriptor,
                                            ZnAlloc* alloc);
ZnMdmMediaStream* znMdmMediaStreamConstructCopy(ZnMdmMediaStream* stream, const ZnMdmMediaStream* source);
void znMdmMediaStreamDestruct(ZnMdmMediaStream* stream);
void* znMdmMediaStreamGetUserData(const ZnMdmMediaStream* stream);
void znMdmMediaStreamSetUserData(ZnMdmMediaStream* stream, void* data);
ZnMegacoStreamDescriptor* znMdmMediaStreamGetDescriptor(const ZnMdmMediaStream* stream);
// The descriptor's stream id; 0 for a null stream (with a diagnostic line).
uint32_t znMdmMediaStreamGetId(const ZnMdmMediaStream* stream);
// 1 when the stream's id is id, or the stream is null and id is 0.
int znMdmMediaStreamHasId(const ZnMdmMediaStream* stream, uint32_t id);
// Equal ids.
int znMdmMediaStreamEqual(const ZnMdmMediaStream* a, const ZnMdmMediaStream* b);

struct ZnMdmMediaStreamOps {
    static constexpr bool plain = false;
    static bool copyConstruct(ZnMdmMediaStream* slot, const ZnMdmMediaStream* source, ZnAlloc*)
    {
        return znMdmMediaStreamConstructCopy(slot, source) != nullptr;
    }
    static void destruct(ZnMdmMediaStream* stream) { znMdmMediaStreamDestruct(stream); }
    static int equal(const ZnMdmMediaStream* a, const ZnMdmMediaStream* b) { return znMdmMediaStreamEqual(a, b); }
};

// A termination's streams.
ZN_VECTOR_DECLARE(ZnMdmMediaStream, ZnMdmMediaStream, ZnMdmMediaStreamOps)
ZN_VECTOR_DECLARE_POPBACK(ZnMdmMediaStream)

// Reply flags of a stream request.
enum : uint32_t {
    ZN_MDMSTREAMINFO_REPORT_LOCAL = 1u << 0,
    ZN_MDMSTREAMINFO_REPORT_REMOTE = 1u << 1,
    ZN_MDMSTREAMINFO_REPORT_PARAMETERS = 1u << 2,
};

// The request handed to the create and modify media callbacks, built on the
// stack for one call. The lists and parameters are the stream's stored ones:
// a callback that edits them edits what the termination keeps.
struct ZnMdmMediaStreamInfo {
    uint32_t reserveValue;
    uint32_t reserveGroup;
    ZnMegacoParameterList* parameters; // other LocalControl parameters, or null
    ZnSdpMsgList* localDescr;          // null when the request gave no Local
    ZnSdpMsgList* remoteDescr;         // null when the request gave no Remote
    ZnMdmStreamMode mode;
    uint32_t replyFlags; // ZN_MDMSTREAMINFO_REPORT_*
};

ZnMdmStreamMode znMdmMediaStreamInfoGetMode(const ZnMdmMediaStreamInfo* info);
ZnSdpMsgList* znMdmMediaStreamInfoGetLocalDescr(const ZnMdmMediaStreamInfo* info);
ZnSdpMsgList* znMdmMediaStreamInfoGetRemoteDescr(const ZnMdmMediaStreamInfo* info);
ZnMegacoParameterList* znMdmMediaStreamInfoGetParameters(const ZnMdmMediaStreamInfo* info);
uint32_t znMdmMediaStreamInfoGetReserveValue(const ZnMdmMediaStreamInfo* info);
uint32_t znMdmMediaStreamInfoGetReserveGroup(const ZnMdmMediaStreamInfo* info);
// Asks the stack to answer with the Local descriptors.
void znMdmMediaStreamInfoSetReportLocalDescr(ZnMdmMediaStreamInfo* info);

// The request for a stream whose stored descriptor is stored, asked for by
// requested: parameters only when requested carries LocalControl parameters,
// Local and Remote only when requested gives them; mode and reserve flags are
// the stored ones.
void znMdmMediaStreamInfoBuild(ZnMdmMediaStreamInfo* info, const ZnMegacoStreamDescriptor* stored,
                               const ZnMegacoStreamDescriptor* requested);

#endif
