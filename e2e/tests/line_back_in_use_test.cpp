// The management side makes line 0 inactive and active again (request 4,
// indication 9) and the line registers afresh. Meanwhile the subscriber's
// phone stays lifted, is hung up or is lifted. Once the hook rests, the line
// back in use is as its phone is: request 5 reads the hook (1 on hook, 2 off
// hook), and the line is open in the media processor exactly while the phone
// is lifted.

#include "e2e/tests/unit_fixture.h"

namespace {

constexpr uint32_t kOnHook = 1;
constexpr uint32_t kOffHook = 2;

struct BackInUse {
    const char* name;
    bool liftedInUse;     // where the phone is when the line goes out of use
    bool liftedOutOfUse;  // where it is when the line comes back
};

class LineBackInUse : public UnitE2e {
protected:
    void hook(bool off)
    {
        EXPECT_EQ(devsim(off ? "hook 0 off" : "hook 0 on"), "ok\n");
    }

    // Whether line 0 is open in the media processor once it is (after a
    // generous deadline: the last reading).
    bool lineOpenBecomes(bool open, std::string* text)
    {
        DevsimState state = devsimState();
        for (zntest::Deadline deadline(zntest::kAnswerMs); (state.lines.count(0) == 1) != open && deadline.nextWaitMs() > 0;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state = devsimState();
        }
        *text = state.text;
        return (state.lines.count(0) == 1) == open;
    }

    void run(const BackInUse& c)
    {
        SCOPED_TRACE(c.name);
        hook(c.liftedInUse);
        const uint32_t inUse = c.liftedInUse ? kOffHook : kOnHook;
        ASSERT_TRUE(lineReads(5, 4, 0, inUse)) << "request 5 in use";
        std::string text;
        ASSERT_TRUE(lineOpenBecomes(c.liftedInUse, &text)) << text;

        setLineActive(false);
        ++outOfUse;
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "905"}, outOfUse, 30000).size(), outOfUse)
            << mgc->transcript();
        if (c.liftedOutOfUse != c.liftedInUse) {
            hook(c.liftedOutOfUse);
        }
        if (c.liftedInUse && !c.liftedOutOfUse) {
            // The hang-up is taken while the line is out of use, not after.
            ASSERT_TRUE(lineOpenBecomes(false, &text)) << "hung up out of use, still open:\n" << text;
        }
        setLineActive(true);
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "900"}, starts + outOfUse, 30000).size(),
                  starts + outOfUse)
            << mgc->transcript();
        ASSERT_TRUE(lineRegistered());

        const uint32_t back = c.liftedOutOfUse ? kOffHook : kOnHook;
        EXPECT_TRUE(lineReads(5, 4, 0, back)) << "request 5 back in use never read " << back;
        EXPECT_TRUE(lineOpenBecomes(c.liftedOutOfUse, &text))
            << "line 0 " << (c.liftedOutOfUse ? "closed" : "open") << " in the media processor:\n" << text;
        // Nothing late overwrites it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(lineReads(5, 4, 0, back)) << "request 5 no longer reads " << back;

        // Hung up and at rest for the next case.
        hook(false);
        ASSERT_TRUE(onHookConfirmed());
        ASSERT_TRUE(lineOpenBecomes(false, &text)) << text;
    }

    // Line 0 out of use (its 905 sent, reading 10), then in use again with
    // its registration left unanswered, then out of use again; the
    // controller ignores registrations from then on.
    void outOfUseWhileItRegisters()
    {
        setLineActive(false);
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "905"}, 1, 30000).size(), 1u)
            << mgc->transcript();
        ASSERT_TRUE(lineReads(5, 4, 0, 10));
        mgc->command("policy\tservicechange\tignore");
        ASSERT_FALSE(mgc->waitLine({"policy\t", "servicechange", "ignore"}).empty()) << mgc->transcript();
        setLineActive(true);
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "900"}, starts + 1, 30000).size(),
                  starts + 1)
            << mgc->transcript();
        setLineActive(false);
    }

    size_t outOfUse = 0;
};

TEST_F(LineBackInUse, ALineBackInUseIsAsItsPhoneIs)
{
    ASSERT_NO_FATAL_FAILURE(start(11));
    ASSERT_FALSE(HasFatalFailure());
    const BackInUse cases[] = {
        {"lifted in use and left lifted", true, true},
        {"hung up while out of use", true, false},
        {"lifted while out of use", false, true},
        {"on hook throughout", false, false},
    };
    for (const BackInUse& c : cases) {
        run(c);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
    }
}

