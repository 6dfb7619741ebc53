#ifndef ZN_MEGACO_TESTS_CLIENT_TERMMGR_TERMMGR_TESTKIT_H
#define ZN_MEGACO_TESTS_CLIENT_TERMMGR_TERMMGR_TESTKIT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/kernel/znlog.h"
#include "unitstate/tavgw_line.h"
#include "mdm/znmdmtermmgr.h"
#include "termmgr/znmegacoregister.h"
#include "termmgr/znmegacoterm.h"
#include "termmgr/znmegacotermmgr.h"
#include "megaco/common/parser/znmegacovalues.h"
#include "megaco/common/transport/znmegacoentity.h"
#include "megaco/common/transport/znmegacosystem.h"
#include "testing/deadline.h"
#include "testing/loopback.h"
#include "testing/udp_peer.h"
#include "testing/wait_bounds.h"

using zntest::UdpPeer;

// A ServiceChange request, in either encoding.
inline const std::string kServiceChangeRequest = R"((T|Transaction)\s*=\s*\d+\s*\{.*(SC|ServiceChange)\s*=)";

// A reply to the transaction, in either encoding.
inline std::string replyPattern(uint32_t id)
{
    return "(P|Reply)\\s*=\\s*" + std::to_string(id) + "\\b";
}

// Whether a reply carries an error descriptor, in either encoding.
inline bool hasError(const std::string& reply)
{
    static const std::regex error(R"((^|[^A-Za-z])(ER|Error)\s*=)");
    return std::regex_search(reply, error);
}

// The id of the first transaction request in a message, 0 for none.
inline uint32_t requestId(const std::string& text)
{
    static const std::regex request(R"((?:^|[^A-Za-z])(?:T|Transaction)\s*=\s*(\d+))");
    std::smatch m;
    return std::regex_search(text, m, request) ? static_cast<uint32_t>(std::stoul(m[1])) : 0;
}

inline bool waitUntil(const std::function<bool()>& done, int boundMs = zntest::kAnswerMs)
{
    zntest::Deadline deadline(boundMs);
    while (!done()) {
        const int wait = deadline.nextWaitMs();
        if (wait <= 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 5)));
    }
    return true;
}

