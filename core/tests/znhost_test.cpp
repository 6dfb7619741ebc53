/*
 * Tests a host record that turns a dotted quad, a resolvable name or a host-order IPv4 value into
 * a hostent whose name, aliases and addresses all live in the record's own fixed buffer. It also
 * covers deep copies, equality and address formatting. Helper checks confirm that each pointer of
 * an entry lands in that buffer. FakeEntry builds a hostent with chosen name, alias and address
 * counts and passes it through znHostCopy, so the layout and the trimming of oversized entries can
 * be probed without a resolver. Several tests depend on the system resolver, for localhost,
 * .invalid names and the machine's own name.
 */
#include "core/kernel/znhost.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Gives the address in network byte order, as inet_addr returns it, so it compares directly with
// the four bytes the host stores.
uint32_t ip(const char* text)
{
    return inet_addr(text);
}

// Checks a half-open range: a pointer equal to the byte just past the buffer counts as outside.
bool inside(const ZnHost& host, const void* p)
{
    auto* c = static_cast<const char*>(p);
    return c >= host.buffer && c < host.buffer + sizeof(host.buffer);
}

// Every pointer of the copied entry lies in the host's own buffer.
void expectSelfContained(const ZnHost& host)
{
    ASSERT_NE(host.entry, nullptr);
    EXPECT_TRUE(inside(host, host.entry));
    EXPECT_TRUE(inside(host, host.entry->h_name));
    EXPECT_TRUE(inside(host, host.entry->h_aliases));
    // The alias list ends at a null pointer, so it is walked until that null rather than by a
    // count.
    for (char** a = host.entry->h_aliases; *a != nullptr; ++a) {
        EXPECT_TRUE(inside(host, *a));
    }
    EXPECT_TRUE(inside(host, host.entry->h_addr_list));
    for (uint32_t i = 0; i < host.count; ++i) {
        EXPECT_TRUE(inside(host, host.entry->h_addr_list[i]));
    }
    // The address list must also end in a null pointer, at the slot just past count.
    EXPECT_EQ(host.entry->h_addr_list[host.count], nullptr);
}

// A host entry of the test's own, copied in through znHostCopy.
struct FakeEntry {
    // The raw pointers in aliases, addressList and entry point into this object's own strings and
    // vectors, so the entry is valid only while this object stays where it was built.
    std::string name;
    std::vector<std::string> aliasTexts;
    std::vector<uint32_t> addresses;
    std::vector<char*> aliases;
    std::vector<char*> addressList;
    hostent entry{};
    ZnHost host{};

    FakeEntry(std::string n, size_t aliasCount, size_t addressCount) : name(std::move(n))
    {
        for (size_t i = 0; i < aliasCount; ++i) {
            aliasTexts.push_back("alias-number-" + std::to_string(i) + ".example");
        }
        for (size_t i = 0; i < addressCount; ++i) {
            addresses.push_back(htonl(0x0A000001u + static_cast<uint32_t>(i)));
        }
        // Pointers are taken only after aliasTexts is complete, since a later push_back could
        // reallocate the vector and leave earlier data() pointers dangling.
        for (auto& a : aliasTexts) {
            aliases.push_back(a.data());
        }
        aliases.push_back(nullptr);
        for (auto& a : addresses) {
            addressList.push_back(reinterpret_cast<char*>(&a));
        }
        addressList.push_back(nullptr);
        entry.h_name = name.data();
        entry.h_aliases = aliases.data();
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addressList.data();
        // znHostCopy reads count and entry from host, so count must match the number of non-null
        // address slots.
        host.count = static_cast<uint32_t>(addressCount);
        host.entry = &entry;
    }
};

// Requires a non-null entry; counts the aliases up to the terminating null.
size_t aliasCount(const ZnHost& host)
{
    size_t n = 0;
    while (host.entry->h_aliases[n] != nullptr) {
        ++n;
    }
    return n;
}