// Taken out of use, the line reads out of use (10) on request 5, whatever
// order its unregistration on the line event thread, the configuration
// update and the controller's answer to the ServiceChange come in; back in
// use it reads as its phone is again.
TEST_F(LineBackInUse, ALineOutOfUseReadsOutOfUse)
{
    constexpr uint32_t kOutOfUse = 10;
    ASSERT_NO_FATAL_FAILURE(start(35));
    ASSERT_FALSE(HasFatalFailure());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        setLineActive(false);
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "905"}, round, 30000).size(),
                  static_cast<size_t>(round))
            << mgc->transcript();
        EXPECT_TRUE(lineReads(5, 4, 0, kOutOfUse)) << "request 5 out of use never read " << kOutOfUse;
        // Nothing late overwrites it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_TRUE(lineReads(5, 4, 0, kOutOfUse)) << "request 5 no longer reads " << kOutOfUse;
        setLineActive(true);
        ASSERT_EQ(mgc->waitLines({"request\t", "ServiceChange = aaln/0", "900"}, starts + round, 30000).size(),
                  starts + round)
            << mgc->transcript();
        ASSERT_TRUE(lineRegistered());
        EXPECT_TRUE(lineReads(5, 4, 0, kOnHook)) << "request 5 back in use never read " << kOnHook;
    }
}

} // namespace

namespace {

// Taken out of use while the controller has not yet answered its
// registration, the line reads out of use (10) on request 5 at once, and
// still once the answer comes: a line out of use reads so whatever order the
// configuration and the controller's answer come in.
TEST_F(LineBackInUse, ALineTakenOutOfUseWhileItRegistersReadsOutOfUse)
{
    constexpr uint32_t kOutOfUse = 10;
    ASSERT_NO_FATAL_FAILURE(start(39));
    ASSERT_NO_FATAL_FAILURE(outOfUseWhileItRegisters());
    // Read within a few seconds: the gateway gives the controller up when
    // its registration stays unanswered much longer.
    EXPECT_TRUE(lineReads(5, 4, 0, kOutOfUse, 3000)) << "out of use while its registration is unanswered";

    // The next copy of the registration is answered.
    const std::vector<std::string> answered = {"replied\t", "ServiceChange = aaln/0"};
    const size_t before = mgc->lines(answered[0], answered[1]).size();
    mgc->command("policy\tservicechange\taccept");
    ASSERT_FALSE(mgc->waitLine({"policy\t", "servicechange", "accept"}).empty()) << mgc->transcript();
    ASSERT_EQ(mgc->waitLines(answered, before + 1, 30000).size(), before + 1) << mgc->transcript();
    EXPECT_TRUE(lineReads(5, 4, 0, kOutOfUse)) << "out of use once the registration is answered";
    // Nothing late overwrites it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(lineReads(5, 4, 0, kOutOfUse)) << "request 5 no longer reads " << kOutOfUse;
}

} // namespace

namespace {

// The operator puts line 0 back in use (request 4) while its registration,
// sent before it went out of use, is still unanswered, and the answer comes
// before the change is applied (indication 9). The line is registered: it
// reads as its phone is, and follows it, not out of use (10).
TEST_F(LineBackInUse, ALineRegisteredAsItComesBackReadsItsPhone)
{
    constexpr uint32_t kOnHook = 1;
    constexpr uint32_t kOffHook = 2;
    constexpr uint32_t kOutOfUse = 10;
    ASSERT_NO_FATAL_FAILURE(start(41));
    ASSERT_NO_FATAL_FAILURE(outOfUseWhileItRegisters());
    ASSERT_TRUE(lineReads(5, 4, 0, kOutOfUse, 3000));

    // Back in use in the configuration in force; the next copy of the
    // registration is answered before the change is applied.
    ASSERT_EQ(request(4, {1, 1}), 0);
    const std::vector<std::string> answered = {"replied\t", "ServiceChange = aaln/0"};
    const size_t before = mgc->lines(answered[0], answered[1]).size();
    mgc->command("policy\tservicechange\taccept");
    ASSERT_FALSE(mgc->waitLine({"policy\t", "servicechange", "accept"}).empty()) << mgc->transcript();
    ASSERT_EQ(mgc->waitLines(answered, before + 1, 30000).size(), before + 1) << mgc->transcript();
    ASSERT_TRUE(lineRegistered());
    ASSERT_EQ(request(9, {1, 0}, true), 0);

    EXPECT_TRUE(lineReads(5, 4, 0, kOnHook)) << "registered and in use, request 5 never read " << kOnHook;
    EXPECT_EQ(devsim("hook 0 off"), "ok\n");
    EXPECT_TRUE(lineReads(5, 4, 0, kOffHook)) << "lifted, request 5 never read " << kOffHook;
    EXPECT_EQ(devsim("hook 0 on"), "ok\n");
    EXPECT_TRUE(onHookConfirmed()) << "hung up, request 5 never read " << kOnHook;
}

} // namespace
