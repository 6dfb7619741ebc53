/*
 * Tests the socket engine, which runs a thread that waits on registered UDP sockets plus its own
 * control socket and calls the callback of each ready record. Each test uses Probe objects, a
 * loopback UDP socket with a record whose callback reads one datagram and adds "name:text" to a
 * Journal that the test thread waits on. The Engine fixture builds the engine on a counting
 * allocator before each test, destroys it afterwards, and can write single control bytes to the
 * engine's control address. The cases pin down callback order, what a callback may change during a
 * cycle, start and stop, unusable sockets and allocator use.
 */
#include "core/kernel/znsocketengine.h"

#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"

namespace {

// Only a guard against a hang: the waits end as soon as the event happens.
constexpr auto kHangGuard = std::chrono::seconds(30);

// Port 0 lets the system pick a free port when the socket is bound.
ZnSocketAddr loopback(uint16_t port)
{
    ZnSocketAddr a;
    const uint32_t address = htonl(INADDR_LOOPBACK);
    return *znSocketAddrConstructIpv4(&a, &address, port);
}

// What the callbacks saw, in order.
class Journal {
public:
    // Appends and wakes every waiter; entries come from the engine thread while the test thread
    // waits on them.
    void add(const std::string& entry)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.push_back(entry);
        changed_.notify_all();
    }
    // Returns false only if the hang guard runs out first; the predicate form also covers entries
    // added before the wait starts and spurious wakeups.
    bool waitForCount(size_t n)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, kHangGuard, [&] { return entries_.size() >= n; });
    }
    // Returns a copy, so the caller compares it without holding the lock while the engine thread
    // may still add.
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// A UDP socket on 127.0.0.1 with a record whose callback drains one datagram
// and writes "name:text" into the journal, then runs an optional action.
struct Probe {
    std::string name;
    Journal* journal;
    ZnSocket socket = -1;
    ZnSocketEngineRecord record{};
    std::function<void(ZnSocketEngine*)> action;
    std::string threadName;
    // Set by registerWith; the destructor unregisters only when it is non-null.
    ZnSocketEngine* engine = nullptr;

    Probe(std::string n, Journal* j) : name(std::move(n)), journal(j)
    {
        ZnSocketAddr address = loopback(0);
        EXPECT_NE(znSocketConstructUdpEx(&socket, &address), nullptr);
        // The record keeps pointers to socket and to this, so a Probe must not be copied or moved;
        // the deleted copy operations below rule out both.
        znSocketEngineRecordConstruct(&record, &socket, &Probe::readable, this);
    }
    // The record leaves the engine before its socket goes away.
    ~Probe()
    {
        if (engine != nullptr) {
            znSocketEngineUnregister(engine, &record);
        }
        znSocketDestruct(&socket);
    }
    // Registering the same record twice adds a second entry, as
    // UnregisterRemovesEveryEntryOfTheRecord shows.
    void registerWith(ZnSocketEngine* e)
    {
        engine = e;
        znSocketEngineRegister(e, &record);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The probe was bound to port 0, so its real port is read back first and the datagram goes
    // there from a fresh sender socket.
    void send(const char* text)
    {
        ZnSocket sender = -1;
        ASSERT_NE(znSocketConstructUdp(&sender, 0), nullptr);
        const ZnSocketAddr to = loopback(znSocketGetLocalPort(&socket));
        ASSERT_EQ(znSocketSendTo(&sender, text, static_cast<uint32_t>(std::strlen(text)), &to), 1);
        znSocketDestruct(&sender);
    }

    // Runs on the engine thread. The thread name is stored before the action runs, and the journal
    // entry is added after it, so a test that sees the entry knows the action is done too. A
    // failed receive clamps n to 0 and logs an empty text.
    static void readable(ZnSocketEngine* engine, ZnSocketEngineRecord* record, void* data)
    {
        auto* self = static_cast<Probe*>(data);
        EXPECT_EQ(record, &self->record);
        char buffer[64];
        ZnSocketAddr sender;
        const int n = znSocketRecvFrom(record->socket, buffer, sizeof(buffer), &sender);
        self->threadName = znThreadName(znThreadCurrent());
        if (self->action) {
            self->action(engine);
        }
        self->journal->add(self->name + ":" + std::string(buffer, n > 0 ? n : 0));
    }
};

class Engine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(znSocketEngineConstruct(&engine, 0, alloc.get()), &engine); }
    void TearDown() override { znSocketEngineDestruct(&engine); }

    // Sends from the engine's own control socket to its own address, the only sender whose bytes
    // the engine acts on, as ControlByteFromAnotherSocketIsIgnored shows.
    void sendControl(const char* byte)
    {
        ASSERT_EQ(znSocketSendTo(&engine.controlSocket, byte, 1, &engine.controlAddress), 1);
    }

    CountingAlloc alloc;
    ZnSocketEngine engine;
    Journal journal;
};

