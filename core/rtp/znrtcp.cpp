/*
 * Runs RTCP sessions over UDP sockets. A reference-counted module start sets up a shared list of
 * host addresses and a socket engine that calls a registered session when its socket is readable.
 * Each session's report timer sends a report to the remote peer at a fixed interval. Session entry
 * points and both callbacks take the session's lock, so incoming packets, outgoing reports and
 * caller queries do not interleave. Closing unregisters the session, stops the timer and waits for
 * any report callback already on its way before tearing the session down.
 */
#include "core/rtp/znrtcp.h"

#include <new>

#include "core/kernel/znhost.h"
#include "core/kernel/zntimermgr.h"
#include "core/rtp/znrtcpstats.h"
#include "core/rtp/znrtpbytes.h"
#include "core/rtp/znrtpsocket.h"
#include "core/zncore.h"
#include "core/znassert.h"

namespace {

// Written by the module operations at start-up and shut-down only.
ZnHost rtcpHost;
ZnSocketEngine rtcpEngine;
// The number of successful starts: only the first builds the host list and the engine, and only
// the last znRtcpEnd destroys the engine.
uint32_t initCount = 0;
// Sessions read this to decide whether to register and unregister with the engine.
std::atomic<bool> engineUp{false};

// The packet is one header word followed by one SSRC word.
constexpr uint32_t kEmptyReportBytes = 8;

int initModule(const uint32_t* address)
{
    // Each start takes a core reference, even the ones after the first; znRtcpEnd gives one back
    // each time.
    if (!znCoreInit()) {
        return -1;
    }
    if (initCount++ > 0) {
        return 0;
    }
    const ZnHost* built =
        address != nullptr ? znHostConstructIpv4(&rtcpHost, address) : znHostConstructLocal(&rtcpHost);
    // A failed host construction leaves an empty address list instead of failing the start;
    // sendEmptyReport then sends nothing.
    if (built == nullptr) {
        rtcpHost.count = 0;
        rtcpHost.entry = nullptr;
    }
    if (znSocketEngineConstruct(&rtcpEngine, 0, &znDefaultAlloc) == nullptr) {
        // The count is reset so a later start tries again from scratch.
        initCount = 0;
        znCoreEnd();
        return -1;
    }
    znSocketEngineStart(&rtcpEngine);
    engineUp.store(true);
    return 0;
}

// With the lock held: (re)arms the report timer and keeps track of whether
// its callback is on its way.
void armReport(ZnRtcpSession* s)
{
    // A changed sequence id after the reset means the timer was armed anew, so a callback is now
    // on its way. An unchanged id with a timer that was alive means it was taken out without being
    // armed again, so no callback will come. Otherwise the flag keeps its value.
    const uint32_t before = s->reportTimer.sequenceId.load();
    const int wasAlive = znTimerReset(&s->reportTimer, ZN_RTCP_REPORT_INTERVAL_MS);
    if (s->reportTimer.sequenceId.load() != before) {
        s->reportPending.store(1);
    } else if (wasAlive) {
        s->reportPending.store(0);
    }
}

void reportTimerFired(ZnTimer*, void* data)
{
    auto* s = static_cast<ZnRtcpSession*>(data);
    ZnMutexLock hold(&s->lock);
    // The flag is cleared under the lock, and a closing session wakes the waiter in
    // znRtcpSessionClose without re-arming the timer.
    s->reportPending.store(0);
    if (s->closing) {
        s->reportPending.notify_all();
        return;
    }
    // The timer is re-armed before the peer check, so reports keep being scheduled while there is
    // no peer.
    armReport(s);
    // Without a peer there is nobody to report to.
    if (s->remoteAddress == 0 || s->remotePort == 0) {
        return;
    }
    uint8_t buffer[ZN_RTCP_DATAGRAM_SIZE];
    ZnNtpTime now;
    const uint32_t length = znRtcpSessionBuildReport(s, buffer, sizeof buffer, znRtcpGetNtpTime(&now));
    ZnSocketAddr to;
    znSocketAddrConstructIpv4(&to, &s->remoteAddress, s->remotePort);
    znSocketSendTo(&s->socket, buffer, length, &to);
}

void rtcpReadable(ZnSocketEngine*, ZnSocketEngineRecord*, void* data)
{
    auto* s = static_cast<ZnRtcpSession*>(data);
    ZnMutexLock hold(&s->lock);
    uint8_t buffer[ZN_RTCP_DATAGRAM_SIZE];
    ZnSocketAddr from;
    const int n = znSocketRecvFrom(&s->socket, buffer, sizeof buffer, &from);
    // Receive errors and empty datagrams are ignored.
    if (n <= 0) {
        return;
    }
    // The session's own announcements come back from its own port.
    if (znSocketAddrGetInetPort(&from) == znSocketGetLocalPort(&s->socket) &&
        znRtpHostHasAddress(&rtcpHost, from.address.sin_addr.s_addr)) {
        return;
    }
    ZnNtpTime now;
    // The datagram is processed with its arrival time in NTP form.
    znRtcpSessionProcess(s, buffer, static_cast<uint32_t>(n), znRtcpGetNtpTime(&now));
}

void sendEmptyReport(ZnRtcpSession* s, uint32_t ssrc)
{
    // The packet goes to the local host on the session's own port, the kind of packet that
    // rtcpReadable drops as the session's own.
    if (rtcpHost.count == 0) {
        return;
    }
    uint8_t packet[kEmptyReportBytes];
    // This sets version 2 in bits 30 and 31, the type in bits 16 to 23, and the length in 32-bit
    // words minus one in bits 0 to 15; 8 bytes give 1.
    uint32_t header = znRtpBitsSet(0, 2, 30, 2);
    header = znRtpBitsSet(header, ZN_RTCP_TYPE_RR, 16, 8);
    header = znRtpBitsSet(header, kEmptyReportBytes / 4 - 1, 0, 16);
    znRtpStoreBe32(packet, header);
    znRtpStoreBe32(packet + 4, ssrc);
    znSocketSendToInet(&s->socket, packet, sizeof packet, &rtcpHost, 0, znSocketGetLocalPort(&s->socket));
}

ZnRtcpReportInfo reportInfo(const ZnRtcpReportBlock& b)
{
    // The lost word splits into its top 8 bits and its low 24 bits.
    return ZnRtcpReportInfo{1, b.lost >> 24, b.lost & 0xFFFFFFu, b.extendedHighest, b.jitter, b.lsr, b.dlsr};
}

void copyText(char* to, const char* from, uint32_t length)
{
    // The destination must hold length + 1 bytes for the terminator.
    std::memcpy(to, from, length);
    to[length] = '\0';
}

} // namespace

