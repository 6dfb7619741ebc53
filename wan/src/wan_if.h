#ifndef ZN_WAN_SRC_WAN_IF_H
#define ZN_WAN_SRC_WAN_IF_H

#include <cstdint>
#include <string>
#include <vector>

#include "wan/src/wan_records.h"

// Whether the interface layer was given a name at all.
inline bool wan_if_named(const char* name)
{
    return name != nullptr && *name != '\0';
}

// The interface layer: every change the WAN manager makes to Linux network
// state and every question it asks about it. Tools run from argument
// vectors (platform/shell), never through a shell (the one shell is the
// kernel-dump request's own command line); the DNS files are read and
// written here directly. Callers hold the manager's semaphore.

// Runs argv (NULL-terminated) and waits: 0 when it exited 0, else -1 after
// printing why.
int wan_run_cmd(const char* const* argv);
// The same, keeping its standard output.
int wan_run_capture(const char* const* argv, std::string* output);
// Starts argv and does not wait for it (the DHCP client, the dialler): 0
// once it has been handed to a process of its own, -1 otherwise.
int wan_spawn_cmd(const char* const* argv);
// argv as one line, for failure messages.
std::string wan_cmd_text(const char* const* argv);
// Prints the operation's "cmd = '...' failed." line.
void wan_cmd_failed(const char* function, int line, const char* const* argv);

int wan_kill_pid(int pid);
// Dotted text in the layer's one shared buffer (callers hold the semaphore).
const char* wan_ip_ntoa(uint32_t address);
// The same text as a value of its own, for callers without the semaphore.
std::string wan_ip_text(uint32_t address);
uint32_t wan_ip_aton(const char* text);
int wan_mask_len(uint32_t mask);
long wan_get_file_size(const char* path);
int wan_if_index(const char* name);
// True for an address usable on a connection (the last octet neither 0 nor
// 255, the first neither 127 nor above 223).
bool wan_ip_usable(uint32_t address);

// Appends text to path (made 0640 when missing, never through a link).
int wan_file_append(const std::string& path, const std::string& text);

// VLAN interfaces, links, addresses, routes.
int wan_add_vif(uint16_t vid, const char* name);
int wan_rem_vif(uint16_t tag);
int wan_del_vif(const char* name);
int wan_set_vif_vlanpri(const char* name, uint32_t priority);
int wan_set_if_link(const char* name, uint32_t state);
int wan_set_if_hwaddr(const uint8_t* mac, const char* name);
int wan_set_if_addr(uint32_t address, uint32_t mask, const char* name);
int wan_add_if_gw(uint32_t address, uint32_t mask, uint32_t gateway, const char* name);
int wan_del_if_gw(uint32_t address, uint32_t mask, uint32_t gateway, const char* name);

// DNS files.
int wan_add_if_dns(uint32_t server, const char* name);
int wan_del_if_dns(uint32_t server, const char* name);
int wan_update_if_policy_dns(uint32_t server, const char* name);
int wan_add_policy_dns(uint32_t server, const char* name);
int wan_del_policy_dns(uint32_t server, const char* name);

// DHCP client and PPPoE dialler.
int wan_start_dhcpc(wan_dhcpc_param param, const char* name);
int wan_stop_dhcpc(const char* name);
int wan_restart_dhcpc(wan_dhcpc_param param, const char* name);
int wan_start_pppoe_dial(wan_pppoe_param param, const char* name);
int wan_stop_pppoe_dial(wan_pppoe_param param, const char* name);
int wan_restart_pppoe_dial(wan_pppoe_param param, const char* name);
int wan_get_pid(const char* path, int* pid);
// Takes back what an earlier run of the manager left of connection name
// (its DHCP client, its dialler, the interface itself and its DNS file): a
// restart begins with every slot empty while Linux keeps what the slots
// made. Failures are printed; making the link afresh then says what stands.
void wan_reclaim_if(const char* name);
// The pid of the connection's DHCP client when its pid file names a process
// that is that client (its command line is the tool's, with this
// connection's interface and pid file), else -1: a client that died leaves
// its file, and the pid may since belong to anything.
int wan_dhcpc_pid(const char* name);
// The pids of the connection's dialler: processes of ours running the
// dialler for this interface (none once it is gone).
std::vector<int> wan_dialler_pids(const char* name);

// Queries.
int wan_get_if_link(const char* name, uint32_t* state);
int wan_get_if_addr(const char* name, uint32_t* address);
int wan_get_if_netmask(const char* name, uint32_t* mask);
int wan_get_if_remote_addr(const char* name, uint32_t* address);
int wan_get_if_hwaddr(const char* name, uint8_t* mac);
int wan_get_if_gw(const char* name, uint32_t* gateway);
int wan_get_if_dns(const char* name, uint32_t* primary, uint32_t* backup);
int wan_get_if_stat(const char* name, wan_if_stat* counters);
int wan_gen_if_hwaddr(const char* name, uint8_t* mac);

// Per-connection MAC and IP rules: accepted, nothing to install.
int wan_add_if_mac_rule(const uint8_t* mac, const char* name);
int wan_add_if_ip_rule(int rule, const char* name);
int wan_del_if_ip_rule(int rule, const char* name);

#endif
