// The outside programs that bring a connection's address up: the DHCP
// client and the PPPoE dialler, started in the background and stopped
// through the DHCP client's pid file or the dialler's stop tool (each stop
// done once the client or dialler is gone, and failed while it is not); and
// what an earlier run left of a connection, taken back.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/osal/osal.h"
#include "wan/src/wan_if.h"
#include "wan/src/wan_settings.h"
#include "wan/src/wan_state.h"

int wan_start_dhcpc(wan_dhcpc_param param, const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    int N = wan_if_index(name);
    if (!wan_slot_in_range(N)) {
        return -1;
    }
    uint32_t svc = 0;
    if (int result = wan_svcmap_get(N, &svc); result != 0) {
        WAN_FAILED_AT("wan_svcmap_get");
        return result;
    }
    param.VendorClassID[sizeof param.VendorClassID - 1] = '\0';
    const std::string pidFile = wan_pid_file(name);
    const std::string service = std::to_string(static_cast<long>(svc));
    const char* argv[] = {"udhcpc", "-i", name, "-p", pidFile.c_str(), "-S", service.c_str(), nullptr, nullptr, nullptr};
    if (param.VendorClassID[0] != '\0') {
        argv[7] = "-V";
        argv[8] = param.VendorClassID;
    }
    if (wan_spawn_cmd(argv) != 0) {
        wan_cmd_failed(__func__, __LINE__, argv);
        return -1;
    }
    return 0;
}

namespace {

// Ends the connection's DHCP client pid and waits, within a tool's time
// limit, until it has given its lease back, so that nothing it undoes meets
// the next connection of the slot. A pid that is no longer this client's is
// left alone. 0 once the client is gone (or was already); -1 when it cannot
// be signalled or still runs at the limit.
int endDhcpClient(const char* name, int pid)
{
    // Opened before the check, so the process signalled is the one checked
    // even if it ends and its pid is taken meanwhile.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (wan_dhcpc_pid(name) != pid) {
        std::printf("%s()-%d: pid %d is no DHCP client of %s: not signalled\n", __func__, __LINE__, pid, name);
        if (handle >= 0) {
            close(handle);
        }
        return 0;
    }
    if (handle < 0) {
        return wan_kill_pid(pid);
    }
    std::printf("kill() pid=%d\n", pid);
    int result = 0;
    if (syscall(SYS_pidfd_send_signal, handle, SIGTERM, nullptr, 0) == 0) {
        pollfd ended = {handle, POLLIN, 0};
        while (poll(&ended, 1, wan_command_timeout_ms()) < 0 && errno == EINTR) {
        }
        if ((ended.revents & POLLIN) == 0) {
            std::printf("%s()-%d: DHCP client %d of %s still runs\n", __func__, __LINE__, pid, name);
            result = -1;
        }
    } else if (errno != ESRCH) {
        std::printf("%s()-%d: DHCP client %d of %s not signalled, errno: %d\n", __func__, __LINE__, pid, name, errno);
        result = -1;
    }
    close(handle);
    return result;
}

// Whether the PPP interface that the connection's dialler brings up
// (ppp<N + 256>) is there.
bool dialled(const char* name)
{
    const int N = wan_if_index(name);
    return wan_slot_in_range(N) && if_nametoindex(("ppp" + std::to_string(N + 256)).c_str()) != 0;
}

// Waits, within a tool's time limit, until no process of the connection's
// dialler is left; true once none is.
bool diallerEnded(const char* name)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(wan_command_timeout_ms());
    for (;;) {
        const std::vector<int> pids = wan_dialler_pids(name);
        if (pids.empty()) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        // One process at a time: the list is read again once it ends.
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, pids.front(), 0));
        if (handle >= 0) {
            pollfd ended = {handle, POLLIN, 0};
            while (poll(&ended, 1, static_cast<int>(left.count())) < 0 && errno == EINTR) {
            }
            close(handle);
        } else if (errno != ESRCH) {
            // No pid descriptors here (an older kernel, or a filter that
            // refuses them): the list is read again in short steps.
            usleep(static_cast<useconds_t>(std::min<long>(left.count(), 50) * 1000));
        }
    }
}

// Runs the dialler's stop tool for the connection and waits for it, so
// that what it takes away is gone before the next request. The stop is
// done (0) once the dialler is: when the tool succeeded, its processes are
// given a tool's time limit to end; when it failed (as it does for a
// dialler already gone), no process of the dialler may be left, nor its PPP
// interface. Otherwise the stop fails (-1), and no second dialler is
// started beside the one that runs.
int hangUp(const char* name)
{
    const char* argv[] = {"pppoe-stop", name, nullptr};
    const bool stopped = wan_run_cmd(argv) == 0;
    if (!stopped) {
        wan_cmd_failed(__func__, __LINE__, argv);
    }
    if (stopped ? !diallerEnded(name) : !wan_dialler_pids(name).empty()) {
        std::printf("%s()-%d: the dialler of %s still runs\n", __func__, __LINE__, name);
        return -1;
    }
    return stopped || !dialled(name) ? 0 : -1;
}

}  // namespace

