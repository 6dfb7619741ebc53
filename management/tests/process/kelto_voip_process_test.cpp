/*
 * Checks voice line requests that name a table by id: 61 sets an entry, 60 gets one and 66 lists a
 * table's rows. putKeyed seeds rows with key words from offset 4, while keys builds a 4096-byte
 * entry with the same keys from offset 0. entryRequest packs the fixed 4108-byte request, and
 * result reads the reply's first word. The password test also checks the output and trace files.
 */
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "management/tests/process/kelto_process_fixture.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/midwaretables_dev.h"
#include "platform/pfbytes.h"
#include "platform/trace/systrace.h"
#include "testing/external_tools.h"
#include "testing/read_file.h"

namespace {

using keltotest::Kelto;
using keltotest::word;

constexpr int32_t LINE = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE;
constexpr int32_t LINE_SIP = MIDWARE_TABLE_VOICESERVICE_VOICEPROFILE_LINE_SIP;

void putKeyed(int32_t table, std::initializer_list<uint32_t> keys)
{
    std::vector<uint8_t> row(midwareSchemaFind(table)->rowSize, 0);
    // Key words are 4 bytes each, starting at offset 4, so {1, 1, 2} fills offsets 4, 8 and 12.
    uint32_t at = 4;
    for (uint32_t k : keys) {
        pfStoreU32(row.data() + at, k);
        at += 4;
    }
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, table, row.data(), static_cast<uint32_t>(row.size())),
              MIDWARE_OK);
}

// Request 60 or 61: {table id, argument, entry, len}.
std::vector<uint8_t> entryRequest(uint32_t table, int32_t arg, const std::vector<uint8_t>& entry, uint32_t len)
{
    // 4108 bytes is 4 for the table, 4 for the argument, 4096 for the entry and 4 for len. A
    // longer entry is cut to 4096.
    std::vector<uint8_t> r(4108, 0);
    pfStoreU32(r.data(), table);
    pfStoreI32(r.data() + 4, arg);
    std::memcpy(r.data() + 8, entry.data(), std::min<size_t>(entry.size(), 4096));
    pfStoreU32(r.data() + 8 + 4096, len);
    return r;
}

std::vector<uint8_t> keys(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> e(4096, 0);
    uint32_t at = 0;
    for (uint32_t w : words) {
        pfStoreU32(e.data() + at, w);
        at += 4;
    }
    return e;
}

int32_t result(const std::vector<uint8_t>& reply)
{
    // A reply shorter than a word yields INT32_MIN, a value no case expects.
    return reply.size() >= 4 ? pfLoadI32(reply.data()) : INT32_MIN;
}

TEST_F(Kelto, VoiceLineSetGetAndListByTableId)
{
    putKeyed(LINE, {1, 1, 1});
    putKeyed(LINE, {1, 1, 2});

    std::vector<uint8_t> line = keys({1, 1, 2});
    pfStoreU32(line.data() + 12, 1);
    pfStoreU32(line.data() + 16, 3);
    // The words at entry offsets 12 and 16 follow the three keys.
    EXPECT_EQ(call(61, entryRequest(79, 0x3, line, 0)), word(0));

    std::vector<uint8_t> reply = call(60, entryRequest(79, 0, keys({1, 1, 2}), 20));
    // The reply keeps its 4100-byte size, a result word plus the 4096-byte entry, even though len
    // is 20.
    ASSERT_EQ(reply.size(), 4100u);
    EXPECT_EQ(result(reply), 0);
    EXPECT_EQ(pfLoadU32(reply.data() + 4 + 12), 1u);
    EXPECT_EQ(pfLoadU32(reply.data() + 4 + 16), 2u) << "the agent counts line states from 0";

    std::vector<uint8_t> list(8, 0);
    pfStoreU32(list.data(), 79);
    reply = call(66, list);
    ASSERT_EQ(reply.size(), 4100u);
    EXPECT_EQ(result(reply), 0);
    // Offsets 8 and 28, 20 bytes apart, hold the third key of the two seeded lines, 1 and 2.
    EXPECT_EQ(pfLoadU32(reply.data() + 4 + 8), 1u);
    EXPECT_EQ(pfLoadU32(reply.data() + 4 + 28), 2u);

    // A line that is not there: the get fails and the set sends no notice.
    reply = call(60, entryRequest(79, 0, keys({1, 1, 3}), 20));
    EXPECT_EQ(result(reply), -1);
    EXPECT_EQ(result(call(61, entryRequest(79, 0x3, keys({1, 1, 3}), 0))), -1);

    std::vector<MidwareJournalEntry> notes;
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::notify, &notes), MIDWARE_OK);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].tableId, 79);
}

TEST_F(Kelto, VoiceLinePasswordComesBackInTheReplyButNeverInTheOutput)
{
    putKeyed(LINE_SIP, {1, 1, 1});
    std::vector<uint8_t> e = keys({1, 1, 1});
    std::memcpy(e.data() + 12, "alice", 5);
    std::memcpy(e.data() + 140, "Pa55-secret", 11);
    EXPECT_EQ(call(61, entryRequest(76, 0x3, e, 0)), word(0));

    // The get asks for 657 bytes, enough to reach past the password at entry offset 140.
    std::vector<uint8_t> reply = call(60, entryRequest(76, 0, keys({1, 1, 1}), 657));
    EXPECT_EQ(result(reply), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 4 + 12), "alice");
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data() + 4 + 140), "Pa55-secret");
    sync();
    EXPECT_EQ(zntest::readWholeFile(output).find("Pa55-secret"), std::string::npos);
    std::string trace = zntest::readWholeFile(sysTracePath());
    EXPECT_NE(trace.find("kelto_api_set_service_profile_line_sip"), std::string::npos) << "the trace is there";
    EXPECT_EQ(trace.find("Pa55-secret"), std::string::npos);
}

}  // namespace
