/*
 * Fixed-layout records that the WAN manager exchanges with callers, together with the result
 * codes, limits and enumerated values those records carry. Each struct is built only from
 * fixed-width integers and char or byte arrays, with explicit pad fields, so natural alignment
 * alone produces the wire layout. The compile-time checks at the end pin down each record's total
 * size and the offsets of its key fields. The configuration records pair a BitMap with the fields
 * it selects, and the save paths merge only the selected fields. The request record wraps any of
 * these records in a fixed 996-byte payload.
 */
#ifndef ZN_WAN_SRC_WAN_RECORDS_H
#define ZN_WAN_SRC_WAN_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Records of the WAN manager that cross its mipc endpoint or reach the voice
// service and the CWMP agent: fixed offsets, little-endian fields (the host
// is little-endian, see platform/pfbytes.h), laid out so that natural
// alignment gives the wire offsets; every offset is checked below.

// Result codes.
constexpr uint32_t WAN_ERR_NULL = 0x7000;
constexpr uint32_t WAN_ERR_BITMAP = 0x7001;
constexpr uint32_t WAN_ERR_INDEX = 0x7002;
constexpr uint32_t WAN_ERR_VALUE = 0x7003;
constexpr uint32_t WAN_ERR_PON_DOWN = 0x7004;
constexpr uint32_t WAN_ERR_NOT_CONFIGURED = 0x7007;
constexpr uint32_t WAN_ERR_LINK_IN_USE = 0x7008;
constexpr uint32_t WAN_ERR_KIND = 0x700a;
constexpr uint32_t WAN_ERR_LAN_BOUND = 0x700b;
constexpr uint32_t WAN_ERR_NOT_ALLOWED = 0x700c;
constexpr uint32_t WAN_ERR_ROUTED_FULL = 0x700d;
constexpr uint32_t WAN_ERR_BRIDGED_FULL = 0x700e;
constexpr uint32_t WAN_ERR_TR069_FULL = 0x700f;
constexpr uint32_t WAN_ERR_VOIP_FULL = 0x7010;
constexpr uint32_t WAN_ERR_INTERNET_FULL = 0x7011;
constexpr uint32_t WAN_ERR_OTHER_FULL = 0x7012;
// statQuery returns this when the interface name or its counters cannot be read; any other failure
// returns the code the failing step gave.
constexpr uint32_t WAN_FAIL = 0xffffffffu;  // -1 as a result word

constexpr int WAN_SLOT_MAX = 17;
constexpr int WAN_DIAG_SLOT = 17;
constexpr int WAN_LAN_PORTS = 8;
// Buffer size for the "wanN" and "pppN" names. snprintf into a buffer this size keeps at most 15
// characters plus the terminator, so for example "wan5" and "ppp261" both fit.
constexpr int WAN_IFNAME_SIZE = 16;

// Each status is a single bit. The reset paths set WAN_STATUS_CLEARED, and a save sets
// WAN_STATUS_DOWN once it has started a connection.
constexpr uint32_t WAN_STATUS_CLEARED = 1;
constexpr uint32_t WAN_STATUS_DOWN = 2;
constexpr uint32_t WAN_STATUS_UP = 4;

// WAN_ADDR_NONE is what finishClear leaves in a slot. The save paths set WAN_ADDR_STATIC,
// WAN_ADDR_DHCP or WAN_ADDR_PPPOE, and the slot queries check against those values to tell IP
// slots from PPPoE slots.
constexpr uint32_t WAN_ADDR_NONE = 0;
constexpr uint32_t WAN_ADDR_STATIC = 1;
constexpr uint32_t WAN_ADDR_DHCP = 2;
constexpr uint32_t WAN_ADDR_PPPOE = 3;

// wan_pppoe_block always passes WAN_CNCT_ROUTED as the dialler's connection type, whatever the
// stored record holds. The reset paths write the same value, 2, into ConnectionType.
constexpr uint32_t WAN_CNCT_ROUTED = 2;
constexpr uint32_t WAN_CNCT_BRIDGED = 4;

