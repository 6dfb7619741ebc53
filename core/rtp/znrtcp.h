#ifndef ZN_CORE_RTP_ZNRTCP_H
#define ZN_CORE_RTP_ZNRTCP_H

#include <atomic>
#include <cstdint>
#include <cstring>

#include "core/kernel/znclock.h"
#include "core/kernel/znmutex.h"
#include "core/kernel/znsocket.h"
#include "core/kernel/znsocketengine.h"
#include "core/kernel/zntimer.h"
#include "core/util/znlist.h"

// The control companion of an RTP session (RFC 3550) on its own UDP socket:
// reception statistics per remote source, sender and receiver reports, source
// descriptions and BYE packets. Reports arrive on the RTCP socket engine's
// thread; every 5 seconds the timer manager's thread sends one compound
// report. Every operation takes the session's lock; an RTP session calls in
// with its own lock held first.

enum : int {
    ZN_RTCP_ERR_COLLISION = -351,
    ZN_RTCP_ERR_NO_SOURCE = -352,
    ZN_RTCP_ERR_MALFORMED = -354,
};

constexpr uint32_t ZN_RTCP_REPORT_INTERVAL_MS = 5000;
constexpr uint32_t ZN_RTCP_DATAGRAM_SIZE = 1470;
constexpr uint32_t ZN_RTCP_CNAME_MAX = 255;
// Type, length, the longest text and its zero bytes up to a multiple of 4.
constexpr uint32_t ZN_RTCP_CNAME_ITEM_MAX = (2 + ZN_RTCP_CNAME_MAX + 4) / 4 * 4;

enum : uint32_t {
    ZN_RTCP_TYPE_SR = 200,
    ZN_RTCP_TYPE_RR = 201,
    ZN_RTCP_TYPE_SDES = 202,
    ZN_RTCP_TYPE_BYE = 203,
    ZN_RTCP_SDES_CNAME = 1,
};

enum : uint32_t {
    ZN_RTCP_COLLISION_NONE = 0,
    ZN_RTCP_COLLISION_NOTED = 1,
    ZN_RTCP_COLLISION_BYE_SENT = 2,
};

struct ZnRtcpSenderInfo {
    uint32_t ntpSeconds;
    uint32_t ntpFraction;
    uint32_t rtpTimestamp;
    uint32_t packetCount;
    uint32_t octetCount;
};

// One report block in host order: fraction lost in the top 8 bits of lost,
// cumulative lost in its low 24.
struct ZnRtcpReportBlock {
    uint32_t ssrc;
    uint32_t lost;
    uint32_t extendedHighest;
    uint32_t jitter;
    uint32_t lsr;
    uint32_t dlsr;
};

// Sequence validation state of one source, jitter scaled by 16.
struct ZnRtcpSequenceState {
    uint32_t highest;
    uint32_t cycles;
    uint32_t base;
    uint32_t bad;
    uint32_t probation;
    uint32_t received;
    uint32_t expectedPrior;
    uint32_t receivedPrior;
    uint32_t transit;
    uint32_t jitter;
};

struct ZnRtcpMember {
    uint32_t left;
    uint32_t received;
    ZnRtcpSequenceState sequence;
    uint32_t ssrc;
    // Middle 32 bits of the NTP time at which the member's last SR came.
    uint32_t lastSrArrival;
    ZnRtcpSenderInfo senderInfo;
    ZnRtcpReportBlock sentBlock;
    ZnRtcpReportBlock receivedBlock;
    uint8_t cnameType;
    uint8_t cnameLength;
    char cname[ZN_RTCP_CNAME_MAX + 1];
};

// Members are copied whole; two members are equal only when they are the same
// element.
struct ZnRtcpMemberOps {
    static constexpr bool plain = true;
    static bool copyConstruct(ZnRtcpMember* slot, const ZnRtcpMember* source, ZnAlloc*)
    {
        std::memcpy(slot, source, sizeof(ZnRtcpMember));
        return true;
    }
    static void destruct(ZnRtcpMember*) {}
    static int equal(const ZnRtcpMember* a, const ZnRtcpMember* b) { return a == b ? 1 : 0; }
};

ZN_LIST_DECLARE(ZnRtcpMember, ZnRtcpMember, ZnRtcpMemberOps)
ZN_LIST_DECLARE_ELEMENT_FORMS(ZnRtcpMember, ZnRtcpMember)
ZN_LIST_DECLARE_EQUAL(ZnRtcpMember)

