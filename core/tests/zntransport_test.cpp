/*
 * Exercises the transport end to end over loopback sockets. Plain client sockets send datagrams
 * and TPKT-framed TCP streams, the transport hands each message to a worker, and the worker calls
 * Recorder::receive, which records it in the recorder reached through the static pointer. Close
 * callbacks reach the same recorder, along with the thread that ran them and how many deliveries
 * came first. The Transport fixture builds each transport over counting allocators, so tests can
 * check that no block stays live. The recorder's gate holds workers inside a callback, so
 * queueing, close, stop and destruct can be observed while work is still pending.
 */
#include "core/transport/zntransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_alloc.h"
#include "testing/locked_alloc.h"

namespace {

// Only a guard against a hang: the waits end as soon as the event happens.
constexpr auto kHangGuard = std::chrono::seconds(30);

// Builds the IPv4 loopback address for the port. The address is put in network order before it is
// passed in, and the constructed local is returned by copy.
ZnSocketAddr loopback(uint16_t port)
{
    ZnSocketAddr a;
    const uint32_t address = htonl(INADDR_LOOPBACK);
    return *znSocketAddrConstructIpv4(&a, &address, port);
}

// Prefixes the body with the header znTpktWriteHeader makes for its size. For example, a six-byte
// body gets "\x03\x00\x00\x0a", whose length field also counts the four header bytes.
std::string tpkt(const std::string& body)
{
    char header[ZN_TPKT_HEADER_SIZE];
    znTpktWriteHeader(header, static_cast<uint32_t>(body.size()));
    return std::string(header, sizeof(header)) + body;
}

// One receive callback as the recorder saw it. The bytes and the sender are copied during the
// callback, so the record stays usable after the callback returns.
struct Delivery {
    std::string data;
    uint32_t length;
    // Set from whether the byte just past the delivered length is '\0'.
    bool terminated;
    uint32_t kind;
    ZnSocketAddr sender;
    // Compared in the tests against the pointer that open, listen or connect returned.
    ZnSocket* socket;
    void* userData;
    // Name of the thread that ran the callback, used to tell workers from the engine thread and
    // from the thread that closed.
    std::string thread;
};

struct Closure {
    ZnSocket* socket;
    // The descriptor as it still reads through the socket pointer inside the close callback.
    ZnSocket descriptor;
    void* userData;
    std::string thread;
    // Number of deliveries already recorded when the close callback ran. It shows whether a close
    // came after every queued message.
    size_t deliveriesBefore;
};

// Collects what the transport hands out; callbacks may be held at a gate.
class Recorder {
public:
    // The callbacks are plain function pointers with no recorder argument, so they reach the
    // fixture's recorder through this pointer. SetUp sets it and TearDown clears it.
    static Recorder* current;

    static int receive(char* data, uint32_t length, ZnSocket* socket, ZnSocketAddr* sender, uint32_t kind,
                       void* userData)
    {
        current->onReceive(data, length, socket, sender, kind, userData);
        return 0;
    }
    static void close(ZnSocket* socket, void* userData) { current->onClose(socket, userData); }

    // Counts the entry before waiting at the gate, so waitForEntered can see a worker inside the
    // callback while it is still held.
    void onReceive(char* data, uint32_t length, ZnSocket* socket, ZnSocketAddr* sender, uint32_t kind,
                   void* userData)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        ++entered_;
        changed_.notify_all();
        // Blocks while hold() has closed the gate; release() reopens it and notifies.
        changed_.wait(hold, [&] { return open_; });
        // The hook runs without the lock because it may call into the transport, whose close
        // callback takes this same mutex.
        if (during) {
            hold.unlock();
            during();
            hold.lock();
        }
        // Reads data[length], one byte past the message, to record whether it is terminated.
        deliveries_.push_back(Delivery{std::string(data, length), length, data[length] == '\0', kind, *sender,
                                       socket, userData, znThreadName(znThreadCurrent())});
        changed_.notify_all();
    }
    // Takes no gate, so closes are never held; it records the socket, the thread and the delivery
    // count so far.
    void onClose(ZnSocket* socket, void* userData)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        closures_.push_back(Closure{socket, *socket, userData, znThreadName(znThreadCurrent()),
                                    deliveries_.size()});
        changed_.notify_all();
    }

    // Only affects callbacks that have not yet passed the wait.
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Each wait gives up after kHangGuard and then returns false, so a test fails its assertion
    // instead of hanging.
    bool waitForDeliveries(size_t n) { return waitFor([&] { return deliveries_.size() >= n; }); }
    bool waitForClosures(size_t n) { return waitFor([&] { return closures_.size() >= n; }); }
    bool waitForEntered(size_t n) { return waitFor([&] { return entered_ >= n; }); }
    // Returns a copy taken under the lock, because workers may still be appending.
    std::vector<Delivery> deliveries()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_;
    }
    std::vector<Closure> closures()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return closures_;
    }

    // Runs inside each receive callback, outside the recorder's lock.
    std::function<void()> during;

