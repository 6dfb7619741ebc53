#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_SESSION_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_SESSION_H

#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_codec.h"
#include "sdp/znsdpmsg.h"

#include <cstdint>
#include <sys/time.h>

// A media session is the media of one call leg: one IP line of the media
// processor per RTP stream, programmed from the stream's SDP. A local call
// (two phone lines inside the gateway) is a session without IP lines.

constexpr int VELCOR_MEDIA_SESSIONS = 32;
constexpr uint32_t VELCOR_MEDIA_STREAMS = 32;
// IP-line slots of a session; an info with more streams is refused.
constexpr uint32_t VELCOR_MEDIA_SESSION_LINES = 8;
constexpr uint32_t VELCOR_MEDIA_DEFAULT_EVENT_PT = 101;

enum : uint32_t {
    VELCOR_MEDIA_TYPE_AUDIO = 1,
    VELCOR_MEDIA_TYPE_VIDEO = 2,
    VELCOR_MEDIA_TYPE_OTHER = 3,
    VELCOR_MEDIA_TYPE_DATA = 5,
};

enum : uint32_t {
    VELCOR_MEDIA_TRANSPORT_RTP_AVP = 1,
    VELCOR_MEDIA_TRANSPORT_OTHER = 3,
};

struct velcor_media_stream_info {
    uint32_t media_type;
    uint32_t transport;
    uint32_t direction; // 0 not given, 1 sendonly, 2 recvonly, 3 other
    velcor_media_sockaddr remote;
    velcor_media_sockaddr unused_addr;
    velcor_media_codec_info codec;
    uint32_t unused;
    uint32_t tx_pt;
    uint32_t rx_pt;
    uint32_t ptime;
    uint32_t tx_event_pt;
    uint32_t rx_event_pt;
    uint8_t rfc2198_tx_pt;
    uint32_t rfc2198_tx_codec;
    uint32_t rfc2198_tx_depth;
    uint8_t rfc2198_rx_pt;
    uint32_t rfc2198_rx_codec;
    uint32_t rfc2198_rx_depth;
};

// Which ways an IP line carries media, the word its opening command gives
// the media processor: to the far end, from it, or both.
enum : uint32_t {
    VELCOR_MEDIA_DIRECTION_SEND = 1,
    VELCOR_MEDIA_DIRECTION_RECEIVE = 2,
    VELCOR_MEDIA_DIRECTION_BOTH = 3,
};

struct velcor_media_session_info {
    int32_t phone_line;
    int32_t local_call;
    uint32_t spare;
    int32_t rtp_index;
    uint32_t stream_count;
    velcor_media_stream_info streams[VELCOR_MEDIA_STREAMS];
    uint32_t ip_direction;  // VELCOR_MEDIA_DIRECTION_*; 0 is both ways
    // The RTP address and port its IP lines listen on and their jitter
    // buffer, the call's own for its life, whatever is in force.
    velcor_media_sockaddr local;
    velcor_media_jitter jitter;
    // The configuration of its call, which the call keeps alive while the
    // session lives: its IP lines are set up with its RTCP, RFC 2833,
    // silence suppression and device settings, not those in force. A
    // session of IP lines without one is refused.
    const velcor_config* config;
};

struct velcor_media_session {
    uint32_t index;
    uint8_t in_use;
    velcor_media_session_info info;
    int32_t ip_lines[VELCOR_MEDIA_SESSION_LINES];
    timeval start_time;  // time of day the session was created
};

int velcor_media_session_init();
int velcor_media_session_shutdown();
velcor_media_session* velcor_media_session_alloc();
void velcor_media_session_free(velcor_media_session* session);
// Null when the media processor refuses a step of it; where it refuses to
// close what was opened too, *unclosed (when given) is that session, to be
// closed with velcor_media_session_close.
velcor_media_session* velcor_media_session_create(const velcor_media_session_info* info,
                                                  velcor_media_session** unclosed = nullptr);
void velcor_media_session_destroy(velcor_media_session* session);
// As velcor_media_session_destroy, but a line the media processor refuses
// to close stops it: -1, the session kept with that line and those after it
// (a call's session has one), so that its call can go on with it.
int velcor_media_session_close(velcor_media_session* session);
int32_t velcor_media_session_get_line_id(const velcor_media_session* session);
// The time the session was created; false for none or a free session.
bool velcor_media_session_start_time(const velcor_media_session* session, timeval* out);

int velcor_media_session_info_from_sdp(velcor_media_session_info* info, ZnSdpMsgList* list);
// Which media description of an SDP message its stream is built from: an
// index among the message's descriptions, or a negative number for the first.
typedef int32_t (*velcor_media_sdp_choose)(ZnSdpMsg* message);
// As velcor_media_session_info_from_sdp, with each stream built from the
// description that choose gives for its message (the first when choose is
// null) and, when answer (the gateway's Local answer) is given, with the
// codec it names: received at the answer's number, sent at the one the
// Remote gives it (a Remote that does not list it gives -1), telephone-event
// received at the answer's number. Without an answer a stream takes the
// Remote's first codec of the table both ways. Events are sent at the
// Remote's telephone-event number, and the packet time is the Remote's
// ptime (else maxptime) as the codec takes it.
int velcor_media_session_info_from_sdp_choosing(velcor_media_session_info* info, ZnSdpMsgList* list,
                                                velcor_media_sdp_choose choose, ZnSdpMediaDescr* answer);
int velcor_media_session_stream_info_from_sdp(velcor_media_stream_info* stream, ZnSdpMsg* message, int index);
uint32_t velcor_media_stream_type_from_sdp(ZnSdpKeywordCode type);
// The first attribute of that name; with a value other than none or 0, only
// one whose value starts with the same decimal number.
ZnSdpAttribute* velcor_media_sdp_find_attribute(ZnSdpMediaDescr* media, const char* name, const char* value);
// The rtpmap entry of the payload number: the media description's, else the
// message's.
ZnSdpRtpMap* velcor_media_sdp_find_rtpmap(ZnSdpMediaDescr* media, uint32_t payload);

#endif
