/*
 * Builds and ends the transport and opens its sockets. Construction sets up the socket engine, the
 * message queue and the worker threads in that order, and undoes whatever was built if a later
 * step fails. Each worker pops message blocks, calls the receive callback and finishes the block
 * with znTransportMessageDone, which frees it, releases its connection and lowers inFlight.
 * Opening a socket takes the three record blocks, constructs the socket and registers the engine
 * record. Stopping waits for inFlight to reach zero; destruction stops the queue before the
 * engine, ends the workers and then frees any leftover messages.
 */
#include "core/transport/zntransport.h"

#include "core/kernel/znnetlog.h"
#include "core/transport/zntransportconn.h"
#include "core/util/zntextstream.h"

namespace {

constexpr uint32_t kWorkerStackSize = 12288;
// Holds "TRANSPORT.", the decimal worker index and the NUL.
constexpr uint32_t kWorkerNameSize = 32;
// Milliseconds slept between checks of inFlight in znTransportStop.
constexpr uint32_t kStopPollMs = 1;
constexpr uint32_t kTpktVersion = 3;

// A single file-scope flag shared by every transport. It reflects only the most recent
// znTransportOpenUdp: it is set to 1 on a failed bind and reset to 0 on success.
std::atomic<uint32_t> udpBindFailed{0};

void workerLoop(ZnThread*, void* arg)
{
    auto* transport = static_cast<ZnTransport*>(arg);
    for (;;) {
        void* item = nullptr;
        // 0 hands out a message. -1 means the queue is stopping but an item was still handed out.
        // Any other nonzero value means the queue is stopping with no item.
        const int popped = znQueuePop(&transport->queue, &item);
        auto* message = static_cast<ZnTransportMessage*>(item);
        if (popped != 0) {
            // The queue is stopping: a message handed out with that news is
            // not delivered.
            if (popped == -1) {
                znTransportMessageDone(transport, message);
            }
            return;
        }
        // A UDP message carries the sender's address inside the block. A TCP message points at the
        // connection's peer field, which stays alive because the message is still counted as
        // pending on that connection.
        ZnSocketAddr* sender =
            message->kind == ZN_TRANSPORT_UDP ? &message->sender.address : message->sender.peer;
        transport->receive(znTransportMessageData(message), message->length, message->socket, sender, message->kind,
                           message->connection->userData);
        // The message is released only after receive returns, so a connection the callback closes
        // is destroyed here rather than during the callback.
        znTransportMessageDone(transport, message);
    }
}

// Frees what is left in a stopped queue, as if each message had been handled.
void drainQueue(ZnTransport* transport)
{
    void* item = nullptr;
    // After a stop, each pop returning -1 still yields a queued message; the loop ends when the
    // queue is empty.
    while (znQueuePop(&transport->queue, &item) == -1) {
        znTransportMessageDone(transport, static_cast<ZnTransportMessage*>(item));
    }
}

// Returns how many workers were started; each needs its name built first.
uint32_t startWorkers(ZnTransport* transport, uint32_t priority)
{
    // Workers are named, constructed and started one at a time, so worker i is already running
    // before worker i+1 is named. If a name does not fit, the index returned is exactly the number
    // of threads that were constructed.
    for (uint32_t i = 0; i < transport->workerCount; ++i) {
        ZnTextStream name;
        znTextStreamConstruct(&name, kWorkerNameSize, transport->recordAlloc);
        znTextStreamWriteStr(&name, "TRANSPORT.");
        znTextStreamWriteUint(&name, i);
        znTextStreamWriteNul(&name);
        // A nonzero stream state means one of the writes or the allocation failed.
        const bool named = znTextStreamGetState(&name) == 0;
        if (named) {
            znThreadConstruct(&transport->workers[i], znTextStreamGetBuffer(&name), priority, kWorkerStackSize,
                              workerLoop, transport);
        }
        znTextStreamDestruct(&name);
        if (!named) {
            return i;
        }
        znThreadStart(&transport->workers[i]);
    }
    return transport->workerCount;
}

void endWorkers(ZnTransport* transport)
{
    for (uint32_t i = 0; i < transport->workerCount; ++i) {
        znThreadDestruct(&transport->workers[i]);
    }
    // The array is given back with the same size it was allocated with.
    znAllocDeallocate(transport->recordAlloc, transport->workerCount * sizeof(ZnThread), transport->workers);
    transport->workers = nullptr;
}

// Registers the engine record even when the socket could not be built, as happens with a failed
// UDP bind, and returns the socket word.
ZnSocket* registerSocket(ZnTransport* transport, const ZnTransportSocketBlocks* blocks)
{
    znSocketEngineRegister(&transport->engine, blocks->record);
    return blocks->socket;
}

} // namespace

