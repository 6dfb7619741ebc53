#ifndef ZN_CORE_KERNEL_ZNMUTEX_H
#define ZN_CORE_KERNEL_ZNMUTEX_H

#include <pthread.h>

// The toolkit's mutex: a POSIX mutex of the recursive kind, so code that holds
// it may call operations that take it again. After construction it is locked,
// unlocked and destroyed with the plain pthread calls.
typedef pthread_mutex_t ZnMutex;

ZnMutex* znMutexConstruct(ZnMutex* mutex);

// Holds a mutex for one scope.
class ZnMutexLock {
public:
    explicit ZnMutexLock(ZnMutex* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
    ~ZnMutexLock() { pthread_mutex_unlock(mutex_); }
    ZnMutexLock(const ZnMutexLock&) = delete;
    ZnMutexLock& operator=(const ZnMutexLock&) = delete;

private:
    ZnMutex* mutex_;
};

#endif
