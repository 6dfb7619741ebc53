#ifndef ZN_GATEWAY_TESTS_LINE_LINE_START_H
#define ZN_GATEWAY_TESTS_LINE_LINE_START_H

#include "gateway/line/tavgw_mg_line.h"
#include "media/tests/device_fixture.h"
#include "media/tests/slic_helpers.h"

#include <gtest/gtest.h>

// The gateway starts again with the phone of `line` lifted: the line timers
// built anew, the SLIC library started on a chip that reads the line off
// hook, and the start-up's reading of the hook taken.
inline void startWithPhoneLifted(int line)
{
    tavgw_mg_line_timers_stop();
    libslic_shutdown();
    pfSimSlicSetHook(line, true);
    tavgw_mg_line_timers_construct();
    libslic_params params = slicParams();
    uint32_t failed = 0;
    ASSERT_EQ(libslic_init(&params, &failed), 0);
    tavgw_mg_line_read_hook_states();
}

#endif