ZnTransport* znTransportConstruct(ZnTransport* transport, ZnTransportReceiveFn receive, uint32_t workerCount,
                                  uint32_t priority, ZnAlloc* recordAlloc, ZnAlloc* messageAlloc)
{
    if (workerCount == 0) {
        znNetLogf(ZN_LOG_ERROR, "znTransportConstruct: no worker thread asked for");
        return nullptr;
    }
    // The engine comes first: if it fails, nothing has been built.
    if (znSocketEngineConstruct(&transport->engine, priority, recordAlloc) == nullptr) {
        return nullptr;
    }
    if (znQueueConstruct(&transport->queue, ZN_TRANSPORT_QUEUE_SIZE) == nullptr) {
        znSocketEngineDestruct(&transport->engine);
        return nullptr;
    }
    transport->receive = receive;
    transport->recordAlloc = recordAlloc;
    transport->messageAlloc = messageAlloc;
    transport->inFlight = 0;
    transport->close = nullptr;
    transport->workerCount = workerCount;
    // A null worker array counts as zero started workers, which leads into the failure branch
    // below.
    transport->workers = static_cast<ZnThread*>(znAllocAllocate(recordAlloc, workerCount * sizeof(ZnThread)));
    const uint32_t started = transport->workers != nullptr ? startWorkers(transport, priority) : 0;
    if (started < workerCount) {
        znNetLogf(ZN_LOG_ERROR, "znTransportConstruct: no memory for %u worker threads", workerCount);
        // Stopping the queue makes the pops of the workers already started return nonzero, so
        // their loops end before they are destructed.
        znQueueStop(&transport->queue);
        for (uint32_t i = 0; i < started; ++i) {
            znThreadDestruct(&transport->workers[i]);
        }
        if (transport->workers != nullptr) {
            znAllocDeallocate(recordAlloc, workerCount * sizeof(ZnThread), transport->workers);
        }
        znQueueDestruct(&transport->queue);
        znSocketEngineDestruct(&transport->engine);
        return nullptr;
    }
    return transport;
}

void znTransportDestruct(ZnTransport* transport)
{
    // The queue stops first, so an engine callback waiting to push gives up
    // and the engine can end; the queue is released only once no thread is
    // inside it any more.
    znQueueStop(&transport->queue);
    znSocketEngineStop(&transport->engine);
    endWorkers(transport);
    // Workers are ended before the drain so no worker pops at the same time. Each freed message
    // releases its connection, which may destroy a connection whose close was requested.
    drainQueue(transport);
    znQueueDestruct(&transport->queue);
    znSocketEngineDestruct(&transport->engine);
}

void znTransportStart(ZnTransport* transport)
{
    znSocketEngineStart(&transport->engine);
}

void znTransportStop(ZnTransport* transport)
{
    // Stopping the engine first means no new delivery can raise inFlight while the loop below
    // waits.
    znSocketEngineStop(&transport->engine);
    // Waiting also for callbacks still running, and for the release of each
    // message's connection (whose last one runs the close callback), lets
    // the caller free what they use once this returns.
    while (transport->inFlight.load() > 0) {
        znThreadSleep(kStopPollMs);
    }
}

