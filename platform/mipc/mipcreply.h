#ifndef ZN_PLATFORM_MIPC_MIPCREPLY_H
#define ZN_PLATFORM_MIPC_MIPCREPLY_H

#include <cstdint>

// The reply channels of the requests an endpoint has still to answer. A
// client hands its channel over with each request: one end of a datagram
// socket pair whose other end only that client reads. The channel has no
// name, so no one but the endpoint can write into it, and whatever the
// client leaves unread is charged to that channel alone: once it is full
// only that client's replies fail, and the endpoint never waits on it.
//
// The thread that receives keeps a channel and any thread may answer from
// it: a lock guards the table. Up to REPLY_PENDING_MAX unanswered requests
// keep theirs (one that wants no answer stays unanswered); past that a newer
// request takes the place of the oldest, whose reply then fails. A request's
// channel is handed out once: one reply per request.
constexpr uint32_t REPLY_PENDING_MAX = 16;

// Keeps the channel, one mipcRequestAdmitted gave (the table owns it from
// now on, and closes it plainly if it is pushed out), and returns the ticket
// that finds it again, never 0; 0 for a channel of -1 (none).
uint32_t mipcReplyKeep(int channel);

// Takes the channel kept under the ticket out of the table: the caller
// closes it. -1 when there is none (no channel, already answered, pushed
// out, or a ticket the table never gave).
int mipcReplyTake(uint32_t ticket);

#endif
