#ifndef ZN_PLATFORM_MIPC_MIPCDISCARD_H
#define ZN_PLATFORM_MIPC_MIPCDISCARD_H

#include <initializer_list>
#include <span>

// Closes what clients hand over at once, on the calling thread. A close can
// otherwise take as long as the sender likes: a TCP socket with a linger time
// and data its peer never reads holds its last close for the linger, whether
// it was handed over itself or queued inside a Unix socket handed over (the
// kernel releases what such a queue holds on the thread that closes it). So
// every socket is made to close abortively (SO_LINGER on, zero time: a TCP
// peer sees a reset), but a Unix socket, whose close never lingers: it is
// shut for reading and emptied instead, of the descriptors queued in it
// (bytes sent out of band read in their place), those of the connections
// waiting on a listener, and those queued in them in turn, each treated the
// same way. Not those a byte sent out of band brought when the socket's
// receiving end read that byte before it was handed over: the byte's record
// stays queued, empty, and the kernel releases what it carries as the
// emptying read passes it, on this thread, so a connection among it lingers
// here as it was set to.
//
// One call takes at most DISCARD_STEPS_MAX steps (a read, an accept, a
// descriptor taken out), about 10 us each, however deep the sockets nest and
// however much they hold, so no sender can make it last. A Unix socket not
// emptied to its end by then is never closed (the kernel would release what
// it holds on the closing thread, and a socket among it would linger there
// as it was set to): it waits in flight in the process's park, and later
// calls, and the receive loop between requests, go on with it. Only where the
// park takes no more (no park could be made, or the process has as many
// descriptors in flight as it may) are a few such sockets emptied to their
// end in the call, and the rest closed as they are.
//
// Closing can still wait for a file whose close waits for a remote party
// (NFS, FUSE).
constexpr int DISCARD_STEPS_MAX = 4096;

// Closes the descriptors (received, or a socket of the endpoint's own whose
// queue holds some), which the caller no longer owns.
void mipcDiscard(std::span<const int> fds);

inline void mipcDiscard(std::initializer_list<int> fds)
{
    mipcDiscard(std::span<const int>(fds.begin(), fds.size()));
}

// Makes the process's park, where later calls leave the Unix sockets they
// could not empty: an endpoint makes it when it starts, so the descriptors
// the park takes are there from the start rather than from some first use.
void mipcDiscardStart();

// Shuts a Unix datagram socket the endpoint keeps (a reply channel) for
// reading and takes out what is queued in it as mipcDiscard does, leaving it
// open. Its queue could otherwise be released here when it is written to
// after its peer is gone, as well as when it is closed. True when its end was
// reached: nothing can come into it any more, and a plain close lets go of
// it. False when the steps ran out first: it still holds something.
bool mipcEmpty(int fd);

// Goes on with the sockets parked by earlier calls for one call's steps;
// true when some still wait.
bool mipcDiscardParked();

// How many sockets this process put in the park and has not taken out.
long mipcDiscardParkedCount();

// Sockets in the park past which the receive loop takes no request until it
// has emptied them: a client adds to the park no faster than it is emptied,
// and it stays far from full (where sockets would be closed as they are).
constexpr long PARKED_MAX = 256;

#endif
