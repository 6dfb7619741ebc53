#ifndef ZN_PLATFORM_MIPC_MIPCCLOSER_H
#define ZN_PLATFORM_MIPC_MIPCCLOSER_H

#include <cstddef>

// Closes the descriptors the endpoint received, on threads of its own.
// Closing one can take as long as its sender likes: a socket lingering on a
// peer that never reads, handed over or parked in the queue of a socket
// handed over, holds its last close for the linger. The threads that
// receive and answer requests only queue their closes here, and a close
// queued while every closer is inside one gets a closer of its own (once the
// newest of those closes has lasted a few milliseconds; while they all stay
// stuck, each try makes twice as many closers as the last, up to a few
// dozen), so no client's descriptor ever keeps another client waiting, nor
// keeps the descriptors queued after it open.

// Closes waiting in the queue past which the endpoint takes no request
// (mipcCloserWaitRoom): each request may bring descriptors, all open until
// closed, so a client sending faster than they are closed would otherwise
// fill the process's descriptor table. At most this many, and those of the
// one request just received, wait at any time.
constexpr size_t CLOSE_BACKLOG_MAX = 32;

// Starts the thread that makes closer threads as closes need them; the
// threads run with every signal blocked, for the rest of the process's life:
// the endpoint is never unregistered, and waiting at exit for a close that
// lingers would hold the exit for a client. False when the thread cannot be
// made. Starting again does nothing. A child made by fork has none of the
// threads (only the forking thread lives on there): its first close starts
// them, and they close what was queued at the fork as well.
bool mipcCloserStart();

// Queues fd (a descriptor this process received, or the endpoint socket
// whose queue holds some) for the closer threads, which own it from now on.
// Returns at once unless the queue is full, which takes closes that wait
// behind lingering ones with no thread to be made for them; before the
// closer started, fd is closed here.
void mipcCloseLater(int fd);

// Returns once at most CLOSE_BACKLOG_MAX closes wait: the thread that
// receives requests calls it before it takes the next one. Where no thread
// could be made for the closes that wait (all may linger, for as long as
// their senders like), it does not wait: the endpoint goes on taking
// requests while the queue has room.
void mipcCloserWaitRoom();

#endif
