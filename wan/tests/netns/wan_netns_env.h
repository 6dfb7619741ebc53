#ifndef ZN_WAN_TESTS_NETNS_WAN_NETNS_ENV_H
#define ZN_WAN_TESTS_NETNS_WAN_NETNS_ENV_H

// The netns tests run in a network namespace of their own, made by the test
// process itself (each CTest case is its own process): a loopback, and a
// veth pair whose one end is the PON interface "pon0" and whose other end,
// "olt0", stands for the network behind it. The tool shims of wan/tools
// stand in for the VLAN tool, the DHCP client and the PPPoE dialler.

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/external_tools.h"
#include "wan/src/wan_if.h"
#include "wan/tests/wan_test_env.h"

namespace wantest {

class NetnsEnv : public WanEnv {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "network namespaces need root";
        }
        if (unshare(CLONE_NEWNET) != 0) {
            GTEST_SKIP() << "cannot make a network namespace: " << std::strerror(errno);
        }
        WanEnv::SetUp();
        setenv("PLATFORM_TOOLS_DIR", LINTARO_TOOLS_DIR, 1);
        setenv("LINTARO_PON_IF", "pon0", 1);
        ASSERT_EQ(sh("ip link set lo up && ip link add pon0 type veth peer name olt0 && ip link set pon0 up && "
                     "ip link set olt0 up"),
                  0);
        ASSERT_EQ(wan_get_if_hwaddr("pon0", wan_pon_mac()), 0);
    }

    void TearDown() override
    {
        // DHCP client shims left by a failed test would keep running.
        if (DIR* dir = opendir(scratch.path().c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string name = e->d_name;
                if (name.rfind("dhcpc-", 0) == 0) {
                    int pid = std::atoi(zntest::readWholeFile(scratch.file(name)).c_str());
                    if (pid > 0) {
                        kill(pid, SIGTERM);
                    }
                }
            }
            closedir(dir);
        }
    }

    static int sh(const std::string& command)
    {
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::string shellOut(const std::string& command)
    {
        int status = 0;
        return runCommand(command + " 2>&1", &status);
    }

    static bool hasInterface(const std::string& name) { return sh("ip link show dev " + name + " >/dev/null 2>&1") == 0; }
};

}  // namespace wantest

#endif
