/*
 * Checks the message table's shape and the trace formatting of request and reply fields. There are
 * 90 ids, each with a handler name, a reply length and named fields at fixed offsets. The trace
 * shows secret and cwmp entry fields only as a marker, shows text up to a zero or the field's end,
 * shows numbers in decimal and bytes in hex, and cuts long values.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/src/kelto_messages.h"
#include "management/src/kelto_trace.h"
#include "platform/pfbytes.h"

namespace {

TEST(KeltoMessages, NinetyIdsOfWhichThreeAreOneWay)
{
    std::vector<int32_t> oneWay;
    for (int32_t id = 0; id < KELTO_MESSAGE_COUNT; ++id) {
        const KeltoMessage* m = keltoMessageFind(id);
        ASSERT_NE(m, nullptr) << id;
        // A reply length of zero marks a message answered with no reply. Only 62, 73 and 89 are
        // expected to be such.
        if (m->replyLength == 0) {
            oneWay.push_back(id);
        }
    }
    EXPECT_EQ(oneWay, (std::vector<int32_t>{62, 73, 89}));
    // Ids outside 0 to 89 find no message, on either side of the range.
    EXPECT_EQ(keltoMessageFind(90), nullptr);
    EXPECT_EQ(keltoMessageFind(-1), nullptr);
}

TEST(KeltoMessages, ReplyLengthsAndHandlersFollowTheWire)
{
    struct Case {
        int32_t id;
        const char* handler;
        uint32_t replyLength;
    };
    const Case cases[] = {
        {0, "kelto_api_set_ethernet_port_ds_rate_limiting", 4},
        {6, "kelto_api_get_ethernet_port_up_policing", 20},
        {20, "kelto_api_vendor_get_ctc_serial_number", 180},
        {26, "kelto_api_get_capabilities_plus", 140},
        {39, "kelto_api_get_port_const_flag_a", 260},
        {55, "kelto_api_get_port_const_mac", 16},
        {59, "kelto_api_get_zero_counters_pair", 192},
        {60, "cwmp_api_get_entry_para_info", 4100},
        {70, "kelto_api_get_all_mac", 4104},
        {71, "kelto_api_get_eth_port_stat", 192},
        {72, "kelto_api_get_pon_statistics", 112},
        {81, "kelto_api_get_web_account", 264},
        {83, "kelto_api_get_gpon_sn_num", 68},
        {88, "kelto_api_vendor_get_onu_position_info", 132},
    };
    for (const Case& c : cases) {
        const KeltoMessage* m = keltoMessageFind(c.id);
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->handler, c.handler);
        EXPECT_EQ(m->replyLength, c.replyLength) << c.id;
    }
    const KeltoMessage* entry = keltoMessageFind(60);
    const KeltoField* len = keltoMessageField(entry->request, "len");
    ASSERT_NE(len, nullptr);
    // The request of message 60 has its length field at byte 4104, after a 4100-byte entry and the
    // 4-byte word before it.
    EXPECT_EQ(len->offset, 4104);
}

TEST(KeltoTrace, SecretFieldsShowStarsAndTextsStopAtTheirFieldsEnd)
{
    // The record is laid out as the user name from byte 0, the password from byte 128 and a 32-bit
    // type at byte 256.
    std::vector<uint8_t> account(260, 0);
    std::memcpy(account.data(), "admin", 5);
    std::memcpy(account.data() + 128, "hunter2", 7);
    pfStoreU32(account.data() + 256, 3);
    KeltoTraceText text;
    EXPECT_STREQ(kelto_trace_message_field(&text, 82, false, "password", account.data()), "******");
    EXPECT_STREQ(kelto_trace_message_field(&text, 82, false, "user_name", account.data()), "admin");
    EXPECT_STREQ(kelto_trace_message_field(&text, 82, false, "type", account.data()), "3");
    // A field name the message does not have is shown as "?".
    EXPECT_STREQ(kelto_trace_message_field(&text, 82, false, "nothing", account.data()), "?");

    std::vector<uint8_t> reply(68, 0);
    std::memcpy(reply.data() + 36, "secret-pon-password", 19);
    // The password is masked in the reply of message 83 as well as in the request of message 82.
    EXPECT_STREQ(kelto_trace_message_field(&text, 83, true, "password", reply.data()), "******");

    std::vector<uint8_t> loid(36, 'L');
    loid[3] = 0x01;
    const KeltoField* field = keltoMessageField(keltoMessageFind(23)->request, "loid");
    // The byte 0x01 shows as '.', and the text stops after 24 characters although the buffer holds
    // 36, because the loid field is 24 bytes wide.
    EXPECT_EQ(std::string(kelto_trace_field(&text, *field, loid.data())), "LLL." + std::string(20, 'L'))
        << "an unterminated text ends with its field";
}

TEST(KeltoTrace, NumbersAndBytesAreShownAndLongValuesCut)
{
    uint8_t request[16] = {};
    pfStoreI32(request, -5);
    KeltoTraceText text;
    // The value field is read as a signed word, so 0xFFFFFFFB shows as -5.
    EXPECT_STREQ(kelto_trace_message_field(&text, 62, false, "value", request), "-5");
    request[0] = 0xAB;
    request[4] = 0x01;
    request[9] = 0xFF;
    // Byte 0 belongs to the port and is not shown. Only the six MAC bytes at offsets 4 to 9
    // appear, as lowercase hex: 01 00 00 00 00 ff.
    EXPECT_STREQ(kelto_trace_message_field(&text, 68, false, "mac", request), "0100000000ff");

    std::vector<uint8_t> entry(8192, 0x5A);
    std::string cut = kelto_trace_message_field(&text, 70, true, "entries", entry.data());
    // A value too long for the text is cut to KELTO_TRACE_TEXT_MAX - 1 characters, and the last
    // three of those are "...".
    EXPECT_EQ(cut.size(), KELTO_TRACE_TEXT_MAX - 1);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(cut.substr(0, 6), "5a5a5a");
}

TEST(KeltoTrace, CwmpEntriesNeverReachATrace)
{
    std::vector<uint8_t> entry(8192, 0x5A);
    KeltoTraceText text;
    for (int32_t id : {60, 61, 63, 64, 65}) {
        // Every cwmp entry request is masked, whatever its bytes.
        EXPECT_STREQ(kelto_trace_message_field(&text, id, false, "entry", entry.data()), KELTO_TRACE_SECRET) << id;
    }
    for (int32_t id : {60, 63}) {
        // Only messages 60 and 63 have an entry field in their reply.
        EXPECT_STREQ(kelto_trace_message_field(&text, id, true, "entry", entry.data()), KELTO_TRACE_SECRET) << id;
    }
}

}  // namespace
