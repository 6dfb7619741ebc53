#ifndef ZN_GATEWAY_RTP_ZNRTPLINK_H
#define ZN_GATEWAY_RTP_ZNRTPLINK_H

#include "core/util/znptrlist.h"
#include "mdm/znmdmmediastream.h"
#include "mdm/znmdmterm.h"
#include "media/mmp/mmp_cmd.h"
#include "megaco/common/parser/znmegacodescriptors.h"
#include "sdp/znsdpmedia.h"
#include "sdp/znsdpmsg.h"

struct velcor_media_codecs_kept;

#include <cstdint>

// The RTP term class: the application side of the gateway's ephemeral (RTP)
// terminations. It answers the controller's Local SDP with one supported
// payload on the gateway's own media address and RTP port, builds the call's
// media session from the Remote SDP, joins the phone line that shares the
// context, tears the call down and reports RTP statistics.

constexpr uint32_t ZN_RTP_LINK_NAME_SIZE = 64;
constexpr uint32_t ZN_RTP_LINK_ADDR_SIZE = 32;
// Media descriptions an offer may hold; a larger offer is refused.
constexpr uint32_t ZN_RTP_LINK_MAX_MEDIA = 16;

// Application data of an RTP termination. The phone class's media object
// begins with one.
struct ZnRtpLink {
    uint32_t index;                          // termination index: selects the local RTP port
    char rtp_mame[ZN_RTP_LINK_NAME_SIZE];    // the key of its call record
    char remoteAddr[ZN_RTP_LINK_ADDR_SIZE];
    uint16_t remotePort;
    uint16_t localPort;                      // with localAddr, where the call listens for its life
    char localAddr[128];
    _ZnListZnVoidPtr connectedLinks;         // links this one sends to (default allocator)
    uint32_t mode;                           // ZnMdmStreamMode; send-receive after construction
    uint32_t hasRemote;                      // 1 when the remote port is not 0
    ZnSdpMsg offer;                          // the Local offer last answered (default allocator), from which a
                                             // later Remote may take another codec
    uint32_t hasOffer;                       // 1 once offer holds one
    velcor_media_codecs_kept* codecs;        // the codec table of when it was made, which its call's requests
                                             // negotiate and open IP lines from: a reread changes no call up
};

ZnRtpLink* RtpLinkTermConstruct(ZnRtpLink* link, uint32_t index, const char* name);
void RtpLinkTermDestruct(ZnRtpLink* link);
// 0 when the address does not fit the link's field: nothing is changed.
int RtpLinkSetRemote(ZnRtpLink* link, const char* address, uint16_t port);
void RtpLinkSetMode(ZnRtpLink* link, uint32_t mode);
void RtpLinkConnect(ZnRtpLink* a, ZnRtpLink* b, uint32_t mode);
void RtpLinkDisconnect(ZnRtpLink* a, ZnRtpLink* b);
// The media address the link's call listens on: host_media_addr as it was
// when the link was made, else "127.0.0.1".
const char* RtpLinkGetLocalIpAddr(const ZnRtpLink* link);
int RtpLinkIsPayloadInSdp(ZnSdpMsg* msg, int32_t payload);
// 1 with the number when format i of the description is a payload number
// (digits only: "t38" is none), else 0.
int RtpLinkPayloadAt(ZnSdpMediaDescr* media, uint32_t i, int32_t* payload);

// Fills the four slots of a class the gateway has just created.
void znRtpLinkRegisterClass(ZnMdmTermClass* termClass);
// 1 when the termination is of that class.
int znRtpLinkIsTermOfClass(const ZnMdmTerm* term);
// The link of a termination of that class; null for a termination of any
// other class, whose application data is something else.
ZnRtpLink* znRtpLinkOfTerm(const ZnMdmTerm* term);
int znRtpLinkCreateMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error);
int znRtpLinkModifyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error);
// The call's media and what the link keeps of its stream, saved before a
// request's media for a later step of it that may still be refused, and put
// back (restore 1) as a refused request's own undo does: refused too, the
// answer says 529 and the termination reports nt/netfail.
void* znRtpLinkSaveMedia(ZnMdmTerm* term);
int znRtpLinkRestoreMedia(ZnMdmTerm* term, void* saved, uint32_t restore, ZnMdmError* error);
int znRtpLinkDestroyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmError* error);
void znRtpLinkstatisticsfunc(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor* statistics);
// 1 success, 0 failure (the stack answers with its media error, with the
// text error gives when not null). stream, when not null, is the stream
// whose stored Local and Remote a request that gives only one of them is
// matched with. The call's media pass the ways (VELCOR_CALL_*) afterwards.
// A refused request leaves the media processor, the link and the call
// records as they were: every device step comes before what it keeps.
int znRtpLinkProcessMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, uint32_t ways,
                          ZnMdmError* error);
// What the create and modify slots run: znRtpLinkProcessMedia in the ways
// the stream's mode asks for, or a refusal (error set) before anything
// changes when the media processor has no means for the mode. A failure leaves the call's
// media passing the ways they did. 1 success, 0 failure.
int znRtpLinkProcessStream(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error);

// The stack's fax offer lookup (register with
// znMdmMediaStreamRegisterFaxOfferLookup): the media address and the local
// RTP port of the termination's link.
int znRtpLinkFaxOfferLookup(ZnMdmTerm* term, const char** address, uint16_t* port);

// Sets nt/dur, nt/os, nt/or, rtp/ps, rtp/pr, rtp/pl, rtp/jit and rtp/delay,
// in that order, from a media processor line statistics record. Shared with
// the phone class, which reports a duration of 0.
void znRtpLinkSetStatistics(ZnMegacoStatisticsDescriptor* statistics, uint32_t durationMs,
                            const mmp_line_stats* record);

#endif
