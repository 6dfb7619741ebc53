/*
 * Holds the WAN manager's state in file-level arrays and gives 1-based access to it: connection
 * slots and LAN ports are indexed from 1, so element 0 of each array is never handed out.
 * Accessors return pointers into this storage. The getters copy fields out and return -1 for a bad
 * index or null destination, and WAN_ERR_NOT_CONFIGURED for a slot whose valid flag is 0. The
 * counter functions turn a connection config into its ServiceList and ConnectionType, then walk
 * COUNTER_RULES to test, raise or lower the per-class counters. wan_mcb_dump prints one slot to
 * stdout.
 */
#include "wan/src/wan_state.h"

#include <cstring>
#include <iterator>

namespace {

// Sized one past WAN_SLOT_MAX so slot N lives at slots[N]; no accessor here hands out slots[0].
// Like the other statics, it starts zeroed.
wan_mcb slots[WAN_SLOT_MAX + 1];
wan_lan_bind lanBind[WAN_LAN_PORTS + 1];
wan_cnct_counter counters;
wan_voip_bind voipBind;
// This is the only state that starts nonzero; wan_state_clear leaves it untouched, along with
// voipBind and ponMac.
uint32_t enabledForInternet = 1;
uint8_t ponMac[6];

// One capacity rule. count picks a counter inside wan_cnct_counter through a pointer to member,
// limit is the value at which that counter counts as full, and code is the error returned once it
// gets there.
struct CounterRule {
    int32_t wan_cnct_counter::*count;
    int32_t limit;
    uint32_t code;
};

// Each entry's position is its index in counts(), so the table and the switch must be reordered
// together. An entry added here without its own case falls to the default and applies only to
// ServiceList 8.
constexpr CounterRule COUNTER_RULES[] = {
    {&wan_cnct_counter::routed, 4, WAN_ERR_ROUTED_FULL},    {&wan_cnct_counter::bridged, 4, WAN_ERR_BRIDGED_FULL},
    {&wan_cnct_counter::tr069, 1, WAN_ERR_TR069_FULL},      {&wan_cnct_counter::voip, 2, WAN_ERR_VOIP_FULL},
    {&wan_cnct_counter::internet, 4, WAN_ERR_INTERNET_FULL}, {&wan_cnct_counter::other, 1, WAN_ERR_OTHER_FULL},
};

// Whether the rule at index applies to this ServiceList and ConnectionType.
bool counts(size_t index, uint32_t svc, uint32_t type)
{
    // Example: svc 7 with the routed bit set matches indexes 0, 2, 3 and 4, because 7 is in the
    // tr069, voip and internet classes; index 5 matches only 8.
    switch (index) {
    case 0: return (type & WAN_CNCT_ROUTED) != 0;
    case 1: return (type & WAN_CNCT_BRIDGED) != 0;
    case 2: return wan_svc_is_tr069(svc);
    case 3: return wan_svc_is_voip(svc);
    case 4: return wan_svc_is_internet(svc);
    default: return svc == 8;
    }
}

// kind 0 reads cfg as a wan_ipcnct_cfg and every other kind reads it as a wan_pppcnct_cfg, so cfg
// must really point to the matching type.
void svcAndType(int kind, const void* cfg, uint32_t* svc, uint32_t* type)
{
    if (kind == 0) {
        const auto* ip = static_cast<const wan_ipcnct_cfg*>(cfg);
        *svc = ip->ServiceList;
        *type = ip->ConnectionType;
    } else {
        const auto* ppp = static_cast<const wan_pppcnct_cfg*>(cfg);
        *svc = ppp->ServiceList;
        *type = ppp->ConnectionType;
    }
}

// Prints two leading spaces, the name, then six bytes as lowercase hex pairs with no newline; the
// caller ends the line.
void printMac(const char* name, const uint8_t* m)
{
    std::printf("  %s=%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", name, m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Prints one IP slot: first the static config c, then the dynamic info i. Flags and IPv4 addresses
// come out as raw hex numbers through %#x.
void dumpIp(const wan_ipcnct_cfg& c, const wan_ipcnct_info& i)
{
    std::printf("\tLanInterface=%#x  ServiceList=%#x  DHCPEnable=%#x  MulticastVlan=%ld\n", c.LanInterface,
                c.ServiceList, c.DHCPEnable, static_cast<long>(c.MulticastVlan));
    std::printf("\tVendorClassID=%s  Enable=%#x  ConnectionType=%#x  Name=%s\n", c.VendorClassID, c.Enable,
                c.ConnectionType, c.Name);
    std::printf("\tAutoDisconnectTime=%ld  IdleDisconnectTime=%ld  WarnDisconnectDelay=%ld  NATEnabled=%#x\n",
                static_cast<long>(c.AutoDisconnectTime), static_cast<long>(c.IdleDisconnectTime),
                static_cast<long>(c.WarnDisconnectDelay), c.NATEnabled);
    std::printf("\tAddressingType=%#x  ExternalIPAddress=%#x  SubnetMask=%#x  DefaultGateway=%#x\n",
                c.AddressingType, c.ExternalIPAddress, c.SubnetMask, c.DefaultGateway);
    std::printf("\tDNSEnabled=%#x  DNSOverrideAllowed=%#x  DNSPrimary=%#x  DNSBackup=%#x  MaxMTUSize=%ld\n",
                c.DNSEnabled, c.DNSOverrideAllowed, c.DNSPrimary, c.DNSBackup, static_cast<long>(c.MaxMTUSize));
    std::printf("\t");
    printMac("MACAddress", c.MACAddress);
    std::printf("  MACAddressOverride=%#x  ConnectionTrigger=%#x  RouteProtocolRx=%#x\n", c.MACAddressOverride,
                c.ConnectionTrigger, c.RouteProtocolRx);
    std::printf("\tShapingRate=%ld  ShapingBurstSize=%ld\n", static_cast<long>(c.ShapingRate),
                static_cast<long>(c.ShapingBurstSize));
    std::printf("\tConnectionStatus=%#x  PossibleConnectionTypes=%#x  Uptime=%ld  LastConnectionError=%#x\n",
                i.ConnectionStatus, i.PossibleConnectionTypes, static_cast<long>(i.Uptime), i.LastConnectionError);
    std::printf("\tRSIPAvailable=%#x  ExternalIPAddress=%#x  SubnetMask=%#x  DefaultGateway=%#x\n",
                i.RSIPAvailable, i.ExternalIPAddress, i.SubnetMask, i.DefaultGateway);
    std::printf("\tDNSPrimary=%#x  DNSBackup=%#x", i.DNSPrimary, i.DNSBackup);
    printMac("MACAddress", i.MACAddress);
    std::printf("  PortMappingNumberOfEntries=%ld\n", static_cast<long>(i.PortMappingNumberOfEntries));
}

// The PPPoE counterpart of dumpIp, with the same layout: config lines first, then dynamic lines.
void dumpPpp(const wan_pppcnct_cfg& c, const wan_pppcnct_info& i)
{
    std::printf("\tLanInterface=%#x  ServiceList=%#x  DHCPEnable=%#x  ProxyEnable=%#x  MAXUser=%ld\n",
                c.LanInterface, c.ServiceList, c.DHCPEnable, c.ProxyEnable, static_cast<long>(c.MAXUser));
    std::printf("\tMulticastVlan=%ld  Enable=%#x  ConnectionType=%#x  Name=%s\n", static_cast<long>(c.MulticastVlan),
                c.Enable, c.ConnectionType, c.Name);
    std::printf("\tAutoDisconnectTime=%ld  IdleDisconnectTime=%ld  WarnDisconnectDelay=%ld  NATEnabled=%#x\n",
                static_cast<long>(c.AutoDisconnectTime), static_cast<long>(c.IdleDisconnectTime),
                static_cast<long>(c.WarnDisconnectDelay), c.NATEnabled);
    // The password never leaves the process in a readable form.
    std::printf("\tUsername=%s  Password=******  MaxMRUSize=%ld\n", c.Username, static_cast<long>(c.MaxMRUSize));
    std::printf("\tDNSEnabled=%#x  DNSOverrideAllowed=%#x  DNSPrimary=%#x  DNSBackup=%#x\n", c.DNSEnabled,
                c.DNSOverrideAllowed, c.DNSPrimary, c.DNSBackup);
    std::printf("\t");
    printMac("MACAddress", c.MACAddress);
    std::printf("  MACAddressOverride=%#x\n", c.MACAddressOverride);
    std::printf("\tPPPoEACName=%s  PPPoEServiceName=%s\n", c.PPPoEACName, c.PPPoEServiceName);
    std::printf("\tConnectionTrigger=%#x  RouteProtocolRx=%#x  ShapingRate=%ld  ShapingBurstSize=%ld\n",
                c.ConnectionTrigger, c.RouteProtocolRx, static_cast<long>(c.ShapingRate),
                static_cast<long>(c.ShapingBurstSize));
    std::printf("\tConnectionStatus=%#x  PossibleConnectionTypes=%#x  Uptime=%ld  LastConnectionError=%#x\n",
                i.ConnectionStatus, i.PossibleConnectionTypes, static_cast<long>(i.Uptime), i.LastConnectionError);
    std::printf("\tRSIPAvailable=%#x  PPPEncryptionProtocol=%#x  PPPCompressionProtocol=%#x  "
                "PPPAuthenticationProtocol=%#x\n",
                i.RSIPAvailable, i.PPPEncryptionProtocol, i.PPPCompressionProtocol, i.PPPAuthenticationProtocol);
    std::printf("\tExternalIPAddress=%#x  RemoteIPAddress=%#x  CurrentMRUSize=%ld  DNSPrimary=%#x  DNSBackup=%#x\n",
                i.ExternalIPAddress, i.RemoteIPAddress, static_cast<long>(i.CurrentMRUSize), i.DNSPrimary,
                i.DNSBackup);
    std::printf("\t");
    printMac("MACAddress", i.MACAddress);
    std::printf("  TransportType=%#x  PPPLCPEcho=%ld  PPPLCPEchoRetry=%ld  PortMappingNumberOfEntries=%ld\n",
                i.TransportType, static_cast<long>(i.PPPLCPEcho), static_cast<long>(i.PPPLCPEchoRetry),
                static_cast<long>(i.PortMappingNumberOfEntries));
}

}  // namespace

// Tests class membership on the raw ServiceList value. tr069 holds the odd values 1 to 7, voip
// holds 4 to 7, and internet holds 2, 3, 6 and 7; 0, 8 and 9 fall in none of them.
bool wan_svc_is_tr069(uint32_t svc) { return svc == 1 || svc == 3 || svc == 5 || svc == 7; }
bool wan_svc_is_voip(uint32_t svc) { return svc >= 4 && svc <= 7; }
bool wan_svc_is_internet(uint32_t svc) { return svc == 2 || svc == 3 || svc == 6 || svc == 7; }

// Slot numbers run from 1 to WAN_SLOT_MAX; 0 and negative values are rejected.
bool wan_slot_in_range(int N)
{
    return N >= 1 && N <= WAN_SLOT_MAX;
}

wan_mcb* wan_mcb_get(int N)
{
    return wan_slot_in_range(N) ? &slots[N] : nullptr;
}

// Reports two failures separately: an out-of-range N sets WAN_ERR_INDEX, and an existing but
// unconfigured slot sets WAN_ERR_NOT_CONFIGURED. code is written only on failure.
wan_mcb* wan_mcb_get_valid(int N, uint32_t* code)
{
    wan_mcb* s = wan_mcb_get(N);
    if (s == nullptr) {
        *code = WAN_ERR_INDEX;
        return nullptr;
    }
    if (!s->valid) {
        *code = WAN_ERR_NOT_CONFIGURED;
        return nullptr;
    }
    return s;
}

// Uses the same 1-based scheme as the slots: ports 1 to WAN_LAN_PORTS, and nullptr otherwise.
wan_lan_bind* wan_lan_bind_get(int port)
{
    return port >= 1 && port <= WAN_LAN_PORTS ? &lanBind[port] : nullptr;
}

wan_cnct_counter* wan_counter_get() { return &counters; }
wan_voip_bind* wan_voip_bind_get() { return &voipBind; }
uint32_t* wan_enabled_for_internet() { return &enabledForInternet; }
uint8_t* wan_pon_mac() { return ponMac; }

// Clears slots, port bindings and counters together, so no counter is left counting a connection
// whose slot is gone.
void wan_state_clear()
{
    std::memset(slots, 0, sizeof slots);
    std::memset(lanBind, 0, sizeof lanBind);
    counters = {};
}

// There is no range check here, so N must already be known to lie between 1 and WAN_SLOT_MAX.
uint32_t wan_valid_get(int N)
{
    return slots[N].valid;
}

uint32_t wan_done_get(int N)
{
    return slots[N].done;
}

// Returns -1 for a null dst or a bad N, WAN_ERR_NOT_CONFIGURED for an unconfigured slot, and 0
// after the copy. strncpy writes at most WAN_IFNAME_SIZE bytes, so dst must hold that many.
int wan_if_get(int N, char* dst)
{
    if (dst == nullptr || !wan_slot_in_range(N)) {
        return -1;
    }
    if (!slots[N].valid) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    std::strncpy(dst, slots[N].ifn, WAN_IFNAME_SIZE);
    return 0;
}

int wan_if_get_ppp(int N, char* dst)
{
    if (dst == nullptr || !wan_slot_in_range(N)) {
        return -1;
    }
    if (!slots[N].valid) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    // Only PPPoE slots carry a PPP interface name; every other addressing type returns -1.
    if (slots[N].addr_type != WAN_ADDR_PPPOE) {
        return -1;
    }
    std::strncpy(dst, slots[N].pppn, WAN_IFNAME_SIZE);
    return 0;
}

int wan_vid_get(int N, uint16_t* vid)
{
    if (vid == nullptr || !wan_slot_in_range(N)) {
        return -1;
    }
    if (!slots[N].valid) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    *vid = slots[N].link.VlanID;
    return 0;
}

int wan_svcmap_get(int N, uint32_t* svc)
{
    if (svc == nullptr || !wan_slot_in_range(N)) {
        return -1;
    }
    if (!slots[N].valid) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    // A valid slot whose addr_type lies outside WAN_ADDR_STATIC to WAN_ADDR_PPPOE prints a message
    // and returns -1.
    uint32_t type = slots[N].addr_type;
    if (type < WAN_ADDR_STATIC || type > WAN_ADDR_PPPOE) {
        std::printf("%s()-%d: Wan XxCnct not configured.\n", __func__, __LINE__);
        return -1;
    }
    // Reading through cfg.ip also serves PPPoE slots, because ServiceList sits at the same place
    // in both union members. Values outside 1 to 8 are reported as 0, so a list of 9 yields 0.
    uint32_t list = slots[N].cfg.ip.ServiceList;
    *svc = list >= 1 && list <= 8 ? list : 0;
    return 0;
}

// Counts only slots whose done flag is exactly 1; a slot that is merely valid is not included.
int wan_cnct_num_get()
{
    int n = 0;
    for (int N = 1; N <= WAN_SLOT_MAX; ++N) {
        n += slots[N].done == 1 ? 1 : 0;
    }
    return n;
}

// Checks run in this order: a bad N returns -1 before info is examined, then a null info returns
// WAN_ERR_NULL. An unconfigured slot, or one with another addressing type, returns 0 and leaves
// info untouched, so a caller must clear info first to tell these cases apart.
int wan_cnct_info_get(int N, wan_cnct_info* info)
{
    if (!wan_slot_in_range(N)) {
        return -1;
    }
    if (info == nullptr) {
        return WAN_ERR_NULL;
    }
    const wan_mcb& s = slots[N];
    if (!s.valid) {
        return 0;
    }
    // The PPPoE branch fills RemoteIPAddress but not SubnetMask or DefaultGateway, and the
    // static/DHCP branch does the reverse. Fields a branch skips keep whatever info already held.
    if (s.addr_type == WAN_ADDR_PPPOE) {
        info->ConnectionStatus = s.info.ppp.ConnectionStatus;
        info->ServiceList = s.cfg.ppp.ServiceList;
        info->AddressingType = WAN_ADDR_PPPOE;
        info->ExternalIPAddress = s.info.ppp.ExternalIPAddress;
        info->RemoteIPAddress = s.info.ppp.RemoteIPAddress;
        info->DNSPrimary = s.info.ppp.DNSPrimary;
        info->DNSBackup = s.info.ppp.DNSBackup;
        std::memcpy(info->ifn, s.ifn, WAN_IFNAME_SIZE);
    } else if (s.addr_type == WAN_ADDR_STATIC || s.addr_type == WAN_ADDR_DHCP) {
        info->ConnectionStatus = s.info.ip.ConnectionStatus;
        info->ServiceList = s.cfg.ip.ServiceList;
        info->AddressingType = s.addr_type;
        info->ExternalIPAddress = s.info.ip.ExternalIPAddress;
        info->SubnetMask = s.info.ip.SubnetMask;
        info->DefaultGateway = s.info.ip.DefaultGateway;
        info->DNSPrimary = s.info.ip.DNSPrimary;
        info->DNSBackup = s.info.ip.DNSBackup;
        std::memcpy(info->ifn, s.ifn, WAN_IFNAME_SIZE);
    }
    return 0;
}

// Returns 1 when any port whose bit is set in mask (bit 0 is port 1) is bound to a slot other than
// N, and 0 otherwise. Example: mask 0x5 checks ports 1 and 3; if port 3 is held by slot 2 and N is
// 4, the result is 1.
int wan_bind_lan_interface_tst(int N, uint32_t mask)
{
    for (int port = 1; port <= WAN_LAN_PORTS; ++port) {
        if ((mask & (1u << (port - 1))) != 0 && lanBind[port].bound && lanBind[port].slot != static_cast<uint32_t>(N)) {
            return 1;
        }
    }
    return 0;
}

// A port in mask already held by another slot stays with that slot; wan_bind_lan_interface_tst
// reports that case. The first loop gives free ports in mask to N, and the second frees ports
// outside mask that N still holds. Example: slot 2 holds ports 1 and 2 and gets mask 0x6; it keeps
// port 2, gains port 3 if that port is free, and releases port 1.
int wan_bind_lan_interface(int N, uint32_t mask)
{
    for (int port = 1; port <= WAN_LAN_PORTS; ++port) {
        if ((mask & (1u << (port - 1))) != 0 && !lanBind[port].bound) {
            lanBind[port] = {1, static_cast<uint32_t>(N)};
        }
    }
    for (int port = 1; port <= WAN_LAN_PORTS; ++port) {
        if ((mask & (1u << (port - 1))) == 0 && lanBind[port].slot == static_cast<uint32_t>(N)) {
            lanBind[port] = {0, 0};
        }
    }
    return 0;
}

uint32_t wan_cnct_svc_tst(int kind, const void* cfg)
{
    uint32_t svc;
    uint32_t type;
    svcAndType(kind, cfg, &svc, &type);
    // Returns 0 only for ServiceList 1, 4, 5 or 9 on a ConnectionType with the routed bit set;
    // every other combination gets WAN_ERR_NOT_ALLOWED.
    bool served = svc == 1 || svc == 4 || svc == 5 || svc == 9;
    return served && (type & WAN_CNCT_ROUTED) != 0 ? 0 : WAN_ERR_NOT_ALLOWED;
}

uint32_t wan_cnct_counter_tst(int kind, const void* cfg)
{
    uint32_t svc;
    uint32_t type;
    svcAndType(kind, cfg, &svc, &type);
    // Checks the applying rules in table order and returns the code of the first rule whose
    // counter has reached its limit, changing nothing. Example: svc 5 on a routed type, with
    // routed at 3 and tr069 at 1, returns WAN_ERR_TR069_FULL.
    for (size_t i = 0; i < std::size(COUNTER_RULES); ++i) {
        if (counts(i, svc, type) && counters.*COUNTER_RULES[i].count >= COUNTER_RULES[i].limit) {
            return COUNTER_RULES[i].code;
        }
    }
    return 0;
}

uint32_t wan_cnct_counter_inc(int kind, const void* cfg)
{
    uint32_t svc;
    uint32_t type;
    svcAndType(kind, cfg, &svc, &type);
    // Makes the same rule walk as wan_cnct_counter_tst, but raises each applying counter by one as
    // it passes; a limit met on the way returns that rule's code.
    for (size_t i = 0; i < std::size(COUNTER_RULES); ++i) {
        if (!counts(i, svc, type)) {
            continue;
        }
        if (counters.*COUNTER_RULES[i].count >= COUNTER_RULES[i].limit) {
            return COUNTER_RULES[i].code;
        }
        ++(counters.*COUNTER_RULES[i].count);
    }
    return 0;
}

uint32_t wan_cnct_counter_dec(int kind, const void* cfg)
{
    uint32_t svc;
    uint32_t type;
    svcAndType(kind, cfg, &svc, &type);
    // Lowers every applying counter with no floor check. The counts return to their earlier values
    // only when cfg carries the same ServiceList and ConnectionType that wan_cnct_counter_inc
    // counted.
    for (size_t i = 0; i < std::size(COUNTER_RULES); ++i) {
        if (counts(i, svc, type)) {
            --(counters.*COUNTER_RULES[i].count);
        }
    }
    return 0;
}

int wan_hwaddr_valid(const uint8_t* mac)
{
    // Rejects null and any address with the low bit of the first byte set, which is the Ethernet
    // group-address bit. The loop then rejects the all-zero address, so 1 means a nonzero unicast
    // address.
    if (mac == nullptr || (mac[0] & 1) != 0) {
        return 0;
    }
    for (int i = 0; i < 6; ++i) {
        if (mac[i] != 0) {
            return 1;
        }
    }
    return 0;
}

// Prints nothing for a bad N. The dynamic part appears only when done is 1, and uses the ppp union
// members for PPPoE and the ip members for every other addressing type.
void wan_mcb_dump(int N)
{
    if (!wan_slot_in_range(N)) {
        return;
    }
    const wan_mcb& s = slots[N];
    std::printf("\n--------------------------WAN MCB: %ld-----------------------------\n", static_cast<long>(N));
    std::printf("\tvalid=%#x  done=%#x  ifn=%s  pppn=%s\n", s.valid, s.done, s.ifn, s.pppn);
    std::printf("WAN config parameters:\n");
    std::printf("\tBitMap=%#lx  Enable=%#x  VlanMode=%#x  VlanID=%d  Vlan8021P=%d\n",
                static_cast<unsigned long>(s.link.BitMap), s.link.Enable, s.link.VlanMode, s.link.VlanID,
                s.link.Vlan8021P);
    std::printf("WAN dynamic information:\n");
    if (s.done == 1) {
        std::printf("\taddr_type=%#x  Lasttime=%ld\n", s.addr_type, static_cast<long>(s.Lasttime));
        if (s.addr_type == WAN_ADDR_PPPOE) {
            dumpPpp(s.cfg.ppp, s.info.ppp);
        } else {
            dumpIp(s.cfg.ip, s.info.ip);
        }
    }
    std::printf("--------------------------WAN MCB end----------------------------\n");
}
