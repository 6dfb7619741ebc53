// The operator takes line 0 out of use (request 4, indication 9) while it is
// in a call. Request 5 reads it out of use (10) from then on, while the call
// goes on and once it is over, whatever order the call's end and the line's
// unregistration come in and whatever its phone does meanwhile: hung up,
// lifted again. Back in use, it reads as its phone is.

#include <chrono>
#include <thread>

#include "e2e/tests/unit_fixture.h"
#include "testing/wait_bounds.h"

namespace {

constexpr uint32_t kOnHook = 1;
constexpr uint32_t kOffHook = 2;
constexpr uint32_t kConnected = 7;
constexpr uint32_t kOutOfUse = 10;

const std::string kCall = "Add = aaln/0, Add = $ { Media { Stream = 1 { LocalControl { Mode = SendReceive }, "
                          "Local { \\nv=0\\nc=IN IP4 $\\nm=audio $ RTP/AVP 0\\n}, "
                          "Remote { \\nv=0\\nc=IN IP4 127.0.0.3\\nm=audio 7000 RTP/AVP 0\\n} } } }";

struct OutOfUseCase {
    const char* name;
    bool lifted;      // the phone is off hook in the call
    bool endedFirst;  // the controller ends the call before the line goes out of use, else after
    bool hungUp;      // the phone is hung up in the call just before: its on-hook is confirmed out of use
    bool phoneMoves;  // then, out of use, the hung-up phone is lifted and hung up again
};

class LineOutOfUseInCall : public UnitE2e {
protected:
    void hook(bool off) { EXPECT_EQ(devsim(off ? "hook 0 off" : "hook 0 on"), "ok\n"); }

    // Whether request 5 reads out of use at every reading, 100 ms apart, for
    // ms: a state stored over it and overwritten again would show.
    static bool outOfUseThroughout(int ms)
    {
        for (int waited = 0; waited < ms; waited += 100) {
            if (!lineReads(5, 4, 0, kOutOfUse, 1)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    void endCall(const std::string& context)
    {
        const std::string reply = send("Context = " + context + " { Subtract = * }");
        EXPECT_NE(reply.find("Subtract = rtp/"), std::string::npos) << reply;
    }

    void run(const OutOfUseCase& c)
    {
        SCOPED_TRACE(c.name);
        const uint32_t phone = c.lifted ? kOffHook : kOnHook;
        if (c.lifted) {
            hook(true);
        }
        ASSERT_TRUE(lineReads(5, 4, 0, phone)) << "in use, before the call";
        const std::string joined = send("Context = $ { " + kCall + " }");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(joined, m, std::regex(R"(Context = ([0-9]+))"))) << joined;
        const std::string context = m[1];
        ASSERT_TRUE(lineReads(5, 4, 0, kConnected)) << "in the call";
        if (c.endedFirst) {
            endCall(context);
            EXPECT_TRUE(lineReads(5, 4, 0, phone)) << "the call over, in use";
        }

        if (c.hungUp) {
            hook(false);
        }
        setLineActive(false);
        ++outOfUse;
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "905"}, outOfUse, 30000).size(), outOfUse)
            << mgc->transcript();
        EXPECT_TRUE(lineReads(5, 4, 0, kOutOfUse)) << "request 5 out of use never read " << kOutOfUse;
        // Held past an on-hook's confirmation (0.9 s).
        EXPECT_TRUE(outOfUseThroughout(2000))
            << (c.endedFirst ? "out of use after the call" : "out of use in the call") << ", reads " << request(5, {0});
        if (c.phoneMoves) {
            hook(true);
            EXPECT_TRUE(outOfUseThroughout(1500)) << "lifted out of use";
            hook(false);
            EXPECT_TRUE(outOfUseThroughout(2000)) << "hung up again out of use";
        }
        if (!c.endedFirst) {
            endCall(context);
            EXPECT_TRUE(outOfUseThroughout(1500)) << "the call ended out of use";
        }
        EXPECT_TRUE(devsimState().idle()) << devsimState().text;