private:
    // Waits on the condition variable that every recorder change notifies, rechecking pred under
    // the lock. Returns pred's value at wakeup or at timeout.
    template <typename Pred>
    bool waitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kHangGuard, pred);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    // Counts callbacks that reached the gate, whether held or not.
    size_t entered_ = 0;
    std::vector<Delivery> deliveries_;
    std::vector<Closure> closures_;
};

Recorder* Recorder::current = nullptr;

// Polls every millisecond for conditions the recorder does not signal, such as the transport's
// queue size. Returns false once kHangGuard has passed.
template <typename Pred>
bool eventually(Pred pred)
{
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Only their addresses are used, as distinct user-data tokens that show whose data reached a
// callback.
int userA;
int userB;

class Transport : public ::testing::Test {
protected:
    void SetUp() override { Recorder::current = &recorder; }
    // Opens the gate before destructing, so no worker is left waiting in a callback. Skipped when
    // construct did not succeed or a test has already destructed and cleared the flag.
    void TearDown() override
    {
        if (constructed) {
            recorder.release();
            znTransportDestruct(&transport);
        }
        Recorder::current = nullptr;
    }

    // Messages come from an allocator whose largest block is messageMax, which limits how much of
    // a message can be delivered. Records come from the fixture's allocator, and both are wrapped
    // in LockedAlloc. If the ASSERT fails it returns from this function, leaving constructed false
    // so TearDown skips destruct.
    void construct(uint32_t workers, uint32_t messageMax = ZN_TRANSPORT_UDP_BLOCK_SIZE)
    {
        messages = std::make_unique<CountingAlloc>(messageMax);
        messagesLocked = std::make_unique<LockedAlloc>(messages->get());
        ASSERT_EQ(znTransportConstruct(&transport, &Recorder::receive, workers, 0, recordsLocked.get(),
                                       messagesLocked->get()),
                  &transport);
        constructed = true;
        // Set before starting, so it is in place before any socket the test opens.
        znTransportSetCloseCallback(&transport, &Recorder::close);
        znTransportStart(&transport);
    }

    ZnSocket* openUdp(void* user)
    {
        // Port 0 lets the system choose a port; after a successful open the bind-failed flag must
        // read 0.
        ZnSocket* s = znTransportOpenUdp(&transport, 0, user, "127.0.0.1");
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(znTransportGetUdpBindFailed(), 0u);
        return s;
    }

    // A plain UDP socket that sends to a transport socket.
    struct Client {
        ZnSocket s = -1;
        Client() { EXPECT_NE(znSocketConstructUdp(&s, 0), nullptr); }
        ~Client() { znSocketDestruct(&s); }
        void sendTo(ZnSocket* target, const std::string& data)
        {
            // Sends to the target's bound port on loopback; 1 is the expected result on success.
            const ZnSocketAddr to = loopback(znSocketGetLocalPort(target));
            ASSERT_EQ(znSocketSendTo(&s, data.data(), static_cast<uint32_t>(data.size()), &to), 1);
        }
    };

    // A plain TCP connection to a transport listener.
    struct TcpClient {
        ZnSocket s = -1;
        explicit TcpClient(ZnSocket* listener)
        {
            const ZnSocketAddr to = loopback(znSocketGetLocalPort(listener));
            EXPECT_NE(znSocketConstructTcpConnect(&s, 0, &to), nullptr);
            const int on = 1;
            // TCP_NODELAY keeps small sends from being held back and coalesced, so byte-by-byte
            // sends arrive spread out.
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        }
        ~TcpClient() { znSocketDestruct(&s); }
        void send(const std::string& data)
        {
            ASSERT_EQ(znSocketSend(&s, data.data(), static_cast<uint32_t>(data.size())), 1);
        }
        // True when the transport closed the connection (a reset when it
        // left bytes unread).
        bool closedByPeer()
        {
            char byte;
            // 0 means the transport closed the connection normally; a negative result means a
            // reset or an error.
            return znSocketRecv(&s, &byte, 1) <= 0;
        }
    };

    // Declared before the transport's users, so they outlive them.
    CountingAlloc records;
    LockedAlloc recordsLocked{records.get()};
    std::unique_ptr<CountingAlloc> messages;
    std::unique_ptr<LockedAlloc> messagesLocked;
    ZnTransport transport;
    bool constructed = false;
    Recorder recorder;
};

// Lengths include the four header bytes: 6 gives 0x000a (10), 300 gives 0x0130 (304), and 65531
// gives 0xffff (65535), the largest body whose total fits the two length bytes.
TEST(Tpkt, HeaderCountsItself)
{
    char b[4];
    znTpktWriteHeader(b, 6);
    EXPECT_EQ(std::string(b, 4), std::string("\x03\x00\x00\x0a", 4));
    znTpktWriteHeader(b, 300);
    EXPECT_EQ(std::string(b, 4), std::string("\x03\x00\x01\x30", 4));
    znTpktWriteHeader(b, 65531);
    EXPECT_EQ(std::string(b, 4), std::string("\x03\x00\xff\xff", 4));
}

// With no worker, construct returns nullptr. Each budget then lets the record allocator succeed
// that many times before failing. Whether construct stops part way or succeeds and is destructed,
// no record block may stay live.
TEST(TransportConstruction, NeedsAWorkerAndLeavesNothingOnFailure)
{
    CountingAlloc records;
    CountingAlloc messages;
    ZnTransport t;
    EXPECT_EQ(znTransportConstruct(&t, &Recorder::receive, 0, 0, records.get(), messages.get()), nullptr);
    for (int budget = 0; budget < 6; ++budget) {
        records.failAfter(budget);
        ZnTransport u;
        ZnTransport* built = znTransportConstruct(&u, &Recorder::receive, 3, 0, records.get(), messages.get());
        if (built != nullptr) {
            znTransportDestruct(&u);
        }
        EXPECT_EQ(records.liveBlocks(), 0u) << "budget " << budget;
    }
}

// Worker names are "TRANSPORT." followed by the worker's index.
TEST_F(Transport, WorkersAreNamedByNumber)
{
    construct(3);
    ASSERT_EQ(transport.workerCount, 3u);
    EXPECT_STREQ(transport.workers[0].name, "TRANSPORT.0");
    EXPECT_STREQ(transport.workers[2].name, "TRANSPORT.2");
}

// Bytes sent in one datagram and bytes expected in its delivery.
struct DatagramCase {
    const char* name;
    uint32_t sent;
    uint32_t delivered;
};

// Makes gtest print a case by its name.
void PrintTo(const DatagramCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransportDatagram : public Transport, public ::testing::WithParamInterface<DatagramCase> {};

TEST_P(TransportDatagram, IsDeliveredUpToTheBlock)
{
    construct(2);
    ZnSocket* udp = openUdp(&userA);
    Client client;
    // Letters cycling from a to z make a cut at the wrong offset show up in the compared text.
    std::string data(GetParam().sent, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>('a' + i % 26);
    }
    client.sendTo(udp, data);
    ASSERT_TRUE(recorder.waitForDeliveries(1));
    const Delivery d = recorder.deliveries()[0];
    EXPECT_EQ(d.length, GetParam().delivered);
    EXPECT_EQ(d.data, data.substr(0, GetParam().delivered));
    EXPECT_TRUE(d.terminated);
    EXPECT_EQ(d.kind, ZN_TRANSPORT_UDP);
    EXPECT_EQ(d.socket, udp);
    EXPECT_EQ(d.userData, &userA);
    // The sender must be the client's own port on loopback.
    const ZnSocketAddr from = loopback(znSocketGetLocalPort(&client.s));
    EXPECT_EQ(znSocketAddrEqual(&d.sender, &from), 1);
    // rfind at position 0 tests for the "TRANSPORT." prefix, so the callback must have run on a
    // worker.
    EXPECT_EQ(d.thread.rfind("TRANSPORT.", 0), 0u) << d.thread;
    znTransportCloseSocket(&transport, udp);
}

// Cases around the default block's limit: 0 and 17 bytes pass whole, 2003 is the largest delivered
// intact, and 2100 is cut to its first 2003.
INSTANTIATE_TEST_SUITE_P(Sizes, TransportDatagram,
                         ::testing::Values(DatagramCase{"empty", 0, 0}, DatagramCase{"small", 17, 17},
                                           DatagramCase{"largest", 2003, 2003}, DatagramCase{"cut", 2100, 2003}),
                         [](const ::testing::TestParamInfo<DatagramCase>& info) { return info.param.name; });

TEST_F(Transport, SmallMessageBlocksCutDatagramsToThem)
{
    // A block with room for the message header and eleven more bytes delivers only ten of the
    // sixteen bytes sent.
    construct(1, sizeof(ZnTransportMessage) + 10 + 1);
    ZnSocket* udp = openUdp(&userA);
    Client client;
    client.sendTo(udp, "0123456789abcdef");
    ASSERT_TRUE(recorder.waitForDeliveries(1));
    EXPECT_EQ(recorder.deliveries()[0].data, "0123456789");
    znTransportCloseSocket(&transport, udp);
}

TEST_F(Transport, FailedUdpOpenIsFlaggedAndTheOthersAreStillServed)
{
    construct(1);
    ZnSocket* good = openUdp(&userA);
    const uint16_t taken = znSocketGetLocalPort(good);
    // Binding the port the first socket already holds cannot succeed. The transport still returns
    // a socket, with descriptor -1, and sets the flag to 1.
    ZnSocket* failed = znTransportOpenUdp(&transport, taken, &userB, "127.0.0.1");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(*failed, -1);
    EXPECT_EQ(znTransportGetUdpBindFailed(), 1u);
    Client client;
    client.sendTo(good, "still served");
    ASSERT_TRUE(recorder.waitForDeliveries(1));
    EXPECT_EQ(recorder.deliveries()[0].data, "still served");
    // A later successful open resets the flag to 0.
    ZnSocket* another = openUdp(&userB);
    EXPECT_EQ(znTransportGetUdpBindFailed(), 0u);
    // Closing the socket whose bind failed still runs the close callback with its user data.
    znTransportCloseSocket(&transport, failed);
    ASSERT_TRUE(recorder.waitForClosures(1));
    EXPECT_EQ(recorder.closures()[0].socket, failed);
    EXPECT_EQ(recorder.closures()[0].userData, &userB);
    client.sendTo(good, "and again");
    ASSERT_TRUE(recorder.waitForDeliveries(2));
    znTransportCloseSocket(&transport, good);
    znTransportCloseSocket(&transport, another);
    // The last close may wait for the worker still finishing "and again".
    EXPECT_TRUE(recorder.waitForClosures(3));
}

TEST_F(Transport, ClosingWithQueuedMessagesWaitsForTheLastOne)
{
    construct(1);
    ZnSocket* udp = openUdp(&userA);
    Client client;
    // With one worker and the gate closed, "first" holds the worker in its callback and "second"
    // waits in the queue, which the poll confirms.
    recorder.hold();
    client.sendTo(udp, "first");
    client.sendTo(udp, "second");
    ASSERT_TRUE(recorder.waitForEntered(1));
    ASSERT_TRUE(eventually([&] { return znQueueSize(&transport.queue) == 1; }));
    // The close waits for the queued message, so no close callback has run yet.
    znTransportCloseSocket(&transport, udp);
    EXPECT_TRUE(recorder.closures().empty());
    // The socket is not yet destroyed, so its port still reads. This datagram arrives after the
    // close and must not be delivered.
    client.sendTo(udp, "after close");
    recorder.release();
    ASSERT_TRUE(recorder.waitForClosures(1));
    const auto deliveries = recorder.deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].data, "second");
    // The close ran on the worker after "second", with two deliveries before it.
    const Closure c = recorder.closures()[0];
    EXPECT_EQ(c.deliveriesBefore, 2u);
    EXPECT_EQ(c.thread, "TRANSPORT.0");
    EXPECT_EQ(c.userData, &userA);
}

