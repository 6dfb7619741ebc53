// Turning a slot's stored configuration into Linux network state and back:
// the EPON link (VLAN sub-interface), IP connections (static or DHCP) and
// PPPoE connections, and the plain readers of a slot.

#include <cstdio>
#include <cstring>

#include "wan/src/wan_connect.h"
#include "wan/src/wan_fields.h"
#include "wan/src/wan_if.h"

namespace {

// Selects which connection kind the counter and service helpers are asked about.
constexpr int IP_KIND = 0;
constexpr int PPP_KIND = 1;

// Gives the connection its own MAC address, derived from the PON MAC.
int applyOwnMac(const char* name, uint8_t* dynamicMac)
{
    uint8_t mac[6];
    if (int result = wan_gen_if_hwaddr(name, mac); result != 0) {
        WAN_FAILED_AT("wan_gen_if_hwaddr");
        return result;
    }
    // A derived address that fails wan_hwaddr_valid is skipped without error, and the connection's
    // info MAC is left as it was.
    if (!wan_hwaddr_valid(mac)) {
        return 0;
    }
    if (int result = wan_set_if_hwaddr(mac, name); result != 0) {
        WAN_FAILED_AT("wan_set_if_hwaddr");
        return result;
    }
    if (int result = wan_add_if_mac_rule(mac, name); result != 0) {
        WAN_FAILED_AT("wan_add_if_mac_rule");
        return result;
    }
    // The info record's MAC is updated only after both the interface address and the MAC rule have
    // been set.
    std::memcpy(dynamicMac, mac, 6);
    return 0;
}

// The MAC override a request carries, applied as it stands in the request.
int applyOverrideMac(uint32_t override, const uint8_t* mac, const char* name, uint8_t* dynamicMac)
{
    // Applies only when the override flag is exactly 1 and the address passes wan_hwaddr_valid;
    // otherwise the call succeeds with no effect.
    if (override != 1 || !wan_hwaddr_valid(mac)) {
        return 0;
    }
    if (int result = wan_set_if_hwaddr(mac, name); result != 0) {
        WAN_FAILED_AT("wan_set_if_hwaddr");
        return result;
    }
    if (int result = wan_add_if_mac_rule(mac, name); result != 0) {
        WAN_FAILED_AT("wan_add_if_mac_rule");
        return result;
    }
    std::memcpy(dynamicMac, mac, 6);
    return 0;
}

// Removes the DNS servers a connection added; failures only traced.
void removeDns(uint32_t enabled, uint32_t override, uint32_t primary, uint32_t backup, const char* name)
{
    // DNS servers are removed only under the same two flags that decide whether the save path adds
    // them, and unusable addresses are skipped.
    if (enabled != 1 || override != 1) {
        return;
    }
    for (uint32_t server : {primary, backup}) {
        if (wan_ip_usable(server) && wan_del_if_dns(server, name) != 0) {
            WAN_FAILED_AT("wan_del_if_dns");
        }
    }
}

// Gives the link back the MAC address derived from the PON MAC.
int restoreOwnMac(const char* name)
{
    uint8_t mac[6];
    if (int result = wan_gen_if_hwaddr(name, mac); result != 0) {
        WAN_FAILED_AT("wan_gen_if_hwaddr");
        return result;
    }
    // Unlike applyOwnMac, this sets the address without first checking that it is valid, and it
    // adds no MAC rule.
    if (int result = wan_set_if_hwaddr(mac, name); result != 0) {
        WAN_FAILED_AT("wan_set_if_hwaddr");
        return result;
    }
    return 0;
}

// Resets the slot's configuration and info to the IP defaults while keeping both BitMaps.
// ServiceList is also kept, so it is still in place when finishClear calls
// wan_dev_cnctdev_state_update_notify; it is zeroed only after that call.
void resetIp(wan_mcb* s)
{
    wan_ipcnct_cfg& c = s->cfg.ip;
    uint32_t bitmap = c.BitMap;
    uint32_t svc = c.ServiceList;
    // The memset covers the whole of s->cfg, so anything the slot held for the other connection
    // kind is zeroed as well.
    std::memset(&s->cfg, 0, sizeof s->cfg);
    c.BitMap = bitmap;
    c.ServiceList = svc;
    // 2 equals WAN_CNCT_ROUTED and 1 equals WAN_ADDR_STATIC.
    c.ConnectionType = 2;
    c.AddressingType = 1;
    c.MaxMTUSize = 1540;
    c.ConnectionTrigger = 2;
    c.RouteProtocolRx = 1;
    wan_ipcnct_info& i = s->info.ip;
    uint32_t infoBitmap = i.BitMap;
    std::memset(&s->info, 0, sizeof s->info);
    i.BitMap = infoBitmap;
    i.ConnectionStatus = WAN_STATUS_CLEARED;
    i.PossibleConnectionTypes = 2;
    i.LastConnectionError = 1;
}

// The PPPoE counterpart of resetIp. It keeps the same fields and also sets the PPP-specific
// defaults in the info record.
void resetPpp(wan_mcb* s)
{
    wan_pppcnct_cfg& c = s->cfg.ppp;
    uint32_t bitmap = c.BitMap;
    uint32_t svc = c.ServiceList;
    std::memset(&s->cfg, 0, sizeof s->cfg);
    c.BitMap = bitmap;
    c.ServiceList = svc;
    c.ConnectionType = 2;
    c.MaxMRUSize = 1540;
    c.ConnectionTrigger = 2;
    c.RouteProtocolRx = 1;
    wan_pppcnct_info& i = s->info.ppp;
    uint32_t infoBitmap = i.BitMap;
    std::memset(&s->info, 0, sizeof s->info);
    i.BitMap = infoBitmap;
    i.ConnectionStatus = WAN_STATUS_CLEARED;
    i.PossibleConnectionTypes = 2;
    i.LastConnectionError = 1;
    i.PPPEncryptionProtocol = 1;
    i.PPPCompressionProtocol = 1;
    i.PPPAuthenticationProtocol = 2;
    i.CurrentMRUSize = 1492;
    i.TransportType = 2;
    i.PPPLCPEcho = 30;
    i.PPPLCPEchoRetry = 3;
}

// The last steps of both clears: the event with the cleared values, then
// the slot forgets the connection.
void finishClear(int N, wan_mcb* s)
{
    // The state notification is sent before the slot's ServiceList and addressing kind are
    // cleared.
    wan_dev_cnctdev_state_update_notify(N);
    // Written through the IP view, but the field sits at the same offset in the PPPoE record, so
    // this clears it for either kind of connection.
    s->cfg.ip.ServiceList = 0;
    // With done at 0, the next save of a connection configuration goes through the whole bring-up
    // path again.
    s->done = 0;
    s->addr_type = WAN_ADDR_NONE;
    s->Lasttime = 0;
    s->notified_addr = 0;
    std::memset(s->mac, 0, sizeof s->mac);
}

// The slot a query reads: the output must be given and the slot must hold a
// configuration; 0, or the error the query returns.
uint32_t configuredSlot(int N, const void* out, wan_mcb** slot)
{
    if (out == nullptr) {
        return WAN_ERR_NULL;
    }
    uint32_t code = 0;
    *slot = wan_mcb_get_valid(N, &code);
    return code;
}

// The same, for a slot whose connection must also be of the kind asked:
// PPPoE, or static/DHCP IP.
uint32_t connectionSlot(int N, const void* out, bool ppp, wan_mcb** slot)
{
    if (uint32_t error = configuredSlot(N, out, slot); error != 0) {
        return error;
    }
    const uint32_t type = (*slot)->addr_type;
    // For example, a slot whose addr_type is WAN_ADDR_DHCP passes an IP query but gets
    // WAN_ERR_KIND from a PPPoE query.
    const bool kindOk = ppp ? type == WAN_ADDR_PPPOE : type == WAN_ADDR_STATIC || type == WAN_ADDR_DHCP;
    return kindOk ? 0 : WAN_ERR_KIND;
}

}  // namespace

