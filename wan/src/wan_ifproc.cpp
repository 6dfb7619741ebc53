// The outside programs that bring a connection's address up: the DHCP
// client and the PPPoE dialler, started in the background and stopped
// through the DHCP client's pid file or the dialler's stop tool.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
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
    return wan_kill_pid(pid);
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
    const char* argv[] = {"pppoe-stop", name, nullptr};
    if (wan_spawn_cmd(argv) != 0) {
        wan_cmd_failed(__func__, __LINE__, argv);
        return -1;
    }
    return 0;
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
