// Changes of single fields of a connection that is up: applied to Linux
// first, stored in the slot only when every live step succeeded.

#include <cstdio>
#include <cstring>

#include "wan/src/wan_connect.h"
#include "wan/src/wan_if.h"

namespace {

// The slot a change of a static address applies to, its new value checked:
// nullptr with the code for a bad index, a bad value, a slot without a
// configuration or one that is not static.
wan_mcb* staticSlot(int N, bool valueOk, uint32_t* code)
{
    // The checks run in a fixed order, so a bad index wins over a bad value. For example, an
    // out-of-range N with an unusable address gives WAN_ERR_INDEX.
    if (!wan_slot_in_range(N)) {
        *code = WAN_ERR_INDEX;
        return nullptr;
    }
    if (!valueOk) {
        *code = WAN_ERR_VALUE;
        return nullptr;
    }
    // A null result keeps the code wan_mcb_get_valid wrote, and that code is passed back
    // unchanged.
    wan_mcb* s = wan_mcb_get_valid(N, code);
    // A slot of any other address type is refused with WAN_ERR_NOT_ALLOWED, even when the value is
    // good.
    if (s != nullptr && s->addr_type != WAN_ADDR_STATIC) {
        *code = WAN_ERR_NOT_ALLOWED;
        return nullptr;
    }
    return s;
}

// The live steps of a static address: address and mask, then the policy
// route when the gateway belongs to the subnet. 0 or the failing step's code.
int applyStaticAddress(uint32_t address, uint32_t mask, uint32_t gateway, const char* wanN)
{
    // If setting the address fails, no route is added, and that step's code is returned.
    if (int result = wan_set_if_addr(address, mask, wanN); result != 0) {
        WAN_FAILED_AT("wan_set_if_addr");
        return result;
    }
    // The route is added only when the gateway is usable and wan_same_subnet accepts it against
    // the address and mask. A gateway failing either test is skipped, and the step still returns
    // 0.
    if (wan_ip_usable(gateway) && wan_same_subnet(address, gateway, mask)) {
        if (int result = wan_add_if_gw(address, mask, gateway, wanN); result != 0) {
            WAN_FAILED_AT("wan_add_if_gw");
            return result;
        }
    }
    return 0;
}

}  // namespace

uint32_t wan_xxcnct_enable_changed(int N, uint32_t Enable)
{
    uint32_t code = 0;
    wan_mcb* s = wan_mcb_get_valid(N, &code);
    if (s == nullptr) {
        return code;
    }
    bool ppp = s->addr_type == WAN_ADDR_PPPOE;
    // The same value as stored returns 0 without touching Linux. Any value other than 1 counts as
    // off in the steps below, so Enable 2 stops a DHCP client or a PPPoE dial.
    if ((ppp ? s->cfg.ppp.Enable : s->cfg.ip.Enable) == Enable) {
        return 0;
    }
    char wanN[WAN_IFNAME_SIZE] = {};
    if (int result = wan_if_get(N, wanN); result != 0) {
        WAN_FAILED_AT("wan_if_get");
        // A negative code from a live step is returned as its uint32_t value, so -1 becomes
        // 0xFFFFFFFF.
        return static_cast<uint32_t>(result);
    }
    int result = 0;
    if (ppp) {
        // The dial block is built from the stored config and the slot number, for both start and
        // stop.
        wan_pppoe_param block = wan_pppoe_block(s->cfg.ppp, N);
        if (Enable == 1) {
            if ((result = wan_start_pppoe_dial(block, wanN)) != 0) {
                WAN_FAILED_AT("wan_start_pppoe_dial");
            }
        } else if ((result = wan_stop_pppoe_dial(block, wanN)) != 0) {
            WAN_FAILED_AT("wan_stop_pppoe_dial");
        }
    } else if (s->addr_type == WAN_ADDR_DHCP) {
        if (Enable == 1) {
            if ((result = wan_start_dhcpc(wan_dhcpc_block(s->cfg.ip), wanN)) != 0) {
                WAN_FAILED_AT("wan_start_dhcpc");
            }
        } else if ((result = wan_stop_dhcpc(wanN)) != 0) {
            WAN_FAILED_AT("wan_stop_dhcpc");
        }
    } else if (s->addr_type == WAN_ADDR_STATIC) {
        const wan_ipcnct_cfg& c = s->cfg.ip;
        // On enable, the stored address is applied only when it is usable and its mask has a
        // nonzero length. Disabling only changes the link.
        if ((result = wan_set_if_link(wanN, Enable == 1 ? 1 : 2)) != 0) {
            WAN_FAILED_AT("wan_set_if_link");
        } else if (Enable == 1 && wan_ip_usable(c.ExternalIPAddress) && wan_mask_len(c.SubnetMask) != 0) {
            result = applyStaticAddress(c.ExternalIPAddress, c.SubnetMask, c.DefaultGateway, wanN);
        }
    }
    // A failure returns before the flag is stored, so the stored Enable keeps its old value. Any
    // live step already done stays in place.
    if (result != 0) {
        return static_cast<uint32_t>(result);
    }
    // Static DNS servers follow the connection only when DNSEnabled and DNSOverrideAllowed are
    // both 1. An unusable server is skipped, and the first failure ends the loop with earlier
    // servers already added or removed.
    if (s->addr_type == WAN_ADDR_STATIC && s->cfg.ip.DNSEnabled == 1 && s->cfg.ip.DNSOverrideAllowed == 1) {
        for (uint32_t server : {s->cfg.ip.DNSPrimary, s->cfg.ip.DNSBackup}) {
            if (!wan_ip_usable(server)) {
                continue;
            }
            result = Enable == 1 ? wan_add_if_dns(server, wanN) : wan_del_if_dns(server, wanN);
            if (result != 0) {
                WAN_FAILED_AT("wan_add/del_if_dns");
                return static_cast<uint32_t>(result);
            }
        }
    }
    // A slot whose type is not PPPoE, DHCP or static runs no live step, and still has Enable
    // stored in cfg.ip.
    if (ppp) {
        s->cfg.ppp.Enable = Enable;
    } else {
        s->cfg.ip.Enable = Enable;
    }
    return 0;
}

