/*
 * Serves the diagnostic and dump requests: VoIP binding, pinging from a temporary local alias or
 * from a connection's address, a trial connection on WAN_DIAG_SLOT, and kernel message dumps. The
 * trial goes through the locked common API: it creates the link, then the connection, polls the
 * slot until it is up, pings, and clears the connection before the link. Results are left in files
 * named by wan_tmp_file, which each request removes first. The semaphore is held only around state
 * reads, writes and clears, never across waits or external commands.
 */
#include "wan/src/wan_diag.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/osal/osal.h"
#include "wan/src/lintaro.h"
#include "wan/src/wan_commands.h"
#include "wan/src/wan_connect.h"
#include "wan/src/wan_if.h"
#include "wan/src/wan_iffile.h"
#include "wan/src/wan_settings.h"
#include "wan/src/wan_trace.h"

namespace {

// Number of polls for the trial connection, each made after osTaskDelay(1000).
constexpr int DIAG_WAITS = 76;

// Conversions made here run without the semaphore, so they never use the
// interface layer's shared buffer.
std::string dotted(uint32_t a)
{
    return wan_ip_text(a);
}

// Writes a result line in place of the file's content; the write's result.
int writeResult(const char* function, int line, const std::string& file, const std::string& text)
{
    // The newline is added here, and the file's content is replaced, not appended to.
    int result = wan_file_write(file, text + "\n");
    if (result != 0) {
        std::printf("%s()-%d: cmd = 'echo -e '%s' > %s' failed.\n", function, line, text.c_str(), file.c_str());
    }
    return result;
}

// Runs ping and puts what it printed into the result file (replacing it or
// appending to it), whatever ping's exit status. Ping's result.
int pingInto(const char* function, int line, const char* kind, const std::vector<std::string>& args,
             const std::string& file, bool append)
{
    // The pointers point into args, which outlives the run, and the list is closed with nullptr as
    // the runner expects.
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    argv.push_back(nullptr);
    WAN_TRACE("Ping %s: '%s'\n", kind, wan_cmd_text(argv.data()).c_str());
    std::string output;
    int result = wan_run_capture(argv.data(), &output);
    if (result != 0) {
        wan_cmd_failed(function, line, argv.data());
    }
    // Output is written even when ping failed, so the file holds ping's own text for the failure.
    if ((append ? wan_file_append(file, output) : wan_file_write(file, output)) != 0) {
        std::printf("%s()-%d: file: %s write error.\n", function, line, file.c_str());
    }
    return result;
}

// Only the low 16 bits count: 0x10005 is taken as 5 and passes.
bool vlanUsable(uint32_t vid)
{
    vid &= 0xffff;
    return vid >= 2 && vid <= 4094;
}

uint32_t checkDiag(const wan_diag_req& r)
{
    if (!vlanUsable(r.VlanID) || r.AddressingType < 1 || r.AddressingType > 3) {
        return WAN_ERR_VALUE;
    }
    if (r.AddressingType == 1) {
        bool ok = wan_ip_usable(r.ExternalIPAddress) && wan_mask_len(r.SubnetMask) != 0 &&
                  wan_ip_usable(r.DefaultGateway) && wan_same_subnet(r.ExternalIPAddress, r.DefaultGateway, r.SubnetMask);
        if (!ok) {
            return WAN_ERR_VALUE;
        }
    }
    return 0;
}

// Every diagnostic command targets device 1, slot WAN_DIAG_SLOT and connection 1.
wan_api_cmd diagCommand(uint32_t command)
{
    wan_api_cmd cmd{};
    cmd.Cmd = command;
    cmd.WANDevice = 1;
    cmd.WANConnectionDevice = WAN_DIAG_SLOT;
    cmd.WANXxConnection = 1;
    return cmd;
}

// The connection the diagnostic request asks for, as a set command.
wan_api_cmd connectionCommand(const wan_diag_req& r)
{
    // Type 3 becomes PPP command 13. BitMap 0xc182 names bits 1, 7, 8, 14 and 15, which the PPP
    // table checks as service list, Enable, connection type, username and password.
    if (r.AddressingType == 3) {
        wan_api_cmd cmd = diagCommand(13);
        wan_pppcnct_cfg c{};
        c.BitMap = 0xc182;
        c.ServiceList = 9;
        c.Enable = 1;
        c.ConnectionType = WAN_CNCT_ROUTED;
        // strnlen bounds the copy by the request field's size, and wan_copy_field then trims to
        // the record's width.
        wan_copy_field(c.Username, std::string(r.Username, strnlen(r.Username, sizeof r.Username)).c_str());
        wan_copy_field(c.Password, std::string(r.Password, strnlen(r.Password, sizeof r.Password)).c_str());
        std::memcpy(cmd.data, &c, sizeof c);
        return cmd;
    }
    wan_api_cmd cmd = diagCommand(8);
    wan_ipcnct_cfg c{};
    // Type 2 names bits 1, 6, 7 and 13 (service list, Enable, connection type, addressing type).
    // Type 1 adds bits 14 to 16, so its address, mask and gateway are checked and applied; for
    // type 2 they are copied but not named.
    c.BitMap = r.AddressingType == 1 ? 0x1e0c2 : 0x20c2;
    c.ServiceList = 9;
    c.Enable = 1;
    c.ConnectionType = WAN_CNCT_ROUTED;
    c.AddressingType = r.AddressingType;
    c.ExternalIPAddress = r.ExternalIPAddress;
    c.SubnetMask = r.SubnetMask;
    c.DefaultGateway = r.DefaultGateway;
    std::memcpy(cmd.data, &c, sizeof c);
    return cmd;
}

// Runs the client's own command line through the shell, under the tool
// time limit (its whole process group goes when the limit is past). Running
// the client's command is the dump request's job, and only root or this
// manager's user may send requests; no other text ever reaches a shell.
int runCommandLine(const std::string& line)
{
    // An empty line runs nothing and returns -1.
    if (line.empty()) {
        std::puts("system() command string unavailable.");
        return -1;
    }
    // Its commands are looked up as every tool of this manager is: in the
    // platform's tools folder first (the simulated platform's shims), then
    // on PATH.
    const char* tools = std::getenv("PLATFORM_TOOLS_DIR");
    // With PLATFORM_TOOLS_DIR set to "/opt/t" and PATH unset, the shell runs under env with
    // "PATH=/opt/t:/bin:/usr/bin". Without it, argv + 2 starts directly at /bin/sh with the
    // inherited PATH.
    const bool toolsFirst = tools != nullptr && *tools != '\0';
    const char* path = std::getenv("PATH");
    const std::string search =
        toolsFirst ? std::string("PATH=") + tools + ":" + (path != nullptr ? path : "/bin:/usr/bin") : "";
    const char* argv[] = {"env", search.c_str(), "/bin/sh", "-c", line.c_str(), nullptr};
    return wan_run_cmd(toolsFirst ? argv : argv + 2);
}

}  // namespace

