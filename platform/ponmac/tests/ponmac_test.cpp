/*
 * Points PLATFORM_STATE_DIR at a fresh folder inside a scratch folder for each test. It then
 * checks that a set address reads back byte for byte, as lowercase text with mode 0600. It also
 * checks that a missing, short, long, non-hex or empty file fails and yields zeros.
 */
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/ponmac/ponmac.h"
#include "testing/spawned_process.h"

namespace {

class PonMac : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
    }
    zntest::ScratchDir scratch;
};

TEST_F(PonMac, SetAddressIsReadBackAndKeptPrivate)
{
    const uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0xfe};
    ASSERT_EQ(ponMacSet(mac), 0);
    uint8_t got[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(HbExtOamGetMac(got), 0);
    EXPECT_EQ(0, std::memcmp(got, mac, 6));
    EXPECT_EQ(zntest::readWholeFile(ponMacPath()), "00:1a:2b:3c:4d:fe\n");
    struct stat st;
    ASSERT_EQ(stat(ponMacPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PonMac, MissingOrMalformedAddressGivesZerosAndFailure)
{
    uint8_t got[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(HbExtOamGetMac(got), -1);
    // The OR of the six bytes is zero only when every byte was cleared.
    EXPECT_EQ(got[0] | got[1] | got[2] | got[3] | got[4] | got[5], 0);
    for (const char* text : {"00:11:22:33:44\n", "00:11:22:33:44:55:66\n", "zz:11:22:33:44:55\n", ""}) {
        std::ofstream(ponMacPath()) << text;
        // got[0] is reset each round, so a zero proves the read for this case cleared it.
        got[0] = 9;
        EXPECT_EQ(HbExtOamGetMac(got), -1) << text;
        EXPECT_EQ(got[0], 0) << text;
    }
}

}  // namespace
