/*
 * Checks, inside a private network namespace where no other program holds ports, how any-port UDP
 * sockets and socket engines' control sockets pick their port. In these checks they take the
 * lowest free port from 49152 up. Each body runs in a child through ZN_IN_PRIVATE_NETNS and fails
 * through NETNS_CHECK. A test is skipped where namespaces can't be made.
 */
#include <arpa/inet.h>
#include <sys/resource.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/kernel/znsocket.h"
#include "core/kernel/znsocketengine.h"
#include "core/tests/netns/private_netns.h"

namespace {

void firstFreePortIsTheFirstDynamicOne()
{
    ZnSocket a;
    NETNS_CHECK(znSocketConstructUdpAnyPort(&a) == &a);
    NETNS_CHECK(znSocketGetLocalPort(&a) == 49152);
    ZnSocket b;
    NETNS_CHECK(znSocketConstructUdpAnyPort(&b) == &b);
    NETNS_CHECK(znSocketGetLocalPort(&b) == 49153);
    ZnSocketAddr local;
    NETNS_CHECK(znSocketGetLocalAddress(&b, &local) != nullptr);
    NETNS_CHECK(*znSocketAddrGetIpv4Addr(&local) == htonl(INADDR_ANY));
    // Once a's port is free, the next socket gets 49152 again, so the search restarts at 49152
    // rather than after the last port given.
    znSocketDestruct(&a);
    ZnSocket c;
    NETNS_CHECK(znSocketConstructUdpAnyPort(&c) == &c);
    NETNS_CHECK(znSocketGetLocalPort(&c) == 49152);
}

void takenPortsAreSkipped()
{
    ZnSocket taken;
    NETNS_CHECK(znSocketConstructUdp(&taken, 49152) != nullptr);
    ZnSocket s;
    NETNS_CHECK(znSocketConstructUdpAnyPort(&s) == &s);
    NETNS_CHECK(znSocketGetLocalPort(&s) == 49153);
}

void noFreePortFails()
{
    // One descriptor for every dynamic port, beyond the usual soft limit.
    rlimit limit{};
    // Ports 49152 to 65535 are 16384 descriptors on top of the process's own, so the soft limit is
    // raised to 20000, with the hard limit where lower.
    NETNS_CHECK(getrlimit(RLIMIT_NOFILE, &limit) == 0);
    if (limit.rlim_cur < 20000) {
        limit.rlim_cur = 20000;
        limit.rlim_max = limit.rlim_max < 20000 ? 20000 : limit.rlim_max;
        NETNS_CHECK(setrlimit(RLIMIT_NOFILE, &limit) == 0);
    }
    // Static so 16384 sockets don't sit on the child's stack; they stay open until the child
    // exits.
    static ZnSocket held[65536 - 49152];
    for (uint32_t port = 49152; port <= 65535; ++port) {
        NETNS_CHECK(znSocketConstructUdp(&held[port - 49152], static_cast<uint16_t>(port)) != nullptr);
    }
    // Starting at 99 shows that a failure writes -1 as well as returning null.
    ZnSocket s = 99;
    NETNS_CHECK(znSocketConstructUdpAnyPort(&s) == nullptr);
    NETNS_CHECK(s == -1);
}

TEST(SocketAnyPortNetns, FirstFreePortFrom49152)
{
    ZN_SKIP_UNLESS_ROOT();
    ZN_IN_PRIVATE_NETNS(firstFreePortIsTheFirstDynamicOne());
}

TEST(SocketAnyPortNetns, TakenPortIsSkipped)
{
    ZN_SKIP_UNLESS_ROOT();
    ZN_IN_PRIVATE_NETNS(takenPortsAreSkipped());
}

TEST(SocketAnyPortNetns, NoFreePortFails)
{
    ZN_SKIP_UNLESS_ROOT();
    ZN_IN_PRIVATE_NETNS(noFreePortFails());
}

} // namespace

namespace {

void engineControlSocketsTakeTheFirstFreePorts()
{
    ZnSocketEngine first;
    ZnSocketEngine second;
    NETNS_CHECK(znSocketEngineConstruct(&first, 0, &znDefaultAlloc) == &first);
    NETNS_CHECK(znSocketEngineConstruct(&second, 0, &znDefaultAlloc) == &second);
    // The second engine gets the next port, and its control address is that port on loopback.
    NETNS_CHECK(znSocketGetLocalPort(&first.controlSocket) == 49152);
    NETNS_CHECK(znSocketGetLocalPort(&second.controlSocket) == 49153);
    NETNS_CHECK(znSocketAddrGetInetPort(&first.controlAddress) == 49152);
    NETNS_CHECK(*znSocketAddrGetIpv4Addr(&first.controlAddress) == htonl(INADDR_LOOPBACK));
    znSocketEngineStart(&first);
    znSocketEngineStop(&first);
    znSocketEngineDestruct(&second);
    znSocketEngineDestruct(&first);
}

TEST(SocketEngineNetns, ControlSocketsScanFrom49152OnLoopback)
{
    ZN_SKIP_UNLESS_ROOT();
    ZN_IN_PRIVATE_NETNS(engineControlSocketsTakeTheFirstFreePorts());
}

} // namespace
