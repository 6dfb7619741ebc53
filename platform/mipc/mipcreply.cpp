#include "platform/mipc/mipcreply.h"

#include <mutex>

#include <unistd.h>

namespace {

struct Pending {
    uint32_t ticket = 0;  // 0: an empty place
    int channel = -1;
};

std::mutex tableLock;
// Ticket n waits at place n % REPLY_PENDING_MAX, so a newer request pushes
// out the oldest.
Pending pending[REPLY_PENDING_MAX];
uint32_t lastTicket = 0;

}  // namespace

uint32_t mipcReplyKeep(int channel)
{
    if (channel < 0) {
        return 0;
    }
    uint32_t ticket;
    int pushedOut;
    {
        std::lock_guard<std::mutex> hold(tableLock);
        ticket = ++lastTicket;
        if (ticket == 0) {
            ticket = ++lastTicket;
        }
        Pending& place = pending[ticket % REPLY_PENDING_MAX];
        pushedOut = place.channel;
        place = Pending{ticket, channel};
    }
    if (pushedOut >= 0) {
        close(pushedOut);
    }
    return ticket;
}

int mipcReplyTake(uint32_t ticket)
{
    if (ticket == 0) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(tableLock);
    Pending& place = pending[ticket % REPLY_PENDING_MAX];
    if (place.ticket != ticket) {
        return -1;
    }
    const int channel = place.channel;
    place = Pending{};
    return channel;
}
