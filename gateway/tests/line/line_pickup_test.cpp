// A hang-up and the pick-up after it, as the controller hears them and as the
// line is left once the hook rests: the pick-up may come while the on-hook
// still awaits its confirmation (the timer falls due at the timer thread's
// first tick after the flash window), after it, inside the window (a flash)
// or below it (a bounce).
//
// The on-hook timer is built with an hour, so a confirmation the test does
// not fire itself is still owed whatever the machine's load; the flash window
// stays 50-900 ms, and the time of the hang-up is set back to place the
// pick-up. The termination reports a hook event only under a number it has
// not reported yet; a flash always.

#include "gateway/call/velcor_call_pair.h"
#include "gateway/tests/line/line_fixture.h"
#include "platform/devices/pfdevsim.h"

#include <atomic>

namespace {

class LinePickUp : public LineEventTest {
protected:
    // The next line event, within a generous deadline.
    static LineEvent next()
    {
        const std::optional<LineEvent> e = nextEvent(10000);
        EXPECT_TRUE(e.has_value()) << "no line event came";
        return e.value_or(LineEvent{-1, "none", Clock::now(), 0});
    }

    // The line events queued now.
    static std::vector<LineEvent> queued()
    {
        std::vector<LineEvent> out;
        ZnMmpClientMsg message{};
        while (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK)
            out.push_back(LineEvent{message.body.line, message.body.text, Clock::now(), message.body.hookNumber});
        return out;
    }

    // What the termination reports of these events after it reported the
    // hook change numbered `last`: the text with the number's distance from
    // `last` ("on+1"), a flash without one.
    static std::vector<std::string> reported(const std::vector<LineEvent>& events, uint32_t last)
    {
        std::vector<std::string> out;
        const uint32_t base = last;
        for (const LineEvent& e : events) {
            if (e.text == "fl") {
                out.push_back("fl");
            } else if (e.hookNumber > last) {
                last = e.hookNumber;
                out.push_back(e.text + "+" + std::to_string(e.hookNumber - base));
            }
        }
        return out;
    }

    // The subscriber lifts the phone of line 0 after a long rest; the number
    // of its "of".
    static uint32_t offHook()
    {
        g_OnHookTime[0] = tavgw_mg_now_ms() - 5000;
        slic(0, LIBSLIC_EVENT_OFF_HOOK);
        const LineEvent of = next();
        EXPECT_EQ(of.text, "of");
        return of.hookNumber;
    }

    // The subscriber hangs up line 0, whose on-hook awaits no confirmation:
    // the timer is armed with an hour.
    static void hangUp()
    {
        znTimerReset(&g_OnHookTimer[0], 3600000);
        znTimerStop(&g_OnHookTimer[0]);
        slic(0, LIBSLIC_EVENT_ON_HOOK);
    }

    // An off-hook of line 0 this long after its last on-hook.
    static void pickUpAfter(uint32_t ms)
    {
        g_OnHookTime[0] = tavgw_mg_now_ms() - ms;
        slic(0, LIBSLIC_EVENT_OFF_HOOK);
    }

    // The on-hook timer falls due at the timer thread's next look.
    static void timerDue() { znTimerReset(&g_OnHookTimer[0], 1); }

    // Line 0 as a lifted phone leaves it once the hook rests: off hook under
    // the number of its last hook event, open in the media processor.
    static void expectLifted(uint32_t number)
    {
        uint32_t recorded = 0;
        EXPECT_EQ(tavgw_mg_line_read_hook(0, &recorded), 1);
        EXPECT_EQ(recorded, number);
        EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_OFFHOOK) << "mipc request 5";
        EXPECT_EQ(g_tavgw_pots_line[0].dial_ind_enable, 1u);
        EXPECT_EQ(velcor_media_port_get(0)->open, 1);
        EXPECT_EQ(pfSimMmpState().lines.count(0), 1u) << "line 0 closed in the media processor";
    }

    static void expectHungUp()
    {
        EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 0);
        EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_ONHOOK) << "mipc request 5";
        EXPECT_EQ(velcor_media_port_get(0)->open, 0);
        EXPECT_EQ(pfSimMmpState().lines.count(0), 0u) << "line 0 open in the media processor";
    }
};

