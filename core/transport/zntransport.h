#ifndef ZN_CORE_TRANSPORT_ZNTRANSPORT_H
#define ZN_CORE_TRANSPORT_ZNTRANSPORT_H

#include <atomic>
#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/znqueue.h"
#include "core/kernel/znsocket.h"
#include "core/kernel/znsocketengine.h"
#include "core/kernel/znthread.h"
#include "core/memory/znalloc.h"

// Carries H.248 messages between the network and the stack. A socket engine
// receives on the transport's sockets (UDP sockets, TCP listeners and TCP
// connections) and turns every datagram and every TPKT packet (RFC 1006) into
// one message block in a 32-slot queue; worker threads "TRANSPORT.<n>" take
// them and call the receive callback. Each opened socket has a connection
// record that counts its messages still queued or being delivered, so a
// connection closed meanwhile is destroyed after its last message.
// Sending is done with the socket operations; TPKT headers with
// znTpktWriteHeader.

enum : uint32_t {
    ZN_TRANSPORT_UDP = 0,
    ZN_TRANSPORT_TCP = 1,
};

constexpr uint32_t ZN_TRANSPORT_QUEUE_SIZE = 32;
// The longest UDP message delivered; a longer datagram is cut to it.
constexpr uint32_t ZN_TRANSPORT_MAX_UDP_DATA = 2003;
constexpr uint32_t ZN_TPKT_HEADER_SIZE = 4;

// Runs on a worker. data has a NUL at data + length; data, socket and sender
// are valid only during the call. The result is ignored.
typedef int (*ZnTransportReceiveFn)(char* data, uint32_t length, ZnSocket* socket, ZnSocketAddr* sender,
                                    uint32_t kind, void* userData);
// Called just before a connection's socket is closed and its records freed.
typedef void (*ZnTransportCloseFn)(ZnSocket* socket, void* userData);

struct ZnTransport;

struct ZnTransportConnection {
    ZnTransport* transport;
    ZnSocketEngineRecord* record;
    void* userData;
    ZnMutex lock;
    // Messages in the queue or being delivered; guarded by the lock.
    uint32_t pending;
    uint32_t closeRequested;
};

// A connected or accepted TCP socket, reassembling TPKT packets.
struct ZnTransportTcpConnection {
    ZnTransportConnection connection;
    ZnSocketAddr peer;
    uint8_t header[ZN_TPKT_HEADER_SIZE];
    // The block of the body being filled, NULL while the header is read.
    struct ZnTransportMessage* message;
    char* position;
    char* end;
};

// One received message; the data and a terminating NUL follow it in the block.
struct ZnTransportMessage {
    uint32_t length;
    uint32_t blockSize;
    ZnSocket* socket;
    ZnTransportConnection* connection;
    uint32_t kind;
    union {
        ZnSocketAddr address;
        ZnSocketAddr* peer;
    } sender;
};

// The message block of a full-size UDP datagram.
constexpr uint32_t ZN_TRANSPORT_UDP_BLOCK_SIZE = sizeof(ZnTransportMessage) + ZN_TRANSPORT_MAX_UDP_DATA + 1;

struct ZnTransport {
    ZnSocketEngine engine;
    ZnQueue queue;
    uint32_t workerCount;
    ZnThread* workers;
    ZnTransportReceiveFn receive;
    // Messages handed to the queue whose connection has not been released
    // yet: the last release may destroy the connection and run the close
    // callback.
    std::atomic<uint32_t> inFlight;
    std::atomic<ZnTransportCloseFn> close;
    // Socket words, engine records, connection records and the worker array.
    ZnAlloc* recordAlloc;
    ZnAlloc* messageAlloc;
};

// Starts the workers at once; the engine starts with znTransportStart. NULL
// when no worker is asked for or a part cannot be built (nothing is held).
ZnTransport* znTransportConstruct(ZnTransport* transport, ZnTransportReceiveFn receive, uint32_t workerCount,
                                  uint32_t priority, ZnAlloc* recordAlloc, ZnAlloc* messageAlloc);
// Ends the engine and the workers and frees the messages still queued.
// Connections still open stay.
void znTransportDestruct(ZnTransport* transport);
void znTransportStart(ZnTransport* transport);
// Nothing is received any more; returns once every message received has
// been delivered and its connection released, so no worker calls the receive
// or the close callback after it.
void znTransportStop(ZnTransport* transport);
void znTransportSetCloseCallback(ZnTransport* transport, ZnTransportCloseFn close);

// Returns the socket word also when binding failed (the word is then -1 and
// znTransportGetUdpBindFailed tells); NULL only without memory.
ZnSocket* znTransportOpenUdp(ZnTransport* transport, uint16_t port, void* userData, const char* localAddress);
uint32_t znTransportGetUdpBindFailed();
// Listens with a backlog of 2, on a port of the system's choice for 0.
ZnSocket* znTransportListenTcp(ZnTransport* transport, uint16_t port, void* userData);
// A blocking connect; NULL on failure, leaving nothing behind.
ZnSocket* znTransportConnectTcp(ZnTransport* transport, const ZnSocketAddr* destination, void* userData);
// Unregisters the socket and closes its connection; the socket is closed by
// the connection's destruction, after its last queued message.
void znTransportCloseSocket(ZnTransport* transport, ZnSocket* socket);
ZnSocketEngineRecord* znTransportUnregisterSocket(ZnTransport* transport, ZnSocket* socket);
void znTransportCloseConnection(ZnTransport* transport, ZnSocketEngineRecord* record);

// Writes 3, 0 and the packet length (n + 4) high byte first.
char* znTpktWriteHeader(char* buffer, uint32_t n);

#endif
