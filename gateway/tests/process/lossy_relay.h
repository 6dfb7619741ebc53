#ifndef ZN_GATEWAY_TESTS_PROCESS_LOSSY_RELAY_H
#define ZN_GATEWAY_TESTS_PROCESS_LOSSY_RELAY_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A controller's address on loopback that passes datagrams between a gateway
// and the real controller behind it, and loses or repeats the ones a test
// chooses: the gateway talks to ip:2944 as to its controller, the controller
// sees the relay's other socket as the gateway. The rule decides every
// datagram, so a run loses the same ones each time.
class LossyRelay {
public:
    enum class Fate { pass, drop, twice };
    // toController: the datagram comes from the gateway. Runs on the relay's
    // thread, one datagram at a time.
    using Rule = std::function<Fate(bool toController, const std::string& text)>;

    struct Record {
        bool toController;
        Fate fate;
        std::string text;
    };

    LossyRelay(const std::string& ip, const std::string& controllerIp, Rule rule) : rule_(std::move(rule))
    {
        gatewaySide_ = bound(ip, 2944);
        controllerSide_ = bound(ip, 0);
        controller_ = address(controllerIp, 2944);
        if (gatewaySide_ >= 0 && controllerSide_ >= 0) {
            thread_ = std::thread([this] { run(); });
        }
    }
    ~LossyRelay()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        close(gatewaySide_);
        close(controllerSide_);
    }
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    bool ready() const { return thread_.joinable(); }

    // Every datagram so far with what became of it.
    std::vector<Record> records()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return records_;
    }

private:
    static int bound(const std::string& ip, uint16_t port)
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = address(ip, port);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    static sockaddr_in address(const std::string& ip, uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        return a;
    }

    void run()
    {
        sockaddr_in gateway{};
        bool gatewayKnown = false;
        while (!stop_) {
            pollfd fds[2] = {{gatewaySide_, POLLIN, 0}, {controllerSide_, POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0) {
                continue;
            }
            for (int side = 0; side < 2; ++side) {
                if ((fds[side].revents & POLLIN) == 0) {
                    continue;
                }
                char buffer[65536];
                sockaddr_in from{};
                socklen_t n = sizeof from;
                const ssize_t got =
                    recvfrom(fds[side].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &n);
                if (got <= 0) {
                    continue;
                }
                const bool toController = side == 0;
                if (toController) {
                    gateway = from;
                    gatewayKnown = true;
                } else if (!gatewayKnown) {
                    continue;
                }
                const std::string text(buffer, static_cast<size_t>(got));
                const Fate fate = rule_(toController, text);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    records_.push_back({toController, fate, text});
                }
                const int out = toController ? controllerSide_ : gatewaySide_;
                const sockaddr_in& to = toController ? controller_ : gateway;
                for (int copies = fate == Fate::drop ? 0 : fate == Fate::twice ? 2 : 1; copies > 0; --copies) {
                    sendto(out, buffer, static_cast<size_t>(got), 0, reinterpret_cast<const sockaddr*>(&to),
                           sizeof to);
                }
            }
        }
    }

    Rule rule_;
    int gatewaySide_ = -1;
    int controllerSide_ = -1;
    sockaddr_in controller_{};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Record> records_;
    std::thread thread_;
};

#endif
