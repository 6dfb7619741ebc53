#ifndef ZN_CORE_TESTS_NETNS_PRIVATE_NETNS_H
#define ZN_CORE_TESTS_NETNS_PRIVATE_NETNS_H

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

// Tests that need fixed ports run their body in a child process (a death-test
// child) that first moves into a network namespace of its own with only the
// loopback interface up, so no other program's ports get in the way.

inline bool enterPrivateNetns()
{
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET)");
        return false;
    }
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    return up;
}

// Whether this process may make network namespaces at all (root, and not
// held back by a container), tried in a child so this process stays put.
inline bool canMakeNetns()
{
    if (geteuid() != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        std::_Exit(unshare(CLONE_NEWNET) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#define ZN_SKIP_UNLESS_ROOT()                                                                    \
    do {                                                                                         \
        if (!canMakeNetns()) {                                                                   \
            GTEST_SKIP() << "a network namespace of its own needs root allowed to make one here"; \
        }                                                                                        \
    } while (0)

// Runs the statements in a child inside a private namespace; the child exits
// with 0 when they hold. The statements use NETNS_CHECK to fail with a message.
#define ZN_IN_PRIVATE_NETNS(body)                                          \
    EXPECT_EXIT(                                                           \
        {                                                                  \
            if (!enterPrivateNetns()) {                                    \
                std::fprintf(stderr, "no private network namespace\n");    \
                std::_Exit(2);                                             \
            }                                                              \
            body;                                                          \
            std::_Exit(0);                                                 \
        },                                                                 \
        ::testing::ExitedWithCode(0), "")

#define NETNS_CHECK(cond)                                                          \
    do {                                                                           \
        if (!(cond)) {                                                             \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::_Exit(1);                                                         \
        }                                                                          \
    } while (0)

#endif
