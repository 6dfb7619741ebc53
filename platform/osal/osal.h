#ifndef ZN_PLATFORM_OSAL_OSAL_H
#define ZN_PLATFORM_OSAL_OSAL_H

#include <cstdint>

// The unit's operating-system wrapper, as the WAN manager uses it: tasks,
// a delay clock, and semaphores that admit a bounded number of holders.
//
// The delay unit is PLATFORM_OS_TICK_US microseconds (default 1000, one
// millisecond), so tests can run long delays quickly.

typedef unsigned long OsTaskId;
typedef void (*OsTaskEntry)(void* arg);

// Starts entry(arg) on a task of its own that is never joined. The name is
// the thread's name (cut to what the host allows); priority and stackSize
// are the unit's: the stand-in records neither and gives the task at least
// the host's usual stack. Returns 0, or -1 when the task cannot start.
int osTaskCreate(OsTaskId* task, const char* name, OsTaskEntry entry, void* arg, int options, int priority,
                 int stackSize);

// Suspends the calling task for ticks units of the delay clock. Returns 0.
int osTaskDelay(uint32_t ticks);

// Microseconds per delay unit (PLATFORM_OS_TICK_US, default 1000).
uint32_t osTickMicroseconds();

struct OsSemRec;
typedef OsSemRec* OsSemId;

// Creates a semaphore private to the process (the name is only recorded:
// separate processes never share it) that admits maxCount holders at once
// and starts with initialCount free. Returns 0, or -1 for a NULL handle,
// counts out of range or no memory.
int osSemCreate(OsSemId* sem, const char* name, int initialCount, int options, int maxCount);

// Waits until the caller holds the semaphore. wait is accepted and unused:
// every take waits for ever. Returns 0, or -1 for a NULL handle.
int osSemTake(OsSemId sem, int wait);

// Releases one hold. Returns 0, or -1 for a NULL handle or when nobody holds it.
int osSemGive(OsSemId sem);

// Frees a semaphore nobody holds or waits for (the programs keep theirs for
// their whole life; tests free theirs). Returns 0, or -1 for a NULL handle.
int osSemDelete(OsSemId sem);

#endif
