/*
 * Builds ZnHost values from dotted text, a host-order IPv4 address, the local host name or a
 * resolver look-up; each successful build ends in deepCopy, which lays out a hostent with all its
 * strings and addresses inside the host's own buffer. planCopy computes that layout for a chosen
 * number of aliases and addresses, fits checks it against the buffer, and deepCopy lowers the
 * counts until it fits. A failed build leaves count 0 and entry null, which the comparison and the
 * getters treat as an empty host.
 */
#include "core/kernel/znhost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/kernel/znnetlog.h"
#include "core/kernel/znsocketaddr.h"
#include "core/znassert.h"

namespace {

constexpr char kUnknownName[] = "<unknown>";
// The resolver's scratch area grows up to this size before a look-up gives up.
constexpr size_t kMaxResolverBuffer = 64 * 1024;

uintptr_t alignUp(uintptr_t value, uintptr_t alignment)
{
    // Rounds up to a multiple of the alignment, e.g. 13 aligned to 8 gives (13 + 7) / 8 × 8 = 16.
    return (value + alignment - 1) / alignment * alignment;
}

size_t listLength(char* const* list)
{
    size_t n = 0;
    while (list != nullptr && list[n] != nullptr) {
        ++n;
    }
    return n;
}

// Where each part of a deep copy goes, for a given number of aliases and
// addresses. Offsets are absolute addresses inside the host's buffer.
struct Layout {
    // The copy is laid out in this order: the hostent, the name, the alias pointer array with the
    // alias texts, the address pointer array, then the address bytes. end is one past the last
    // byte.
    uintptr_t record;
    uintptr_t name;
    uintptr_t aliasList;
    uintptr_t addressList;
    uintptr_t addresses;
    uintptr_t end;
};

Layout planCopy(const ZnHost* host, const hostent* source, size_t aliases, size_t addresses)
{
    Layout l{};
    l.record = alignUp(reinterpret_cast<uintptr_t>(host->buffer), alignof(hostent));
    l.name = l.record + sizeof(hostent);
    l.aliasList = alignUp(l.name + std::strlen(source->h_name) + 1, 8);
    // Each pointer array gets one slot more than its entries, for the terminating null, and the
    // alias texts follow the alias array directly.
    uintptr_t texts = l.aliasList + (aliases + 1) * sizeof(char*);
    for (size_t i = 0; i < aliases; ++i) {
        texts += std::strlen(source->h_aliases[i]) + 1;
    }
    l.addressList = alignUp(texts, alignof(char*));
    l.addresses = l.addressList + (addresses + 1) * sizeof(char*);
    l.end = l.addresses + addresses * static_cast<size_t>(source->h_length);
    return l;
}

bool fits(const ZnHost* host, const Layout& l)
{
    return l.end <= reinterpret_cast<uintptr_t>(host->buffer) + sizeof(host->buffer);
}

// Copies the source entry into the host's own buffer. When everything does not
// fit, aliases are dropped first, then addresses down to one; a host whose
// name and first address alone do not fit is refused.
ZnHost* deepCopy(ZnHost* host, const hostent* source)
{
    // Cleared first, so every refusal below leaves an empty host.
    host->count = 0;
    host->entry = nullptr;
    if (source == nullptr || source->h_name == nullptr || source->h_length < 0) {
        return nullptr;
    }
    const size_t allAliases = listLength(source->h_aliases);
    const size_t allAddresses = listLength(source->h_addr_list);
    size_t aliases = allAliases;
    size_t addresses = allAddresses;
    Layout l = planCopy(host, source, aliases, addresses);
    // Aliases are dropped from the end of the list, so the first ones are kept; addresses are then
    // dropped the same way, down to one. A source with no addresses skips the second loop.
    while (!fits(host, l) && aliases > 0) {
        l = planCopy(host, source, --aliases, addresses);
    }
    while (!fits(host, l) && addresses > 1) {
        l = planCopy(host, source, aliases, --addresses);
    }
    if (!fits(host, l)) {
        return nullptr;
    }
    if (aliases < allAliases || addresses < allAddresses) {
        znNetLogf(ZN_LOG_WARNING, "znHost: %s cut to %zu of %zu aliases and %zu of %zu addresses", source->h_name,
                  aliases, allAliases, addresses, allAddresses);
    }

    auto* entry = reinterpret_cast<hostent*>(l.record);
    auto* name = reinterpret_cast<char*>(l.name);
    std::strcpy(name, source->h_name);
    auto** aliasList = reinterpret_cast<char**>(l.aliasList);
    char* text = reinterpret_cast<char*>(l.aliasList + (aliases + 1) * sizeof(char*));
    for (size_t i = 0; i < aliases; ++i) {
        aliasList[i] = text;
        // stpcpy returns the terminator's address, and one past it is where the next alias text
        // begins.
        text = stpcpy(text, source->h_aliases[i]) + 1;
    }
    aliasList[aliases] = nullptr;
    auto** addressList = reinterpret_cast<char**>(l.addressList);
    char* data = reinterpret_cast<char*>(l.addresses);
    for (size_t i = 0; i < addresses; ++i) {
        addressList[i] = data;
        std::memcpy(data, source->h_addr_list[i], static_cast<size_t>(source->h_length));
        data += source->h_length;
    }
    addressList[addresses] = nullptr;

    entry->h_name = name;
    entry->h_aliases = aliasList;
    entry->h_addrtype = source->h_addrtype;
    entry->h_length = source->h_length;
    entry->h_addr_list = addressList;
    host->entry = entry;
    // count is the number of addresses actually copied, which may be fewer than the source had.
    host->count = static_cast<uint32_t>(addresses);
    return host;
}

// A one-address host for an address in network order, built without a look-up.
ZnHost* fromAddress(ZnHost* host, uint32_t networkAddress)
{
    // h_name is a non-const pointer, so the name is copied into a writable array. deepCopy copies
    // the name and the address into the buffer, so these stack arrays need not outlive the call.
    char name[sizeof(kUnknownName)];
    std::memcpy(name, kUnknownName, sizeof(kUnknownName));
    char* noAliases[] = {nullptr};
    char* addressList[] = {reinterpret_cast<char*>(&networkAddress), nullptr};
    hostent entry{};
    entry.h_name = name;
    entry.h_aliases = noAliases;
    entry.h_addrtype = AF_INET;
    entry.h_length = 4;
    entry.h_addr_list = addressList;
    return deepCopy(host, &entry);
}

// The re-entrant resolver keeps look-ups of several threads apart; its answer
// is copied before the scratch area goes away.
ZnHost* resolve(ZnHost* host, const char* name)
{
    // On ERANGE the scratch area doubles from 1,024 bytes: 1,024, 2,048 and so on up to 65,536. At
    // that size a further ERANGE is not retried and ends the look-up as a failure.
    std::vector<char> scratch(1024);
    for (;;) {
        hostent result{};
        hostent* found = nullptr;
        int error = 0;
        const int r = gethostbyname_r(name, &result, scratch.data(), scratch.size(), &found, &error);
        if (r == ERANGE && scratch.size() < kMaxResolverBuffer) {
            scratch.resize(scratch.size() * 2);
            continue;
        }
        if (r != 0 || found == nullptr) {
            host->count = 0;
            host->entry = nullptr;
            return nullptr;
        }
        // The answer points into scratch, so it is copied before the vector is freed on return.
        return deepCopy(host, found);
    }
}

} // namespace

