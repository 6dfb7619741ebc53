#ifndef ZN_GATEWAY_CALL_VELCOR_CALL_PAIR_H
#define ZN_GATEWAY_CALL_VELCOR_CALL_PAIR_H

// Two phone lines that the controller put in one context speak through a
// conference bridge of their own, with no IP line: the gateway's two lines
// make one such pair at most. Like the call records it is changed only by
// the H.248 command that joins or separates the two lines, under the line
// lock that the on-hook confirmation takes to find the lines it holds.

// Both lines open and in a new bridge; 0, or -1 with nothing left behind
// (a line invalid or already in a bridge of another call, two equal lines,
// a media processor command refused). Joining the pair that is already
// joined succeeds without a command.
int velcor_call_pair_join(int line, int other);
// The bridge of the two lines ends, both lines are closed and their call
// states released; nothing happens unless exactly these two lines are
// joined.
void velcor_call_pair_leave(int line, int other);
// 1 when the line speaks in the pair.
int velcor_call_pair_holds(int line);

#endif
