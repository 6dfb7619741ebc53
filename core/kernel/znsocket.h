#ifndef ZN_CORE_KERNEL_ZNSOCKET_H
#define ZN_CORE_KERNEL_ZNSOCKET_H

#include <cstdint>

#include "core/kernel/znhost.h"
#include "core/kernel/znsocketaddr.h"

// A socket is its descriptor word, owned by whoever holds the word; -1 means
// closed. The constructors fill the caller's word and return it, or leave -1
// in it and return NULL. Every descriptor is close-on-exec. Sockets stay
// blocking unless a caller changes that.
typedef int32_t ZnSocket;

ZnSocket* znSocketConstructUdp(ZnSocket* socket, uint16_t port);
// Binds the local address when the text is a dotted quad, else 0.0.0.0.
ZnSocket* znSocketConstructUdpLocal(ZnSocket* socket, uint16_t port, const char* localAddress);
// Binds the first free port from 49152 upward.
ZnSocket* znSocketConstructUdpAnyPort(ZnSocket* socket);
ZnSocket* znSocketConstructUdpEx(ZnSocket* socket, const ZnSocketAddr* address);
int znSocketBind(ZnSocket* socket, ZnSocketAddr* address);
int znSocketBindAnyPort(ZnSocket* socket, ZnSocketAddr* address);
// A blocking connect; the local port is bound only when it is not 0.
ZnSocket* znSocketConstructTcpConnect(ZnSocket* socket, uint16_t localPort, const ZnSocketAddr* destination);
// Listens with a backlog of 2; bound only when the port is not 0.
ZnSocket* znSocketConstructTcpListen(ZnSocket* socket, uint16_t port);
int znSocketAccept(ZnSocket* listener, ZnSocket* accepted);
// Closes the descriptor, unless the word holds none, and leaves -1.
void znSocketDestruct(ZnSocket* socket);

ZnSocketAddr* znSocketGetLocalAddress(const ZnSocket* socket, ZnSocketAddr* address);
uint16_t znSocketGetLocalPort(const ZnSocket* socket);
int znSocketGetRemoteAddress(const ZnSocket* socket, ZnSocketAddr* address);

int znSocketRecvFrom(ZnSocket* socket, void* buffer, uint32_t size, ZnSocketAddr* sender);
int znSocketSendTo(ZnSocket* socket, const void* buffer, uint32_t length, const ZnSocketAddr* destination);
int znSocketSendToInet(ZnSocket* socket, const void* buffer, uint32_t length, const ZnHost* host, uint32_t n,
                       uint16_t port);
int znSocketSendToInetEx(ZnSocket* socket, const void* buffer, uint32_t length, const char* host, uint16_t port);
int znSocketRecv(ZnSocket* socket, void* buffer, uint32_t length);
// 1 only when the whole length was sent; a partial send is not continued.
int znSocketSend(ZnSocket* socket, const void* buffer, uint32_t length);

// Options: 1 on success, 0 on failure. Addresses are IPv4 in network order.
int znSocketSetMulticastInterface(ZnSocket* socket, uint32_t interfaceAddress);
int znSocketSetMulticastLoop(ZnSocket* socket, int on);
int znSocketGetMulticastLoop(ZnSocket* socket, int* on);
int znSocketSetMulticastTtl(ZnSocket* socket, uint8_t ttl);
int znSocketGetMulticastTtl(ZnSocket* socket, uint8_t* ttl);
int znSocketSetTypeOfService(ZnSocket* socket, uint8_t tos);
int znSocketGetTypeOfService(ZnSocket* socket, uint8_t* tos);
int znSocketJoinMulticastGroup(ZnSocket* socket, uint32_t group, uint32_t interfaceAddress);
int znSocketLeaveMulticastGroup(ZnSocket* socket, uint32_t group, uint32_t interfaceAddress);
int znSocketSetReceiveBufferSize(ZnSocket* socket, int bytes);
int znSocketSetSendBufferSize(ZnSocket* socket, int bytes);
int znSocketGetReceiveBufferSize(ZnSocket* socket, int* bytes);
int znSocketGetSendBufferSize(ZnSocket* socket, int* bytes);

#endif
