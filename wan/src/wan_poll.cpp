// Polling one connection slot and reporting its changes to the voice
// service and the CWMP agent.

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/wannotify/wannotify.h"
#include "wan/src/wan_connect.h"
#include "wan/src/wan_if.h"
#include "wan/src/wan_trace.h"

// The voice service and the CWMP agent read the whole event record.
static_assert(sizeof(wan_cnct_event) == WAN_NOTIFY_EVENT_SIZE);

namespace {

bool polled(const wan_mcb* s)
{
    // A slot is polled only when it exists and both valid and done are 1.
    return s != nullptr && s->valid == 1 && s->done == 1;
}

// Starts as down (link 2) with every address 0, the values reported when nothing more is read.
struct Polled {
    uint32_t link = 2;
    uint32_t address = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    uint32_t remote = 0;
    uint32_t dnsPrimary = 0;
    uint32_t dnsBackup = 0;
};

// Reads what Linux says about the connection; -1 after the failing step's trace.
int readLinux(int N, const wan_mcb& s, bool ppp, uint32_t type, char* name, Polled* p)
{
    if (wan_get_if_link(name, &p->link) != 0) {
        WAN_FAILED_AT("wan_get_if_link");
        return -1;
    }
    // An interface that is not up, or a connection that is not routed, ends the reading here with
    // the addresses left at 0.
    if (p->link != 1 || type != WAN_CNCT_ROUTED) {
        return 0;
    }
    if (wan_get_if_addr(name, &p->address) != 0) {
        WAN_FAILED_AT("wan_get_if_addr");
        return -1;
    }
    if (wan_get_if_netmask(name, &p->mask) != 0) {
        WAN_FAILED_AT("wan_get_if_netmask");
        return -1;
    }
    // A PPP link reports its peer's address and no gateway; an IP link reports the default route
    // of its table and no peer.
    if (ppp) {
        if (wan_get_if_remote_addr(name, &p->remote) != 0) {
            WAN_FAILED_AT("wan_get_if_remote_addr");
            return -1;
        }
    } else if (wan_get_if_gw(name, &p->gateway) != 0) {
        WAN_FAILED_AT("wan_get_if_gw");
        return -1;
    }
    // A connection's DNS servers always come from its link's own file.
    std::memcpy(name, s.ifn, WAN_IFNAME_SIZE);
    // The caller's name buffer is overwritten here: afterwards it holds what wan_if_get gives for
    // N, and the caller's later DHCP client check and MAC rule use that name.
    wan_if_get(N, name);
    if (wan_get_if_dns(name, &p->dnsPrimary, &p->dnsBackup) != 0) {
        WAN_FAILED_AT("wan_get_if_dns");
        return -1;
    }
    return 0;
}

// Delivers the event to one service, trying once more when it refuses.
void deliver(int (*client)(const void*), const char* clientName, const wan_cnct_event& event)
{
    int result = client(&event);
    if (result != 0) {
        WAN_TRACE_ERROR("Failed @%s() ret=%#x\n", clientName, static_cast<unsigned>(result));
        // The second try's result is not checked.
        client(&event);
    }
}

}  // namespace

int wan_if_scan(int N)
{
    uint32_t changes = 0;
    if (wan_dev_cnctdev_state_update(N, &changes) != 0) {
        return -1;
    }
    // Only bits 1 and 2, a status or address change, lead to a notification; a failed notification
    // is printed, yet the scan still returns 0.
    if ((changes & 3) != 0 && wan_dev_cnctdev_state_update_notify(N) != 0) {
        std::printf("%s()-%d: Failed @wan_dev_cnctdev_state_update_notify() for IF: wan%d\n", __func__, __LINE__, N);
    }
    return 0;
}