// Only the connection-device index of each triple is compared, so a triple that differs in its
// other two numbers is not stored. A zero slot falls back to the other triple: signal slot 0 with
// media slot 3 stores the media triple as the signal and notifies slot 3. Always returns 0.
uint32_t WAN_keltoapi_voip_bind(uint32_t signalDevice, uint32_t signalConnectionDevice, uint32_t signalConnection,
                                uint32_t mediaDevice, uint32_t mediaConnectionDevice, uint32_t mediaConnection)
{
    WAN_TRACE("Parameters IN:\n");
    WAN_TRACE("VoipSignal={%ld}.{%ld}.{%ld}\n", static_cast<long>(signalDevice), static_cast<long>(signalConnectionDevice),
              static_cast<long>(signalConnection));
    WAN_TRACE("VoipMedia ={%ld}.{%ld}.{%ld}\n", static_cast<long>(mediaDevice), static_cast<long>(mediaConnectionDevice),
              static_cast<long>(mediaConnection));
    const wan_index_triple signal = {signalDevice, signalConnectionDevice, signalConnection};
    const wan_index_triple media = {mediaDevice, mediaConnectionDevice, mediaConnection};
    wan_sem_take();
    wan_voip_bind* bind = wan_voip_bind_get();
    if (bind->VoipSignal.WANConnectionDevice != signal.WANConnectionDevice) {
        bind->VoipSignal = signal.WANConnectionDevice != 0 ? signal : media;
        wan_dev_cnctdev_state_update_notify(static_cast<int>(bind->VoipSignal.WANConnectionDevice));
    }
    if (bind->VoipMedia.WANConnectionDevice != media.WANConnectionDevice) {
        bind->VoipMedia = media.WANConnectionDevice != 0 ? media : signal;
        wan_dev_cnctdev_state_update_notify(static_cast<int>(bind->VoipMedia.WANConnectionDevice));
    }
    wan_sem_give();
    WAN_TRACE("Parameters OUT:\n");
    WAN_TRACE("ret=%#lx:\n", 0ul);
    return 0;
}

