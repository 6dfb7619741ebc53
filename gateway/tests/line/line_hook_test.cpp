#include "gateway/call/velcor_call_pair.h"
#include "gateway/tests/line/line_fixture.h"
#include "media/voice/velcor_media_port.h"
#include "media/voice/velcor_media.h"

#include <sys/msg.h>
#include <unistd.h>

#include <cstring>
#include <functional>

namespace {

TEST_F(LineEventTest, FlashWindowBoundaries)
{
    const struct {
        uint32_t sinceOnHookMs;
        int flash;
    } cases[] = {{49, 0}, {50, 1}, {899, 1}, {900, 0}, {5000, 0}};
    for (const auto& c : cases) {
        // Retried when the clock ticks between storing the time and the test,
        // so the distance is exactly the one of the case.
        for (int attempt = 0; attempt < 50; ++attempt) {
            tavgw_mg_set_flashhook_flag(0, 0);
            const uint32_t before = tavgw_mg_now_ms();
            g_OnHookTime[0] = before - c.sinceOnHookMs;
            const int flash = tavgw_mg_is_flashhook(0);
            if (tavgw_mg_now_ms() != before)
                continue;
            EXPECT_EQ(flash, c.flash) << c.sinceOnHookMs;
            EXPECT_EQ(tavgw_mg_get_flashhook_flag(0), c.flash) << c.sinceOnHookMs;
            EXPECT_EQ(tavgw_mg_get_flashhook_flag(1), 0);
            break;
        }
    }
}

TEST_F(LineEventTest, OffOnAndFlashWithRealTimers)
{
    // Off hook: the port opens, "of", off-hook state, LED blinking, gate open.
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "0:of");
    EXPECT_EQ(velcor_media_port_get(0)->open, 1);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_OFFHOOK);
    EXPECT_EQ(g_tavgw_pots_line[0].dial_ind_enable, 1u);

    // On hook and off hook again within the window: a flash, no "on". The
    // pick-up is placed 200 ms after the hang-up, and the timer thread is
    // held until it is handled: on a loaded machine this thread may come to
    // it after the on-hook's timer fell due, and the confirmation would then
    // come first.
    ZnTimer holder{};
    std::atomic<int> held{0};
    armHold(&holder, &held, 1);
    ASSERT_TRUE(becomes(held, 2)) << "the timer thread no longer runs";
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    g_OnHookTime[0] = tavgw_mg_now_ms() - 200;
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    held.store(0);
    EXPECT_EQ(nextText(), "0:fl");
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(0), 1);
    EXPECT_EQ(nextText(1500), "none");
    EXPECT_EQ(velcor_media_port_get(0)->open, 1);

    // The final on-hook is confirmed after the window and closes the port.
    pfSimMmpClearCommands();
    const Clock::time_point onHook = Clock::now();
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    const std::optional<LineEvent> on = nextEvent();
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(on->text, "on");
    EXPECT_GE(msBetween(onHook, on->at), 700);
    // The confirmation tells the line before it records the hang-up.
    timerThreadPassed();
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(0), 0);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_ONHOOK);
    EXPECT_EQ(g_tavgw_pots_line[0].dial_ind_enable, 0u);
    EXPECT_EQ(velcor_media_port_get(0)->open, 0);
    EXPECT_EQ(values(16, "line"), (std::vector<uint32_t>{0})); // the simulator was told to close it
}

TEST_F(LineEventTest, OffHookSoonAfterOnHookIsNoFlashAndTheOnHookStillFollows)
{
    slic(1, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "1:of");
    slic(1, LIBSLIC_EVENT_ON_HOOK);
    g_OnHookTime[1] = tavgw_mg_now_ms(); // 0 ms ago: below the window
    slic(1, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "1:of");
    EXPECT_EQ(nextText(), "1:on");
}