int znRtcpInit()
{
    return initModule(nullptr);
}

int znRtcpInitEx(uint32_t address)
{
    return initModule(&address);
}

int znRtcpEnd()
{
    // An end with no matching start does nothing.
    if (initCount == 0) {
        return 0;
    }
    if (--initCount == 0) {
        // engineUp is cleared before the engine is destroyed, so a session constructed afterwards
        // does not register with it.
        engineUp.store(false);
        znSocketEngineDestruct(&rtcpEngine);
    }
    znCoreEnd();
    return 0;
}

uint32_t znRtcpGetSessionSize()
{
    return sizeof(ZnRtcpSession);
}

ZnRtcpSession* znRtcpSessionConstruct(uint32_t ssrc, uint16_t port, const char* cname, void* memory,
                                      uint32_t memorySize)
{
    // The caller's memory must be large enough for the session and aligned for it.
    if (cname == nullptr || memory == nullptr || memorySize < sizeof(ZnRtcpSession) ||
        reinterpret_cast<uintptr_t>(memory) % alignof(ZnRtcpSession) != 0) {
        return nullptr;
    }
    // Reading at most one byte past the limit is enough to tell that a name is too long, without
    // scanning all of it.
    const size_t textLength = strnlen(cname, ZN_RTCP_CNAME_MAX + 1);
    if (textLength > ZN_RTCP_CNAME_MAX) {
        return nullptr;
    }
    // Value-initialising zeroes every field, including the padding of cnameItem.
    auto* s = new (memory) ZnRtcpSession{};
    s->ssrc = ssrc;
    if (znRtpSocketConstruct(&s->socket, &rtcpHost, port) == nullptr) {
        // On a socket failure, the memory stays the caller's; znRtcpSessionOpen frees it.
        return nullptr;
    }
    _ZnListZnRtcpMemberConstruct(&s->members, &znDefaultAlloc);
    znTimerConstruct(&s->reportTimer, ZN_RTCP_REPORT_INTERVAL_MS, reportTimerFired, s);
    znMutexConstruct(&s->lock);
    // The item is zeroed already: its padding is there.
    s->cnameItem[0] = ZN_RTCP_SDES_CNAME;
    s->cnameItem[1] = static_cast<uint8_t>(textLength);
    std::memcpy(s->cnameItem + 2, cname, textLength);
    znSocketEngineRecordConstruct(&s->engineRecord, &s->socket, rtcpReadable, s);
    // A session built while the engine is down is never registered, so it gets no readable
    // callbacks.
    if (engineUp.load()) {
        znSocketEngineRegister(&rtcpEngine, &s->engineRecord);
    }
    return s;
}

