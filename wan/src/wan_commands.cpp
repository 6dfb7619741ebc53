// Checks in front of the set-up, tear-down and readers: every field a set
// names is traced and checked before anything changes; a connection that
// is up takes its changes field by field.

#include <cstdio>
#include <cstring>

#include "wan/src/wan_commands.h"
#include "wan/src/wan_connect.h"
#include "wan/src/wan_fields.h"
#include "wan/src/wan_if.h"
#include "wan/src/wan_trace.h"

namespace {

// What a field of a set request may hold. Returns the refusal code or 0.
using FieldCheck = uint32_t (*)(int N, uint32_t value, const void* record);

// Accepts every value; used in the tables for fields that have no range rule at this level.
uint32_t any(int, uint32_t, const void*) { return 0; }
// Only 0 and 1 pass, so a value of 2 is refused with WAN_ERR_VALUE.
uint32_t flag(int, uint32_t v, const void*) { return v <= 1 ? 0 : WAN_ERR_VALUE; }
uint32_t vlanMode(int, uint32_t v, const void*) { return v <= 2 ? 0 : WAN_ERR_VALUE; }
// Accepts 2 to 4094, so 1 and 4095 are both refused, unlike multicastVlan below, which also
// accepts 1.
uint32_t vlanId(int, uint32_t v, const void*) { return v >= 2 && v <= 4094 ? 0 : WAN_ERR_VALUE; }
uint32_t priority(int, uint32_t v, const void*) { return v <= 7 ? 0 : WAN_ERR_VALUE; }
// The only check that uses the slot: refuses with WAN_ERR_LAN_BOUND when
// wan_bind_lan_interface_tst reports a nonzero result for slot N and the requested value.
uint32_t lanPorts(int N, uint32_t v, const void*) { return wan_bind_lan_interface_tst(N, v) ? WAN_ERR_LAN_BOUND : 0; }
uint32_t serviceList(int, uint32_t v, const void*) { return v >= 1 && v <= 9 ? 0 : WAN_ERR_VALUE; }
uint32_t multicastVlan(int, uint32_t v, const void*) { return v >= 1 && v <= 4094 ? 0 : WAN_ERR_VALUE; }
// Only the low byte is tested: 0x100 is refused because its low byte is 0, while 0x101 passes.
uint32_t connectionType(int, uint32_t v, const void*) { return (v & 0xff) != 0 ? 0 : WAN_ERR_VALUE; }
uint32_t addressingType(int, uint32_t v, const void*) { return v == 1 || v == 2 ? 0 : WAN_ERR_VALUE; }
uint32_t address(int, uint32_t v, const void*) { return wan_ip_usable(v) ? 0 : WAN_ERR_VALUE; }
uint32_t mask(int, uint32_t v, const void*) { return wan_mask_len(v) != 0 ? 0 : WAN_ERR_VALUE; }
uint32_t unitSize(int, uint32_t v, const void*) { return v >= 1 && v <= 1540 ? 0 : WAN_ERR_VALUE; }
uint32_t trigger(int, uint32_t v, const void*) { return v >= 1 && v <= 3 ? 0 : WAN_ERR_VALUE; }
uint32_t routeRx(int, uint32_t v, const void*) { return v >= 1 && v <= 4 ? 0 : WAN_ERR_VALUE; }
// Ignores the passed value and reads the MAC bytes from the record, cast as an IP record, so it
// may only sit in the IP table.
uint32_t ipMac(int, uint32_t, const void* r)
{
    return wan_hwaddr_valid(static_cast<const wan_ipcnct_cfg*>(r)->MACAddress) ? 0 : WAN_ERR_VALUE;
}
// Same as ipMac but casts the record as a PPP record, so it may only sit in the PPP table.
uint32_t pppMac(int, uint32_t, const void* r)
{
    return wan_hwaddr_valid(static_cast<const wan_pppcnct_cfg*>(r)->MACAddress) ? 0 : WAN_ERR_VALUE;
}
// Passes when the record's Username holds at least one character; only the first byte is tested.
uint32_t username(int, uint32_t, const void* r)
{
    return static_cast<const wan_pppcnct_cfg*>(r)->Username[0] != '\0' ? 0 : WAN_ERR_VALUE;
}
// Same rule as username, applied to the record's Password.
uint32_t password(int, uint32_t, const void* r)
{
    return static_cast<const wan_pppcnct_cfg*>(r)->Password[0] != '\0' ? 0 : WAN_ERR_VALUE;
}

// One check per field, in the order of the field tables.
constexpr FieldCheck EPONLINK_CHECKS[] = {flag, vlanMode, vlanId, priority};
// Entry i checks bit i of the record's BitMap, 29 entries. For example, 0x4000 (bit 14) is
// address, 0x8000 (bit 15) is mask and 0x400000 (bit 22) is ipMac, matching the bits the IP set
// applies live below.
constexpr FieldCheck IPCNCT_CHECKS[] = {
    lanPorts, serviceList, flag,    multicastVlan, any,  any,  flag,     connectionType, any,     any,
    any,      any,         flag,    addressingType, address, mask, address, flag,          flag,    address,
    address,  unitSize,    ipMac,   any,           flag, trigger, routeRx, any,           any,
};
// Thirty entries under the same rule: bit 14 is username, bit 15 is password, bit 21 is pppMac and
// bit 7 is the Enable flag that the PPP set applies.
constexpr FieldCheck PPPCNCT_CHECKS[] = {
    lanPorts, serviceList, flag,     flag,    any,     multicastVlan, any,    flag,    connectionType, any,
    any,      any,         any,      flag,    username, password,     unitSize, flag,  flag,           address,
    address,  pppMac,      any,      flag,    any,     any,           trigger, routeRx, any,           any,
};

// Traces and checks every named field in order; the first refusal ends it.
uint32_t checkFields(const char* function, int line, int N, const FieldCheck* checks,
                     std::span<const WanField> fields, const void* record)
{
    // Every record handed in must begin with its 32-bit BitMap. It is copied out rather than read
    // through a cast, so the record's type and alignment do not matter.
    uint32_t bitmap;
    std::memcpy(&bitmap, record, sizeof bitmap);
    // Only as many bits as the field table has entries are examined, so bits beyond the table are
    // neither traced nor checked.
    for (size_t i = 0; i < fields.size(); ++i) {
        if ((bitmap & (1u << i)) == 0) {
            continue;
        }
        // The trace comes before the check, so a refused field still shows in the trace with its
        // value.
        wan_field_trace(function, line, fields[i], record, true);
        // Numeric checks use the value pulled through the field table; the text and MAC checks
        // read the record itself and ignore it.
        if (uint32_t refused = checks[i](N, wan_field_value(fields[i], record), record); refused != 0) {
            return refused;
        }
    }
    return 0;
}

// Passes the result through unchanged and prints the failed step's name only when the result is
// nonzero.
uint32_t report(uint32_t result, const char* step, const char* function, int line)
{
    if (result != 0) {
        std::printf("%s()-%d: Failed @%s()\n", function, line, step);
    }
    return result;
}

// Applies one named field to a connection that is up; the first failure
// ends the command.
#define APPLY(bit, fn, ...)                                                                              \
    if ((cfg->BitMap & (bit)) != 0) {                                                                    \
        if (uint32_t r = report(static_cast<uint32_t>(fn(__VA_ARGS__)), #fn, __func__, __LINE__); r) {   \
            return r;                                                                                    \
        }                                                                                                \
    }

}  // namespace

// Only bit 0 is honoured; the value goes straight into the shared setting returned by
// wan_enabled_for_internet, with no connection touched.
uint32_t wan_dev_commif_cfg_set(const wan_commif_cfg* cfg)
{
    if (cfg == nullptr) {
        return WAN_ERR_NULL;
    }
    // A request that does not name bit 0 changes nothing and is refused as a bitmap error.
    if ((cfg->BitMap & 0x1) == 0) {
        return WAN_ERR_BITMAP;
    }
    WAN_TRACE("EnabledForInternet=%#lx\n", static_cast<unsigned long>(cfg->EnabledForInternet));
    // Values other than 0 and 1 are refused before the setting is written, so a refused request
    // leaves it as it was.
    if (cfg->EnabledForInternet > 1) {
        return WAN_ERR_VALUE;
    }
    *wan_enabled_for_internet() = cfg->EnabledForInternet;
    return 0;
}

uint32_t wan_dev_commif_cfg_get(wan_commif_cfg* out)
{
    if (out == nullptr) {
        return WAN_ERR_NULL;
    }
    // All bits are set to mark every field of the reply as filled.
    out->BitMap = 0xffffffff;
    out->EnabledForInternet = *wan_enabled_for_internet();
    return 0;
}

// Fills fixed access-type and rate constants, then sums traffic over every valid slot. If any
// slot's name or counters cannot be read, it returns WAN_FAIL with the constants already written
// but no totals.
uint32_t wan_dev_commif_info_query(wan_commif_info* out)
{
    if (out == nullptr) {
        return WAN_ERR_NULL;
    }
    out->BitMap = 0xffffffff;
    out->WANAccessType = 4;
    out->Layer1UpstreamMaxBitRate = 1000000000;
    out->Layer1DownstreamMaxBitRate = 1000000000;
    out->PhysicalLinkStatus = 1;
    std::memset(out->WANAccessProvider, 0, sizeof out->WANAccessProvider);
    // Totals start at zero. With two valid slots that sent 100 and 50 bytes, TotalBytesSent is
    // 150; with no valid slot, all totals stay 0.
    wan_if_stat total{};
    for (int N = 1; N <= WAN_SLOT_MAX; ++N) {
        if (!wan_valid_get(N)) {
            continue;
        }
        char name[WAN_IFNAME_SIZE] = {};
        if (wan_if_get(N, name) != 0) {
            WAN_FAILED_AT("wan_if_get");
            return WAN_FAIL;
        }
        wan_if_stat one{};
        if (wan_get_if_stat(name, &one) != 0) {
            WAN_FAILED_AT("wan_get_if_stat");
            return WAN_FAIL;
        }
        total.BytesSent += one.BytesSent;
        total.BytesReceived += one.BytesReceived;
        total.PacketsSent += one.PacketsSent;
        total.PacketsReceived += one.PacketsReceived;
    }
    out->TotalBytesSent = total.BytesSent;
    out->TotalBytesReceived = total.BytesReceived;
    out->TotalPacketsSent = total.PacketsSent;
    out->TotalPacketsReceived = total.PacketsReceived;
    out->MaximumActiveConnections = WAN_SLOT_MAX;
    out->NumberOfActiveConnections = static_cast<uint32_t>(wan_cnct_num_get());
    return 0;
}

// The slot number is checked only through wan_mcb_get returning nullptr. The container path always
// names the slot; the service path depends on the slot's addressing type.
uint32_t wan_dev_cnctdev_path_query(int N, wan_cnctdev_path* out)
{
    if (out == nullptr) {
        return WAN_ERR_NULL;
    }
    wan_mcb* s = wan_mcb_get(N);
    if (s == nullptr) {
        return WAN_ERR_INDEX;
    }
    out->BitMap = 0xffffffff;
    // Widened to long to match %ld. For slot 3 the container reads "...WANConnectionDevice.3".
    long n = N;
    std::snprintf(out->ActiveConnectionDeviceContainer, sizeof out->ActiveConnectionDeviceContainer,
                  "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.%ld", n);
    // Cleared first, so an addressing type that is neither PPPoE, static nor DHCP leaves an empty
    // service ID.
    std::memset(out->ActiveConnectionServiceID, 0, sizeof out->ActiveConnectionServiceID);
    if (s->addr_type == WAN_ADDR_PPPOE) {
        std::snprintf(out->ActiveConnectionServiceID, sizeof out->ActiveConnectionServiceID,
                      "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.%ld.WANPPPConnection.1", n);
    } else if (s->addr_type == WAN_ADDR_STATIC || s->addr_type == WAN_ADDR_DHCP) {
        std::snprintf(out->ActiveConnectionServiceID, sizeof out->ActiveConnectionServiceID,
                      "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.%ld.WANIPConnection.1", n);
    }
    return 0;
}

// Checks are done in order (null, slot range, bitmap, every named field) before anything changes.
// A slot that is already valid then gets its live changes, and the record is saved in both cases.
uint32_t wan_dev_cnctdev_eponlink_cfg_set(int N, const wan_eponlink_cfg* cfg)
{
    if (cfg == nullptr) {
        return WAN_ERR_NULL;
    }
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    if ((cfg->BitMap & WAN_EPONLINK_MASK) == 0) {
        return WAN_ERR_BITMAP;
    }
    if (uint32_t refused = checkFields(__func__, __LINE__, N, EPONLINK_CHECKS, wan_eponlink_fields(), cfg)) {
        return refused;
    }
    if (wan_valid_get(N)) {
        // On a valid slot, a request naming the VLAN ID (bit 2) is refused outright, and nothing
        // is saved.
        if ((cfg->BitMap & 0x4) != 0) {
            return WAN_ERR_NOT_ALLOWED;
        }
        // A priority change (bit 3) is pushed to the slot's interface before saving; a failure
        // returns the lower layer's code and skips the save.
        if ((cfg->BitMap & 0x8) != 0) {
            char name[WAN_IFNAME_SIZE] = {};
            if (int result = wan_if_get(N, name); result != 0) {
                WAN_FAILED_AT("wan_if_get");
                return static_cast<uint32_t>(result);
            }
            if (int result = wan_set_vif_vlanpri(name, cfg->Vlan8021P); result != 0) {
                WAN_FAILED_AT("wan_set_vif_vlanpri");
                return static_cast<uint32_t>(result);
            }
        }
    }
    return wan_dev_save_cnctdev_eponlink_cfg(N, cfg);
}

uint32_t wan_dev_cnctdev_eponlink_cfg_get(int N, wan_eponlink_cfg* out)
{
    if (out == nullptr) {
        return WAN_ERR_NULL;
    }
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    return wan_dev_get_cnctdev_eponlink_cfg(N, out);
}

uint32_t wan_dev_cnctdev_eponlink_cfg_clr(int N)
{
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    // The link cannot be cleared while wan_done_get reports the slot done, which is why the
    // diagnostic clears the connection before the link.
    if (wan_done_get(N)) {
        return WAN_ERR_LINK_IN_USE;
    }
    return wan_dev_clr_cnctdev_eponlink_cfg(N);
}

// Unlike the link set, this needs a valid slot. When the slot is done, named fields are applied
// live in a fixed order, and the first failure returns before the save.
uint32_t wan_dev_cnctdev_ipcnct_cfg_set(int N, const wan_ipcnct_cfg* cfg)
{
    if (cfg == nullptr) {
        return WAN_ERR_NULL;
    }
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    if ((cfg->BitMap & WAN_IPCNCT_MASK) == 0) {
        return WAN_ERR_BITMAP;
    }
    if (uint32_t refused = checkFields(__func__, __LINE__, N, IPCNCT_CHECKS, wan_ipcnct_fields(), cfg)) {
        return refused;
    }
    // A connection set on a slot that is not valid is refused after the field checks, so field
    // errors take precedence.
    if (!wan_valid_get(N)) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    // When the slot is not done, nothing is applied live and the record is only saved.
    if (wan_done_get(N)) {
        APPLY(0x1, wan_bind_lan_interface, N, cfg->LanInterface);
        // A service list change (bit 1) on a done connection is refused, as is an addressing type
        // change (bit 13) below. Bindings applied before that point stay applied.
        if ((cfg->BitMap & 0x2) != 0) {
            return WAN_ERR_NOT_ALLOWED;
        }
        APPLY(0x20, wan_xxcnct_vendorClassId_changed, N, cfg->VendorClassID);
        if ((cfg->BitMap & 0x2000) != 0) {
            return WAN_ERR_NOT_ALLOWED;
        }
        APPLY(0x4000, wan_xxcnct_ipaddr_changed, N, cfg->ExternalIPAddress);
        APPLY(0x8000, wan_xxcnct_netmask_changed, N, cfg->SubnetMask);
        APPLY(0x10000, wan_xxcnct_gw_changed, N, cfg->DefaultGateway);
        APPLY(0x80000, wan_xxcnct_dns_changed, N, cfg->DNSPrimary, 0);
        APPLY(0x100000, wan_xxcnct_dns_changed, N, cfg->DNSBackup, 1);
        APPLY(0x400000, wan_xxcnct_macaddr_changed, N, cfg->MACAddress);
        // Enable is applied after the address, DNS and MAC changes.
        APPLY(0x40, wan_xxcnct_enable_changed, N, cfg->Enable);
    }
    return wan_dev_save_cnctdev_ipcnct_cfg(N, cfg);
}

// Follows the IP set step by step, with username and password in place of the address fields and
// Enable at bit 7.
uint32_t wan_dev_cnctdev_pppcnct_cfg_set(int N, const wan_pppcnct_cfg* cfg)
{
    if (cfg == nullptr) {
        return WAN_ERR_NULL;
    }
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    if ((cfg->BitMap & WAN_PPPCNCT_MASK) == 0) {
        return WAN_ERR_BITMAP;
    }
    if (uint32_t refused = checkFields(__func__, __LINE__, N, PPPCNCT_CHECKS, wan_pppcnct_fields(), cfg)) {
        return refused;
    }
    if (!wan_valid_get(N)) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    if (wan_done_get(N)) {
        APPLY(0x1, wan_bind_lan_interface, N, cfg->LanInterface);
        if ((cfg->BitMap & 0x2) != 0) {
            return WAN_ERR_NOT_ALLOWED;
        }
        APPLY(0x4000, wan_xxcnct_username_changed, N, cfg->Username);
        APPLY(0x8000, wan_xxcnct_password_changed, N, cfg->Password);
        APPLY(0x80000, wan_xxcnct_dns_changed, N, cfg->DNSPrimary, 0);
        APPLY(0x100000, wan_xxcnct_dns_changed, N, cfg->DNSBackup, 1);
        APPLY(0x200000, wan_xxcnct_macaddr_changed, N, cfg->MACAddress);
        APPLY(0x80, wan_xxcnct_enable_changed, N, cfg->Enable);
    }
    return wan_dev_save_cnctdev_pppcnct_cfg(N, cfg);
}

namespace {

// The common tests of the get, clear and query commands: 0 when they pass.
uint32_t slotTests(const void* out, bool needOut, int N, bool needValid)
{
    // The get commands and the queries need an output pointer. The clear commands pass needOut
    // false because they have none.
    if (needOut && out == nullptr) {
        return WAN_ERR_NULL;
    }
    if (!wan_slot_in_range(N)) {
        return WAN_ERR_INDEX;
    }
    if (needValid && !wan_valid_get(N)) {
        return WAN_ERR_NOT_CONFIGURED;
    }
    return 0;
}

}  // namespace

uint32_t wan_dev_cnctdev_ipcnct_cfg_get(int N, wan_ipcnct_cfg* out)
{
    uint32_t refused = slotTests(out, true, N, true);
    return refused != 0 ? refused : wan_dev_get_cnctdev_ipcnct_cfg(N, out);
}

uint32_t wan_dev_cnctdev_ipcnct_cfg_clr(int N)
{
    // Clearing a connection needs a valid slot, whereas the link clear only refuses a slot that is
    // done.
    uint32_t refused = slotTests(nullptr, false, N, true);
    return refused != 0 ? refused : wan_dev_clr_cnctdev_ipcnct_cfg(N);
}

uint32_t wan_dev_cnctdev_ipcnct_info_query(int N, wan_ipcnct_info* out)
{
    if (uint32_t refused = slotTests(out, true, N, true)) {
        return refused;
    }
    // All bits are set before the lower reader fills the reply; that reader may narrow them.
    out->BitMap = 0xffffffff;
    return wan_dev_query_cnctdev_ipcnct_info(N, out);
}

uint32_t wan_dev_cnctdev_ipcnct_stat_query(int N, wan_xxcnct_stats* out)
{
    if (uint32_t refused = slotTests(out, true, N, true)) {
        return refused;
    }
    out->BitMap = 0xffffffff;
    return wan_dev_query_cnctdev_ipcnct_stat(N, out);
}

uint32_t wan_dev_cnctdev_pppcnct_cfg_get(int N, wan_pppcnct_cfg* out)
{
    uint32_t refused = slotTests(out, true, N, true);
    return refused != 0 ? refused : wan_dev_get_cnctdev_pppcnct_cfg(N, out);
}

uint32_t wan_dev_cnctdev_pppcnct_cfg_clr(int N)
{
    uint32_t refused = slotTests(nullptr, false, N, true);
    return refused != 0 ? refused : wan_dev_clr_cnctdev_pppcnct_cfg(N);
}

uint32_t wan_dev_cnctdev_pppcnct_info_query(int N, wan_pppcnct_info* out)
{
    if (uint32_t refused = slotTests(out, true, N, true)) {
        return refused;
    }
    out->BitMap = 0xffffffff;
    return wan_dev_query_cnctdev_pppcnct_info(N, out);
}

uint32_t wan_dev_cnctdev_pppcnct_stat_query(int N, wan_xxcnct_stats* out)
{
    if (uint32_t refused = slotTests(out, true, N, true)) {
        return refused;
    }
    out->BitMap = 0xffffffff;
    return wan_dev_query_cnctdev_pppcnct_stat(N, out);
}

// Takes the first slot, counting up from 1, that is valid and whose addressing type lies between
// WAN_ADDR_STATIC and WAN_ADDR_PPPOE. Command 18 selects the TR-069 test and any other command
// selects the VoIP test.
uint32_t wan_dev_cnctdev_svc_query(uint32_t command, wan_cnct_info* out)
{
    if (out == nullptr) {
        return WAN_ERR_NULL;
    }
    for (int N = 1; N <= WAN_SLOT_MAX; ++N) {
        const wan_mcb* s = wan_mcb_get(N);
        if (!s->valid || s->addr_type < WAN_ADDR_STATIC || s->addr_type > WAN_ADDR_PPPOE) {
            continue;
        }
        uint32_t svc = s->cfg.ip.ServiceList;
        if (!(command == 18 ? wan_svc_is_tr069(svc) : wan_svc_is_voip(svc))) {
            continue;
        }
        out->ServiceList = svc;
        // PPP replies carry RemoteIPAddress but no mask or gateway; IP replies carry mask and
        // gateway but no remote address. Fields not written keep whatever the caller put there.
        if (s->addr_type == WAN_ADDR_PPPOE) {
            out->ConnectionStatus = s->info.ppp.ConnectionStatus;
            out->AddressingType = WAN_ADDR_PPPOE;
            out->ExternalIPAddress = s->info.ppp.ExternalIPAddress;
            out->RemoteIPAddress = s->info.ppp.RemoteIPAddress;
            out->DNSPrimary = s->info.ppp.DNSPrimary;
            out->DNSBackup = s->info.ppp.DNSBackup;
        } else {
            out->ConnectionStatus = s->info.ip.ConnectionStatus;
            out->AddressingType = s->addr_type;
            out->ExternalIPAddress = s->info.ip.ExternalIPAddress;
            out->SubnetMask = s->info.ip.SubnetMask;
            out->DefaultGateway = s->info.ip.DefaultGateway;
            out->DNSPrimary = s->info.ip.DNSPrimary;
            out->DNSBackup = s->info.ip.DNSBackup;
        }
        std::memcpy(out->ifn, s->ifn, WAN_IFNAME_SIZE);
        return 0;
    }
    // No slot matched, including the case where no slot is valid.
    return WAN_ERR_NOT_CONFIGURED;
}