// An off-hook below the flash window after an on-hook not yet confirmed is no
// change of the line: it stayed off hook. Its "of" repeats the number of the
// off-hook before, so the termination, which has told that change, does not
// tell it again; the confirmed on-hook is the next change.
TEST_F(LineEventTest, AnOffHookBelowTheFlashWindowRepeatsTheNumberOfTheOffHookBefore)
{
    slic(1, LIBSLIC_EVENT_OFF_HOOK);
    const std::optional<LineEvent> of = nextEvent();
    ASSERT_TRUE(of.has_value());
    ASSERT_EQ(of->text, "of");
    ASSERT_NE(of->hookNumber, 0u);
    slic(1, LIBSLIC_EVENT_ON_HOOK);
    g_OnHookTime[1] = tavgw_mg_now_ms(); // 0 ms ago: below the window
    slic(1, LIBSLIC_EVENT_OFF_HOOK);
    const std::optional<LineEvent> again = nextEvent();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->text, "of");
    EXPECT_EQ(again->hookNumber, of->hookNumber) << "a bounce numbered as a change of its own";
    uint32_t number = 0;
    EXPECT_EQ(tavgw_mg_line_read_hook(1, &number), 1);
    EXPECT_EQ(number, of->hookNumber);
    const std::optional<LineEvent> on = nextEvent();
    ASSERT_TRUE(on.has_value());
    EXPECT_EQ(on->text, "on");
    EXPECT_EQ(on->hookNumber, of->hookNumber + 1);
}

// A line out of use tells no hook change, but the phone's change is one: the
// termination last told the hang-up before it. Back in use, a bounce's "of"
// tells the off-hook of the idle time under a number the termination has not
// seen, so it is reported.
TEST_F(LineEventTest, AHookChangeOfALineOutOfUseIsNumberedAsAChange)
{
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    ASSERT_EQ(nextText(), "0:of");
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    znTimerReset(&g_OnHookTimer[0], 1);
    const std::optional<LineEvent> on = nextEvent();
    ASSERT_TRUE(on.has_value());
    ASSERT_EQ(on->text, "on");
    config_->accounts[0].active = 0;
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    config_->accounts[0].active = 1;
    EXPECT_EQ(nextText(300), "none");
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    g_OnHookTime[0] = tavgw_mg_now_ms(); // 0 ms ago: below the window
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    const std::optional<LineEvent> of = nextEvent();
    ASSERT_TRUE(of.has_value());
    EXPECT_EQ(of->text, "of");
    EXPECT_EQ(of->hookNumber, on->hookNumber + 1) << "the off-hook of the idle time hidden under the hang-up's number";
}

TEST_F(LineEventTest, ASecondOnHookDoesNotMoveTheWindowAndConnectedStaysConnected)
{
    g_tavgw_pots_line[0].pots_state = MEGACO_PORT_CONNECTED;
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "0:of");
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_CONNECTED);
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    const uint32_t stored = g_OnHookTime[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    EXPECT_EQ(g_OnHookTime[0].load(), stored);
    EXPECT_EQ(nextText(), "0:on");
}

TEST_F(LineEventTest, LineCountsOffHookUntilItsOnHookIsConfirmed)
{
    // An on-hook waits for its confirmation as long as the test needs: the
    // timer is built with an hour; the flash window stays as it was.
    tavgw_mg_line_timers_stop();
    const int32_t window = config_->fhook_max_time;
    config_->fhook_max_time = 3600000;
    tavgw_mg_line_timers_construct();
    config_->fhook_max_time = window;
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 0);
    ASSERT_EQ(slicReportHook(0, true), 0);
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "0:of");
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 1);
    EXPECT_EQ(tavgw_mg_line_is_off_hook(1), 0);
    // Down, but not confirmed: it may still turn out a flash.
    ASSERT_EQ(slicReportHook(0, false), 0);
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 1);
    // Confirmed: on hook.
    znTimerReset(&g_OnHookTimer[0], 1);
    EXPECT_EQ(nextText(), "0:on");
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 0);
    EXPECT_EQ(tavgw_mg_line_is_off_hook(-1), 0);
    EXPECT_EQ(tavgw_mg_line_is_off_hook(TAVGW_LINE_COUNT), 0);
}

