/*
 * Runs one thread that waits with poll on a loopback UDP control socket and every registered
 * socket, then calls the callback of each record whose descriptor became readable. Each cycle
 * rebuilds the wait set from the record list under the lock, waits without the lock, then
 * dispatches under the lock by walking the list through the shared cursor, so a removal made from
 * inside a callback moves the walk on. Registering or removing during a wait clears the in-wait
 * flag and sends a one-byte rebuild datagram that ends the wait. Stopping sends a stop byte and
 * joins the thread; start and stop are serialised by their own mutex.
 */
#include "core/kernel/znsocketengine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "core/kernel/znnetlog.h"

namespace {

// The first byte of a control datagram decides what it does: the stop byte makes the loop leave
// after this cycle.
constexpr char kStop = 'T';
// Any byte other than the stop byte, this one included, only ends the current wait, so the next
// cycle rebuilds the wait set.
constexpr char kRebuild = 'R';
// Larger than any control datagram sent here, which is one byte; only the first byte is looked at.
constexpr uint32_t kControlReadSize = 32;
// Capacity made at construction: the control socket plus 15 records before the first growth.
constexpr uint32_t kInitialWaitSet = 16;
constexpr uint32_t kThreadStackSize = 5120;
constexpr char kThreadName[] = "SocketEngine";
// Pause after a wait that failed for another reason than a signal, so a
// lasting failure does not spin the thread.
constexpr uint32_t kFailedWaitPauseMs = 10;
// Error and hang-up also count as ready, so the record's callback is called for them too.
constexpr short kReadable = POLLIN | POLLERR | POLLHUP;

void sendControl(ZnSocketEngine* engine, char byte)
{
    // Callable from any thread, the engine thread included: the datagram stays queued on the
    // control socket until the engine's next poll returns.
    znSocketSendTo(&engine->controlSocket, &byte, 1, &engine->controlAddress);
}

// A UDP socket on 127.0.0.1, at the first free port from 49152 upward,
// connected to itself so the system drops datagrams from anywhere else.
bool openControlSocket(ZnSocketEngine* engine)
{
    ZnSocket* control = &engine->controlSocket;
    *control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (*control < 0) {
        znNetLogf(ZN_LOG_ERROR, "znSocketEngineConstruct: Can't create the control socket");
        return false;
    }
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    // Port 0 here; the bind step below picks the actual port.
    znSocketAddrConstructIpv4(&engine->controlAddress, &loopback, 0);
    if (!znSocketBindAnyPort(control, &engine->controlAddress) ||
        connect(*control, reinterpret_cast<const sockaddr*>(&engine->controlAddress.address),
                engine->controlAddress.length) != 0) {
        znNetLogf(ZN_LOG_ERROR, "znSocketEngineConstruct: Can't set up the control socket");
        // On failure the socket just opened is closed, so the constructor keeps nothing of it.
        znSocketDestruct(control);
        return false;
    }
    return true;
}

void releaseWaitSet(ZnSocketEngine* engine)
{
    if (engine->waitSet != nullptr) {
        // The allocator takes the byte size back, so the capacity must still match what was
        // allocated.
        znAllocDeallocate(engine->records.allocator, engine->waitSetCapacity * sizeof(pollfd), engine->waitSet);
    }
    engine->waitSet = nullptr;
    // With capacity 0, the next growth allocates exactly the size it needs.
    engine->waitSetCapacity = 0;
}

bool growWaitSet(ZnSocketEngine* engine, uint32_t needed)
{
    if (needed <= engine->waitSetCapacity) {
        return true;
    }
    // Doubles unless more is needed at once: from 16, needing 17 gives 32, and needing 40 gives
    // 40. The old entries are not copied, because each cycle refills the set from the records.
    const uint32_t capacity = std::max(needed, engine->waitSetCapacity * 2);
    auto* grown = static_cast<pollfd*>(znAllocAllocate(engine->records.allocator, capacity * sizeof(pollfd)));
    // On failure the old set and its capacity stay in place for the caller to work with.
    if (grown == nullptr) {
        return false;
    }
    releaseWaitSet(engine);
    engine->waitSet = grown;
    engine->waitSetCapacity = capacity;
    return true;
}

// Fills the wait set from the current records; returns its size. Records
// without a descriptor stay out (and inactive); so do descriptors that are
// not open once a wait has reported one.
uint32_t buildWaitSet(ZnSocketEngine* engine)
{
    ZnMutexLock hold(&engine->lock);
    // Set under the lock that registration calls take. A change made after this point sees the
    // flag and wakes the coming poll; a change made before it is already in the list.
    engine->inWait = 1;
    if (!growWaitSet(engine, 1 + engine->records.size)) {
        // The build goes on with the old capacity: records past it stay out of this wait and
        // inactive.
        znNetLogf(ZN_LOG_ERROR, "znSocketEngine: no memory for a wait set of %u sockets", engine->records.size);
    }
    // Entry 0 always holds the control socket; records start at index 1.
    engine->waitSet[0] = pollfd{engine->controlSocket, POLLIN, 0};
    uint32_t n = 1;
    bool skipped = false;
    for (auto* node = engine->records.first; node != &engine->records.end; node = node->next) {
        auto* record = static_cast<ZnSocketEngineRecord*>(node->element);
        const int descriptor = *record->socket;
        // Cleared first, so a record left out of this wait is never dispatched, even when a ready
        // entry happens to carry its descriptor.
        record->active = 0;
        if (descriptor < 0 || n == engine->waitSetCapacity) {
            continue;
        }
        // Only checked after a wait reported a descriptor that is not open; F_GETFD fails on such
        // a descriptor.
        if (engine->checkDescriptors && fcntl(descriptor, F_GETFD) < 0) {
            skipped = true;
            continue;
        }
        record->active = 1;
        engine->waitSet[n++] = pollfd{descriptor, POLLIN, 0};
    }
    // The check stays on while any record was skipped, and goes off once a full pass finds every
    // descriptor open.
    engine->checkDescriptors = skipped ? 1 : 0;
    return n;
}

// Moves the ready descriptors of the wait set, sorted, into its entries from
// index 1 on; returns how many there are.
uint32_t collectReady(ZnSocketEngine* engine, uint32_t n)
{
    // Writes at index ready while reading index i, which is never below it, so compacting in place
    // never overwrites an unread entry.
    uint32_t ready = 1;
    for (uint32_t i = 1; i < n; ++i) {
        if (engine->waitSet[i].revents & POLLNVAL) {
            // A descriptor that poll reports as not open turns on the descriptor check for the
            // next build.
            engine->checkDescriptors = 1;
        } else if (engine->waitSet[i].revents & kReadable) {
            engine->waitSet[ready++].fd = engine->waitSet[i].fd;
        }
    }
    // Sorted so dispatch can binary-search. For example, ready descriptors 9 and 4 become entries
    // 1 and 2, holding 4 then 9.
    std::sort(engine->waitSet + 1, engine->waitSet + ready,
              [](const pollfd& a, const pollfd& b) { return a.fd < b.fd; });
    // ready started at 1 to skip the control entry, so one less gives the count of ready records.
    return ready - 1;
}

bool isReady(const ZnSocketEngine* engine, uint32_t ready, int descriptor)
{
    const pollfd* first = engine->waitSet + 1;
    const pollfd* last = first + ready;
    const pollfd* found =
        std::lower_bound(first, last, descriptor, [](const pollfd& p, int fd) { return p.fd < fd; });
    return found != last && found->fd == descriptor;
}

void readControl(ZnSocketEngine* engine)
{
    char buffer[kControlReadSize];
    ZnSocketAddr sender;
    // Reads one datagram per cycle. Any datagram still queued keeps the control socket readable,
    // so the next poll returns at once and reads it.
    if (znSocketRecvFrom(&engine->controlSocket, buffer, sizeof(buffer), &sender) > 0 && buffer[0] == kStop) {
        engine->state = ZN_SOCKETENGINE_LEAVING;
    }
}

void dispatch(ZnSocketEngine* engine, uint32_t ready)
{
    ZnMutexLock hold(&engine->lock);
    // The wait is over, so a change from here on needs no wake-up: the next build sees it.
    engine->inWait = 0;
    if (engine->state != ZN_SOCKETENGINE_RUNNING) {
        // Once a stop byte has been read, no callback runs in this cycle and the loop ends.
        return;
    }
    auto* end = &engine->records.end;
    for (auto* node = engine->records.first; node != end; node = engine->cursor) {
        auto* record = static_cast<ZnSocketEngineRecord*>(node->element);
        // The next node is stored before the callback, which runs with the lock held and may
        // remove records. A removal moves the cursor past the node it erases, so the walk never
        // steps onto an erased node.
        engine->cursor = node->next;
        // active limits calls to records that took part in this wait. The descriptor is read again
        // because an earlier callback may have closed or changed it.
        if (record->active && *record->socket >= 0 && isReady(engine, ready, *record->socket)) {
            record->callback(engine, record, record->data);
        }
    }
    // Put back on the list end, so a removal made outside dispatch never matches a leftover
    // cursor.
    engine->cursor = end;
}

void runCycle(ZnSocketEngine* engine)
{
    const uint32_t n = buildWaitSet(engine);
    // No time-out: only a ready socket, a control datagram or a signal ends the wait. The lock is
    // not held here.
    const int r = poll(engine->waitSet, n, -1);
    // A signal (EINTR) just leads to the next cycle, which rebuilds the wait set.
    if (r <= 0) {
        if (r < 0 && errno != EINTR) {
            const int error = errno;
            znNetLogf(ZN_LOG_ERROR, "znSocketEngine: wait failed: %s (Error=%i)", znSocketErrorText(error), error);
            znThreadSleep(kFailedWaitPauseMs);
        }
        return;
    }
    // Read before dispatch, so a stop byte sets the state to leaving and dispatch then skips every
    // callback.
    if (engine->waitSet[0].revents & kReadable) {
        readControl(engine);
    }
    dispatch(engine, collectReady(engine, n));
}

void engineLoop(ZnThread*, void* arg)
{
    auto* engine = static_cast<ZnSocketEngine*>(arg);
    // Set by the thread itself at its start; a stop byte queued earlier is still read in the first
    // cycle and ends the loop.
    engine->state = ZN_SOCKETENGINE_RUNNING;
    while (engine->state != ZN_SOCKETENGINE_LEAVING) {
        runCycle(engine);
    }
}

bool onEngineThread(ZnSocketEngine* engine)
{
    // Compares thread objects. This works because the engine thread was started through its own
    // ZnThread.
    return znThreadCurrent() == &engine->thread;
}

// Moves the cursor off the entry about to be removed.
void stepCursorPast(ZnSocketEngine* engine, _ZnListZnVoidPtrNode* node)
{
    // Only a removal during dispatch finds the cursor on a real node; outside dispatch the cursor
    // rests on the list end.
    if (engine->cursor == node) {
        engine->cursor = node->next;
    }
}

// A change of the records ends a wait in progress, at most once per wait: a
// new record takes part at once, and a removed socket is no longer held by
// the wait, so closing it takes effect (a TCP peer sees the close).
bool leaveWait(ZnSocketEngine* engine)
{
    // Not in a wait: the engine is between dispatch and the next build, which picks up the change
    // without a datagram.
    if (!engine->inWait) {
        return false;
    }
    engine->inWait = 0;
    return true;
}

} // namespace