ZnRtcpSession* znRtcpSessionOpen(uint32_t ssrc, uint16_t port, const char* cname)
{
    void* memory = znMalloc(sizeof(ZnRtcpSession));
    if (memory == nullptr) {
        return nullptr;
    }
    ZnRtcpSession* s = znRtcpSessionConstruct(ssrc, port, cname, memory, sizeof(ZnRtcpSession));
    if (s == nullptr) {
        znFree(memory);
        return nullptr;
    }
    // Marked so that znRtcpSessionClose frees the memory; caller-supplied memory is left alone.
    s->allocated = 1;
    return s;
}

int znRtcpSessionClose(ZnRtcpSession* s)
{
    if (s == nullptr) {
        return 0;
    }
    // Outside the session's lock: the engine holds its own lock while it calls
    // the session, and after this no callback of it runs.
    if (engineUp.load()) {
        znSocketEngineUnregister(&rtcpEngine, &s->engineRecord);
    }
    {
        ZnMutexLock hold(&s->lock);
        s->closing = 1;
        // A timer taken out before it fired will not call back, so there is nothing to wait for.
        if (znTimerStop(&s->reportTimer)) {
            s->reportPending.store(0);
        }
    }
    // Otherwise, wait until the callback clears the flag and notifies. The assert catches a wait
    // made on the timer thread itself, which would wait on its own callback.
    if (s->reportPending.load() != 0) {
        ZnTimerMgr* mgr = znTimerMgrDefault();
        ZN_ASSERT(mgr == nullptr || znThreadCurrent() != &mgr->thread);
        s->reportPending.wait(1);
    }
    {
        // A callback that cleared the flag may still hold the lock; let it leave.
        ZnMutexLock hold(&s->lock);
    }
    // Teardown runs only after no engine or timer callback can touch the session.
    znSocketDestruct(&s->socket);
    pthread_mutex_destroy(&s->lock);
    _ZnListZnRtcpMemberClear(&s->members);
    if (s->allocated) {
        znFree(s);
    }
    return 0;
}

void znRtcpSessionSetRemoteAddress(ZnRtcpSession* s, uint32_t address, uint16_t port)
{
    ZnMutexLock hold(&s->lock);
    s->remoteAddress = address;
    s->remotePort = port;
    // A full peer address re-arms the report timer; a zero address or port instead goes through
    // the full reset, which also clears members and sender state.
    if (address != 0 && port != 0) {
        armReport(s);
    } else {
        znRtcpSessionReset(s);
    }
}

int znRtcpSessionReset(ZnRtcpSession* s)
{
    ZnMutexLock hold(&s->lock);
    s->remoteAddress = 0;
    s->remotePort = 0;
    _ZnListZnRtcpMemberClear(&s->members);
    s->collision = ZN_RTCP_COLLISION_NONE;
    s->sent = 0;
    s->senderInfo = ZnRtcpSenderInfo{};
    // Re-arming restarts the report interval from the reset.
    armReport(s);
    return 0;
}

int znRtcpSessionSetSsrc(ZnRtcpSession* s, uint32_t ssrc)
{
    ZnMutexLock hold(&s->lock);
    s->ssrc = ssrc;
    // A new SSRC clears the collision, so sends stop returning the collision error.
    s->collision = ZN_RTCP_COLLISION_NONE;
    return 0;
}

