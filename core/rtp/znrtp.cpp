/*
 * Starts the RTP module and runs its sessions: start-up builds the module's host and seeds the C
 * random generator, and a socket engine constructed here becomes the default for event handlers.
 * Each session owns a socket made through that host, an SSRC drawn from the generator under a
 * pattern and mask, and, when opened with a CNAME, an RTCP session on the next port. Readable
 * events reach the session's handler under its lock. Close unregisters from the engine, closes
 * RTCP, then destroys the socket and lock and frees opened sessions.
 */
#include "core/rtp/znrtp.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/kernel/znclock.h"
#include "core/kernel/znhost.h"
#include "core/rtp/znrtphost.h"
#include "core/rtp/znrtpsocket.h"
#include "core/zncore.h"

namespace {

// Written by the module operations at start-up and shut-down only.
ZnHost rtpHost;
// The default engine of znRtpSessionSetEventHandler; while nullptr a handler is stored but not
// registered.
std::atomic<ZnSocketEngine*> rtpEngine{nullptr};

int initModule(const ZnHost* built, uint32_t seed)
{
    if (built == nullptr) {
        // A host that could not be built is left empty.
        rtpHost.count = 0;
        rtpHost.entry = nullptr;
    }
    std::srand(seed);
    return 0;
}

void rtpReadable(ZnSocketEngine*, ZnSocketEngineRecord*, void* data)
{
    auto* s = static_cast<ZnRtpSession*>(data);
    // The handler runs with the session's lock held.
    ZnMutexLock hold(&s->lock);
    if (s->handler != nullptr) {
        s->handler(s, s->context);
        return;
    }
    // Nobody reads the packet: drop it, or the engine would call again at once.
    uint8_t scratch[1];
    ZnSocketAddr from;
    znSocketRecvFrom(&s->socket, scratch, sizeof scratch, &from);
}

} // namespace

const ZnHost* znRtpHost()
{
    return &rtpHost;
}

int znRtpInit()
{
    if (!znCoreInit()) {
        return -1;
    }
    ZnTime now{0, 0};
    znTimeGetCurrent(&now);
    const ZnHost* built = znHostConstructLocal(&rtpHost);
    const uint32_t* first = built != nullptr ? znHostGetIpv4Addr(&rtpHost, 0) : nullptr;
    const uint32_t address = first != nullptr ? *first : 0;
    return initModule(built, static_cast<uint32_t>(now.seconds) * static_cast<uint32_t>(now.nanoseconds) * address);
}

int znRtpInitEx(uint32_t address)
{
    if (!znCoreInit()) {
        return -1;
    }
    ZnTime now{0, 0};
    znTimeGetCurrent(&now);
    const ZnHost* built = znHostConstructIpv4(&rtpHost, &address);
    // Adding 1 keeps a reading of exactly 0 ns from zeroing the seed.
    return initModule(built,
                      static_cast<uint32_t>(now.seconds) * (static_cast<uint32_t>(now.nanoseconds) + 1) * address);
}

void znRtpEnd()
{
    znCoreEnd();
}

ZnSocketEngine* znRtpSocketEngineConstruct(ZnSocketEngine* engine, uint32_t priority)
{
    if (znSocketEngineConstruct(engine, priority, &znDefaultAlloc) == nullptr) {
        return nullptr;
    }
    rtpEngine.store(engine);
    znSocketEngineStart(engine);
    return engine;
}

void znRtpSocketEngineDestruct(ZnSocketEngine* engine)
{
    ZnSocketEngine* expected = engine;
    // Clears the default only while it is still this engine, so destroying another engine keeps
    // the default.
    rtpEngine.compare_exchange_strong(expected, nullptr);
    znSocketEngineDestruct(engine);
}

uint32_t znRtpGetSessionSize()
{
    return sizeof(ZnRtpSession);
}

ZnRtpSession* znRtpSessionConstruct(uint16_t port, uint32_t ssrcPattern, uint32_t ssrcMask, void* memory,
                                    uint32_t memorySize)
{
    // The caller's memory is never freed here, on failure or otherwise; it must be large and
    // aligned enough for a session.
    if (memory == nullptr || memorySize < sizeof(ZnRtpSession) ||
        reinterpret_cast<uintptr_t>(memory) % alignof(ZnRtpSession) != 0) {
        return nullptr;
    }
    auto* s = new (memory) ZnRtpSession{};
    s->ssrcPattern = ssrcPattern;
    s->ssrcMask = ssrcMask;
    static_cast<void>(std::rand());
    znMutexConstruct(&s->lock);
    if (znRtpSocketConstruct(&s->socket, &rtpHost, port) == nullptr) {
        pthread_mutex_destroy(&s->lock);
        return nullptr;
    }
    // The SSRC is drawn once the socket exists; the engine record is only prepared, as
    // registration waits for an event handler.
    znRtpSessionRegenSsrc(s);
    znSocketEngineRecordConstruct(&s->engineRecord, &s->socket, rtpReadable, s);
    return s;
}

ZnRtpSession* znRtpSessionOpen(uint16_t port, uint32_t ssrcPattern, uint32_t ssrcMask)
{
    return znRtpSessionOpenWithRtcp(port, ssrcPattern, ssrcMask, nullptr);
}

