/*
 * Runs the gateway's registration against a separate H.248 controller process, once directly and
 * once through a relay that drops datagrams, and checks that each line is accepted exactly once.
 * Each test skips when the controller tool is absent. SetUp empties the shared record of accepted
 * lines and installs the application calls before the gateway starts. startWith then gives the
 * manager the controller's address and starts it. expectLinesRegisteredOnce waits for both lines,
 * then checks the register state, the count for each line and the controller's transcript.
 */
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "termmgr/tests/client_termmgr/register_testkit.h"
#include "testing/h248_mgc.h"

namespace {

// The lines the controller accepted, each with how often.
std::map<std::string, int> acceptedLines()
{
    // The record is shared, so it is read under its own mutex. Counting entries, rather than
    // collecting them, keeps a line that was accepted twice visible as 2.
    std::lock_guard<std::mutex> lock(app.mutex);
    std::map<std::string, int> counts;
    for (const std::string& line : app.registeredLines) {
        ++counts[line];
    }
    return counts;
}

// A relay on the controller's address that loses a share of the datagrams
// in each direction on their way between the gateway and the real
// controller behind it.
class LossyRelay {
public:
    LossyRelay(const std::string& frontIp, const std::string& backIp, const std::string& gatewayIp,
               const std::string& controllerIp, double loss)
        : front_(frontIp), back_(backIp, 0), gatewayIp_(gatewayIp), controllerIp_(controllerIp), loss_(loss)
    {
        // The relay thread starts at construction and runs until the destructor sets stop_. stop_
        // is checked once per round, so join waits for at most one pair of receive bounds.
        thread_ = std::thread([this] { run(); });
    }
    ~LossyRelay()
    {
        stop_ = true;
        thread_.join();
    }
    bool bound() const { return front_.bound() && back_.bound(); }
    uint32_t dropped() const { return dropped_; }

private:
    void run()
    {
        // A fixed seed gives the same sequence of drops on every run, so a failure under loss can
        // be run again the same way.
        std::mt19937 random(2944);
        std::uniform_real_distribution<double> chance(0, 1);
        while (!stop_) {
            // Each round polls the gateway side and then the controller side, each with a short
            // bound, so neither direction waits long on the other.
            std::string up = front_.receive(10);
            if (!up.empty()) {
                // With loss 0.2, a draw of 0.2 or more (four draws in five) forwards the datagram;
                // a lower draw drops it and counts it.
                if (chance(random) >= loss_) {
                    back_.sendTo(controllerIp_, up);
                } else {
                    ++dropped_;
                }
            }
            std::string down = back_.receive(10);
            if (!down.empty()) {
                if (chance(random) >= loss_) {
                    front_.sendTo(gatewayIp_, down);
                } else {
                    ++dropped_;
                }
            }
        }
    }

    UdpPeer front_;
    UdpPeer back_;
    std::string gatewayIp_;
    std::string controllerIp_;
    double loss_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> dropped_{0};
    std::thread thread_;
};

class RegistrationWithMgc : public TermMgrFixture {
protected:
    void SetUp() override
    {
        if (!zntest::H248Mgc::available()) {
            GTEST_SKIP() << "the shared controller " << zntest::H248Mgc::tool() << " is not there";
        }
        {
            // The record outlives each test, so it is emptied here before the gateway can
            // register.
            std::lock_guard<std::mutex> lock(app.mutex);
            app.registeredLines.clear();
            app.restore = false;
        }
        znMegacoRegisterSetAppCalls(&kAppCalls);
    }

    void TearDown() override
    {
        // The application calls stay installed while the gateway is taken down and are removed
        // afterwards, so a later test starts without them.
        TermMgrFixture::TearDown();
        znMegacoRegisterSetAppCalls(nullptr);
    }

    void startWith(const std::string& controllerIp)
    {
        app.manager = &manager_;
        ZnMegacoEntityAddress mid;
        znMegacoEntityAddressConstruct(&mid, controllerIp.c_str(), "", 2944);
        znMegacoTermMgrAddMgcAddress(&manager_, &mid);
        znMegacoEntityAddressDestruct(&mid);
        ZnMegacoServiceChangeDescriptor start;
        znMegacoServiceChangeDescriptorConstruct(&start);
        MegacoMgrStart(&manager_, &start, 0);
        znMegacoServiceChangeDescriptorDestruct(&start);
    }

    // Every line accepted exactly once.
    void expectLinesRegisteredOnce(zntest::H248Mgc& mgc)
    {
        // Thirty seconds leaves room for the retransmissions the lossy path needs. The transcript
        // is printed if the wait times out.
        EXPECT_TRUE(waitUntil([&] { return acceptedLines().size() == 2; }, 30000))
            << mgc.transcript();
        EXPECT_EQ(znMegacoTermMgrGetRegisterState(&manager_), ZN_MEGACO_REG_REGISTERED);
        EXPECT_EQ(iRegisterState.load(), 1u);
        EXPECT_EQ(acceptedLines(), (std::map<std::string, int>{{"line/1", 1}, {"line/2", 1}}));
        // The gateway may hear the replies before the controller's lines
        // about them are read here.
        for (const char* line : {"ServiceChange = line/1", "ServiceChange = line/2"}) {
            EXPECT_FALSE(mgc.waitLines({"replied\t", line}, 1).empty()) << mgc.transcript();
        }
        // The controller took each ServiceChange as a new request once; any
        // repetition was a retransmission.
        EXPECT_EQ(mgc.lines("request\t", "ServiceChange = root").size(), 1u) << mgc.transcript();
        EXPECT_EQ(mgc.lines("request\t", "ServiceChange = line/1").size(), 1u) << mgc.transcript();
        EXPECT_EQ(mgc.lines("request\t", "ServiceChange = line/2").size(), 1u) << mgc.transcript();
    }
};

TEST_F(RegistrationWithMgc, RegistersWithTheIndependentController)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.60"));
    zntest::H248Mgc mgc;
    const std::string controllerIp = zntest::loopbackAddress("127.0.82.61");
    ASSERT_TRUE(mgc.start(controllerIp)) << mgc.transcript();
    startWith(controllerIp);
    expectLinesRegisteredOnce(mgc);
}

TEST_F(RegistrationWithMgc, RegistersThroughALossyPath)
{
    ASSERT_NO_FATAL_FAILURE(startGateway("127.0.82.62"));
    // No transaction gives up while a fifth of the datagrams are lost.
    znMegacoStackSetMaxTotalRetransTime(&stack_, 30000);
    zntest::H248Mgc mgc;
    const std::string relayFront = zntest::loopbackAddress("127.0.82.63");
    const std::string controllerIp = zntest::loopbackAddress("127.0.82.65");
    ASSERT_TRUE(mgc.start(controllerIp, {"--mid", "[" + relayFront + "]:2944"})) << mgc.transcript();
    // The relay forwards between the gateway at ip_ and the controller. The controller was started
    // with the relay's front address as its --mid, and the gateway is given only that front
    // address.
    LossyRelay relay(relayFront, zntest::loopbackAddress("127.0.82.64"), ip_, controllerIp, 0.2);
    ASSERT_TRUE(relay.bound());
    startWith(relayFront);
    expectLinesRegisteredOnce(mgc);
}

} // namespace
