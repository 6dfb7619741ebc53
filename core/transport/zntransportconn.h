#ifndef ZN_CORE_TRANSPORT_ZNTRANSPORTCONN_H
#define ZN_CORE_TRANSPORT_ZNTRANSPORTCONN_H

#include "core/transport/zntransport.h"

// The transport's connection records and message blocks, shared by its
// operations and its socket-engine callbacks. Every opened socket owns three
// record-allocator blocks: the socket word, its engine record and its
// connection record; the engine record's callback tells the connection kind.

// The engine callbacks of the three kinds of socket.
void znTransportUdpReadable(ZnSocketEngine* engine, ZnSocketEngineRecord* record, void* data);
void znTransportTcpAccept(ZnSocketEngine* engine, ZnSocketEngineRecord* record, void* data);
void znTransportTcpReadable(ZnSocketEngine* engine, ZnSocketEngineRecord* record, void* data);

// The three blocks of a socket; the connection is as large as its kind needs.
struct ZnTransportSocketBlocks {
    ZnSocket* socket;
    ZnSocketEngineRecord* record;
    ZnTransportConnection* connection;
};

// Takes the three blocks and sets up the connection, not yet the socket; a
// TCP connection starts reading a header. false when memory is short
// (nothing is then held).
bool znTransportBlocksTake(ZnTransport* transport, ZnSocketEngineCallback kind, void* userData,
                           ZnTransportSocketBlocks* blocks);
// Gives back the blocks of a socket that never became a connection.
void znTransportBlocksRelease(ZnTransport* transport, const ZnTransportSocketBlocks* blocks);

// Destroys the connection now, or after its last pending message.
void znTransportConnectionClose(ZnTransportConnection* connection);
// One message of the connection has been handled or dropped; destroys the
// connection when it was the last one of a closing connection.
void znTransportConnectionRelease(ZnTransportConnection* connection);

char* znTransportMessageData(ZnTransportMessage* message);
void znTransportMessageFree(ZnTransport* transport, ZnTransportMessage* message);
// A message counted in flight has been handled or dropped: frees it,
// releases its connection and only then stops counting it.
void znTransportMessageDone(ZnTransport* transport, ZnTransportMessage* message);

#endif
