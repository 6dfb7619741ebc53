// mipc-call: sends one request to a running program's endpoint and prints the
// reply, so a person can talk to it.
//
//   mipc-call [-t TIMEOUT_MS] ENDPOINT ID [HEX | @FILE]
//
// The payload is hex digits (spaces and ':' between bytes allowed) or the
// contents of FILE. Exit status: 0 answered, 1 bad arguments, 2 not sent,
// 3 no reply within the time-out.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "platform/mipc/mipcwire.h"
#include "platform/common/pfhex.h"
#include "platform/pfbytes.h"

namespace {

constexpr int DEFAULT_TIMEOUT_MS = 2000;

int usage()
{
    std::fprintf(stderr, "usage: mipc-call [-t TIMEOUT_MS] ENDPOINT ID [HEX | @FILE]\n");
    return 1;
}

bool parseLong(const char* text, long low, long high, long* value)
{
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) {
        return false;
    }
    *value = v;
    return true;
}

bool readFile(const char* path, std::vector<uint8_t>* bytes)
{
    FILE* f = std::fopen(path, "rbe");
    if (f == nullptr) {
        return false;
    }
    bytes->resize(MIPC_MAX_PAYLOAD + 1);
    size_t got = std::fread(bytes->data(), 1, bytes->size(), f);
    bool ok = std::ferror(f) == 0 && got <= MIPC_MAX_PAYLOAD;
    std::fclose(f);
    bytes->resize(got);
    return ok;
}

void printReply(const uint8_t* reply, uint32_t len)
{
    std::printf("reply: %u bytes\n", len);
    for (uint32_t row = 0; row < len; row += 16) {
        std::printf("%04x ", row);
        for (uint32_t i = row; i < row + 16 && i < len; ++i) {
            std::printf(" %02x", reply[i]);
        }
        std::printf("\n");
    }
    if (len >= 4) {
        int32_t result = pfLoadI32(reply);
        std::printf("result: %d (0x%08x)\n", result, static_cast<uint32_t>(result));
    } else {
        std::printf("result: none (reply shorter than 4 bytes)\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    long timeout = DEFAULT_TIMEOUT_MS;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-t") == 0) {
        if (!parseLong(argv[2], 1, INT_MAX, &timeout)) {
            return usage();
        }
        first = 3;
    }
    int count = argc - first;
    long id;
    if (count < 2 || count > 3 || !parseLong(argv[first + 1], INT32_MIN, INT32_MAX, &id)) {
        return usage();
    }
    std::vector<uint8_t> payload;
    if (count == 3) {
        const char* text = argv[first + 2];
        bool ok = text[0] == '@' ? readFile(text + 1, &payload)
                                   : pfHexParse(text, &payload) && payload.size() <= MIPC_MAX_PAYLOAD;
        if (!ok) {
            std::fprintf(stderr, "mipc-call: payload must be hex digits or @FILE of at most %u bytes\n",
                         MIPC_MAX_PAYLOAD);
            return 1;
        }
    }
    MipcClient client;
    if (mipc_client_open(&client, argv[first]) != 0) {
        int error = errno;
        sockaddr_un address;
        socklen_t length;
        if (mipcEndpointAddress(argv[first], &address, &length)) {
            std::fprintf(stderr, "mipc-call: cannot reach endpoint \"%s\" at %s: %s\n", argv[first], address.sun_path,
                         std::strerror(error));
        } else {
            std::fprintf(stderr, "mipc-call: cannot reach endpoint \"%s\": %s\n", argv[first], std::strerror(error));
        }
        return 2;
    }
    std::vector<uint8_t> reply(MIPC_MAX_PAYLOAD);
    uint32_t len = 0;
    int result = mipc_client_call(&client, static_cast<int32_t>(id), payload.data(),
                                  static_cast<uint32_t>(payload.size()), reply.data(),
                                  static_cast<uint32_t>(reply.size()), &len, static_cast<int>(timeout));
    mipc_client_close(&client);
    if (result == MIPC_CLIENT_TIMEOUT) {
        std::printf("no reply within %ld ms\n", timeout);
        return 3;
    }
    if (result != 0) {
        std::fprintf(stderr, "mipc-call: request failed: %s\n", std::strerror(errno));
        return 2;
    }
    printReply(reply.data(), len);
    return 0;
}