TEST_F(Transport, TpktMessagesAreReassembled)
{
    construct(2);
    // The listener's user data is passed on to each connection it accepts, as the checks below
    // show.
    ZnSocket* listener = znTransportListenTcp(&transport, 0, &userB);
    ASSERT_NE(listener, nullptr);
    TcpClient client(listener);
    // A hand-written header with length 10 for a six-byte body, the same bytes tpkt("abcdef")
    // makes.
    client.send(std::string("\x03\x00\x00\x0a", 4) + "abcdef");
    ASSERT_TRUE(recorder.waitForDeliveries(1));
    const std::string byByte = tpkt("one at a time");
    // One byte per send, so the transport must gather a partial header and body until the whole
    // packet is in.
    for (char c : byByte) {
        client.send(std::string(1, c));
    }
    ASSERT_TRUE(recorder.waitForDeliveries(2));
    // Two packets in one send must be split at the first packet's length.
    client.send(tpkt("first of two") + tpkt("second of two"));
    ASSERT_TRUE(recorder.waitForDeliveries(4));
    std::vector<std::string> texts;
    for (const Delivery& d : recorder.deliveries()) {
        texts.push_back(d.data);
        EXPECT_TRUE(d.terminated);
        EXPECT_EQ(d.kind, ZN_TRANSPORT_TCP);
        EXPECT_EQ(d.userData, &userB);
        EXPECT_EQ(znSocketAddrGetInetPort(&d.sender), znSocketGetLocalPort(&client.s));
        // Deliveries come from the accepted connection, not from the listener.
        EXPECT_NE(d.socket, listener);
    }
    EXPECT_EQ(texts[0], "abcdef");
    EXPECT_EQ(texts[1], "one at a time");
    // Two workers may deliver the two packets of one segment in either order.
    std::sort(texts.begin() + 2, texts.end());
    EXPECT_EQ(texts[2], "first of two");
    EXPECT_EQ(texts[3], "second of two");
    // Closing the client ends the connection, and its close callback carries the listener's user
    // data.
    znSocketDestruct(&client.s);
    ASSERT_TRUE(recorder.waitForClosures(1));
    EXPECT_EQ(recorder.closures()[0].userData, &userB);
    znTransportCloseSocket(&transport, listener);
}