uint32_t wan_xxcnct_ipaddr_changed(int N, uint32_t ExternalIPAddress)
{
    uint32_t code = 0;
    wan_mcb* s = staticSlot(N, wan_ip_usable(ExternalIPAddress), &code);
    if (s == nullptr) {
        return code;
    }
    wan_ipcnct_cfg& c = s->cfg.ip;
    // On a disabled connection the new address is only stored. wan_xxcnct_enable_changed applies
    // it when Enable turns on.
    if (c.ExternalIPAddress == ExternalIPAddress) {
        return 0;
    }
    if (c.Enable == 1) {
        char wanN[WAN_IFNAME_SIZE] = {};
        if (int result = wan_if_get(N, wanN); result != 0) {
            WAN_FAILED_AT("wan_if_get");
            return static_cast<uint32_t>(result);
        }
        // With a zero-length mask the address is not applied live, but the policy DNS entries are
        // still updated and the new address is stored.
        if (wan_mask_len(c.SubnetMask) != 0) {
            if (int result = applyStaticAddress(ExternalIPAddress, c.SubnetMask, c.DefaultGateway, wanN); result != 0) {
                return static_cast<uint32_t>(result);
            }
        }
        if (c.DNSEnabled == 1 && c.DNSOverrideAllowed == 1) {
            for (uint32_t server : {c.DNSPrimary, c.DNSBackup}) {
                if (!wan_ip_usable(server)) {
                    continue;
                }
                // If a policy DNS update fails, its code is returned while the new address is
                // already on the interface and the stored address is still the old one.
                if (int result = wan_update_if_policy_dns(server, wanN); result != 0) {
                    WAN_FAILED_AT("wan_update_if_policy_dns");
                    return static_cast<uint32_t>(result);
                }
            }
        }
    }
    c.ExternalIPAddress = ExternalIPAddress;
    return 0;
}

uint32_t wan_xxcnct_netmask_changed(int N, uint32_t SubnetMask)
{
    uint32_t code = 0;
    // A mask for which wan_mask_len gives 0 counts as a bad value, so it returns WAN_ERR_VALUE
    // after the index check.
    wan_mcb* s = staticSlot(N, wan_mask_len(SubnetMask) != 0, &code);
    if (s == nullptr) {
        return code;
    }
    wan_ipcnct_cfg& c = s->cfg.ip;
    if (c.SubnetMask == SubnetMask) {
        return 0;
    }
    // The address is re-applied with the new mask only when the connection is on and its stored
    // address is usable. Otherwise the mask is only stored.
    if (c.Enable == 1 && wan_ip_usable(c.ExternalIPAddress)) {
        char wanN[WAN_IFNAME_SIZE] = {};
        if (int result = wan_if_get(N, wanN); result != 0) {
            WAN_FAILED_AT("wan_if_get");
            return static_cast<uint32_t>(result);
        }
        if (int result = applyStaticAddress(c.ExternalIPAddress, SubnetMask, c.DefaultGateway, wanN); result != 0) {
            return static_cast<uint32_t>(result);
        }
    }
    c.SubnetMask = SubnetMask;
    return 0;
}

