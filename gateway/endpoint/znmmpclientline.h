#ifndef ZN_GATEWAY_ENDPOINT_ZNMMPCLIENTLINE_H
#define ZN_GATEWAY_ENDPOINT_ZNMMPCLIENTLINE_H

#include <cstdint>

#include "unitstate/tavgw_line.h"

// The per-line words the endpoint client and the phone class write for a
// line number that came with a signal or an endpoint: only the two phone
// lines have records.

inline void znMmpClientSetPotsState(int line, uint32_t state)
{
    if (tavgw_line_is_valid(line)) {
        g_tavgw_pots_line[line].pots_state = state;
    }
}

inline uint32_t znMmpClientGetPotsState(int line)
{
    return tavgw_line_is_valid(line) ? g_tavgw_pots_line[line].pots_state.load() : MEGACO_PORT_INACTIVE;
}

// Lets the line's queued digits leave.
inline void znMmpClientOpenDigitGate(int line)
{
    if (tavgw_line_is_valid(line)) {
        g_tavgw_pots_line[line].dial_ind_enable = 1;
    }
}

#endif
