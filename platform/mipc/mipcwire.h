#ifndef ZN_PLATFORM_MIPC_MIPCWIRE_H
#define ZN_PLATFORM_MIPC_MIPCWIRE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>

// What the server and its clients share: the frame head that precedes every
// payload and the place of an endpoint's socket.

// Frame head: u32 magic, i32 message id, u32 sequence number (the client's,
// echoed in the reply so it can tell a late answer from the one it awaits).
// Requests and replies carry different magics: a reply that a client steers
// into an endpoint's socket (its channel connected there after the endpoint
// checked it) is no request there, so it is dropped, never carried out under
// the answering program's credentials.
enum class MipcFrameKind : uint32_t {
    Request = 0x3143504d,  // "MPC1"
    Reply = 0x3152504d,    // "MPR1"
};
constexpr size_t MIPC_HEAD_SIZE = 12;

struct MipcHead {
    int32_t id;
    uint32_t seq;
};

void mipcHeadStore(uint8_t* at, MipcFrameKind kind, MipcHead head);
// False when the bytes are not a frame head of that kind.
bool mipcHeadLoad(const uint8_t* at, MipcFrameKind kind, MipcHead* head);

// The most descriptors one datagram can bring (the kernel's limit). A read
// has room for all: the kernel releases those that do not fit itself, on the
// reading thread, lingering ones too.
constexpr size_t MIPC_DESCRIPTORS_MAX = 253;

// The runtime folder: MIPC_RUNTIME_DIR, or "/run/mipc".
std::string mipcRuntimeDir();

// Endpoint names are 1-32 characters of letters, digits, '_', '-' and '.',
// not starting with '.'.
bool mipcNameValid(const char* name);

// Fills the socket address of an endpoint; false when the name is invalid or
// the path does not fit.
bool mipcEndpointAddress(const char* name, sockaddr_un* address, socklen_t* length);

// Whether a socket is bound at the address: only the kernel knows, and it
// accepts a connection only to a bound socket. True when it cannot be told
// (no socket to ask with); errno says why a false came.
bool mipcEndpointLive(const sockaddr_un& address, socklen_t length);

#endif
