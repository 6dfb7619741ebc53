#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcendpoint.h"

namespace {

constexpr long BACKOFF_FIRST_NS = 10L * 1000 * 1000;
constexpr long BACKOFF_LAST_NS = 1000L * 1000 * 1000;

// A receive that fails would fail again at once: say so once per run of
// failures, make the endpoint afresh, and wait longer each time it still fails.
void recover(unsigned failures, int error)
{
    if (failures == 1) {
        std::fprintf(stderr, "mipc: receive on endpoint \"%s\" failed: %s; registering it again\n",
                     mipcEndpointName(), std::strerror(error));
    }
    // A fresh socket is tried at once the first time; a run of failures
    // pauses whatever the new socket's fate, so nothing ever spins.
    if (mipcEndpointReopen() == 0 && failures == 1) {
        return;
    }
    long delay = BACKOFF_FIRST_NS;
    for (unsigned i = 1; i < failures && delay < BACKOFF_LAST_NS; ++i) {
        delay *= 2;
    }
    if (delay > BACKOFF_LAST_NS) {
        delay = BACKOFF_LAST_NS;
    }
    timespec pause = {delay / 1000000000L, delay % 1000000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Receives for ever, handing each request and its length to dispatch.
template <typename Dispatch>
[[noreturn]] void receiveLoop(Dispatch dispatch)
{
    mipc_sender sender;
    int32_t id;
    uint8_t buffer[MIPC_MAX_PAYLOAD];
    unsigned failures = 0;
    for (;;) {
        const int len = mipc_receive_msg(&sender, &id, buffer, sizeof buffer);
        if (len == -1) {
            recover(++failures, errno);
            continue;
        }
        failures = 0;
        dispatch(&sender, id, buffer, static_cast<uint32_t>(len));
    }
}

}  // namespace

void mipc_receive_loop(mipc_dispatch_fn dispatch)
{
    receiveLoop([dispatch](mipc_sender* sender, int32_t id, uint8_t* buffer, uint32_t) {
        dispatch(sender, id, buffer);
    });
}

void mipc_receive_loop_len(mipc_dispatch_len_fn dispatch)
{
    receiveLoop(dispatch);
}