ZnRtpSession* znRtpSessionOpenWithRtcp(uint16_t port, uint32_t ssrcPattern, uint32_t ssrcMask, const char* cname)
{
    void* memory = znMalloc(sizeof(ZnRtpSession));
    if (memory == nullptr) {
        return nullptr;
    }
    ZnRtpSession* s = znRtpSessionConstruct(port, ssrcPattern, ssrcMask, memory, sizeof(ZnRtpSession));
    if (s == nullptr) {
        znFree(memory);
        return nullptr;
    }
    s->allocated = 1;
    if (cname != nullptr) {
        // RTCP takes the next port, or lets the system choose when RTP was given port 0.
        const uint16_t rtcpPort = port == 0 ? 0 : static_cast<uint16_t>(port + 1);
        s->rtcp = znRtcpSessionOpen(s->ssrc, rtcpPort, cname);
        // Closing frees the memory too, since allocated is already 1.
        if (s->rtcp == nullptr) {
            znRtpSessionClose(s);
            return nullptr;
        }
    }
    return s;
}

int znRtpSessionClose(ZnRtpSession* s)
{
    if (s == nullptr) {
        return 0;
    }
    // The engine record goes first: a handler still running could reach the
    // RTCP session. Outside the session's lock, since the engine holds its own
    // lock while it calls the session; after this no callback of it runs.
    if (s->engine != nullptr) {
        znSocketEngineUnregister(s->engine, &s->engineRecord);
        s->engine = nullptr;
    }
    ZnRtcpSession* rtcp = nullptr;
    {
        ZnMutexLock hold(&s->lock);
        rtcp = s->rtcp;
        // Cleared under the lock, so any code that takes the lock afterwards finds no RTCP
        // session; that session is closed after the lock is released.
        s->rtcp = nullptr;
    }
    znRtcpSessionClose(rtcp);
    znSocketDestruct(&s->socket);
    pthread_mutex_destroy(&s->lock);
    if (s->allocated) {
        znFree(s);
    }
    return 0;
}

void znRtpSessionSetEventHandlerEx(ZnRtpSession* s, ZnSocketEngine* engine, ZnRtpEventHandler handler,
                                   void* context)
{
    if (s == nullptr) {
        return;
    }
    ZnSocketEngine* previous = nullptr;
    {
        ZnMutexLock hold(&s->lock);
        s->handler = handler;
        s->context = context;
        // With no engine only handler and context change; a registered record stays with its
        // engine.
        if (engine == nullptr) {
            return;
        }
        previous = s->engine;
        s->engine = engine;
    }
    // A record is registered with one engine once; the engine's lock is taken
    // without the session's, in the order its callbacks take them.
    if (previous == engine) {
        return;
    }
    if (previous != nullptr) {
        znSocketEngineUnregister(previous, &s->engineRecord);
    }
    znSocketEngineRegister(engine, &s->engineRecord);
}

void znRtpSessionSetEventHandler(ZnRtpSession* s, ZnRtpEventHandler handler, void* context)
{
    znRtpSessionSetEventHandlerEx(s, rtpEngine.load(), handler, context);
}

void znRtpSessionSetRemoteAddress(ZnRtpSession* s, uint32_t address, uint16_t port)
{
    ZnMutexLock hold(&s->lock);
    s->remoteAddress = address;
    s->remotePort = port;
}

uint16_t znRtpSessionGetPort(ZnRtpSession* s)
{
    ZnMutexLock hold(&s->lock);
    return znSocketGetLocalPort(&s->socket);
}

uint32_t znRtpSessionRegenSsrc(ZnRtpSession* s)
{
    ZnMutexLock hold(&s->lock);
    ZnTime now{0, 0};
    znTimeGetCurrent(&now);
    const uint32_t generated = static_cast<uint32_t>(now.seconds) * static_cast<uint32_t>(std::rand());
    // Masked bits come from the pattern, the rest from clock seconds times rand(): mask 0xFF000000
    // with pattern 0x12000000 gives an SSRC of 0x12xxxxxx.
    s->ssrc = (generated & ~s->ssrcMask) | s->ssrcPattern;
    return s->ssrc;
}

int znRtpSessionUseSequenceNumber(ZnRtpSession* s)
{
    ZnMutexLock hold(&s->lock);
    s->callerSequence = 1;
    return 0;
}

int znRtpSessionJoinMulticastGroup(ZnRtpSession* s, uint32_t group)
{
    ZnMutexLock hold(&s->lock);
    znSocketJoinMulticastGroup(&s->socket, group, 0);
    return 0;
}

int znRtpSessionSetReceiveBufferSize(ZnRtpSession* s, int bytes)
{
    ZnMutexLock hold(&s->lock);
    znSocketSetReceiveBufferSize(&s->socket, bytes);
    return 0;
}

int znRtpSessionResume(ZnRtpSession* s)
{
    ZnMutexLock hold(&s->lock);
    // One zero byte sent to the socket's own port on loopback makes the socket readable, so a
    // waiting receive or the engine's readable callback runs.
    const uint8_t wake = 0;
    ZnSocketAddr to;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    znSocketAddrConstructIpv4(&to, &loopback, znSocketGetLocalPort(&s->socket));
    znSocketSendTo(&s->socket, &wake, sizeof wake, &to);
    return 0;
}
