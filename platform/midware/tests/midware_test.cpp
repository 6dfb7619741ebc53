/*
 * Tests the midware row store through its entry points, with a fixture that points
 * PLATFORM_STATE_DIR at a fresh scratch folder and closes the process's connection before and
 * after, so each test opens its own store. Rows are byte vectors built by portRow and macRow, and
 * get reads a row back from either the running view or the stored database. The tests cover masked
 * updates, how the running and stored views drift apart, refused inserts, exact result codes, key
 * order in bulk reads, persistence and file modes, injected failures, reads during another
 * writer's lock, journals and port counters. The last two tests check the layout rules without the
 * fixture.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/midware/midware.h"
#include "platform/midware/midwareadmin.h"
#include "platform/midware/midwareschema.h"
#include "platform/pfbytes.h"
#include "testing/spawned_process.h"

namespace {

// Row size of MIDWARE_TABLE_UNI_PORT; one byte less is refused as invalid.
constexpr uint32_t PORT_ROW = 40;

class MidwareStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        // The variable is set before the close, so the store the next midware call opens lies in
        // this test's scratch folder.
        setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
        midwareDbClose();
    }
    void TearDown() override { midwareDbClose(); }

    zntest::ScratchDir scratch;
};

// A user-port row of the given port, every other byte set to fill.
std::vector<uint8_t> portRow(uint8_t port, uint8_t fill, uint32_t maskWord = 0)
{
    // Bytes 0 to 3 take maskWord and byte 4 the port, so portRow(2, 0x11) is 0 0 0 0 2 followed by
    // thirty-five bytes of 0x11.
    std::vector<uint8_t> row(PORT_ROW, fill);
    pfStoreU32(row.data(), maskWord);
    row[4] = port;
    return row;
}

// keyRow is taken by value and returned filled in, so callers may pass a temporary key such as
// portRow(2, 0). A failing result is recorded as a test failure, but the buffer is still returned.
std::vector<uint8_t> get(int32_t table, std::vector<uint8_t> keyRow, bool stored = false)
{
    int result = stored ? midware_get_entry_from_db(table, 0xFFFFFFFF, keyRow.data(), keyRow.size())
                        : midware_get_entry(table, 0, keyRow.data(), keyRow.size());
    EXPECT_EQ(result, MIDWARE_OK);
    return keyRow;
}

TEST_F(MidwareStore, MaskedUpdateWritesWordZeroAndOnlyTheSelectedColumns)
{
    std::vector<uint8_t> original = portRow(2, 0x11);
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, original.data(), PORT_ROW), MIDWARE_OK);

    std::vector<uint8_t> change = portRow(2, 0x22, 0xAABBCCDD);
    // Bit 2: PHY administration (byte at 6); bit 29: MAC learning limit (u16 at 38).
    uint32_t mask = (1u << 2) | (1u << 29);
    ASSERT_EQ(midware_update_entry(MIDWARE_TABLE_UNI_PORT, mask, change.data(), PORT_ROW), MIDWARE_OK);

    // Word 0 arrives whatever the mask, so the row takes 0xAABBCCDD from the change. It takes 0x22
    // only at byte 6 and at both bytes of the u16 at 38; every other byte keeps the inserted 0x11.
    std::vector<uint8_t> expected = portRow(2, 0x11, 0xAABBCCDD);
    expected[6] = 0x22;
    expected[38] = 0x22;
    expected[39] = 0x22;
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(2, 0)), expected);
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(2, 0), true), expected) << "live writes go through to the store";
}

TEST_F(MidwareStore, MaskZeroWritesOnlyWordZeroAndAllOnesTheWholeRow)
{
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(1, 0x11).data(), PORT_ROW), MIDWARE_OK);
    // Mask 0 selects no column, so only word 0, here 5, reaches the row and every other byte stays
    // 0x11.
    ASSERT_EQ(midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0, portRow(1, 0x33, 0x5).data(), PORT_ROW), MIDWARE_OK);
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(1, 0)), portRow(1, 0x11, 0x5));

    // Byte 5 belongs to no listed column; a whole-row write still carries it.
    ASSERT_EQ(midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0xFFFFFFFF, portRow(1, 0x44, 0x7).data(), PORT_ROW),
              MIDWARE_OK);
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(1, 0)), portRow(1, 0x44, 0x7));
}

TEST_F(MidwareStore, StoredOnlyChangesStayOutOfTheRunningView)
{
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(3, 0x10).data(), PORT_ROW), MIDWARE_OK);
    std::vector<uint8_t> deferred = portRow(3, 0x20, 0x100);
    ASSERT_EQ(midware_update_entry_to_db(MIDWARE_TABLE_UNI_PORT, 1u << 8, deferred.data(), PORT_ROW), MIDWARE_OK);
    std::vector<uint8_t> live = portRow(3, 0x30, 0x200);
    ASSERT_EQ(midware_update_entry(MIDWARE_TABLE_UNI_PORT, 1u << 9, live.data(), PORT_ROW), MIDWARE_OK);

    // The running row has word 0 0x200 and byte 13 0x30 from the live bit 9 write. The stored row
    // also has byte 12 0x20 from the stored-only bit 8 write, and its word 0 is 0x200 because the
    // later live write went through.
    std::vector<uint8_t> running = portRow(3, 0x10, 0x200);
    running[13] = 0x30;
    std::vector<uint8_t> stored = running;
    stored[12] = 0x20;
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(3, 0)), running);
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(3, 0), true), stored);

    std::vector<uint8_t> key = portRow(3, 0);
    // Removing only the stored row leaves the running row readable, and a stored-only update then
    // finds no row to change.
    ASSERT_EQ(midware_remove_entry_from_db(MIDWARE_TABLE_UNI_PORT, key.data(), PORT_ROW), MIDWARE_OK);
    EXPECT_EQ(midware_get_entry_from_db(MIDWARE_TABLE_UNI_PORT, 0xFFFFFFFF, key.data(), PORT_ROW),
              MIDWARE_ERR_NO_ENTRY);
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(3, 0)), running);
    EXPECT_EQ(midware_update_entry_to_db(MIDWARE_TABLE_UNI_PORT, 1u << 8, deferred.data(), PORT_ROW),
              MIDWARE_ERR_NO_ENTRY);

    // A live write recreates the stored row from the running one.
    ASSERT_EQ(midware_update_entry(MIDWARE_TABLE_UNI_PORT, 1u << 9, live.data(), PORT_ROW), MIDWARE_OK);
    // The stored row is now a copy of the running one, so byte 12 is back to 0x10 and the earlier
    // stored-only change is gone.
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(3, 0), true), running);

    // midware_remove_entry drops the row from both views.
    ASSERT_EQ(midware_remove_entry(MIDWARE_TABLE_UNI_PORT, key.data(), PORT_ROW), MIDWARE_OK);
    EXPECT_EQ(midware_get_entry(MIDWARE_TABLE_UNI_PORT, 0, key.data(), PORT_ROW), MIDWARE_ERR_NO_ENTRY);
    EXPECT_EQ(midware_get_entry_from_db(MIDWARE_TABLE_UNI_PORT, 0xFFFFFFFF, key.data(), PORT_ROW),
              MIDWARE_ERR_NO_ENTRY);
}

TEST_F(MidwareStore, InsertOfAnExistingKeyAndIntoAFullTableAreRefused)
{
    // Eight rows, ports 0 to 7, fill the table.
    for (uint8_t port = 0; port < 8; ++port) {
        ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(port, port).data(), PORT_ROW), MIDWARE_OK);
    }
    // The table is full here, yet a duplicate key is answered MIDWARE_ERR_EXISTS, not
    // MIDWARE_ERR_FULL; only a new key, port 8, gets MIDWARE_ERR_FULL.
    EXPECT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(5, 0x99).data(), PORT_ROW), MIDWARE_ERR_EXISTS);
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(5, 0)), portRow(5, 5)) << "a refused insert changes nothing";
    EXPECT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(8, 8).data(), PORT_ROW), MIDWARE_ERR_FULL);

    std::vector<uint8_t> info(128, 1);
    // ONU info rows are 128 bytes.
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_ONU_INFO, info.data(), 128), MIDWARE_OK);
    std::vector<uint8_t> other(128, 2);
    EXPECT_EQ(midware_insert_entry(MIDWARE_TABLE_ONU_INFO, other.data(), 128), MIDWARE_ERR_EXISTS)
        << "a table without key has its one row";
}

TEST_F(MidwareStore, ResultsAreExact)
{
    std::vector<uint8_t> row = portRow(4, 0);
    std::vector<uint8_t> shortRow(PORT_ROW - 1, 0);
    // Starts at 99 so that the empty-table case shows the count is written as 0.
    uint32_t count = 99;
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // Each call runs as the array is built, in this order, before any result is checked. The count
    // calls answer plain 0 and -1 rather than the MIDWARE_ codes.
    const Case cases[] = {
        {"get of a missing row", midware_get_entry(MIDWARE_TABLE_UNI_PORT, 0, row.data(), PORT_ROW),
         MIDWARE_ERR_NO_ENTRY},
        {"update of a missing row", midware_update_entry(MIDWARE_TABLE_UNI_PORT, 1, row.data(), PORT_ROW),
         MIDWARE_ERR_NO_ENTRY},
        {"remove of a missing row", midware_remove_entry(MIDWARE_TABLE_UNI_PORT, row.data(), PORT_ROW),
         MIDWARE_ERR_NO_ENTRY},
        {"unknown table", midware_get_entry(150, 0, row.data(), PORT_ROW), MIDWARE_ERR_INVALID},
        {"wrong row size", midware_insert_entry(MIDWARE_TABLE_UNI_PORT, shortRow.data(), PORT_ROW - 1),
         MIDWARE_ERR_INVALID},
        {"no row", midware_update_entry(MIDWARE_TABLE_UNI_PORT, 1, nullptr, PORT_ROW), MIDWARE_ERR_INVALID},
        {"count of an empty table", midware_get_entry_count(MIDWARE_TABLE_STATIC_MAC, &count), 0},
        {"count of an unknown table", midware_get_entry_count(150, &count), -1},
        {"count without a place for it", midware_get_entry_count(MIDWARE_TABLE_STATIC_MAC, nullptr), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    // The 99 was replaced by the empty table's 0, and the two failing count calls left no other
    // value.
    EXPECT_EQ(count, 0u);
}

// A 20-byte static-MAC row: port in bytes 4 to 7, index in 8 to 11, and a MAC ending in last at 12
// to 17; bytes 0 to 3 and 18 to 19 stay zero.
std::vector<uint8_t> macRow(uint32_t port, uint32_t index, uint8_t last)
{
    std::vector<uint8_t> row(20, 0);
    pfStoreU32(row.data() + 4, port);
    pfStoreU32(row.data() + 8, index);
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, last};
    std::copy(mac, mac + 6, row.begin() + 12);
    return row;
}

TEST_F(MidwareStore, AllEntriesComeInKeyOrderAsManyAsTheBufferHolds)
{
    // Inserted as 200, 1, 2, so a result in key order differs from insertion order.
    for (uint32_t index : {200u, 1u, 2u}) {
        ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_STATIC_MAC, macRow(1, index, index).data(), 20), MIDWARE_OK);
    }
    uint32_t count = 0;
    ASSERT_EQ(midware_get_entry_count(MIDWARE_TABLE_STATIC_MAC, &count), 0);
    EXPECT_EQ(count, 3u);

    std::vector<uint8_t> all(3 * 20);
    uint32_t got = 0;
    ASSERT_EQ(midware_get_all_entry(MIDWARE_TABLE_STATIC_MAC, &got, all.data(), all.size()), MIDWARE_OK);
    ASSERT_EQ(got, 3u);
    std::vector<uint8_t> expected;
    for (uint32_t index : {1u, 2u, 200u}) {
        std::vector<uint8_t> row = macRow(1, index, index);
        expected.insert(expected.end(), row.begin(), row.end());
    }
    EXPECT_EQ(all, expected);

    // 59 bytes hold two whole rows but not a third. Only 2 rows come back, and the call still
    // answers MIDWARE_OK instead of reporting the short buffer.
    std::vector<uint8_t> two(2 * 20 + 19);
    ASSERT_EQ(midware_get_all_entry(MIDWARE_TABLE_STATIC_MAC, &got, two.data(), two.size()), MIDWARE_OK);
    EXPECT_EQ(got, 2u);
}

TEST_F(MidwareStore, DatabaseSurvivesClosingAndReopening)
{
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(6, 0x66).data(), PORT_ROW), MIDWARE_OK);
    // Mask 0 changes only word 0 of the stored row, to 0x42, and leaves the running row as
    // inserted.
    ASSERT_EQ(midware_update_entry_to_db(MIDWARE_TABLE_UNI_PORT, 0, portRow(6, 0, 0x42).data(), PORT_ROW),
              MIDWARE_OK);
    // After the close, both reads below reopen the database, so both views must have been kept on
    // disk.
    midwareDbClose();
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(6, 0)), portRow(6, 0x66));
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(6, 0), true), portRow(6, 0x66, 0x42));

    struct stat st;
    ASSERT_EQ(stat(midwareDbPath().c_str(), &st), 0);
    // Only the permission bits are compared: owner read and write, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((midwareDbPath() + "-wal").c_str(), &st), 0) << "the database runs in WAL mode";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MidwareStore, InjectedFailureAnswersTheNextCallOnTheTableOnly)
{
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(1, 0x11).data(), PORT_ROW), MIDWARE_OK);
    // Arms a single answer, -77, for the next call on the user-port table.
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_UNI_PORT, -77), MIDWARE_OK);
    std::vector<uint8_t> rate(36, 0);
    // A call on another table, with its 36-byte row, is not answered by the armed failure and gets
    // its usual result.
    EXPECT_EQ(midware_get_entry(MIDWARE_TABLE_UNI_PORT_RATE, 0, rate.data(), 36), MIDWARE_ERR_NO_ENTRY);
    std::vector<uint8_t> change = portRow(1, 0x22);
    EXPECT_EQ(midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0xFFFFFFFF, change.data(), PORT_ROW), -77);
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(1, 0)), portRow(1, 0x11)) << "the failed call wrote nothing";

    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_STATIC_MAC, -1), MIDWARE_OK);
    uint32_t count = 5;
    EXPECT_EQ(midware_get_entry_count(MIDWARE_TABLE_STATIC_MAC, &count), -1);
    // The injected failure leaves the caller's count untouched.
    EXPECT_EQ(count, 5u);
    // MIDWARE_INJECT_NO_TABLE arms calls that name no table, such as midware_set_db_save_flg. Its
    // second call answers 0 because the failure is used once.
    ASSERT_EQ(midwareAdminInject(MIDWARE_INJECT_NO_TABLE, -9), MIDWARE_OK);
    EXPECT_EQ(midware_set_db_save_flg(), -9);
    EXPECT_EQ(midware_set_db_save_flg(), 0);
}

TEST_F(MidwareStore, ReadsGoOnWhileAnotherProcessHoldsTheWriteLock)
{
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(3, 0x11).data(), PORT_ROW), MIDWARE_OK);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(midwareDbPath().c_str(), &writer), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock on a second connection at once. The reads below
    // must answer while that lock is held, before the COMMIT.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(3, 0)), portRow(3, 0x11));
    uint32_t count = 0;
    EXPECT_EQ(midware_get_entry_count(MIDWARE_TABLE_UNI_PORT, &count), 0);
    EXPECT_EQ(count, 1u);
    // Room for two rows while one exists; count is rewritten to 1.
    std::vector<uint8_t> all(PORT_ROW * 2);
    EXPECT_EQ(midware_get_all_entry(MIDWARE_TABLE_UNI_PORT, &count, all.data(), all.size()), MIDWARE_OK);
    EXPECT_EQ(count, 1u);

    EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
}

TEST_F(MidwareStore, AFailureInjectedForAReadIsUsedUpByIt)
{
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, portRow(1, 0x11).data(), PORT_ROW), MIDWARE_OK);
    ASSERT_EQ(midwareAdminInject(MIDWARE_TABLE_UNI_PORT, -42), MIDWARE_OK);
    std::vector<uint8_t> row = portRow(1, 0);
    // The armed answer is used up by this read, so the following get sees the row unchanged.
    EXPECT_EQ(midware_get_entry(MIDWARE_TABLE_UNI_PORT, 0, row.data(), PORT_ROW), -42);
    EXPECT_EQ(get(MIDWARE_TABLE_UNI_PORT, portRow(1, 0)), portRow(1, 0x11));
}

TEST_F(MidwareStore, NotificationsAndSavesAreJournalled)
{
    ASSERT_EQ(midware_notify_cwmp(110), 0);
    ASSERT_EQ(midware_notify_cwmp(151), 0);
    ASSERT_EQ(midware_set_db_save_flg(), 0);
    std::vector<MidwareJournalEntry> notify;
    std::vector<MidwareJournalEntry> save;
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::notify, &notify), MIDWARE_OK);
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::save, &save), MIDWARE_OK);
    ASSERT_EQ(notify.size(), 2u);
    EXPECT_EQ(notify[0].tableId, 110);
    EXPECT_EQ(notify[1].tableId, 151);
    EXPECT_LT(notify[0].seq, notify[1].seq);
    // Only the length of the timestamp text is checked, against a sample in that form.
    EXPECT_EQ(notify[0].at.size(), std::string("2024-01-01T00:00:00.000Z").size());
    ASSERT_EQ(save.size(), 1u);
    // Save entries name no table and carry -1.
    EXPECT_EQ(save[0].tableId, -1);
}

TEST_F(MidwareStore, PortCountersAreReadAndCleared)
{
    std::vector<uint8_t> block(MIDWARE_ETH_PORT_STAT_SIZE);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(midwareAdminPutPortStat(2, block.data(), block.size()), MIDWARE_OK);
    std::vector<uint8_t> got(MIDWARE_ETH_PORT_STAT_SIZE, 0xFF);
    // Passing 1 gives back the counters just put in; the next read, passing 0, finds them all
    // zero.
    ASSERT_EQ(midware_get_eth_port_stat(2, 1, got.data(), got.size()), MIDWARE_OK);
    EXPECT_EQ(got, block);
    ASSERT_EQ(midware_get_eth_port_stat(2, 0, got.data(), got.size()), MIDWARE_OK);
    EXPECT_EQ(got, std::vector<uint8_t>(MIDWARE_ETH_PORT_STAT_SIZE, 0));
    EXPECT_EQ(midware_get_eth_port_stat(2, 0, got.data(), 100), MIDWARE_ERR_INVALID);
}

TEST(MidwareSchema, LayoutRulesCatchFaultyTables)
{
    constexpr MidwareColumn overlapEnd[] = {{0, 4, 1}, {1, 8, 4}};
    constexpr MidwareColumn unordered[] = {{2, 4, 1}, {1, 5, 1}};
    constexpr MidwareColumn inHead[] = {{0, 2, 1}};
    // Columns are in order, begin at or after the head and end within the row: column 1 at offset
    // 8, 4 wide, ends exactly at 12. With a row size of 11 the same columns are refused.
    EXPECT_TRUE(midwareSchemaValid({1, "ok", 12, 4, 0x1, 2, overlapEnd}));
    EXPECT_FALSE(midwareSchemaValid({1, "past the row", 11, 4, 0x1, 2, overlapEnd}));
    EXPECT_FALSE(midwareSchemaValid({1, "unordered", 12, 4, 0x2, 2, unordered}));
    EXPECT_FALSE(midwareSchemaValid({1, "in the head", 12, 4, 0x1, 2, inHead}));
    EXPECT_FALSE(midwareSchemaValid({1, "key bit without column", 12, 4, 0x4, 2, overlapEnd}));
    EXPECT_FALSE(midwareSchemaValid({1, "no key, many rows", 12, 4, 0, 2, overlapEnd}));
    const MidwareTableSchema* port = midwareSchemaFind(MIDWARE_TABLE_UNI_PORT);
    ASSERT_NE(port, nullptr);
    // Bit 29 of the port layout is the u16 at 38 written by the masked update test.
    const MidwareColumn* limit = midwareSchemaColumn(*port, 29);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->offset, 38);
    EXPECT_EQ(limit->width, 2);
    // Bit 1 has no column in the port layout.
    EXPECT_EQ(midwareSchemaColumn(*port, 1), nullptr);
    EXPECT_EQ(midwareSchemaFind(150), nullptr);
}

TEST(MidwareSchema, EveryTableIdHasOneLayoutAcrossTheLayoutFiles)
{
    std::span<const MidwareTableSchema> all = midwareSchemas();
    // The combined set is exactly the three layout sets put together.
    EXPECT_EQ(all.size(), midwareSchemasBase().size() + midwareSchemasDev().size() + midwareSchemasNet().size());
    EXPECT_TRUE(midwareSchemaSetValid(all));
    for (const MidwareTableSchema& s : all) {
        // Find must return this very element, so a table id listed twice across the sets fails
        // here for one of its copies.
        EXPECT_EQ(midwareSchemaFind(s.tableId), &s) << s.name;
    }
}

}  // namespace
