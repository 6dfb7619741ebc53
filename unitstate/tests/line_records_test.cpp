#include "unitstate/tavgw_line.h"

#include <gtest/gtest.h>

#include <string>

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