wan_dhcpc_param wan_dhcpc_block(const wan_ipcnct_cfg& cfg)
{
    wan_dhcpc_param block{};
    wan_copy_field(block.VendorClassID, cfg.VendorClassID);
    block.AutoDisconnectTime = cfg.AutoDisconnectTime;
    block.IdleDisconnectTime = cfg.IdleDisconnectTime;
    block.WarnDisconnectDelay = cfg.WarnDisconnectDelay;
    block.MaxMTUSize = cfg.MaxMTUSize;
    block.ConnectionTrigger = cfg.ConnectionTrigger;
    return block;
}

// Copies the dialler's fields from the stored configuration. The connection type is always routed
// and the unit number is the slot index plus 256, which matches the "pppN" name the save path
// records.
wan_pppoe_param wan_pppoe_block(const wan_pppcnct_cfg& cfg, int N)
{
    wan_pppoe_param block{};
    block.AutoDisconnectTime = cfg.AutoDisconnectTime;
    block.IdleDisconnectTime = cfg.IdleDisconnectTime;
    block.WarnDisconnectDelay = cfg.WarnDisconnectDelay;
    wan_copy_field(block.Username, cfg.Username);
    wan_copy_field(block.Password, cfg.Password);
    block.MaxMRUSize = cfg.MaxMRUSize;
    wan_copy_field(block.PPPoEACName, cfg.PPPoEACName);
    wan_copy_field(block.PPPoEServiceName, cfg.PPPoEServiceName);
    block.ConnectionType = WAN_CNCT_ROUTED;
    block.PppUnit = static_cast<uint32_t>(N + 256);
    return block;
}