int wan_dev_cnctdev_state_update(int N, uint32_t* changes)
{
    wan_mcb* s = wan_mcb_get(N);
    if (!polled(s)) {
        return -1;
    }
    bool ppp = s->addr_type == WAN_ADDR_PPPOE;
    char name[WAN_IFNAME_SIZE] = {};
    uint32_t type;
    if (ppp) {
        if (wan_if_get_ppp(N, name) != 0) {
            WAN_FAILED_AT("wan_if_get_ppp");
            return -1;
        }
        type = s->cfg.ppp.ConnectionType;
    } else {
        if (wan_if_get(N, name) != 0) {
            WAN_FAILED_AT("wan_if_get");
            return -1;
        }
        type = s->cfg.ip.ConnectionType;
    }
    Polled p;
    if (readLinux(N, *s, ppp, type, name, &p) != 0) {
        return -1;
    }
    // Down when the link is not up, or when a routed connection has no address; a connection that
    // is not routed but whose link is up counts as up with address 0.
    uint32_t status = p.link != 1 || (p.address == 0 && type == WAN_CNCT_ROUTED) ? WAN_STATUS_DOWN : WAN_STATUS_UP;
    if (status == WAN_STATUS_UP && s->addr_type == WAN_ADDR_DHCP && type == WAN_CNCT_ROUTED &&
        wan_dhcpc_pid(name) == -1) {
        // The client died (a killed client keeps its address on the link):
        // nothing renews the lease any more.
        status = WAN_STATUS_DOWN;
    }
    if (status == WAN_STATUS_DOWN) {
        // A down connection keeps only its link state; every address is cleared, so stale values
        // are neither stored nor sent.
        p = Polled{p.link};
    }

    int32_t now = static_cast<int32_t>(time(nullptr));
    int32_t delta = 0;
    // Lasttime stays 0 until the first poll that finds the connection up, then each poll moves it
    // to now: up at 100 sets it and adds nothing, up at 105 adds 5, down at 110 adds nothing but
    // moves it, up at 115 adds the 5 since 110.
    if (s->Lasttime != 0) {
        delta = now - s->Lasttime;
        s->Lasttime = now;
    }
    uint32_t* uptime = ppp ? &s->info.ppp.Uptime : &s->info.ip.Uptime;
    if (status == WAN_STATUS_UP) {
        if (s->Lasttime == 0) {
            s->Lasttime = now;
        }
        *uptime += static_cast<uint32_t>(delta);
    }

    // Bit 1 marks a status other than the stored one; bit 2, only while up and routed, a new
    // external address, or for IP also a new mask.
    uint32_t bits = s->info.ip.ConnectionStatus != status ? 1 : 0;
    if (status == WAN_STATUS_UP && p.link == 1 && type == WAN_CNCT_ROUTED) {
        bool moved = ppp ? s->info.ppp.ExternalIPAddress != p.address
                         : s->info.ip.ExternalIPAddress != p.address || s->info.ip.SubnetMask != p.mask;
        bits |= moved ? 2 : 0;
    }

    const uint8_t* dynamicMac;
    if (ppp) {
        wan_pppcnct_info& i = s->info.ppp;
        i.ConnectionStatus = status;
        i.PossibleConnectionTypes = 2;
        i.ExternalIPAddress = p.address;
        i.RemoteIPAddress = p.remote;
        i.DNSPrimary = p.dnsPrimary;
        i.DNSBackup = p.dnsBackup;
        dynamicMac = i.MACAddress;
    } else {
        wan_ipcnct_info& i = s->info.ip;
        i.ConnectionStatus = status;
        i.PossibleConnectionTypes = 2;
        i.ExternalIPAddress = p.address;
        i.SubnetMask = p.mask;
        i.DefaultGateway = p.gateway;
        i.DNSPrimary = p.dnsPrimary;
        i.DNSBackup = p.dnsBackup;
        dynamicMac = i.MACAddress;
    }
    *changes = bits;

    // dynamicMac points into the info just stored. s->mac is copied over on every change, so a
    // rule is tried once per new address and never for an invalid one.
    if (std::memcmp(dynamicMac, s->mac, 6) != 0) {
        if (wan_hwaddr_valid(dynamicMac) && wan_add_if_mac_rule(dynamicMac, name) != 0) {
            WAN_FAILED_AT("wan_add_if_mac_rule");
        }
        std::memcpy(s->mac, dynamicMac, 6);
    }
    return 0;
}

