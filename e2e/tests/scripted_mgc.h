#ifndef ZN_E2E_TESTS_SCRIPTED_MGC_H
#define ZN_E2E_TESTS_SCRIPTED_MGC_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/deadline.h"
#include "testing/udp_peer.h"
#include "testing/wait_bounds.h"

// A controller on UDP whose answer to each request of the gateway a test
// script decides: accept it, refuse it with Error 504, or hold it unanswered
// (to answer it later, or never). A request sent again is answered again as
// it was, or left held. It also sends the test's own requests to the gateway
// and keeps every request it was sent.
class ScriptedMgc {
public:
    enum class Answer { Accept, Refuse504, Hold };

    struct Request {
        uint32_t id = 0;
        std::string command;  // "ServiceChange", "Notify", ...
        std::string term;     // as the gateway wrote it, lower case
        std::string text;
    };

    // The script: called on the controller's thread for each new request.
    using Script = std::function<Answer(ScriptedMgc&, const Request&)>;

    ScriptedMgc(const std::string& ip, std::string gatewayIp, Script script)
        : peer_(ip), gatewayIp_(std::move(gatewayIp)), script_(std::move(script))
    {
        thread_ = std::thread([this] { run(); });
    }

    ~ScriptedMgc()
    {
        stop_ = true;
        thread_.join();
    }

    ScriptedMgc(const ScriptedMgc&) = delete;
    ScriptedMgc& operator=(const ScriptedMgc&) = delete;

    bool bound() const { return peer_.bound(); }
    const std::string& ip() const { return peer_.ip(); }
    std::string mid() const { return peer_.mid(); }

    // Answers a held request now (from the script or the test).
    void answer(const Request& request, Answer answer)
    {
        std::string body;
        const std::string command = request.command + " = " + request.term;
        switch (answer) {
        case Answer::Hold: {
            std::lock_guard<std::mutex> lock(mutex_);
            holding_.insert(request.id);
            return;
        }
        case Answer::Accept:
            body = command;
            break;
        case Answer::Refuse504:
            body = command + " { Error = 504 { \"Service Restart\" } }";
            break;
        }
        const std::string reply =
            "Reply = " + std::to_string(request.id) + " { Context = - { " + body + " } }";
        {
            std::lock_guard<std::mutex> lock(mutex_);
            replies_[request.id] = reply;
            holding_.erase(request.id);
        }
        sendToGateway(reply);
    }

    // The requests held so far and not answered since.
    std::vector<Request> held()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Request> out;
        for (const Request& request : requests_) {
            if (holding_.count(request.id) != 0) {
                out.push_back(request);
            }
        }
        return out;
    }

    // How many requests came with this command on this termination.
    size_t count(const std::string& command, const std::string& term)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const Request& request : requests_) {
            n += request.command == command && request.term == term ? 1 : 0;
        }
        return n;
    }

    // Waits until as many came (or the bound).
    bool waitCount(const std::string& command, const std::string& term, size_t wanted, int boundMs = zntest::kAnswerMs)
    {
        zntest::Deadline deadline(boundMs);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            size_t n = 0;
            for (const Request& request : requests_) {
                n += request.command == command && request.term == term ? 1 : 0;
            }
            if (n >= wanted) {
                return true;
            }
            const int wait = deadline.nextWaitMs();
            if (wait <= 0) {
                return false;
            }
            changed_.wait_for(lock, std::chrono::milliseconds(wait));
        }
    }

    // The first request that holds every part, once it came; empty text at
    // the bound.
    Request waitFor(const std::vector<std::string>& parts, int boundMs = zntest::kAnswerMs)
    {
        zntest::Deadline deadline(boundMs);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            for (const Request& request : requests_) {
                bool all = true;
                for (const std::string& part : parts) {
                    all = all && request.text.find(part) != std::string::npos;
                }
                if (all) {
                    return request;
                }
            }
            const int wait = deadline.nextWaitMs();
            if (wait <= 0) {
                return {};
            }
            changed_.wait_for(lock, std::chrono::milliseconds(wait));
        }
    }

    // One transaction request of ours to the gateway; the gateway's reply,
    // "" when none came.
    std::string send(const std::string& actions, int boundMs = zntest::kAnswerMs)
    {
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            id = ++ownId_;
        }
        sendToGateway("Transaction = " + std::to_string(id) + " { " + actions + " }");
        zntest::Deadline deadline(boundMs);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (auto found = gatewayReplies_.find(id); found != gatewayReplies_.end()) {
                return found->second;
            }
            const int wait = deadline.nextWaitMs();
            if (wait <= 0) {
                return "";
            }
            changed_.wait_for(lock, std::chrono::milliseconds(wait));
        }
    }

    // Every datagram so far, each after "<<" (from the gateway) or ">>".
    std::string transcript()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return transcript_;
    }

private:
    void run()
    {
        while (!stop_) {
            const std::string text = peer_.receive(100);
            if (!text.empty()) {
                note("<< ", text);
                take(text);
            }
        }
    }

    void note(const char* direction, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        transcript_ += direction + text + "\n";
    }

    void sendToGateway(const std::string& text)
    {
        note(">> ", text);
        peer_.sendTo(gatewayIp_, peer_.header() + text);
    }

    // Each transaction of a message: a request is scripted, a reply to one
    // of ours kept.
    void take(const std::string& text)
    {
        static const std::regex start(R"((?:^|[^A-Za-z])((?:T|Transaction|P|Reply)\s*=\s*(\d+)))");
        std::vector<std::pair<size_t, std::smatch>> starts;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), start); it != std::sregex_iterator(); ++it) {
            starts.emplace_back(static_cast<size_t>(it->position(1)), *it);
        }
        for (size_t i = 0; i < starts.size(); ++i) {
            const size_t end = i + 1 < starts.size() ? starts[i + 1].first : text.size();
            const std::string one = text.substr(starts[i].first, end - starts[i].first);
            const uint32_t id = static_cast<uint32_t>(std::stoul(starts[i].second[2]));
            if (one[0] == 'P' || one[0] == 'R') {
                std::lock_guard<std::mutex> lock(mutex_);
                gatewayReplies_[id] = one;
                changed_.notify_all();
                continue;
            }
            takeRequest(id, one);
        }
    }

    void takeRequest(uint32_t id, const std::string& text)
    {
        static const std::regex command(R"((SC|ServiceChange|N|Notify)\s*=\s*([A-Za-z0-9/]+))");
        Request request;
        std::string again;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (seen_.count(id) != 0) {
                // Sent again: answered again as it was, or still held.
                if (auto found = replies_.find(id); found != replies_.end()) {
                    again = found->second;
                }
            } else {
                seen_.insert(id);
                std::smatch m;
                request.id = id;
                request.text = text;
                if (std::regex_search(text, m, command)) {
                    const std::string kind = m[1];
                    request.command = kind == "SC" || kind == "ServiceChange" ? "ServiceChange" : "Notify";
                    request.term = m[2];
                    for (char& c : request.term) {
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    }
                }
                requests_.push_back(request);
                changed_.notify_all();
            }
        }
        if (request.id == 0) {
            if (!again.empty()) {
                sendToGateway(again);
            }
            return;
        }
        answer(request, script_(*this, request));
    }

    zntest::UdpPeer peer_;
    std::string gatewayIp_;
    Script script_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Request> requests_;
    std::set<uint32_t> seen_;
    std::set<uint32_t> holding_;
    std::map<uint32_t, std::string> replies_;
    std::map<uint32_t, std::string> gatewayReplies_;
    std::string transcript_;
    // Our transaction ids, apart from the gateway's.
    uint32_t ownId_ = 10000;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

#endif
