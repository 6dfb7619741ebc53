#ifndef ZN_GATEWAY_CALL_VELCOR_CALL_WAYS_H
#define ZN_GATEWAY_CALL_VELCOR_CALL_WAYS_H

#include "gateway/call/velcor_call.h"

// The ways a call's media pass (VELCOR_CALL_*), as the media processor
// carries them out. The phone line stays in the call's bridge whatever the
// ways; the call's IP line is opened with the direction word of the ways it
// passes (a change of direction opens it anew) and sits in the bridge while
// it passes any, out of it (as a line that Topology isolates) while it
// passes none, keeping then the direction it had.

// The direction word a session opened for the call gives its IP line
// (VELCOR_MEDIA_DIRECTION_*), and whether that line joins the call's bridge.
uint32_t velcor_call_ip_direction(const velcor_call* call);
bool velcor_call_ip_line_bridged(const velcor_call* call);
// The call's IP line into its bridge, or out of it, where the call's record
// says it is not yet (the call knows where its line is, and asks the media
// processor nothing else). 0, or -1 when the media processor refused.
int velcor_call_ip_line_join(velcor_call* call);
int velcor_call_ip_line_leave(velcor_call* call);

// From now on the call's media pass these ways, its IP line (if any) put
// where they want it (opened anew, it runs the jitter the call set on the
// old one). 0; 1 when the IP line was opened anew; -1 when the media
// processor failed, the call's ways and IP line left as they were. A null
// call answers 0.
int velcor_call_set_ways(velcor_call* call, uint32_t ways);

#endif
