// A program on the shared receive loop for the process tests.
//
//   mipc_echo_server NAME
//
// Id 0 is one-way (no reply); an id n from 1 to 8192 is answered with the
// first n bytes of the request buffer; other ids are ignored. Exits 3 when
// the endpoint cannot be registered.

#include <cstdio>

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
    if (argc != 2 || mipc_init(argv[1], 0, 0) == -1) {
        return 3;
    }
    mipc_server_run();
}
