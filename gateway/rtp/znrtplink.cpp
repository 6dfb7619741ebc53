/*
 * Builds and tears down the application data of RTP terminations and ties the RTP term class to
 * the media stack. A link is filled in once under a single media configuration hold: it keeps a
 * codec table, takes its local port from its index and its local address from the configured media
 * address. Destruction frees the connected-links list and the stored offer and releases that
 * table. Afterwards the remote address, stream mode and connected links change only through the
 * setters. The payload helpers search an SDP message's formats, and a termination's class is told
 * by its create-media slot.
 */
#include "gateway/rtp/znrtplink.h"

#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_format.h"
#include "media/voice/velcor_media_settings.h"

#include <cstdio>
#include <cstring>

ZnRtpLink* RtpLinkTermConstruct(ZnRtpLink* link, uint32_t index, const char* name)
{
    link->index = index;
    // A null name gives an empty call key, and a name longer than 63 characters is cut short to
    // fit the field.
    std::snprintf(link->rtp_mame, sizeof link->rtp_mame, "%s", name != nullptr ? name : "");
    link->remoteAddr[0] = '\0';
    link->remotePort = 0;
    // Address, port and codec table from one configuration: every answer
    // of the call names them, and its IP line listens there.
    const velcor_media_hold hold;
    link->codecs = velcor_media_codecs_keep();
    link->localPort = static_cast<uint16_t>(velcor_media_get_local_rtpport(static_cast<int32_t>(index)));
    const char* address = velcor_media_get_local_address();
    // The configured address is dereferenced, so it must not be null; an empty one falls back to
    // the loopback address.
    std::snprintf(link->localAddr, sizeof link->localAddr, "%s", *address != '\0' ? address : "127.0.0.1");
    _ZnListZnVoidPtrConstruct(&link->connectedLinks, &znDefaultAlloc);
    link->mode = ZN_MDMSTREAMMODE_SENDRECV;
    link->hasRemote = 0;
    znSdpMsgConstructA(&link->offer, &znDefaultAlloc);
    link->hasOffer = 0;
    return link;
}

void RtpLinkTermDestruct(ZnRtpLink* link)
{
    _ZnListZnVoidPtrDestruct(&link->connectedLinks);
    znSdpMsgDestruct(&link->offer);
    velcor_media_codecs_release(link->codecs);
    // Cleared so the link keeps no pointer to the table it has just released.
    link->codecs = nullptr;
}

int RtpLinkSetRemote(ZnRtpLink* link, const char* address, uint16_t port)
{
    const char* text = address != nullptr ? address : "";
    // The field needs room for the terminator: a 31-character address fits, while one of 32 or
    // more is refused before any field changes.
    if (std::strlen(text) >= sizeof link->remoteAddr)
        return 0;
    std::memcpy(link->remoteAddr, text, std::strlen(text) + 1);
    link->remotePort = port;
    // A port of 0 marks the link as having no remote, even when an address was stored.
    link->hasRemote = port != 0 ? 1 : 0;
    return 1;
}

void RtpLinkSetMode(ZnRtpLink* link, uint32_t mode)
{
    // A mode of 0 keeps the link's current mode.
    if (mode != 0)
        link->mode = mode;
}

void RtpLinkConnect(ZnRtpLink* a, ZnRtpLink* b, uint32_t mode)
{
    switch (mode) {
    case ZN_MDMSTREAMMODE_SENDONLY:
        _ZnListZnVoidPtrPushBack(&a->connectedLinks, b);
        _ZnListZnVoidPtrPushBack(&b->connectedLinks, a);
        break;
    case ZN_MDMSTREAMMODE_RECVONLY:
        _ZnListZnVoidPtrPushBack(&a->connectedLinks, b);
        break;
    case ZN_MDMSTREAMMODE_SENDRECV:
        _ZnListZnVoidPtrPushBack(&b->connectedLinks, a);
        break;
    default:
        break;
    }
}