// Three words take offsets 0 to 11 and the two 16-bit fields sit at 12 and 14, so no padding is
// needed and the record is 16 bytes.
struct wan_eponlink_cfg {
    uint32_t BitMap;
    uint32_t Enable;
    uint32_t VlanMode;
    uint16_t VlanID;
    uint16_t Vlan8021P;
};
// A save whose BitMap has none of these four low bits set is rejected with WAN_ERR_BITMAP before
// anything is merged.
constexpr uint32_t WAN_EPONLINK_MASK = 0xf;

// Pad1 and Pad2 keep the words that follow on 4-byte boundaries. Worked through: 4 words give 16
// bytes, MulticastVlan and Pad1 bring it to 20 where VendorClassID starts, and the 6-byte MAC at
// 400 plus Pad2 brings MACAddressOverride to 408.
struct wan_ipcnct_cfg {
    uint32_t BitMap;
    uint32_t LanInterface;
    uint32_t ServiceList;
    uint32_t DHCPEnable;
    uint16_t MulticastVlan;
    uint16_t Pad1;
    char VendorClassID[64];
    uint32_t Enable;
    uint32_t ConnectionType;
    char Name[256];
    uint32_t AutoDisconnectTime;
    uint32_t IdleDisconnectTime;
    uint32_t WarnDisconnectDelay;
    uint32_t NATEnabled;
    uint32_t AddressingType;
    uint32_t ExternalIPAddress;
    uint32_t SubnetMask;
    uint32_t DefaultGateway;
    uint32_t DNSEnabled;
    uint32_t DNSOverrideAllowed;
    uint32_t DNSPrimary;
    uint32_t DNSBackup;
    uint32_t MaxMTUSize;
    uint8_t MACAddress[6];
    uint16_t Pad2;
    uint32_t MACAddressOverride;
    uint32_t ConnectionTrigger;
    uint32_t RouteProtocolRx;
    uint32_t ShapingRate;
    uint32_t ShapingBurstSize;
};
// Saves with none of these bits set fail with WAN_ERR_BITMAP. Bit 0x1 is also the one whose
// presence makes a save call wan_bind_lan_interface with LanInterface.
constexpr uint32_t WAN_IPCNCT_MASK = 0x1fffffff;

// At 996 bytes this is exactly WAN_API_DATA_SIZE, the largest record the request payload has to
// carry. Its field offsets are checked one by one below.
struct wan_pppcnct_cfg {
    uint32_t BitMap;
    uint32_t LanInterface;
    uint32_t ServiceList;
    uint32_t DHCPEnable;
    uint32_t ProxyEnable;
    uint32_t MAXUser;
    uint16_t MulticastVlan;
    uint16_t Pad1;
    uint32_t Enable;
    uint32_t ConnectionType;
    char Name[256];
    uint32_t AutoDisconnectTime;
    uint32_t IdleDisconnectTime;
    uint32_t WarnDisconnectDelay;
    uint32_t NATEnabled;
    char Username[64];
    char Password[64];
    uint32_t MaxMRUSize;
    uint32_t DNSEnabled;
    uint32_t DNSOverrideAllowed;
    uint32_t DNSPrimary;
    uint32_t DNSBackup;
    uint8_t MACAddress[6];
    uint16_t Pad2;
    uint32_t MACAddressOverride;
    char PPPoEACName[256];
    char PPPoEServiceName[256];
    uint32_t ConnectionTrigger;
    uint32_t RouteProtocolRx;
    uint32_t ShapingRate;
    uint32_t ShapingBurstSize;
};
constexpr uint32_t WAN_PPPCNCT_MASK = 0x3fffffff;