// When the peer closes with no message pending, the engine thread runs the close callback itself.
TEST_F(Transport, PeerCloseWithNothingPendingClosesOnTheEngineThread)
{
    construct(1);
    ZnSocket* listener = znTransportListenTcp(&transport, 0, &userA);
    {
        // The client is destroyed at the end of this scope, which closes the connection.
        TcpClient client(listener);
    }
    ASSERT_TRUE(recorder.waitForClosures(1));
    const Closure c = recorder.closures()[0];
    EXPECT_EQ(c.thread, "SocketEngine");
    EXPECT_EQ(c.userData, &userA);
    EXPECT_NE(c.socket, listener);
    znTransportCloseSocket(&transport, listener);
    // Checked without waiting: the listener's close callback ran before the close call returned.
    EXPECT_EQ(recorder.closures().size(), 2u);
}

class TransportBadTpkt : public Transport, public ::testing::WithParamInterface<std::string> {};

// The connection is closed with no delivery; closedByPeer sees it from the client side.
TEST_P(TransportBadTpkt, ClosesTheConnection)
{
    construct(1);
    ZnSocket* listener = znTransportListenTcp(&transport, 0, &userA);
    TcpClient client(listener);
    client.send(GetParam());
    EXPECT_TRUE(client.closedByPeer());
    ASSERT_TRUE(recorder.waitForClosures(1));
    EXPECT_TRUE(recorder.deliveries().empty());
    znTransportCloseSocket(&transport, listener);
}

