#ifndef ZN_MEGACO_TESTS_CLIENT_S1_EVENTS_TESTKIT_H
#define ZN_MEGACO_TESTS_CLIENT_S1_EVENTS_TESTKIT_H

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "termmgr/znmegacoevent.h"
#include "termmgr/znmegacosignal.h"
#include "termmgr/tests/client_termmgr/termmgr_testkit.h"
#include "testing/deadline.h"
#include "testing/external_tools.h"
#include "testing/h248_transactions.h"
#include "testing/wait_bounds.h"

// The context a reply names, "" when it names none.
inline std::string contextOf(const std::string& reply)
{
    std::smatch id;
    return std::regex_search(reply, id, std::regex(R"((?:C|Context)\s*=\s*(\d+))")) ? id[1].str() : "";
}

// A registered gateway whose line class supports the packages the events
// and signals tests use, a controller on UDP that answers every Notify, and
// a record of the signal callbacks the class received.
class EventFlow : public TermMgrFixture {
protected:
    void SetUp() override
    {
        callbacks().clear();
        // Each test on its own pair of loopback addresses, so test processes
        // run side by side do not meet on port 2944.
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const size_t slot = std::hash<std::string>{}(std::string(info->test_suite_name()) + "." + info->name()) % 250;
        const std::string net = "127.1." + std::to_string(slot + 1) + ".";
        ASSERT_NO_FATAL_FAILURE(startGateway(net + "1", &mgcPeer_, net + "2"));
        for (const char* package : {"dd", "tonedet", "cg", "alert", "dg"}) {
            znMdmTermClassAddPackage(lineClass_, package, 1);
        }
        // cg/cr stands for a signal the line's device refuses to start.
        znMdmTermClassRegisterStartSignalCB(lineClass_, [](ZnMdmTerm*, ZnMdmSignal* s, ZnMdmError*) {
            return note("start", s) != 0 && std::strcmp(znMdmSignalGetId(s), "cr") != 0 ? 1 : 0;
        });
        znMdmTermClassRegisterPlaySignalCB(lineClass_, [](ZnMdmTerm*, ZnMdmSignal* s, uint32_t, ZnMdmError*) {
            return note("play", s);
        });
        znMdmTermClassRegisterStopSignalCB(lineClass_, [](ZnMdmTerm*, ZnMdmSignal* s, ZnMdmError*) {
            return note("stop", s);
        });
    }

    void connect()
    {
        ASSERT_TRUE(mgc().bound());
        registerWith(mgc());
    }

    void TearDown() override
    {
        checkNotifies();
        TermMgrFixture::TearDown();
    }

    static int note(const char* what, ZnMdmSignal* s)
    {
        std::lock_guard<std::mutex> hold(callbackMutex());
        callbacks().push_back(std::string(what) + ":" + znMdmSignalGetPkg(s) + "/" + znMdmSignalGetId(s));
        return 1;
    }
    static std::mutex& callbackMutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& callbacks()
    {
        static std::vector<std::string> v;
        return v;
    }
    std::vector<std::string> calls()
    {
        std::lock_guard<std::mutex> hold(callbackMutex());
        return callbacks();
    }

    // A Modify of a termination; the whole reply text.
    std::string modify(const std::string& term, const std::string& descriptors)
    {
        return ask(mgc(), ++transaction_, "Context = - { Modify = " + term + " { " + descriptors + " } }");
    }

    // The next Notify transaction the gateway sends, answered; "" when none
    // comes. Several may share one datagram. A transaction sent again as it
    // was (our answer crossed its retransmission, or the test was slow to
    // read) is answered again and skipped; another one under a used id fails.
    std::string notify(int boundMs = zntest::kAnswerMs)
    {
        zntest::Deadline deadline(boundMs);
        while (pending_.empty()) {
            const std::string text = mgc().receiveMatching(R"((N|Notify)\s*=\s*[A-Za-z])", deadline);
            if (text.empty()) {
                return "";
            }
            notifies_.push_back(text);
            for (const std::string& one : zntest::splitTransactions(text)) {
                mgc().sendTo(ip_, mgc().header() + "Reply = " + std::to_string(requestId(one)) +
                                    " { Context = - { Notify = " + notifiedTerm(one) + " } }");
                if (isNew(one)) {
                    pending_.push_back(one);
                }
            }
        }
        std::string one = pending_.front();
        pending_.pop_front();
        return one;
    }

    // Whether a Notify transaction is one not seen before; a repeat is the
    // same transaction with whitespace and the acknowledgements sent with it
    // left out.
    bool isNew(const std::string& transaction)
    {
        static const std::regex acks(R"((K|TransactionResponseAck)\s*\{[^}]*\}|\s)");
        const std::string bare = std::regex_replace(transaction, acks, "");
        const auto [seen, added] = answered_.try_emplace(requestId(transaction), bare);
        if (added) {
            return true;
        }
        EXPECT_EQ(seen->second, bare) << "another Notify under transaction " << seen->first;
        return false;
    }

    static std::string notifiedTerm(const std::string& text)
    {
        static const std::regex term(R"((?:N|Notify)\s*=\s*([A-Za-z0-9/]+))");
        std::smatch m;
        return std::regex_search(text, m, term) ? m[1].str() : "";
    }

    void event(int line, const char* package, const char* id, ZnMegacoParameterList* parameters = nullptr)
    {
        znMdmTermProcessEvent(lines_[line], package, id, nullptr, parameters);
    }

    // Every Notify the controller received decodes with the independent
    // decoder.
    void checkNotifies()
    {
        if (notifies_.empty()) {
            return;
        }
        const std::string tool = std::string(ZN_SHARED_DIR) + "/tools/h248-check";
        if (access(tool.c_str(), X_OK) != 0) {
            return;
        }
        std::vector<std::string> files;
        for (size_t i = 0; i < notifies_.size(); ++i) {
            char name[] = "/tmp/s1notifyXXXXXX";
            const int fd = mkstemp(name);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, notifies_[i].data(), notifies_[i].size()), static_cast<ssize_t>(notifies_[i].size()));
            close(fd);
            files.push_back(name);
        }
        std::string command = tool;
        for (const std::string& f : files) {
            command += " " + f;
        }
        int status = 0;
        const std::string out = runCommand(command + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        for (const std::string& f : files) {
            unlink(f.c_str());
        }
    }

    std::unique_ptr<UdpPeer> mgcPeer_;
    UdpPeer& mgc() { return *mgcPeer_; }
    uint32_t transaction_ = 100;
    std::vector<std::string> notifies_;
    std::deque<std::string> pending_;
    std::map<uint32_t, std::string> answered_;
};

#endif