// Merges only the fields selected by the request's BitMap and adds those bits to the stored
// BitMap. The VLAN sub-interface is created once, by the first save that finds the slot not yet
// valid and a nonzero VlanID; later saves only update the stored record.
uint32_t wan_dev_save_cnctdev_eponlink_cfg(int N, const wan_eponlink_cfg* cfg)
{
    if (cfg == nullptr) {
        return WAN_ERR_NULL;
    }
    wan_mcb* s = wan_mcb_get(N);
    if (s == nullptr) {
        return WAN_ERR_INDEX;
    }
    if ((cfg->BitMap & WAN_EPONLINK_MASK) == 0) {
        return WAN_ERR_BITMAP;
    }
    wan_fields_merge(wan_eponlink_fields(), cfg->BitMap, &s->link, cfg);
    s->link.BitMap |= cfg->BitMap;
    if (s->valid || s->link.VlanID == 0) {
        return 0;
    }
    char name[WAN_IFNAME_SIZE] = {};
    // For slot 5 the name is "wan5".
    std::snprintf(name, sizeof name, "wan%ld", static_cast<long>(N));
    if (int result = wan_add_vif(s->link.VlanID, name); result != 0) {
        WAN_FAILED_AT("wan_add_vif");
        // The slot stays invalid here, so a later save tries to create the interface again.
        return static_cast<uint32_t>(result);
    }
    // ifn and valid are set only after the interface exists. Failures of the IP rule and the VLAN
    // priority that follow are traced but do not fail the save.
    std::memcpy(s->ifn, name, sizeof name);
    s->valid = 1;
    if (wan_add_if_ip_rule(-1, name) != 0) {
        WAN_FAILED_AT("wan_add_if_ip_rule");
    }
    if (s->link.Vlan8021P != 0 && wan_set_vif_vlanpri(name, s->link.Vlan8021P) != 0) {
        WAN_FAILED_AT("wan_set_vif_vlanpri");
    }
    return 0;
}

// If the VLAN interface cannot be deleted, the call returns that error and leaves the slot
// unchanged. Otherwise the link fields are reset, both interface names are cleared and the slot
// becomes invalid, which makes connection saves return WAN_ERR_NOT_CONFIGURED.
uint32_t wan_dev_clr_cnctdev_eponlink_cfg(int N)
{
    wan_mcb* s = wan_mcb_get(N);
    if (s == nullptr) {
        return WAN_ERR_INDEX;
    }
    if (s->valid) {
        char name[WAN_IFNAME_SIZE];
        std::memcpy(name, s->ifn, sizeof name);
        if (int result = wan_del_vif(name); result != 0) {
            WAN_FAILED_AT("wan_del_vif");
            return static_cast<uint32_t>(result);
        }
        if (wan_del_if_ip_rule(-1, name) != 0) {
            WAN_FAILED_AT("wan_del_if_ip_rule");
        }
    }
    s->link.Enable = 0;
    // The VLAN mode is reset to 2 rather than 0.
    s->link.VlanMode = 2;
    s->link.VlanID = 0;
    s->link.Vlan8021P = 0;
    std::memset(s->ifn, 0, sizeof s->ifn);
    std::memset(s->pppn, 0, sizeof s->pppn);
    s->valid = 0;
    return 0;
}

