/*
 * Sends and receives RTP packets on a session's socket. The send writes the fixed header into the
 * 12 bytes just before the caller's payload, numbers the packet under the session lock, sends
 * header and payload as one datagram and then tells the attached RTCP session. The receive waits
 * for a datagram without holding the lock, rejects any shorter than the header, and then parses it
 * under the lock. Parsing drops the session's own packets and bounds the CSRC list, extension and
 * padding by the datagram length. The receive with time then reports each accepted packet to RTCP.
 */
#include <cstring>

#include "core/rtp/znrtp.h"
#include "core/rtp/znrtpbytes.h"
#include "core/rtp/znrtphost.h"
#include "core/rtp/znrtpsocket.h"

// Writing and reading the RTP header. Received words are left in host order
// in the caller's buffer; every count and length in them is checked against
// the datagram before it is used.

namespace {

// The CSRC count and the extension length are both counted in 32-bit words.
constexpr uint32_t kWord = 4;
// Goes into the top two bits of the first header word.
constexpr uint32_t kVersion = 2;

// Reads a network-order word and writes it back in host order.
uint32_t toHostOrder(uint8_t* at)
{
    const uint32_t v = znRtpLoadBe32(at);
    // Copying bytes instead of storing through a word pointer lets the word sit at any offset of
    // the buffer.
    std::memcpy(at, &v, sizeof v);
    return v;
}

// With the lock held: fills the parameters from a datagram of n bytes, 0 or -1.
int parse(ZnRtpSession* s, uint8_t* buffer, uint32_t n, const ZnSocketAddr* from, ZnRtpParam* p)
{
    const uint32_t w0 = toHostOrder(buffer);
    const uint32_t w1 = toHostOrder(buffer + 4);
    const uint32_t w2 = toHostOrder(buffer + 8);
    // A packet is dropped only when both its SSRC and its source address are the session's, so a
    // remote peer that picked the same SSRC still gets through; the first three words are already
    // in host order at this point.
    if (w2 == s->ssrc && znRtpHostHasAddress(znRtpHost(), from->address.sin_addr.s_addr)) {
        return -1;
    }
    // The CC field sits in bits 24..27, so CC 2 gives a header of 12 + 8 = 20 bytes.
    uint32_t header = ZN_RTP_HEADER_SIZE + kWord * znRtpBitsGet(w0, 24, 4);
    if (header > n) {
        return -1;
    }
    for (uint32_t at = ZN_RTP_HEADER_SIZE; at < header; at += kWord) {
        toHostOrder(buffer + at);
    }
    p->timestamp = w1;
    p->sequenceNumber = znRtpBitsGet(w0, 0, 16);
    p->ssrc = w2;
    p->marker = znRtpBitsGet(w0, 23, 1);
    p->payloadType = znRtpBitsGet(w0, 16, 7);
    if (znRtpBitsGet(w0, 28, 1)) {
        // The X bit is set, so one more word (profile data and length) must fit after the CSRC
        // list.
        if (n - header < kWord) {
            return -1;
        }
        // The low 16 bits count the extension's words, without its own first word; 3 words add 4 +
        // 12 = 16 bytes to the header.
        const uint32_t words = znRtpBitsGet(toHostOrder(buffer + header), 0, 16);
        // Comparing whole remaining words instead of adding up bytes keeps a large count from
        // overflowing past the check.
        if ((n - header - kWord) / kWord < words) {
            return -1;
        }
        for (uint32_t i = 1; i <= words; ++i) {
            toHostOrder(buffer + header + i * kWord);
        }
        header += kWord + kWord * words;
    }
    p->headerLength = header;
    // With the P bit set, the last byte gives the padding length, and that length includes the
    // byte itself. The receive set p->length to n, so n 100, header 12 and padding 8 leave 92;
    // padding reaching into the header is rejected.
    if (znRtpBitsGet(w0, 29, 1)) {
        const uint32_t padding = buffer[n - 1];
        if (padding > n - header) {
            return -1;
        }
        p->length -= padding;
    }
    return 0;
}

} // namespace

int znRtpSessionSend(ZnRtpSession* s, uint8_t* buffer, uint32_t length, ZnRtpParam* p)
{
    // Refused before the lock is taken; an empty payload (length equal to headerLength) is
    // allowed.
    if (p->headerLength < ZN_RTP_HEADER_SIZE || length < p->headerLength) {
        return 0;
    }
    // With headerLength 20 the header fills bytes 8..19 and the datagram starts at buffer + 8;
    // bytes before it are neither written nor sent.
    uint8_t* header = buffer + p->headerLength - ZN_RTP_HEADER_SIZE;
    ZnMutexLock hold(&s->lock);
    ZnSocketAddr to;
    znSocketAddrConstructIpv4(&to, &s->remoteAddress, s->remotePort);
    // In caller-numbered mode the caller's number, cut to 16 bits, is used and the count goes on
    // from it.
    if (s->callerSequence) {
        s->nextSequence = p->sequenceNumber & 0xFFFFu;
    }
    p->sequenceNumber = s->nextSequence;
    // CC, X and P stay zero, and marker and payload type lose any bits beyond their widths.
    uint32_t w0 = znRtpBitsSet(0, kVersion, 30, 2);
    w0 = znRtpBitsSet(w0, p->marker, 23, 1);
    w0 = znRtpBitsSet(w0, p->payloadType, 16, 7);
    w0 = znRtpBitsSet(w0, s->nextSequence, 0, 16);
    // Wraps from 65535 to 0.
    s->nextSequence = (s->nextSequence + 1) & 0xFFFFu;
    znRtpStoreBe32(header, w0);
    znRtpStoreBe32(header + 4, p->timestamp);
    znRtpStoreBe32(header + 8, s->ssrc);
    p->length = length - p->headerLength;
    const int sent = znSocketSendTo(&s->socket, header, p->length + ZN_RTP_HEADER_SIZE, &to);
    // RTCP is told only about sent packets, with the payload length without the header.
    if (sent && s->rtcp != nullptr) {
        znRtcpRtpPacketSent(s->rtcp, p->length, p->timestamp);
    }
    return sent;
}

int znRtpSessionReceive(ZnRtpSession* s, uint8_t* buffer, uint32_t size, ZnRtpParam* p)
{
    ZnSocketAddr from;
    const int n = znSocketRecvFrom(&s->socket, buffer, size, &from);
    // Set even when the receive fails, so a parse or a caller sees 0 and never a negative count.
    p->length = n > 0 ? static_cast<uint32_t>(n) : 0;
    // Also catches errors, since a negative n is below 12.
    if (n < static_cast<int>(ZN_RTP_HEADER_SIZE)) {
        return -1;
    }
    ZnMutexLock hold(&s->lock);
    return parse(s, buffer, static_cast<uint32_t>(n), &from, p);
}

int znRtpSessionReceiveWithTime(ZnRtpSession* s, uint8_t* buffer, uint32_t size, uint32_t arrival, ZnRtpParam* p)
{
    // The wait for a datagram holds no lock, so senders on other threads go on.
    const int result = znRtpSessionReceive(s, buffer, size, p);
    if (result == 0) {
        // The lock is taken again because the receive released it before returning.
        ZnMutexLock hold(&s->lock);
        if (s->rtcp != nullptr) {
            znRtcpRtpPacketReceived(s->rtcp, p->ssrc, arrival, p->timestamp, p->sequenceNumber);
        }
    }
    return result;
}
