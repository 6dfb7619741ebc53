#ifndef ZN_TESTING_LOOPBACK_H
#define ZN_TESTING_LOOPBACK_H

#include <cstdio>
#include <random>
#include <string>

namespace zntest {

// The fixed loopback address a test names (127.B.C.D), moved into a block of
// 127.0.0.0/8 that this test process draws once at random: a second run of
// the suite on the same machine does not meet the first on the same address
// and port, and the addresses of one test stay apart as the test numbered
// them (B and C are shifted alike for all of them, D is kept). The drawn
// second number is never 0 or 1, where the unmoved addresses live.
inline std::string loopbackAddress(const std::string& address)
{
    static const int shiftB = std::random_device{}() % 252;
    static const int shiftC = std::random_device{}() % 256;
    int a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(address.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4 || a != 127) {
        return address;
    }
    return "127." + std::to_string(2 + (b + shiftB) % 252) + "." + std::to_string((c + shiftC) % 256) + "." +
           std::to_string(d);
}

} // namespace zntest

#endif
