/*
 * Sets up a mutex as recursive, so a thread holding it can lock it again.
 */
#include "core/kernel/znmutex.h"

ZnMutex* znMutexConstruct(ZnMutex* mutex)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return mutex;
}
