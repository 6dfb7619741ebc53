// The operator takes line 0 out of use (request 4, indication 9) while it is
// in a call. Request 5 reads it out of use (10) from then on, while the call
// goes on and once it is over, whatever order the call's end and the line's
// unregistration come in and whatever its phone does meanwhile: hung up,
// lifted again. Back in use, it reads as its phone is.

#include <chrono>
#include <thread>

#include "e2e/tests/unit_fixture.h"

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
        EXPECT_TRUE(outOfUseThroughout(2000)) << (c.endedFirst ? "out of use after the call" : "out of use in the call");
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
