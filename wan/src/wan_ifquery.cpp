// Questions about an interface: flags, addresses and hardware address by
// ioctl; the default gateway of a connection's routing table; its DNS
// servers; its counters from the kernel's interface list.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "wan/src/wan_if.h"
#include "wan/src/wan_iffile.h"
#include "wan/src/wan_settings.h"
#include "wan/src/wan_state.h"

namespace {

// Issues one interface ioctl; 0 with the request filled, else the errno.
int ifreqCall(const char* function, int line, const char* name, unsigned long request, ifreq* ifr)
{
    // A datagram socket serves only as a handle for the interface ioctls and is closed before
    // returning, so every query opens its own.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::printf("%s()-%d: socket error, errno: %d\n", function, line, errno);
        return -1;
    }
    // The request is zeroed and the name cut to IFNAMSIZ - 1 bytes, so ifr_name always ends in a
    // zero byte, even for a name that is too long.
    std::memset(ifr, 0, sizeof *ifr);
    std::strncpy(ifr->ifr_name, name, IFNAMSIZ - 1);
    int result = ioctl(fd, request, ifr);
    // errno is saved before close() can change it. A failing socket gives -1, already printed, and
    // a failing ioctl a positive errno, so callers can tell the two apart.
    int error = errno;
    close(fd);
    return result == 0 ? 0 : error;
}

// The address queries: the address in host order, 0 when the interface has none.
int addressQuery(const char* function, int line, const char* name, uint32_t* value, unsigned long request)
{
    if (!wan_if_named(name) || value == nullptr) {
        return -1;
    }
    ifreq ifr;
    int error = ifreqCall(function, line, name, request, &ifr);
    if (error == -1) {
        return -1;
    }
    // EADDRNOTAVAIL means the interface exists but holds no address of this kind, which is
    // reported as a successful 0 rather than an error.
    if (error == EADDRNOTAVAIL) {
        *value = 0;
        return 0;
    }
    if (error != 0) {
        std::printf("%s()-%d: ioctl error, errno: %d\n", function, line, error);
        return -1;
    }
    // The address, netmask and peer all come back in the request's one
    // address slot.
    sockaddr_in in;
    std::memcpy(&in, &ifr.ifr_addr, sizeof in);
    *value = ntohl(in.sin_addr.s_addr);
    return 0;
}

}  // namespace

int wan_get_if_link(const char* name, uint32_t* state)
{
    if (!wan_if_named(name) || state == nullptr) {
        return -1;
    }
    ifreq ifr;
    int error = ifreqCall(__func__, __LINE__, name, SIOCGIFFLAGS, &ifr);
    if (error == -1) {
        return -1;
    }
    // A missing interface counts as down (2), the same value as one that exists without IFF_UP;
    // only IFF_UP gives 1.
    if (error == ENODEV) {
        *state = 2;
        return 0;
    }
    if (error != 0) {
        std::printf("%s()-%d: ioctl error, errno: %d\n", __func__, __LINE__, error);
        return -1;
    }
    *state = (ifr.ifr_flags & IFF_UP) != 0 ? 1 : 2;
    return 0;
}

int wan_get_if_addr(const char* name, uint32_t* address)
{
    return addressQuery(__func__, __LINE__, name, address, SIOCGIFADDR);
}

int wan_get_if_netmask(const char* name, uint32_t* mask)
{
    return addressQuery(__func__, __LINE__, name, mask, SIOCGIFNETMASK);
}

int wan_get_if_remote_addr(const char* name, uint32_t* address)
{
    return addressQuery(__func__, __LINE__, name, address, SIOCGIFDSTADDR);
}

int wan_get_if_hwaddr(const char* name, uint8_t* mac)
{
    if (!wan_if_named(name)) {
        return -1;
    }
    ifreq ifr;
    int error = ifreqCall(__func__, __LINE__, name, SIOCGIFHWADDR, &ifr);
    if (error != 0) {
        if (error != -1) {
            std::printf("%s()-%d: ioctl error, errno: %d\n", __func__, __LINE__, error);
        }
        return -1;
    }
    // A null mac still answers whether the hardware address can be read; only the first six bytes
    // of sa_data are copied.
    if (mac != nullptr) {
        std::memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
    }
    return 0;
}