int WAN_keltoapi_ping_remote(uint32_t WANDevice, uint32_t WANConnectionDevice, uint32_t WANXxConnection,
                             uint32_t remote_ip)
{
    WAN_TRACE("Parameters IN:\n");
    WAN_TRACE("WANDevice{%ld}.WANConnectionDevice{%ld}.WANXxConnection{%ld}\n", static_cast<long>(WANDevice),
              static_cast<long>(WANConnectionDevice), static_cast<long>(WANXxConnection));
    WAN_TRACE("remote_ip=%#lx\n", static_cast<unsigned long>(remote_ip));
    const std::string file = wan_tmp_file(".ping.result");
    std::remove(file.c_str());
    const std::string remote = dotted(remote_ip);
    int result;
    // Slot 0 pings through a temporary alias on eth1:0. The alias keeps all but the low 8 bits of
    // remote_ip and sets them to 2 when remote_ip is odd, else 1: 0x0a000005 gives 0x0a000002 and
    // 0x0a000004 gives 0x0a000001.
    if (WANConnectionDevice == 0) {
        const std::string alias = dotted((remote_ip & ~0xffu) | ((remote_ip & 1) != 0 ? 2 : 1));
        const char* up[] = {"ifconfig", "eth1:0", alias.c_str(), nullptr};
        if ((result = wan_run_cmd(up)) != 0) {
            wan_cmd_failed(__func__, __LINE__, up);
            return result;
        }
        result = pingInto(__func__, __LINE__, "local", {"ping", remote, "-c", "4", "-q"}, file, false);
        // The alias is removed whatever ping returned; a failure here is only printed and does not
        // change the result.
        const char* down[] = {"ifconfig", "eth1:0", "down", nullptr};
        if (wan_run_cmd(down) != 0) {
            wan_cmd_failed(__func__, __LINE__, down);
        }
    } else {
        wan_cnct_info info{};
        wan_sem_take();
        // Slots above WAN_SLOT_MAX are passed on as -1.
        int N = WANConnectionDevice <= WAN_SLOT_MAX ? static_cast<int>(WANConnectionDevice) : -1;
        wan_cnct_info_get(N, &info);
        wan_sem_give();
        // A connection that is not up gets a message in the result file, and the write's result is
        // returned instead of a ping result.
        if (info.ConnectionStatus != WAN_STATUS_UP) {
            return writeResult(__func__, __LINE__, file, "Wan connection down!");
        }
        result = pingInto(__func__, __LINE__, "remote", {"ping", remote, "-c", "4", "-q", "-I", dotted(info.ExternalIPAddress)},
                          file, false);
    }
    WAN_TRACE("Done!\n");
    return result;
}

