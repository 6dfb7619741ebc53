#include "media/voice/velcor_media_ring.h"

#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_port.h"
#include "unitstate/tavgw_line.h"

#include <mutex>

namespace {

struct Ring {
    std::mutex mutex;
    uint32_t holders = 0; // who holds the ring
    uint32_t silent = 0;  // the holders that hold it silent for now
    bool ringing = false; // the ringer as last driven
};

Ring& ringOf(int line)
{
    static Ring rings[VELCOR_MEDIA_PORTS];
    return rings[line];
}

bool isLine(int line)
{
    return line >= 0 && line < VELCOR_MEDIA_PORTS;
}

// Under the ring's mutex: the ringer as the holds ask.
void drive(int line, Ring& ring)
{
    const bool sounding = (ring.holders & ~ring.silent) != 0;
    if (sounding == ring.ringing)
        return;
    ring.ringing = sounding;
    if (sounding)
        velcor_media_ring_start(line, 0);
    else
        velcor_media_ring_stop(line);
}

// Under the ring's mutex: holder's hold sounding or silent, and the ringer
// as the holds then ask.
void sound(int line, Ring& ring, uint32_t holder, int sounding)
{
    if (sounding != 0)
        ring.silent &= ~holder;
    else
        ring.silent |= holder;
    drive(line, ring);
}

// Under the ring's mutex: nothing holds the ring any more. The ringer is
// turned off even where a display's pause left it silent, so the lamp shows
// the registration.
void letGo(int line, Ring& ring)
{
    ring.holders = 0;
    ring.silent = 0;
    ring.ringing = false;
    velcor_media_ring_stop(line);
    tavgw_line_state_to_hook(line, MEGACO_PORT_RINGING);
}

// The line's ring record under its mutex, handed to act; -1 for no such
// line.
template <typename Act>
int underLock(int line, Act act)
{
    if (!isLine(line))
        return -1;
    Ring& ring = ringOf(line);
    std::lock_guard<std::mutex> lock(ring.mutex);
    return act(ring);
}

} // namespace

int velcor_media_ring_hold(int line, uint32_t holder, int sounding)
{
    return underLock(line, [&](Ring& ring) {
        const int first = ring.holders == 0 ? 1 : 0;
        ring.holders |= holder;
        sound(line, ring, holder, sounding);
        return first;
    });
}

int velcor_media_ring_sound(int line, uint32_t holder, int sounding)
{
    return underLock(line, [&](Ring& ring) {
        if ((ring.holders & holder) == 0)
            return 0;
        sound(line, ring, holder, sounding);
        return 1;
    });
}

int velcor_media_ring_release(int line, uint32_t holder)
{
    return underLock(line, [&](Ring& ring) {
        if ((ring.holders & holder) == 0)
            return 0;
        ring.holders &= ~holder;
        ring.silent &= ~holder;
        if (ring.holders == 0)
            letGo(line, ring);
        else
            drive(line, ring);
        return 0;
    });
}

void velcor_media_ring_end(int line)
{
    underLock(line, [line](Ring& ring) {
        letGo(line, ring);
        return 0;
    });
}
