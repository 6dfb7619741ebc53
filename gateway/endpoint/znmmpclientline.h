#ifndef ZN_GATEWAY_ENDPOINT_ZNMMPCLIENTLINE_H
#define ZN_GATEWAY_ENDPOINT_ZNMMPCLIENTLINE_H

#include "unitstate/tavgw_line.h"

// Lets the line's queued digits leave: the endpoint client and the phone
// class open the gate for a line number that came with a signal or an
// endpoint, and only the two phone lines have records.
inline void znMmpClientOpenDigitGate(int line)
{
    if (tavgw_line_is_valid(line)) {
        g_tavgw_pots_line[line].dial_ind_enable = 1;
    }
}

#endif