// Lengths 0 through 4 leave no room for a body, because the length counts the four header bytes.
// 5000 exceeds the largest message block.
INSTANTIATE_TEST_SUITE_P(Lengths, TransportBadTpkt,
                         ::testing::Values(std::string("\x03\x00\x00\x00", 4), std::string("\x03\x00\x00\x01", 4),
                                           std::string("\x03\x00\x00\x02", 4), std::string("\x03\x00\x00\x03", 4),
                                           std::string("\x03\x00\x00\x04", 4),
                                           // Larger than the message allocator allows.
                                           std::string("\x03\x00\x13\x88", 4) + "body"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Names each case by its big-endian length field; bytes 0x13 and 0x88
                             // give 19 * 256 + 136 = 5000, so "length5000".
                             return "length" + std::to_string(static_cast<uint8_t>(info.param[2]) * 256 +
                                                              static_cast<uint8_t>(info.param[3]));
                         });

// The transport dials out to a plain listener. What the accepted side sends arrives as a delivery
// whose sender is the dialled address.
TEST_F(Transport, ConnectTcpDeliversWhatThePeerSends)
{
    construct(1);
    ZnSocket server = -1;
    ASSERT_NE(znSocketConstructTcpListen(&server, 0), nullptr);
    const ZnSocketAddr to = loopback(znSocketGetLocalPort(&server));
    ZnSocket* connected = znTransportConnectTcp(&transport, &to, &userA);
    ASSERT_NE(connected, nullptr);
    ZnSocket accepted = -1;
    ASSERT_EQ(znSocketAccept(&server, &accepted), 1);
    const std::string packet = tpkt("from the controller");
    ASSERT_EQ(znSocketSend(&accepted, packet.data(), static_cast<uint32_t>(packet.size())), 1);
    ASSERT_TRUE(recorder.waitForDeliveries(1));
    const Delivery d = recorder.deliveries()[0];
    EXPECT_EQ(d.data, "from the controller");
    EXPECT_EQ(d.socket, connected);
    EXPECT_EQ(znSocketAddrEqual(&d.sender, &to), 1);
    znTransportCloseSocket(&transport, connected);
    ASSERT_TRUE(recorder.waitForClosures(1));
    char byte;
    // After the transport closed its side, the peer reads 0, the end of the stream.
    EXPECT_EQ(znSocketRecv(&accepted, &byte, 1), 0);
    znSocketDestruct(&accepted);
    znSocketDestruct(&server);
}