void RtpLinkDisconnect(ZnRtpLink* a, ZnRtpLink* b)
{
    // Both directions are removed whatever mode joined the two links.
    _ZnListZnVoidPtrRemove(&a->connectedLinks, b);
    _ZnListZnVoidPtrRemove(&b->connectedLinks, a);
}

const char* RtpLinkGetLocalIpAddr(const ZnRtpLink* link)
{
    VELCOR_LOG_DEBUG("RtpLinkGetLocalIpAddr,localIpAddr :%s \n", link->localAddr);
    return link->localAddr;
}

int RtpLinkPayloadAt(ZnSdpMediaDescr* media, uint32_t i, int32_t* payload)
{
    uint32_t number = 0;
    // Formats that are not payload numbers, such as "t38", make this return 0, so the caller skips
    // them.
    if (!velcor_media_format_number(media, i, &number))
        return 0;
    *payload = static_cast<int32_t>(number);
    return 1;
}

int RtpLinkIsPayloadInSdp(ZnSdpMsg* msg, int32_t payload)
{
    const uint32_t n = znSdpMsgGetNumOfMediaDescr(msg);
    // Every format of every media description is checked, and the first match returns 1; a message
    // without descriptions gives 0.
    for (uint32_t m = 0; m < n; ++m) {
        ZnSdpMediaDescr* media = znSdpMsgGetMediaDescr(msg, m);
        const uint32_t formats = znSdpMediaDescrGetNumOfFormats(media);
        for (uint32_t i = 0; i < formats; ++i) {
            int32_t number = 0;
            if (RtpLinkPayloadAt(media, i, &number) != 0 && number == payload)
                return 1;
        }
    }
    return 0;
}

void znRtpLinkRegisterClass(ZnMdmTermClass* termClass)
{
    znMdmTermClassRegisterCreateMediaCB(termClass, znRtpLinkCreateMedia);
    znMdmTermClassRegisterModifyMediaCB(termClass, znRtpLinkModifyMedia);
    znMdmTermClassRegisterDestroyMediaCB(termClass, znRtpLinkDestroyMedia);
    znMdmTermClassRegisterStatisticsCB(termClass, znRtpLinkstatisticsfunc);
    znMdmTermClassRegisterMediaSaveCBs(termClass, znRtpLinkSaveMedia, znRtpLinkRestoreMedia);
    // The network package: its failure event (nt/netfail) is how a call
    // whose media the media processor would not put back says so.
    znMdmTermClassAddPackage(termClass, "nt", 0);
}

int znRtpLinkIsTermOfClass(const ZnMdmTerm* term)
{
    const ZnMdmTermClass* termClass = term != nullptr ? znMdmTermGetClass(term) : nullptr;
    // The create-media slot marks the class: only classes registered through
    // znRtpLinkRegisterClass answer 1, and a null termination answers 0.
    return termClass != nullptr && termClass->createMedia == znRtpLinkCreateMedia ? 1 : 0;
}

ZnRtpLink* znRtpLinkOfTerm(const ZnMdmTerm* term)
{
    return znRtpLinkIsTermOfClass(term) != 0 ? static_cast<ZnRtpLink*>(znMdmTermGetUserData(term)) : nullptr;
}

int znRtpLinkCreateMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("znRtpLinkCreateMedia \n");
    // Create and modify run the same path, so a create is processed exactly as a modify.
    return znRtpLinkProcessStream(term, stream, info, error);
}

int znRtpLinkModifyMedia(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info, ZnMdmError* error)
{
    VELCOR_LOG_DEBUG("znRtpLinkModifyMedia \n");
    return znRtpLinkProcessStream(term, stream, info, error);
}

int znRtpLinkFaxOfferLookup(ZnMdmTerm* term, const char** address, uint16_t* port)
{
    const ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (link == nullptr)
        return 0;
    *address = RtpLinkGetLocalIpAddr(link);
    *port = link->localPort;
    return 1;
}
