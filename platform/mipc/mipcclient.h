#ifndef ZN_PLATFORM_MIPC_MIPCCLIENT_H
#define ZN_PLATFORM_MIPC_MIPCCLIENT_H

#include <cstdint>

#include <sys/socket.h>
#include <sys/un.h>

// The requesting side of an endpoint, for tests and tools: send a request
// with an id and a payload, wait for the reply with a time-out.

constexpr int MIPC_CLIENT_TIMEOUT = -2;

struct MipcClient {
    // This client's end of its reply channel: replies arrive here, from the
    // endpoint alone; requests leave through it.
    int fd;
    uint32_t seq;  // sequence number of the last request sent
    // Where requests go.
    sockaddr_un endpoint = {};
    socklen_t endpointLength = 0;
    // The channel's other end, handed to the endpoint with every request.
    int channel = -1;
};

// Opens a client of the endpoint of that name in the runtime folder: 0, or
// -1 with errno when it is not there.
int mipc_client_open(MipcClient* client, const char* endpoint);
void mipc_client_close(MipcClient* client);

// How long mipc_client_send waits for room in a full endpoint queue.
constexpr int MIPC_CLIENT_SEND_WAIT_MS = 5000;

// Sends one request (at most MIPC_MAX_PAYLOAD bytes). 0, MIPC_CLIENT_TIMEOUT
// when the endpoint's queue stays full for MIPC_CLIENT_SEND_WAIT_MS, or -1.
int mipc_client_send(MipcClient* client, int32_t id, const void* request, uint32_t len);

// Waits up to timeoutMs for the next reply, whatever request it answers, and
// fills its id, its bytes (at most capacity) and its length. 0,
// MIPC_CLIENT_TIMEOUT, or -1 (socket error or a reply longer than capacity).
int mipc_client_wait(MipcClient* client, int32_t* id, void* reply, uint32_t capacity, uint32_t* len, int timeoutMs);

// Sends a request and waits for its own reply, dropping late replies to
// earlier requests; timeoutMs bounds the whole call, the send included (a
// full queue of an endpoint that does not read). Results as
// mipc_client_wait.
int mipc_client_call(MipcClient* client, int32_t id, const void* request, uint32_t requestLen, void* reply,
                     uint32_t capacity, uint32_t* replyLen, int timeoutMs);

#endif