ZnHost* znHostConstruct(ZnHost* host, const char* text)
{
    ZnLogTrace trace("znHostConstruct");
    // inet_addr gives the address already in network order, as fromAddress expects; text it cannot
    // parse as an address goes to the resolver.
    const in_addr_t address = inet_addr(text);
    if (address != INADDR_NONE) {
        return fromAddress(host, address);
    }
    return resolve(host, text);
}

ZnHost* znHostConstructIpv4(ZnHost* host, const uint32_t* address)
{
    ZnLogTrace trace("znHostConstructIpv4");
    // htonl turns the caller's host-order value into the network order that fromAddress stores.
    return fromAddress(host, htonl(*address));
}

ZnHost* znHostConstructLocal(ZnHost* host)
{
    char name[128];
    if (gethostname(name, sizeof(name)) != 0) {
        host->count = 0;
        host->entry = nullptr;
        return nullptr;
    }
    // gethostname need not terminate a name that fills the array, so the last byte is forced to a
    // terminator.
    name[sizeof(name) - 1] = '\0';
    return znHostConstruct(host, name);
}

ZnHost* znHostCopy(ZnHost* destination, const ZnHost* source)
{
    ZnLogTrace trace("znHostCopy");
    // Copying a host onto itself returns it unchanged, and an empty source gives an empty
    // destination.
    if (destination == source) {
        return destination;
    }
    if (source->entry == nullptr) {
        destination->count = 0;
        destination->entry = nullptr;
        return destination;
    }
    // A source copy always fits, so nothing is cut here.
    deepCopy(destination, source->entry);
    return destination;
}

int znHostEqual(const ZnHost* a, const ZnHost* b)
{
    if (a->entry == nullptr || b->entry == nullptr) {
        return 0;
    }
    if (a->entry->h_addrtype != b->entry->h_addrtype || a->count != b->count ||
        a->entry->h_length != b->entry->h_length) {
        return 0;
    }
    const size_t length = static_cast<size_t>(a->entry->h_length);
    // Matching ignores order: with equal counts, every address of a must occur somewhere in b, so
    // {A, B} equals {B, A}. Two empty hosts compare unequal.
    for (uint32_t i = 0; i < a->count; ++i) {
        bool found = false;
        for (uint32_t j = 0; j < b->count && !found; ++j) {
            found = std::memcmp(a->entry->h_addr_list[i], b->entry->h_addr_list[j], length) == 0;
        }
        if (!found) {
            return 0;
        }
    }
    return 1;
}

const uint32_t* znHostGetIpv4Addr(const ZnHost* host, uint32_t n)
{
    ZnLogTrace trace("znHostGetIpv4Addr");
    if (host->entry == nullptr || n >= host->count) {
        return nullptr;
    }
    // The pointer addresses bytes inside the host's own buffer, so it follows that host's lifetime
    // and any later construction into it.
    return reinterpret_cast<const uint32_t*>(host->entry->h_addr_list[n]);
}

char* znHostGetAddrAsString(const ZnHost* host, uint32_t n, char* buffer)
{
    ZnLogTrace trace("znHostGetAddrAsString");
    ZN_ASSERT_TEXT(n < host->count, "n < host->count", "znHostGetAddrAsString");
    if (host->entry->h_addrtype == AF_INET) {
        uint32_t address;
        // memcpy reads the address without assuming its alignment. For other address types the
        // buffer is returned unchanged.
        std::memcpy(&address, host->entry->h_addr_list[n], sizeof(address));
        char text[16];
        std::strcpy(buffer, znIpv4ToString(address, text));
    }
    return buffer;
}