TEST(Host, DottedQuadNeedsNoLookUp)
{
    ZnHost host;
    // A dotted quad is parsed directly, so the entry has the placeholder name "<unknown>", no
    // aliases and exactly one address; index 1 is past the count and yields null.
    ASSERT_EQ(znHostConstruct(&host, "10.1.2.3"), &host);
    EXPECT_EQ(host.count, 1u);
    EXPECT_STREQ(host.entry->h_name, "<unknown>");
    EXPECT_EQ(host.entry->h_addrtype, AF_INET);
    EXPECT_EQ(host.entry->h_length, 4);
    EXPECT_EQ(host.entry->h_aliases[0], nullptr);
    EXPECT_EQ(*znHostGetIpv4Addr(&host, 0), ip("10.1.2.3"));
    EXPECT_EQ(znHostGetIpv4Addr(&host, 1), nullptr);
    expectSelfContained(host);
}

TEST(Host, AllOnesIsNotTakenAsAnAddress)
{
    // inet_addr's failure value, so the text goes to the resolver, which
    // names the host by the text rather than "<unknown>".
    ZnHost host;
    ASSERT_EQ(znHostConstruct(&host, "255.255.255.255"), &host);
    EXPECT_STREQ(host.entry->h_name, "255.255.255.255");
    EXPECT_EQ(*znHostGetIpv4Addr(&host, 0), 0xFFFFFFFFu);
}

TEST(Host, NameResolvesThroughTheResolver)
{
    ZnHost host;
    ASSERT_EQ(znHostConstruct(&host, "localhost"), &host);
    ASSERT_GE(host.count, 1u);
    EXPECT_EQ(*znHostGetIpv4Addr(&host, 0), ip("127.0.0.1"));
    expectSelfContained(host);
}

TEST(Host, UnresolvedNameGivesNullAndNoAddresses)
{
    ZnHost host;
    // Count is preset to a nonzero value so the test shows that a failed lookup resets it instead
    // of leaving it stale.
    host.count = 7;
    EXPECT_EQ(znHostConstruct(&host, "no-such-host.invalid"), nullptr);
    EXPECT_EQ(host.count, 0u);
    EXPECT_EQ(host.entry, nullptr);
}

TEST(Host, Ipv4TakesHostOrder)
{
    ZnHost host;
    const uint32_t address = 0xC0A80001u;
    ASSERT_EQ(znHostConstructIpv4(&host, &address), &host);
    EXPECT_EQ(host.count, 1u);
    // Sixteen bytes hold the longest dotted quad, 15 characters, plus its terminator.
    char text[16];
    EXPECT_STREQ(znHostGetAddrAsString(&host, 0, text), "192.168.0.1");
}

TEST(Host, LocalIsTheMachinesName)
{
    char name[128] = {};
    // The array is zeroed and one byte is held back, so the name stays terminated even if
    // gethostname truncates it.
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    ZnHost byName;
    ZnHost local;
    ZnHost* expected = znHostConstruct(&byName, name);
    ZnHost* got = znHostConstructLocal(&local);
    // The local constructor and a lookup of the machine's name must both succeed or both fail;
    // equality is checked only when both resolved.
    ASSERT_EQ(got != nullptr, expected != nullptr);
    if (got != nullptr) {
        EXPECT_EQ(znHostEqual(&local, &byName), 1);
    }
}

TEST(Host, CopyIsDeepAndOutlivesTheSource)
{
    ZnHost source;
    ASSERT_NE(znHostConstruct(&source, "10.9.8.7"), nullptr);
    ZnHost copy;
    ASSERT_EQ(znHostCopy(&copy, &source), &copy);
    // Filling the source with 0xA5 spoils its buffer, so any pointer in the copy that still
    // pointed there would read garbage.
    std::memset(&source, 0xA5, sizeof(source));
    EXPECT_EQ(copy.count, 1u);
    EXPECT_STREQ(copy.entry->h_name, "<unknown>");
    EXPECT_EQ(*znHostGetIpv4Addr(&copy, 0), ip("10.9.8.7"));
    expectSelfContained(copy);
}

