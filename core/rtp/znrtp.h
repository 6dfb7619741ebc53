#ifndef ZN_CORE_RTP_ZNRTP_H
#define ZN_CORE_RTP_ZNRTP_H

#include <cstdint>

#include "core/kernel/znmutex.h"
#include "core/kernel/znsocket.h"
#include "core/kernel/znsocketengine.h"
#include "core/rtp/znrtcp.h"

// RTP (RFC 3550) on one UDP socket: the send writes the 12-byte fixed header
// in front of the caller's payload and numbers the packets; the receive reads
// the header (CSRC list, extension, padding) into a parameter record and
// drops the session's own packets when they come back. A session may carry
// an RTCP session on the next port, which it tells about every packet, and may
// be registered with a socket engine so that a handler runs when a packet is
// waiting. Every operation takes the session's lock (recursive); the attached
// RTCP session is called with it held.

struct ZnRtpSession;
typedef void (*ZnRtpEventHandler)(ZnRtpSession* session, void* context);

constexpr uint32_t ZN_RTP_HEADER_SIZE = 12;

struct ZnRtpParam {
    uint32_t timestamp;
    uint32_t marker;      // 0 or 1
    uint32_t payloadType; // 7 bits
    uint32_t ssrc;        // filled on receive
    uint32_t sequenceNumber;
    // Send: the payload's offset in the caller's buffer, at least 12; the
    // header goes into the 12 bytes in front of it. Receive: the length of
    // the received header with its CSRC list and extension.
    uint32_t headerLength;
    // Send: the payload length, written by the send. Receive: the bytes
    // received, less the padding.
    uint32_t length;
};

struct ZnRtpSession {
    ZnMutex lock;
    uint32_t allocated;
    ZnSocket socket;
    uint32_t ssrc;
    uint32_t ssrcMask;    // bits cleared in every generated SSRC
    uint32_t ssrcPattern; // bits then set
    ZnRtpEventHandler handler;
    void* context;
    uint32_t nextSequence;
    uint32_t remoteAddress; // network order
    uint16_t remotePort;
    uint32_t callerSequence;
    ZnRtcpSession* rtcp;
    ZnSocketEngine* engine;
    ZnSocketEngineRecord engineRecord;
};

// 0 once the toolkit is started (-1 when it cannot start). The module's host
// becomes the local machine; the C library generator is seeded.
int znRtpInit();
// The same with the module's host made of one IPv4 address in host order.
int znRtpInitEx(uint32_t address);
void znRtpEnd();
// Constructs the process-wide RTP socket engine and starts it; NULL when it
// cannot be made.
ZnSocketEngine* znRtpSocketEngineConstruct(ZnSocketEngine* engine, uint32_t priority);
void znRtpSocketEngineDestruct(ZnSocketEngine* engine);
uint32_t znRtpGetSessionSize();

// NULL when the memory is too small or not aligned for a session, or the
// socket cannot be made.
ZnRtpSession* znRtpSessionConstruct(uint16_t port, uint32_t ssrcPattern, uint32_t ssrcMask, void* memory,
                                    uint32_t memorySize);
ZnRtpSession* znRtpSessionOpen(uint16_t port, uint32_t ssrcPattern, uint32_t ssrcMask);
// With a CNAME, an RTCP session on port + 1 (0 stays 0) with the session's
// SSRC is attached; NULL when either cannot be opened.
ZnRtpSession* znRtpSessionOpenWithRtcp(uint16_t port, uint32_t ssrcPattern, uint32_t ssrcMask, const char* cname);
int znRtpSessionClose(ZnRtpSession* session);
void znRtpSessionSetEventHandlerEx(ZnRtpSession* session, ZnSocketEngine* engine, ZnRtpEventHandler handler,
                                   void* context);
// The same on the process-wide RTP socket engine.
void znRtpSessionSetEventHandler(ZnRtpSession* session, ZnRtpEventHandler handler, void* context);
// address in network order, port in host order.
void znRtpSessionSetRemoteAddress(ZnRtpSession* session, uint32_t address, uint16_t port);
uint16_t znRtpSessionGetPort(ZnRtpSession* session);
uint32_t znRtpSessionRegenSsrc(ZnRtpSession* session);
int znRtpSessionUseSequenceNumber(ZnRtpSession* session);
int znRtpSessionJoinMulticastGroup(ZnRtpSession* session, uint32_t group);
int znRtpSessionSetReceiveBufferSize(ZnRtpSession* session, int bytes);
// Wakes a receive waiting on the session's socket with a one-byte datagram.
int znRtpSessionResume(ZnRtpSession* session);

// length counts the buffer up to the payload's end. 1 when sent, else 0.
int znRtpSessionSend(ZnRtpSession* session, uint8_t* buffer, uint32_t length, ZnRtpParam* param);
// 0 for an accepted packet; -1 for an error, a datagram shorter than the
// header or whose CSRC list, extension or padding overruns it, and the
// session's own packet. The header words are left in host order.
int znRtpSessionReceive(ZnRtpSession* session, uint8_t* buffer, uint32_t size, ZnRtpParam* param);
// As the receive; an accepted packet is told to the attached RTCP session
// with its arrival time in timestamp units.
int znRtpSessionReceiveWithTime(ZnRtpSession* session, uint8_t* buffer, uint32_t size, uint32_t arrival,
                                ZnRtpParam* param);

#endif
