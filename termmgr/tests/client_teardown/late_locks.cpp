/*
 * Replaces each mutex lock with a non-blocking try first: a free or invalid mutex returns at once.
 * A held one marks the watched lock as contended when a non-test thread wants it, then blocks
 * normally, or polls while lateWakeups is set. Every failed lock is counted in lockErrors.
 */
#include "termmgr/tests/client_teardown/late_locks.h"

#include <errno.h>
#include <pthread.h>
#include <unistd.h>

std::atomic<bool> lateWakeups{false};
std::atomic<const void*> watched{nullptr};
std::atomic<bool> watchedContended{false};
std::atomic<int> lockErrors{0};
thread_local bool testThread = false;

namespace {

// AddressSanitizer does not see libc's own accesses to a mutex: the wrapper
// reads it where it does.
void touch(pthread_mutex_t* mutex)
{
    static_cast<void>(*reinterpret_cast<volatile const unsigned char*>(mutex));
}

} // namespace

extern "C" int __real_pthread_mutex_lock(pthread_mutex_t* mutex);

extern "C" int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex)
{
    touch(mutex);
    int rc = pthread_mutex_trylock(mutex);
    if (rc != EBUSY) {
        if (rc != 0) {
            lockErrors.fetch_add(1);
        }
        return rc;
    }
    if (mutex == watched.load() && !testThread) {
        watchedContended.store(true);
    }
    if (!lateWakeups.load()) {
        return __real_pthread_mutex_lock(mutex);
    }
    // Polling, not blocking, makes the thread retry up to a millisecond after the holder lets go,
    // and each retry reads the mutex again for AddressSanitizer.
    while (rc == EBUSY) {
        usleep(1000);
        touch(mutex);
        rc = pthread_mutex_trylock(mutex);
    }
    if (rc != 0) {
        lockErrors.fetch_add(1);
    }
    return rc;
}