TEST(Host, CopyOfAnUnresolvedHostIsUnresolved)
{
    ZnHost source;
    ASSERT_EQ(znHostConstruct(&source, "no-such-host.invalid"), nullptr);
    ZnHost copy;
    // The target starts out resolved, so the test shows that copying an unresolved source clears
    // it.
    ASSERT_NE(znHostConstruct(&copy, "10.0.0.1"), nullptr);
    znHostCopy(&copy, &source);
    EXPECT_EQ(copy.entry, nullptr);
    EXPECT_EQ(copy.count, 0u);
}

TEST(Host, CopyKeepsEverythingThatFits)
{
    // Three aliases and four addresses fit in the buffer, so nothing is dropped.
    FakeEntry fake("gateway.example", 3, 4);
    ZnHost copy;
    znHostCopy(&copy, &fake.host);
    ASSERT_NE(copy.entry, nullptr);
    EXPECT_EQ(copy.count, 4u);
    ASSERT_EQ(aliasCount(copy), 3u);
    EXPECT_STREQ(copy.entry->h_aliases[2], "alias-number-2.example");
    EXPECT_STREQ(copy.entry->h_name, "gateway.example");
    expectSelfContained(copy);
}

TEST(Host, CopyLayoutFollowsTheRecord)
{
    // Expected layout: entry, name, alias pointers, alias texts, address pointers, then address
    // bytes. With a 32-byte hostent at offset 0, "abc" ends at 36 and rounds to 40; the 2 alias
    // slots take 40 to 56; the 22-character alias plus terminator ends at 79; the address list
    // aligns to 80; its 3 slots put the addresses at 104 and 108.
    FakeEntry fake("abc", 1, 2);
    ZnHost copy;
    znHostCopy(&copy, &fake.host);
    ASSERT_NE(copy.entry, nullptr);
    auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
    EXPECT_EQ(at(copy.entry) % alignof(hostent), 0u);
    EXPECT_EQ(at(copy.entry->h_name), at(copy.entry) + sizeof(hostent));
    // Rounds the end of "abc" plus its terminator (4 bytes) up to the next multiple of 8.
    const uintptr_t aliasList = (at(copy.entry->h_name) + 4 + 7) / 8 * 8;
    EXPECT_EQ(at(copy.entry->h_aliases), aliasList);
    EXPECT_EQ(at(copy.entry->h_aliases[0]), aliasList + 2 * sizeof(char*));
    const uintptr_t afterAlias = at(copy.entry->h_aliases[0]) + std::strlen(copy.entry->h_aliases[0]) + 1;
    const uintptr_t addressList = (afterAlias + alignof(char*) - 1) / alignof(char*) * alignof(char*);
    EXPECT_EQ(at(copy.entry->h_addr_list), addressList);
    EXPECT_EQ(at(copy.entry->h_addr_list[0]), addressList + 3 * sizeof(char*));
    EXPECT_EQ(at(copy.entry->h_addr_list[1]), at(copy.entry->h_addr_list[0]) + 4);
}

TEST(Host, OversizedEntryDropsAliasesBeforeAddresses)
{
    // Twenty aliases do not fit with five addresses. Every address is kept, and the aliases that
    // survive are a prefix of the originals in order.
    FakeEntry fake("gateway.example", 20, 5);
    ZnHost copy;
    znHostCopy(&copy, &fake.host);
    ASSERT_NE(copy.entry, nullptr);
    EXPECT_EQ(copy.count, 5u);
    EXPECT_LT(aliasCount(copy), 20u);
    for (size_t i = 0; i < aliasCount(copy); ++i) {
        EXPECT_STREQ(copy.entry->h_aliases[i], fake.aliasTexts[i].c_str());
    }
    expectSelfContained(copy);
}

TEST(Host, OversizedAddressListIsCut)
{
    // Sixty addresses overflow the buffer even with no aliases. All aliases are dropped, and the
    // addresses are cut to a non-empty prefix in the original order.
    FakeEntry fake("gateway.example", 4, 60);
    ZnHost copy;
    znHostCopy(&copy, &fake.host);
    ASSERT_NE(copy.entry, nullptr);
    EXPECT_EQ(aliasCount(copy), 0u);
    EXPECT_GE(copy.count, 1u);
    EXPECT_LT(copy.count, 60u);
    for (uint32_t i = 0; i < copy.count; ++i) {
        EXPECT_EQ(*znHostGetIpv4Addr(&copy, i), fake.addresses[i]);
    }
    expectSelfContained(copy);
}

