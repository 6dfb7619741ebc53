/*
 * Builds and reads the 12-byte frame head and finds and probes endpoint sockets. The head stores
 * kind, id and sequence number at offsets 0, 4 and 8, and a load checks the kind first. An
 * endpoint's path is the runtime folder plus the validated name plus ".sock". Liveness is tested
 * by connecting a throwaway datagram socket to that path.
 */
#include "platform/mipc/mipcwire.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/pfbytes.h"

void mipcHeadStore(uint8_t* at, MipcFrameKind kind, MipcHead head)
{
    pfStoreU32(at, static_cast<uint32_t>(kind));
    pfStoreI32(at + 4, head.id);
    pfStoreU32(at + 8, head.seq);
}

bool mipcHeadLoad(const uint8_t* at, MipcFrameKind kind, MipcHead* head)
{
    // A head of the other kind is refused before id or sequence number are read, so a reply never
    // decodes as a request.
    if (pfLoadU32(at) != static_cast<uint32_t>(kind)) {
        return false;
    }
    head->id = pfLoadI32(at + 4);
    head->seq = pfLoadU32(at + 8);
    return true;
}

std::string mipcRuntimeDir()
{
    const char* dir = std::getenv("MIPC_RUNTIME_DIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/run/mipc";
}

bool mipcNameValid(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '.') {
        return false;
    }
    size_t n = 0;
    for (; name[n] != '\0'; ++n) {
        char c = name[n];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        // The index check rejects a 33rd character: "n" repeated 32 times passes, since its last
        // index is 31, but 33 repeats fail at index 32.
        if (!ok || n == 32) {
            return false;
        }
    }
    return true;
}

bool mipcEndpointAddress(const char* name, sockaddr_un* address, socklen_t* length)
{
    if (!mipcNameValid(name)) {
        return false;
    }
    std::string path = mipcRuntimeDir() + "/" + name + ".sock";
    // The path needs room for its terminating byte too, so a path exactly as long as sun_path is
    // refused.
    if (path.size() >= sizeof address->sun_path) {
        return false;
    }
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

bool mipcEndpointLive(const sockaddr_un& address, socklen_t length)
{
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return true;
    }
    const bool live = connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    // errno is saved across close so that a caller that gets false still sees the reason connect
    // failed.
    const int error = errno;
    close(probe);
    errno = error;
    return live;
}
