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

// The addresses a test names are 127.0.C.D and 127.1.C.D; a block takes
// both in two second numbers of its own, 127.(2 + 2k).C.D and
// 127.(3 + 2k).C.D, so no two blocks share an address.
constexpr int kBlocks = 126;

// The block this test process moves its addresses into, and the socket
// that claims it (-1 when none does).
struct Block {
    int shiftB = 0;
    int claim = -1;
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

// Claims block k for this process, as long as it keeps the returned
// descriptor, by a name in the abstract socket space of its network
// namespace (that of its loopback addresses too): another test process
// finds the name taken and draws another. -1 when the name is taken; -2
// when no claim can be made at all.
inline int claim(int k)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -2;
    }
    const std::string name = "zn-test-loopback-block-" + std::to_string(k);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// With blockMutex held. The first free block from a random one on, the
// one held skipped: it is let go once another is claimed. When every
// block is claimed (or none can be), a random one is used unclaimed, and
// the bind of the test says whether it is free.
inline void draw(Block& b)
{
    static std::random_device random;
    const int first = static_cast<int>(random() % kBlocks);
    int fd = -1;
    int k = first;
    for (int step = 0; step < kBlocks; ++step) {
        k = (first + step) % kBlocks;
        fd = claim(k);
        if (fd != -1) {
            break;
        }
    }
    if (b.claim >= 0) {
        close(b.claim);
    }
    b.claim = fd >= 0 ? fd : -1;
    b.shiftB = 2 * (fd == -1 ? first : k);
    b.drawn = true;
}

} // namespace loopback_detail

// The fixed loopback address a test names (127.B.C.D, B 0 or 1), moved into
// the block of 127.0.0.0/8 this test process drew and claimed: a second run
// of the suite on the same machine does not meet the first on the same
// address and port, and the addresses of one test stay apart as the test
// numbered them (B is shifted alike for all of them, C and D are kept). The
// moved second number is never 0 or 1, where the unmoved addresses live.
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
    return "127." + std::to_string(2 + (b + block.shiftB) % (2 * loopback_detail::kBlocks)) + "." +
           std::to_string(c) + "." + std::to_string(d);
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