// One gateway: a stack, a local entity on port 2944 of its own loopback
// address (the one the test names, moved into this process's block so two
// runs of the suite do not meet), the media device manager's tables with a
// ROOT class and two line terminations, and the termination manager over
// them.
class TermMgrFixture : public ::testing::Test {
protected:
    // The gateway on the named address; with peer, a peer made on port 2944
    // of peerNamed in the same block. A set-up that fails stops here: the
    // caller checks HasFatalFailure() before it goes on.
    void startGateway(const std::string& named, std::unique_ptr<UdpPeer>* peer = nullptr,
                      const std::string& peerNamed = {})
    {
        startStack();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zntest::bindInLoopbackBlock([&] {
            if (peer != nullptr) {
                *peer = std::make_unique<UdpPeer>(zntest::loopbackAddress(peerNamed));
                if (!(*peer)->bound()) {
                    return false;
                }
            }
            return bindGateway(named);
        })) << "port 2944 of " << ip_ << (peer != nullptr ? " or " + (*peer)->ip() : "")
            << " is taken, as in every block tried";
        startManager();
    }

    // The stack, without its local entity yet.
    void startStack()
    {
        ASSERT_EQ(znMegacoSystemInit(), 1);
        if (getenv("TERMMGR_TEST_LOG") != nullptr) {
            znLogStreamListenerConstruct(&listener_, 0xFFFF & ~(ZN_LOG_ENTER | ZN_LOG_LEAVE), stderr);
            znLogSetMask(znLogDefault(), 0xFFFF);
            znLogAddListener(znLogDefault(), &listener_);
        }
        systemStarted_ = true;
        ASSERT_NE(znMegacoStackConstruct(&stack_, 2, 1), nullptr);
        znMegacoStackSetInitialRetransTimeout(&stack_, 200);
        znMegacoStackSetMinRetransTimeout(&stack_, 1);
        znMegacoStackSetMaxRetransTimeout(&stack_, 400);
        znMegacoStackSetMaxTotalRetransTime(&stack_, 2000);
        znMegacoSystemAddStack(&stack_);
        stackStarted_ = true;
    }

    // The local entity on port 2944 of the named address as moved into the
    // block; false, with no entity left, when the port is taken there.
    bool bindGateway(const std::string& named)
    {
        ip_ = zntest::loopbackAddress(named);
        ZnMegacoEntityAddress address;
        znMegacoEntityAddressConstruct(&address, ip_.c_str(), ip_.c_str(), 2944);
        znMegacoEntityConstructLocal(&local_, &address, 0, ZN_MEGACOENTITYTYPE_MG, ZN_TRANSPORT_UDP, 0, &stack_);
        znMegacoEntityAddressDestruct(&address);
        if (local_.socket == nullptr || *local_.socket < 0) {
            znMegacoEntityDestruct(&local_);
            return false;
        }
        localStarted_ = true;
        return true;
    }

    // The media device manager's tables, the classes and lines, and the
    // termination manager over the local entity.
    void startManager()
    {
        znMdmTermMgrConstructTables(&mdm_, &znDefaultAlloc);
        ASSERT_NE(znMegacoTermMgrConstruct(&manager_, &local_, &znDefaultAlloc), nullptr);
        znMegacoTermMgrSetMdmTermMgr(&manager_, &mdm_);
        managerStarted_ = true;

        rootClass_ = znMdmTermMgrCreateTermClass(&mdm_);
        lineClass_ = znMdmTermMgrCreateTermClass(&mdm_);
        znMdmTermClassAddPackage(lineClass_, "al", 1);
        ZnMdmTermInitialState state;
        znMdmTermInitialStateConstruct(&state);
        znMdmTermMgrRegisterRootTerm(&mdm_, rootClass_, &state);
        tavgw_line_reset_all();
        for (int line = 0; line < 2; ++line) {
            const std::string name = "line/" + std::to_string(line + 1);
            tavgw_line_set_name(line, name.c_str());
            lines_[line] = znMdmTermMgrRegisterPhysTerm(&mdm_, lineClass_, name.c_str(), &state, nullptr);
            ASSERT_NE(lines_[line], nullptr);
        }
        znMdmTermInitialStateDestruct(&state);
    }

    // Registers with the controller: its ServiceChange arrives and is
    // answered.
    void registerWith(UdpPeer& mgc)
    {
        ZnMegacoEntityAddress mid;
        znMegacoEntityAddressConstruct(&mid, mgc.ip().c_str(), "", 2944);
        znMegacoTermMgrRestartRegistration(&manager_, &mid);
        znMegacoEntityAddressDestruct(&mid);
        const std::string sc = mgc.receiveMatching(kServiceChangeRequest);
        ASSERT_FALSE(sc.empty());
        mgc.sendTo(ip_, mgc.header() + "Reply = " + std::to_string(requestId(sc)) +
                            " { Context = - { ServiceChange = ROOT } }");
        ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    }

    // Registers with the controller on port 2944 of that address as the
    // gateway does, from a list that holds it, and waits until registered. A
    // controller still at work on the registration when the gateway sends it
    // again answers the copy with a Pending, on which the gateway moves on to
    // the next controller of its list: with this one alone there, the walk
    // comes back to it, where a single restart would have nowhere to go.
    void registerAt(const std::string& controllerIp)
    {
        ZnMegacoEntityAddress mid;
        znMegacoEntityAddressConstruct(&mid, controllerIp.c_str(), "", 2944);
        znMegacoTermMgrAddMgcAddress(&manager_, &mid);
        znMegacoTermMgrRestartRegistration(&manager_, &mid);
        znMegacoEntityAddressDestruct(&mid);
        ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; },
                              zntest::kStartMs));
    }

    // A request from the peer and the gateway's answer ("" when none).
    std::string ask(UdpPeer& peer, uint32_t id, const std::string& body, int boundMs = zntest::kAnswerMs)
    {
        peer.sendTo(ip_, peer.header() + "Transaction = " + std::to_string(id) + " { " + body + " }");
        return peer.receiveMatching(replyPattern(id), boundMs);
    }

    uint32_t remoteEntities()
    {
        ZnMutexLock lock(&local_.mutex);
        return local_.remoteTable.count;
    }

    uint32_t contextCount()
    {
        ZnMutexLock lock(&manager_.mutex);
        return manager_.contextTable.count;
    }

    uint32_t liveTcbs()
    {
        ZnMutexLock lock(&stack_.mutex);
        return stack_.liveTcbs;
    }

    ZnMegacoTerm* line(int index) { return znMegacoTermFromMdm(lines_[index]); }

    void TearDown() override
    {
        // As the gateway does: the stack stops receiving first, so no
        // transport worker is still in the manager's callbacks (the sender
        // check, a request) while it is taken down.
        if (stackStarted_) {
            znMegacoSystemRemoveStack(&stack_);
        }
        if (managerStarted_) {
            znMegacoTermMgrDestruct(&manager_);
            znMdmTermMgrDestructTables(&mdm_);
        }
        if (localStarted_) {
            znMegacoEntityDestruct(&local_);
        }
        if (stackStarted_) {
            znMegacoStackDestruct(&stack_);
        }
        if (systemStarted_) {
            if (listener_.print != nullptr) {
                znLogRemoveListener(znLogDefault(), &listener_);
            }
            znMegacoSystemEnd();
        }
        tavgw_line_reset_all();
        iRegisterState = 0;
    }

    std::string ip_;
    ZnMegacoStack stack_{};
    ZnMegacoEntity local_{};
    ZnMdmTermMgr mdm_{};
    ZnMegacoTermMgr manager_{};
    ZnMdmTermClass* rootClass_ = nullptr;
    ZnMdmTermClass* lineClass_ = nullptr;
    ZnMdmTerm* lines_[2] = {};
    ZnLogListener listener_{};
    bool systemStarted_ = false;
    bool stackStarted_ = false;
    bool localStarted_ = false;
    bool managerStarted_ = false;
};

#endif
