// VLAN sub-interfaces of the PON interface, link state, MAC and IPv4
// addresses, and each connection's policy routing table.

#include <cstdio>
#include <cstring>
#include <string>

#include "wan/src/wan_if.h"
#include "wan/src/wan_settings.h"
#include "wan/src/wan_state.h"

namespace {

// Runs argv; on failure prints the operation's line. The run's result.
int runReported(const char* function, int line, const char* const* argv)
{
    int result = wan_run_cmd(argv);
    if (result != 0) {
        wan_cmd_failed(function, line, argv);
    }
    return result;
}

// Builds a NULL-terminated argv on the stack from the arguments and passes the call's line number
// for the failure message. The lambda returns the command's result.
#define RUN(...)                                                  \
    [&] {                                                         \
        const char* const argv_[] = {__VA_ARGS__, nullptr};       \
        return runReported(__func__, __LINE__, argv_);            \
    }()

}  // namespace

int wan_add_vif(uint16_t vid, const char* name)
{
    // 4094 is the highest VLAN id accepted here.
    if (vid > 4094 || !wan_if_named(name)) {
        return -1;
    }
    const std::string pon = wan_pon_ifname();
    uint32_t state = 0;
    int result = wan_get_if_link(pon.c_str(), &state);
    if (result != 0) {
        WAN_FAILED_AT("wan_get_if_link");
        return result;
    }
    // State 1 means up. A PON link that is down returns WAN_ERR_PON_DOWN instead of -1, so callers
    // can tell the two apart.
    if (state != 1) {
        std::printf("%s()-%d: DEV: %s network is down.\n", __func__, __LINE__, pon.c_str());
        return static_cast<int>(WAN_ERR_PON_DOWN);
    }
    // Only an empty slot makes its link: an interface of its name is what an
    // earlier run left.
    wan_reclaim_if(name);
    const std::string id = std::to_string(vid);
    const std::string device = pon + "." + id;
    // Whatever still stands in the way (another interface's VLAN id or name,
    // a kernel without VLANs, a missing tool) fails its step: the link
    // cannot be made.
    if (RUN("vconfig", "add", pon.c_str(), id.c_str()) != 0) {
        return -1;
    }
    // vconfig creates "<pon>.<vid>", which is then renamed to name while down. If either step
    // fails, the new device is removed so no half-made VLAN stays behind.
    if (RUN("ip", "link", "set", "dev", device.c_str(), "down") != 0 ||
        RUN("ip", "link", "set", "dev", device.c_str(), "name", name) != 0) {
        RUN("vconfig", "rem", device.c_str());
        return -1;
    }
    // A failure to bring the link up is only printed; the interface exists, so the result is still
    // 0.
    if (wan_set_if_link(name, 1) != 0) {
        std::printf("%s()-%d: set dev: %s UP failed.)\n", __func__, __LINE__, name);
    }
    return 0;
}

int wan_rem_vif(uint16_t tag)
{
    // The VLAN id sits above the low 4 bits of tag. Tag 0x0641 gives vid 0x64, which is 100, and
    // removes "<pon>.100".
    uint16_t vid = static_cast<uint16_t>(tag >> 4);
    if (vid > 4094) {
        return -1;
    }
    const std::string device = wan_pon_ifname() + "." + std::to_string(vid);
    return RUN("vconfig", "rem", device.c_str());
}

int wan_del_vif(const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    return RUN("vconfig", "rem", name);
}

int wan_set_vif_vlanpri(const char* name, uint32_t priority)
{
    if (!wan_if_named(name) || priority >= 8) {
        return -1;
    }
    const std::string value = std::to_string(priority);
    // Maps kernel priority 0 to VLAN priority 0 to 7 on egress.
    return RUN("vconfig", "set_egress_map", name, "0", value.c_str());
}

int wan_set_if_link(const char* name, uint32_t state)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    // Any state other than 1 takes the link down.
    return RUN("ip", "link", "set", "dev", name, state == 1 ? "up" : "down");
}

int wan_set_if_hwaddr(const uint8_t* mac, const char* name)
{
    if (!wan_if_named(name) || mac == nullptr) {
        return -1;
    }
    // Six two-digit bytes with five colons take 17 characters plus the NUL.
    char text[18];
    std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return RUN("ifconfig", name, "hw", "ether", text);
}

int wan_set_if_addr(uint32_t address, uint32_t mask, const char* name)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    // The address is copied before the mask is converted, since both use the shared ntoa buffer. A
    // zero mask omits the netmask argument.
    const std::string dottedAddress = wan_ip_ntoa(address);
    if (mask == 0) {
        return RUN("ifconfig", name, dottedAddress.c_str());
    }
    const std::string dottedMask = wan_ip_ntoa(mask);
    return RUN("ifconfig", name, dottedAddress.c_str(), "netmask", dottedMask.c_str());
}

namespace {

struct PolicyRoute {
    std::string table;
    std::string priority;
    std::string subnet;  // network/prefix
    std::string address;
};

// The checks and names both routing operations share; 0 when they pass.
int policyRoute(uint32_t address, uint32_t mask, const char* name, PolicyRoute* route)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    int prefix = wan_mask_len(mask);
    // A prefix length of 0 (for example a zero mask) is rejected as WAN_ERR_VALUE.
    if (prefix == 0) {
        return static_cast<int>(WAN_ERR_VALUE);
    }
    int N = wan_if_index(name);
    if (!wan_slot_in_range(N)) {
        return -1;
    }
    route->table = std::to_string(100 + N);
    route->priority = std::to_string(32700 + N);
    route->subnet = std::string(wan_ip_ntoa(address & mask)) + "/" + std::to_string(prefix);
    route->address = wan_ip_ntoa(address);
    return 0;
}

}  // namespace

int wan_add_if_gw(uint32_t address, uint32_t mask, uint32_t gateway, const char* name)
{
    PolicyRoute r;
    if (int bad = policyRoute(address, mask, name, &r); bad != 0) {
        return bad;
    }
    const std::string via = wan_ip_ntoa(gateway);
    // Leftovers of an earlier call go first; on a first call these fail
    // harmlessly and say so.
    RUN("ip", "rule", "del", "pri", r.priority.c_str());
    // The rule sends traffic from the connection's own address to its private table. Deleting by
    // priority first keeps repeated calls from stacking duplicate rules.
    RUN("ip", "rule", "add", "from", r.address.c_str(), "table", r.table.c_str(), "pri", r.priority.c_str());
    // The table is emptied so only the default route and subnet route below remain in it.
    RUN("ip", "route", "flush", "table", r.table.c_str());
    RUN("ip", "route", "del", r.subnet.c_str(), "table", r.table.c_str());
    RUN("ip", "route", "add", "default", "via", via.c_str(), "dev", name, "table", r.table.c_str());
    RUN("ip", "route", "add", r.subnet.c_str(), "dev", name, "src", r.address.c_str(), "table", r.table.c_str());
    RUN("ip", "route", "flush", "cache");
    // Every step's failure is printed but not returned, so the result is 0 once the argument
    // checks pass.
    return 0;
}

// The gateway is not needed to remove the rule and empty the table, so it is ignored.
int wan_del_if_gw(uint32_t address, uint32_t mask, uint32_t, const char* name)
{
    PolicyRoute r;
    if (int bad = policyRoute(address, mask, name, &r); bad != 0) {
        return bad;
    }
    RUN("ip", "rule", "del", "pri", r.priority.c_str());
    RUN("ip", "route", "flush", "table", r.table.c_str());
    RUN("ip", "route", "del", r.subnet.c_str(), "table", r.table.c_str());
    return 0;
}