ZnSocketEngine* znSocketEngineConstruct(ZnSocketEngine* engine, uint32_t priority, ZnAlloc* alloc)
{
    znMutexConstruct(&engine->startStopLock);
    znThreadConstruct(&engine->thread, kThreadName, priority, kThreadStackSize, engineLoop, engine);
    engine->state = ZN_SOCKETENGINE_CONSTRUCTED;
    // The list is built before the wait set because the wait set is allocated from the list's
    // allocator.
    _ZnListZnVoidPtrConstruct(&engine->records, alloc);
    engine->waitSetCapacity = 0;
    engine->waitSet = nullptr;
    engine->checkDescriptors = 0;
    if (!growWaitSet(engine, kInitialWaitSet) || !openControlSocket(engine)) {
        releaseWaitSet(engine);
        znThreadDestruct(&engine->thread);
        // The engine lock is not yet constructed on this path, so only the start-stop lock is
        // destroyed.
        pthread_mutex_destroy(&engine->startStopLock);
        return nullptr;
    }
    engine->inWait = 0;
    // The cursor rests on the list end while no dispatch runs.
    engine->cursor = &engine->records.end;
    znMutexConstruct(&engine->lock);
    // A constructed engine counts as not running until znSocketEngineStart.
    engine->notRunning = 1;
    return engine;
}