TEST(Host, NameTooLongForOneAddressIsRefused)
{
    // A 200-character name still fits beside one address, but 260 does not. The same target is
    // reused, and the refused copy resets it to entry null and count 0.
    FakeEntry fits(std::string(200, 'n'), 0, 1);
    ZnHost copy;
    znHostCopy(&copy, &fits.host);
    EXPECT_NE(copy.entry, nullptr);

    FakeEntry tooLong(std::string(260, 'n'), 0, 1);
    znHostCopy(&copy, &tooLong.host);
    EXPECT_EQ(copy.entry, nullptr);
    EXPECT_EQ(copy.count, 0u);
}

// One equality case: a label for the test name, the address texts of each host, and the expected
// result of znHostEqual.
struct EqualCase {
    const char* name;
    std::vector<const char*> a;
    std::vector<const char*> b;
    int equal;
};

// Lets gtest print a case by its label instead of dumping its bytes.
void PrintTo(const EqualCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostEqual : public ::testing::TestWithParam<EqualCase> {};

// The cases show that the counts must match (otherCount), that order does not matter (otherOrder),
// and that a repeated address in the first host still counts as found (repeatedInFirst).
TEST_P(HostEqual, LooksForEveryAddressOfTheFirstInTheSecond)
{
    // Overwrites the fake addresses in place. The vector keeps its size, so addressList still
    // points at these same elements.
    auto build = [](FakeEntry& fake, const std::vector<const char*>& texts) {
        for (size_t i = 0; i < texts.size(); ++i) {
            fake.addresses[i] = ip(texts[i]);
        }
    };
    FakeEntry a("a", 0, GetParam().a.size());
    FakeEntry b("b", 0, GetParam().b.size());
    build(a, GetParam().a);
    build(b, GetParam().b);
    ZnHost ha;
    ZnHost hb;
    znHostCopy(&ha, &a.host);
    znHostCopy(&hb, &b.host);
    EXPECT_EQ(znHostEqual(&ha, &hb), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostEqual,
                         ::testing::Values(EqualCase{"otherOrder", {"10.0.0.1", "10.0.0.2"}, {"10.0.0.2", "10.0.0.1"}, 1},
                                           EqualCase{"repeatedInFirst", {"10.0.0.1", "10.0.0.1"}, {"10.0.0.1", "10.0.0.2"}, 1},
                                           EqualCase{"oneMissing", {"10.0.0.1", "10.0.0.3"}, {"10.0.0.1", "10.0.0.2"}, 0},
                                           EqualCase{"otherCount", {"10.0.0.1"}, {"10.0.0.1", "10.0.0.2"}, 0},
                                           EqualCase{"same", {"10.0.0.1"}, {"10.0.0.1"}, 1}),
                         [](const ::testing::TestParamInfo<EqualCase>& info) { return std::string(info.param.name); });

// A failed construct leaves a with a null entry, and comparing it with a resolved host yields 0 in
// either argument order.
TEST(Host, UnresolvedHostsAreNotEqual)
{
    ZnHost a;
    ZnHost b;
    znHostConstruct(&a, "no-such-host.invalid");
    ASSERT_NE(znHostConstruct(&b, "10.0.0.1"), nullptr);
    EXPECT_EQ(znHostEqual(&a, &b), 0);
    EXPECT_EQ(znHostEqual(&b, &a), 0);
}

TEST(HostDeathTest, AddressTextIndexMustBeBelowTheCount)
{
    ZnHost host;
    ASSERT_NE(znHostConstruct(&host, "10.0.0.1"), nullptr);
    char text[16];
    // The pattern matches the assert message format of the C library, including the source file
    // name and the failed condition.
    EXPECT_DEATH(znHostGetAddrAsString(&host, 1, text),
                 "znhost.cpp:[0-9]+: znHostGetAddrAsString: Assertion `n < host->count' failed.");
}

} // namespace
