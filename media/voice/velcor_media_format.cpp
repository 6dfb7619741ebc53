/*
 * Resolves the formats of an SDP media description to codec table entries.
 * velcor_media_format_number accepts only plain decimal format numbers, and
 * velcor_media_format_codec pairs one with its rtpmap name to look it up in the codec table.
 * velcor_media_format_find and velcor_media_format_event scan all formats for a given entry or for
 * the telephone-event format. velcor_media_format_ptime reads the packet time attributes.
 */
#include "media/voice/velcor_media_format.h"

#include "media/voice/velcor_media_session.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Counts as telephone-event only for a format that has no rtpmap.
constexpr uint32_t kBareEventPt = 101;

const char* text(const ZnString& s)
{
    const char* t = znSdpStringGetText(&s);
    // A null text becomes "", so strtoul and strcasecmp are never handed null.
    return t != nullptr ? t : "";
}

uint32_t attributeNumber(ZnSdpMediaDescr* media, const char* name)
{
    const ZnSdpAttribute* a = velcor_media_sdp_find_attribute(media, name, nullptr);
    // Returns 0 when the attribute is missing or its value does not start with a digit.
    return a != nullptr ? static_cast<uint32_t>(std::strtoul(text(a->value), nullptr, 10)) : 0;
}

} // namespace

bool velcor_media_format_number(ZnSdpMediaDescr* media, uint32_t i, uint32_t* pt)
{
    const char* format = znSdpMediaDescrGetFormat(media, i);
    // At most 9 digits are allowed, so the value stays below 1,000,000,000 and strtoul cannot
    // overflow uint32_t. For example, "96" gives 96, while "96a" and "" are rejected.
    if (format == nullptr || *format == '\0' || std::strlen(format) > 9)
        return false;
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    *pt = static_cast<uint32_t>(std::strtoul(format, nullptr, 10));
    return true;
}

const velcor_media_codec* velcor_media_format_codec(ZnSdpMediaDescr* media, uint32_t i, uint32_t* pt)
{
    if (!velcor_media_format_number(media, i, pt))
        return nullptr;
    const ZnSdpRtpMap* map = velcor_media_sdp_find_rtpmap(media, *pt);
    // A format without an rtpmap, such as a static type 0, is matched by its number alone.
    if (map == nullptr)
        return velcor_media_codec_find_format(nullptr, *pt);
    const velcor_media_text_view name = velcor_media_str_view(text(map->encodingName));
    return velcor_media_codec_find_format(&name, *pt);
}

bool velcor_media_format_find(ZnSdpMediaDescr* media, const velcor_media_codec* codec, uint32_t* pt)
{
    for (uint32_t i = 0; codec != nullptr && i < znSdpMediaDescrGetNumOfFormats(media); ++i) {
        uint32_t number = 0;
        // Compares entry pointers, so this finds the first format that resolves to this exact
        // entry. A null codec never matches.
        if (velcor_media_format_codec(media, i, &number) == codec) {
            if (pt != nullptr)
                *pt = number;
            return true;
        }
    }
    return false;
}

uint32_t velcor_media_format_event(ZnSdpMediaDescr* media)
{
    for (uint32_t i = 0; i < znSdpMediaDescrGetNumOfFormats(media); ++i) {
        uint32_t pt = 0;
        if (!velcor_media_format_number(media, i, &pt))
            continue;
        const ZnSdpRtpMap* map = velcor_media_sdp_find_rtpmap(media, pt);
        // With an rtpmap the name decides, so 101 mapped to "AMR" is not an event. Without one,
        // only 101 counts.
        if (map != nullptr ? strcasecmp(text(map->encodingName), "telephone-event") == 0 : pt == kBareEventPt)
            return pt;
    }
    return VELCOR_MEDIA_EVENT_PT_NONE;
}

uint32_t velcor_media_format_ptime(ZnSdpMediaDescr* media)
{
    const uint32_t ptime = attributeNumber(media, "ptime");
    // A ptime of 0 or a missing ptime falls back to maxptime, and 0 means neither is given.
    return ptime != 0 ? ptime : attributeNumber(media, "maxptime");
}
