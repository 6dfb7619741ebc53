#ifndef ZN_MEGACO_TESTS_CLIENT_TEARDOWN_LATE_LOCKS_H
#define ZN_MEGACO_TESTS_CLIENT_TEARDOWN_LATE_LOCKS_H

#include <atomic>

// Every pthread_mutex_lock of the teardown test program goes through the
// wrapper in late_locks.cpp (the program is linked with --wrap): it lets a
// test see a lock it watches wanted by another thread, and make a thread that
// a release would wake take its lock a little later.

// Set while the test wants a woken locker to run late: a lock held by another
// thread is tried every millisecond instead of waited for.
extern std::atomic<bool> lateWakeups;
// The lock the test watches, and whether a thread other than the test's own
// found it held.
extern std::atomic<const void*> watched;
extern std::atomic<bool> watchedContended;
// Locks that failed (a destroyed mutex is refused as invalid).
extern std::atomic<int> lockErrors;
// Set on the test's own thread.
extern thread_local bool testThread;

#endif
