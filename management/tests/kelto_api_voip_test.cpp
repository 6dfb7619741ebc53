/*
 * Tests for the service and profile level of the VoIP API and for the column tables that drive it.
 * One test checks each voipTables description against the midware schema. The rest use the
 * development store to add, list and delete services, profiles and capability codecs, to set and
 * get profile fields, and to show how an injected table error ends an add. Rows are seeded with
 * keyed and read back with rows, stored or the trace.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_api_voip.h"
#include "management/src/kelto_voip_tables.h"
#include "management/tests/kelto_dev_fixture.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

using Voip = KeltoDevStore;

// Zero-filled row of the schema's size, with 32-bit keys from offset 4 onward.
std::vector<uint8_t> keyed(int32_t table, std::initializer_list<uint32_t> keys)
{
    const MidwareTableSchema* schema = midwareSchemaFind(table);
    std::vector<uint8_t> r(schema->rowSize, 0);
    size_t at = 4;
    for (uint32_t k : keys) {
        pfStoreU32(r.data() + at, k);
        at += 4;
    }
    return r;
}

// For each described table: the schema must exist, and its row size must equal voipRowSize. Each
// column's mask bit must resolve to a schema column, and any column whose kind is not number must
// have a schema width equal to its record width.
TEST(VoipTables, EveryColumnLiesInItsTablesLayoutAndFitsItsField)
{
    for (const VoipTable* table : voipTables()) {
        const MidwareTableSchema* schema = midwareSchemaFind(table->id);
        ASSERT_NE(schema, nullptr) << table->id;
        EXPECT_EQ(voipRowSize(*table), schema->rowSize);
        for (const VoipColumn& c : table->columns) {
            const MidwareColumn* place = midwareSchemaColumn(*schema, c.maskBit);
            ASSERT_NE(place, nullptr) << table->id << " " << c.name;
            if (c.kind != VoipKind::number) {
                EXPECT_EQ(place->width, c.recordWidth) << table->id << " " << c.name;
            }
        }
    }
}

TEST_F(Voip, ServiceAndProfileAddsBuildTheirRowSets)
{
    uint32_t service = 0;
    ASSERT_EQ(kelto_api_add_service_info(&service), 0);
    EXPECT_EQ(service, 1u);
    EXPECT_EQ(rows(MIDWARE_TABLE_VOICESERVICE).size(), 1u);
    EXPECT_EQ(rows(MIDWARE_TABLE_VOICESERVICE_CAPABILITIES).size(), 1u);
    // A second service add fails with KELTO_API_ERR_GENERAL, so service 1 is the only one this
    // store allows.
    EXPECT_EQ(kelto_api_add_service_info(&service), KELTO_API_ERR_GENERAL);

    uint32_t profile = 0;
    ASSERT_EQ(kelto_api_add_service_profile(1, &profile), 0);
    EXPECT_EQ(profile, 1u);
    // One profile add creates one row in each of these eight tables.
    for (int32_t table : {86, 75, 87, 78, 77, 88, 82, 89}) {
        EXPECT_EQ(rows(table).size(), 1u) << table;
    }
    EXPECT_EQ(kelto_api_add_service_profile(1, &profile), KELTO_API_ERR_GENERAL);
    EXPECT_NE(trace().find("EXIT Table[MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE] is full!"), std::string::npos);

    uint32_t services[1] = {};
    uint32_t profiles[1] = {};
    // count starts at 9 to show that the list call overwrites it with the real count.
    uint32_t count = 9;
    ASSERT_EQ(kelto_api_get_all_service_profile_index(services, profiles, &count), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(profiles[0], 1u);

    // Deleting the profile empties all eight tables; deleting the service then removes its
    // capabilities row as well.
    ASSERT_EQ(kelto_api_delete_service_profile(1, 1), 0);
    for (int32_t table : {86, 75, 87, 78, 77, 88, 82, 89}) {
        EXPECT_TRUE(rows(table).empty()) << table;
    }
    ASSERT_EQ(kelto_api_get_all_service_profile_index(services, profiles, &count), 0);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(kelto_api_delete_service_info(1), 0);
    EXPECT_TRUE(rows(MIDWARE_TABLE_VOICESERVICE_CAPABILITIES).empty());
}

TEST_F(Voip, ProfileAddStopsAtTheFirstFailingTableAndKeepsWhatItMade)
{
    // The injected -9 makes the numbering-plan table fail during the next profile add.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_NUMBERINGPLAN, -9), MIDWARE_OK);
    uint32_t profile = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(kelto_api_add_service_profile(1, &profile), -9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Exit kelto_api_add_service_profile(), ret_code[0xfffffff7]\r\n");
    // The add returns the injected code and leaves profile at 0. The three tables filled before
    // the failing one keep their rows, and the remaining five stay empty.
    EXPECT_EQ(profile, 0u);
    for (int32_t table : {86, 75, 87}) {
        EXPECT_EQ(rows(table).size(), 1u) << table;
    }
    for (int32_t table : {78, 77, 88, 82, 89}) {
        EXPECT_TRUE(rows(table).empty()) << table;
    }
}

TEST_F(Voip, ServiceTakenByAnErrorCountsAsTaken)
{
    // With the service table failing, the add treats service 1 as unavailable, returns
    // KELTO_API_ERR_GENERAL and inserts no row.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_VOICESERVICE, -9), MIDWARE_OK);
    uint32_t service = 0;
    EXPECT_EQ(kelto_api_add_service_info(&service), KELTO_API_ERR_GENERAL);
    EXPECT_TRUE(rows(MIDWARE_TABLE_VOICESERVICE).empty());
}

TEST_F(Voip, ProfileSetSendsOnlyTheSelectedFieldsWithTheirMask)
{
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE, keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE, {1, 1}));
    kelto_voip_profile in{};
    in.DigitMapEnable = 1;
    std::snprintf(in.DigitMap, sizeof in.DigitMap, "x.T|[2-9]xxxxxxx");
    in.StartDigitTimer = 10;
    in.NoAnswerTimer = 60;
    // Bitmap 0x2 sends mask 0x8. The digit map text lands at offset 16, and DigitMapEnable at
    // offset 12 is not written.
    ASSERT_EQ(kelto_api_set_service_profile(1, 1, &in, 0x2), 0);
    std::vector<uint8_t> r =
        stored(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE, keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE, {1, 1}));
    EXPECT_EQ(pfLoadU32(r.data()), 0x8u);
    EXPECT_STREQ(reinterpret_cast<char*>(r.data() + 16), "x.T|[2-9]xxxxxxx");
    EXPECT_EQ(pfLoadU32(r.data() + 12), 0u);

    ASSERT_EQ(kelto_api_set_service_profile(1, 1, &in, 0xff), 0);
    kelto_voip_profile out{};
    ASSERT_EQ(kelto_api_get_service_profile(1, 1, &out, 0), 0);
    EXPECT_EQ(out.DigitMapEnable, 1);
    EXPECT_EQ(out.StartDigitTimer, 10u);
    EXPECT_EQ(out.NoAnswerTimer, 60u);

    // A bitmap of 0 still sends an update; offset 1060 keeps the 60 written by the earlier full
    // set.
    ASSERT_EQ(kelto_api_set_service_profile(1, 1, &in, 0), 0);
    r = stored(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE, keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE, {1, 1}));
    EXPECT_EQ(pfLoadU32(r.data()), 0u) << "a bitmap of 0 still updates, with mask 0";
    EXPECT_EQ(pfLoadU32(r.data() + 1060), 60u);

    kelto_voip_profile untouched;
    std::memset(&untouched, 0x6b, sizeof untouched);
    testing::internal::CaptureStdout();
    // Profile 2 does not exist, so the getter returns MIDWARE_ERR_NO_ENTRY and the 0x6b fill in
    // the struct survives.
    EXPECT_EQ(kelto_api_get_service_profile(1, 2, &untouched, 0), MIDWARE_ERR_NO_ENTRY);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(untouched.DigitMapEnable, 0x6b);
}

TEST_F(Voip, CapabilitiesAndCapabilityCodecs)
{
    // Seeded values 0x1ff, 30, 0x102 and 1 come back as DigitMap 0xff and pro 2 (each the low
    // byte), Heartbeat 30 and switch_ 1.
    put(MIDWARE_TABLE_VOICESERVICE_CAPABILITIES,
        keyed(MIDWARE_TABLE_VOICESERVICE_CAPABILITIES, {1, 0x1ff, 30, 0x102, 1}));
    kelto_voip_capabilities caps{};
    ASSERT_EQ(kelto_api_get_service_capabilities(1, &caps, 0), 0);
    EXPECT_EQ(caps.DigitMap, 0xff) << "the low byte";
    EXPECT_EQ(caps.Heartbeat, 30u);
    EXPECT_EQ(caps.pro, 2);
    EXPECT_EQ(caps.switch_, 1);

    // Codec numbers run 1 to 15 for the service, and a sixteenth add fails.
    for (uint32_t expected = 1; expected <= 15; ++expected) {
        uint32_t codec = 0;
        ASSERT_EQ(kelto_api_add_service_capabilities_codecs(1, &codec), 0);
        EXPECT_EQ(codec, expected);
    }
    uint32_t codec = 0;
    EXPECT_EQ(kelto_api_add_service_capabilities_codecs(1, &codec), KELTO_API_ERR_GENERAL);
    // After codec 4 is deleted, the list holds 14 entries with 5 in slot 3. The next add reuses 4,
    // the lowest free number.
    ASSERT_EQ(kelto_api_delete_service_capabilities_codecs(1, 4), 0);
    uint32_t services[17] = {};
    uint32_t codecs[17] = {};
    uint32_t count = 0;
    ASSERT_EQ(kelto_api_get_all_service_capabilities_codecs_index(services, codecs, &count), 0);
    EXPECT_EQ(count, 14u);
    EXPECT_EQ(codecs[3], 5u);
    EXPECT_EQ(services[13], 1u);
    ASSERT_EQ(kelto_api_add_service_capabilities_codecs(1, &codec), 0);
    EXPECT_EQ(codec, 4u);

    // Keys are service 1 and codec 4; the columns at 12 and 16 hold entry_id 7 and codec_value 8,
    // and the text starts at 20.
    std::vector<uint8_t> r = keyed(MIDWARE_TABLE_VOICESERVICE_CAPABILITIES_CODECS, {1, 4, 7, 8});
    std::memcpy(r.data() + 20, "PCMU", 4);
    put(MIDWARE_TABLE_VOICESERVICE_CAPABILITIES_CODECS, r);
    kelto_voip_capabilities_codec entry{};
    ASSERT_EQ(kelto_api_get_service_capabilities_codecs(1, 4, &entry, 0), 0);
    EXPECT_EQ(entry.entry_id, 7u);
    EXPECT_EQ(entry.codec_value, 8u);
    EXPECT_STREQ(entry.codec_text, "PCMU");
}

}  // namespace