void znTransportSetCloseCallback(ZnTransport* transport, ZnTransportCloseFn close)
{
    // destroy loads this at each destruction, so a later change affects only connections destroyed
    // after it.
    transport->close = close;
}

ZnSocket* znTransportOpenUdp(ZnTransport* transport, uint16_t port, void* userData, const char* localAddress)
{
    ZnTransportSocketBlocks blocks;
    if (!znTransportBlocksTake(transport, znTransportUdpReadable, userData, &blocks)) {
        znNetLogf(ZN_LOG_ERROR, "znTransportOpenUdp: no memory for a socket");
        return nullptr;
    }
    // The bind result only sets the flag; the socket is registered either way.
    const bool bound = znSocketConstructUdpLocal(blocks.socket, port, localAddress) != nullptr;
    udpBindFailed = bound ? 0 : 1;
    return registerSocket(transport, &blocks);
}

uint32_t znTransportGetUdpBindFailed()
{
    return udpBindFailed.load();
}

ZnSocket* znTransportListenTcp(ZnTransport* transport, uint16_t port, void* userData)
{
    ZnTransportSocketBlocks blocks;
    if (!znTransportBlocksTake(transport, znTransportTcpAccept, userData, &blocks)) {
        znNetLogf(ZN_LOG_ERROR, "znTransportListenTcp: no memory for a socket");
        return nullptr;
    }
    znSocketConstructTcpListen(blocks.socket, port);
    return registerSocket(transport, &blocks);
}

ZnSocket* znTransportConnectTcp(ZnTransport* transport, const ZnSocketAddr* destination, void* userData)
{
    ZnTransportSocketBlocks blocks;
    if (!znTransportBlocksTake(transport, znTransportTcpReadable, userData, &blocks)) {
        znNetLogf(ZN_LOG_ERROR, "znTransportConnectTcp: no memory for a socket");
        return nullptr;
    }
    // A failed connect returns the blocks before the engine has ever seen them.
    if (znSocketConstructTcpConnect(blocks.socket, 0, destination) == nullptr) {
        znTransportBlocksRelease(transport, &blocks);
        return nullptr;
    }
    // The blocks were taken for znTransportTcpReadable, so the connection is a
    // ZnTransportTcpConnection whose first member is the base record.
    auto* tcp = reinterpret_cast<ZnTransportTcpConnection*>(blocks.connection);
    // The peer is filled in before registration, so a TCP message's sender pointer is already
    // valid.
    znSocketGetRemoteAddress(blocks.socket, &tcp->peer);
    return registerSocket(transport, &blocks);
}

void znTransportCloseSocket(ZnTransport* transport, ZnSocket* socket)
{
    // If the socket is not registered, the unregister returns null and the close does nothing.
    znTransportCloseConnection(transport, znTransportUnregisterSocket(transport, socket));
}

ZnSocketEngineRecord* znTransportUnregisterSocket(ZnTransport* transport, ZnSocket* socket)
{
    return znSocketEngineUnregisterSocket(&transport->engine, socket);
}

void znTransportCloseConnection(ZnTransport*, ZnSocketEngineRecord* record)
{
    if (record != nullptr) {
        // BlocksTake built the record with the connection as its data.
        znTransportConnectionClose(static_cast<ZnTransportConnection*>(record->data));
    }
}

char* znTpktWriteHeader(char* buffer, uint32_t n)
{
    // For example, n = 100 gives 104, so the header bytes are 3, 0, 0x00, 0x68. Only the low 16
    // bits of n + 4 are written.
    const uint32_t packetLength = n + ZN_TPKT_HEADER_SIZE;
    buffer[0] = static_cast<char>(kTpktVersion);
    buffer[1] = 0;
    buffer[2] = static_cast<char>((packetLength >> 8) & 0xFF);
    buffer[3] = static_cast<char>(packetLength & 0xFF);
    return buffer;
}
