#include "unitstate/tavgw_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

class LineRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { tavgw_line_reset_all(); }
    void TearDown() override { tavgw_line_reset_all(); }
};

TEST_F(LineRecordsTest, LinesAreFoundByTerminationNameIgnoringCase)
{
    // A line whose name never came in a registration result is never found.
    EXPECT_EQ(tavgw_line_find_by_name(""), -1);
    EXPECT_EQ(tavgw_line_find_by_name(nullptr), -1);
    tavgw_line_set_name(1, "aaln/1");
    EXPECT_EQ(tavgw_line_find_by_name("AALN/1"), 1);
    EXPECT_EQ(tavgw_line_find_by_name("aaln/0"), -1);
    EXPECT_EQ(std::string(g_tavgw_line_reg[1].name), "aaln/1");
    EXPECT_EQ(std::string(g_tavgw_port_service[1].name), "aaln/1");
    EXPECT_EQ(g_tavgw_line_reg[0].name[0], '\0');

    // Cut to the field, always terminated; other lines are left alone.
    tavgw_line_set_name(0, std::string(40, 'x').c_str());
    EXPECT_EQ(std::string(g_tavgw_pots_line[0].name), std::string(31, 'x'));
    tavgw_line_set_name(2, "aaln/2");
    tavgw_line_set_name(-1, "aaln/2");
    EXPECT_EQ(tavgw_line_find_by_name("aaln/2"), -1);
}

TEST_F(LineRecordsTest, RegisteredWordAndLineRange)
{
    g_tavgw_line_reg[0].registered = 1;
    EXPECT_EQ(tavgw_line_is_registered(0), 1u);
    EXPECT_EQ(tavgw_line_is_registered(1), 0u);
    EXPECT_EQ(tavgw_line_is_registered(2), 0u);
    EXPECT_EQ(tavgw_line_is_registered(-1), 0u);
    EXPECT_TRUE(tavgw_line_is_valid(1));
    EXPECT_FALSE(tavgw_line_is_valid(2));
    EXPECT_FALSE(tavgw_line_is_valid(TAVGW_NO_LINE));
}

TEST_F(LineRecordsTest, FlashFlagsArePerLine)
{
    tavgw_mg_set_flashhook_flag(0, 1);
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(0), 1);
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(1), 0);
    tavgw_mg_set_flashhook_flag(5, 1);
    tavgw_mg_set_flashhook_flag(-1, 1);
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(5), 0);
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(1), 0);
    tavgw_mg_set_flashhook_flag(0, 0);
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(0), 0);
}

// What a store of a line's call state leaves: the line's own handling never
// takes a line out of use (10) back into use, and leaves the states it is
// told to keep; only the configuration's own store puts the line back.
TEST_F(LineRecordsTest, CallStateStoresKeepALineOutOfUse)
{
    struct Store {
        const char* name;
        uint32_t before;
        uint32_t state;
        uint32_t keep;
        uint32_t after;
    };
    const uint32_t onHook = tavgw_line_state_bit(MEGACO_PORT_ONHOOK);
    const uint32_t connected = tavgw_line_state_bit(MEGACO_PORT_CONNECTED);
    const Store stores[] = {
        {"a release over a call", MEGACO_PORT_CONNECTED, MEGACO_PORT_RELEASED, 0, MEGACO_PORT_RELEASED},
        {"a release out of use", MEGACO_PORT_INACTIVE, MEGACO_PORT_RELEASED, 0, MEGACO_PORT_INACTIVE},
        {"active again out of use", MEGACO_PORT_INACTIVE, MEGACO_PORT_ACTIVE, 0, MEGACO_PORT_INACTIVE},
        {"an on-hook out of use", MEGACO_PORT_INACTIVE, MEGACO_PORT_ONHOOK, 0, MEGACO_PORT_INACTIVE},
        {"an off-hook out of use", MEGACO_PORT_INACTIVE, MEGACO_PORT_OFFHOOK, connected, MEGACO_PORT_INACTIVE},
        {"a call connected out of use", MEGACO_PORT_INACTIVE, MEGACO_PORT_CONNECTED, 0, MEGACO_PORT_INACTIVE},
        {"an off-hook in a call", MEGACO_PORT_CONNECTED, MEGACO_PORT_OFFHOOK, connected, MEGACO_PORT_CONNECTED},
        {"an off-hook after a call", MEGACO_PORT_RELEASED, MEGACO_PORT_OFFHOOK, connected, MEGACO_PORT_OFFHOOK},
        {"connecting on hook", MEGACO_PORT_ONHOOK, MEGACO_PORT_CONNETING, onHook, MEGACO_PORT_ONHOOK},
        {"connecting off hook", MEGACO_PORT_OFFHOOK, MEGACO_PORT_CONNETING, onHook, MEGACO_PORT_CONNETING},
        {"active over a ring", MEGACO_PORT_RINGING, MEGACO_PORT_ACTIVE, TAVGW_LINE_STATES_IN_CALL, MEGACO_PORT_RINGING},
        {"active over a refusal", MEGACO_PORT_REG_REFUSED, MEGACO_PORT_ACTIVE, TAVGW_LINE_STATES_IN_CALL,
         MEGACO_PORT_ACTIVE},
        {"out of use by the line's handling", MEGACO_PORT_OFFHOOK, MEGACO_PORT_INACTIVE, 0, MEGACO_PORT_INACTIVE},
    };
    for (const Store& c : stores) {
        SCOPED_TRACE(c.name);
        tavgw_line_set_in_use(0, c.before != MEGACO_PORT_INACTIVE);
        tavgw_line_set_state(0, c.before);
        EXPECT_EQ(tavgw_line_set_state(0, c.state, c.keep), c.after == c.state) << "told whether it stored";
        EXPECT_EQ(g_tavgw_pots_line[0].pots_state, c.after);
        EXPECT_EQ(g_tavgw_pots_line[1].pots_state, 0u) << "the other line";
    }

    // Back to its hook only from the state it leaves.
    tavgw_line_set_in_use(0, false);
    tavgw_line_state_to_hook(0, MEGACO_PORT_INACTIVE);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_INACTIVE);
    // The configuration puts it back in use, and takes it out of any state.
    tavgw_line_set_in_use(0, true);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_ACTIVE);
    tavgw_line_set_state(0, MEGACO_PORT_CONNECTED);
    tavgw_line_set_in_use(0, false);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_INACTIVE);

    // No line, no store.
    EXPECT_FALSE(tavgw_line_set_state(2, MEGACO_PORT_ONHOOK));
    EXPECT_FALSE(tavgw_line_set_state(-1, MEGACO_PORT_ONHOOK));
    tavgw_line_set_in_use(TAVGW_NO_LINE, false);
    EXPECT_EQ(g_tavgw_pots_line[1].pots_state, 0u);
}

