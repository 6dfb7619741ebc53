/*
 * Describes the layout of the WAN configuration and reply records so other code can copy and trace
 * them field by field instead of by name. Each table lists one record's fields as name, byte
 * offset, byte width and print kind, taken from the record types with offsetof and sizeof. The
 * accessors hand the tables out as spans. wan_fields_merge uses a table with a set command's
 * BitMap to copy only the chosen fields into a stored record. wan_field_value and wan_field_trace
 * read single fields back for the trace output.
 */
#include "wan/src/wan_fields.h"

#include <cstring>
#include <iterator>

#include "wan/src/wan_records.h"
#include "wan/src/wan_trace.h"

namespace {

using K = WanFieldKind;

// #field turns the member's name into the trace label, so labels always match the record's own
// member names. Offset and width are cast to 16 bits, which limits this to records under 64 KiB.
#define F(rec, field, kind) \
    WanField { #field, static_cast<uint16_t>(offsetof(rec, field)), static_cast<uint16_t>(sizeof(rec::field)), kind }

constexpr WanField EPONLINK[] = {
    F(wan_eponlink_cfg, Enable, K::Hex),
    F(wan_eponlink_cfg, VlanMode, K::Hex),
    F(wan_eponlink_cfg, VlanID, K::Vlan),
    F(wan_eponlink_cfg, Vlan8021P, K::Vlan),
};

// Entry order is the BitMap order: entry i answers to bit i, Pad entries included. Reordering,
// adding or removing an entry shifts which field every later bit selects.
constexpr WanField IPCNCT[] = {
    F(wan_ipcnct_cfg, LanInterface, K::Hex),
    F(wan_ipcnct_cfg, ServiceList, K::Hex),
    F(wan_ipcnct_cfg, DHCPEnable, K::Hex),
    F(wan_ipcnct_cfg, MulticastVlan, K::Vlan),
    F(wan_ipcnct_cfg, Pad1, K::Hex),
    F(wan_ipcnct_cfg, VendorClassID, K::Text),
    F(wan_ipcnct_cfg, Enable, K::Hex),
    F(wan_ipcnct_cfg, ConnectionType, K::Hex),
    F(wan_ipcnct_cfg, Name, K::Text),
    F(wan_ipcnct_cfg, AutoDisconnectTime, K::Count),
    F(wan_ipcnct_cfg, IdleDisconnectTime, K::Count),
    F(wan_ipcnct_cfg, WarnDisconnectDelay, K::Count),
    F(wan_ipcnct_cfg, NATEnabled, K::Hex),
    F(wan_ipcnct_cfg, AddressingType, K::Hex),
    F(wan_ipcnct_cfg, ExternalIPAddress, K::Hex),
    F(wan_ipcnct_cfg, SubnetMask, K::Hex),
    F(wan_ipcnct_cfg, DefaultGateway, K::Hex),
    F(wan_ipcnct_cfg, DNSEnabled, K::Hex),
    F(wan_ipcnct_cfg, DNSOverrideAllowed, K::Hex),
    F(wan_ipcnct_cfg, DNSPrimary, K::Hex),
    F(wan_ipcnct_cfg, DNSBackup, K::Hex),
    F(wan_ipcnct_cfg, MaxMTUSize, K::Count),
    F(wan_ipcnct_cfg, MACAddress, K::Mac),
    F(wan_ipcnct_cfg, Pad2, K::Hex),
    F(wan_ipcnct_cfg, MACAddressOverride, K::Hex),
    F(wan_ipcnct_cfg, ConnectionTrigger, K::Hex),
    F(wan_ipcnct_cfg, RouteProtocolRx, K::Hex),
    F(wan_ipcnct_cfg, ShapingRate, K::Count),
    F(wan_ipcnct_cfg, ShapingBurstSize, K::Count),
};
// These counts pin the BitMap layout of the two set commands. They must stay below 32, because
// wan_fields_merge tests bit i of a 32-bit mask.
static_assert(std::size(IPCNCT) == 29);

constexpr WanField PPPCNCT[] = {
    F(wan_pppcnct_cfg, LanInterface, K::Hex),
    F(wan_pppcnct_cfg, ServiceList, K::Hex),
    F(wan_pppcnct_cfg, DHCPEnable, K::Hex),
    F(wan_pppcnct_cfg, ProxyEnable, K::Hex),
    F(wan_pppcnct_cfg, MAXUser, K::Count),
    F(wan_pppcnct_cfg, MulticastVlan, K::Vlan),
    F(wan_pppcnct_cfg, Pad1, K::Hex),
    F(wan_pppcnct_cfg, Enable, K::Hex),
    F(wan_pppcnct_cfg, ConnectionType, K::Hex),
    F(wan_pppcnct_cfg, Name, K::Text),
    F(wan_pppcnct_cfg, AutoDisconnectTime, K::Count),
    F(wan_pppcnct_cfg, IdleDisconnectTime, K::Count),
    F(wan_pppcnct_cfg, WarnDisconnectDelay, K::Count),
    F(wan_pppcnct_cfg, NATEnabled, K::Hex),
    F(wan_pppcnct_cfg, Username, K::Text),
    F(wan_pppcnct_cfg, Password, K::Secret),
    F(wan_pppcnct_cfg, MaxMRUSize, K::Count),
    F(wan_pppcnct_cfg, DNSEnabled, K::Hex),
    F(wan_pppcnct_cfg, DNSOverrideAllowed, K::Hex),
    F(wan_pppcnct_cfg, DNSPrimary, K::Hex),
    F(wan_pppcnct_cfg, DNSBackup, K::Hex),
    F(wan_pppcnct_cfg, MACAddress, K::Mac),
    F(wan_pppcnct_cfg, Pad2, K::Hex),
    F(wan_pppcnct_cfg, MACAddressOverride, K::Hex),
    F(wan_pppcnct_cfg, PPPoEACName, K::Text),
    F(wan_pppcnct_cfg, PPPoEServiceName, K::Text),
    F(wan_pppcnct_cfg, ConnectionTrigger, K::Hex),
    F(wan_pppcnct_cfg, RouteProtocolRx, K::Hex),
    F(wan_pppcnct_cfg, ShapingRate, K::Count),
    F(wan_pppcnct_cfg, ShapingBurstSize, K::Count),
};
static_assert(std::size(PPPCNCT) == 30);

// Reply records. Their Count fields are printed in decimal by wan_field_trace when inSet is false.
constexpr WanField IPCNCT_INFO[] = {
    F(wan_ipcnct_info, ConnectionStatus, K::Hex),
    F(wan_ipcnct_info, PossibleConnectionTypes, K::Hex),
    F(wan_ipcnct_info, Uptime, K::Count),
    F(wan_ipcnct_info, LastConnectionError, K::Hex),
    F(wan_ipcnct_info, RSIPAvailable, K::Hex),
    F(wan_ipcnct_info, ExternalIPAddress, K::Hex),
    F(wan_ipcnct_info, SubnetMask, K::Hex),
    F(wan_ipcnct_info, DefaultGateway, K::Hex),
    F(wan_ipcnct_info, DNSPrimary, K::Hex),
    F(wan_ipcnct_info, DNSBackup, K::Hex),
    F(wan_ipcnct_info, MACAddress, K::Mac),
    F(wan_ipcnct_info, Pad, K::Hex),
    F(wan_ipcnct_info, PortMappingNumberOfEntries, K::Count),
};

constexpr WanField PPPCNCT_INFO[] = {
    F(wan_pppcnct_info, ConnectionStatus, K::Hex),
    F(wan_pppcnct_info, PossibleConnectionTypes, K::Hex),
    F(wan_pppcnct_info, Uptime, K::Count),
    F(wan_pppcnct_info, LastConnectionError, K::Hex),
    F(wan_pppcnct_info, RSIPAvailable, K::Hex),
    F(wan_pppcnct_info, PPPEncryptionProtocol, K::Hex),
    F(wan_pppcnct_info, PPPCompressionProtocol, K::Hex),
    F(wan_pppcnct_info, PPPAuthenticationProtocol, K::Hex),
    F(wan_pppcnct_info, ExternalIPAddress, K::Hex),
    F(wan_pppcnct_info, RemoteIPAddress, K::Hex),
    F(wan_pppcnct_info, CurrentMRUSize, K::Count),
    F(wan_pppcnct_info, DNSPrimary, K::Hex),
    F(wan_pppcnct_info, DNSBackup, K::Hex),
    F(wan_pppcnct_info, MACAddress, K::Mac),
    F(wan_pppcnct_info, Pad, K::Hex),
    F(wan_pppcnct_info, TransportType, K::Hex),
    F(wan_pppcnct_info, PPPLCPEcho, K::Count),
    F(wan_pppcnct_info, PPPLCPEchoRetry, K::Count),
    F(wan_pppcnct_info, PortMappingNumberOfEntries, K::Count),
};

constexpr WanField COMMIF_CFG[] = {
    F(wan_commif_cfg, EnabledForInternet, K::Hex),
};

constexpr WanField COMMIF_INFO[] = {
    F(wan_commif_info, WANAccessType, K::Hex),
    F(wan_commif_info, Layer1UpstreamMaxBitRate, K::Count),
    F(wan_commif_info, Layer1DownstreamMaxBitRate, K::Count),
    F(wan_commif_info, PhysicalLinkStatus, K::Hex),
    F(wan_commif_info, WANAccessProvider, K::Text),
    F(wan_commif_info, TotalBytesSent, K::Count),
    F(wan_commif_info, TotalBytesReceived, K::Count),
    F(wan_commif_info, TotalPacketsSent, K::Count),
    F(wan_commif_info, TotalPacketsReceived, K::Count),
    F(wan_commif_info, MaximumActiveConnections, K::Count),
    F(wan_commif_info, NumberOfActiveConnections, K::Count),
};

constexpr WanField CNCTDEV_PATH[] = {
    F(wan_cnctdev_path, ActiveConnectionDeviceContainer, K::Text),
    F(wan_cnctdev_path, ActiveConnectionServiceID, K::Text),
};

constexpr WanField XXCNCT_STATS[] = {
    F(wan_xxcnct_stats, EthernetBytesSent, K::Count),
    F(wan_xxcnct_stats, EthernetBytesReceived, K::Count),
    F(wan_xxcnct_stats, EthernetPacketsSent, K::Count),
    F(wan_xxcnct_stats, EthernetPacketsReceived, K::Count),
};

constexpr WanField CNCT_INFO[] = {
    F(wan_cnct_info, ConnectionStatus, K::Hex),
    F(wan_cnct_info, ServiceList, K::Hex),
    F(wan_cnct_info, AddressingType, K::Hex),
    F(wan_cnct_info, ExternalIPAddress, K::Hex),
    F(wan_cnct_info, RemoteIPAddress, K::Hex),
    F(wan_cnct_info, SubnetMask, K::Hex),
    F(wan_cnct_info, DefaultGateway, K::Hex),
    F(wan_cnct_info, DNSPrimary, K::Hex),
    F(wan_cnct_info, DNSBackup, K::Hex),
    F(wan_cnct_info, ifn, K::Text),
};

#undef F

}  // namespace

// Each span points at a static constexpr table, so it stays valid for the whole run and callers
// must not free it.
std::span<const WanField> wan_eponlink_fields() { return EPONLINK; }
std::span<const WanField> wan_ipcnct_fields() { return IPCNCT; }
std::span<const WanField> wan_pppcnct_fields() { return PPPCNCT; }
std::span<const WanField> wan_ipcnct_info_fields() { return IPCNCT_INFO; }
std::span<const WanField> wan_pppcnct_info_fields() { return PPPCNCT_INFO; }
std::span<const WanField> wan_commif_cfg_fields() { return COMMIF_CFG; }
std::span<const WanField> wan_commif_info_fields() { return COMMIF_INFO; }
std::span<const WanField> wan_cnctdev_path_fields() { return CNCTDEV_PATH; }
std::span<const WanField> wan_xxcnct_stats_fields() { return XXCNCT_STATS; }
std::span<const WanField> wan_cnct_info_fields() { return CNCT_INFO; }

// Works on raw bytes at each field's offset, so dst and src must be two whole records of the type
// the table was built from. Bits not set leave dst's bytes untouched.
void wan_fields_merge(std::span<const WanField> fields, uint32_t bitmap, void* dst, const void* src)
{
    auto* to = static_cast<unsigned char*>(dst);
    const auto* from = static_cast<const unsigned char*>(src);
    for (size_t i = 0; i < fields.size(); ++i) {
        // Example: bitmap 0x5 copies entries 0 and 2 (LanInterface and DHCPEnable for IPCNCT) and
        // skips entry 1.
        if ((bitmap & (1u << i)) == 0) {
            continue;
        }
        const WanField& f = fields[i];
        std::memcpy(to + f.offset, from + f.offset, f.size);
        // Forcing the last byte of a copied Text or Secret field to NUL means a source filled to
        // full width still ends inside its field. For a 32-byte Name, byte 31 becomes 0.
        if (f.kind == WanFieldKind::Text || f.kind == WanFieldKind::Secret) {
            to[f.offset + f.size - 1] = '\0';
        }
    }
}

// A two-byte field is read as u16. Any other width is read as four bytes from the field's start.
// memcpy avoids unaligned access into the packed record.
uint32_t wan_field_value(const WanField& field, const void* record)
{
    const auto* at = static_cast<const unsigned char*>(record) + field.offset;
    if (field.size == 2) {
        uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void wan_field_trace(const char* function, int line, const WanField& f, const void* record, bool inSet)
{
    const auto* at = static_cast<const unsigned char*>(record) + f.offset;
    // A fixed source tag passed to sys_log for every field line, together with the caller's
    // function and line.
    const char* source = "../src/lintaro_in";
    switch (f.kind) {
    case WanFieldKind::Text: {
        // The zeroed 257-byte buffer and a copy capped at 256 bytes keep the text terminated even
        // when the field itself has no NUL.
        char text[257] = {};
        std::memcpy(text, at, f.size < sizeof text ? f.size : sizeof text - 1);
        sys_log(15, 7, 255, source, line, function, "%s=%s\n", f.name, text);
        break;
    }
    case WanFieldKind::Secret:
        sys_log(15, 7, 255, source, line, function, "%s=******\n", f.name);
        break;
    case WanFieldKind::Mac:
        sys_log(15, 7, 255, source, line, function, "%s=%.2x:%.2x:%.2x:%.2x:%.2x:%.2x\n", f.name, at[0], at[1], at[2],
                at[3], at[4], at[5]);
        break;
    case WanFieldKind::Vlan:
        sys_log(15, 7, 255, source, line, function, "%s=%ld\n", f.name, static_cast<long>(wan_field_value(f, record)));
        break;
    case WanFieldKind::Count:
        // The same value prints in two forms. An Uptime of 300 gives "Uptime=300" in a reply
        // trace, but in a set trace it falls through to the Hex case and gives "Uptime=0x12c".
        if (!inSet) {
            sys_log(15, 7, 255, source, line, function, "%s=%ld\n", f.name,
                    static_cast<long>(wan_field_value(f, record)));
            break;
        }
        [[fallthrough]];
    case WanFieldKind::Hex:
        sys_log(15, 7, 255, source, line, function, "%s=%#lx\n", f.name,
                static_cast<unsigned long>(wan_field_value(f, record)));
        break;
    }
}
