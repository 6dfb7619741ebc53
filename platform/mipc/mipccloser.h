#ifndef ZN_PLATFORM_MIPC_MIPCCLOSER_H
#define ZN_PLATFORM_MIPC_MIPCCLOSER_H

// Closes the descriptors the endpoint received, on threads of its own.
// Closing one can take as long as its sender likes: a socket lingering on a
// peer that never reads, handed over or parked in the queue of a socket
// handed over, holds its last close for the linger. The threads that
// receive and answer requests only queue their closes here, and a close
// queued while every closer is inside one gets a closer of its own, so no
// client's descriptor ever keeps another client waiting, nor keeps the
// descriptors queued after it open.

// Starts the first closer thread; closers run with every signal blocked, for
// the rest of the process's life: the endpoint is never unregistered, and
// waiting at exit for a close that lingers would hold the exit for a client.
// False when the thread cannot be made. Starting again does nothing. A child
// made by fork has no closer thread (only the forking thread lives on
// there): its first close starts one, which closes what was queued at the
// fork as well.
bool mipcCloserStart();

// Queues fd (a descriptor this process received, or the endpoint socket
// whose queue holds some) for the closer thread, which owns it from now on.
// Returns at once unless CLOSE_QUEUE_MAX closes are queued and no closer
// thread can be made for them; before the closer started, fd is closed here.
void mipcCloseLater(int fd);

#endif
