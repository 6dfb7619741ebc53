#ifndef ZN_CORE_KERNEL_ZNSOCKETENGINE_H
#define ZN_CORE_KERNEL_ZNSOCKETENGINE_H

#include <poll.h>

#include <atomic>
#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/znsocket.h"
#include "core/kernel/znthread.h"
#include "core/memory/znalloc.h"
#include "core/util/znptrlist.h"

// The readiness loop of a set of sockets: one thread named "SocketEngine"
// waits without a time-out on every registered socket and on a loopback
// control socket, and calls the callback of each registered record whose
// socket became readable. Registering while the thread waits wakes it through
// the control socket, so the wait always covers the current registrations.

struct ZnSocketEngine;
struct ZnSocketEngineRecord;
typedef void (*ZnSocketEngineCallback)(ZnSocketEngine* engine, ZnSocketEngineRecord* record, void* data);

// One registration, owned by whoever registers it; valid while registered.
struct ZnSocketEngineRecord {
    ZnSocket* socket;
    ZnSocketEngineCallback callback;
    void* data;
    // Written by the engine only: 1 while the record takes part in the
    // current wait, 0 from registration or removal until the next one.
    uint32_t active;
};

enum : uint32_t {
    ZN_SOCKETENGINE_CONSTRUCTED = 0,
    ZN_SOCKETENGINE_RUNNING = 1,
    ZN_SOCKETENGINE_LEAVING = 2,
};

struct ZnSocketEngine {
    // Written by the engine thread only.
    std::atomic<uint32_t> state;
    // Guards the records, the in-wait flag, the cursor and the active flags;
    // held while callbacks run.
    ZnMutex lock;
    // Record pointers in registration order.
    _ZnListZnVoidPtr records;
    // Bound to 127.0.0.1 and connected to itself: only the engine's own
    // datagrams reach it.
    ZnSocket controlSocket;
    ZnSocketAddr controlAddress;
    uint32_t inWait;
    // The list entry the dispatch walk visits next.
    _ZnListZnVoidPtrNode* cursor;
    uint32_t notRunning;
    ZnThread thread;
    // Serialises starting and stopping; never taken by the engine thread.
    ZnMutex startStopLock;
    // The wait set, rebuilt every cycle from the allocator.
    pollfd* waitSet;
    uint32_t waitSetCapacity;
    // Set when a wait reported a descriptor that is not open; such
    // descriptors are then left out until they are removed.
    uint32_t checkDescriptors;
};

// NULL when the control socket cannot be made (nothing is then held).
ZnSocketEngine* znSocketEngineConstruct(ZnSocketEngine* engine, uint32_t priority, ZnAlloc* alloc);
void znSocketEngineDestruct(ZnSocketEngine* engine);
// Starts the thread when the engine is not running; a stopped engine starts
// with a new thread.
void znSocketEngineStart(ZnSocketEngine* engine);
// Ends the thread when the engine runs and waits for it, except on the
// engine's own thread, which leaves its loop in the next cycle.
void znSocketEngineStop(ZnSocketEngine* engine);
ZnSocketEngineRecord* znSocketEngineRecordConstruct(ZnSocketEngineRecord* record, ZnSocket* socket,
                                                    ZnSocketEngineCallback callback, void* data);
void znSocketEngineRegister(ZnSocketEngine* engine, ZnSocketEngineRecord* record);
// Safe from inside any callback of the same engine.
void znSocketEngineUnregister(ZnSocketEngine* engine, ZnSocketEngineRecord* record);
// Removes the record that watches this very socket word, else the first one
// watching the same open descriptor; NULL when there is none.
ZnSocketEngineRecord* znSocketEngineUnregisterSocket(ZnSocketEngine* engine, ZnSocket* socket);

#endif
