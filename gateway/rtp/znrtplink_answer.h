#ifndef ZN_GATEWAY_RTP_ZNRTPLINK_ANSWER_H
#define ZN_GATEWAY_RTP_ZNRTPLINK_ANSWER_H

#include "media/voice/velcor_media_codec.h"
#include "sdp/znsdpmsg.h"
#include "unitstate/velcor_config.h"

#include <cstdint>

// The RTP class's Local answer: the codec it takes from the controller's
// Local offer, one the far end lists too when its Remote is known, and the
// answer written from the offer on the gateway's own address and port. The
// IP line of the call runs the codec the answer names (the media session
// reads it from the answer's audio description).

// What an answer takes from an offer message.
struct RtpLinkPick {
    const velcor_media_codec* codec = nullptr; // null: T.38 offered and no codec the gateway takes
    int32_t payload = -1;                      // the codec's number in the offer (0 with T.38 alone)
    uint32_t event = 0;                        // telephone-event's number in the offer, 0 for none
};

// The codec to answer offer with: in the offer's order, the first format of
// its audio descriptions naming a codec of the table (no redundancy entry)
// that far, when given, lists too; telephone-event is kept, as the media
// processor relays RFC 2833 events on every IP line. false when there is
// none, unless the offer has T.38 (then payload 0 and no codec).
bool RtpLinkPickCodec(ZnSdpMsg* offer, ZnSdpMediaDescr* far, RtpLinkPick* pick);

// Writes into answer (constructed, empty) the Local answer to offer: every
// audio description on localPort with the picked payload (and
// telephone-event, each with the offer's rtpmap and, for telephone-event,
// its fmtp), every image one with "t38", the others dropped; the
// connection is localAddr, the address the call listens on. *codeMode is the line's code
// mode of what it answers (left when there is none). 1 done, 0 refused: more
// media descriptions than ZN_RTP_LINK_MAX_MEDIA, or T.38 while the call's
// configuration (config) does not enable it.
int RtpLinkWriteAnswer(ZnSdpMsg* offer, const RtpLinkPick& pick, const char* localAddr, uint16_t localPort,
                       const velcor_config& config, ZnSdpMsg* answer, uint32_t* codeMode);

// The first audio description of an answer and the codec it names (null
// when none); null when there is no audio description.
ZnSdpMediaDescr* RtpLinkAnswerAudio(ZnSdpMsg* answer, const velcor_media_codec** codec);

#endif
