/*
 * Tests the socket address helpers: empty, IPv4, wildcard, port-only and unknown addresses, their
 * text forms, port and family access, equality, copying, host lookup and multicast checks, plus
 * the IPv4 text writer and the error-text lookup. Small helpers at the top build each address
 * kind, and two parameterized suites drive the text and multicast cases from tables. The tests
 * read struct fields directly, so they also pin the layout: the port-only kind keeps its port in
 * host order in the first two bytes, while IPv4 keeps it in network order in sin_port.
 */
#include "core/kernel/znsocketaddr.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// inet_addr already yields network byte order, so its value is passed straight through as the
// stored IPv4 address.
ZnSocketAddr ipv4(const char* text, uint16_t port)
{
    ZnSocketAddr a;
    const uint32_t address = inet_addr(text);
    znSocketAddrConstructIpv4(&a, &address, port);
    return a;
}

// The empty address is retagged ZN_SOCKETADDRTYPE_ANY before the port is set, so the setter takes
// its port-only branch, which PortOnlyKindKeepsHostOrder shows stores the port unconverted.
ZnSocketAddr anyPortOnly(uint16_t port)
{
    ZnSocketAddr a;
    znSocketAddrConstruct(&a);
    a.type = ZN_SOCKETADDRTYPE_ANY;
    znSocketAddrSetInetPort(&a, port);
    return a;
}

// Makes the unknown kind by changing the family of a valid IPv4 address and letting
// znSocketAddrSetProtocolFromSockAddr derive the type again from that family.
ZnSocketAddr otherFamily()
{
    ZnSocketAddr a = ipv4("10.0.0.1", 80);
    a.address.sin_family = AF_INET6;
    znSocketAddrSetProtocolFromSockAddr(&a);
    return a;
}

// The returned text is copied into a std::string before the stack buffer goes out of scope.
std::string toString(const ZnSocketAddr& a)
{
    char buffer[ZN_SOCKETADDR_TEXT_SIZE];
    return znSocketAddrToString(&a, buffer);
}

TEST(SocketAddr, ConstructedIsEmpty)
{
    ZnSocketAddr a;
    // Filling with 0x5A first shows the constructor sets length and type itself instead of relying
    // on zeroed memory.
    std::memset(&a, 0x5A, sizeof(a));
    znSocketAddrConstruct(&a);
    EXPECT_EQ(a.length, 0u);
    EXPECT_EQ(a.type, ZN_SOCKETADDRTYPE_EMPTY);
    EXPECT_EQ(toString(a), "Undefined Address Type");
    // An empty address reports family -1, the same value the unknown kind gives in
    // OtherFamilyHasNoPort.
    EXPECT_EQ(znSocketAddrGetAddressFamily(&a), -1);
}

TEST(SocketAddr, Ipv4Fields)
{
    ZnSocketAddr a = ipv4("192.168.1.20", 2944);
    // 16 is the size of sockaddr_in: 2 bytes family, 2 port, 4 address and 8 filler.
    EXPECT_EQ(a.length, 16u);
    EXPECT_EQ(a.type, ZN_SOCKETADDRTYPE_IPV4);
    EXPECT_EQ(a.address.sin_family, AF_INET);
    EXPECT_EQ(a.address.sin_port, htons(2944));
    EXPECT_EQ(*znSocketAddrGetIpv4Addr(&a), inet_addr("192.168.1.20"));
    EXPECT_EQ(znSocketAddrGetInetPort(&a), 2944);
    EXPECT_EQ(znSocketAddrGetAddressFamily(&a), AF_INET);
    // The constructor must clear all eight sin_zero filler bytes.
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(a.address.sin_zero, zero, sizeof(zero)), 0);
}

TEST(SocketAddr, AnyIsAnIpv4AddressNotThePortOnlyKind)
{
    ZnSocketAddr a;
    znSocketAddrConstructAny(&a, 2945);
    EXPECT_EQ(a.type, ZN_SOCKETADDRTYPE_IPV4);
    EXPECT_EQ(toString(a), "0.0.0.0");
    EXPECT_EQ(znSocketAddrGetInetPort(&a), 2945);
}

// One row of the text table: name labels the case in test output, text is the plain form and
// withPort the form znSocketAddrToStringWithPort must write.
struct TextCase {
    const char* name;
    ZnSocketAddr address;
    const char* text;
    const char* withPort;
};

// Prints only the case name, so a failure report does not dump the raw bytes of the address.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class SocketAddrText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SocketAddrText, Writes)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(toString(c.address), c.text);
    char buffer[ZN_SOCKETADDR_TEXT_SIZE];
    const int n = znSocketAddrToStringWithPort(&c.address, buffer);
    EXPECT_STREQ(buffer, c.withPort);
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.withPort)));
}

ZnSocketAddr empty()
{
    ZnSocketAddr a;
    return *znSocketAddrConstruct(&a);
}