void znSocketEngineDestruct(ZnSocketEngine* engine)
{
    // Stops first, so no engine thread still uses the socket, the records or the wait set released
    // below.
    znSocketEngineStop(engine);
    znSocketDestruct(&engine->controlSocket);
    _ZnListZnVoidPtrClear(&engine->records);
    engine->inWait = 0;
    pthread_mutex_destroy(&engine->lock);
    znThreadDestruct(&engine->thread);
    pthread_mutex_destroy(&engine->startStopLock);
    releaseWaitSet(engine);
}

void znSocketEngineStart(ZnSocketEngine* engine)
{
    ZnMutexLock hold(&engine->startStopLock);
    if (!engine->notRunning) {
        return;
    }
    // A thread object that has already started cannot start again, so a restart after a stop
    // rebuilds it with the same priority.
    if (engine->thread.state != ZN_THREAD_STATE_CONSTRUCTED) {
        // A thread stopped from inside itself may still be finishing its
        // last cycle; it cannot wait for itself, so it starts no successor.
        if (onEngineThread(engine)) {
            return;
        }
        // Joins the finished thread before its object is built again.
        znThreadDestruct(&engine->thread);
        znThreadConstruct(&engine->thread, kThreadName, engine->thread.priority, kThreadStackSize, engineLoop,
                          engine);
    }
    znThreadStart(&engine->thread);
    engine->notRunning = 0;
}