// The info queries copy the stored record whole but put the caller's own BitMap back into the
// reply.
struct wan_ipcnct_info {
    uint32_t BitMap;
    uint32_t ConnectionStatus;
    uint32_t PossibleConnectionTypes;
    uint32_t Uptime;
    uint32_t LastConnectionError;
    uint32_t RSIPAvailable;
    uint32_t ExternalIPAddress;
    uint32_t SubnetMask;
    uint32_t DefaultGateway;
    uint32_t DNSPrimary;
    uint32_t DNSBackup;
    uint8_t MACAddress[6];
    uint16_t Pad;
    uint32_t PortMappingNumberOfEntries;
};

struct wan_pppcnct_info {
    uint32_t BitMap;
    uint32_t ConnectionStatus;
    uint32_t PossibleConnectionTypes;
    uint32_t Uptime;
    uint32_t LastConnectionError;
    uint32_t RSIPAvailable;
    uint32_t PPPEncryptionProtocol;
    uint32_t PPPCompressionProtocol;
    uint32_t PPPAuthenticationProtocol;
    uint32_t ExternalIPAddress;
    uint32_t RemoteIPAddress;
    uint32_t CurrentMRUSize;
    uint32_t DNSPrimary;
    uint32_t DNSBackup;
    uint8_t MACAddress[6];
    uint16_t Pad;
    uint32_t TransportType;
    uint32_t PPPLCPEcho;
    uint32_t PPPLCPEchoRetry;
    uint32_t PortMappingNumberOfEntries;
};

// Ten words come to 40 bytes, and ifn takes 16 more, so the record is 56 bytes. It is wrapped in
// wan_cnct_event behind a 4-byte EventType, which makes that record 60 bytes.
struct wan_cnct_info {
    uint32_t ConnectionStatus;
    uint32_t ServiceList;
    uint32_t AddressingType;
    uint32_t ExternalIPAddress;
    uint32_t RemoteIPAddress;
    uint32_t SubnetMask;
    uint32_t DefaultGateway;
    uint32_t DNSPrimary;
    uint32_t DNSBackup;
    uint32_t VoipType;
    char ifn[WAN_IFNAME_SIZE];
};

struct wan_cnct_event {
    uint32_t EventType;
    wan_cnct_info info;
};

struct wan_commif_cfg {
    uint32_t BitMap;
    uint32_t EnabledForInternet;
};

struct wan_commif_info {
    uint32_t BitMap;
    uint32_t WANAccessType;
    uint32_t Layer1UpstreamMaxBitRate;
    uint32_t Layer1DownstreamMaxBitRate;
    uint32_t PhysicalLinkStatus;
    char WANAccessProvider[256];
    uint32_t TotalBytesSent;
    uint32_t TotalBytesReceived;
    uint32_t TotalPacketsSent;
    uint32_t TotalPacketsReceived;
    uint32_t MaximumActiveConnections;
    uint32_t NumberOfActiveConnections;
};

struct wan_cnctdev_path {
    uint32_t BitMap;
    char ActiveConnectionDeviceContainer[256];
    char ActiveConnectionServiceID[256];
};

struct wan_xxcnct_stats {
    uint32_t BitMap;
    uint32_t EthernetBytesSent;
    uint32_t EthernetBytesReceived;
    uint32_t EthernetPacketsSent;
    uint32_t EthernetPacketsReceived;
};

// Equals sizeof(wan_pppcnct_cfg), so every configuration and info record here fits in the payload.
constexpr size_t WAN_API_DATA_SIZE = 996;

// A 16-byte header of four words followed by the payload gives 16 + 996 = 1012 bytes.
// wan_api_reply adds the 4-byte signed ret in front, for 1016.
struct wan_api_cmd {
    uint32_t Cmd;
    uint32_t WANDevice;
    uint32_t WANConnectionDevice;
    uint32_t WANXxConnection;
    uint8_t data[WAN_API_DATA_SIZE];
};

struct wan_api_reply {
    int32_t ret;
    wan_api_cmd out;
};