// A pick-up past the flash window is no flash: the hang-up was real and so is
// the pick-up, whether the on-hook's confirmation is still a tick away or
// has come. A line the controller put with the other line meanwhile stays in
// their bridge through the hang-up's confirmation.
TEST_F(LinePickUp, APickUpAfterTheFlashWindowFollowsTheConfirmedHangUp)
{
    const struct {
        uint32_t afterMs;
        bool tickFirst;  // the confirmation came before the pick-up
        bool paired;     // the line joined the other one before the pick-up
    } cases[] = {{910, false, false}, {950, false, false}, {1000, false, false}, {1100, true, false},
                 {950, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("pick-up " + std::to_string(c.afterMs) + " ms after the hang-up" +
                     (c.tickFirst ? ", past the tick" : ", before the tick") + (c.paired ? ", paired" : ""));
        const uint32_t first = offHook();
        hangUp();
        if (c.paired) {
            nextBridge(4);
            ASSERT_EQ(velcor_call_pair_join(0, 1), 0);
            pfSimMmpClearCommands();
        }
        std::vector<LineEvent> events;
        if (c.tickFirst) {
            timerDue();
            events.push_back(next());
            timerThreadPassed();
        }
        pickUpAfter(c.afterMs);
        for (const LineEvent& e : queued())
            events.push_back(e);
        EXPECT_EQ(reported(events, first), (std::vector<std::string>{"on+1", "of+2"}));
        if (!c.tickFirst) {
            // The tick that was still to come confirms nothing.
            timerDue();
            timerThreadPassed();
            EXPECT_TRUE(queued().empty()) << "the hang-up confirmed again";
        }
        expectLifted(first + 2);
        if (c.paired) {
            EXPECT_TRUE(commands(5).empty()) << "line 0 left the pair's bridge";
            EXPECT_TRUE(commands(16).empty()) << "line 0 was closed";
            velcor_call_pair_leave(0, 1);
        }
        // The next hang-up is confirmed as ever.
        hangUp();
        timerDue();
        EXPECT_EQ(reported({next()}, first + 2), std::vector<std::string>{"on+1"});
        // The confirmation tells the line before it records the hang-up.
        timerThreadPassed();
        expectHungUp();
    }
}

// Inside the window the pick-up is a flash: no "on", the line stays open. Below
// it (a bounce) the hang-up is still confirmed, and the phone lifted since is
// then a pick-up of its own; hung up again before the confirmation, it is
// only the hang-up. The bounces' window begins late, so that they stay below
// it on a loaded machine too.
TEST_F(LinePickUp, AFlashStaysAFlashAndABounceStandsAfterTheConfirmation)
{
    const struct {
        const char* name;
        int32_t windowFromMs;
        uint32_t afterMs;
        bool hungUpAgain;
        std::vector<std::string> heard;
    } cases[] = {
        {"flash", 50, 100, false, {"fl"}},
        {"bounce", 800, 20, false, {"on+1", "of+2"}},
        {"bounce, then hung up again", 800, 20, true, {"on+1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t first = offHook();
        hangUp();
        config_->fhook_min_time = c.windowFromMs;
        pickUpAfter(c.afterMs);
        config_->fhook_min_time = 50;
        if (c.hungUpAgain)
            slic(0, LIBSLIC_EVENT_ON_HOOK);
        std::vector<LineEvent> events = queued();
        if (c.heard.front() != "fl") {
            // The confirmation still owed after a bounce.
            timerDue();
            events.push_back(next());
            timerThreadPassed();
            for (const LineEvent& e : queued())
                events.push_back(e);
        }
        EXPECT_EQ(reported(events, first), c.heard);
        if (c.heard.back() == "on+1") {
            expectHungUp();
            continue;
        }
        const bool flash = c.heard.back() == "fl";
        expectLifted(flash ? first : first + 2);
        EXPECT_EQ(tavgw_mg_get_flashhook_flag(0), flash ? 1 : 0);
        // The hook at rest for the next case.
        hangUp();
        timerDue();
        EXPECT_EQ(next().text, "on");
    }
}

// The confirmation's expiry is taken by the timer thread just as the
// subscriber picks up (the thread is held in another callback of the same
// batch): the pick-up confirms the hang-up itself, and the expiry, run after
// it, finds nothing owed, even with the next hang-up's timer armed meanwhile.
TEST_F(LinePickUp, AnExpiryTakenAsThePickUpComesConfirmsNothing)
{
    const uint32_t first = offHook();
    hangUp();
    ZnTimer holder{};
    std::atomic<int> held{0};
    armHold(&holder, &held, 1);
    ASSERT_TRUE(becomes(held, 2));
    // Both are due when the thread next looks (it sleeps a tick after the
    // held batch); the later one runs first.
    timerDue();
    ZnTimer batchHolder{};
    std::atomic<int> batchHeld{0};
    armHold(&batchHolder, &batchHeld, 5);
    held.store(0);
    ASSERT_TRUE(becomes(batchHeld, 2));
    ASSERT_NE(g_OnHookTimer[0].state.load(), ZN_TIMER_STATE_ALIVE) << "the expiry was not taken";

    pickUpAfter(950);
    EXPECT_EQ(reported(queued(), first), (std::vector<std::string>{"on+1", "of+2"}));
    // The next hang-up, still in its flash window when the old expiry runs.
    hangUp();
    batchHeld.store(0);
    timerThreadPassed();
    EXPECT_TRUE(queued().empty()) << "the old expiry confirmed an on-hook";
    pickUpAfter(100);
    EXPECT_EQ(reported(queued(), first + 2), std::vector<std::string>{"fl"});
    expectLifted(first + 2);
}

// The management side takes the line out of use while its hang-up awaits the
// confirmation, and the subscriber picks the phone up meanwhile (below the
// window, inside it, past it). Nothing is told of a line out of use, and its
// recorded hook follows the phone, so that back in use the hook-state check
// finds it lifted: the confirmation still owed must not record it on hook.
TEST_F(LinePickUp, APickUpWhileTheLineIsOutOfUseLeavesItRecordedOffHook)
{
    for (const uint32_t afterMs : {20u, 300u, 950u}) {
        SCOPED_TRACE("pick-up " + std::to_string(afterMs) + " ms after the hang-up, the line out of use");
        offHook();
        hangUp();
        config_->accounts[0].active = 0;
        pickUpAfter(afterMs);
        timerDue();
        timerThreadPassed();
        std::vector<std::string> told;
        for (const LineEvent& e : queued())
            told.push_back(e.text);
        EXPECT_TRUE(told.empty()) << "told of a line out of use: " << told.front();
        EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 1) << "recorded on hook while the phone is lifted";
        config_->accounts[0].active = 1;
        // The hook at rest for the next case.
        hangUp();
        timerDue();
        timerThreadPassed();
        queued();
    }
}

} // namespace