void znSocketEngineStop(ZnSocketEngine* engine)
{
    ZnMutexLock hold(&engine->startStopLock);
    if (engine->notRunning) {
        return;
    }
    // The stop byte ends the poll; the thread reads it, skips dispatch and leaves its loop.
    sendControl(engine, kStop);
    // From the engine thread itself the join returns at once, and the loop ends after the current
    // cycle.
    znThreadJoin(&engine->thread);
    engine->notRunning = 1;
}

ZnSocketEngineRecord* znSocketEngineRecordConstruct(ZnSocketEngineRecord* record, ZnSocket* socket,
                                                    ZnSocketEngineCallback callback, void* data)
{
    record->socket = socket;
    record->callback = callback;
    record->data = data;
    return record;
}

void znSocketEngineRegister(ZnSocketEngine* engine, ZnSocketEngineRecord* record)
{
    bool wake = false;
    {
        ZnMutexLock hold(&engine->lock);
        // Stays inactive until the next build puts its socket into the wait, so dispatch does not
        // call it for a wait it was not part of.
        record->active = 0;
        if (_ZnListZnVoidPtrPushBack(&engine->records, record) == &engine->records.end) {
            znNetLogf(ZN_LOG_ERROR, "znSocketEngineRegister: no memory for the record");
            // The record is not kept and no wake-up is sent.
            return;
        }
        wake = leaveWait(engine);
    }
    if (wake) {
        // Sent only after the lock is released.
        sendControl(engine, kRebuild);
    }
}

void znSocketEngineUnregister(ZnSocketEngine* engine, ZnSocketEngineRecord* record)
{
    bool wake;
    {
        ZnMutexLock hold(&engine->lock);
        record->active = 0;
        // Erases every entry for the record, so a record registered twice is fully removed.
        for (auto* node = engine->records.first; node != &engine->records.end;) {
            auto* next = node->next;
            if (node->element == record) {
                // Moves the cursor before erasing, so a dispatch walk in progress continues at the
                // next node.
                stepCursorPast(engine, node);
                _ZnListZnVoidPtrErase(&engine->records, node);
            }
            node = next;
        }
        wake = leaveWait(engine);
    }
    if (wake) {
        sendControl(engine, kRebuild);
    }
}

ZnSocketEngineRecord* znSocketEngineUnregisterSocket(ZnSocketEngine* engine, ZnSocket* socket)
{
    ZnSocketEngineRecord* record;
    bool wake;
    {
        ZnMutexLock hold(&engine->lock);
        auto* end = &engine->records.end;
        auto* found = end;
        // First pass: the record that watches this exact ZnSocket object.
        for (auto* node = engine->records.first; node != end && found == end; node = node->next) {
            if (static_cast<ZnSocketEngineRecord*>(node->element)->socket == socket) {
                found = node;
            }
        }
        // Second pass, run only when the first found nothing and the descriptor is open: the first
        // record whose socket holds the same descriptor number.
        for (auto* node = engine->records.first; node != end && found == end && *socket >= 0; node = node->next) {
            if (*static_cast<ZnSocketEngineRecord*>(node->element)->socket == *socket) {
                found = node;
            }
        }
        if (found == end) {
            // Nothing was removed, so no wake-up is needed.
            return nullptr;
        }
        record = static_cast<ZnSocketEngineRecord*>(found->element);
        // Also safe should a callback use it: the walk never reaches the record.
        record->active = 0;
        stepCursorPast(engine, found);
        _ZnListZnVoidPtrErase(&engine->records, found);
        wake = leaveWait(engine);
    }
    if (wake) {
        sendControl(engine, kRebuild);
    }
    return record;
}
