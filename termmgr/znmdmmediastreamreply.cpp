/*
 * Builds a stream's part of a command reply from what the media callback reported, and supplies a
 * fax offer as the Local answer when the callback gave none. The offer's address and port come
 * from a lookup that the gateway registers. The lookup is held in an atomic, so registering it and
 * using it may happen on different threads. buildRsp appends a new stream entry to the reply and
 * fills only the parts that the callback's reply flags ask for.
 */
#include <atomic>
#include <cstdio>
#include <cstring>

#include "mdm/znmdmterm.h"
#include "termmgr/znmdmmediastreamops.h"
#include "termmgr/znmegacotermparams.h"

namespace {

std::atomic<ZnMdmFaxOfferLookup> faxOfferLookup{nullptr};

constexpr int32_t faxPayload = 8; // PCMA
constexpr const char* faxPtime = "20";

// The gateway's fax offer as the stream's Local answer: PCMA on the RTP
// link's address and port, 20 ms packets.
void offerFax(ZnMdmTerm* term, ZnMegacoStreamDescriptor* answer, ZnAlloc* alloc)
{
    const char* address = nullptr;
    uint16_t port = 0;
    const ZnMdmFaxOfferLookup lookup = faxOfferLookup.load();
    // No lookup, a lookup that answers 0, or a missing address all leave the answer without a
    // Local descriptor; the reply still carries the stream.
    if (lookup == nullptr || lookup(term, &address, &port) == 0 || address == nullptr) {
        std::printf("[FAX][LOCALSDP]:no RTP link for %s, no local descriptor offered\n", znMdmTermGetId(term));
        return;
    }
    std::printf("[FAX][LOCALSDP]:add empty local descriptor \n");
    // The Local part is set before the message is built, so even when building fails the answer
    // has an empty Local.
    znMegacoStreamDescriptorSetLocalEmpty(answer);
    ZnSdpMsg msg;
    if (znSdpMsgConstructA(&msg, alloc) == nullptr) {
        return;
    }
    std::printf("[FAX][LOCALSDP]:construct local sdpMsg \n");
    znSdpMsgSetVersion(&msg, "0", 1);
    znSdpMsgSetConnection(&msg, znSdpKwIn, znSdpKwIp4, address);
    ZnSdpMediaDescr* media = znSdpMsgAddMediaDescr(&msg, znSdpKwAudio, port, znSdpKwRtpAvp);
    std::printf("[FAX][LOCALSDP]:update local port for sdpMsg to %d \n", port);
    if (media != nullptr) {
        znSdpMediaDescrAddPayloadNumber(media, faxPayload);
        znSdpMediaDescrAddAttribute(media, "ptime", 5, faxPtime, static_cast<uint32_t>(std::strlen(faxPtime)));
        std::printf("[FAX][LOCALSDP]:update local PayloadNumber %d & ptime %s for sdpMsg \n", faxPayload, faxPtime);
    }
    znMegacoStreamDescriptorAddLocal(answer, &msg);
    std::printf("[FAX][LOCALSDP]:update local sdpMsg to localDescr OK \n");
    znSdpMsgDestruct(&msg);
    std::printf("[FAX][LOCALSDP]:Deconstruct sdpMsg OK \n");
}

} // namespace

void znMdmMediaStreamRegisterFaxOfferLookup(ZnMdmFaxOfferLookup lookup)
{
    faxOfferLookup.store(lookup);
}

void buildRsp(ZnMdmTerm* term, ZnMdmMediaStream* stream, ZnMdmMediaStreamInfo* info,
              const ZnMegacoStreamDescriptor* requested, ZnMegacoMediaDescriptor* replyMedia, ZnAlloc* alloc)
{
    std::printf("--- buildRsp ---\n");
    ZnMegacoStreamDescriptor fresh;
    // The entry is built locally, added to the reply and then destroyed; the reply's own last
    // entry is then looked up so it can be filled.
    znMegacoStreamDescriptorConstructA(&fresh, znMdmMediaStreamGetId(stream), alloc);
    znMegacoMediaDescriptorAddStream(replyMedia, &fresh);
    znMegacoStreamDescriptorDestruct(&fresh);
    const uint32_t count = znMegacoMediaDescriptorGetNumStreams(replyMedia);
    if (count == 0) {
        return; // out of memory: the reply goes without this stream
    }
    // The stream just added is the last one, at count - 1. For example, with two streams already
    // in the reply, it is entry 2.
    ZnMegacoStreamDescriptor* answer = znMegacoMediaDescriptorGetStream(replyMedia, count - 1);

    if ((info->replyFlags & ZN_MDMSTREAMINFO_REPORT_LOCAL) != 0) {
        if (info->localDescr != nullptr) {
            znMegacoStreamDescriptorSetLocalEmpty(answer);
            znSdpMsgListCopy(znMegacoStreamDescriptorGetLocalList(answer), info->localDescr);
        } else if (CALLFAXTYPE.exchange(0) != 0) {
            offerFax(term, answer, alloc);
        }
    }
    if ((info->replyFlags & ZN_MDMSTREAMINFO_REPORT_REMOTE) != 0 && info->remoteDescr != nullptr) {
        znMegacoStreamDescriptorSetRemoteEmpty(answer);
        znSdpMsgListCopy(znMegacoStreamDescriptorGetRemoteList(answer), info->remoteDescr);
    }
    if ((info->replyFlags & ZN_MDMSTREAMINFO_REPORT_PARAMETERS) != 0 && info->parameters != nullptr) {
        znMegacoParameterListCopyChanged(info->parameters, znMegacoStreamDescriptorGetLocalControlParameters(requested),
                                         znMegacoStreamDescriptorGetLocalControlParameters(answer));
    }
}
