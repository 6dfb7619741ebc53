#ifndef ZN_GATEWAY_CALL_VELCOR_CALL_PAIR_H
#define ZN_GATEWAY_CALL_VELCOR_CALL_PAIR_H

// Two phone lines that the controller put in one context speak through a
// conference bridge of their own, with no IP line: the gateway's two lines
// make one such pair at most. Like the call records it is changed only by
// the H.248 command that joins or separates the two lines, under the line
// lock that the on-hook confirmation takes to find the lines it holds.

// Both lines open and in a new bridge; 0, or -1 with nothing left behind
// (a line invalid or already in a bridge of another call, two equal lines,
// a media processor command refused) but what the media processor keeps of
// its undo: a bridge it will not destroy, with a line whose leave it refused,
// left over as a refused leave leaves them. Joining the pair that is already
// joined succeeds without a command. A pair left over from a refused leave
// or join is let go of first; kept still, the join is refused.
int velcor_call_pair_join(int line, int other);
// The bridge of the two lines ends, both lines are closed and their call
// states released; nothing happens (0) unless these two lines are joined.
// -1 when the media processor refused a leave or the destroy: a line the
// bridge keeps stays the pair's, open and in its bridge, and the bridge
// stays, with or without lines, left over for the next join of a line to
// let go of (velcor_call_pair_release_left_over_locked).
int velcor_call_pair_leave(int line, int other);
// Under the line lock: what a refused leave kept, let go of again; 0 once
// nothing is left over, -1 while the media processor keeps some of it.
int velcor_call_pair_release_left_over_locked();
// The same, taking the line lock.
int velcor_call_pair_release_left_over();
// 1 when the line speaks in the pair.
int velcor_call_pair_holds(int line);

#endif
