/*
 * Runs the gateway's text helpers over tables of inputs: host and H.248 name checks, dotted IPv4
 * checks, masking of key values, and ephemeral termination names built from a configuration. Each
 * table row goes through the helper once, and a mismatch prints the input. The last test points
 * TAVRIN_KEY_FILE at files in a fresh directory and checks when getKey gives a key, removing the
 * variable at its end.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/tavgw_text.h"
#include "gateway/config/velcor_config_ops.h"

namespace {

TEST(TavgwText, HostAcceptsAddressesAndNamesOnly)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"127.0.0.5", true},   {"::1", true},         {"mgc.example", true}, {"mgc-1", true},
        {"", false},           {"a b", false},        {"1.2.3.4\r\n", false}, {"mgc}", false},
        {"-mgc", false},       {"mgc..x", false},     {"x\"y", false},
    };
    for (const Case& c : cases) {
        // The bound passed is 127; the next check shows that a 128-character name fails on length
        // alone.
        EXPECT_EQ(tavgw_text_is_host(c.text, 127), c.ok) << c.text;
    }
    EXPECT_FALSE(tavgw_text_is_host(nullptr, 127));
    const std::string longName(128, 'a');
    EXPECT_FALSE(tavgw_text_is_host(longName.c_str(), 127));
}

TEST(TavgwText, NameTakesH248NameCharacters)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"aaln/0", true}, {"RTP/101", true}, {"onu", true},     {"mg_1$x", true}, {"0abc", false},
        {"", false},      {"a{b", false},    {"a\nb", false},   {"a b", false},   {"a\"", false},
    };
    // A leading digit fails, as do braces, quotes, spaces and line breaks; a slash, underscore or
    // dollar sign passes.
    for (const Case& c : cases) {
        EXPECT_EQ(tavgw_text_is_name(c.text, 31), c.ok) << c.text;
    }
    const std::string longName(32, 'a');
    // 32 characters is one over the bound of 31.
    EXPECT_FALSE(tavgw_text_is_name(longName.c_str(), 31));
}

TEST(TavgwText, AddressIsDottedIpv4Only)
{
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"192.168.1.20", true}, {"0.0.0.0", true},      {"255.255.255.255", true}, {"999.999.999.999", false},
        {"1.2.3", false},       {"1.2.3.4 x", false},   {"::1", false},            {"gw.example", false},
        {"", false},            {"1.2.3.4\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavgw_text_is_ipv4(c.text), c.ok) << c.text;
    }
    EXPECT_FALSE(tavgw_text_is_ipv4(nullptr));
}

TEST(TavgwText, KeyValuesAreMasked)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"key=abcdef next", "key=**** next"},
        {"AuthKey: \"secret\" ok", "AuthKey: \"****\" ok"},
        {"no secret here", "no secret here"},
        {"keyboard=1", "keyboard=1"},
        {"a key=x,b", "a key=****,b"},
    };
    // Only a whole word key is masked, so keyboard=1 is untouched; quotes and separators around
    // the value are kept, and only the value becomes ****.
    for (const Case& c : cases) {
        char out[64];
        tavgw_text_mask_keys(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // Six bytes cannot hold the masked text: the output is cut to 5 characters plus its
    // terminator.
    char small[6];
    tavgw_text_mask_keys("key=abcdef", small, sizeof small);
    EXPECT_EQ(std::strlen(small), 5u);
}

// Ephemeral names from the prefix, first number, digit length and
// alignment of the configuration.
TEST(TavgwGateway, EphemeralNames)
{
    velcor_config config{};
    velcor_config_set_defaults(&config);
    struct Case {
        const char* prefix;
        int aligned;
        int length;
        uint32_t n;
        const char* name;
    } cases[] = {
        {"RTP", 1, 6, 101, "RTP/101"},   {"RTP/", 1, 6, 101, "RTP/101"}, {"RTP", 0, 6, 101, "RTP/000101"},
        {"RTP", 0, 2, 101, "RTP/101"},   {"RTP", 0, 0, 7, "RTP/"},       {"RTP", 0, 12, 5, "RTP/00000005"},
        {"ep/rtp", 1, 6, 3, "ep/rtp3"},
    };
    // Unaligned, the number is zero-padded to the digit length, so 101 at length 6 gives 000101;
    // length 12 still gives eight digits. A slash is added only when the prefix has none.
    for (const Case& c : cases) {
        velcor_config_set_str(&config.prefix_name, "%s", c.prefix);
        config.digit_if_aligned = c.aligned;
        config.digit_length = c.length;
        char name[64];
        ASSERT_EQ(tavgw_eph_name(&config, c.n, name, sizeof name), 1);
        EXPECT_STREQ(name, c.name) << c.prefix << " " << c.aligned << " " << c.length;
    }
    // Four bytes cannot hold RTP/101 and its terminator, so 0 is returned.
    char tiny[4];
    EXPECT_EQ(tavgw_eph_name(&config, 101, tiny, sizeof tiny), 0);
}

} // namespace

namespace {

// The key comes only from a private key file; there is none by default.
TEST(TavgwKey, FromPrivateFileOnly)
{
    char dir[] = "/tmp/tavgw-key-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/mg.key";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("abcdefghijklmnopqrstuvwxyzabcdefghijkl\n", f);
    std::fclose(f);
    // Readable by the group: refused.
    chmod(path.c_str(), 0640);
    setenv("TAVRIN_KEY_FILE", path.c_str(), 1);
    EXPECT_EQ(getKey(0, 0, 0), nullptr);
    EXPECT_EQ(getKey(0, 1, 0), nullptr);
    // With mode 0600, the call with second argument 1 returns the file's first line without its
    // newline, while the call with 0 stays null.
    chmod(path.c_str(), 0600);
    ASSERT_NE(getKey(0, 1, 0), nullptr);
    EXPECT_STREQ(getKey(0, 1, 0), "abcdefghijklmnopqrstuvwxyzabcdefghijkl");
    EXPECT_EQ(getKey(0, 0, 0), nullptr);
    // A symbolic link in place of the file is not followed.
    const std::string link = std::string(dir) + "/link.key";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    setenv("TAVRIN_KEY_FILE", link.c_str(), 1);
    EXPECT_EQ(getKey(0, 1, 0), nullptr);
    unlink(link.c_str());
    unlink(path.c_str());
    // Once the file is gone, the same path gives null, so no earlier read is reused.
    setenv("TAVRIN_KEY_FILE", path.c_str(), 1);
    EXPECT_EQ(getKey(0, 1, 0), nullptr);
    rmdir(dir);
    unsetenv("TAVRIN_KEY_FILE");
}

} // namespace
