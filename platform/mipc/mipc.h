#ifndef ZN_PLATFORM_MIPC_MIPC_H
#define ZN_PLATFORM_MIPC_MIPC_H

#include <cstdint>

// The unit's message IPC library, as the programs use it: one named endpoint
// per process, requests received one at a time into a fixed buffer, each
// answered to its sender under the same message id.
//
// Endpoints are Unix datagram sockets "<name>.sock" in a private runtime
// folder (mode 0700, sockets 0600): MIPC_RUNTIME_DIR, or "/run/mipc". A
// request brings its reply channel along, one end of a datagram socket pair
// passed as a descriptor, and its answer goes back through that channel,
// which nothing but the endpoint can write into.

// Largest request or reply payload a frame carries.
constexpr uint32_t MIPC_MAX_PAYLOAD = 8192;

// Who sent a request: filled by mipc_receive_msg, handed back unchanged to
// mipc_response_msg. Its contents are the library's.
struct mipc_sender {
    unsigned char opaque[16];
};
static_assert(sizeof(mipc_sender) == 16);

// Registers the process's endpoint. The two numbers are accepted and unused.
// Returns -1 when the name is invalid, the endpoint is live in another
// process, this process already has one, or the socket cannot be made; 0
// otherwise. A socket left behind by a dead process is taken over.
int mipc_init(const char* name, int flags, int options);

// Why the last mipc_init failed, for a person: the folder or file and the
// error; "" after a success.
const char* mipc_init_error();

// Blocks until a request from root or from the endpoint's own user arrives;
// requests from anyone else, malformed frames, frames larger than size and
// requests that bring any descriptor but one reply channel (one end of a
// datagram socket pair, neither end with a name) are dropped. What a request
// brings and the endpoint does not keep is closed at once and abortively (a
// socket handed over, or queued inside one, waits for no unsent data), so no
// descriptor a client hands over can hold this call. Fills the sender, the id
// and buffer, zero-fills buffer past the payload, and returns the payload
// length; -1 on failure.
int mipc_receive_msg(mipc_sender* sender, int32_t* id, void* buffer, uint32_t size);

// Sends reply (len bytes, at most MIPC_MAX_PAYLOAD) through the reply
// channel of a request as the answer to id; any thread may, once per
// request. Never blocks: a sender that is gone, that does not read until its
// channel is full, or whose request brought no channel makes it fail, and
// only the replies to that sender; so does a request that 16 newer
// unanswered ones pushed out before its answer. Returns 0 on success, -1 on
// failure.
int mipc_response_msg(const mipc_sender* sender, int32_t id, const void* reply, uint32_t len);

// A program's request handler: sender, message id, the 8192-byte request.
typedef void (*mipc_dispatch_fn)(mipc_sender* sender, int32_t id, uint8_t* buffer);

// The receive loop every program runs on its registered endpoint: receives a
// request, hands it to dispatch, and receives the next, for ever. A failing
// receive never makes it spin: it logs once, registers the endpoint again and
// backs off until receiving works.
[[noreturn]] void mipc_receive_loop(mipc_dispatch_fn dispatch);

// A handler that is also told the request's payload length, for a program
// that checks every request against the size of its record.
typedef void (*mipc_dispatch_len_fn)(mipc_sender* sender, int32_t id, uint8_t* buffer, uint32_t len);

// The same receive loop, handing each request's length on.
[[noreturn]] void mipc_receive_loop_len(mipc_dispatch_len_fn dispatch);

#endif