// Five words fill offsets 0 to 19, so Username starts at 20, Password at 84, and the record ends
// at 148.
struct wan_diag_req {
    uint32_t VlanID;
    uint32_t AddressingType;
    uint32_t ExternalIPAddress;
    uint32_t SubnetMask;
    uint32_t DefaultGateway;
    char Username[64];
    char Password[64];
};

// The DHCP client's parameters and the PPPoE dialler's, handed to the
// interface layer by value.
struct wan_dhcpc_param {
    // wan_dhcpc_block fills every field here from the stored IP configuration. The 64-byte string
    // plus five words makes 84 bytes.
    char VendorClassID[64];
    uint32_t AutoDisconnectTime;
    uint32_t IdleDisconnectTime;
    uint32_t WarnDisconnectDelay;
    uint32_t MaxMTUSize;
    uint32_t ConnectionTrigger;
};

// Built by wan_pppoe_block. The two 256-byte names start at 144 and 400, so ConnectionType falls
// at 656, PppUnit at 660, and the total is 664.
struct wan_pppoe_param {
    uint32_t AutoDisconnectTime;
    uint32_t IdleDisconnectTime;
    uint32_t WarnDisconnectDelay;
    char Username[64];
    char Password[64];
    uint32_t MaxMRUSize;
    char PPPoEACName[256];
    char PPPoEServiceName[256];
    uint32_t ConnectionType;
    // Set to the slot index plus 256; for slot 5 that gives 261, the same number the "ppp261" name
    // uses.
    uint32_t PppUnit;
};

// Interface counters in the order the statistics records carry them.
struct wan_if_stat {
    uint32_t BytesSent;
    uint32_t BytesReceived;
    uint32_t PacketsSent;
    uint32_t PacketsReceived;
};