TEST_F(Engine, ControlSocketIsLoopbackAndConnectedToItself)
{
    ZnSocketAddr local;
    ASSERT_NE(znSocketGetLocalAddress(&engine.controlSocket, &local), nullptr);
    EXPECT_EQ(*znSocketAddrGetIpv4Addr(&local), htonl(INADDR_LOOPBACK));
    ZnSocketAddr peer;
    // The control socket is connected to itself, so its peer address equals its local address and
    // the stored control address.
    ASSERT_EQ(znSocketGetRemoteAddress(&engine.controlSocket, &peer), 1);
    EXPECT_EQ(znSocketAddrEqual(&local, &peer), 1);
    EXPECT_EQ(znSocketAddrEqual(&local, &engine.controlAddress), 1);
    EXPECT_EQ(engine.state, ZN_SOCKETENGINE_CONSTRUCTED);
    // A freshly built engine has started no thread, so notRunning is 1.
    EXPECT_EQ(engine.notRunning, 1u);
}

TEST_F(Engine, RegisteringWhileWaitingWakesTheEngine)
{
    Probe a("a", &journal);
    // Starting before any probe is registered leaves the engine waiting without the probes;
    // registering afterwards must wake it so the new sockets join the wait.
    znSocketEngineStart(&engine);
    // The engine is, or soon will be, waiting on the control socket alone.
    Probe b("b", &journal);
    a.registerWith(&engine);
    b.registerWith(&engine);
    b.send("one");
    ASSERT_TRUE(journal.waitForCount(1));
    a.send("two");
    ASSERT_TRUE(journal.waitForCount(2));
    // Each send waits for its entry before the next, so b comes first and a second.
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"b:one", "a:two"}));
    EXPECT_EQ(b.threadName, "SocketEngine");
    EXPECT_EQ(engine.state, ZN_SOCKETENGINE_RUNNING);
}

TEST_F(Engine, CallbacksRunInRegistrationOrderOncePerCycle)
{
    Probe a("a", &journal);
    Probe b("b", &journal);
    Probe c("c", &journal);
    // Registration order c, a, b differs from send order a, b, c; all three datagrams are queued
    // before start so they are ready in the first cycle, and the callbacks follow registration
    // order.
    c.registerWith(&engine);
    a.registerWith(&engine);
    b.registerWith(&engine);
    a.send("1");
    b.send("1");
    c.send("1");
    znSocketEngineStart(&engine);
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"c:1", "a:1", "b:1"}));
}

TEST_F(Engine, RecordUnregisteredByAnEarlierCallbackIsSkipped)
{
    Probe a("a", &journal);
    Probe b("b", &journal);
    Probe c("c", &journal);
    // a runs first in the cycle and removes b while b's datagram is ready, so the engine must
    // check each record again before calling it.
    a.action = [&](ZnSocketEngine* e) { znSocketEngineUnregister(e, &b.record); };
    for (Probe* p : {&a, &b, &c}) {
        p->registerWith(&engine);
        p->send("x");
    }
    znSocketEngineStart(&engine);
    ASSERT_TRUE(journal.waitForCount(2));
    // One more round trip shows b is gone for good, not only for that cycle.
    c.send("y");
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a:x", "c:x", "c:y"}));
    // Unregistering clears the record's active flag.
    EXPECT_EQ(b.record.active, 0u);
}

TEST_F(Engine, CallbackMayUnregisterItselfAndRegisterAnother)
{
    Probe a("a", &journal);
    Probe b("b", &journal);
    // Inside its own callback a swaps itself out for b; b's early datagram is served next and a's
    // later one never is.
    a.action = [&](ZnSocketEngine* e) {
        znSocketEngineUnregister(e, &a.record);
        b.registerWith(e);
        // Inside a callback the engine is not waiting: no wake-up is sent.
        EXPECT_EQ(e->inWait, 0u);
    };
    a.registerWith(&engine);
    b.send("early");
    a.send("x");
    znSocketEngineStart(&engine);
    ASSERT_TRUE(journal.waitForCount(2));
    a.send("ignored");
    b.send("late");
    ASSERT_TRUE(journal.waitForCount(3));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a:x", "b:early", "b:late"}));
}