TEST_F(LineEventTest, EventsOfOtherOrInactiveLinesAndHighCodesAreIgnored)
{
    config_->accounts[1].active = 0;
    slic(1, LIBSLIC_EVENT_OFF_HOOK);
    slic(5, LIBSLIC_EVENT_OFF_HOOK);
    slic(static_cast<uint32_t>(-1), LIBSLIC_EVENT_OFF_HOOK);
    slic(0, 6);
    slic(0, 3);
    EXPECT_EQ(nextText(300), "none");
    EXPECT_TRUE(pfSimMmpCommands().empty());
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, 0u);
}

} // namespace

namespace {

// The SLIC library stores a hook change before its event reaches the line's
// handler (on another thread). Until the handler has seen it, the line is
// where its events left it: an on-hook not yet handled may still turn out a
// flash, and an off-hook not yet handled has not been reported.
TEST_F(LineEventTest, HookChangeNotYetHandledLeavesTheLineWhereItsEventsSay)
{
    tavgw_mg_line_timers_stop();
    const int32_t window = config_->fhook_max_time;
    config_->fhook_max_time = 3600000;
    tavgw_mg_line_timers_construct();
    config_->fhook_max_time = window;
    ASSERT_EQ(slicReportHook(0, true), 0);
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 0) << "off hook before its off-hook event was handled";
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "0:of");
    ASSERT_EQ(slicReportHook(0, false), 0);
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 1) << "on hook inside the flash window, before its on-hook was handled";
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    znTimerReset(&g_OnHookTimer[0], 1);
    EXPECT_EQ(nextText(), "0:on");
}

} // namespace

namespace {

// A line taken out of use while off hook and put back after the phone was
// hung up: the hook events of the idle time were not handled, and none is
// pending now. The line is on hook, as the SLIC library says; nothing will
// come to tell the check otherwise until the phone is lifted again.
TEST_F(LineEventTest, LinePutBackInUseAfterAHangUpItDidNotHandleIsOnHook)
{
    ASSERT_EQ(slicReportHook(0, true), 0);
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "0:of");
    ASSERT_EQ(tavgw_mg_line_is_off_hook(0), 1);
    config_->accounts[0].active = 0;
    ASSERT_EQ(slicReportHook(0, false), 0);
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    EXPECT_EQ(nextText(1500), "none");
    config_->accounts[0].active = 1;
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 0) << "the line reads off hook with the phone on hook and no event pending";
}

} // namespace

namespace {

// The gateway's start-up order: line timers, the SLIC library (which reads
// every line's hook as it starts), then the lines take that reading. A phone
// off hook before the start is off hook for the hook-state check without any
// event, and its on-hook is the first change the line reports; a line whose
// handling saw a hook event before the reading keeps what its events say.
TEST_F(LineEventTest, APhoneOffHookAtStartIsOffHookUntilItsFirstOnHook)
{
    tavgw_mg_line_timers_stop();
    libslic_shutdown();
    pfSimSlicSetHook(0, true);
    const int32_t window = config_->fhook_max_time;
    config_->fhook_max_time = 3600000;
    tavgw_mg_line_timers_construct();
    config_->fhook_max_time = window;
    libslic_params params = slicParams();
    uint32_t failed = 0;
    ASSERT_EQ(libslic_init(&params, &failed), 0);
    ASSERT_NE(velcor_media_get_hook_status(0), 0);

    // Line 1 was lifted and hung up again before the reading: its on-hook is
    // handled but not confirmed, so its events still say off hook, though
    // the SLIC library says on hook.
    ASSERT_EQ(slicReportHook(1, true), 0);
    slic(1, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "1:of");
    ASSERT_EQ(slicReportHook(1, false), 0);
    slic(1, LIBSLIC_EVENT_ON_HOOK);

    tavgw_mg_line_read_hook_states();
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 1);
    EXPECT_EQ(tavgw_mg_line_is_off_hook(1), 1);
    EXPECT_EQ(nextText(300), "none") << "the start-up reading is no hook event";

