#ifndef ZN_CORE_RTP_ZNRTPSOCKET_H
#define ZN_CORE_RTP_ZNRTPSOCKET_H

#include <cstdint>

#include "core/kernel/znhost.h"
#include "core/kernel/znsocket.h"

// What RTP and RTCP sessions share about their module's local host.

// Binds the host's address and the port when the host has exactly one
// address; otherwise 0.0.0.0 and the port, or the first free port from 49152
// when the port is 0.
ZnSocket* znRtpSocketConstruct(ZnSocket* socket, const ZnHost* host, uint16_t port);
// 1 when the address (network order) is one of the host's addresses.
int znRtpHostHasAddress(const ZnHost* host, uint32_t address);

#endif
