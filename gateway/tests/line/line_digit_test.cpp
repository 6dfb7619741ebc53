#include "gateway/tests/line/line_fixture.h"
#include "media/voice/velcor_media.h"

namespace {

// Reads count line events; their times.
std::vector<LineEvent> events(size_t count)
{
    std::vector<LineEvent> out;
    while (out.size() < count) {
        std::optional<LineEvent> e = LineEventTest::nextEvent(3000);
        if (!e)
            break;
        out.push_back(*e);
    }
    return out;
}

TEST_F(LineEventTest, DigitsLeaveAbout800MsAfterTheFirstThenEvery200)
{
    g_tavgw_pots_line[0].dial_ind_enable = 1;
    const Clock::time_point start = Clock::now();
    digit(0, 1);
    digit(0, 2);
    digit(0, 11); // '#'
    const std::vector<LineEvent> got = events(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, "1");
    EXPECT_EQ(got[1].text, "2");
    EXPECT_EQ(got[2].text, "#");
    // The first waits its 800 ms; the next are paced 200 ms apart, measured
    // against that first wait rather than against the wall clock, so a slow
    // machine stretches both alike.
    const long firstWait = msBetween(start, got[0].at);
    EXPECT_GE(firstWait, 650);
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_GE(msBetween(got[i - 1].at, got[i].at), 100) << i;
        EXPECT_LT(msBetween(got[i - 1].at, got[i].at), firstWait) << i;
    }
    // The queue is empty: the timer stops and the next digit waits 800 ms again.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const Clock::time_point later = Clock::now();
    digit(0, 5);
    const std::optional<LineEvent> five = nextEvent();
    ASSERT_TRUE(five.has_value());
    EXPECT_EQ(five->text, "5");
    EXPECT_GE(msBetween(later, five->at), 650);
}

TEST_F(LineEventTest, DigitsQueuedBeforeTheGateOpensWaitAndThenLeaveInOrder)
{
    EXPECT_EQ(tavgw_mg_dial_num_fifo_empty(1), 1);
    digit(1, 7);
    digit(1, 8);
    digit(1, 10); // '*'
    EXPECT_EQ(tavgw_mg_dial_num_fifo_empty(1), 0);
    EXPECT_EQ(tavgw_mg_dial_num_fifo_empty(0), 1);
    EXPECT_EQ(tavgw_mg_dial_num_fifo_empty(7), 1);
    EXPECT_EQ(nextText(1200), "none"); // the gate is closed: the timer polls, nothing leaves
    // The controller starts dial tone: the gate opens and the first digit
    // leaves at once, the rest 200 ms apart.
    // The first is on the queue as soon as the call returns.
    g_tavgw_pots_line[1].dial_ind_enable = 1;
    megaco_pots_dial_num_fifo_buffer_func(1);
    ZnMmpClientMsg first{};
    ASSERT_EQ(znMmpClientQueueReceive(&first, 0), ZN_MMP_CLIENT_RECV_OK);
    EXPECT_EQ(first.body.line, 1);
    EXPECT_STREQ(first.body.text, "7");
    const Clock::time_point released = Clock::now();
    const std::vector<LineEvent> got = events(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].line, 1);
    EXPECT_EQ(got[0].text + got[1].text, "8*");
    EXPECT_GE(msBetween(released, got[0].at), 100);
    EXPECT_GE(msBetween(got[0].at, got[1].at), 100);
}

TEST_F(LineEventTest, The128thDigitClearsTheQueueAnd127AreKept)
{
    for (int i = 0; i < 127; ++i)
        digit(0, static_cast<uint32_t>(i % 10));
    g_tavgw_pots_line[0].dial_ind_enable = 1;
    megaco_pots_dial_num_fifo_buffer_func(0);
    EXPECT_EQ(nextText(500), "0:0");
    g_tavgw_pots_line[0].dial_ind_enable = 0;
    // 126 left, one more makes 127, the next is the 128th.
    digit(0, 1);
    digit(0, 2);
    g_tavgw_pots_line[0].dial_ind_enable = 1;
    megaco_pots_dial_num_fifo_buffer_func(0);
    EXPECT_EQ(nextText(1500), "none");
}

// The keys dialled before the hang-up are gone, and the gate shut, as soon as
// the confirmed hang-up is recorded: none can leave after the "on".
TEST_F(LineEventTest, TheConfirmedOnHookClearsTheQueue)
{
    digit(0, 3);
    uint32_t before = 0;
    tavgw_mg_line_read_hook(0, &before);
    slic(0, LIBSLIC_EVENT_ON_HOOK);
    uint32_t recorded = before;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (recorded == before && Clock::now() < end) {
        tavgw_mg_line_read_hook(0, &recorded);
        std::this_thread::yield();
    }
    ASSERT_NE(recorded, before) << "the hang-up was never confirmed";
    EXPECT_EQ(tavgw_mg_dial_num_fifo_empty(0), 1) << "a key waits after the hang-up was recorded";
    EXPECT_EQ(nextText(), "0:on");
    g_tavgw_pots_line[0].dial_ind_enable = 1;
    megaco_pots_dial_num_fifo_buffer_func(0);
    EXPECT_EQ(nextText(500), "none");
}

TEST_F(LineEventTest, ADigitEventWithoutTheDigitBitStopsTheToneOnly)
{
    ASSERT_EQ(velcor_media_dialtone_start(0), 0);
    pfSimMmpClearCommands();
    mmp(0, 0, {2, 4, 0});
    EXPECT_EQ(values(13, "line"), (std::vector<uint32_t>{0})); // tone stopped
    g_tavgw_pots_line[0].dial_ind_enable = 1;
    megaco_pots_dial_num_fifo_buffer_func(0);
    EXPECT_EQ(nextText(300), "none");
    // Line 5 and -1 are not lines of ours.
    pfSimMmpClearCommands();
    mmp(0, 5, {2, 4, TAVGW_UTD_DIGIT});
    mmp(0, -1, {2, 4, TAVGW_UTD_DIGIT});
    EXPECT_TRUE(pfSimMmpCommands().empty());
}

} // namespace