TEST_F(Transport, ConnectTcpFailureLeavesNothing)
{
    construct(1);
    // The probe's port is freed before connecting, so nothing listens there and the connect
    // returns nullptr.
    ZnSocket probe = -1;
    ASSERT_NE(znSocketConstructTcpListen(&probe, 0), nullptr);
    const ZnSocketAddr gone = loopback(znSocketGetLocalPort(&probe));
    znSocketDestruct(&probe);
    // A connect that returns nullptr must leave the live record count unchanged.
    const size_t before = records.liveBlocks();
    EXPECT_EQ(znTransportConnectTcp(&transport, &gone, &userA), nullptr);
    EXPECT_EQ(records.liveBlocks(), before);
}

TEST_F(Transport, TwoStepCloseGivesTheRecordFirst)
{
    construct(1);
    ZnSocket* udp = openUdp(&userA);
    const ZnSocket descriptor = *udp;
    // Unregistering hands back the engine record without running the close callback. A second
    // unregister of the same socket returns null.
    ZnSocketEngineRecord* record = znTransportUnregisterSocket(&transport, udp);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->socket, udp);
    EXPECT_EQ(znTransportUnregisterSocket(&transport, udp), nullptr);
    EXPECT_TRUE(recorder.closures().empty());
    // Closing the record runs the callback; a null record adds no closure.
    znTransportCloseConnection(&transport, record);
    znTransportCloseConnection(&transport, nullptr);
    ASSERT_EQ(recorder.closures().size(), 1u);
    EXPECT_EQ(recorder.closures()[0].descriptor, descriptor);
    // Nothing was pending: the closing thread itself destroyed it.
    EXPECT_EQ(recorder.closures()[0].thread, "User Thread");
}

