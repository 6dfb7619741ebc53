// kelto, the management API server: registers the "kelto" endpoint and
// serves its requests one at a time, for ever.

#include <cstdio>

#include "management/src/kelto_dispatch.h"
#include "platform/mipc/mipc.h"

int main()
{
    // Each printed line is out before the reply that follows it leaves.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (mipc_init("kelto", 0, 0) == -1) {
        std::fprintf(stderr, "kelto: unable to initialize mipc: %s\n", mipc_init_error());
        return -1;
    }
    mipc_server_run();
}
