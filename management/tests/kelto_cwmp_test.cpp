/*
 * Tests the CWMP entry dispatcher and its per-table converters on the KeltoStore WAN fixture. They
 * cover routing by table id, notices after successful sets, and value maps between agent codes and
 * handler codes for IP connections. They also cover bitmap and flag checks, and instance listings.
 * An entry is a KELTO_CWMP_ENTRY_SIZE buffer with the instance keys as its leading words, and the
 * converters move fields between it and handler records. addIpConnection builds the device 0 /
 * connection device 1 / IP connection 1 chain that ipEntry and storedIpRow address, so tests using
 * those helpers call it first.
 */
#include "management/tests/kelto_wan_fixture.h"

#include "management/src/kelto_cwmp.h"
#include "management/src/kelto_cwmp_convert.h"
#include "platform/midware/midwareschema.h"

namespace {

constexpr int32_t T110 = MIDWARE_TABLE_WANDEVICE_WANCONNECTIONDEVICE_IPCONNECTION_W;

// Adds journal and entry helpers on top of the WAN fixture.
class KeltoCwmp : public KeltoStore {
protected:
    // Returns the table ids in the notify journal in journal order; tests compare it against the
    // complete expected list.
    std::vector<int32_t> notified()
    {
        std::vector<MidwareJournalEntry> entries;
        EXPECT_EQ(midwareAdminJournal(MidwareJournal::notify, &entries), MIDWARE_OK);
        std::vector<int32_t> ids;
        for (const MidwareJournalEntry& e : entries) {
            ids.push_back(e.tableId);
        }
        return ids;
    }

    // Connection device 1 under WAN device 0 with IP connection 1.
    void addIpConnection()
    {
        std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
        // Adding 108 writes the new connection device index into entry word 1. Adding 110 with the
        // same buffer then writes the IP index at offset 8.
        ASSERT_EQ(cwmp_api_add_entry(108, e.data(), 8), 0);
        ASSERT_EQ(pfLoadU32(e.data() + 4), 1u);
        ASSERT_EQ(cwmp_api_add_entry(110, e.data(), 12), 0);
        ASSERT_EQ(pfLoadU32(e.data() + 8), 1u);
    }

    // Keys 0, 1 and 1 at offsets 0, 4 and 8, matching the instance addIpConnection creates; every
    // other byte is zero.
    static std::vector<uint8_t> ipEntry()
    {
        std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
        pfStoreU32(e.data() + 4, 1);
        pfStoreU32(e.data() + 8, 1);
        return e;
    }