int wan_get_if_gw(const char* name, uint32_t* gateway)
{
    if (gateway == nullptr || !wan_if_named(name)) {
        return -1;
    }
    int N = wan_if_index(name);
    if (!wan_slot_in_range(N)) {
        return -1;
    }
    // Every table at once: asking for one table that holds no route yet
    // is an error to ip, though it only means that there is no gateway.
    const std::string table = std::to_string(100 + N);
    const char* argv[] = {"ip", "-4", "route", "list", "table", "all", nullptr};
    std::string output;
    if (wan_run_capture(argv, &output) != 0) {
        wan_cmd_failed(__func__, __LINE__, argv);
        return -1;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::vector<std::string> w;
        std::string word;
        while (in >> word) {
            w.push_back(word);
        }
        bool inTable = false;
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            inTable = inTable || (w[i] == "table" && w[i + 1] == table);
        }
        if (inTable && w.size() >= 3 && w[0] == "default" && w[1] == "via") {
            *gateway = wan_ip_aton(w[2].c_str());
            return 0;
        }
    }
    // No default route in the table is not a failure: the gateway is reported as 0 and the call
    // succeeds.
    std::printf("%s()-%d: default gateway not found.\n", __func__, __LINE__);
    *gateway = 0;
    return 0;
}

int wan_get_if_dns(const char* name, uint32_t* primary, uint32_t* backup)
{
    if (!wan_if_named(name) || primary == nullptr || backup == nullptr) {
        return -1;
    }
    const std::string file = wan_if_dns_file(name);
    // A missing or empty DNS file reads as size 0, and both servers are then reported as 0 with
    // success.
    if (wan_get_file_size(file.c_str()) == 0) {
        std::printf("%s()-%d: DNS not configed.\n", __func__, __LINE__);
        *primary = 0;
        *backup = 0;
        return 0;
    }
    std::vector<std::string> lines;
    if (!wan_file_lines(file, &lines)) {
        std::printf("%s()-%d: file: %s fopen error.\n", __func__, __LINE__, file.c_str());
        return -1;
    }
    std::vector<uint32_t> servers;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string key;
        std::string server;
        // Only lines whose first word is nameserver count, and reading stops at the second one, so
        // later servers are ignored.
        if (in >> key >> server && key == "nameserver") {
            servers.push_back(wan_ip_aton(server.c_str()));
        }
        if (servers.size() == 2) {
            break;
        }
    }
    // With no server both are 0; with one server, or the same server listed twice, the backup is
    // 0.
    if (servers.empty()) {
        std::printf("%s()-%d: DNS not found.\n", __func__, __LINE__);
        *primary = 0;
        *backup = 0;
        return 0;
    }
    *primary = servers[0];
    *backup = servers.size() > 1 && servers[1] != servers[0] ? servers[1] : 0;
    return 0;
}

int wan_get_if_stat(const char* name, wan_if_stat* counters)
{
    if (!wan_if_named(name) || counters == nullptr) {
        return -1;
    }
    std::vector<std::string> lines;
    if (!wan_file_lines("/proc/net/dev", &lines)) {
        std::printf("%s()-%d: file: %s fopen error.\n", __func__, __LINE__, "/proc/net/dev");
        return -1;
    }
    for (const std::string& line : lines) {
        // Lines without a colon, such as the two header lines, are skipped; the name before the
        // colon is padded with leading spaces, which are stripped before comparing.
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string ifname = line.substr(0, colon);
        ifname.erase(0, ifname.find_first_not_of(' '));
        if (ifname != name) {
            continue;
        }
        std::istringstream in(line.substr(colon + 1));
        // After the colon come eight receive counters and then the transmit ones, so f[0] and f[1]
        // are received bytes and packets and f[8] and f[9] sent bytes and packets; fewer than ten
        // numbers fail the call.
        unsigned long long f[10] = {};
        for (unsigned long long& v : f) {
            if (!(in >> v)) {
                return -1;
            }
        }
        // The 64-bit counters keep only their low 32 bits: 4294967297 received bytes become 1.
        counters->BytesReceived = static_cast<uint32_t>(f[0]);
        counters->PacketsReceived = static_cast<uint32_t>(f[1]);
        counters->BytesSent = static_cast<uint32_t>(f[8]);
        counters->PacketsSent = static_cast<uint32_t>(f[9]);
        return 0;
    }
    // When no line names the interface the call still returns 0 and leaves counters as the caller
    // gave them.
    std::printf("%s()-%d: IF:%s not found.\n", __func__, __LINE__, name);
    return 0;
}

int wan_gen_if_hwaddr(const char* name, uint8_t* mac)
{
    if (!wan_if_named(name) || mac == nullptr) {
        return -1;
    }
    int N = wan_if_index(name);
    if (!wan_slot_in_range(N)) {
        return -1;
    }
    // N is added to the last byte only, wrapping without carry: a last byte of 0xfe with N = 3
    // gives 0x01.
    std::memcpy(mac, wan_pon_mac(), 6);
    mac[5] = static_cast<uint8_t>(mac[5] + N);
    return 0;
}
