#ifndef ZN_WAN_TESTS_WAN_TEST_ENV_H
#define ZN_WAN_TESTS_WAN_TEST_ENV_H

// What the WAN manager's in-process tests share: a scratch folder for every
// file the manager writes, a state reset, tools that record how they were
// called, and little builders of records.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/wannotify/wannotify.h"
#include "testing/spawned_process.h"
#include "wan/src/wan_records.h"
#include "wan/src/wan_state.h"

namespace wantest {

inline uint32_t ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

// Whether process pid has ended (a zombie has ended too).
inline bool processEnded(int pid)
{
    const std::string stat = zntest::readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

// The records of set requests that bring a routed connection up, of the
// given services.
inline wan_ipcnct_cfg dhcpConnection(uint32_t serviceList)
{
    wan_ipcnct_cfg c{};
    c.BitMap = 0x2 | 0x40 | 0x80 | 0x2000;
    c.ServiceList = serviceList;
    c.Enable = 1;
    c.ConnectionType = WAN_CNCT_ROUTED;
    c.AddressingType = WAN_ADDR_DHCP;
    return c;
}

inline wan_pppcnct_cfg pppoeConnection(uint32_t serviceList)
{
    wan_pppcnct_cfg c{};
    c.BitMap = 0x2 | 0x80 | 0x100 | 0x4000 | 0x8000;
    c.ServiceList = serviceList;
    c.Enable = 1;
    c.ConnectionType = WAN_CNCT_ROUTED;
    std::strcpy(c.Username, "user");
    std::strcpy(c.Password, "secret");
    return c;
}

// A static connection; a gateway or DNS server of 0 is left out.
inline wan_ipcnct_cfg fixedConnection(uint32_t serviceList, uint32_t address, uint32_t mask, uint32_t gateway,
                                      uint32_t dns)
{
    wan_ipcnct_cfg c{};
    c.BitMap = 0x2 | 0x40 | 0x80 | 0x2000 | 0x4000 | 0x8000;
    c.ServiceList = serviceList;
    c.Enable = 1;
    c.ConnectionType = WAN_CNCT_ROUTED;
    c.AddressingType = WAN_ADDR_STATIC;
    c.ExternalIPAddress = address;
    c.SubnetMask = mask;
    if (gateway != 0) {
        c.BitMap |= 0x10000;
        c.DefaultGateway = gateway;
    }
    if (dns != 0) {
        c.BitMap |= 0x20000 | 0x40000 | 0x80000;
        c.DNSEnabled = 1;
        c.DNSOverrideAllowed = 1;
        c.DNSPrimary = dns;
    }
    return c;
}

class WanEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        mkdir(scratch.file("tools").c_str(), 0700);
        setenv("LINTARO_TMP_DIR", scratch.path().c_str(), 1);
        setenv("LINTARO_PID_DIR", scratch.path().c_str(), 1);
        setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
        setenv("PLATFORM_TOOLS_DIR", scratch.file("tools").c_str(), 1);
        setenv("PLATFORM_OS_TICK_US", "1", 1);
        setenv("LINTARO_PON_IF", "zn-no-pon", 1);
        wan_state_clear();
        *wan_voip_bind_get() = {};
        *wan_enabled_for_internet() = 1;
        pfWanNotifySetResult(PfWanService::Voip, 0);
        pfWanNotifySetResult(PfWanService::Cwmp, 0);
    }

    // A tool in the tools folder that appends its arguments, one call a
    // line, to <name>.calls and then runs body (a shell fragment).
    void recordingTool(const std::string& name, const std::string& body = "exit 0")
    {
        const std::string path = scratch.file("tools/" + name);
        std::ofstream out(path);
        out << "#!/bin/sh\necho \"$*\" >> '" << scratch.file(name + ".calls") << "'\n" << body << "\n";
        out.close();
        chmod(path.c_str(), 0700);
    }

    std::string calls(const std::string& name) const { return zntest::readWholeFile(scratch.file(name + ".calls")); }

    // Slot N as a connection of the given kind, as the set-up leaves it.
    wan_mcb& connection(int N, uint32_t addrType, uint32_t serviceList, bool done)
    {
        wan_mcb& s = *wan_mcb_get(N);
        s.valid = 1;
        s.done = done ? 1 : 0;
        std::snprintf(s.ifn, sizeof s.ifn, "wan%d", N);
        s.addr_type = addrType;
        s.cfg.ip.ServiceList = serviceList;
        if (addrType == WAN_ADDR_PPPOE) {
            s.cfg.ppp.ConnectionType = WAN_CNCT_ROUTED;
            std::snprintf(s.pppn, sizeof s.pppn, "ppp%d", N + 256);
        } else {
            s.cfg.ip.ConnectionType = WAN_CNCT_ROUTED;
        }
        return s;
    }

    zntest::ScratchDir scratch;
};

}  // namespace wantest

#endif
