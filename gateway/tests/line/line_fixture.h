#ifndef ZN_GATEWAY_TESTS_LINE_LINE_FIXTURE_H
#define ZN_GATEWAY_TESTS_LINE_LINE_FIXTURE_H

#include "core/zncore.h"
#include "gateway/call/velcor_call.h"
#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/line/tavgw_mg_mmp.h"
#include "gateway/tests/call/gateway_media_fixture.h"
#include "gateway/tests/endpoint/ipc_namespace.h"
#include "media/slic/libslic.h"
#include "media/voice/velcor_media_addr.h"
#include "platform/pfbytes.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

// A line event as the endpoint client would read it from the real queue,
// with the time it was read.
struct LineEvent {
    int line;
    std::string text;
    Clock::time_point at;
    uint32_t hookNumber;
};

// Both lines active and registered, the toolkit's timers running, the
// per-line timers constructed and the line event queue drained.
class LineEventTest : public GatewayMediaTest {
protected:
    void SetUp() override
    {
        GatewayMediaTest::SetUp();
        ASSERT_NE(znCoreInit(), 0);
        config_->accounts[0].active = 1;
        config_->accounts[1].active = 1;
        config_->fhook_min_time = 50;
        config_->fhook_max_time = 900;
        g_tavgw_line_reg[0].registered = 1;
        g_tavgw_line_reg[1].registered = 1;
        ASSERT_EQ(velcor_media_codec_init(config_), 0);
        velcor_media_set_local_addresses(config_);
        ASSERT_EQ(tavgw_call_init(), 0);
        ASSERT_GE(znMmpClientQueueOpen(), 0);
        drain();
        tavgw_mg_line_timers_construct();
        pfSimMmpClearCommands();
        pfSimSlicClearCalls();
    }

    void TearDown() override
    {
        tavgw_mg_line_timers_stop();
        // A callback of a batch already taken still runs: let it finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        tavgw_mg_line_timers_stop();
        tavgw_call_hangup_all();
        drain();
        znCoreEnd();
        GatewayMediaTest::TearDown();
    }

public:
    static void drain()
    {
        ZnMmpClientMsg message{};
        while (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK) {
        }
    }

    // The next line event within the window, or none.
    static std::optional<LineEvent> nextEvent(int windowMs = 3000)
    {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(windowMs);
        ZnMmpClientMsg message{};
        while (Clock::now() < end) {
            if (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK) {
                EXPECT_EQ(message.body.command, ZN_MMP_CLIENT_CMD_EVENT);
                return LineEvent{message.body.line, message.body.text, Clock::now(), message.body.hookNumber};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }

    static std::string nextText(int windowMs = 3000)
    {
        const std::optional<LineEvent> e = nextEvent(windowMs);
        return e ? std::to_string(e->line) + ":" + e->text : "none";
    }

    static void slic(uint32_t line, uint32_t code)
    {
        const libslic_event e{code, line, 0};
        tavgw_mg_media_slic_event_cb(reinterpret_cast<const uint8_t*>(&e), sizeof e);
    }

    // A media processor event: type, line and the words at 8, 12, ...
    static void mmp(uint32_t type, int32_t line, const std::vector<uint32_t>& words = {})
    {
        uint8_t event[240] = {};
        pfStoreU32(event, type);
        pfStoreU32(event + 4, static_cast<uint32_t>(line));
        for (size_t i = 0; i < words.size(); ++i)
            pfStoreU32(event + 8 + 4 * i, words[i]);
        tavgw_mg_mmp_event_handler(event, sizeof event);
    }

    static void digit(int line, uint32_t tone) { mmp(0, line, {2, tone, TAVGW_UTD_DIGIT}); }

    static bool becomes(const std::atomic<int>& value, int wanted)
    {
        for (int i = 0; i < 1000 && value.load() != wanted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return value.load() == wanted;
    }

    // Arms a timer whose callback holds the timer thread (*held then 2)
    // until *held is set to 0, so timers falling due meanwhile are taken in
    // one batch.
    static void armHold(ZnTimer* timer, std::atomic<int>* held, uint32_t ms)
    {
        held->store(1);
        znTimerConstruct(
            timer, ms,
            [](ZnTimer*, void* data) {
                auto* state = static_cast<std::atomic<int>*>(data);
                state->store(2);
                becomes(*state, 0);
            },
            held);
        ASSERT_EQ(znTimerStart(timer), 1);
    }

    // Returns once every callback the timer thread has taken so far has run.
    // A probe may run first in its batch, so a second one follows it: that
    // one is taken in a batch of its own, after the first one's batch ran.
    static void timerThreadPassed()
    {
        for (int round = 0; round < 2; ++round) {
            ZnTimer probe{};
            std::atomic<int> fired{0};
            znTimerConstruct(
                &probe, 1, [](ZnTimer*, void* data) { static_cast<std::atomic<int>*>(data)->store(1); }, &fired);
            ASSERT_EQ(znTimerStart(&probe), 1);
            ASSERT_TRUE(becomes(fired, 1)) << "the timer thread no longer runs";
        }
    }

    static long msBetween(Clock::time_point a, Clock::time_point b)
    {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count());
    }

    // The IP line's mode as the simulated media processor reports it.
    static void ipLineMode(uint32_t mode) { reply(36, 12, {mode}); }

protected:
    // A call of phone line `line` whose session runs IP line `ip`.
    void callOn(int line, int32_t ip)
    {
        nextBridge(3);
        ASSERT_EQ(velcor_call_create_call(static_cast<uint32_t>(line), line == 0 ? "rtp/0" : "rtp/1"), 0);
        velcor_call* call = velcor_call_find_by_name(line == 0 ? "rtp/0" : "rtp/1");
        call->acc_id = line;
        SdpList remote({"v=0\r\nc=IN IP4 192.0.2.7\r\nm=audio 5004 RTP/AVP 0\r\n"});
        nextIpLine(ip);
        ASSERT_EQ(tavgw_call_media_channel_update(call, remote.get(), nullptr), 0);
        pfSimMmpClearCommands();
    }
};

#endif
