#include "gateway/call/velcor_call.h"
#include "gateway/log/velcor_log.h"
#include "gateway/rtp/znrtplink.h"
#include "media/voice/velcor_media.h"
#include "platform/pfbytes.h"

#include <cstdio>
#include <sys/time.h>

namespace {

// Words of the media processor's line statistics record that the
// statistics descriptor reports.
constexpr size_t kPacketsSent = 0;
constexpr size_t kPacketsReceived = 4;
constexpr size_t kOctets = 8;
constexpr size_t kPacketsLost = 12;
constexpr size_t kJitter = 16;

uint64_t milliseconds(const timeval& t)
{
    return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_usec) / 1000u;
}

void setNumber(ZnMegacoStatisticsDescriptor* statistics, const char* package, const char* item, uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%u", value);
    ZnMegacoPackageItem name;
    znMegacoPackageItemConstruct(&name, package, item);
    znMegacoStatisticsDescriptorSet(statistics, &name, text);
    znMegacoPackageItemDestruct(&name);
}

// The call of a link: by its name, or, after a failed join reset the record
// (which clears the name but keeps it allocated), by the link's index, which
// no other live termination holds.
velcor_call* callOfLink(const ZnRtpLink* link)
{
    if (velcor_call* call = velcor_call_find_by_name(link->rtp_mame))
        return call;
    for (velcor_call* call = velcor_call_next(nullptr); call != nullptr; call = velcor_call_next(call)) {
        if (call->name[0] == '\0' && call->rtp_idx == link->index)
            return call;
    }
    return nullptr;
}

}  // namespace

void znRtpLinkSetStatistics(ZnMegacoStatisticsDescriptor* statistics, uint32_t durationMs,
                            const mmp_line_stats* record)
{
    const uint8_t* bytes = record->bytes;
    const uint32_t octets = pfLoadU32(bytes + kOctets);
    setNumber(statistics, "nt", "dur", durationMs);
    setNumber(statistics, "nt", "os", octets);
    setNumber(statistics, "nt", "or", octets);
    setNumber(statistics, "rtp", "ps", pfLoadU32(bytes + kPacketsSent));
    setNumber(statistics, "rtp", "pr", pfLoadU32(bytes + kPacketsReceived));
    setNumber(statistics, "rtp", "pl", pfLoadU32(bytes + kPacketsLost));
    setNumber(statistics, "rtp", "jit", pfLoadU32(bytes + kJitter));
    setNumber(statistics, "rtp", "delay", 0);
}

int znRtpLinkDestroyMedia(ZnMdmTerm* term, ZnMdmMediaStream*, ZnMdmError*)
{
    VELCOR_LOG_DEBUG("znRtpLinkDestroyMedia \n");
    const ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (link == nullptr)
        return 0;
    // A call that is gone (hung up with its context, or never made) leaves
    // nothing to release: the stream is released all the same.
    velcor_call* call = callOfLink(link);
    if (call == nullptr) {
        VELCOR_LOG_DEBUG("znRtpLinkDestroyMedia - no call of %s left\n", link->rtp_mame);
        return 1;
    }
    // Every step is tried; one the media processor refuses fails the
    // release, and what it keeps stays in the call records for a later try.
    const int left = velcor_call_leave_local_call(call, call->acc_id);
    VELCOR_LOG_DEBUG("znRtpLinkDestroyMedia - tavgw_call_hangup(tavgw_call_free) \n");
    const int hungUp = tavgw_call_hangup(call);
    return left == 0 && hungUp == 0 ? 1 : 0;
}

void znRtpLinkstatisticsfunc(ZnMdmTerm* term, ZnMegacoStatisticsDescriptor* statistics)
{
    if (term == nullptr) {
        VELCOR_LOG_WARNING("term is null, func will return ---\n");
        return;
    }
    const ZnMdmTermType type = znMdmTermGetType(term);
    if (type == ZN_MDM_TERM_TYPE_PHYSICAL)
        return;
    if (type != ZN_MDM_TERM_TYPE_EPHEMERAL) {
        VELCOR_LOG_WARNING("--- ZN_MDMTERMTYPE_UNKNOWN --- ");
        return;
    }
    const ZnRtpLink* link = znRtpLinkOfTerm(term);
    if (link == nullptr) {
        VELCOR_LOG_WARNING("rtpLink is null, func will return ---\n");
        return;
    }
    const velcor_call* call = velcor_call_find_by_name(link->rtp_mame);
    if (call == nullptr || call->session == nullptr) {
        VELCOR_LOG_WARNING("------ znRtpLinkstatisticsfunc call is null ---\n");
        return;
    }
    const int32_t ipLine = velcor_media_session_get_line_id(call->session);
    VELCOR_LOG_INFO("get ip line stats to line_ip %d name is %s ", ipLine, link->rtp_mame);
    mmp_line_stats record{};
    if (velcor_media_get_line_stats(ipLine, &record) != 0) {
        VELCOR_LOG_WARNING("error to get stats of ip_line %d (%s)\n", ipLine, link->rtp_mame);
        return;
    }
    timeval now{};
    timeval started{};
    gettimeofday(&now, nullptr);
    uint32_t duration = 0;
    if (velcor_media_session_start_time(call->session, &started) && milliseconds(now) >= milliseconds(started))
        duration = static_cast<uint32_t>(milliseconds(now) - milliseconds(started));
    znRtpLinkSetStatistics(statistics, duration, &record);
}