    // The first real changes agree with it: line 0 goes on hook, line 1's
    // on-hook is confirmed; a second reading changes neither.
    ASSERT_EQ(slicReportHook(0, false), 0);
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    znTimerReset(&g_OnHookTimer[0], 1);
    EXPECT_EQ(nextText(), "0:on");
    znTimerReset(&g_OnHookTimer[1], 1);
    EXPECT_EQ(nextText(), "1:on");
    ASSERT_EQ(slicReportHook(0, true), 0);
    tavgw_mg_line_read_hook_states();
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 0) << "the off-hook the handling has not seen yet";
    EXPECT_EQ(tavgw_mg_line_is_off_hook(1), 0);
    g_OnHookTime[0] = tavgw_mg_now_ms() - 5000; // past the flash window
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "0:of");
    EXPECT_EQ(tavgw_mg_line_is_off_hook(0), 1);
}

} // namespace

namespace {

// Fills the line event queue with messages of this process until it takes no
// more; the number sent.
int fillQueue()
{
    ZnMmpClientMsg filler{};
    filler.mtype = static_cast<long>(getpid());
    filler.body.line = 1;
    filler.body.command = ZN_MMP_CLIENT_CMD_EVENT;
    strcpy(filler.body.text, "5");
    int sent = 0;
    while (msgsnd(znMmpClientQueueGetId(), &filler, ZN_MMP_CLIENT_MSG_SIZE, IPC_NOWAIT) == 0) {
        ++sent;
    }
    return sent;
}

} // namespace

// The hook-state check reads the line off hook, with the number of its
// off-hook, as soon as the "of" may be on its way: a check between sending the
// event and storing the state would read on hook, report it, and the hang-up
// that follows would look like no change. Here the event waits for room in a
// full queue while the check reads.
TEST_F(LineEventTest, TheCheckReadsAHookChangeBeforeItsEventIsSent)
{
    uint32_t before = 0;
    ASSERT_EQ(tavgw_mg_line_read_hook(0, &before), 0);
    ASSERT_GT(fillQueue(), 0);
    std::thread sender([] { slic(0, LIBSLIC_EVENT_OFF_HOOK); });
    uint32_t number = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (tavgw_mg_line_read_hook(0, &number) == 0 && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(tavgw_mg_line_read_hook(0, &number), 1) << "the line reads on hook while its off-hook is being sent";
    EXPECT_EQ(number, before + 1);
    // The queue drains: the event carries the number the check read.
    ZnMmpClientMsg message{};
    std::string text;
    uint32_t carried = 0;
    while (Clock::now() < end && text != "of") {
        if (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK) {
            text = message.body.text;
            carried = message.body.hookNumber;
        }
    }
    sender.join();
    EXPECT_EQ(text, "of");
    EXPECT_EQ(carried, number);
}

// Each hook event carries the number of its change, counted per line; the
// flash and the digits carry none.
TEST_F(LineEventTest, HookEventsCarryTheNumberOfTheirChange)
{
    tavgw_mg_line_timers_stop();
    const int32_t window = config_->fhook_max_time;
    config_->fhook_max_time = 3600000;
    tavgw_mg_line_timers_construct();
    config_->fhook_max_time = window;
    uint32_t first = 0;
    tavgw_mg_line_read_hook(0, &first);
    uint32_t other = 0;
    tavgw_mg_line_read_hook(1, &other);
    const auto next = [] {
        ZnMmpClientMsg message{};
        const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < end) {
            if (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK) {
                return std::string(message.body.text) + "#" + std::to_string(message.body.hookNumber);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::string("none");
    };
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(next(), "of#" + std::to_string(first + 1));
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    g_OnHookTime[0] = tavgw_mg_now_ms() - 100; // inside the flash window
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(next(), "fl#0");
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    znTimerReset(&g_OnHookTimer[0], 1);
    EXPECT_EQ(next(), "on#" + std::to_string(first + 2));
    uint32_t number = 0;
    EXPECT_EQ(tavgw_mg_line_read_hook(0, &number), 0);
    EXPECT_EQ(number, first + 2);
    EXPECT_EQ(tavgw_mg_line_read_hook(1, &number), 0);
    EXPECT_EQ(number, other);
}

// The subscriber hangs up as the controller ends the call, and lifts the
// phone again inside the flash window. The SLIC library already reads on
// hook while the on-hook awaits its confirmation, but for the line's events
// it is still off hook, and the flash keeps it so ("fl", never "on"): the
// call state the released line reads must say off hook, as its events do.
TEST_F(LineEventTest, LineReleasedDuringAnUnconfirmedOnHookIsOffHookThroughTheFlash)
{
    tavgw_mg_line_timers_stop();
    const int32_t window = config_->fhook_max_time;
    config_->fhook_max_time = 3600000;
    tavgw_mg_line_timers_construct();
    config_->fhook_max_time = window;
    g_tavgw_pots_line[0].pots_state = MEGACO_PORT_CONNECTED;
    ASSERT_EQ(slicReportHook(0, true), 0);
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "0:of");
    ASSERT_EQ(slicReportHook(0, false), 0);
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    ASSERT_EQ(tavgw_mg_line_is_off_hook(0), 1);

    velcor_call_line_released(0);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_OFFHOOK) << "released while its on-hook is unconfirmed";

    g_OnHookTime[0] = tavgw_mg_now_ms() - 200;
    ASSERT_EQ(slicReportHook(0, true), 0);
    slic(0, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "0:fl");
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_OFFHOOK) << "off hook after the flash";

    // And the other way: lifted while the call ends, its off-hook not yet
    // handled; the line reads on hook until its "of" is sent, then off hook.
    ASSERT_EQ(slicReportHook(1, true), 0);
    g_tavgw_pots_line[1].pots_state = MEGACO_PORT_CONNECTED;
    velcor_call_line_released(1);
    slic(1, LIBSLIC_EVENT_OFF_HOOK);
    EXPECT_EQ(nextText(), "1:of");
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, MEGACO_PORT_OFFHOOK);
}

