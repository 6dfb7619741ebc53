// The DNS files: each connection's "<if>-resolv.conf" with one nameserver
// line per server, and the shared policy file with one dnsinfo line per
// server and connection. Lines are matched on their fields, so one server
// never stands for another that merely looks alike.

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>


#include "wan/src/wan_if.h"
#include "wan/src/wan_iffile.h"
#include "wan/src/wan_settings.h"
#include "wan/src/wan_state.h"

namespace {

// Accepts only a non-empty name shorter than WAN_IFNAME_SIZE that uses letters, digits, '.', '_'
// and '-'. This keeps the name a single whitespace-free word when it is written into the policy
// line's if= field.
bool nameOk(const char* name)
{
    if (name == nullptr || *name == '\0' || std::strlen(name) >= WAN_IFNAME_SIZE) {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '.' ||
                  *c == '_' || *c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Splits on any run of whitespace, so extra spaces or tabs in a file line do not change the match.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) {
        out.push_back(w);
    }
    return out;
}

bool isNameserverLine(const std::string& line, const std::string& server)
{
    std::vector<std::string> w = words(line);
    return w.size() >= 2 && w[0] == "nameserver" && w[1] == server;
}

// Needs both ns= and if= words, in any order, and ignores sip= and svc=. A line with an old source
// address still counts as present.
bool isPolicyLine(const std::string& line, const std::string& server, const std::string& name)
{
    bool ns = false;
    bool iface = false;
    for (const std::string& w : words(line)) {
        ns = ns || w == "ns=" + server;
        iface = iface || w == "if=" + name;
    }
    return ns && iface;
}

void reportWrite(const char* function, int line, const std::string& what, const std::string& path)
{
    std::printf("%s()-%d: cmd = '%s %s' failed.\n", function, line, what.c_str(), path.c_str());
}

}  // namespace

int wan_add_if_dns(uint32_t server, const char* name)
{
    if (!nameOk(name)) {
        return -1;
    }
    const std::string file = wan_if_dns_file(name);
    // Copied into a string of its own because wan_ip_ntoa returns the layer's shared buffer, which
    // the next conversion overwrites.
    const std::string dotted = wan_ip_ntoa(server);
    // If the nameserver line already exists, the function returns 0 without touching the policy
    // file.
    if (wan_file_has_line(file, [&](const std::string& l) { return isNameserverLine(l, dotted); })) {
        std::printf("%s()-%d: DNS: %s found in nameserver.\n", __func__, __LINE__, dotted.c_str());
        return 0;
    }
    const std::string line = "nameserver " + dotted + "\n";
    if (wan_file_append(file, line) != 0) {
        reportWrite(__func__, __LINE__, "append " + line.substr(0, line.size() - 1) + " to", file);
        return -1;
    }
    // Runs only after the nameserver line was appended, so the two files gain their lines
    // together.
    int result = wan_add_policy_dns(server, name);
    if (result != 0) {
        WAN_FAILED_AT("wan_add_policy_dns");
    }
    return result;
}

int wan_del_if_dns(uint32_t server, const char* name)
{
    if (!nameOk(name)) {
        return -1;
    }
    const std::string file = wan_if_dns_file(name);
    const std::string dotted = wan_ip_ntoa(server);
    // A failure to rewrite the resolv file is only printed. The result reflects the policy file
    // alone.
    if (wan_file_drop_lines(file, [&](const std::string& l) { return isNameserverLine(l, dotted); }) != 0) {
        reportWrite(__func__, __LINE__, "remove nameserver " + dotted + " from", file);
    }
    int result = wan_del_policy_dns(server, name);
    if (result != 0) {
        WAN_FAILED_AT("wan_del_policy_dns");
    }
    return result;
}

int wan_update_if_policy_dns(uint32_t server, const char* name)
{
    if (!nameOk(name)) {
        return -1;
    }
    // Delete first: wan_add_if_dns returns early while the nameserver line exists, and the policy
    // match ignores sip= and svc=. Only after removal is the line rewritten with the current
    // source address. A delete failure is only printed.
    if (wan_del_if_dns(server, name) != 0) {
        WAN_FAILED_AT("wan_del_if_dns");
    }
    int result = wan_add_if_dns(server, name);
    if (result != 0) {
        WAN_FAILED_AT("wan_add_if_dns");
    }
    return result;
}

int wan_add_policy_dns(uint32_t server, const char* name)
{
    if (!nameOk(name)) {
        return -1;
    }
    // The interface index is the slot number; it selects the service value from the svc map.
    int N = wan_if_index(name);
    if (!wan_slot_in_range(N)) {
        return -1;
    }
    uint32_t svc = 0;
    if (wan_svcmap_get(N, &svc) != 0) {
        WAN_FAILED_AT("wan_svcmap_get");
        return -1;
    }
    uint32_t source = 0;
    if (wan_get_if_addr(name, &source) != 0) {
        WAN_FAILED_AT("wan_get_if_addr");
        return -1;
    }
    const std::string file = wan_policy_dns_file();
    const std::string dotted = wan_ip_ntoa(server);
    if (wan_file_has_line(file, [&](const std::string& l) { return isPolicyLine(l, dotted, name); })) {
        std::printf("%s()-%d: DNS: %s found in nameserver.\n", __func__, __LINE__, dotted.c_str());
        return 0;
    }
    const std::string line = "dnsinfo ns=" + dotted + " sip=" + wan_ip_ntoa(source) + " svc=" +
                             std::to_string(static_cast<long>(svc)) + " if=" + name + "\n";
    if (wan_file_append(file, line) != 0) {
        reportWrite(__func__, __LINE__, "append " + line.substr(0, line.size() - 1) + " to", file);
        return -1;
    }
    return 0;
}

int wan_del_policy_dns(uint32_t server, const char* name)
{
    if (!nameOk(name)) {
        return -1;
    }
    const std::string file = wan_policy_dns_file();
    const std::string dotted = wan_ip_ntoa(server);
    // A missing policy file counts as success, since wan_file_drop_lines has nothing to drop.
    if (wan_file_drop_lines(file, [&](const std::string& l) { return isPolicyLine(l, dotted, name); }) != 0) {
        reportWrite(__func__, __LINE__, "remove dnsinfo ns=" + dotted + " if=" + name + " from", file);
        return -1;
    }
    return 0;
}