// The longest row, 15 characters plus ":65535", shows the largest dotted quad with the largest
// port fits ZN_SOCKETADDR_TEXT_SIZE; the unknown and empty rows show that kinds without a port get
// no ":port" suffix.
INSTANTIATE_TEST_SUITE_P(
    Types, SocketAddrText,
    ::testing::Values(TextCase{"ipv4", ipv4("10.1.2.3", 2944), "10.1.2.3", "10.1.2.3:2944"},
                      TextCase{"longest", ipv4("192.168.100.255", 65535), "192.168.100.255", "192.168.100.255:65535"},
                      TextCase{"any", anyPortOnly(2944), "INADDR_ANY", "INADDR_ANY:2944"},
                      TextCase{"unknown", otherFamily(), "Unknown Address Type", "Unknown Address Type"},
                      TextCase{"empty", empty(), "Undefined Address Type", "Undefined Address Type"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(SocketAddr, PortOnlyKindKeepsHostOrder)
{
    ZnSocketAddr a = anyPortOnly(0x1234);
    uint16_t stored;
    // Reads the first two bytes of the storage: for 0x1234 they hold 0x1234 as a host-order value,
    // where an IPv4 address would hold htons(0x1234) in sin_port.
    std::memcpy(&stored, &a.address, sizeof(stored));
    EXPECT_EQ(stored, 0x1234);
    EXPECT_EQ(znSocketAddrGetInetPort(&a), 0x1234);
    // Only the IPv4 kind exposes an address; the port-only kind gives nullptr.
    EXPECT_EQ(znSocketAddrGetIpv4Addr(&a), nullptr);
}

TEST(SocketAddr, OtherFamilyHasNoPort)
{
    ZnSocketAddr a = otherFamily();
    EXPECT_EQ(a.type, ZN_SOCKETADDRTYPE_UNKNOWN);
    EXPECT_EQ(znSocketAddrGetInetPort(&a), 0);
    // Setting a port on the unknown kind must leave every byte unchanged, checked over the whole
    // struct.
    ZnSocketAddr before = a;
    znSocketAddrSetInetPort(&a, 9999);
    EXPECT_EQ(std::memcmp(&before, &a, sizeof(a)), 0);
    EXPECT_EQ(znSocketAddrGetIpv4Addr(&a), nullptr);
    EXPECT_EQ(znSocketAddrGetAddressFamily(&a), -1);
}

TEST(SocketAddr, SetPortOnIpv4IsNetworkOrder)
{
    ZnSocketAddr a = ipv4("10.0.0.1", 1);
    // 0x0102 has two different bytes, so host and network order differ on a little-endian host and
    // the check can tell them apart.
    znSocketAddrSetInetPort(&a, 0x0102);
    EXPECT_EQ(a.address.sin_port, htons(0x0102));
}

TEST(SocketAddr, FillerBytesNeverCount)
{
    ZnSocketAddr a = ipv4("10.0.0.1", 2944);
    ZnSocketAddr b = ipv4("10.0.0.1", 2944);
    // Only b's filler bytes are overwritten, yet the two compare equal, so equality looks at the
    // meaningful fields and not at sin_zero.
    std::memset(b.address.sin_zero, 0xEE, sizeof(b.address.sin_zero));
    EXPECT_EQ(znSocketAddrEqual(&a, &b), 1);
}

TEST(SocketAddr, EqualityNeedsTypeLengthAddressAndPort)
{
    ZnSocketAddr a = ipv4("10.0.0.1", 2944);
    ZnSocketAddr other = a;
    other.type = ZN_SOCKETADDRTYPE_UNKNOWN;
    EXPECT_EQ(znSocketAddrEqual(&a, &other), 0);
    ZnSocketAddr port = ipv4("10.0.0.1", 2945);
    EXPECT_EQ(znSocketAddrEqual(&a, &port), 0);
    ZnSocketAddr host = ipv4("10.0.0.2", 2944);
    EXPECT_EQ(znSocketAddrEqual(&a, &host), 0);
    // Two empty addresses stay equal even when a port byte differs, since an empty address has no
    // valid bytes to compare.
    ZnSocketAddr e1 = empty();
    ZnSocketAddr e2 = empty();
    e2.address.sin_port = 7;
    EXPECT_EQ(znSocketAddrEqual(&e1, &e2), 1);
}

TEST(SocketAddr, CopiesTakeTypeLengthAndValidBytes)
{
    ZnSocketAddr source = ipv4("172.16.0.9", 5000);
    ZnSocketAddr target;
    // Garbage in the target shows znSocketAddrConstructCopy needs no prior construction, while
    // znSocketAddrCopy below overwrites an already constructed empty address.
    std::memset(&target, 0x77, sizeof(target));
    znSocketAddrConstructCopy(&target, &source);
    EXPECT_EQ(znSocketAddrEqual(&target, &source), 1);
    ZnSocketAddr assigned = empty();
    znSocketAddrCopy(&assigned, &source);
    EXPECT_EQ(znSocketAddrEqual(&assigned, &source), 1);
    EXPECT_EQ(toString(assigned), "172.16.0.9");
}

TEST(SocketAddr, FromHostAndName)
{
    ZnHost host;
    ASSERT_NE(znHostConstruct(&host, "10.20.30.40"), nullptr);
    ZnSocketAddr a;
    // Index 0 takes the first address of the host; for a literal IP the host holds one address,
    // which the death test below relies on.
    znSocketAddrConstructInet(&a, &host, 0, 2944);
    const ZnSocketAddr expected = ipv4("10.20.30.40", 2944);
    EXPECT_EQ(znSocketAddrEqual(&a, &expected), 1);

    ZnSocketAddr b;
    // The by-name constructor returns the target pointer on success, and localhost is expected to
    // resolve to 127.0.0.1.
    ASSERT_EQ(znSocketAddrConstructInetByName(&b, "localhost", 2945), &b);
    EXPECT_EQ(toString(b), "127.0.0.1");
    EXPECT_EQ(znSocketAddrGetInetPort(&b), 2945);

    ZnSocketAddr c = empty();
    // A failed lookup returns nullptr and leaves the target as it was, so a constructed empty
    // address stays empty.
    EXPECT_EQ(znSocketAddrConstructInetByName(&c, "no-such-host.invalid", 1), nullptr);
    EXPECT_EQ(c.type, ZN_SOCKETADDRTYPE_EMPTY);
}

TEST(SocketAddrDeathTest, HostIndexMustBeBelowTheCount)
{
    ZnHost host;
    ASSERT_NE(znHostConstruct(&host, "10.0.0.1"), nullptr);
    ZnSocketAddr a;
    // The pattern matches the C library assert() message, so the index check must stay an assert
    // with exactly the expression n < host->count.
    EXPECT_DEATH(znSocketAddrConstructInet(&a, &host, 1, 1),
                 "znsocketaddr.cpp:[0-9]+: znSocketAddrConstructInet: Assertion `n < host->count' failed.");
}

struct MulticastCase {
    const char* name;
    const char* address;
    int multicast;
};

void PrintTo(const MulticastCase& c, std::ostream* os)
{
    *os << c.name;
}

class SocketAddrMulticast : public ::testing::TestWithParam<MulticastCase> {};

TEST_P(SocketAddrMulticast, FirstOctetDecides)
{
    ZnSocketAddr a = ipv4(GetParam().address, 5004);
    EXPECT_EQ(znSocketAddrIsMulticast(&a), GetParam().multicast);
}

INSTANTIATE_TEST_SUITE_P(Octets, SocketAddrMulticast,
                         ::testing::Values(MulticastCase{"below", "223.255.255.255", 0},
                                           MulticastCase{"first", "224.0.0.1", 1},
                                           MulticastCase{"last", "239.255.255.250", 1},
                                           MulticastCase{"above", "240.0.0.1", 0},
                                           MulticastCase{"secondOctet", "10.224.0.1", 0}),
                         [](const ::testing::TestParamInfo<MulticastCase>& info) { return std::string(info.param.name); });

TEST(SocketAddr, MulticastNeedsIpv4)
{
    // The type is checked before the bytes, so a multicast address retyped as unknown is not
    // multicast.
    ZnSocketAddr a = ipv4("224.0.0.1", 1);
    a.type = ZN_SOCKETADDRTYPE_UNKNOWN;
    EXPECT_EQ(znSocketAddrIsMulticast(&a), 0);
}

TEST(Ipv4ToString, WritesBackwardsFromTheEnd)
{
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    const char* zero = znIpv4ToString(0, buffer);
    EXPECT_STREQ(zero, "0.0.0.0");
    EXPECT_EQ(zero, buffer + 8);

    const char* longest = znIpv4ToString(inet_addr("192.168.100.255"), buffer);
    EXPECT_STREQ(longest, "192.168.100.255");
    EXPECT_EQ(longest, buffer);

    // One-, two- and three-digit octets, including a 0, are written into a buffer that still holds
    // the previous text.
    EXPECT_STREQ(znIpv4ToString(inet_addr("10.0.200.7"), buffer), "10.0.200.7");
}

TEST(SocketErrorText, IsTheSystemTextAndKeepsErrno)
{
    // errno is set beforehand so the test can see the lookup leaves it untouched for a known code
    // and for an out-of-range one like 123456, which must still give non-null text.
    errno = ENOENT;
    EXPECT_STREQ(znSocketErrorText(EADDRINUSE), std::strerror(EADDRINUSE));
    EXPECT_EQ(errno, ENOENT);
    const char* unknown = znSocketErrorText(123456);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
