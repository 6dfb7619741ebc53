#include "media/voice/velcor_media_addr.h"

#include "media/voice/velcor_media_active.h"
#include "media/voice/velcor_media_log.h"

#include <arpa/inet.h>
#include <cstring>

namespace {

velcor_media_sockaddr g_rtp;
velcor_media_sockaddr g_rtcp;

} // namespace

int velcor_media_sockaddr_init(velcor_media_sockaddr* record, const char* text, uint32_t length, uint32_t port)
{
    char buffer[64] = {};
    if (text != nullptr && length < sizeof buffer)
        std::memcpy(buffer, text, length);
    else if (text != nullptr)
        return -1;
    if (length >= 1 && length <= 16) {
        const int ret = inet_pton(AF_INET, buffer, &record->ipv4);
        if (ret < 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Socket address convert failed! AF_INET_IPstr = %s\n", buffer);
            return ret;
        }
        record->family = VELCOR_MEDIA_FAMILY_IPV4;
        record->port = port;
        return ret;
    }
    if (length > 17) {
        const int ret = inet_pton(AF_INET6, buffer, record->ipv6);
        if (ret < 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Socket address convert failed! AF_INET6_IPstr = %s\n", buffer);
            return ret;
        }
        record->family = VELCOR_MEDIA_FAMILY_IPV6;
        record->port = port;
        return ret;
    }
    record->family = VELCOR_MEDIA_FAMILY_IPV4;
    record->port = port;
    return 0;
}

const void* velcor_media_sockaddr_get_addr(const velcor_media_sockaddr* record)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (record->family == VELCOR_MEDIA_FAMILY_IPV6) {
        inet_ntop(AF_INET6, record->ipv6, text, sizeof text);
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): local_addr6=%s", text);
        return record->ipv6;
    }
    inet_ntop(AF_INET, &record->ipv4, text, sizeof text);
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): local_addr4=%s", text);
    return &record->ipv4;
}

void velcor_media_set_local_addresses(const velcor_config* config)
{
    const velcor_config_str& addr = config->host_media_addr;
    const uint32_t length = addr.ptr != nullptr ? addr.len : 0;
    velcor_media_sockaddr_init(&g_rtp, addr.ptr, length, config->rtp_port);
    velcor_media_sockaddr_init(&g_rtcp, addr.ptr, length, (config->rtp_port + 1u) % 65536u);
}

velcor_media_sockaddr* velcor_media_get_rtp_sockaddr()
{
    return &g_rtp;
}

velcor_media_sockaddr* velcor_media_get_rtcp_sockaddr()
{
    return &g_rtcp;
}

uint32_t velcor_media_get_local_rtpport(int32_t index)
{
    const velcor_config& c = velcor_media_active_config();
    if (index >= 0 && index <= c.rtp_count - 1) {
        const uint32_t port = (c.rtp_port + 2u * static_cast<uint32_t>(index)) % 65536u;
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): LOCAL RTP PORT %d", static_cast<int>(port));
        if (port != 0)
            return port;
    }
    return c.rtp_port;
}

const char* velcor_media_get_host_addr()
{
    return velcor_media_config_text(velcor_media_active_config().host_addr);
}
