#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_FORMAT_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_FORMAT_H

#include "media/voice/velcor_media_codec.h"
#include "sdp/znsdpmedia.h"

#include <cstdint>

// The formats of an SDP media description read against the codec table:
// the codec a format names, the number a codec or telephone-event has
// there, and the packet time the description asks for. The answer the
// gateway gives and the IP line the media processor runs read them alike.

constexpr uint32_t VELCOR_MEDIA_EVENT_PT_NONE = 0;

// Whether format i is a payload number (digits only: "t38" is none), with
// the number.
bool velcor_media_format_number(ZnSdpMediaDescr* media, uint32_t i, uint32_t* pt);
// The codec that format i names (velcor_media_codec_find_format with the
// encoding name of its rtpmap, if it has one, and its number); *pt is the
// number. Null for a format that is no payload number or names no codec of
// the table.
const velcor_media_codec* velcor_media_format_codec(ZnSdpMediaDescr* media, uint32_t i, uint32_t* pt);
// Whether the description lists the codec (as velcor_media_format_codec
// finds it); *pt, when not null, is the first number it gives it.
bool velcor_media_format_find(ZnSdpMediaDescr* media, const velcor_media_codec* codec, uint32_t* pt);
// telephone-event's number: the format whose rtpmap names it, case ignored,
// else a 101 listed without an rtpmap; VELCOR_MEDIA_EVENT_PT_NONE for none.
uint32_t velcor_media_format_event(ZnSdpMediaDescr* media);
// The number of the first a=ptime, else of the first a=maxptime; 0 for
// neither.
uint32_t velcor_media_format_ptime(ZnSdpMediaDescr* media);

#endif