        // Back in use it reads as its phone is, which is hung up for the next
        // case.
        setLineActive(true);
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "900"}, starts + outOfUse, 30000).size(),
                  starts + outOfUse)
            << mgc->transcript();
        ASSERT_TRUE(lineRegistered());
        const bool lifted = c.lifted && !c.hungUp && !c.phoneMoves;
        EXPECT_TRUE(lineReads(5, 4, 0, lifted ? kOffHook : kOnHook)) << "back in use";
        if (lifted) {
            hook(false);
            ASSERT_TRUE(onHookConfirmed());
        }
    }

    size_t outOfUse = 0;
};

TEST_F(LineOutOfUseInCall, ALineTakenOutOfUseInACallReadsOutOfUse)
{
    start(71);
    ASSERT_FALSE(HasFatalFailure());
    const OutOfUseCase cases[] = {
        {"on hook, the call ended after", false, false, false, false},
        {"off hook, the call ended after", true, false, false, false},
        {"on hook, the call ended before", false, true, false, false},
        {"hung up as it goes out of use, the call ended after", true, false, true, false},
        {"hung up as it goes out of use, the call ended before, lifted and hung up out of use", true, true, true, true},
    };
    for (const OutOfUseCase& c : cases) {
        run(c);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
    }
}

} // namespace

namespace {

// The controller asks the gateway to register again (its heartbeat refused
// with 504) while line 0 is in a call, and holds the registration. The
// operator applies a configuration that keeps the line in use (request 4,
// indication 9) meanwhile: the line stays in its call, as the registration
// keeps it, and is not sent to the controller again once the gateway is
// registered.
TEST_F(LineOutOfUseInCall, AConfigurationAppliedWhileTheGatewayRegistersKeepsALineInACall)
{
    gatewayIp = zntest::loopbackAddress("127.0.6.96");
    mgcIp = zntest::loopbackAddress("127.0.6.97");
    writeConfig(mgcIp, mgcIp, "",
                "<heart_beat_type>1</heart_beat_type><heart_beat_cycle>1</heart_beat_cycle>"
                "<heart_beat_count>3</heart_beat_count>");
    mgc = std::make_unique<zntest::H248Mgc>();
    ASSERT_TRUE(mgc->start(mgcIp, {"--log", dir + "/mgc.log"})) << "h248-mgc does not start here";
    pid = spawn();
    ASSERT_GT(pid, 0);
    waitRegistered();
    ASSERT_FALSE(HasFatalFailure());

    const std::string joined = send("Context = $ { " + kCall + " }");
    ASSERT_NE(joined.find("Context = "), std::string::npos) << joined;
    ASSERT_TRUE(lineReads(5, 4, 0, kConnected)) << "in the call";

    mgc->command("policy\tservicechange\tignore");
    ASSERT_FALSE(mgc->waitLine({"policy\t", "servicechange", "ignore"}).empty()) << mgc->transcript();
    mgc->command("policy\tnotify\treject 504 Restart");
    ASSERT_FALSE(mgc->waitLine({"policy\t", "notify", "reject"}).empty()) << mgc->transcript();
    ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = root"}, 2, zntest::kStartMs).size(), 2u)
        << mgc->transcript();
    EXPECT_TRUE(lineReads(5, 4, 0, kConnected, 1)) << "in the call as the gateway registers again";

    const size_t sent = mgc->lines("request\t", "ServiceChange = aaln/0").size();
    setLineActive(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(lineReads(5, 4, 0, kConnected, 1)) << "no longer in the call: " << request(5, {0});

    // Registered again, the gateway restores the line in its call.
    mgc->command("policy\tservicechange\taccept");
    ASSERT_FALSE(mgc->waitLine({"policy\t", "servicechange", "accept"}).empty()) << mgc->transcript();
    mgc->command("policy\tnotify\taccept");
    ASSERT_FALSE(mgc->waitLine({"policy\t", "notify", "accept"}).empty()) << mgc->transcript();
    ASSERT_EQ(mgc->waitLines({"replied\t", "ServiceChange = root"}, 2, zntest::kStartMs).size(), 2u)
        << mgc->transcript();
    ASSERT_TRUE(lineRegistered());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(lineReads(5, 4, 0, kConnected, 1)) << "not in the call once registered: " << request(5, {0});
    EXPECT_EQ(mgc->lines("request\t", "ServiceChange = aaln/0").size(), sent)
        << "the line was sent again\n" << mgc->transcript();
}

} // namespace
