/*
 * Converts address text into the media layer's socket address record and builds the local address
 * record from a configuration: host media address, host address, base RTP port and RTP port count.
 * velcor_media_set_local_addresses builds that record aside and hands it to the settings store.
 * Every getter reads the store's record through velcor_media_local_read, and the per-call port is
 * derived from the base RTP port by the call index.
 */
#include "media/voice/velcor_media_addr.h"

#include "media/voice/velcor_media_active.h"
#include "media/voice/velcor_media_log.h"
#include "media/voice/velcor_media_settings.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <memory>

// The text is copied into a zeroed 64-byte buffer so inet_pton sees a terminated string. A text of
// 64 or more bytes returns -1 and leaves the record as it was. A null text with a nonzero length
// leaves the buffer empty, so inet_pton returns 0 and the record still gets its family and port.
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
        // Only a negative result returns early. A result of 0 still sets family IPv4 and the port:
        // "::1" is only 3 characters long, so it takes this path and fails as IPv4.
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

// Returns a pointer into the record itself, to ipv6 or ipv4 by family; the text form is made only
// for the debug log.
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

std::shared_ptr<const velcor_media_local> velcor_media_local_build(const velcor_config* config)
{
    auto local = std::make_shared<velcor_media_local>();
    const velcor_config_str& addr = config->host_media_addr;
    // A field never set counts as length 0, so both records get family IPv4, no converted address,
    // and only their ports.
    const uint32_t length = addr.ptr != nullptr ? addr.len : 0;
    std::snprintf(local->address, sizeof local->address, "%.*s", static_cast<int>(length), length != 0 ? addr.ptr : "");
    std::snprintf(local->host, sizeof local->host, "%s", velcor_media_config_text(config->host_addr));
    velcor_media_sockaddr_init(&local->rtp, addr.ptr, length, config->rtp_port);
    // RTCP takes the port after RTP, wrapped to 16 bits: 5004 gives 5005, and 65535 gives 0.
    velcor_media_sockaddr_init(&local->rtcp, addr.ptr, length, (config->rtp_port + 1u) % 65536u);
    local->rtp_port = config->rtp_port;
    local->rtp_count = config->rtp_count;
    return local;
}

void velcor_media_set_local_addresses(const velcor_config* config)
{
    // Built aside and put in force whole: a session opened meanwhile reads
    // the address and ports before or after, never a mix.
    velcor_media_put_local(velcor_media_local_build(config));
}

velcor_media_sockaddr velcor_media_get_rtp_sockaddr()
{
    return velcor_media_local_read().rtp;
}

velcor_media_sockaddr velcor_media_get_rtcp_sockaddr()
{
    return velcor_media_local_read().rtcp;
}

namespace {

// Call indexes step by two ports from the base: base 5000 and index 3 give 5006. An index outside
// 0 to rtp_count - 1 falls back to the base port, and so does a sum that wraps to 0 (base 65534,
// index 1).
uint32_t rtpPort(const velcor_media_local& c, int32_t index)
{
    if (index >= 0 && index <= c.rtp_count - 1) {
        const uint32_t port = (c.rtp_port + 2u * static_cast<uint32_t>(index)) % 65536u;
        VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): LOCAL RTP PORT %d", static_cast<int>(port));
        if (port != 0)
            return port;
    }
    return c.rtp_port;
}

} // namespace

uint32_t velcor_media_get_local_rtpport(int32_t index)
{
    return rtpPort(velcor_media_local_read(), index);
}

velcor_media_sockaddr velcor_media_get_local_sockaddr(int32_t index)
{
    // Address and port from one record.
    const velcor_media_local& c = velcor_media_local_read();
    velcor_media_sockaddr local = c.rtp;
    local.port = rtpPort(c, index);
    return local;
}

const char* velcor_media_get_local_address()
{
    return velcor_media_local_read().address;
}

const char* velcor_media_get_host_addr()
{
    return velcor_media_local_read().host;
}