uint16_t znRtcpSessionGetPort(ZnRtcpSession* s)
{
    ZnMutexLock hold(&s->lock);
    return znSocketGetLocalPort(&s->socket);
}

int znRtcpSessionJoinMulticastGroup(ZnRtcpSession* s, uint32_t group)
{
    ZnMutexLock hold(&s->lock);
    znSocketJoinMulticastGroup(&s->socket, group, 0);
    return 0;
}

int znRtcpRtpPacketSent(ZnRtcpSession* s, uint32_t payloadLength, uint32_t timestamp)
{
    ZnMutexLock hold(&s->lock);
    ZnNtpTime now;
    znRtcpGetNtpTime(&now);
    s->sent = 1;
    s->senderInfo.ntpSeconds = now.seconds;
    s->senderInfo.ntpFraction = now.fraction;
    s->senderInfo.rtpTimestamp = timestamp;
    ++s->senderInfo.packetCount;
    s->senderInfo.octetCount += payloadLength;
    // The packet is counted even when a collision is reported.
    return s->collision != ZN_RTCP_COLLISION_NONE ? ZN_RTCP_ERR_COLLISION : 0;
}

int znRtcpRtpPacketReceived(ZnRtcpSession* s, uint32_t ssrc, uint32_t arrival, uint32_t timestamp,
                            uint32_t sequence)
{
    ZnMutexLock hold(&s->lock);
    // A remote packet carrying this session's own SSRC marks a collision.
    if (ssrc == s->ssrc) {
        s->collision = ZN_RTCP_COLLISION_NOTED;
        return ZN_RTCP_ERR_COLLISION;
    }
    ZnRtcpMember* m = znRtcpMemberFind(&s->members, ssrc);
    if (m == nullptr) {
        // An unknown source is not added here; an empty report carrying its SSRC is sent to the
        // local host.
        sendEmptyReport(s, ssrc);
        return 0;
    }
    // Members that have left keep their last statistics.
    if (m->left == 0) {
        m->received = 1;
        znRtcpMemberUpdate(m, sequence, timestamp, arrival);
    }
    return 0;
}

int znRtcpSessionForEachMember(ZnRtcpSession* s, ZnRtcpMemberFn fn)
{
    ZnMutexLock hold(&s->lock);
    for (_ZnListZnRtcpMemberNode* n = s->members.first; n != &s->members.end; n = n->next) {
        // Members that have left are skipped. A nonzero callback answer stops the walk with 0; a
        // full walk returns 1.
        if (n->element.left == 0 && fn(s, n->element.ssrc) != 0) {
            return 0;
        }
    }
    return 1;
}

int znRtcpSessionGetSourceInfo(ZnRtcpSession* s, uint32_t ssrc, ZnRtcpSourceInfo* info)
{
    ZnMutexLock hold(&s->lock);
    *info = ZnRtcpSourceInfo{};
    if (ssrc == s->ssrc) {
        info->self = 1;
        // Own sender information counts as valid only once a packet has been sent.
        info->valid = s->sent;
        info->senderInfo = s->senderInfo;
        copyText(info->cname, reinterpret_cast<const char*>(s->cnameItem + 2), s->cnameItem[1]);
        return 0;
    }
    const ZnRtcpMember* m = znRtcpMemberFind(&s->members, ssrc);
    if (m == nullptr) {
        return ZN_RTCP_ERR_NO_SOURCE;
    }
    info->valid = m->left == 0 ? 1 : 0;
    info->senderInfo = m->senderInfo;
    info->fromSource = reportInfo(m->receivedBlock);
    info->toSource = reportInfo(m->sentBlock);
    copyText(info->cname, m->cname, m->cnameLength);
    return 0;
}

uint32_t znRtcpSessionGetAverageDelay(ZnRtcpSession* s)
{
    ZnMutexLock hold(&s->lock);
    // The mean round trip is halved: a sum of 300 over 3 round trips gives 100, reported as 50.
    return s->roundTripCount == 0 ? 0 : s->roundTripSum / s->roundTripCount / 2;
}
