#ifndef ZN_TESTING_LOOPBACK_H
#define ZN_TESTING_LOOPBACK_H

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

namespace zntest {

namespace loopback_detail {

// The block of 127.0.0.0/8 this test process moves its addresses into: the
// second and third numbers are shifted alike for all of them.
struct Block {
    int shiftB = 0;
    int shiftC = 0;
    bool drawn = false;
};

inline std::mutex& blockMutex()
{
    static std::mutex m;
    return m;
}

inline Block& block()
{
    static Block b;
    return b;
}

// Claims a block for this process, as long as it lives, by a name in the
// abstract socket space of its network namespace: another test process that
// draws the same block finds the name taken and draws again. The descriptor
// is left open on purpose; the kernel lets go of the name with the process.
inline bool claim(int shiftB, int shiftC)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return true; // no claim possible: the bind of the test says so
    }
    const std::string name = "zn-test-loopback-" + std::to_string(shiftB) + "." + std::to_string(shiftC);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return false;
    }
    return true;
}

// With blockMutex held. A few draws at most: one whose claim is refused
// each time is still taken, and the bind of the test says so.
inline void draw(Block& b)
{
    static std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        b.shiftB = static_cast<int>(random() % 252);
        b.shiftC = static_cast<int>(random() % 256);
        if (claim(b.shiftB, b.shiftC)) {
            break;
        }
    }
    b.drawn = true;
}

} // namespace loopback_detail

// The fixed loopback address a test names (127.B.C.D), moved into the block
// of 127.0.0.0/8 this test process drew and claimed: a second run of the
// suite on the same machine does not meet the first on the same address and
// port, and the addresses of one test stay apart as the test numbered them
// (B and C are shifted alike for all of them, D is kept). The drawn second
// number is never 0 or 1, where the unmoved addresses live.
inline std::string loopbackAddress(const std::string& address)
{
    int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(address.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4 || a != 127) {
        return address;
    }
    std::lock_guard<std::mutex> hold(loopback_detail::blockMutex());
    loopback_detail::Block& block = loopback_detail::block();
    if (!block.drawn) {
        loopback_detail::draw(block);
    }
    return "127." + std::to_string(2 + (b + block.shiftB) % 252) + "." + std::to_string((c + block.shiftC) % 256) +
           "." + std::to_string(d);
}

// How many blocks a test binds its addresses in before it gives up.
constexpr int kLoopbackTries = 4;

// Binds what a test needs on its loopback addresses: bindAll names them
// through loopbackAddress and returns whether every bind succeeded. When one
// is taken (a process that does not claim its block uses it), another block
// is drawn and bindAll binds everything there again, replacing what it bound
// in the failed try, so the test's addresses stay together. True once a try
// bound; false when every try failed.
template <class BindAll>
bool bindInLoopbackBlock(BindAll bindAll)
{
    for (int attempt = 0; attempt < kLoopbackTries; ++attempt) {
        if (attempt > 0) {
            std::lock_guard<std::mutex> hold(loopback_detail::blockMutex());
            loopback_detail::draw(loopback_detail::block());
        }
        if (bindAll()) {
            return true;
        }
    }
    return false;
}

} // namespace zntest

#endif