namespace {

// The controller puts the line in a call, or with the other line, before its
// on-hook is confirmed: the confirmation, on the timer thread, reports "on"
// and neither takes the line out of the bridge nor closes it; the call's
// end does, and closes the other line the pair opened too.
TEST_F(LineEventTest, AConfirmedOnHookLeavesALineThatACallHoldsInTheCall)
{
    velcor_call* call = nullptr;
    const struct {
        const char* name;
        std::function<int()> join;
        std::function<void()> leave;
        std::vector<uint32_t> closed; // by the leave
    } cases[] = {
        {"an RTP termination's call",
         [&] {
             nextBridge(3);
             if (velcor_call_create_call(0, "rtp/0") != 0)
                 return -1;
             call = velcor_call_find_by_name("rtp/0");
             return velcor_call_join_locall_call(call, 0);
         },
         [&] {
             velcor_call_leave_local_call(call, 0);
             tavgw_call_hangup(call);
         },
         {0}},
        {"the pair of lines",
         [] {
             nextBridge(4);
             return velcor_call_pair_join(0, 1);
         },
         [] { velcor_call_pair_leave(0, 1); },
         {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_OnHookTime[0] = tavgw_mg_now_ms() - 5000; // the last hang-up long past: no flash
        slic(0, LIBSLIC_EVENT_OFF_HOOK);
        ASSERT_EQ(nextText(), "0:of");
        slic(0, LIBSLIC_EVENT_ON_HOOK);
        ASSERT_EQ(c.join(), 0);
        pfSimMmpClearCommands();
        znTimerReset(&g_OnHookTimer[0], 1);
        EXPECT_EQ(nextText(), "0:on");
        EXPECT_TRUE(commands(5).empty()) << "the line left its bridge";
        EXPECT_TRUE(commands(16).empty()) << "the line was closed";
        EXPECT_EQ(velcor_media_port_get(0)->open, 1);
        c.leave();
        EXPECT_EQ(values(16, "line"), c.closed);
        EXPECT_EQ(velcor_media_port_get(0)->open, 0);
    }
}

} // namespace
