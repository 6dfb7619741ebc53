/*
 * Starts a termination manager with heartbeats on and one controller address, then plays the
 * controller over UDP to collect six messages from it. They are its ServiceChange registration, an
 * audit answer sent before registration, three audit answers sent after it and a heartbeat Notify
 * on ROOT. Each message is written to a file and the external h248-check tool reads them all; only
 * the tool's exit status decides the result.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "megaco/tests/client_termmgr/termmgr_testkit.h"
#include "testing/external_tools.h"

namespace fs = std::filesystem;

namespace {

const fs::path kChecker = fs::path(ZN_SHARED_DIR) / "tools" / "h248-check";

// Puts the heartbeat globals this test turns on back to 0 after the fixture's own teardown, so
// later tests in the same process run without heartbeats.
class TermMgrH248Check : public TermMgrFixture {
protected:
    void TearDown() override
    {
        TermMgrFixture::TearDown();
        iHeartBeatMode = 0;
        iHeartBeatCycle = 0;
    }
};

// What the termination manager sends: its registration, the 505 before
// registration, a reply carrying ROOT's properties, a wildcard error and a
// heartbeat Notify, as the independent decoder reads them.
TEST_F(TermMgrH248Check, IndependentDecoderAcceptsTheManagersMessages)
{
    if (!fs::exists(kChecker)) {
        GTEST_SKIP() << "h248-check not found at " << kChecker;
    }
    if (!haveProgram("escript")) {
        GTEST_SKIP() << "escript (erlang-base) is not installed";
    }
    // Both globals are set before the gateway starts.
    iHeartBeatMode = 1;
    iHeartBeatCycle = 1;
    startGateway("127.0.82.80");
    UdpPeer mgc("127.0.82.81");
    ASSERT_TRUE(mgc.bound());
    ZnMegacoEntityAddress mid;
    znMegacoEntityAddressConstruct(&mid, mgc.ip().c_str(), "", 2944);
    // The controller address is added before MegacoMgrStart, and the registration is then received
    // at that address.
    znMegacoTermMgrAddMgcAddress(&manager_, &mid);
    znMegacoEntityAddressDestruct(&mid);
    MegacoMgrStart(&manager_, nullptr, 0);

    std::vector<std::string> messages;
    const std::string sc = mgc.receiveMatching(kServiceChangeRequest);
    messages.push_back(sc);
    // Asked while the ServiceChange is still unanswered.
    messages.push_back(ask(mgc, 11, "Context = - { AuditValue = ROOT { Audit { } } }"));
    // Answering with the request id parsed from the received ServiceChange completes registration;
    // waitUntil then requires the state ZN_MEGACO_REG_REGISTERED before any further request is
    // sent.
    mgc.sendTo(ip_, mgc.header() + "Reply = " + std::to_string(requestId(sc)) + " { Context = - { ServiceChange = ROOT } }");
    ASSERT_TRUE(waitUntil([&] { return znMegacoTermMgrGetRegisterState(&manager_) == ZN_MEGACO_REG_REGISTERED; }));
    messages.push_back(ask(mgc, 12, "Context = - { AuditValue = ROOT { Audit { Media, Packages } } }"));
    messages.push_back(ask(mgc, 13, "Context = * { AuditValue = * { Audit { } } }"));
    messages.push_back(ask(mgc, 14, "Context = - { AuditCapability = line/1 { Audit { Packages } } }"));
    // The pattern accepts both the compact N and the long Notify token, with any spacing around
    // "=".
    messages.push_back(mgc.receiveMatching(R"((N|Notify)\s*=\s*ROOT)"));

    const fs::path dir = fs::temp_directory_path() / ("termmgr_h248check_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string files;
    for (size_t i = 0; i < messages.size(); ++i) {
        // An empty entry fails the test, with its index in the message.
        ASSERT_FALSE(messages[i].empty()) << i;
        const fs::path file = dir / ("message" + std::to_string(i) + ".txt");
        std::ofstream(file, std::ios::binary) << messages[i];
        files += " " + file.string();
    }
    int status = 0;
    const std::string out = runCommand(kChecker.string() + files + " 2>&1", &status);
    // The directory is removed before the result is checked, so it is gone even when the
    // expectation fails.
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << out;
}

} // namespace
