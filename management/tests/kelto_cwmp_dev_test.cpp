/*
 * Checks how the CWMP entry dispatcher handles the device-level TR-069 parameter table (id 72) and
 * the telecom account table (id 144) on the KeltoDevStore fixture. Sets go through
 * cwmp_api_set_entry_para_info with a bitmap naming the fields to write. The tests then read the
 * results back both through the direct kelto_api getter and through cwmp_api_get_entry_para_info.
 * Entries are prefilled with 0x5a so untouched bytes show, and the notify journal shows which sets
 * send a notice.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_api_vendor.h"
#include "management/src/kelto_cwmp.h"
#include "management/src/kelto_cwmp_convert.h"
#include "management/tests/kelto_dev_fixture.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

using CwmpDevice = KeltoDevStore;

// Reads a NUL-terminated string starting at the offset, so the buffer must hold a terminator after
// it.
std::string textAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return reinterpret_cast<const char*>(bytes.data() + at);
}

TEST_F(CwmpDevice, Tr069ParametersShiftTheLateFieldsAndSetOnlyTheNamedOnes)
{
    // Both parameter rows must exist before the handler will set anything; the failure test below
    // runs without them.
    put(MIDWARE_TABLE_TR069_INIT_PARA, row(MIDWARE_TABLE_TR069_INIT_PARA));
    put(MIDWARE_TABLE_TR069_INIT_PARA_EXT, row(MIDWARE_TABLE_TR069_INIT_PARA_EXT));
    kelto_tr069_init_para before{};
    // Puts a value at 576 so the later set, which leaves bit 8 clear, can be shown to keep it.
    std::memcpy(before.bytes + 576, "kept-user", 9);
    ASSERT_EQ(kelto_api_tr069_initialization_para_set(&before, 0xFFFFFFFF), 0);

    std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
    std::memcpy(e.data() + 64, "http://acs.example", 18);  // bit 7
    std::memcpy(e.data() + 576, "not-named", 9);            // bit 8, not set
    // Entry offset 1928 lands at record offset 1896, 32 bytes earlier, as the checks after the set
    // confirm.
    std::memcpy(e.data() + 1928, "shifted", 7);             // bit 1
    e[1612] = 1;                                            // bit 15
    EXPECT_EQ(cwmp_api_set_entry_para_info(72, (1u << 7) | (1u << 1) | (1u << 15), e.data(), 0), 0);

    kelto_tr069_init_para stored{};
    ASSERT_EQ(kelto_api_tr069_initialization_para_get(&stored), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(stored.bytes + 64), "http://acs.example");
    EXPECT_STREQ(reinterpret_cast<const char*>(stored.bytes + 576), "kept-user");
    EXPECT_STREQ(reinterpret_cast<const char*>(stored.bytes + 1896), "shifted");
    EXPECT_EQ(stored.bytes[1612], 1);

    // The 0x5a prefill marks bytes the get skips: bytes 1895 and 1926 on either side of the gap
    // before the shifted fields, and byte 2389 past the last field.
    std::vector<uint8_t> got(KELTO_CWMP_ENTRY_SIZE, 0x5a);
    ASSERT_EQ(cwmp_api_get_entry_para_info(72, 0, got.data(), 0), 0);
    EXPECT_EQ(textAt(got, 64), "http://acs.example");
    EXPECT_EQ(textAt(got, 576), "kept-user");
    EXPECT_EQ(textAt(got, 1928), "shifted");
    EXPECT_EQ(got[1895], 0x5a) << "the gap before the shifted fields is not written";
    EXPECT_EQ(got[1926], 0x5a);
    EXPECT_EQ(got[2389], 0x5a) << "nothing past the last field";

    // The TR-069 parameter set sends no notice.
    std::vector<MidwareJournalEntry> notes;
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::notify, &notes), MIDWARE_OK);
    EXPECT_TRUE(notes.empty()) << "the parameters send no notice";
}

TEST_F(CwmpDevice, Tr069SetFailureComesBackAsTheHandlersOwnCode)
{
    // No parameters row: the handler's own failure.
    std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
    kelto_tr069_init_para none{};
    // With no parameters row the direct set fails, and the dispatcher must pass back that same
    // code.
    int32_t direct = kelto_api_tr069_initialization_para_set(&none, 1u << 2);
    ASSERT_NE(direct, 0);
    EXPECT_EQ(cwmp_api_set_entry_para_info(72, 1, e.data(), 0), direct);
    // In the same state the get returns -1 and leaves every entry byte as it was sent.
    std::vector<uint8_t> sent(KELTO_CWMP_ENTRY_SIZE, 0x5a);
    std::vector<uint8_t> got = sent;
    EXPECT_EQ(cwmp_api_get_entry_para_info(72, 0, got.data(), 0), -1);
    EXPECT_EQ(got, sent);
}

TEST_F(CwmpDevice, TelecomAccountTravelsWithItsPasswordThatNeverReachesTheTrace)
{
    std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
    // The password goes at entry offset 4 and the account name at 260. Mask 0x7 sets them, and the
    // first word reads back as 1 although the entry sent 0.
    std::memcpy(e.data() + 4, "telecom-secret", 14);
    std::memcpy(e.data() + 260, "root", 4);
    EXPECT_EQ(cwmp_api_set_entry_para_info(144, 0x7, e.data(), 0), 0);

    std::vector<uint8_t> got(KELTO_CWMP_ENTRY_SIZE, 0x5a);
    ASSERT_EQ(cwmp_api_get_entry_para_info(144, 0, got.data(), 0), 0);
    EXPECT_EQ(pfLoadU32(got.data()), 1u);
    EXPECT_EQ(textAt(got, 4), "telecom-secret") << "the reply keeps the password";
    EXPECT_EQ(textAt(got, 260), "root");
    // Byte 516, just past the 256-byte account field, is not written by the get.
    EXPECT_EQ(got[516], 0x5a);

    std::vector<MidwareJournalEntry> notes;
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::notify, &notes), MIDWARE_OK);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].tableId, 144);

    // A refused account: the set fails and sends no second notice.
    std::memset(e.data() + 260, 0, 256);
    EXPECT_EQ(cwmp_api_set_entry_para_info(144, 0x7, e.data(), 0), -1);
    notes.clear();
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::notify, &notes), MIDWARE_OK);
    EXPECT_EQ(notes.size(), 1u);
    // The password never appears in the trace, whether the set was accepted or refused.
    EXPECT_EQ(trace().find("telecom-secret"), std::string::npos);
}

}  // namespace
