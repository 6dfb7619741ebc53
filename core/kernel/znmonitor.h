#ifndef ZN_CORE_KERNEL_ZNMONITOR_H
#define ZN_CORE_KERNEL_ZNMONITOR_H

#include <semaphore.h>

#include <cstdint>

// A monitor with signal-and-wait semantics made of semaphores alone: a
// signaller hands the monitor straight to the thread it wakes and sleeps until
// that thread leaves or waits again, so the woken thread finds the state the
// signaller left.

struct ZnMonitor {
    sem_t entry;
    sem_t next;
    int32_t nextCount;
};

struct ZnCondition {
    ZnMonitor* monitor;
    int32_t waiting;
    sem_t sem;
};

ZnMonitor* znMonitorConstruct(ZnMonitor* monitor);
void znMonitorDestruct(ZnMonitor* monitor);
void znMonitorEnter(ZnMonitor* monitor);
void znMonitorLeave(ZnMonitor* monitor);

ZnCondition* znConditionConstruct(ZnCondition* condition, ZnMonitor* monitor);
void znConditionDestruct(ZnCondition* condition);
// Called inside the monitor; returns inside it again.
void znConditionWait(ZnCondition* condition);
// Wakes one waiter, if any, and waits until it leaves the monitor or waits.
void znConditionSignal(ZnCondition* condition);
void znConditionBroadcast(ZnCondition* condition);

#endif