TEST_F(Engine, StopByteEndsTheThreadBeforeAnyCallbackOfItsCycle)
{
    Probe a("a", &journal);
    a.registerWith(&engine);
    a.send("ready");
    // The stop byte T is queued before start together with a ready probe; the engine sees it in
    // the first cycle and ends without calling a's callback.
    sendControl("T");
    znSocketEngineStart(&engine);
    // Stop waits for the thread, so afterwards the thread has ENDED and the engine is LEAVING.
    znSocketEngineStop(&engine);
    EXPECT_EQ(engine.thread.state, ZN_THREAD_STATE_ENDED);
    EXPECT_EQ(engine.state, ZN_SOCKETENGINE_LEAVING);
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(Engine, OtherControlBytesOnlyEndTheWait)
{
    Probe a("a", &journal);
    a.registerWith(&engine);
    znSocketEngineStart(&engine);
    // R and x are not the stop byte; they only end the current wait, and the engine goes on
    // serving a.
    sendControl("R");
    sendControl("x");
    a.send("alive");
    ASSERT_TRUE(journal.waitForCount(1));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a:alive"}));
}

TEST_F(Engine, ControlByteFromAnotherSocketIsIgnored)
{
    Probe a("a", &journal);
    a.registerWith(&engine);
    znSocketEngineStart(&engine);
    ZnSocket stranger = -1;
    ASSERT_NE(znSocketConstructUdp(&stranger, 0), nullptr);
    // Three T bytes from a different sender are discarded, so the engine stays RUNNING and still
    // serves a.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(znSocketSendTo(&stranger, "T", 1, &engine.controlAddress), 1);
    }
    znSocketDestruct(&stranger);
    a.send("alive");
    ASSERT_TRUE(journal.waitForCount(1));
    EXPECT_EQ(engine.state, ZN_SOCKETENGINE_RUNNING);
}

TEST_F(Engine, StartAndStopAreIdempotentAndTheEngineRestarts)
{
    Probe a("a", &journal);
    a.registerWith(&engine);
    // Stop before any start does nothing and leaves the thread CONSTRUCTED.
    znSocketEngineStop(&engine);
    EXPECT_EQ(engine.thread.state, ZN_THREAD_STATE_CONSTRUCTED);
    znSocketEngineStart(&engine);
    // A second start while running adds no thread; a datagram sent while stopped stays in the
    // socket buffer and is served after the restart.
    znSocketEngineStart(&engine);
    a.send("first");
    ASSERT_TRUE(journal.waitForCount(1));
    znSocketEngineStop(&engine);
    znSocketEngineStop(&engine);
    EXPECT_EQ(engine.thread.state, ZN_THREAD_STATE_ENDED);
    a.send("second");
    znSocketEngineStart(&engine);
    ASSERT_TRUE(journal.waitForCount(2));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a:first", "a:second"}));
    EXPECT_EQ(engine.state, ZN_SOCKETENGINE_RUNNING);
}

TEST_F(Engine, StopFromInsideACallbackEndsTheThreadAfterItsCycle)
{
    Probe a("a", &journal);
    // Stop called on the engine thread ends that thread after the current cycle, and the start
    // that follows, still on that thread, starts nothing.
    a.action = [](ZnSocketEngine* e) {
        znSocketEngineStop(e);
        // Not able to wait for itself, the thread starts no successor.
        znSocketEngineStart(e);
    };
    a.registerWith(&engine);
    znSocketEngineStart(&engine);
    a.send("stop");
    ASSERT_TRUE(journal.waitForCount(1));
    {
        // notRunning is read while holding startStopLock, the same lock the test takes around
        // start and stop state; 1 means the engine counts as stopped after the callback that
        // stopped it.
        ZnMutexLock hold(&engine.startStopLock);
        EXPECT_EQ(engine.notRunning, 1u);
    }
    // The action is cleared before the restart so the next callback does not stop the engine
    // again.
    a.action = nullptr;
    a.send("after restart");
    znSocketEngineStart(&engine);
    ASSERT_TRUE(journal.waitForCount(2));
    EXPECT_EQ(journal.entries().back(), "a:after restart");
}

TEST_F(Engine, SocketsWithoutADescriptorStayOutOfTheWait)
{
    // A word of -1 has no descriptor; its record must stay out of the wait and, per the final
    // check, end inactive.
    ZnSocket failed = -1;
    ZnSocketEngineRecord broken{};
    znSocketEngineRecordConstruct(&broken, &failed, &Probe::readable, nullptr);
    ZnSocket closed = -1;
    ASSERT_NE(znSocketConstructUdp(&closed, 0), nullptr);
    // The duplicate keeps a number that was valid, and closing both leaves it naming no open
    // descriptor.
    const int stale = dup(closed);
    znSocketDestruct(&closed);
    close(stale);
    // A word that still names a closed descriptor, as after a forgotten
    // unregistration.
    ZnSocket dangling = stale;
    ZnSocketEngineRecord staleRecord{};
    znSocketEngineRecordConstruct(&staleRecord, &dangling, &Probe::readable, nullptr);
    Probe a("a", &journal);
    // Both unusable records are registered ahead of a, and the engine must go on serving a despite
    // them.
    znSocketEngineRegister(&engine, &broken);
    znSocketEngineRegister(&engine, &staleRecord);
    a.registerWith(&engine);
    znSocketEngineStart(&engine);
    a.send("1");
    ASSERT_TRUE(journal.waitForCount(1));
    a.send("2");
    ASSERT_TRUE(journal.waitForCount(2));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a:1", "a:2"}));
    znSocketEngineStop(&engine);
    EXPECT_EQ(broken.active, 0u);
    // The stale record is still registered and is found by its socket word.
    EXPECT_EQ(znSocketEngineUnregisterSocket(&engine, &dangling), &staleRecord);
}

