/*
 * Owns the three record blocks behind each socket and decides when a connection may be destroyed.
 * BlocksTake allocates and initialises the socket word, the engine record and the connection,
 * including TPKT reassembly state for TCP, and BlocksRelease frees them. Close and Release work
 * together through pending and closeRequested under the connection lock. destroy runs either at a
 * close when nothing is pending, or at the release that brings pending to zero after a close was
 * requested. The message helpers keep the data right after the message header and finish a message
 * in a fixed order.
 */
#include "core/transport/zntransportconn.h"

namespace {

// Only accepted or connected sockets count as TCP; a listener, whose callback is the accept
// callback, gets the plain connection size.
bool isTcp(ZnSocketEngineCallback kind)
{
    return kind == znTransportTcpReadable;
}

uint32_t connectionSize(ZnSocketEngineCallback kind)
{
    return isTcp(kind) ? sizeof(ZnTransportTcpConnection) : sizeof(ZnTransportConnection);
}

void destroy(ZnTransportConnection* connection)
{
    // The close callback runs first, while the socket is still open, and only if one is set.
    ZnTransport* transport = connection->transport;
    ZnSocketEngineRecord* record = connection->record;
    ZnSocket* socket = record->socket;
    if (ZnTransportCloseFn close = transport->close.load()) {
        close(socket, connection->userData);
    }
    if (isTcp(record->callback)) {
        auto* tcp = reinterpret_cast<ZnTransportTcpConnection*>(connection);
        // A body that was only partly received still holds its block.
        if (tcp->message != nullptr) {
            znTransportMessageFree(transport, tcp->message);
        }
    }
    znSocketDestruct(socket);
    const ZnTransportSocketBlocks blocks{socket, record, connection};
    znTransportBlocksRelease(transport, &blocks);
}

} // namespace

// All three allocations are attempted even if one fails, and whichever succeeded are then freed.
bool znTransportBlocksTake(ZnTransport* transport, ZnSocketEngineCallback kind, void* userData,
                           ZnTransportSocketBlocks* blocks)
{
    ZnAlloc* alloc = transport->recordAlloc;
    blocks->socket = static_cast<ZnSocket*>(znAllocAllocate(alloc, sizeof(ZnSocket)));
    blocks->record = static_cast<ZnSocketEngineRecord*>(znAllocAllocate(alloc, sizeof(ZnSocketEngineRecord)));
    blocks->connection = static_cast<ZnTransportConnection*>(znAllocAllocate(alloc, connectionSize(kind)));
    if (blocks->socket == nullptr || blocks->record == nullptr || blocks->connection == nullptr) {
        if (blocks->socket != nullptr) {
            znAllocDeallocate(alloc, sizeof(ZnSocket), blocks->socket);
        }
        if (blocks->record != nullptr) {
            znAllocDeallocate(alloc, sizeof(ZnSocketEngineRecord), blocks->record);
        }
        if (blocks->connection != nullptr) {
            znAllocDeallocate(alloc, connectionSize(kind), blocks->connection);
        }
        return false;
    }
    *blocks->socket = -1;
    // The connection becomes the record's data, which the engine callbacks receive.
    znSocketEngineRecordConstruct(blocks->record, blocks->socket, kind, blocks->connection);
    blocks->record->active = 0;
    ZnTransportConnection* connection = blocks->connection;
    connection->transport = transport;
    connection->record = blocks->record;
    connection->userData = userData;
    znMutexConstruct(&connection->lock);
    connection->pending = 0;
    connection->closeRequested = 0;
    if (isTcp(kind)) {
        auto* tcp = reinterpret_cast<ZnTransportTcpConnection*>(connection);
        znSocketAddrConstruct(&tcp->peer);
        tcp->message = nullptr;
        // A TCP connection first reads the 4-byte header into its own array; position and end
        // bound what remains to read.
        tcp->position = reinterpret_cast<char*>(tcp->header);
        tcp->end = tcp->position + ZN_TPKT_HEADER_SIZE;
    }
    return true;
}

void znTransportBlocksRelease(ZnTransport* transport, const ZnTransportSocketBlocks* blocks)
{
    ZnAlloc* alloc = transport->recordAlloc;
    // The kind is read before the record is freed, because it fixes the connection's size.
    const ZnSocketEngineCallback kind = blocks->record->callback;
    pthread_mutex_destroy(&blocks->connection->lock);
    znAllocDeallocate(alloc, connectionSize(kind), blocks->connection);
    znAllocDeallocate(alloc, sizeof(ZnSocketEngineRecord), blocks->record);
    znAllocDeallocate(alloc, sizeof(ZnSocket), blocks->socket);
}

void znTransportConnectionClose(ZnTransportConnection* connection)
{
    {
        ZnMutexLock hold(&connection->lock);
        // pending is checked under the lock, but destroy runs after the lock is released, since
        // destroy frees the connection that holds the mutex.
        if (connection->pending != 0) {
            connection->closeRequested = 1;
            return;
        }
    }
    destroy(connection);
}

void znTransportConnectionRelease(ZnTransportConnection* connection)
{
    bool last;
    {
        ZnMutexLock hold(&connection->lock);
        connection->pending -= 1;
        // Only the release that drops pending to zero after a close request destroys the
        // connection.
        last = connection->pending == 0 && connection->closeRequested;
    }
    if (last) {
        destroy(connection);
    }
}

char* znTransportMessageData(ZnTransportMessage* message)
{
    return reinterpret_cast<char*>(message + 1);
}

void znTransportMessageFree(ZnTransport* transport, ZnTransportMessage* message)
{
    znAllocDeallocate(transport->messageAlloc, message->blockSize, message);
}

void znTransportMessageDone(ZnTransport* transport, ZnTransportMessage* message)
{
    ZnTransportConnection* connection = message->connection;
    znTransportMessageFree(transport, message);
    znTransportConnectionRelease(connection);
    // inFlight drops last because znTransportStop waits for zero, so it cannot return while this
    // release, or a close callback it triggers, is still running.
    transport->inFlight.fetch_sub(1);
}