// Stop returns only after a callback still running has finished, and, when
// the socket was closed meanwhile, after the worker has destroyed its
// connection behind it: whoever owns the close callback's data may free it
// then.
class TransportStop : public Transport, public ::testing::WithParamInterface<bool> {};

// Stop runs on its own thread because it cannot return while the worker is held, and only this
// thread releases it.
TEST_P(TransportStop, WaitsForACallbackStillRunning)
{
    const bool closedMeanwhile = GetParam();
    construct(1);
    ZnSocket* udp = openUdp(&userA);
    Client client;
    recorder.hold();
    client.sendTo(udp, "slow");
    ASSERT_TRUE(recorder.waitForEntered(1));
    if (closedMeanwhile) {
        // The close waits for the callback in progress, so no closure is recorded yet.
        znTransportCloseSocket(&transport, udp);
        EXPECT_TRUE(recorder.closures().empty());
    }
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        znTransportStop(&transport);
        stopped = true;
    });
    recorder.release();
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_EQ(recorder.deliveries().size(), 1u);
    // Nothing is in flight once stop has returned.
    EXPECT_EQ(transport.inFlight.load(), 0u);
    if (closedMeanwhile) {
        ASSERT_EQ(recorder.closures().size(), 1u);
        EXPECT_EQ(recorder.closures()[0].thread, "TRANSPORT.0");
    } else {
        znTransportCloseSocket(&transport, udp);
    }
}

INSTANTIATE_TEST_SUITE_P(SocketOpenOrClosed, TransportStop, ::testing::Bool());

TEST_F(Transport, BurstWithSlowCallbacksThatOpenAndCloseSocketsCompletes)
{
    construct(2);
    ZnSocket* udp = openUdp(&userA);
    // Each delivery opens and closes an extra socket from inside its callback, so every delivery
    // also yields one closure.
    recorder.during = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ZnSocket* extra = znTransportOpenUdp(&transport, 0, &userB, "127.0.0.1");
        znTransportCloseSocket(&transport, extra);
    };
    // Queue capacity, plus the two messages the workers hold at the gate, plus 60 more still
    // unread.
    constexpr int kBurst = ZN_TRANSPORT_QUEUE_SIZE + 2 + 60;
    Client client;
    recorder.hold();
    for (int i = 0; i < kBurst; ++i) {
        client.sendTo(udp, "message " + std::to_string(i));
    }
    // Both workers wait at the gate and the queue fills up: the engine is
    // then blocked on the full queue while the workers open and close
    // sockets on the same engine.
    ASSERT_TRUE(eventually([&] { return znQueueSize(&transport.queue) == ZN_TRANSPORT_QUEUE_SIZE; }));
    recorder.release();
    ASSERT_TRUE(recorder.waitForDeliveries(kBurst));
    ASSERT_TRUE(recorder.waitForClosures(kBurst));
    std::vector<std::string> texts;
    for (const Delivery& d : recorder.deliveries()) {
        texts.push_back(d.data);
    }
    std::sort(texts.begin(), texts.end());
    // After sorting, no duplicate remains, so no datagram was delivered twice.
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    recorder.during = nullptr;
    znTransportCloseSocket(&transport, udp);
}

// One worker is held at the gate on the first datagram while four more wait in the queue. The
// socket is closed and the transport destructed while another thread opens the gate. Afterwards
// the close has run once and no message or record block is live.
TEST_F(Transport, DestructFreesQueuedMessages)
{
    construct(1);
    ZnSocket* udp = openUdp(&userA);
    Client client;
    recorder.hold();
    for (int i = 0; i < 5; ++i) {
        client.sendTo(udp, "queued " + std::to_string(i));
    }
    ASSERT_TRUE(eventually([&] { return znQueueSize(&transport.queue) == 4; }));
    znTransportCloseSocket(&transport, udp);
    std::thread opener([&] { recorder.release(); });
    znTransportDestruct(&transport);
    opener.join();
    // Destruct has already run, so TearDown must not run it again.
    constructed = false;
    EXPECT_EQ(recorder.closures().size(), 1u);
    EXPECT_EQ(messages->liveBlocks(), 0u);
    EXPECT_EQ(records.liveBlocks(), 0u);
}

} // namespace
