#include "platform/mipc/mipcclient.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcwire.h"

namespace {

int64_t nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Receives the next reply frame before the deadline into reply.
int receiveFrame(MipcClient* client, MipcHead* head, void* reply, uint32_t capacity, uint32_t* len,
                 int64_t deadline)
{
    for (;;) {
        int64_t left = deadline - nowMs();
        if (left <= 0) {
            return MIPC_CLIENT_TIMEOUT;
        }
        pollfd p = {client->fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            return -1;
        }
        if (ready <= 0) {
            continue;
        }
        uint8_t bytes[MIPC_HEAD_SIZE];
        iovec parts[2] = {{bytes, sizeof bytes}, {reply, capacity}};
        msghdr message = {};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        ssize_t got = recvmsg(client->fd, &message, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return -1;
        }
        if (static_cast<size_t>(got) < MIPC_HEAD_SIZE || !mipcHeadLoad(bytes, MipcFrameKind::Reply, head)) {
            continue;
        }
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            return -1;
        }
        *len = static_cast<uint32_t>(got - MIPC_HEAD_SIZE);
        return 0;
    }
}

// Sends one request frame with the reply channel attached, waiting for room
// in the endpoint's queue no later than the deadline: an endpoint that does
// not read (busy, or not yet serving) fills its queue. A socket not
// connected to the endpoint is never told when room comes (poll says
// writable at once), so the send itself waits, bounded by its time-out.
int sendFrame(MipcClient* client, int32_t id, const void* request, uint32_t len, int64_t deadline)
{
    if (len > MIPC_MAX_PAYLOAD || (request == nullptr && len != 0)) {
        return -1;
    }
    uint8_t head[MIPC_HEAD_SIZE];
    mipcHeadStore(head, MipcFrameKind::Request, {id, ++client->seq});
    iovec parts[2] = {{head, sizeof head}, {const_cast<void*>(request), len}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    message.msg_name = &client->endpoint;
    message.msg_namelen = client->endpointLength;
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &client->channel, sizeof(int));
    int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
    for (;;) {
        if (sendmsg(client->fd, &message, flags) >= 0) {
            return 0;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        const int64_t left = deadline - nowMs();
        if (left <= 0) {
            return MIPC_CLIENT_TIMEOUT;
        }
        timeval wait = {static_cast<time_t>(left / 1000), static_cast<suseconds_t>(left % 1000 * 1000)};
        if (setsockopt(client->fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0) {
            return -1;
        }
        flags = MSG_NOSIGNAL;
    }
}

}  // namespace

int mipc_client_open(MipcClient* client, const char* endpoint)
{
    client->fd = -1;
    client->seq = 0;
    client->channel = -1;
    if (!mipcEndpointAddress(endpoint, &client->endpoint, &client->endpointLength)) {
        errno = EINVAL;
        return -1;
    }
    if (!mipcEndpointLive(client->endpoint, client->endpointLength)) {
        return -1;
    }
    // The reply channel: a pair of sockets without a name, connected to
    // each other. The endpoint answers through the end each request hands
    // over, and this one takes datagrams from that end alone, so no one else
    // can fill or read it, whichever user or network namespace the endpoint
    // runs in. Requests leave through it too, sent to the endpoint's path.
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return -1;
    }
    client->fd = pair[0];
    client->channel = pair[1];
    return 0;
}

void mipc_client_close(MipcClient* client)
{
    for (int* fd : {&client->fd, &client->channel}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

int mipc_client_send(MipcClient* client, int32_t id, const void* request, uint32_t len)
{
    return sendFrame(client, id, request, len, nowMs() + MIPC_CLIENT_SEND_WAIT_MS);
}

int mipc_client_wait(MipcClient* client, int32_t* id, void* reply, uint32_t capacity, uint32_t* len, int timeoutMs)
{
    MipcHead head;
    int result = receiveFrame(client, &head, reply, capacity, len, nowMs() + timeoutMs);
    if (result == 0) {
        *id = head.id;
    }
    return result;
}

int mipc_client_call(MipcClient* client, int32_t id, const void* request, uint32_t requestLen, void* reply,
                     uint32_t capacity, uint32_t* replyLen, int timeoutMs)
{
    int64_t deadline = nowMs() + timeoutMs;
    if (int sent = sendFrame(client, id, request, requestLen, deadline); sent != 0) {
        return sent;
    }
    for (;;) {
        MipcHead head;
        int result = receiveFrame(client, &head, reply, capacity, replyLen, deadline);
        if (result != 0 || (head.seq == client->seq && head.id == id)) {
            return result;
        }
    }
}