uint32_t WAN_keltoapi_diag_connect(wan_diag_req req)
{
    WAN_TRACE("Parameters IN:\n");
    WAN_TRACE("VlanID            = %#lx\n", static_cast<unsigned long>(req.VlanID));
    WAN_TRACE("AddressingType    = %#lx\n", static_cast<unsigned long>(req.AddressingType));
    WAN_TRACE("ExternalIPAddress = %#lx\n", static_cast<unsigned long>(req.ExternalIPAddress));
    WAN_TRACE("SubnetMask        = %#lx\n", static_cast<unsigned long>(req.SubnetMask));
    WAN_TRACE("DefaultGateway    = %#lx\n", static_cast<unsigned long>(req.DefaultGateway));
    // Both texts are terminated in the local copy before they are traced or copied, so the bounded
    // copies never run past them.
    req.Username[sizeof req.Username - 1] = '\0';
    req.Password[sizeof req.Password - 1] = '\0';
    WAN_TRACE("Username          = %s\n", req.Username);
    WAN_TRACE("Password          = ******\n");
    if (uint32_t refused = checkDiag(req); refused != 0) {
        return refused;
    }
    const std::string file = wan_tmp_file(".diag.result");
    std::remove(file.c_str());

    wan_api_cmd link = diagCommand(5);
    // BitMap 0xf names all four link fields, checked as flag 1, mode 2, the VLAN ID and priority
    // 0.
    wan_eponlink_cfg linkCfg = {0xf, 1, 2, static_cast<uint16_t>(req.VlanID & 0xffff), 0};
    std::memcpy(link.data, &linkCfg, sizeof linkCfg);
    wan_api_cmd out{};
    uint32_t result = WAN_keltoapi_common_locked(link, &out);
    // A failed link leaves nothing to clear, so the request returns here.
    if (result != 0) {
        std::printf("%s()-%d: Create wanConnectionDev failed!\n", __func__, __LINE__);
        writeResult(__func__, __LINE__, file, "Create wanConnectionDev failed!");
        return result;
    }

    out = {};
    result = WAN_keltoapi_common_locked(connectionCommand(req), &out);
    if (result != 0) {
        std::printf("%s()-%d: Create xxConnection failed!\n", __func__, __LINE__);
        writeResult(__func__, __LINE__, file, "Create xxConnection failed!");
    } else {
        bool up = false;
        // Polling stops at the first poll that finds the slot up. The ping's exit status then
        // becomes the request's result.
        for (int wait = 0; wait < DIAG_WAITS && !up; ++wait) {
            osTaskDelay(1000);
            wan_cnct_info info{};
            wan_sem_take();
            wan_cnct_info_get(WAN_DIAG_SLOT, &info);
            wan_sem_give();
            if (info.ConnectionStatus == WAN_STATUS_UP) {
                up = true;
                // PPP pings the peer's remote address, IP pings the default gateway, both from the
                // connection's external address.
                uint32_t target = req.AddressingType == 3 ? info.RemoteIPAddress : info.DefaultGateway;
                result = static_cast<uint32_t>(pingInto(
                    __func__, __LINE__, "remote",
                    {"ping", dotted(target), "-c", "4", "-q", "-I", dotted(info.ExternalIPAddress)}, file, true));
            }
        }
        // On timeout the message goes to the file and stdout, but the returned result stays 0 from
        // the successful connection set.
        if (!up) {
            std::printf("%s()-%d: Waiting connection up timeout!\n", __func__, __LINE__);
            writeResult(__func__, __LINE__, file, "Waiting connection up timeout!");
        }
        WAN_TRACE("Deleting xxConnection...\n");
        // The connection is cleared first because the link clear is refused while the slot is
        // done; results of both clears are ignored.
        wan_sem_take();
        if (req.AddressingType == 3) {
            wan_dev_cnctdev_pppcnct_cfg_clr(WAN_DIAG_SLOT);
        } else {
            wan_dev_cnctdev_ipcnct_cfg_clr(WAN_DIAG_SLOT);
        }
        wan_sem_give();
    }
    WAN_TRACE("Deleting wanConnectionDev...\n");
    wan_sem_take();
    // Reached as well when the connection set failed, so the link made above is always cleared.
    wan_dev_cnctdev_eponlink_cfg_clr(WAN_DIAG_SLOT);
    wan_sem_give();
    WAN_TRACE("Done!\n");
    return result;
}

// Command 1 or 2 cats one of two platform dump files, command 0 runs the client's command line,
// and any other command is refused with WAN_ERR_VALUE before anything runs. After a successful
// step, dmesg's output replaces the dump file.
int sys_kmsg_dump(uint32_t cmd, const char* cmdline)
{
    WAN_TRACE("dump.cmd     = %#x\n", cmd);
    WAN_TRACE("dump.cmdline = %s\n", cmdline != nullptr ? cmdline : "");
    const std::string file = wan_tmp_file(".kmsg.dump");
    std::remove(file.c_str());
    if (cmd == 1 || cmd == 2) {
        const char* argv[] = {"cat", cmd == 1 ? "/sys/devices/platform/tpm/print/api_dump"
                                              : "/sys/devices/platform/tpm/print/pnc_dump", nullptr};
        if (int result = wan_run_cmd(argv); result != 0) {
            wan_cmd_failed(__func__, __LINE__, argv);
            return result;
        }
    } else if (cmd == 0) {
        // The line is cut at 127 characters. A null cmdline becomes an empty line, which
        // runCommandLine refuses with -1.
        const std::string line(cmdline != nullptr ? cmdline : "", cmdline != nullptr ? strnlen(cmdline, 127) : 0);
        if (int result = runCommandLine(line); result != 0) {
            std::printf("%s()-%d: cmd = '%s' failed.\n", __func__, __LINE__, line.c_str());
            return result;
        }
    } else {
        return static_cast<int>(WAN_ERR_VALUE);
    }
    const char* dmesg[] = {"dmesg", nullptr};
    std::string output;
    int result = wan_run_capture(dmesg, &output);
    // The file is written only when dmesg succeeded. Either failure is reported with the same
    // message and its own result.
    if (result == 0) {
        result = wan_file_write(file, output);
    }
    if (result != 0) {
        std::printf("%s()-%d: cmd = 'dmesg > %s' failed.\n", __func__, __LINE__, file.c_str());
        return result;
    }
    WAN_TRACE("Done!\n");
    return 0;
}