// The line's handling stores on several threads (the SLIC event thread, the
// command workers, the mipc thread) while the configuration takes the line out
// of use: once it has, the line reads out of use, whatever store was under
// way. Each round ends once every handler has made two more stores after the
// line went out of use, so a store under way then has ended, and one begun
// after it has had its say.
TEST_F(LineRecordsTest, NoConcurrentStoreTakesALineBackIntoUse)
{
    constexpr uint32_t kStates[] = {MEGACO_PORT_RELEASED, MEGACO_PORT_ONHOOK, MEGACO_PORT_OFFHOOK,
                                    MEGACO_PORT_CONNETING, MEGACO_PORT_CONNECTED, MEGACO_PORT_ACTIVE};
    constexpr int kHandlers = 3;
    for (int round = 0; round < 100; ++round) {
        tavgw_line_set_in_use(0, true);
        std::atomic<bool> stop{false};
        std::atomic<int> started{0};
        std::atomic<uint32_t> stores[kHandlers] = {};
        std::thread handlers[kHandlers];
        for (int t = 0; t < kHandlers; ++t) {
            handlers[t] = std::thread([&, t] {
                ++started;
                for (uint32_t i = static_cast<uint32_t>(t); !stop.load(); ++i) {
                    const uint32_t state = kStates[i % std::size(kStates)];
                    tavgw_line_set_state(0, state, i % 2 == 0 ? tavgw_line_state_bit(MEGACO_PORT_ONHOOK) : 0);
                    tavgw_line_state_to_hook(0, MEGACO_PORT_RELEASED);
                    ++stores[t];
                }
            });
        }
        while (started.load() < kHandlers) {
            std::this_thread::yield();
        }
        tavgw_line_set_in_use(0, false);
        uint32_t outOfUseAt[kHandlers];
        for (int t = 0; t < kHandlers; ++t) {
            outOfUseAt[t] = stores[t].load();
        }
        for (int t = 0; t < kHandlers; ++t) {
            while (stores[t].load() - outOfUseAt[t] < 2) {
                std::this_thread::yield();
            }
        }
        stop = true;
        for (std::thread& handler : handlers) {
            handler.join();
        }
        ASSERT_EQ(g_tavgw_pots_line[0].pots_state, MEGACO_PORT_INACTIVE) << "round " << round;
    }
}

TEST_F(LineRecordsTest, ResetClearsEveryWord)
{
    tavgw_line_set_name(0, "aaln/0");
    g_tavgw_line_reg[0].registered = 1;
    g_tavgw_line_reg_saved[0] = 1;
    g_tavgw_pots_line[0].pots_state = MEGACO_PORT_CONNECTED;
    g_tavgw_pots_line[0].dial_ind_enable = 1;
    g_tavgw_port_service[0].service_state = TAVGW_SERVICE_IN;
    g_tavgw_port_code_mode[0] = TAVGW_CODE_MODE_T38;
    tavgw_mg_set_flashhook_flag(0, 1);
    tavgw_line_reset_all();
    EXPECT_EQ(tavgw_line_find_by_name("aaln/0"), -1);
    EXPECT_EQ(g_tavgw_line_reg[0].registered, 0u);
    EXPECT_EQ(g_tavgw_line_reg_saved[0], 0u);
    EXPECT_EQ(g_tavgw_pots_line[0].pots_state, 0u);
    EXPECT_EQ(g_tavgw_pots_line[0].dial_ind_enable, 0u);
    EXPECT_EQ(g_tavgw_port_service[0].service_state, 0u);
    EXPECT_EQ(g_tavgw_port_code_mode[0], 0u);
    EXPECT_EQ(tavgw_mg_get_flashhook_flag(0), 0);
}

} // namespace
