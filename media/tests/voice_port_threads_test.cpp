// A line's port reached from several threads at once, as the unit reaches
// it: the caller-ID display's thread, the timer thread's close after a
// hang-up, a command worker's tone. Each thread that closes here stays alive
// past its close, as the timer thread does, so nothing but the port's own
// order ties what it wrote to what the others read (ThreadSanitizer sees any
// record read or written out of that order). What the port records and what
// the media processor holds agree afterwards.

#include "media/tests/voice_media_fixture.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_ring.h"

#include "testing/spawned_process.h"

#include <future>
#include <thread>

namespace {

using VoicePortThreads = VoiceMediaTest;

// The display's thread checks the line and sends the record in one step
// against the hang-up's close: the line closed while the display plays gets
// no record and is not opened again. The close ended the display's hold on
// the line's ring, and no later step of the display takes it again: the
// line rings no more, and the ring the stack starts at the display's
// completion is the line's first holder, which has the line read ringing.
// The hang-up comes once the display rang, two pauses before its record, and
// tells nobody it is done.
TEST_F(VoicePortThreads, ADisplayMeetsAHangUpFromAThreadThatStaysAlive)
{
    ASSERT_EQ(velcor_media_callerid_start(0, "5551234", nullptr), 0);
    ASSERT_EQ(pfSimMmpState().lines.count(0), 1u) << "the start opens the line";
    std::promise<void> end;
    std::thread hangUp([ended = end.get_future()]() mutable {
        if (zntest::waitFor([] { return ringsOn(0) >= 1; })) {
            velcor_media_port_close_line(0);
        }
        ended.wait();
    });
    EXPECT_TRUE(zntest::waitFor([] { return pfSimMmpState().lines.count(0) == 0; })) << "the hang-up closed the line";
    // Ring, ring off, record, ring: what would act after the close is over
    // once the display's own length has passed (a second ring could only
    // come before then).
    waitOutDisplay([] { return ringsOn(0) >= 2; });
    EXPECT_EQ(ringsOn(0), 1u) << "the display rang the line the hang-up closed";
    EXPECT_TRUE(commands(9).empty()) << "a caller-ID record for a closed line";
    EXPECT_EQ(pfSimMmpState().lines.count(0), 0u) << "line 0 opened again in the media processor by the display";
    EXPECT_EQ(velcor_media_ring_hold(0, VELCOR_MEDIA_RING_SIGNAL, 1), 1) << "the display holds the ring the close ended";
    EXPECT_EQ(velcor_media_callerid_stop(0), 0) << "the display is still under way";
    EXPECT_EQ(ringsOn(0), 2u);
    velcor_media_ring_release(0, VELCOR_MEDIA_RING_SIGNAL);
    end.set_value();
    hangUp.join();
}

// A tone's start and the on-hook close, each on a thread of its own and
// many times over: every start opens the line it plays on, every close
// closes it, and the record agrees with the media processor at the end.
TEST_F(VoicePortThreads, AToneStartMeetsTheOnHookClose)
{
    constexpr int kRounds = 200;
    std::promise<void> end;
    std::shared_future<void> ended = end.get_future().share();
    std::promise<void> tonesDone;
    std::promise<void> closesDone;
    std::thread worker([ended, &tonesDone] {
        for (int i = 0; i < kRounds; ++i) {
            velcor_media_port_tone_start(0, 2, 101);
        }
        tonesDone.set_value();
        ended.wait();
    });
    std::thread timer([ended, &closesDone] {
        for (int i = 0; i < kRounds; ++i) {
            velcor_media_port_close_line(0);
        }
        closesDone.set_value();
        ended.wait();
    });
    tonesDone.get_future().wait();
    closesDone.get_future().wait();
    const bool open = pfSimMmpState().lines.count(0) == 1;
    end.set_value();
    worker.join();
    timer.join();
    const velcor_media_port* port = velcor_media_port_get(0);
    EXPECT_EQ(port->open == 1, open) << "the record and the media processor disagree";
    EXPECT_TRUE(port->open == 1 || port->tone_playing == 0) << "a tone recorded on a closed line";
}

} // namespace
