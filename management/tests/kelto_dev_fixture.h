/*
 * Gives each test its own state folder for the table store, plus small builders for raw rows. A
 * test builds a zero row at the table schema's size, places little-endian words or unterminated
 * text at byte offsets, and writes it to the running view. It then reads the row back by its keys
 * or lists the whole table. SetUp must run before any store call, because it points
 * PLATFORM_STATE_DIR at the scratch folder.
 */
#ifndef ZN_MANAGEMENT_TESTS_KELTO_DEV_FIXTURE_H
#define ZN_MANAGEMENT_TESTS_KELTO_DEV_FIXTURE_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/midware/midware.h"
#include "platform/midware/midwareadmin.h"
#include "platform/midware/midwareschema.h"
#include "platform/trace/systrace.h"
#include "testing/spawned_process.h"

// Handlers against the real table store in a private state folder.
class KeltoDevStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        // Overwrite is 1, so a folder left by an earlier test or by the shell is replaced.
        setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
        // Closing the store here and again in TearDown keeps a store handle opened under another
        // test's folder out of this one.
        midwareDbClose();
    }
    void TearDown() override { midwareDbClose(); }

    // A zero row of the table with the bytes given at their offsets.
    static std::vector<uint8_t> row(int32_t table,
                                    std::initializer_list<std::pair<size_t, std::vector<uint8_t>>> at = {})
    {
        const MidwareTableSchema* schema = midwareSchemaFind(table);
        EXPECT_NE(schema, nullptr) << table;
        std::vector<uint8_t> bytes(schema != nullptr ? schema->rowSize : 0, 0);
        for (const auto& [offset, value] : at) {
            // Each offset plus its byte count must fit in the schema's rowSize. For example, {4,
            // le32(2)} sets bytes 4 to 7 to 02 00 00 00 and leaves every other byte zero.
            std::memcpy(bytes.data() + offset, value.data(), value.size());
        }
        return bytes;
    }

    static void put(int32_t table, const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(midwareAdminPutRow(MidwareView::running, table, bytes.data(), static_cast<uint32_t>(bytes.size())),
                  MIDWARE_OK);
    }

    // The stored row with the keys of keyRow.
    static std::vector<uint8_t> stored(int32_t table, std::vector<uint8_t> keyRow)
    {
        // The all-ones mask is passed with keyRow, and the lookup fills keyRow in place. Because
        // keyRow is taken by value, the caller's key row is left as it was.
        EXPECT_EQ(midware_get_entry(table, 0xFFFFFFFF, keyRow.data(), static_cast<uint32_t>(keyRow.size())),
                  MIDWARE_OK);
        return keyRow;
    }

    static std::vector<std::string> rows(int32_t table)
    {
        std::vector<std::string> all;
        EXPECT_EQ(midwareAdminRows(MidwareView::running, table, &all), MIDWARE_OK);
        return all;
    }

    static std::string trace() { return zntest::readWholeFile(sysTracePath()); }

    static std::vector<uint8_t> le32(uint32_t v)
    {
        // Least significant byte first: 0x01020304 becomes {04, 03, 02, 01}.
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    }
    // Only the characters are copied and no terminating zero is added, so a shorter text leaves
    // the rest of its field as the row's zero bytes.
    static std::vector<uint8_t> text(const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t)); }

    zntest::ScratchDir scratch;
};

#endif
