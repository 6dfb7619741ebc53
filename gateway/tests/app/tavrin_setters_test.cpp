/*
 * Checks that the tavrin setters keep the value in force when handed a bad address or line name.
 * Each test first stores a good value, then feeds refused inputs one by one. After each one it
 * expects -1 and reads the config in force back unchanged.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gateway/app/tavrin_mipc.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/tests/config_in_force.h"

// The setters of the "tavrin" endpoint: an address or a name that is not
// what the field holds is refused with -1 and the value in force stays.

namespace {

// A null pointer reads as an empty string, so a field that was never set fails the comparison
// instead of dereferencing null.
std::string text(const velcor_config_str& field)
{
    return field.ptr != nullptr ? field.ptr : "";
}

TEST(TavrinSetters, MediaAddressTakesDottedIpv4Only)
{
    char good[32] = "10.1.2.3";
    ASSERT_EQ(MEGACO_set_local_media_addr(good, sizeof good), 0);
    const char* refused[] = {"999.999.999.999", "1.2.3", "gw.example", "::1", "10.1.2.3 x", ""};
    for (const char* address : refused) {
        char request[32] = {};
        // The buffer is zeroed and at most 31 bytes are copied, so every request stays terminated;
        // the empty case sends a buffer of zeros.
        std::strncpy(request, address, sizeof request - 1);
        EXPECT_EQ(MEGACO_set_local_media_addr(request, sizeof request), -1) << address;
        EXPECT_EQ(text(configInForce()->host_media_addr), "10.1.2.3") << address;
    }
}

TEST(TavrinSetters, ControllerAddressesTakeDottedIpv4Only)
{
    // Builds a zeroed settings block with the main controller address at byte 2 and the backup at
    // byte 264. The zeros after each copy terminate both strings. An empty backup is accepted by
    // the first call.
    auto settings = [](const char* mgc, const char* bak) {
        std::vector<uint8_t> s(TAVRIN_H248_CFG_SIZE, 0);
        std::memcpy(&s[2], mgc, std::strlen(mgc));
        std::memcpy(&s[264], bak, std::strlen(bak));
        return s;
    };
    ASSERT_EQ(MEGACO_set_h248_cfg(settings("127.0.0.9", "").data()), 0);
    // The second pair shows that one bad backup refuses the whole block, even when the main
    // address is valid.
    const char* refused[][2] = {{"999.999.999.999", ""}, {"127.0.0.10", "300.1.1.1"}, {"mgc.example", ""}};
    for (const auto& pair : refused) {
        EXPECT_EQ(MEGACO_set_h248_cfg(settings(pair[0], pair[1]).data()), -1) << pair[0] << " " << pair[1];
        EXPECT_EQ(text(configInForce()->mgc_ip), "127.0.0.9");
    }
}

TEST(TavrinSetters, LineNameIsNeitherRootNorWildcard)
{
    char name[36] = "aaln/7";
    ASSERT_EQ(MEGACO_set_h248_use_tid_cfg(name, 1), 0);
    // Root is refused in any letter case, as are the $ and * forms, a comma and the empty name.
    const char* refused[] = {"ROOT", "Root", "aaln/$", "aaln/*", "a,b", ""};
    for (const char* bad : refused) {
        char request[36] = {};
        std::strncpy(request, bad, 31);
        EXPECT_EQ(MEGACO_set_h248_use_tid_cfg(request, 1), -1) << bad;
        EXPECT_EQ(text(configInForce()->accounts[0].user_tid_name), "aaln/7") << bad;
    }
}

}  // namespace