TEST_F(Engine, DescriptorsAbove1023AreServed)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Descriptor 2000 must fit under the open-file limit; the test skips when the limit is 2000 or
    // less.
    if (limit.rlim_cur <= 2000) {
        GTEST_SKIP() << "the descriptor limit " << limit.rlim_cur << " allows no descriptor 2000";
    }
    Probe a("a", &journal);
    // The socket moves to descriptor 2000 before registration, and the record reads the same word,
    // so the engine waits on descriptor 2000.
    ASSERT_EQ(dup2(a.socket, 2000), 2000);
    close(a.socket);
    a.socket = 2000;
    a.registerWith(&engine);
    znSocketEngineStart(&engine);
    a.send("high");
    ASSERT_TRUE(journal.waitForCount(1));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"a:high"}));
}

TEST_F(Engine, UnregisterSocketMatchesTheWordFirst)
{
    ZnSocket first = -1;
    ZnSocket second = -1;
    ZnSocketEngineRecord r1{};
    ZnSocketEngineRecord r2{};
    znSocketEngineRecordConstruct(&r1, &first, &Probe::readable, nullptr);
    znSocketEngineRecordConstruct(&r2, &second, &Probe::readable, nullptr);
    znSocketEngineRegister(&engine, &r1);
    znSocketEngineRegister(&engine, &r2);
    // The lookup finds r2 by its word; a second lookup finds nothing since the record is gone.
    EXPECT_EQ(znSocketEngineUnregisterSocket(&engine, &second), &r2);
    EXPECT_EQ(znSocketEngineUnregisterSocket(&engine, &second), nullptr);
    // Another word with the same open descriptor finds the record too.
    Probe a("a", &journal);
    a.registerWith(&engine);
    // copy is a different word holding the same open descriptor, and the lookup still finds a's
    // record.
    ZnSocket copy = a.socket;
    EXPECT_EQ(znSocketEngineUnregisterSocket(&engine, &copy), &a.record);
    EXPECT_EQ(engine.records.size, 1u);
    znSocketEngineUnregister(&engine, &r1);
    EXPECT_EQ(engine.records.size, 0u);
}

TEST_F(Engine, UnregisterRemovesEveryEntryOfTheRecord)
{
    Probe a("a", &journal);
    a.registerWith(&engine);
    a.registerWith(&engine);
    EXPECT_EQ(engine.records.size, 2u);
    znSocketEngineUnregister(&engine, &a.record);
    EXPECT_EQ(engine.records.size, 0u);
}

TEST(EngineConstruction, RecordsAndWaitSetUseTheAllocator)
{
    CountingAlloc alloc;
    ZnSocketEngine engine;
    ASSERT_NE(znSocketEngineConstruct(&engine, 0, alloc.get()), nullptr);
    const size_t base = alloc.liveBlocks();
    EXPECT_GE(base, 1u);
    // Each registration adds exactly one live block, so 40 records give base + 40, and destruct
    // returns every block.
    std::vector<ZnSocket> words(40, -1);
    std::vector<ZnSocketEngineRecord> records(40);
    for (size_t i = 0; i < records.size(); ++i) {
        znSocketEngineRecordConstruct(&records[i], &words[i], &Probe::readable, nullptr);
        znSocketEngineRegister(&engine, &records[i]);
    }
    EXPECT_EQ(alloc.liveBlocks(), base + 40);
    znSocketEngineStart(&engine);
    znSocketEngineStop(&engine);
    znSocketEngineDestruct(&engine);
    EXPECT_EQ(alloc.liveBlocks(), 0u);
}

TEST(EngineConstruction, NoMemoryForTheWaitSetFails)
{
    CountingAlloc alloc;
    // failAfter(0) makes the first allocation fail, so construction must report failure with
    // nullptr.
    alloc.failAfter(0);
    ZnSocketEngine engine;
    EXPECT_EQ(znSocketEngineConstruct(&engine, 0, alloc.get()), nullptr);
}

} // namespace