struct ZnRtcpSession {
    ZnMutex lock;
    uint32_t allocated;
    ZnSocket socket;
    _ZnListZnRtcpMember members;
    uint32_t sent;
    uint32_t collision;
    uint32_t ssrc;
    ZnRtcpSenderInfo senderInfo;
    uint8_t cnameItem[ZN_RTCP_CNAME_ITEM_MAX];
    uint32_t remoteAddress; // network order
    uint16_t remotePort;
    ZnTimer reportTimer;
    ZnSocketEngineRecord engineRecord;
    uint32_t roundTripSum; // ms
    uint32_t roundTripCount;
    // Close waits for a report callback that is already on its way: the
    // timer is armed with its callback not yet started.
    uint32_t closing;
    std::atomic<uint32_t> reportPending;
};

// What a session knows of one source; the report forms hold fraction lost
// and cumulative lost apart.
struct ZnRtcpReportInfo {
    uint32_t valid;
    uint32_t fractionLost;
    uint32_t cumulativeLost;
    uint32_t extendedHighest;
    uint32_t jitter;
    uint32_t lsr;
    uint32_t dlsr;
};

struct ZnRtcpSourceInfo {
    uint32_t self;
    uint32_t valid;
    ZnRtcpSenderInfo senderInfo;
    ZnRtcpReportInfo fromSource; // the source's report about the session
    ZnRtcpReportInfo toSource;   // the session's report about the source
    char cname[ZN_RTCP_CNAME_MAX + 1]; // always terminated
};

typedef int (*ZnRtcpMemberFn)(ZnRtcpSession* session, uint32_t ssrc);

// 0 once the toolkit is started and the RTCP socket engine runs, else -1.
int znRtcpInit();
// The same with the module's host made of one IPv4 address in host order.
int znRtcpInitEx(uint32_t address);
int znRtcpEnd();
uint32_t znRtcpGetSessionSize();

// NULL for a missing or too long CNAME, memory that is too small or not
// aligned for a session, or a socket that cannot be made.
ZnRtcpSession* znRtcpSessionConstruct(uint32_t ssrc, uint16_t port, const char* cname, void* memory,
                                      uint32_t memorySize);
ZnRtcpSession* znRtcpSessionOpen(uint32_t ssrc, uint16_t port, const char* cname);
// Not from the timer manager's thread, nor under a lock another timer's
// callback takes: close waits for a report in flight, which may come behind
// that callback, so the session is not freed under it.
int znRtcpSessionClose(ZnRtcpSession* session);
// address in network order, port in host order.
void znRtcpSessionSetRemoteAddress(ZnRtcpSession* session, uint32_t address, uint16_t port);
int znRtcpSessionReset(ZnRtcpSession* session);
int znRtcpSessionSetSsrc(ZnRtcpSession* session, uint32_t ssrc);
uint16_t znRtcpSessionGetPort(ZnRtcpSession* session);
int znRtcpSessionJoinMulticastGroup(ZnRtcpSession* session, uint32_t group);
int znRtcpRtpPacketSent(ZnRtcpSession* session, uint32_t payloadLength, uint32_t timestamp);
int znRtcpRtpPacketReceived(ZnRtcpSession* session, uint32_t ssrc, uint32_t arrival, uint32_t timestamp,
                            uint32_t sequence);
int znRtcpSessionForEachMember(ZnRtcpSession* session, ZnRtcpMemberFn fn);
int znRtcpSessionGetSourceInfo(ZnRtcpSession* session, uint32_t ssrc, ZnRtcpSourceInfo* info);
uint32_t znRtcpSessionGetAverageDelay(ZnRtcpSession* session);

// NTP time of now: the wall clock read once, advanced by the monotonic clock.
ZnNtpTime* znRtcpGetNtpTime(ZnNtpTime* out);
// The middle 32 bits of an NTP time, the form of LSR and DLSR.
uint32_t znRtcpNtpMiddle(const ZnNtpTime* t);

// Handles one received compound packet that arrived at now: 0, or -354 when
// a length points beyond the datagram (the packets before it are handled).
int znRtcpSessionProcess(ZnRtcpSession* session, const uint8_t* data, uint32_t length, const ZnNtpTime* now);
// Builds the compound report the timer sends at now; its length in bytes.
uint32_t znRtcpSessionBuildReport(ZnRtcpSession* session, uint8_t* buffer, uint32_t size, const ZnNtpTime* now);

#endif
