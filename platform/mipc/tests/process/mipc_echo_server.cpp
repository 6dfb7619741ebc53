// A program on the shared receive loop for the process tests.
//
//   mipc_echo_server NAME [forked]
//
// Id 0 is one-way (no reply); an id n from 1 to 8192 is answered with the
// first n bytes of the request buffer; other ids are ignored. Exits 3 when
// the endpoint cannot be registered. With "forked", a child made after the
// registration serves, as a program that goes into the background does: it
// prints "serving in PID" and dies with this process, which waits for it.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/mipc/mipc.h"

namespace {

void echo_call(mipc_sender* sender, int32_t id, uint8_t* buffer)
{
    if (id <= 0 || static_cast<uint32_t>(id) > MIPC_MAX_PAYLOAD) {
        return;
    }
    if (mipc_response_msg(sender, id, buffer, static_cast<uint32_t>(id)) != 0) {
        std::printf("%s: failed to send response message\n", "echo_call");
    }
}

[[noreturn]] void mipc_server_run()
{
    mipc_receive_loop(echo_call);
}

}  // namespace

int main(int argc, char** argv)
{
    // Each failed send is seen by a test as soon as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool forked = argc == 3 && std::strcmp(argv[2], "forked") == 0;
    if ((argc != 2 && !forked) || mipc_init(argv[1], 0, 0) == -1) {
        return 3;
    }
    if (forked) {
        const pid_t child = fork();
        if (child < 0) {
            return 4;
        }
        if (child > 0) {
            int status = 0;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return 5;
        }
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::printf("serving in %d\n", static_cast<int>(getpid()));
    }
    mipc_server_run();
}
