#include "platform/mipc/mipcreply.h"

#include <mutex>

#include <unistd.h>

namespace {

struct Pending {
    uint32_t ticket = 0;  // 0: an empty place
    int channel = -1;
};

std::mutex tableLock;
Pending pending[REPLY_PENDING_MAX];
uint32_t lastTicket = 0;

// An empty place, or else that of the oldest request (the one given its
// ticket longest ago, counted so that tickets may wrap).
Pending& placeForNext()
{
    Pending* oldest = &pending[0];
    for (Pending& place : pending) {
        if (place.ticket == 0) {
            return place;
        }
        if (lastTicket - place.ticket > lastTicket - oldest->ticket) {
            oldest = &place;
        }
    }
    return *oldest;
}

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
        Pending& place = placeForNext();
        pushedOut = place.channel;
        place = Pending{ticket, channel};
    }
    if (pushedOut >= 0) {
        // Emptied and shut for reading when its request was admitted.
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
    for (Pending& place : pending) {
        if (place.ticket == ticket) {
            const int channel = place.channel;
            place = Pending{};
            return channel;
        }
    }
    return -1;
}
