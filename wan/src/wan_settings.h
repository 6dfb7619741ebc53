#ifndef ZN_WAN_SRC_WAN_SETTINGS_H
#define ZN_WAN_SRC_WAN_SETTINGS_H

#include <string>

// Where the WAN manager keeps its files and which interface is the PON
// interface. Each comes from a setting with the unit's value as default, so
// tests (and the simulated platform) run in folders and namespaces of their
// own:
//   LINTARO_TMP_DIR  "/tmp"      DNS files and the request result files
//   LINTARO_PID_DIR  "/var/run"  the DHCP clients' pid files
//   LINTARO_PON_IF   "pon0"      the interface the VLAN links stand on
//   LINTARO_COMMAND_TIMEOUT "10" seconds a tool run for a request may take

std::string wan_tmp_file(const std::string& name);
std::string wan_pid_file(const std::string& ifname);
std::string wan_pon_ifname();
// The time limit of a tool run for a request, in milliseconds.
int wan_command_timeout_ms();

// The policy DNS file shared by all connections, and one connection's own.
std::string wan_policy_dns_file();
std::string wan_if_dns_file(const std::string& ifname);

#endif
