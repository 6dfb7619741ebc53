/*
 * Seeds midware tables and the PON MAC, then checks that identity, account and image requests
 * answer from them. zeroRow sizes a row from the table's schema, seed puts it into the running
 * view, and bytes builds fixed-width text fields. Requests are laid out and replies checked at
 * byte offsets. The account test also reads the trace file to see which fields reach it.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/tests/process/kelto_process_fixture.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"
#include "platform/ponmac/ponmac.h"
#include "platform/trace/systrace.h"

namespace {

using keltotest::Kelto;
using keltotest::reply;
using keltotest::word;

std::vector<uint8_t> zeroRow(int32_t table)
{
    return std::vector<uint8_t>(midwareSchemaFind(table)->rowSize, 0);
}

void seed(int32_t table, const std::vector<uint8_t>& row)
{
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, table, row.data(), static_cast<uint32_t>(row.size())),
              MIDWARE_OK);
}

// Text is padded with zeros up to width or cut down to it. A text as long as the width keeps no
// terminating zero.
std::vector<uint8_t> bytes(const std::string& text, size_t width)
{
    std::vector<uint8_t> b(text.begin(), text.end());
    b.resize(width, 0);
    return b;
}

TEST_F(Kelto, IdentityRequestsAnswerFromTheTablesAndTheDriver)
{
    std::vector<uint8_t> info = zeroRow(MIDWARE_TABLE_ONU_INFO);
    std::memcpy(info.data() + 4, "ZNVD", 4);
    std::memcpy(info.data() + 12, "W810", 4);
    pfStoreU32(info.data() + 52, 0xa0b0c0d0);
    pfStoreU32(info.data() + 120, 42);
    seed(MIDWARE_TABLE_ONU_INFO, info);
    const uint8_t mac[6] = {0x00, 0x1a, 0xa1, 0xb2, 0xc3, 0xd4};
    ASSERT_EQ(ponMacSet(mac), 0);

    // The 48-byte reply holds the result at 0, then the row's two 4-byte fields from offsets 4 and
    // 12 joined as eight characters at 4, then the MAC at 12.
    std::vector<uint8_t> serial = call(12, {});
    ASSERT_EQ(serial.size(), 48u);
    EXPECT_EQ(pfLoadI32(serial.data()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(serial.data() + 4), 8), "ZNVDW810");
    EXPECT_EQ(0, std::memcmp(serial.data() + 12, mac, 6));

    EXPECT_EQ(call(13, {}), reply(12, {0, 0, 0, 0, 4, 0xa0, 0xb0, 0xc0, 0xd0}));
    // Id 67 answers 1 for the seeded table. Table 200 has no layout, so -17001 comes back
    // little-endian as 0x97,0xbd,0xff,0xff.
    EXPECT_EQ(call(67, word(MIDWARE_TABLE_ONU_INFO)), reply(8, {0, 0, 0, 0, 1}));
    EXPECT_EQ(call(67, word(200)), reply(8, {0x97, 0xbd, 0xff, 0xff})) << "a table without layout: -17001";
    // Id 18 reads the word stored at row offset 120.
    EXPECT_EQ(call(18, {}), reply(8, {0, 0, 0, 0, 42}));
    // No interface row: the store's "no entry" in the result word, the full
    // reply length all the same.
    EXPECT_EQ(call(15, word(3)), reply(24, {0xff, 0xff, 0xff, 0xff}));
    EXPECT_EQ(zntest::readWholeFile(output), "Exit kelto_api_get_if_info(), ret_code[0xffffffff]\r\n");
}

TEST_F(Kelto, AccountRepliesCarryPasswordsThatTheTraceNeverShows)
{
    seed(MIDWARE_TABLE_WEB_ACCOUNT, zeroRow(MIDWARE_TABLE_WEB_ACCOUNT));
    seed(MIDWARE_TABLE_LOID_AUTH, zeroRow(MIDWARE_TABLE_LOID_AUTH));

    // Id 82's request is the account and the password, each 128 bytes, then the type word: 260
    // bytes in all.
    std::vector<uint8_t> account = bytes("admin", 128);
    std::vector<uint8_t> password = bytes("web-secret-1", 128);
    account.insert(account.end(), password.begin(), password.end());
    std::vector<uint8_t> type = word(5);
    account.insert(account.end(), type.begin(), type.end());
    EXPECT_EQ(call(82, account), reply(4, {}));
    // The 264-byte reply is the result word followed by the same layout, so the password starts at
    // 4 + 128 = 132.
    std::vector<uint8_t> got = call(81, std::vector<uint8_t>(260, 0));
    ASSERT_EQ(got.size(), 264u);
    EXPECT_EQ(pfLoadI32(got.data()), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(got.data() + 4), "admin");
    EXPECT_STREQ(reinterpret_cast<char*>(got.data() + 132), "web-secret-1");

    std::vector<uint8_t> loid = bytes("loid-77", 24);
    std::vector<uint8_t> loidPassword = bytes("loid-secret", 12);
    loid.insert(loid.end(), loidPassword.begin(), loidPassword.end());
    EXPECT_EQ(call(23, loid), reply(4, {}));
    std::vector<uint8_t> expected = {0, 0, 0, 0};
    expected.insert(expected.end(), loid.begin(), loid.end());
    // Id 24 returns the result, then the 24-byte LOID and the 12-byte password exactly as they
    // were set.
    EXPECT_EQ(call(24, {}), expected);

    // The trace shows the LOID but neither password.
    std::string log = zntest::readWholeFile(sysTracePath());
    EXPECT_NE(log.find("loid-77"), std::string::npos);
    EXPECT_EQ(log.find("web-secret-1"), std::string::npos);
    EXPECT_EQ(log.find("loid-secret"), std::string::npos);
}

TEST_F(Kelto, ImageRequestsActivateAndReportImages)
{
    std::vector<uint8_t> image0 = zeroRow(MIDWARE_TABLE_SW_IMAGE);
    std::vector<uint8_t> image1 = zeroRow(MIDWARE_TABLE_SW_IMAGE);
    image1[4] = 1;
    image1[5] = 1;
    pfStoreU32(image0.data() + 88, 6);
    seed(MIDWARE_TABLE_SW_IMAGE, image0);
    seed(MIDWARE_TABLE_SW_IMAGE, image1);

    EXPECT_EQ(call(74, {}), reply(8, {0, 0, 0, 0, 6}));
    EXPECT_EQ(call(75, {}), reply(8, {0, 0, 0, 0, 1}));
    // The update carries a zero byte, a 300-character name and a terminating zero, 302 bytes in
    // all, and is accepted.
    std::vector<uint8_t> update = {0};
    std::string name(300, 'x');
    update.insert(update.end(), name.begin(), name.end());
    update.push_back(0);
    EXPECT_EQ(call(76, update), reply(4, {}));
    EXPECT_EQ(call(77, {1}), reply(4, {}));
    EXPECT_EQ(call(75, {}), reply(8, {0, 0, 0, 0, 0})) << "image 0 was inactive, so it became the active one";
    EXPECT_EQ(call(78, {0}), reply(4, {}));
    EXPECT_EQ(zntest::readWholeFile(output), "");
}

}  // namespace