int wan_stop_dhcpc(const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    osTaskDelay(1000);
    int pid = -1;
    if (int result = wan_get_pid(wan_pid_file(name).c_str(), &pid); result != 0) {
        WAN_FAILED_AT("get_dhcpc_pid");
        return result;
    }
    if (pid == -1) {
        return 0;
    }
    return endDhcpClient(name, pid);
}

void wan_reclaim_if(const char* name)
{
    const int N = wan_if_index(name);
    if (!wan_if_named(name) || !wan_slot_in_range(N)) {
        return;
    }
    // Most slots never had a client: no pid file, nothing to say.
    if (access(wan_pid_file(name).c_str(), F_OK) == 0) {
        if (const int pid = wan_dhcpc_pid(name); pid != -1) {
            endDhcpClient(name, pid);
        }
    }
    if (dialled(name) || !wan_dialler_pids(name).empty()) {
        hangUp(name);
    }
    // Only a link of the PON interface is one of ours; anything else of
    // that name is left for the link's making to refuse.
    std::string shown;
    const char* show[] = {"ip", "-o", "link", "show", "dev", name, nullptr};
    if (if_nametoindex(name) != 0 && wan_run_capture(show, &shown) == 0 &&
        shown.find(std::string(": ") + name + "@" + wan_pon_ifname() + ":") != std::string::npos &&
        wan_del_vif(name) != 0) {
        WAN_FAILED_AT("wan_del_vif");
    }
    std::remove(wan_if_dns_file(name).c_str());
}

int wan_restart_dhcpc(wan_dhcpc_param param, const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    if (int result = wan_stop_dhcpc(name); result != 0) {
        WAN_FAILED_AT("wan_stop_dhcpc");
        return result;
    }
    osTaskDelay(100);
    int result = wan_start_dhcpc(param, name);
    if (result != 0) {
        WAN_FAILED_AT("wan_start_dhcpc");
    }
    return result;
}

int wan_start_pppoe_dial(wan_pppoe_param param, const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    param.Username[sizeof param.Username - 1] = '\0';
    param.Password[sizeof param.Password - 1] = '\0';
    if (param.Username[0] == '\0' || param.Password[0] == '\0') {
        return -1;
    }
    if (param.ConnectionType != WAN_CNCT_ROUTED) {
        return static_cast<int>(WAN_ERR_NOT_ALLOWED);
    }
    int N = wan_if_index(name);
    if (!wan_slot_in_range(N)) {
        return -1;
    }
    uint32_t svc = 0;
    if (wan_svcmap_get(N, &svc) != 0) {
        WAN_FAILED_AT("wan_svcmap_get");
        return -1;
    }
    if (!wan_dialler_pids(name).empty()) {
        std::printf("%s()-%d: the dialler of %s still runs: no second one\n", __func__, __LINE__, name);
        return -1;
    }
    const std::string unit = std::to_string(static_cast<long>(param.PppUnit));
    const std::string service = std::to_string(static_cast<long>(svc));
    const char* argv[] = {"pppoe-connect", name, param.Username, param.Password, "1492", "60",
                          unit.c_str(),    service.c_str(), nullptr};
    if (wan_spawn_cmd(argv) != 0) {
        // The failure line names the command without the password.
        const char* shown[] = {"pppoe-connect", name, param.Username, "******", "1492", "60",
                               unit.c_str(),    service.c_str(), nullptr};
        wan_cmd_failed(__func__, __LINE__, shown);
        return -1;
    }
    return 0;
}

int wan_stop_pppoe_dial(wan_pppoe_param, const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    osTaskDelay(1000);
    return hangUp(name);
}

int wan_restart_pppoe_dial(wan_pppoe_param param, const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    if (int result = wan_stop_pppoe_dial(param, name); result != 0) {
        WAN_FAILED_AT("wan_stop_pppoe_dial");
        return result;
    }
    osTaskDelay(100);
    int result = wan_start_pppoe_dial(param, name);
    if (result != 0) {
        WAN_FAILED_AT("wan_start_pppoe_dial");
    }
    return result;
}

int wan_get_pid(const char* path, int* pid)
{
    if (path == nullptr || *path == '\0' || pid == nullptr) {
        return -1;
    }
    if (wan_get_file_size(path) == 0) {
        *pid = -1;
        return 0;
    }
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::printf("%s()-%d: file: %s fopen error.\n", __func__, __LINE__, path);
        return -1;
    }
    char text[128] = {};
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        std::printf("%s()-%d: file: %s fread error.\n", __func__, __LINE__, path);
        return -1;
    }
    long value = std::strtol(text, nullptr, 10);
    // Only a real process id is ever signalled: 0 or a negative number
    // would reach a whole process group.
    *pid = value > 0 && value <= 0x3fffffff ? static_cast<int>(value) : -1;
    std::printf("%s()-%d: pid=%d\n", __func__, __LINE__, *pid);
    return 0;
}