int wan_dev_cnctdev_state_update_notify(int N)
{
    wan_mcb* s = wan_mcb_get(N);
    if (!polled(s)) {
        return -1;
    }
    wan_cnct_event event{};
    event.EventType = 1;
    wan_cnct_info& e = event.info;
    if (s->addr_type == WAN_ADDR_PPPOE) {
        e.ConnectionStatus = s->info.ppp.ConnectionStatus;
        e.ServiceList = s->cfg.ppp.ServiceList;
        e.AddressingType = WAN_ADDR_PPPOE;
        e.ExternalIPAddress = s->info.ppp.ExternalIPAddress;
        e.RemoteIPAddress = s->info.ppp.RemoteIPAddress;
        e.DNSPrimary = s->info.ppp.DNSPrimary;
        e.DNSBackup = s->info.ppp.DNSBackup;
    } else {
        e.ConnectionStatus = s->info.ip.ConnectionStatus;
        e.ServiceList = s->cfg.ip.ServiceList;
        e.AddressingType = s->addr_type;
        e.ExternalIPAddress = s->info.ip.ExternalIPAddress;
        e.SubnetMask = s->info.ip.SubnetMask;
        e.DefaultGateway = s->info.ip.DefaultGateway;
        e.DNSPrimary = s->info.ip.DNSPrimary;
        e.DNSBackup = s->info.ip.DNSBackup;
    }
    const wan_voip_bind* bind = wan_voip_bind_get();
    uint32_t slot = static_cast<uint32_t>(N);
    uint32_t signal = bind->VoipSignal.WANConnectionDevice;
    uint32_t media = bind->VoipMedia.WANConnectionDevice;
    // Bit 1 when the signalling binding is 0 or this slot, bit 2 the same for media: signal 0,
    // media 2 and N = 3 give 1.
    e.VoipType = (signal == 0 || signal == slot ? 1u : 0u) | (media == 0 || media == slot ? 2u : 0u);
    std::memcpy(e.ifn, s->ifn, WAN_IFNAME_SIZE);
    // The name always ends in a zero byte, whatever s->ifn held.
    e.ifn[WAN_IFNAME_SIZE - 1] = '\0';

    WAN_TRACE("parameters of EVENT:\n");
    WAN_TRACE("EventType=%#lx\n", static_cast<unsigned long>(event.EventType));
    WAN_TRACE("ConnectionStatus=%#lx\n", static_cast<unsigned long>(e.ConnectionStatus));
    WAN_TRACE("ServiceList=%#lx\n", static_cast<unsigned long>(e.ServiceList));
    WAN_TRACE("AddressingType=%#lx\n", static_cast<unsigned long>(e.AddressingType));
    WAN_TRACE("ExternalIPAddress=%#lx\n", static_cast<unsigned long>(e.ExternalIPAddress));
    WAN_TRACE("RemoteIPAddress=%#lx\n", static_cast<unsigned long>(e.RemoteIPAddress));
    WAN_TRACE("SubnetMask=%#lx\n", static_cast<unsigned long>(e.SubnetMask));
    WAN_TRACE("DefaultGateway=%#lx\n", static_cast<unsigned long>(e.DefaultGateway));
    WAN_TRACE("DNSPrimary=%#lx\n", static_cast<unsigned long>(e.DNSPrimary));
    WAN_TRACE("DNSBackup=%#lx\n", static_cast<unsigned long>(e.DNSBackup));
    WAN_TRACE("VoipType=%#lx\n", static_cast<unsigned long>(e.VoipType));
    WAN_TRACE("ifn=%s\n", e.ifn);

    // Both services get the same event when the service list names both.
    if (wan_svc_is_voip(e.ServiceList)) {
        deliver(VOIP_setWanConnParam_F, "VOIP_setWanConnParam_F", event);
    }
    if (wan_svc_is_tr069(e.ServiceList)) {
        deliver(CWMP_setWanConnParam_F, "CWMP_setWanConnParam_F", event);
    }
    // The address is recorded as notified even when a delivery failed both times.
    s->notified_addr = e.ExternalIPAddress;
    return 0;
}