uint32_t wan_dev_get_cnctdev_eponlink_cfg(int N, wan_eponlink_cfg* cfg)
{
    if (cfg == nullptr) {
        return WAN_ERR_NULL;
    }
    wan_mcb* s = wan_mcb_get(N);
    if (s == nullptr) {
        return WAN_ERR_INDEX;
    }
    *cfg = s->link;
    return 0;
}

// The slot must already be valid, so the EPON link has to be saved first. The request's fields are
// merged into storage even when the call then returns early or fails, so a failed save still
// changes the stored configuration.
uint32_t wan_dev_save_cnctdev_ipcnct_cfg(int N, const wan_ipcnct_cfg* cfg)
{
    if (cfg == nullptr) {
        return WAN_ERR_NULL;
    }
    wan_mcb* s = wan_mcb_get(N);
    if (s == nullptr) {
        return WAN_ERR_INDEX;
    }
    if ((cfg->BitMap & WAN_IPCNCT_MASK) == 0) {
        return WAN_ERR_BITMAP;
    }
    if (!s->valid) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    wan_ipcnct_cfg& c = s->cfg.ip;
    wan_fields_merge(wan_ipcnct_fields(), cfg->BitMap, &c, cfg);
    c.BitMap |= cfg->BitMap;
    char name[WAN_IFNAME_SIZE] = {};
    if (int result = wan_if_get(N, name); result != 0) {
        WAN_FAILED_AT("wan_if_get");
        return static_cast<uint32_t>(result);
    }
    // Once a connection has been brought up, later saves only update the stored record; the
    // running connection is changed only by clearing and saving again.
    if (s->done) {
        return 0;
    }
    // A nonzero result from the counter check is returned as it stands.
    if (uint32_t full = wan_cnct_counter_tst(IP_KIND, &c); full != 0) {
        WAN_FAILED_AT("wan_cnct_counter_tst");
        return full;
    }
    const uint32_t enable = c.Enable;
    const uint32_t address = c.ExternalIPAddress;
    const uint32_t mask = c.SubnetMask;
    const uint32_t gateway = c.DefaultGateway;
    if (c.AddressingType == WAN_ADDR_STATIC) {
        s->addr_type = WAN_ADDR_STATIC;
        // The link is set to 1 when the connection is enabled and to 2 otherwise.
        if (int result = wan_set_if_link(name, enable == 1 ? 1 : 2); result != 0) {
            WAN_FAILED_AT("wan_set_if_link");
            return static_cast<uint32_t>(result);
        }
        // A nonzero service test ends the save with success and leaves done at 0.
        if (enable == 1 && wan_cnct_svc_tst(IP_KIND, &c) != 0) {
            return 0;
        }
        // A disabled connection keeps its link down and is not brought up.
        if (enable == 1 && wan_ip_usable(address) && wan_mask_len(mask) != 0) {
            if (int result = applyOwnMac(name, s->info.ip.MACAddress); result != 0) {
                return static_cast<uint32_t>(result);
            }
            if (int result = wan_set_if_addr(address, mask, name); result != 0) {
                WAN_FAILED_AT("wan_set_if_addr");
                return static_cast<uint32_t>(result);
            }
            // done and the counter increment happen only after the address has been applied. If
            // the address or mask is not usable, done stays 0 and the next save tries again.
            s->info.ip.ConnectionStatus = WAN_STATUS_DOWN;
            s->done = 1;
            wan_cnct_counter_inc(IP_KIND, &c);
            // The gateway route is added only when the gateway is usable and lies in the same
            // subnet as the address, and only after done and the counter are already set.
            if (wan_ip_usable(gateway) && wan_same_subnet(address, gateway, mask)) {
                if (int result = wan_add_if_gw(address, mask, gateway, name); result != 0) {
                    WAN_FAILED_AT("wan_add_if_gw");
                    return static_cast<uint32_t>(result);
                }
            }
        }
    } else if (c.AddressingType == WAN_ADDR_DHCP) {
        s->addr_type = WAN_ADDR_DHCP;
        wan_dhcpc_param block = wan_dhcpc_block(c);
        // The DHCP client is started only for an enabled connection. A disabled one records
        // addr_type but keeps done at 0.
        if (enable == 1) {
            if (wan_cnct_svc_tst(IP_KIND, &c) != 0) {
                return 0;
            }
            if (int result = applyOwnMac(name, s->info.ip.MACAddress); result != 0) {
                return static_cast<uint32_t>(result);
            }
            if (int result = wan_start_dhcpc(block, name); result != 0) {
                WAN_FAILED_AT("wan_start_dhcpc");
                return static_cast<uint32_t>(result);
            }
            s->info.ip.ConnectionStatus = WAN_STATUS_DOWN;
            s->done = 1;
            wan_cnct_counter_inc(IP_KIND, &c);
        }
    }
    if (enable == 1 && c.DNSEnabled == 1 && c.DNSOverrideAllowed == 1) {
        if (s->addr_type != WAN_ADDR_STATIC) {
            return 0;
        }
        for (uint32_t server : {c.DNSPrimary, c.DNSBackup}) {
            if (!wan_ip_usable(server)) {
                continue;
            }
            if (int result = wan_add_if_dns(server, name); result != 0) {
                WAN_FAILED_AT("wan_add_if_dns");
                return static_cast<uint32_t>(result);
            }
        }
    }
    if (int result = applyOverrideMac(cfg->MACAddressOverride, cfg->MACAddress, name, s->info.ip.MACAddress);
        result != 0) {
        return static_cast<uint32_t>(result);
    }
    if ((cfg->BitMap & 0x1) != 0) {
        if (int result = wan_bind_lan_interface(N, c.LanInterface); result != 0) {
            WAN_FAILED_AT("wan_bind_lan_interface");
            return static_cast<uint32_t>(result);
        }
    }
    return 0;
}

