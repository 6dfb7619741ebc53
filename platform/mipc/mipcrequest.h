#ifndef ZN_PLATFORM_MIPC_MIPCREQUEST_H
#define ZN_PLATFORM_MIPC_MIPCREQUEST_H

#include <sys/socket.h>

// What a request received on the endpoint (a socket with SO_PASSCRED)
// brought besides its bytes: who sent it and the channel to answer it on.

// True when root or the endpoint's own user sent it whole (neither its
// bytes nor its control data cut short) and it brought at most one
// descriptor, a usable reply channel that holds nothing the endpoint cannot
// take out at once: *channel is that channel, shut for reading and emptied
// (a plain close lets go of it), or -1 when it brought none. Otherwise false
// with *channel -1, and every descriptor it brought is discarded
// (mipcdiscard.h), never kept.
bool mipcRequestAdmitted(const msghdr& message, int* channel);

#endif
