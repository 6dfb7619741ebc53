// tavrin, the H.248 media gateway: reads its configuration, starts the
// gateway on its own thread and serves the "tavrin" mipc endpoint for ever.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "gateway/app/tavgw_start.h"
#include "gateway/app/tavrin_mipc.h"
#include "gateway/log/velcor_log.h"
#include "platform/devices/pfdevsimctl.h"

int main(int argc, char** argv)
{
    // A running log redirected to a file shows each line as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    tavgw_signals_block();
    int useFlag = 1;
    int simTerms = 3;
    int startDelay = 0;
    tavgw_parse_args(argc, argv, &useFlag, &simTerms, &startDelay);
    if (mipc_init("tavrin", 0, 0) == -1) {
        // No log listener exists yet: the reason goes to stderr as well.
        std::fprintf(stderr, "tavrin: unable to initialize mipc: %s\n", mipc_init_error());
        VELCOR_LOG_ERROR("Unable to initialize mipc");
        return -1;
    }
    // The simulated platform, when asked for, is in place before any device
    // is opened (and only in the instance that owns the endpoint).
    pfDevSimFromEnvironment();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    tavgw_signals_install();
    tavgw_init();
    tavgw_daemonize();
    tavgw_start_gateway();
    mipc_server_run();
}
