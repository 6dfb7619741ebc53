// lintaro, the WAN connection manager: starts its tables, semaphore and
// scan task, registers the "lintaro" endpoint and serves its requests one
// at a time, for ever.

#include <cstdio>

#include "platform/mipc/mipc.h"
#include "wan/src/lintaro.h"

int main()
{
    // Each printed line is out before the reply that follows it leaves.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (lintaro_init() != 0) {
        std::puts("LINTARO init failed");
        return 1;
    }
    if (mipc_init("lintaro", 0, 0) == -1) {
        return 1;
    }
    mipc_server_run();
}
