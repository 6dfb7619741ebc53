#ifndef ZN_GATEWAY_TESTS_ENDPOINT_IPC_NAMESPACE_H
#define ZN_GATEWAY_TESTS_ENDPOINT_IPC_NAMESPACE_H

#include <sched.h>

// The line event queue has one fixed key on the machine. Where the test runs
// as root it takes a System V IPC namespace of its own before main (while the
// process has one thread, so every thread it starts shares it): tests that run
// at the same time then never meet in one queue, and a test may remove it.
inline const bool g_privateIpcNamespace = unshare(CLONE_NEWIPC) == 0;

#endif