uint32_t wan_xxcnct_gw_changed(int N, uint32_t DefaultGateway)
{
    uint32_t code = 0;
    wan_mcb* s = staticSlot(N, wan_ip_usable(DefaultGateway), &code);
    if (s == nullptr) {
        return code;
    }
    wan_ipcnct_cfg& c = s->cfg.ip;
    if (c.DefaultGateway == DefaultGateway) {
        return 0;
    }
    // The route is added now only when the connection is on and the new gateway is in the stored
    // subnet. Otherwise the gateway is only stored, for applyStaticAddress to use on a later
    // enable, address or mask change.
    if (c.Enable == 1 && wan_same_subnet(c.ExternalIPAddress, DefaultGateway, c.SubnetMask)) {
        char wanN[WAN_IFNAME_SIZE] = {};
        if (int result = wan_if_get(N, wanN); result != 0) {
            WAN_FAILED_AT("wan_if_get");
            return static_cast<uint32_t>(result);
        }
        if (int result = wan_add_if_gw(c.ExternalIPAddress, c.SubnetMask, DefaultGateway, wanN); result != 0) {
            WAN_FAILED_AT("wan_add_if_gw");
            return static_cast<uint32_t>(result);
        }
    }
    c.DefaultGateway = DefaultGateway;
    return 0;
}

uint32_t wan_xxcnct_dns_changed(int N, uint32_t server, uint32_t which)
{
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    if (!wan_ip_usable(server)) {
        return WAN_ERR_VALUE;
    }
    uint32_t code = 0;
    wan_mcb* s = wan_mcb_get_valid(N, &code);
    if (s == nullptr) {
        return code;
    }
    bool ppp = s->addr_type == WAN_ADDR_PPPOE;
    uint32_t& enabled = ppp ? s->cfg.ppp.DNSEnabled : s->cfg.ip.DNSEnabled;
    uint32_t& override = ppp ? s->cfg.ppp.DNSOverrideAllowed : s->cfg.ip.DNSOverrideAllowed;
    // A which of 0 selects the primary server, and any other value selects the backup.
    uint32_t& stored = ppp ? (which == 0 ? s->cfg.ppp.DNSPrimary : s->cfg.ppp.DNSBackup)
                           : (which == 0 ? s->cfg.ip.DNSPrimary : s->cfg.ip.DNSBackup);
    if (stored == server) {
        return 0;
    }
    // Only an enabled static connection is changed live. PPPoE, DHCP and disabled slots only store
    // the new server.
    if (s->addr_type == WAN_ADDR_STATIC && s->cfg.ip.Enable == 1) {
        char wanN[WAN_IFNAME_SIZE] = {};
        if (int result = wan_if_get(N, wanN); result != 0) {
            WAN_FAILED_AT("wan_if_get");
            return static_cast<uint32_t>(result);
        }
        // The old server is removed only if it was in effect. A failed removal is logged and
        // ignored, so the new server is still added.
        if (enabled == 1 && override == 1 && wan_del_if_dns(stored, wanN) != 0) {
            WAN_FAILED_AT("wan_del_if_dns");
        }
        if (int result = wan_add_if_dns(server, wanN); result != 0) {
            WAN_FAILED_AT("wan_add_if_dns");
            return static_cast<uint32_t>(result);
        }
    }
    // Setting a server also turns on DNSEnabled and DNSOverrideAllowed, so later enable and
    // address changes apply the stored servers.
    enabled = 1;
    override = 1;
    stored = server;
    return 0;
}

uint32_t wan_xxcnct_macaddr_changed(int N, const uint8_t* MACAddress)
{
    // The null check comes first, so a null MACAddress gives WAN_ERR_NULL even for a bad N.
    if (MACAddress == nullptr) {
        return WAN_ERR_NULL;
    }
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    if (!wan_hwaddr_valid(MACAddress)) {
        return WAN_ERR_VALUE;
    }
    uint32_t code = 0;
    wan_mcb* s = wan_mcb_get_valid(N, &code);
    if (s == nullptr) {
        return code;
    }
    bool ppp = s->addr_type == WAN_ADDR_PPPOE;
    uint8_t* stored = ppp ? s->cfg.ppp.MACAddress : s->cfg.ip.MACAddress;
    // The new MAC is compared as 6 bytes and, when equal to the stored one, returns 0 with no live
    // step.
    if (std::memcmp(stored, MACAddress, 6) == 0) {
        return 0;
    }
    // Unlike the address setters, the MAC is applied live whatever the Enable flag is.
    char wanN[WAN_IFNAME_SIZE] = {};
    if (int result = wan_if_get(N, wanN); result != 0) {
        WAN_FAILED_AT("wan_if_get");
        return static_cast<uint32_t>(result);
    }
    if (int result = wan_set_if_hwaddr(MACAddress, wanN); result != 0) {
        WAN_FAILED_AT("wan_set_if_hwaddr");
        return static_cast<uint32_t>(result);
    }
    if (int result = wan_add_if_mac_rule(MACAddress, wanN); result != 0) {
        WAN_FAILED_AT("wan_add_if_mac_rule");
        return static_cast<uint32_t>(result);
    }
    // The info record, the override flag and the config are written only after both the hardware
    // address and the MAC rule have succeeded.
    std::memcpy(ppp ? s->info.ppp.MACAddress : s->info.ip.MACAddress, MACAddress, 6);
    if (ppp) {
        s->cfg.ppp.MACAddressOverride = 1;
    } else {
        s->cfg.ip.MACAddressOverride = 1;
    }
    std::memcpy(stored, MACAddress, 6);
    return 0;
}

