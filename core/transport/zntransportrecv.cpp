#include <algorithm>

#include "core/kernel/znnetlog.h"
#include "core/transport/zntransportconn.h"

// The socket-engine side of the transport: it runs on the engine thread, with
// the engine lock held, and makes messages out of what arrives.

namespace {

// TPKT packet lengths count the 4-byte header; a packet must carry a body.
constexpr uint32_t kMinTpktLength = ZN_TPKT_HEADER_SIZE + 1;
constexpr uint32_t kDiscardSize = 64;

// Lets go of the engine lock for one blocking call and takes it back. The
// dispatch walk holds it exactly once around each callback, and keeps its
// place in the record list across removals made meanwhile.
class EngineLockReleased {
public:
    explicit EngineLockReleased(ZnSocketEngine* engine) : engine_(engine) { pthread_mutex_unlock(&engine_->lock); }
    ~EngineLockReleased() { pthread_mutex_lock(&engine_->lock); }
    EngineLockReleased(const EngineLockReleased&) = delete;
    EngineLockReleased& operator=(const EngineLockReleased&) = delete;

private:
    ZnSocketEngine* engine_;
};

// Hands a message to the workers. It is counted as pending under the
// connection's lock, then pushed without that lock and without the engine
// lock, so the workers (which take connection locks, and may open and close
// sockets from their callback) can always drain a full queue. The caller
// must not touch the connection afterwards: a worker may already have
// destroyed it.
void deliver(ZnSocketEngine* engine, ZnTransportConnection* connection, ZnTransportMessage* message)
{
    ZnTransport* transport = connection->transport;
    {
        ZnMutexLock hold(&connection->lock);
        if (connection->closeRequested) {
            znTransportMessageFree(transport, message);
            return;
        }
        connection->pending += 1;
        transport->inFlight.fetch_add(1);
    }
    int pushed;
    {
        EngineLockReleased unlocked(engine);
        pushed = znQueuePush(&transport->queue, message);
    }
    if (pushed != 0) {
        znTransportMessageDone(transport, message);
    }
}

// Drops a datagram that has no block to go into, so it is not reported again.
void discardDatagram(ZnSocket* socket)
{
    char scratch[kDiscardSize];
    ZnSocketAddr sender;
    znSocketRecvFrom(socket, scratch, sizeof(scratch), &sender);
}

void closeFromEngine(ZnSocketEngine* engine, ZnSocketEngineRecord* record, ZnTransportConnection* connection)
{
    znSocketEngineUnregister(engine, record);
    znTransportConnectionClose(connection);
}

// The header is complete: takes the block for the body, or closes the
// connection for a packet without a body or too large for the allocator.
bool startBody(ZnTransportTcpConnection* tcp)
{
    ZnTransport* transport = tcp->connection.transport;
    const uint32_t packetLength = tcp->header[2] * 256u + tcp->header[3];
    if (packetLength < kMinTpktLength) {
        znNetLogf(ZN_LOG_ERROR, "Tcp TPKT length %u carries no message", packetLength);
        return false;
    }
    const uint32_t bodyLength = packetLength - ZN_TPKT_HEADER_SIZE;
    const uint32_t blockSize = sizeof(ZnTransportMessage) + bodyLength + 1;
    auto* message = blockSize <= transport->messageAlloc->maxBlockSize
                        ? static_cast<ZnTransportMessage*>(znAllocAllocate(transport->messageAlloc, blockSize))
                        : nullptr;
    if (message == nullptr) {
        znNetLogf(ZN_LOG_ERROR, "Tcp TPKT message of %u bytes has no block", bodyLength);
        return false;
    }
    message->length = bodyLength;
    message->blockSize = blockSize;
    tcp->message = message;
    tcp->position = znTransportMessageData(message);
    tcp->end = tcp->position + bodyLength;
    return true;
}

} // namespace

void znTransportUdpReadable(ZnSocketEngine* engine, ZnSocketEngineRecord* record, void* data)
{
    auto* connection = static_cast<ZnTransportConnection*>(data);
    ZnTransport* transport = connection->transport;
    const uint32_t blockSize = std::min(ZN_TRANSPORT_UDP_BLOCK_SIZE, transport->messageAlloc->maxBlockSize);
    auto* message = blockSize > sizeof(ZnTransportMessage)
                        ? static_cast<ZnTransportMessage*>(znAllocAllocate(transport->messageAlloc, blockSize))
                        : nullptr;
    if (message == nullptr) {
        znNetLogf(ZN_LOG_ERROR, "Udp Socket Error: no block for a datagram");
        discardDatagram(record->socket);
        return;
    }
    message->blockSize = blockSize;
    char* text = znTransportMessageData(message);
    const int received = znSocketRecvFrom(record->socket, text, blockSize - sizeof(ZnTransportMessage) - 1,
                                          &message->sender.address);
    if (received < 0) {
        znNetLogf(ZN_LOG_ERROR, "Udp Socket Error");
        znTransportMessageFree(transport, message);
        return;
    }
    text[received] = '\0';
    message->length = static_cast<uint32_t>(received);
    message->socket = record->socket;
    message->connection = connection;
    message->kind = ZN_TRANSPORT_UDP;
    deliver(engine, connection, message);
}

void znTransportTcpAccept(ZnSocketEngine* engine, ZnSocketEngineRecord* record, void* data)
{
    auto* listener = static_cast<ZnTransportConnection*>(data);
    ZnTransport* transport = listener->transport;
    ZnTransportSocketBlocks blocks;
    if (!znTransportBlocksTake(transport, znTransportTcpReadable, listener->userData, &blocks)) {
        znNetLogf(ZN_LOG_ERROR, "Tcp accept: no memory for a connection");
        ZnSocket refused = -1;
        if (znSocketAccept(record->socket, &refused)) {
            znSocketDestruct(&refused);
        }
        return;
    }
    if (!znSocketAccept(record->socket, blocks.socket)) {
        znTransportBlocksRelease(transport, &blocks);
        return;
    }
    auto* tcp = reinterpret_cast<ZnTransportTcpConnection*>(blocks.connection);
    znSocketGetRemoteAddress(blocks.socket, &tcp->peer);
    // From inside the engine's callback no wake-up is needed: the new
    // connection takes part from the next cycle.
    znSocketEngineRegister(engine, blocks.record);
}

void znTransportTcpReadable(ZnSocketEngine* engine, ZnSocketEngineRecord* record, void* data)
{
    auto* tcp = static_cast<ZnTransportTcpConnection*>(data);
    const int received =
        znSocketRecv(record->socket, tcp->position, static_cast<uint32_t>(tcp->end - tcp->position));
    if (received <= 0) {
        closeFromEngine(engine, record, &tcp->connection);
        return;
    }
    tcp->position += received;
    if (tcp->position < tcp->end) {
        return;
    }
    if (tcp->message == nullptr) {
        if (!startBody(tcp)) {
            closeFromEngine(engine, record, &tcp->connection);
        }
        return;
    }
    ZnTransportMessage* message = tcp->message;
    znTransportMessageData(message)[message->length] = '\0';
    message->socket = record->socket;
    message->connection = &tcp->connection;
    message->kind = ZN_TRANSPORT_TCP;
    message->sender.peer = &tcp->peer;
    tcp->message = nullptr;
    tcp->position = reinterpret_cast<char*>(tcp->header);
    tcp->end = tcp->position + ZN_TPKT_HEADER_SIZE;
    deliver(engine, &tcp->connection, message);
}
