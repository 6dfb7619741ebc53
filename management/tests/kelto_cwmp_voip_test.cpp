/*
 * Tests the CWMP dispatcher for the voice tables on the KeltoDevStore fixture. It covers line
 * info, instance lists, G.711 fax, IAD diagnostics, SIP profile and line settings, unit-wide
 * SIP/H.248 settings, voice processing and status. Rows are seeded with keyed or the fixture's row
 * helper, and entries are prefilled with a marker byte so untouched bytes show. Results are
 * checked in the returned entry and through the direct kelto_api voip getters. The dispatcher's
 * last argument matches the record size that each test checks is not written past, and notified
 * shows which sets send a notice.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_api_voip.h"
#include "management/src/kelto_cwmp.h"
#include "management/src/kelto_cwmp_convert.h"
#include "management/tests/kelto_dev_fixture.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"

namespace {

// Adds row, entry and journal helpers for voice tables on top of the device fixture.
class CwmpVoip : public KeltoDevStore {
protected:
    // Builds a zero row sized from the table's schema, with the keys stored as words from offset
    // 4; word 0 stays zero.
    static std::vector<uint8_t> keyed(int32_t table, std::initializer_list<uint32_t> keys)
    {
        std::vector<uint8_t> r(midwareSchemaFind(table)->rowSize, 0);
        size_t at = 4;
        for (uint32_t k : keys) {
            pfStoreU32(r.data() + at, k);
            at += 4;
        }
        return r;
    }

    // A CWMP entry full of a marker byte with its keys at the front.
    static std::vector<uint8_t> entry(std::initializer_list<uint32_t> keys, uint8_t fill = 0x5a)
    {
        std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, fill);
        // In an entry the keys start at offset 0, one word earlier than in a row built by keyed.
        uint32_t at = 0;
        for (uint32_t k : keys) {
            pfStoreU32(e.data() + at, k);
            at += 4;
        }
        return e;
    }

    // Table ids from the notify journal, in order.
    static std::vector<int32_t> notified()
    {
        std::vector<MidwareJournalEntry> entries;
        EXPECT_EQ(midwareAdminJournal(MidwareJournal::notify, &entries), MIDWARE_OK);
        std::vector<int32_t> ids;
        for (const MidwareJournalEntry& e : entries) {
            ids.push_back(e.tableId);
        }
        return ids;
    }

    static uint32_t at(const std::vector<uint8_t>& e, size_t offset) { return pfLoadU32(e.data() + offset); }

    void twoLines()
    {
        for (uint32_t line : {1u, 2u}) {
            put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE,
                keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE, {1, 1, line}));
        }
    }
};

TEST_F(CwmpVoip, LineStatusCountsFromZeroForTheAgentAndUnknownStatesLeaveTheWord)
{
    twoLines();
    struct Case {
        uint32_t stored;
        uint32_t shown;
    };
    // Stored statuses 1, 3 and 8 are shown one less. Statuses 0 and 9 have no code, so the word
    // keeps the 0x5a fill.
    const Case cases[] = {{1, 0}, {3, 2}, {8, 7}, {0, 0x5a5a5a5a}, {9, 0x5a5a5a5a}};
    for (const Case& c : cases) {
        kelto_voip_line_info in{1, c.stored};
        ASSERT_EQ(kelto_api_set_service_profile_line_info(1, 1, 1, &in, 0x3), 0) << c.stored;
        std::vector<uint8_t> e = entry({1, 1, 1});
        // The line record is 20 bytes: three keys, enable at 12 and status at 16.
        ASSERT_EQ(cwmp_api_get_entry_para_info(79, 0, e.data(), 20), 0) << c.stored;
        EXPECT_EQ(at(e, 12), 1u) << c.stored;
        EXPECT_EQ(at(e, 16), c.shown) << c.stored;
        EXPECT_EQ(e[20], 0x5a) << "nothing past the record";
    }
}

TEST_F(CwmpVoip, LineSetHandsBothWordsOverAndNotifiesTheTable)
{
    twoLines();
    std::vector<uint8_t> e = entry({1, 1, 2}, 0);
    pfStoreU32(e.data() + 12, 1);
    pfStoreU32(e.data() + 16, 5);
    // A converter set hands enable and status over unchanged, so 5 is stored as 5, and sends one
    // notice for table 79.
    ASSERT_EQ(cwmp_api_set_entry_para_info(79, 0x3, e.data(), 20), 0);
    EXPECT_EQ(notified(), std::vector<int32_t>{79});
    kelto_voip_line_info out{};
    ASSERT_EQ(kelto_api_get_service_profile_line_info(1, 1, 2, &out), 0);
    EXPECT_EQ(out.enable, 1);
    EXPECT_EQ(out.status, 5u);
}

TEST_F(CwmpVoip, FailedGetLeavesTheEntryAsSentAndFailedSetSendsNoNotification)
{
    const std::vector<uint8_t> sent = entry({1, 1, 2});
    std::vector<uint8_t> e = sent;
    // With no line rows the gets fail and return the entry byte for byte.
    EXPECT_EQ(cwmp_api_get_entry_para_info(79, 0, e.data(), 20), -1);
    EXPECT_EQ(e, sent);
    // Table 87 takes two keys.
    e = entry({1, 1});
    const std::vector<uint8_t> profileSent = e;
    EXPECT_EQ(cwmp_api_get_entry_para_info(87, 0, e.data(), 20), -1);
    EXPECT_EQ(e, profileSent);
    // The failed profile set sends no notice.
    EXPECT_EQ(cwmp_api_set_entry_para_info(87, 0x1, e.data(), 20), -1);
    EXPECT_TRUE(notified().empty());
}

TEST_F(CwmpVoip, LineListWritesEachInstanceFromItsOwnArraysIntoTwentyByteRecords)
{
    twoLines();
    std::vector<uint8_t> out(KELTO_CWMP_ENTRY_SIZE, 0x77);
    // Each instance's three keys fill the start of a 20-byte record. Bytes 12 to 19 of each record
    // keep the 0x77 fill, and so does byte 40 after the second record.
    ASSERT_EQ(cwmp_api_get_instance_list(79, out.data(), 0), 0);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(at(out, 20 * k), 1u) << k;
        EXPECT_EQ(at(out, 20 * k + 4), 1u) << k;
        EXPECT_EQ(at(out, 20 * k + 8), k + 1) << k;
        EXPECT_EQ(at(out, 20 * k + 12), 0x77777777u) << "the rest of the record is left alone";
    }
    EXPECT_EQ(out[40], 0x77);
}

TEST_F(CwmpVoip, CodecListWithNoEntriesAnswersZeroAndWritesNothing)
{
    const std::vector<uint8_t> sent(KELTO_CWMP_ENTRY_SIZE, 0x77);
    std::vector<uint8_t> out = sent;
    // With no codec rows the list returns 0 and leaves every byte unchanged.
    EXPECT_EQ(cwmp_api_get_instance_list(80, out.data(), 0), 0);
    EXPECT_EQ(out, sent);

    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_CODEC_LIST,
        keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_CODEC_LIST, {1, 1, 2, 3}));
    // One codec row writes its four keys at offsets 0 to 12 only; word 16 and word 60 keep the
    // fill.
    ASSERT_EQ(cwmp_api_get_instance_list(80, out.data(), 0), 0);
    EXPECT_EQ(at(out, 0), 1u);
    EXPECT_EQ(at(out, 4), 1u);
    EXPECT_EQ(at(out, 8), 2u);
    EXPECT_EQ(at(out, 12), 3u);
    EXPECT_EQ(at(out, 16), 0x77777777u);
    EXPECT_EQ(at(out, 60), 0x77777777u) << "one instance only";
}

TEST_F(CwmpVoip, FaxControlTypeAndDiagnosticValuesFollowTheAgentsMaps)
{
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_G711FAX,
        keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_G711FAX, {1, 1}));
    struct Case {
        uint32_t sent;
        uint32_t stored;
    };
    // Control type 0 and 1 are stored as sent, and 2 is stored as 0. The enable word at entry 8 is
    // stored as 1 each time.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 0}}) {
        std::vector<uint8_t> e = entry({1, 1}, 0);
        pfStoreU32(e.data() + 8, 1);
        pfStoreU32(e.data() + 12, c.sent);
        ASSERT_EQ(cwmp_api_set_entry_para_info(88, 0x3, e.data(), 16), 0) << c.sent;
        kelto_voip_g711fax out{};
        ASSERT_EQ(kelto_api_get_service_profile_g711fax(1, 1, &out, 0), 0);
        EXPECT_EQ(out.ControlType, c.stored) << c.sent;
        EXPECT_EQ(out.Enable, 1);
    }

    // Row words 12 to 24 come back at entry 8 to 20 through value maps: state 2→4, server 2→2,
    // result 1→0 and reason 3→4.
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS,
        row(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS,
            {{4, le32(1)}, {8, le32(1)}, {12, le32(2)}, {16, le32(2)}, {20, le32(1)}, {24, le32(3)}}));
    std::vector<uint8_t> e = entry({1, 1});
    ASSERT_EQ(cwmp_api_get_entry_para_info(82, 0, e.data(), 24), 0);
    EXPECT_EQ(at(e, 8), 4u) << "state 2";
    EXPECT_EQ(at(e, 12), 2u) << "test server 2";
    EXPECT_EQ(at(e, 16), 0u) << "result 1";
    EXPECT_EQ(at(e, 20), 4u) << "reason 3";
    // Here result 0 becomes 1, while state 3, server 0 and reason 6 have no code and leave the
    // 0x5a fill.
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS,
        row(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_IADDIAGNOSTICS,
            {{4, le32(1)}, {8, le32(2)}, {12, le32(3)}, {16, le32(0)}, {20, le32(0)}, {24, le32(6)}}));
    e = entry({1, 2});
    ASSERT_EQ(cwmp_api_get_entry_para_info(82, 0, e.data(), 24), 0);
    EXPECT_EQ(at(e, 8), 0x5a5a5a5au) << "state 3 has no code";
    EXPECT_EQ(at(e, 12), 0x5a5a5a5au) << "test server 0 has no code";
    EXPECT_EQ(at(e, 16), 1u) << "result 0";
    EXPECT_EQ(at(e, 20), 0x5a5a5a5au) << "reason 6 has no code";
}

TEST_F(CwmpVoip, SipTransportsTravelAsTheAgentsCodesAndTheLinePasswordStaysOutOfTheTrace)
{
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_SIP, keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_SIP, {1, 1}));
    std::vector<uint8_t> e = entry({1, 1}, 0);
    std::memcpy(e.data() + 8, "proxy.example", 13);
    // Proxy transport 8 is stored as handler value 3. Byte 5 at 532 is not a code, so the backup
    // transport is stored as 0.
    pfStoreU32(e.data() + 264, 5060);
    e[268] = 8;                          // proxy transport
    std::memcpy(e.data() + 269, "backup", 6);  // right after the byte
    e[532] = 5;                          // not a transport code
    std::memcpy(e.data() + 1584, "ua.example", 10);
    // A word of 7 at 1876 does not turn closing_on_off on, and the get reports it as 0.
    pfStoreU32(e.data() + 1876, 7);
    ASSERT_EQ(cwmp_api_set_entry_para_info(75, 0xFFFFFFFF, e.data(), 1880), 0);
    kelto_voip_sip_cfg stored{};
    ASSERT_EQ(kelto_api_get_service_profile_sip_cfg(1, 1, &stored, 0), 0);
    EXPECT_STREQ(stored.ProxyServIp, "proxy.example");
    EXPECT_EQ(stored.ProxyServComPortNo, 5060);
    EXPECT_EQ(stored.ProxyServerTransport, 3);
    EXPECT_STREQ(stored.BackupSipProxyServIp, "backup");
    EXPECT_EQ(stored.BackupProxyServerTransport, 0);
    EXPECT_EQ(stored.closing_on_off, 0u) << "only 1 switches it on";

    std::vector<uint8_t> got = entry({1, 1});
    ASSERT_EQ(cwmp_api_get_entry_para_info(75, 0, got.data(), 1880), 0);
    // The reverse map gives 3→8 and 0→2, so a sent 5 comes back as 2.
    EXPECT_EQ(got[268], 8);
    EXPECT_EQ(got[532], 2) << "handler 0 is the agent's 2";
    EXPECT_EQ(at(got, 264), 5060u);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 269), "backup");
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 1584), "ua.example");
    EXPECT_EQ(at(got, 1876), 0u);

    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_SIP,
        keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_SIP, {1, 1, 1}));
    // Line SIP record of 657 bytes: user at 12, password at 140 and line id at 268.
    e = entry({1, 1, 1}, 0);
    std::memcpy(e.data() + 12, "alice", 5);
    std::memcpy(e.data() + 140, "Pa55-secret", 11);
    std::memcpy(e.data() + 268, "line-id", 7);
    ASSERT_EQ(cwmp_api_set_entry_para_info(76, 0xFFFFFFFF, e.data(), 657), 0);
    got = entry({1, 1, 1});
    ASSERT_EQ(cwmp_api_get_entry_para_info(76, 0, got.data(), 657), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 12), "alice");
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 140), "Pa55-secret") << "the reply keeps it";
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 268), "line-id");
    EXPECT_EQ(got[268 + 389], 0x5a) << "nothing past the record";
    // The reply carries the password, but it never appears in the trace.
    EXPECT_EQ(trace().find("Pa55-secret"), std::string::npos);
}

TEST_F(CwmpVoip, UnitWideSettingsRoundTripWithoutKeys)
{
    put(MIDWARE_TABLE_SIP_H248_ADVANCED, row(MIDWARE_TABLE_SIP_H248_ADVANCED));
    put(MIDWARE_TABLE_SIP_H248_PROTOCOL, row(MIDWARE_TABLE_SIP_H248_PROTOCOL));
    // These tables take no keys, so the fourteen words fill the whole 56-byte record, all named by
    // mask 0x3FFF.
    std::vector<uint8_t> e = entry({}, 0);
    for (uint32_t i = 0; i < 14; ++i) {
        pfStoreU32(e.data() + 4 * i, 100 + i);
    }
    ASSERT_EQ(cwmp_api_set_entry_para_info(97, 0x3FFF, e.data(), 56), 0);
    std::vector<uint8_t> got = entry({});
    ASSERT_EQ(cwmp_api_get_entry_para_info(97, 0, got.data(), 56), 0);
    for (uint32_t i = 0; i < 14; ++i) {
        EXPECT_EQ(at(got, 4 * i), 100 + i) << i;
    }
    EXPECT_EQ(at(got, 56), 0x5a5a5a5au);

    // Table 95's 608-byte record holds text at 0 and 400 and a port word at 604, all set under
    // mask 0x1F.
    e = entry({}, 0);
    std::memcpy(e.data(), "10.0.0.1", 8);
    std::memcpy(e.data() + 400, "gateway", 7);
    pfStoreU32(e.data() + 604, 5004);
    ASSERT_EQ(cwmp_api_set_entry_para_info(95, 0x1F, e.data(), 608), 0);
    got = entry({});
    ASSERT_EQ(cwmp_api_get_entry_para_info(95, 0, got.data(), 608), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data()), "10.0.0.1");
    EXPECT_STREQ(reinterpret_cast<const char*>(got.data() + 400), "gateway");
    EXPECT_EQ(at(got, 604), 5004u);
    // Each successful set notifies its own table, in call order.
    EXPECT_EQ(notified(), (std::vector<int32_t>{97, 95}));
}

TEST_F(CwmpVoip, VoiceProcessingPairsTheLastTwoWordsCrosswise)
{
    put(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING,
        keyed(MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_VOICEPROCESSING, {1, 1, 1}));
    std::vector<uint8_t> e = entry({1, 1, 1}, 0);
    // Entry words at 12 to 36 carry 10 to 16. The handler takes TransmitGain from 12, the echo
    // fields from 24 and 28, and SilenceCompression and rfc2833_mode from 32 and 36. The get puts
    // every word back at its offset.
    for (uint32_t i = 0; i < 7; ++i) {
        pfStoreU32(e.data() + 12 + 4 * i, 10 + i);
    }
    ASSERT_EQ(cwmp_api_set_entry_para_info(81, 0x7F, e.data(), 40), 0);
    kelto_voip_line_voice_processing stored{};
    ASSERT_EQ(kelto_api_get_service_profile_line_voice_processing(1, 1, 1, &stored), 0);
    EXPECT_EQ(stored.TransmitGain, 10u);
    EXPECT_EQ(stored.EchoCancellationInUse, 13u);
    EXPECT_EQ(stored.EchoCancellationTail, 14u);
    EXPECT_EQ(stored.SilenceCompression, 15u) << "the agent's +32";
    EXPECT_EQ(stored.rfc2833_mode, 16u) << "the agent's +36";
    std::vector<uint8_t> got = entry({1, 1, 1});
    ASSERT_EQ(cwmp_api_get_entry_para_info(81, 0, got.data(), 40), 0);
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(at(got, 12 + 4 * i), 10 + i) << i;
    }
    EXPECT_EQ(at(got, 40), 0x5a5a5a5au);
}

TEST_F(CwmpVoip, StatusTakesItsKeyFromTheEntryAndShowsTheLastValueInverted)
{
    // The key comes from entry word 0 and matches row word 4, here 2. Row words 8 to 20 come back
    // at entry 4 to 16, with the last one inverted, so 0 reads as 1.
    put(MIDWARE_TABLE_SIP_H248_STATUS,
        row(MIDWARE_TABLE_SIP_H248_STATUS, {{4, le32(2)}, {8, le32(5)}, {12, le32(6)}, {16, le32(7)}, {20, le32(0)}}));
    std::vector<uint8_t> e = entry({2});
    ASSERT_EQ(cwmp_api_get_entry_para_info(93, 0, e.data(), 20), 0);
    EXPECT_EQ(at(e, 0), 2u);
    EXPECT_EQ(at(e, 4), 5u);
    EXPECT_EQ(at(e, 8), 6u);
    EXPECT_EQ(at(e, 12), 7u);
    EXPECT_EQ(at(e, 16), 1u) << "0 is shown as 1";
    // A set on this table returns 0 and sends no notice.
    EXPECT_EQ(cwmp_api_set_entry_para_info(93, 1, e.data(), 20), 0) << "read only: nothing to do";
    EXPECT_TRUE(notified().empty());
}

}  // namespace