namespace {

// Username and password share their checks and their live step: a redial
// with the new text.
uint32_t dialTextChanged(int N, const char* text, char (wan_pppcnct_cfg::*field)[64], char (wan_pppoe_param::*blockField)[64])
{
    // N, text, slot and slot type are checked in that order. A null or empty text gives
    // WAN_ERR_VALUE, and a slot that is not PPPoE gives WAN_ERR_KIND.
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    if (text == nullptr || *text == '\0') {
        return WAN_ERR_VALUE;
    }
    uint32_t code = 0;
    wan_mcb* s = wan_mcb_get_valid(N, &code);
    if (s == nullptr) {
        return code;
    }
    if (s->addr_type != WAN_ADDR_PPPOE) {
        return WAN_ERR_KIND;
    }
    // field picks Username or Password in the stored config, and blockField picks the same field
    // in the dial block, so one body serves both setters.
    char (&stored)[64] = s->cfg.ppp.*field;
    // The texts are compared over up to 64 bytes. Equal text returns 0 without a redial.
    if (std::strncmp(stored, text, sizeof stored) == 0) {
        return 0;
    }
    if (s->cfg.ppp.Enable == 1) {
        char wanN[WAN_IFNAME_SIZE] = {};
        if (int result = wan_if_get(N, wanN); result != 0) {
            WAN_FAILED_AT("wan_if_get");
            return static_cast<uint32_t>(result);
        }
        // The redial uses a block built from the stored config with only the changed field
        // replaced. The config is updated after the redial succeeds, or at once when the
        // connection is off.
        wan_pppoe_param block = wan_pppoe_block(s->cfg.ppp, N);
        wan_copy_field(block.*blockField, text);
        if (int result = wan_restart_pppoe_dial(block, wanN); result != 0) {
            WAN_FAILED_AT("wan_restart_pppoe_dial");
            return static_cast<uint32_t>(result);
        }
    }
    wan_copy_field(stored, text);
    return 0;
}

}  // namespace

uint32_t wan_xxcnct_username_changed(int N, const char* Username)
{
    return dialTextChanged(N, Username, &wan_pppcnct_cfg::Username, &wan_pppoe_param::Username);
}

uint32_t wan_xxcnct_password_changed(int N, const char* Password)
{
    return dialTextChanged(N, Password, &wan_pppcnct_cfg::Password, &wan_pppoe_param::Password);
}

uint32_t wan_xxcnct_vendorClassId_changed(int N, const char* VendorClassID)
{
    // An empty VendorClassID is accepted. The slot index is left to wan_mcb_get_valid.
    if (VendorClassID == nullptr) {
        return WAN_ERR_NULL;
    }
    uint32_t code = 0;
    wan_mcb* s = wan_mcb_get_valid(N, &code);
    if (s == nullptr) {
        return code;
    }
    // Only a DHCP slot takes a vendor class. Static and PPPoE slots get WAN_ERR_NOT_ALLOWED.
    if (s->addr_type != WAN_ADDR_DHCP) {
        return WAN_ERR_NOT_ALLOWED;
    }
    wan_ipcnct_cfg& c = s->cfg.ip;
    if (std::strncmp(c.VendorClassID, VendorClassID, sizeof c.VendorClassID) == 0) {
        return 0;
    }
    if (c.Enable == 1) {
        char wanN[WAN_IFNAME_SIZE] = {};
        if (int result = wan_if_get(N, wanN); result != 0) {
            WAN_FAILED_AT("wan_if_get");
            return static_cast<uint32_t>(result);
        }
        // As with the PPPoE texts, the client is restarted from a block carrying the new
        // VendorClassID, and the config keeps the old value if the restart fails.
        wan_dhcpc_param block = wan_dhcpc_block(c);
        wan_copy_field(block.VendorClassID, VendorClassID);
        if (int result = wan_restart_dhcpc(block, wanN); result != 0) {
            WAN_FAILED_AT("wan_restart_dhcpc");
            return static_cast<uint32_t>(result);
        }
    }
    wan_copy_field(c.VendorClassID, VendorClassID);
    return 0;
}
