#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_ADDR_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_ADDR_H

#include "media/voice/velcor_media_config.h"

#include <cstddef>
#include <cstdint>

// The media layer's socket address record and the local RTP and RTCP
// addresses that media sessions open their IP lines on.

enum : uint32_t {
    VELCOR_MEDIA_FAMILY_IPV4 = 0,
    VELCOR_MEDIA_FAMILY_IPV6 = 1,
};

struct velcor_media_sockaddr {
    uint32_t family;
    uint32_t port;
    uint32_t ipv4; // network byte order
    uint8_t ipv6[16];
};
static_assert(sizeof(velcor_media_sockaddr) == 28 && offsetof(velcor_media_sockaddr, port) == 4 &&
              offsetof(velcor_media_sockaddr, ipv4) == 8 && offsetof(velcor_media_sockaddr, ipv6) == 12);

// A text of 1 to 16 characters converts as IPv4, of more than 17 as IPv6; an
// empty one (and one of exactly 17) converts nothing and sets family IPv4.
// 1 converted, 0 not an address of that family, negative failure.
int velcor_media_sockaddr_init(velcor_media_sockaddr* record, const char* text, uint32_t length, uint32_t port);
const void* velcor_media_sockaddr_get_addr(const velcor_media_sockaddr* record);

// Puts in force the local address record of host_media_addr, host_addr,
// rtp_port and rtp_count; the getters read the record the thread reads
// (velcor_media_local_read), a text while the thread reads that record.
void velcor_media_set_local_addresses(const velcor_config* config);
velcor_media_sockaddr velcor_media_get_rtp_sockaddr();
velcor_media_sockaddr velcor_media_get_rtcp_sockaddr();
// The configured RTP port + 2 x index for an index below rtp_count.
uint32_t velcor_media_get_local_rtpport(int32_t index);
// The RTP address a call of that index listens on: address and port.
velcor_media_sockaddr velcor_media_get_local_sockaddr(int32_t index);
// host_media_addr's text, empty for none.
const char* velcor_media_get_local_address();
const char* velcor_media_get_host_addr();

#endif