// The slot must be valid. Teardown runs only if done is set, and it reverses what the save path
// applied. The slot is then reset either way, so clearing a connection that was never brought up
// only resets the stored values.
uint32_t wan_dev_clr_cnctdev_ipcnct_cfg(int N)
{
    uint32_t code = 0;
    wan_mcb* s = wan_mcb_get_valid(N, &code);
    if (s == nullptr) {
        return code;
    }
    if (s->done) {
        // A slot brought up as PPPoE is refused here and is left untouched.
        if (s->addr_type != WAN_ADDR_STATIC && s->addr_type != WAN_ADDR_DHCP) {
            return WAN_ERR_KIND;
        }
        // A copy is taken because resetIp later zeroes the stored record, while the teardown steps
        // below still need its values.
        const wan_ipcnct_cfg c = s->cfg.ip;
        char name[WAN_IFNAME_SIZE] = {};
        if (int result = wan_if_get(N, name); result != 0) {
            WAN_FAILED_AT("wan_if_get");
            return static_cast<uint32_t>(result);
        }
        if (s->addr_type == WAN_ADDR_DHCP) {
            // The client is stopped only when the connection was enabled, matching the condition
            // under which the save started it.
            if (c.Enable == 1) {
                if (int result = wan_stop_dhcpc(name); result != 0) {
                    WAN_FAILED_AT("wan_stop_dhcpc");
                    return static_cast<uint32_t>(result);
                }
            }
        } else {
            // A failure to delete the gateway is only traced, because the route may not have been
            // added in the first place.
            if (wan_del_if_gw(c.ExternalIPAddress, c.SubnetMask, c.DefaultGateway, name) != 0) {
                WAN_FAILED_AT("wan_del_if_gw");
            }
            if (c.Enable == 1) {
                if (int result = wan_set_if_addr(0, 0, name); result != 0) {
                    WAN_FAILED_AT("wan_set_if_addr");
                    return static_cast<uint32_t>(result);
                }
            }
        }
        removeDns(c.DNSEnabled, c.DNSOverrideAllowed, c.DNSPrimary, c.DNSBackup, name);
        if (c.MACAddressOverride == 1) {
            if (int result = restoreOwnMac(name); result != 0) {
                return static_cast<uint32_t>(result);
            }
        }
        // This balances the increment made when done was set, which keeps the per-kind counts in
        // step.
        wan_cnct_counter_dec(IP_KIND, &c);
    }
    resetIp(s);
    finishClear(N, s);
    return 0;
}

