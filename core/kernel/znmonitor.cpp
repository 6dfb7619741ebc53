/*
 * Builds a signal-and-wait monitor from POSIX semaphores. entry admits one thread, next holds
 * signallers that handed the monitor on, and nextCount and waiting are changed only by the thread
 * inside. Leaving wakes a parked signaller before admitting a new thread.
 */
#include "core/kernel/znmonitor.h"

#include <cerrno>

namespace {

void semWait(sem_t* sem)
{
    // Retries only when a signal interrupted the wait.
    while (sem_wait(sem) != 0 && errno == EINTR) {
    }
}

void handOver(ZnCondition* c)
{
    ZnMonitor* m = c->monitor;
    // Counted before the post, so the woken thread's leave or wait passes the monitor back through
    // next.
    ++m->nextCount;
    sem_post(&c->sem);
    semWait(&m->next);
    --m->nextCount;
}

} // namespace

ZnMonitor* znMonitorConstruct(ZnMonitor* m)
{
    sem_init(&m->entry, 0, 1);
    sem_init(&m->next, 0, 0);
    m->nextCount = 0;
    return m;
}

void znMonitorDestruct(ZnMonitor* m)
{
    sem_destroy(&m->next);
    sem_destroy(&m->entry);
}

void znMonitorEnter(ZnMonitor* m)
{
    semWait(&m->entry);
}

void znMonitorLeave(ZnMonitor* m)
{
    if (m->nextCount > 0) {
        sem_post(&m->next);
    } else {
        sem_post(&m->entry);
    }
}

ZnCondition* znConditionConstruct(ZnCondition* c, ZnMonitor* m)
{
    c->monitor = m;
    c->waiting = 0;
    sem_init(&c->sem, 0, 0);
    return c;
}

void znConditionDestruct(ZnCondition* c)
{
    sem_destroy(&c->sem);
}

void znConditionWait(ZnCondition* c)
{
    ++c->waiting;
    znMonitorLeave(c->monitor);
    semWait(&c->sem);
    --c->waiting;
}

void znConditionSignal(ZnCondition* c)
{
    if (c->waiting > 0) {
        handOver(c);
    }
}

void znConditionBroadcast(ZnCondition* c)
{
    while (c->waiting > 0) {
        handOver(c);
    }
}