    static std::vector<uint8_t> storedIpRow()
    {
        // The 732-byte stored IP row keyed 0, 1, 1. The handler record starts at row offset 16,
        // and the offset arithmetic below relies on that.
        return row(MidwareView::stored, T110, 732, 0, 1, 1);
    }
};

TEST_F(KeltoCwmp, RoutesAnswerZeroRefuseOrConvertByTableId)
{
    // Every route gets the same 0x5a entry and must leave it unchanged.
    std::vector<uint8_t> sent(KELTO_CWMP_ENTRY_SIZE, 0x5a);
    std::vector<uint8_t> e = sent;
    struct Case {
        const char* what;
        int32_t (*call)(uint8_t*);
        int32_t result;
        const char* printed;
    };
    // Known ids with nothing to do return 0 silently, including list 110 with no connection
    // present. Unknown ids print their id and return KELTO_API_ERR_GENERAL.
    const Case cases[] = {
        {"set 73", [](uint8_t* x) { return cwmp_api_set_entry_para_info(73, 1, x, 0); }, 0, ""},
        {"get 120", [](uint8_t* x) { return cwmp_api_get_entry_para_info(120, 0, x, 0); }, KELTO_API_ERR_GENERAL,
         "invalid table id [120]\r\n"},
        {"add 79", [](uint8_t* x) { return cwmp_api_add_entry(79, x, 0); }, 0, ""},
        {"add 93", [](uint8_t* x) { return cwmp_api_add_entry(93, x, 0); }, KELTO_API_ERR_GENERAL,
         "invalid table id [93]\r\n"},
        {"list 110", [](uint8_t* x) { return cwmp_api_get_instance_list(110, x, 0); }, 0, ""},
        {"get 105", [](uint8_t* x) { return cwmp_api_get_entry_para_info(105, 0, x, 0); }, 0, ""},
        {"delete 112", [](uint8_t* x) { return cwmp_api_delete_entry_from_db(112, x, 0); }, 0, ""},
        {"get 71", [](uint8_t* x) { return cwmp_api_get_entry_para_info(71, 0, x, 0); }, KELTO_API_ERR_GENERAL,
         "invalid table id [71]\r\n"},
        {"set 152", [](uint8_t* x) { return cwmp_api_set_entry_para_info(152, 0, x, 0); }, KELTO_API_ERR_GENERAL,
         "invalid table id [152]\r\n"},
        {"list 98", [](uint8_t* x) { return cwmp_api_get_instance_list(98, x, 0); }, KELTO_API_ERR_GENERAL,
         "invalid table id [98]\r\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.call(e.data()), c.result) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.what;
        EXPECT_EQ(e, sent) << c.what;
    }
    // None of these routes sends a notice.
    EXPECT_TRUE(notified().empty());
}

TEST_F(KeltoCwmp, SuccessfulSetNotifiesOnceAndAFailedOneAnswersMinusOne)
{
    addIpConnection();
    std::vector<uint8_t> e = ipEntry();
    std::memcpy(e.data() + 316, "10.1.1.1", 8);
    // Bit 8 copies the address text at entry 316 to the same offset in the stored row, sends one
    // notice for table 110, and leaves num[0] at 1.
    ASSERT_EQ(cwmp_api_set_entry_para_info(110, 1u << 8, e.data(), 0), 0);
    EXPECT_EQ(notified(), std::vector<int32_t>{110});
    EXPECT_STREQ(reinterpret_cast<const char*>(storedIpRow().data() + 316), "10.1.1.1");
    EXPECT_EQ(num[0], 1u);

    // 1 at entry 872 is outside the VLAN range accepted below, so the bit-24 set fails with -1.
    pfStoreU32(e.data() + 872, 1);
    EXPECT_EQ(cwmp_api_set_entry_para_info(110, 1u << 24, e.data(), 0), -1);
    // An injected failure on the VOIP bind table makes the table-104 handler fail. The dispatcher
    // reports it as -1, and neither failed set adds a notice.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_WAN_VOIP_BIND, -9), MIDWARE_OK);
    EXPECT_EQ(cwmp_api_set_entry_para_info(104, 1, e.data(), 0), -1) << "the handler's code becomes -1";
    EXPECT_EQ(notified(), std::vector<int32_t>{110});
}

TEST_F(KeltoCwmp, IpConnectionValueMapsAndVlanRange)
{
    addIpConnection();
    struct SetCase {
        uint32_t bit;
        uint32_t cwmp;
        uint32_t value;
        int32_t result;
        uint32_t handler;  // record offset
        uint32_t stored;
    };
    // Each case sets one field by bit and checks the record value stored. Bit 24 accepts 2 and
    // 4094 but rejects 1, 4095 and 0xFFFFFFFF. Bit 22 maps 3→8, 0→0, 14→7 and 12→5; bit 7 maps 1→2
    // and both 0 and 2 to 1; bit 17 maps 2→3 and 5→0; bit 18 maps 3→4.
    const SetCase sets[] = {
        {24, 1, 1, -1, 12, 0},     {24, 872, 4095, -1, 12, 0}, {24, 872, 0xFFFFFFFFu, -1, 12, 0},
        {24, 872, 2, 0, 12, 2},    {24, 872, 4094, 0, 12, 4094}, {22, 864, 3, 0, 4, 8},
        {22, 864, 0, 0, 4, 0},     {22, 864, 14, 0, 4, 7},     {22, 864, 12, 0, 4, 5},
        {7, 312, 1, 0, 296, 2},    {7, 312, 0, 0, 296, 1},     {7, 312, 2, 0, 296, 1},
        {17, 844, 2, 0, 636, 3},   {17, 844, 5, 0, 636, 0},    {18, 848, 3, 0, 640, 4},
    };
    for (const SetCase& c : sets) {
        std::vector<uint8_t> e = ipEntry();
        // A cwmp value of 1 marks the case that writes 1 at offset 872.
        pfStoreU32(e.data() + (c.cwmp == 1 ? 872 : c.cwmp), c.cwmp == 1 ? 1 : c.value);
        EXPECT_EQ(kelto_cwmp_set_ip_connection_cfg(e.data(), 1u << c.bit), c.result) << c.bit << " " << c.value;
        if (c.result == 0) {
            std::vector<uint8_t> stored = storedIpRow();
            // The VLAN field is checked as 16 bits, every other field as 32 bits.
            uint32_t got = c.bit == 24 ? pfLoadU16(stored.data() + 16 + c.handler)
                                       : pfLoadU32(stored.data() + 16 + c.handler);
            EXPECT_EQ(got, c.stored) << c.bit << " " << c.value;
        }
    }

    struct GetCase {
        uint32_t handler;
        uint32_t value;
        uint32_t cwmp;
        uint32_t reported;  // 0xEEEEEEEE: the word as sent
    };
    // Reverse maps: a handler value written into the running row comes back as an agent code, for
    // example 7→14, 8→1 and, at record offset 296, both 0 and 1→2. 0xEEEEEEEE means the value has
    // no code and the word keeps the prefill, as with 0 at offset 4 and 9 at 636.
    const GetCase gets[] = {{4, 0, 864, 0xEEEEEEEEu}, {4, 7, 864, 14}, {4, 8, 864, 1},  {296, 1, 312, 2},
                            {296, 0, 312, 2},          {296, 2, 312, 1}, {636, 3, 844, 2}, {636, 9, 844, 0xEEEEEEEEu}};
    for (const GetCase& g : gets) {
        std::vector<uint8_t> r = storedIpRow();
        pfStoreU32(r.data() + 16 + g.handler, g.value);
        put(MidwareView::running, T110, r);
        std::vector<uint8_t> e = ipEntry();
        // Prefills 900 bytes after the keys with 0xEE, so an unmapped value shows as an unchanged
        // word.
        std::memset(e.data() + 12, 0xEE, 900);
        ASSERT_EQ(kelto_cwmp_get_ip_connection_cfg(e.data(), 0), 0);
        EXPECT_EQ(pfLoadU32(e.data() + g.cwmp), g.reported) << g.handler << " " << g.value;
    }
}

TEST_F(KeltoCwmp, ConvertersRefuseBadBitmapsAndFlagsBeforeTheHandler)
{
    std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
    testing::internal::CaptureStdout();
    // Bitmap 3 is refused with -2 and a printed line before any handler runs.
    EXPECT_EQ(kelto_cwmp_set_com_if_cfg(e.data(), 3), -2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid bitmap[3]\r\n");
    putBoth(MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV, std::vector<uint8_t>(16, 0));
    // A flag byte of 2 is refused, so row byte 9 stays 0. With 1 the same set succeeds and writes
    // 1 at that byte.
    e[0] = 2;
    e[1] = 1;
    EXPECT_EQ(kelto_cwmp_set_iptv(e.data(), 0x7), -1);
    EXPECT_EQ(row(MidwareView::running, MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV, 16, 0)[9], 0);
    e[0] = 1;
    EXPECT_EQ(kelto_cwmp_set_iptv(e.data(), 0x7), 0);
    EXPECT_EQ(row(MidwareView::running, MIDWARE_TABLE_SERVICES_X_CTCOM_IPTV, 16, 0)[9], 1);
}

TEST_F(KeltoCwmp, DeviceInfoBitNineteenSetsLanPortOnly)
{
    std::vector<uint8_t> base(2048, 0);
    // Row word 2028 holds 3, and entry words 2980 and 2984 hold 9 and 4. Bit 19 copies only the 4,
    // to row offset 2032, and leaves 2028 at 3.
    pfStoreU32(base.data() + 2028, 3);
    putBoth(MIDWARE_TABLE_DEVICEINFO, base);
    std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
    pfStoreU32(e.data() + 2980, 9);
    pfStoreU32(e.data() + 2984, 4);
    ASSERT_EQ(kelto_cwmp_set_deviceinfo(e.data(), 1u << 19), 0);
    std::vector<uint8_t> live = row(MidwareView::running, MIDWARE_TABLE_DEVICEINFO, 2048, 0);
    EXPECT_EQ(pfLoadU32(live.data() + 2032), 4u);
    EXPECT_EQ(pfLoadU32(live.data() + 2028), 3u);
}

TEST_F(KeltoCwmp, WlanGetReportsTheFirstOfTwinBytes)
{
    std::vector<uint8_t> r(184, 0);
    pfStoreU32(r.data() + 4, 1);
    // Row bytes 62 and 63 hold 7 and 8, and the table-100 get reports the first of them, 7, at
    // entry byte 56.
    r[62] = 7;
    r[63] = 8;
    putBoth(MIDWARE_TABLE_LANDEVICE_WLANCONFIGURATION_W_1, r);
    std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
    pfStoreU32(e.data(), 1);
    ASSERT_EQ(cwmp_api_get_entry_para_info(100, 0, e.data(), 0), 0);
    EXPECT_EQ(e[56], 7);
}

TEST_F(KeltoCwmp, UserInfoResultOneAppliesTheQueuedWanChangesOnce)
{
    addIpConnection();
    putBoth(MIDWARE_TABLE_DEVICEINFO_USERINFO, std::vector<uint8_t>(536, 0));
    std::vector<uint8_t> ip = ipEntry();
    std::memcpy(ip.data() + 316, "10.2.2.2", 8);
    // Makes an IP change; afterwards num[0] reads 1.
    ASSERT_EQ(cwmp_api_set_entry_para_info(110, 1u << 8, ip.data(), 0), 0);
    std::vector<uint8_t> info(KELTO_CWMP_ENTRY_SIZE, 0);
    pfStoreU32(info.data() + 524, 1);

    // With kelto_api_service at 1, a 0x20 set with result 1 at entry 524 leaves num[0] at 1.
    kelto_api_service = 1;
    ASSERT_EQ(cwmp_api_set_entry_para_info(151, 0x20, info.data(), 0), 0);
    EXPECT_EQ(num[0], 1u) << "the web flag holds the changes back";
    kelto_api_service = 0;
    // Mask 0x1c leaves out the result bit, so nothing is applied even though the service flag is
    // now 0.
    ASSERT_EQ(cwmp_api_set_entry_para_info(151, 0x1c, info.data(), 0), 0);
    EXPECT_EQ(num[0], 1u) << "no result field";
    EXPECT_EQ(kelto_api_comserv, 0);

    // Only the 0x20 set with the flag at 0 drops num[0] to 0, and the changed address then appears
    // in the running IP row.
    ASSERT_EQ(cwmp_api_set_entry_para_info(151, 0x20, info.data(), 0), 0);
    EXPECT_EQ(num[0], 0u);
    EXPECT_EQ(kelto_api_comserv, 0);
    std::vector<uint8_t> live = row(MidwareView::running, T110, 732, 0, 1, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(live.data() + 316), "10.2.2.2");
}

TEST_F(KeltoCwmp, ListsWriteTheKeysOfEachInstance)
{
    addIpConnection();
    std::vector<uint8_t> e(KELTO_CWMP_ENTRY_SIZE, 0);
    // Adds a second connection device, index 2. The 108 listing writes each instance's keys 16
    // bytes apart, so index 1 lands at 4 and index 2 at 20.
    ASSERT_EQ(cwmp_api_add_entry(108, e.data(), 0), 0);
    std::vector<uint8_t> out(KELTO_CWMP_ENTRY_SIZE, 0xAA);
    ASSERT_EQ(cwmp_api_get_instance_list(108, out.data(), 0), 0);
    EXPECT_EQ(pfLoadU32(out.data() + 4), 1u);
    EXPECT_EQ(pfLoadU32(out.data() + 20), 2u);
    // Only key words are written; the rest of each record keeps 0xAA.
    EXPECT_EQ(out[8], 0xAA) << "the rest of each record stays";
    std::fill(out.begin(), out.end(), 0xAA);
    // The 111 listing writes one byte per key, 0, 1 and 1, and leaves byte 3 as 0xAA.
    ASSERT_EQ(cwmp_api_get_instance_list(111, out.data(), 0), 0);
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 4)), (std::vector<uint8_t>{0, 1, 1, 0xAA}));
    // Listing table 116 returns -1.
    EXPECT_EQ(cwmp_api_get_instance_list(116, out.data(), 0), -1);
}

}  // namespace