uint32_t wan_dev_get_cnctdev_ipcnct_cfg(int N, wan_ipcnct_cfg* cfg)
{
    wan_mcb* s = nullptr;
    if (uint32_t error = configuredSlot(N, cfg, &s); error != 0) {
        return error;
    }
    *cfg = s->cfg.ip;
    return 0;
}

// The query succeeds only for a slot holding a static or DHCP connection, and the reply keeps the
// caller's BitMap.
uint32_t wan_dev_query_cnctdev_ipcnct_info(int N, wan_ipcnct_info* info)
{
    wan_mcb* s = nullptr;
    if (uint32_t error = connectionSlot(N, info, false, &s); error != 0) {
        return error;
    }
    uint32_t bitmap = info->BitMap;
    *info = s->info.ip;
    info->BitMap = bitmap;
    return 0;
}

namespace {

// Reads the live interface counters rather than stored values. Any interface failure collapses to
// WAN_FAIL, and the caller's BitMap is not written.
uint32_t statQuery(int N, wan_xxcnct_stats* stats, bool ppp)
{
    wan_mcb* s = nullptr;
    if (uint32_t error = connectionSlot(N, stats, ppp, &s); error != 0) {
        return error;
    }
    char name[WAN_IFNAME_SIZE] = {};
    if (wan_if_get(N, name) != 0) {
        WAN_FAILED_AT("wan_if_get");
        return WAN_FAIL;
    }
    wan_if_stat counters{};
    if (wan_get_if_stat(name, &counters) != 0) {
        WAN_FAILED_AT("wan_get_if_stat");
        return WAN_FAIL;
    }
    stats->EthernetBytesSent = counters.BytesSent;
    stats->EthernetBytesReceived = counters.BytesReceived;
    stats->EthernetPacketsSent = counters.PacketsSent;
    stats->EthernetPacketsReceived = counters.PacketsReceived;
    return 0;
}

}  // namespace

uint32_t wan_dev_query_cnctdev_ipcnct_stat(int N, wan_xxcnct_stats* stats)
{
    return statQuery(N, stats, false);
}

// Follows the same order as the IP save: validate, merge, name lookup, then bring-up only while
// done is 0.
uint32_t wan_dev_save_cnctdev_pppcnct_cfg(int N, const wan_pppcnct_cfg* cfg)
{
    if (cfg == nullptr) {
        return WAN_ERR_NULL;
    }
    wan_mcb* s = wan_mcb_get(N);
    if (s == nullptr) {
        return WAN_ERR_INDEX;
    }
    if ((cfg->BitMap & WAN_PPPCNCT_MASK) == 0) {
        return WAN_ERR_BITMAP;
    }
    if (!s->valid) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    wan_pppcnct_cfg& c = s->cfg.ppp;
    wan_fields_merge(wan_pppcnct_fields(), cfg->BitMap, &c, cfg);
    c.BitMap |= cfg->BitMap;
    char name[WAN_IFNAME_SIZE] = {};
    if (int result = wan_if_get(N, name); result != 0) {
        WAN_FAILED_AT("wan_if_get");
        return static_cast<uint32_t>(result);
    }
    if (s->done) {
        return 0;
    }
    if (uint32_t full = wan_cnct_counter_tst(PPP_KIND, &c); full != 0) {
        WAN_FAILED_AT("wan_cnct_counter_tst");
        return full;
    }
    // addr_type is set before any bring-up, so a slot whose dial has not started still reads as
    // PPPoE to the queries and to the clear path.
    s->addr_type = WAN_ADDR_PPPOE;
    const uint32_t enable = c.Enable;
    wan_pppoe_param block = wan_pppoe_block(c, N);
    if (enable == 1) {
        if (wan_cnct_svc_tst(PPP_KIND, &c) != 0) {
            return 0;
        }
        // Dialling needs both a username and a password. Without them done stays 0 and a later
        // save that supplies them dials.
        if (c.Username[0] != '\0' && c.Password[0] != '\0') {
            if (int result = applyOwnMac(name, s->info.ppp.MACAddress); result != 0) {
                return static_cast<uint32_t>(result);
            }
            if (int result = wan_start_pppoe_dial(block, name); result != 0) {
                WAN_FAILED_AT("wan_start_pppoe_dial");
                return static_cast<uint32_t>(result);
            }
            s->info.ppp.ConnectionStatus = WAN_STATUS_DOWN;
            // For slot 3 the PPP interface is recorded as "ppp259", the same unit that
            // wan_pppoe_block passes to the dialler.
            std::snprintf(s->pppn, sizeof s->pppn, "ppp%ld", static_cast<long>(N + 256));
            s->done = 1;
            wan_cnct_counter_inc(PPP_KIND, &c);
        }
    }
    if (enable == 1 && c.DNSEnabled == 1 && c.DNSOverrideAllowed == 1) {
        return 0;
    }
    if (int result = applyOverrideMac(cfg->MACAddressOverride, cfg->MACAddress, name, s->info.ppp.MACAddress);
        result != 0) {
        return static_cast<uint32_t>(result);
    }
    if ((cfg->BitMap & 0x1) != 0) {
        if (int result = wan_bind_lan_interface(N, c.LanInterface); result != 0) {
            WAN_FAILED_AT("wan_bind_lan_interface");
            return static_cast<uint32_t>(result);
        }
    }
    return 0;
}

