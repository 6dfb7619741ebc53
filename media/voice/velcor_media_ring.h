#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_RING_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_RING_H

#include <cstdint>

// The owner of a line's ring, as the line has one ringer for every signal
// that rings it. Each holder holds the ring while it runs: the ring signal
// from its start to its stop, the caller-ID display from its start to its
// stop (silent while it pauses for its record). The ringer rings while a
// holder holds it sounding, and goes off only when the last holder lets go,
// or when the line is closed, which ends every hold until its holder starts
// again. The call state that
// request 5 reads and the lamp follow it: each holder has the line read
// ringing as its start asks, the line reads as its hook is once the last
// lets go, and the lamp blinks while the ringer rings and shows the line's
// registration when it stops.
//
// Each line's record has a lock of its own, the last the media layer takes:
// after the line's display mutex and its port lock (the line's close ends the
// ring under the port lock); only the line chip is driven under it.

enum : uint32_t {
    VELCOR_MEDIA_RING_SIGNAL = 1u << 0,  // the ring signal
    VELCOR_MEDIA_RING_DISPLAY = 1u << 1, // the caller-ID display
};

// Takes or keeps holder's hold on the line's ring, sounding or silent for
// now. 1 when nothing held the ring before, 0 when it was held already, -1
// for no such line.
int velcor_media_ring_hold(int line, uint32_t holder, int sounding);
// Makes holder's hold sounding or silent while it holds the ring, in one
// step against the line's close: a hold the close ended stays ended, so a
// holder takes the ring again only by a new start. 1 when holder holds it,
// 0 when it does not, -1 for no such line.
int velcor_media_ring_sound(int line, uint32_t holder, int sounding);
// Lets go of holder's hold, if it holds the ring; the last holder to let go
// turns the ringer off. 0, or -1 for no such line.
int velcor_media_ring_release(int line, uint32_t holder);
// The line is closed: every hold ends and the ringer goes off.
void velcor_media_ring_end(int line);

#endif