// Standard layout and trivial copyability make offsetof well defined and let whole records be
// copied by assignment or memcpy. A size mismatch stops the build with the type's name in the
// message.
#define WAN_RECORD(type, size)                                                                          \
    static_assert(std::is_standard_layout_v<type> && std::is_trivially_copyable_v<type>, #type);        \
    static_assert(sizeof(type) == (size), #type " size")

WAN_RECORD(wan_eponlink_cfg, 16);
WAN_RECORD(wan_ipcnct_cfg, 428);
WAN_RECORD(wan_pppcnct_cfg, 996);
WAN_RECORD(wan_ipcnct_info, 56);
WAN_RECORD(wan_pppcnct_info, 80);
WAN_RECORD(wan_cnct_info, 56);
WAN_RECORD(wan_cnct_event, 60);
WAN_RECORD(wan_commif_cfg, 8);
WAN_RECORD(wan_commif_info, 300);
WAN_RECORD(wan_cnctdev_path, 516);
WAN_RECORD(wan_xxcnct_stats, 20);
// The header plus the payload: 16 + 996 = 1012.
WAN_RECORD(wan_api_cmd, 1012);
WAN_RECORD(wan_api_reply, 1016);
WAN_RECORD(wan_diag_req, 148);
WAN_RECORD(wan_dhcpc_param, 84);
WAN_RECORD(wan_pppoe_param, 664);

// These checks catch any reordering or resizing of fields that would move a wire offset even when
// the total size stays the same.
static_assert(offsetof(wan_eponlink_cfg, VlanID) == 12 && offsetof(wan_eponlink_cfg, Vlan8021P) == 14);
static_assert(offsetof(wan_ipcnct_cfg, VendorClassID) == 20 && offsetof(wan_ipcnct_cfg, Enable) == 84);
static_assert(offsetof(wan_ipcnct_cfg, ConnectionType) == 88 && offsetof(wan_ipcnct_cfg, Name) == 92);
static_assert(offsetof(wan_ipcnct_cfg, AutoDisconnectTime) == 348 && offsetof(wan_ipcnct_cfg, AddressingType) == 364);
static_assert(offsetof(wan_ipcnct_cfg, MaxMTUSize) == 396 && offsetof(wan_ipcnct_cfg, MACAddress) == 400);
static_assert(offsetof(wan_ipcnct_cfg, MACAddressOverride) == 408 && offsetof(wan_ipcnct_cfg, ShapingBurstSize) == 424);
static_assert(offsetof(wan_pppcnct_cfg, MulticastVlan) == 24 && offsetof(wan_pppcnct_cfg, Enable) == 28);
static_assert(offsetof(wan_pppcnct_cfg, ConnectionType) == 32 && offsetof(wan_pppcnct_cfg, Name) == 36);
static_assert(offsetof(wan_pppcnct_cfg, Username) == 308 && offsetof(wan_pppcnct_cfg, Password) == 372);
static_assert(offsetof(wan_pppcnct_cfg, MaxMRUSize) == 436 && offsetof(wan_pppcnct_cfg, MACAddress) == 456);
static_assert(offsetof(wan_pppcnct_cfg, PPPoEACName) == 468 && offsetof(wan_pppcnct_cfg, PPPoEServiceName) == 724);
static_assert(offsetof(wan_pppcnct_cfg, ConnectionTrigger) == 980 && offsetof(wan_pppcnct_cfg, ShapingBurstSize) == 992);
// Fields both connection kinds keep at the same place.
static_assert(offsetof(wan_ipcnct_cfg, ServiceList) == offsetof(wan_pppcnct_cfg, ServiceList));
// LanInterface also shares its offset between the two configuration records. Likewise, ServiceList
// being shared is what lets finishClear clear it through the IP view for either kind of
// connection.
static_assert(offsetof(wan_ipcnct_cfg, LanInterface) == offsetof(wan_pppcnct_cfg, LanInterface));
static_assert(offsetof(wan_ipcnct_info, ConnectionStatus) == offsetof(wan_pppcnct_info, ConnectionStatus));
static_assert(offsetof(wan_ipcnct_info, MACAddress) == 44 && offsetof(wan_ipcnct_info, PortMappingNumberOfEntries) == 52);
static_assert(offsetof(wan_pppcnct_info, ExternalIPAddress) == 36 && offsetof(wan_pppcnct_info, MACAddress) == 56);
static_assert(offsetof(wan_pppcnct_info, TransportType) == 64 && offsetof(wan_pppcnct_info, PortMappingNumberOfEntries) == 76);
static_assert(offsetof(wan_cnct_info, ServiceList) == 4 && offsetof(wan_cnct_info, AddressingType) == 8);
static_assert(offsetof(wan_cnct_info, ExternalIPAddress) == 12 && offsetof(wan_cnct_info, RemoteIPAddress) == 16);
static_assert(offsetof(wan_cnct_info, SubnetMask) == 20 && offsetof(wan_cnct_info, DefaultGateway) == 24);
static_assert(offsetof(wan_cnct_info, DNSPrimary) == 28 && offsetof(wan_cnct_info, DNSBackup) == 32);
static_assert(offsetof(wan_cnct_info, VoipType) == 36 && offsetof(wan_cnct_info, ifn) == 40);
static_assert(offsetof(wan_cnct_event, info) == 4);
static_assert(offsetof(wan_commif_info, WANAccessProvider) == 20 && offsetof(wan_commif_info, TotalBytesSent) == 276);
static_assert(offsetof(wan_cnctdev_path, ActiveConnectionServiceID) == 260);
static_assert(offsetof(wan_api_cmd, data) == 16 && offsetof(wan_api_reply, out) == 4);
static_assert(offsetof(wan_diag_req, Username) == 20 && offsetof(wan_diag_req, Password) == 84);
static_assert(offsetof(wan_dhcpc_param, AutoDisconnectTime) == 64 && offsetof(wan_dhcpc_param, ConnectionTrigger) == 80);
static_assert(offsetof(wan_pppoe_param, Username) == 12 && offsetof(wan_pppoe_param, MaxMRUSize) == 140);
static_assert(offsetof(wan_pppoe_param, PPPoEServiceName) == 400 && offsetof(wan_pppoe_param, PppUnit) == 660);

#undef WAN_RECORD

#endif