// Mirrors the IP clear: teardown only when done is set, refusal with WAN_ERR_KIND for a non-PPPoE
// slot, then reset and notify.
uint32_t wan_dev_clr_cnctdev_pppcnct_cfg(int N)
{
    uint32_t code = 0;
    wan_mcb* s = wan_mcb_get_valid(N, &code);
    if (s == nullptr) {
        return code;
    }
    if (s->done) {
        if (s->addr_type != WAN_ADDR_PPPOE) {
            return WAN_ERR_KIND;
        }
        const wan_pppcnct_cfg c = s->cfg.ppp;
        char name[WAN_IFNAME_SIZE] = {};
        if (int result = wan_if_get(N, name); result != 0) {
            WAN_FAILED_AT("wan_if_get");
            return static_cast<uint32_t>(result);
        }
        if (c.Enable == 1) {
            // The stop request is given a parameter block rebuilt from the copied configuration,
            // so it names the same unit number the dial used.
            if (int result = wan_stop_pppoe_dial(wan_pppoe_block(c, N), name); result != 0) {
                WAN_FAILED_AT("wan_stop_pppoe_dial");
                return static_cast<uint32_t>(result);
            }
        }
        removeDns(c.DNSEnabled, c.DNSOverrideAllowed, c.DNSPrimary, c.DNSBackup, name);
        if (c.MACAddressOverride == 1) {
            if (int result = restoreOwnMac(name); result != 0) {
                return static_cast<uint32_t>(result);
            }
        }
        wan_cnct_counter_dec(PPP_KIND, &c);
    }
    resetPpp(s);
    finishClear(N, s);
    return 0;
}

uint32_t wan_dev_get_cnctdev_pppcnct_cfg(int N, wan_pppcnct_cfg* cfg)
{
    wan_mcb* s = nullptr;
    if (uint32_t error = configuredSlot(N, cfg, &s); error != 0) {
        return error;
    }
    *cfg = s->cfg.ppp;
    return 0;
}

// The query succeeds only for a PPPoE slot, and the reply keeps the caller's BitMap.
uint32_t wan_dev_query_cnctdev_pppcnct_info(int N, wan_pppcnct_info* info)
{
    wan_mcb* s = nullptr;
    if (uint32_t error = connectionSlot(N, info, true, &s); error != 0) {
        return error;
    }
    uint32_t bitmap = info->BitMap;
    *info = s->info.ppp;
    info->BitMap = bitmap;
    return 0;
}

uint32_t wan_dev_query_cnctdev_pppcnct_stat(int N, wan_xxcnct_stats* stats)
{
    return statQuery(N, stats, true);
}
