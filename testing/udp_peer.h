#ifndef ZN_TESTING_UDP_PEER_H
#define ZN_TESTING_UDP_PEER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "testing/deadline.h"
#include "testing/wait_bounds.h"

namespace zntest {

// A controller (or any other peer) made of a plain UDP socket on a loopback
// address: it sends H.248 text and reads what the gateway sends it. Port 2944
// by default, where the stack always reaches a controller; 0 takes a free
// port. No SO_REUSEADDR: with it, the kernel may give a free port that another
// such socket (of a test running alongside) already holds, and the datagrams
// meant for one go to the other.
class UdpPeer {
public:
    explicit UdpPeer(const std::string& ip, uint16_t port = 2944) : ip_(ip)
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~UdpPeer() { close(fd_); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool bound() const { return bound_; }
    const std::string& ip() const { return ip_; }
    uint16_t port() const { return port_; }
    std::string mid() const { return "[" + ip_ + "]:" + std::to_string(port_); }
    std::string header() const { return "MEGACO/1 " + mid() + "\n"; }

    void sendTo(const std::string& gatewayIp, const std::string& text, uint16_t port = 2944)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, gatewayIp.c_str(), &a.sin_addr);
        ASSERT_EQ(sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
                  static_cast<ssize_t>(text.size()));
    }

    // The next datagram, or "" when none comes within the bound; with from,
    // also the address it came from ("IP:PORT").
    std::string receive(int boundMs = kAnswerMs, std::string* from = nullptr)
    {
        Deadline deadline(boundMs);
        std::string text;
        readNext(deadline, &text, from);
        return text;
    }

    // The next datagram matching the pattern, skipping others; "" at the
    // bound.
    std::string receiveMatching(const std::string& pattern, int boundMs = kAnswerMs)
    {
        Deadline deadline(boundMs);
        return receiveMatching(pattern, deadline);
    }

    // The same, against a deadline the caller shares among several waits.
    std::string receiveMatching(const std::string& pattern, Deadline& deadline)
    {
        const std::regex wanted(pattern);
        return receiveUntil(deadline, [&](const std::string& text) { return std::regex_search(text, wanted); });
    }

    // The next datagram holding part, skipping others; "" at the bound.
    std::string receiveWith(const std::string& part, int boundMs = kAnswerMs)
    {
        Deadline deadline(boundMs);
        return receiveUntil(deadline, [&](const std::string& text) { return text.find(part) != std::string::npos; });
    }

private:
    // Datagrams still queued once the bound is spent are not read on: a
    // stream of unwanted ones would hold the wait open.
    template <typename Wanted>
    std::string receiveUntil(Deadline& deadline, Wanted wanted)
    {
        std::string text;
        while (readNext(deadline, &text, nullptr)) {
            if (wanted(text)) {
                return text;
            }
            if (deadline.spent()) {
                break;
            }
        }
        return "";
    }

    // Reads the next datagram into text; false when none came in time (one
    // last look when the bound is spent).
    bool readNext(Deadline& deadline, std::string* text, std::string* from)
    {
        pollfd p{fd_, POLLIN, 0};
        for (int wait = deadline.nextWaitMs(); poll(&p, 1, wait) != 1; wait = deadline.nextWaitMs()) {
            if (wait <= 0) {
                return false;
            }
        }
        char buffer[70000];
        sockaddr_in sender{};
        socklen_t size = sizeof sender;
        const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &size);
        if (from != nullptr) {
            char ip[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &sender.sin_addr, ip, sizeof ip);
            *from = std::string(ip) + ":" + std::to_string(ntohs(sender.sin_port));
        }
        *text = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
        return true;
    }

    std::string ip_;
    int fd_;
    bool bound_;
    uint16_t port_ = 0;
};

} // namespace zntest

#endif
