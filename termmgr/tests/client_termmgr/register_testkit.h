#ifndef ZN_MEGACO_TESTS_CLIENT_TERMMGR_REGISTER_TESTKIT_H
#define ZN_MEGACO_TESTS_CLIENT_TERMMGR_REGISTER_TESTKIT_H

#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "termmgr/tests/client_termmgr/termmgr_testkit.h"

// The registration tests' side of the application and their controller's
// answers.

// The application's side of registration as the tests see it: when the
// gateway is registered every line sends its ServiceChange (or, with
// restore, only the lines the controller has not accepted, as the gateway
// gives the others back their state), and the lines the controller accepted
// are recorded.
struct RegisterAppSide {
    std::mutex mutex;
    ZnMegacoTermMgr* manager = nullptr;
    std::vector<std::string> registeredLines;
    std::atomic<int> resets{0};
    bool restore = false;
};
inline RegisterAppSide app;

inline int registerLine(ZnMdmTerm* mdmTerm, void*)
{
    ZnMegacoTerm* term = znMegacoTermFromMdm(mdmTerm);
    if (term->type != ZN_MEGACO_TERM_PHYSICAL) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        if (app.restore && std::count(app.registeredLines.begin(), app.registeredLines.end(), term->name) != 0) {
            return 0;
        }
    }
    ZnMegacoServiceChangeDescriptor descriptor;
    znMegacoServiceChangeDescriptorConstruct(&descriptor);
    znMegacoServiceChangeDescriptorSetMethod(&descriptor, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
    znMegacoServiceChangeDescriptorSetReason(&descriptor, 901);
    znMegacoTermMgrRegisterTerm(app.manager, term, &descriptor);
    znMegacoServiceChangeDescriptorDestruct(&descriptor);
    return 0;
}

inline const ZnMegacoRegisterAppCalls kAppCalls = {
    [] { ++app.resets; },
    [] {},
    [] { znMegacoTermMgrForEachNullTerm(app.manager, registerLine, nullptr); },
    [](const ZnMegacoTermRegResult* result) {
        std::lock_guard<std::mutex> lock(app.mutex);
        app.registeredLines.emplace_back(result->name);
    },
};

// The id of the request in the message whose action holds the command (a
// message may bundle several requests).
inline uint32_t idOf(const std::string& text, const std::string& command)
{
    const std::regex request(R"((?:T|Transaction)\s*=\s*(\d+)\s*\{\s*(?:C|Context)\s*=\s*-\s*\{\s*)" + command);
    std::smatch m;
    return std::regex_search(text, m, request) ? static_cast<uint32_t>(std::stoul(m[1])) : requestId(text);
}

// A reply to the message's request for ROOT (ServiceChange or Notify).
inline std::string replyTo(const UdpPeer& mgc, const std::string& request, const std::string& body)
{
    return mgc.header() + "Reply = " + std::to_string(idOf(request, R"((SC|ServiceChange|N|Notify)\s*=\s*ROOT)")) +
           " { Context = - { " + body + " } }";
}

inline bool has(const std::string& text, const std::string& pattern)
{
    return std::regex_search(text, std::regex(pattern));
}

inline const std::string kRootServiceChange = R"((SC|ServiceChange)\s*=\s*ROOT)";

class TermMgrRegister : public TermMgrFixture {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(app.mutex);
            app.registeredLines.clear();
            app.restore = false;
        }
        app.resets = 0;
        znMegacoRegisterSetAppCalls(&kAppCalls);
        iHeartBeatMode = 0;
        iHeartBeatCycle = 0;
        iHeartBeatCnt = 3;
        iHeartBeatFailures = 0;
    }

    void TearDown() override
    {
        TermMgrFixture::TearDown();
        znMegacoRegisterSetAppCalls(nullptr);
        iHeartBeatMode = 0;
        iHeartBeatCycle = 0;
    }

    void startWith(const std::vector<UdpPeer*>& controllers)
    {
        app.manager = &manager_;
        for (UdpPeer* mgc : controllers) {
            ASSERT_TRUE(mgc->bound());
            ZnMegacoEntityAddress mid;
            znMegacoEntityAddressConstruct(&mid, mgc->ip().c_str(), "", 2944);
            znMegacoTermMgrAddMgcAddress(&manager_, &mid);
            znMegacoEntityAddressDestruct(&mid);
        }
        ZnMegacoServiceChangeDescriptor start;
        znMegacoServiceChangeDescriptorConstruct(&start);
        MegacoMgrStart(&manager_, &start, 0);
        znMegacoServiceChangeDescriptorDestruct(&start);
    }

    // The first registration, with the first controller of the list,
    // answered at once.
    void registerWithFirst(UdpPeer& first)
    {
        const std::string sc = first.receiveMatching(kRootServiceChange);
        ASSERT_FALSE(sc.empty());
        first.sendTo(ip_, replyTo(first, sc, "ServiceChange = ROOT"));
        ASSERT_TRUE(
            waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    }

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(app.mutex);
        return app.registeredLines;
    }

    // The next request matching from mgc, skipping copies of those already
    // taken (sent again while their answer was on its way, as a loaded
    // machine makes likely). The gateway bundles the requests it sends
    // within a moment into one message (a loaded machine makes that likely
    // too): each is taken on its own, as the message's header with that
    // request, and those of the message not taken yet wait for later calls.
    std::string next(UdpPeer& mgc, const std::string& pattern, int boundMs = zntest::kAnswerMs)
    {
        const std::regex wanted(pattern);
        zntest::Deadline deadline(boundMs);
        for (;;) {
            for (auto it = kept_.begin(); it != kept_.end();) {
                if (it->first != mgc.ip() || !std::regex_search(it->second, wanted)) {
                    ++it;
                    continue;
                }
                const std::string text = it->second;
                it = kept_.erase(it);
                if (taken_.insert(mgc.ip() + "#" + std::to_string(idOf(text, pattern))).second) {
                    return text;
                }
            }
            const std::string text = mgc.receiveMatching(pattern, deadline);
            if (text.empty()) {
                return text;
            }
            for (const std::string& request : requestsOf(text)) {
                kept_.emplace_back(mgc.ip(), request);
            }
        }
    }

    // Each request of a message, after the message's header.
    static std::vector<std::string> requestsOf(const std::string& text)
    {
        static const std::regex start(R"((?:T|Transaction)\s*=\s*\d+\s*\{)");
        std::vector<size_t> at;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), start); it != std::sregex_iterator(); ++it) {
            const size_t from = static_cast<size_t>(it->position());
            if (from == 0 || !std::isalpha(static_cast<unsigned char>(text[from - 1]))) {
                at.push_back(from);
            }
        }
        if (at.size() < 2) {
            return {text};
        }
        std::vector<std::string> out;
        for (size_t i = 0; i < at.size(); ++i) {
            const size_t end = i + 1 < at.size() ? at[i + 1] : text.size();
            out.push_back(text.substr(0, at[0]) + text.substr(at[i], end - at[i]));
        }
        return out;
    }

    std::set<std::string> taken_;
    // Requests of messages taken, by the address they came from.
    std::list<std::pair<std::string, std::string>> kept_;
};

#endif
