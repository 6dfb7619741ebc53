/*
 * Runs the midware command-line tool, MIDWARE_TOOL, as a child process against the state folder
 * this test process also uses. The tests check its seed, dump, compare, journal and inject
 * commands, and a dump taken while a thread here keeps rewriting one row. tool passes the state
 * folder through PLATFORM_STATE_DIR and gathers each run's output in a file of its own. The tool
 * exits 0 on success, 1 when compare finds a difference, and 2 on input it refuses.
 */
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/common/pfhex.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareadmin.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/tests/process/midware_state_fixture.h"
#include "testing/spawned_process.h"

namespace {

class MidwareTool : public midwaretest::MidwareState {
protected:
    // Runs the tool; its exit status, and its output in *out.
    int tool(const std::vector<std::string>& args, std::string* out)
    {
        // The tool's path is argv[0], ahead of the test's arguments.
        std::vector<std::string> argv = {MIDWARE_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        zntest::SpawnedProcess p;
        // runs numbers the output files, so one run's output never mixes with an earlier one's.
        std::string file = scratch.file("tool." + std::to_string(++runs) + ".out");
        if (!p.start(argv, {{"PLATFORM_STATE_DIR", state}}, file)) {
            return -1;
        }
        int status = p.wait();
        *out = zntest::readWholeFile(file);
        // A tool that did not exit normally counts as -1, like one that could not start.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int runs = 0;
};

// Hex text of a 40-byte user-port row for the given port, every other byte set to fill.
std::string rowHex(uint8_t port, uint8_t fill)
{
    std::vector<uint8_t> row(40, fill);
    row[4] = port;
    return pfHexFormat(row.data(), row.size());
}

TEST_F(MidwareTool, SeedsDumpsAndComparesTheViews)
{
    std::string out;
    ASSERT_EQ(tool({"seed", "both", "3", rowHex(2, 0x11)}, &out), 0) << out;
    ASSERT_EQ(tool({"seed", "running", "3", rowHex(1, 0x22)}, &out), 0) << out;
    EXPECT_EQ(tool({"dump", "running", "3"}, &out), 0);
    // Rows come out in port order, 01 before 02, though port 2 was seeded first.
    EXPECT_EQ(out, "running 3 01 " + rowHex(1, 0x22) + "\nrunning 3 02 " + rowHex(2, 0x11) + "\n");
    EXPECT_EQ(tool({"compare"}, &out), 1);
    // Port 1 was seeded into the running view only, so compare exits 1.
    EXPECT_EQ(out, "only running 3 01\n");

    std::vector<uint8_t> row(40, 0x33);
    row[4] = 2;
    // A stored-only change to bit 2 of port 2 makes the two views of that row differ.
    ASSERT_EQ(midware_update_entry_to_db(MIDWARE_TABLE_UNI_PORT, 1u << 2, row.data(), 40), MIDWARE_OK);
    EXPECT_EQ(tool({"compare", "3"}, &out), 1);
    EXPECT_NE(out.find("differs 3 02 running"), std::string::npos) << out;

    // A row of the wrong size, a table without a layout and a table id that is not a number each
    // exit 2.
    EXPECT_EQ(tool({"seed", "running", "3", "0102"}, &out), 2) << "a row of the wrong size";
    EXPECT_EQ(tool({"seed", "running", "151", rowHex(1, 0)}, &out), 2) << "a table without layout";
    EXPECT_EQ(tool({"dump", "running", "zz"}, &out), 2);
}

TEST_F(MidwareTool, ShowsJournalsAndArmsTheFailureHook)
{
    std::string out;
    ASSERT_EQ(midware_notify_cwmp(110), 0);
    EXPECT_EQ(tool({"journal", "notify"}, &out), 0);
    EXPECT_EQ(out.substr(0, 6), "1 110 ");
    ASSERT_EQ(tool({"inject", "3", "-17"}, &out), 0);
    std::vector<uint8_t> row(40, 0);
    EXPECT_EQ(midware_get_entry(MIDWARE_TABLE_UNI_PORT, 0, row.data(), 40), -17);
    // The injected -17 answered one read only.
    EXPECT_EQ(midware_get_entry(MIDWARE_TABLE_UNI_PORT, 0, row.data(), 40), MIDWARE_ERR_NO_ENTRY);
}

TEST_F(MidwareTool, AnotherProcessReadsWholeRowsWhileThisOneWrites)
{
    std::vector<uint8_t> a(40, 0xAA);
    std::vector<uint8_t> b(40, 0xBB);
    a[4] = b[4] = 2;
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, a.data(), 40), MIDWARE_OK);
    std::atomic<bool> done = false;
    std::atomic<int> writes = 0;
    std::thread writer([&] {
        while (!done) {
            // Alternates whole-row writes of b and a, starting with b.
            std::vector<uint8_t>& row = writes % 2 == 0 ? b : a;
            EXPECT_EQ(midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0xFFFFFFFF, row.data(), 40), MIDWARE_OK);
            ++writes;
        }
    });
    std::string rowA = "running 3 02 " + pfHexFormat(a.data(), 40) + "\n";
    std::string rowB = "running 3 02 " + pfHexFormat(b.data(), 40) + "\n";
    for (int i = 0; i < 10; ++i) {
        std::string out;
        EXPECT_EQ(tool({"dump", "running", "3"}, &out), 0);
        // Each dump must show one whole row, a or b, never bytes from both.
        EXPECT_TRUE(out == rowA || out == rowB) << out;
    }
    done = true;
    writer.join();
    EXPECT_GT(writes.load(), 0);
}

}  // namespace
