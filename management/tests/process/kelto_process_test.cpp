/*
 * Drives a running kelto server through the Kelto fixture. call sends a request id with its
 * payload and returns the reply bytes, and send delivers a request without waiting for an answer.
 * The output file gathers what the server prints and keeps growing across calls within a test.
 * Admin calls put rows or injected faults into the store before the request meant to see them, and
 * the admin journal shows what the server saved. The tests cover fixed replies, printed port
 * errors, ids that get no answer, a second server on a taken endpoint, and a restart over a store
 * made read-only.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "management/tests/process/kelto_process_fixture.h"
#include "platform/midware/midware.h"
#include "platform/midware/midwareadmin.h"
#include "platform/midware/midwaredb.h"
#include "platform/midware/midwareschema.h"
#include "platform/mipc/mipc.h"
#include "platform/mipc/mipcclient.h"
#include "testing/spawned_process.h"
#include "testing/wait_bounds.h"

namespace {

using keltotest::Kelto;
using keltotest::reply;
using keltotest::word;
using keltotest::SILENCE_MS;

TEST_F(Kelto, FixedAnswerIdsGiveTheirExactReplyBytes)
{
    struct Case {
        int32_t id;
        std::vector<uint8_t> request;
        std::vector<uint8_t> expected;
    };
    // Of these cases only id 27 prints anything. With no row, its zero record still logs an exit
    // line with ret_code 0xffffffff, and that is the one line the output check after the loop
    // expects.
    const std::vector<Case> cases = {
        {22, {}, reply(8, {1, 0, 0, 0})},
        // With no optical diagnosis row: result 0 and a zero record.
        {27, {}, reply(16, {})},
        {29, {}, reply(8, {0, 0, 0, 0, 2, 0, 0, 0})},
        {39, word(1), reply(260, {0, 0, 0, 0, 1})},
        {39, word(3), reply(260, {0, 0, 0, 0, 0})},
        {40, word(4), reply(260, {0, 0, 0, 0, 1})},
        {40, word(2), reply(260, {0, 0, 0, 0, 1})},
        {45, word(1), reply(8, {0, 0, 0, 0, 1, 0, 0, 0})},
        {45, word(3), reply(8, {0, 0, 0, 0, 3, 0, 0, 0})},
        {45, word(4), reply(8, {0, 0, 0, 0, 0, 0, 0, 0})},
        {55, {2}, reply(16, {0, 0, 0, 0, 0, 0, 1, 0, 2, 3, 4, 5, 6, 7})},
        {55, {3}, reply(16, {0, 0, 0, 0, 0, 0, 1, 0, 0x01, 0x0f, 0x19, 0x12, 0x06, 0x17})},
        {56, word(9), reply(116, {})},
        {57, word(9), reply(112, {})},
        {58, word(9), reply(88, {})},
        {59, word(9), reply(192, {})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call(c.id, c.request), c.expected) << "id " << c.id;
    }
    EXPECT_EQ(zntest::readWholeFile(output),
              "Exit kelto_api_get_optical_transceiver_diagnosis(), ret_code[0xffffffff]\r\n");
}

TEST_F(Kelto, PortErrorsAndTheFirstPortsMacArePrintedBeforeTheReply)
{
    EXPECT_EQ(call(39, word(5)), reply(260, {}));
    EXPECT_EQ(zntest::readWholeFile(output), "port_id error!\n");
    // Port 1 also prints its MAC in decimal, so 0x01,0x0f,0x19,0x12,0x06,0x17 becomes
    // 1,15,25,18,6,23. The same bytes for port 3 in the first test print nothing.
    EXPECT_EQ(call(55, {1}), reply(16, {0, 0, 0, 0, 0, 0, 1, 0, 0x01, 0x0f, 0x19, 0x12, 0x06, 0x17}));
    EXPECT_EQ(zntest::readWholeFile(output), "port_id error!\nmac:,1,15,25,18,6,23\n");
    EXPECT_EQ(call(45, word(0)), reply(8, {}));
    EXPECT_EQ(call(55, {5}), reply(16, {}));
    EXPECT_EQ(zntest::readWholeFile(output), "port_id error!\nmac:,1,15,25,18,6,23\nport_id error!\nport_id error!\n");
}

TEST_F(Kelto, UnknownUnservedAndOneWayIdsGetNoReplyAndTheNextRequestIsAnswered)
{
    // None of these five ids gets a reply, and 89 is among them as a one-way request. So the first
    // message to arrive must be the answer to 22.
    for (int32_t id : {90, 1000, -1, INT32_MIN, 89}) {
        send(id, word(1));
    }
    send(22, {});
    std::vector<uint8_t> answer(MIPC_MAX_PAYLOAD);
    int32_t id = -1;
    uint32_t len = 0;
    ASSERT_EQ(mipc_client_wait(&client, &id, answer.data(), MIPC_MAX_PAYLOAD, &len, zntest::kAnswerMs), 0);
    EXPECT_EQ(id, 22);
    EXPECT_EQ(len, 8u);
    // A second wait over SILENCE_MS must time out, which shows no late reply to any earlier id
    // follows.
    EXPECT_EQ(mipc_client_wait(&client, &id, answer.data(), MIPC_MAX_PAYLOAD, &len, SILENCE_MS), MIPC_CLIENT_TIMEOUT);
    EXPECT_EQ(zntest::readWholeFile(output), "");
}

TEST_F(Kelto, SaveRequestRecordsADatabaseSave)
{
    send(89, {});
    sync();
    std::vector<MidwareJournalEntry> saves;
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::save, &saves), MIDWARE_OK);
    EXPECT_EQ(saves.size(), 1u);
}

TEST_F(Kelto, ForcedHandlerFailurePrintsTheExitLine)
{
    // The injected -17005 appears in the exit line as its 32-bit two's complement, 0xffffbd93, and
    // no save reaches the journal.
    ASSERT_EQ(midwareAdminInject(MIDWARE_INJECT_NO_TABLE, -17005), MIDWARE_OK);
    send(89, {});
    sync();
    EXPECT_EQ(zntest::readWholeFile(output), "Exit kelto_api_set_db_save_flag(), ret_code[0xffffbd93]\r\n");
    std::vector<MidwareJournalEntry> saves;
    ASSERT_EQ(midwareAdminJournal(MidwareJournal::save, &saves), MIDWARE_OK);
    EXPECT_TRUE(saves.empty());
}

TEST_F(Kelto, SecondServerOnTheSameEndpointEndsWithMinusOne)
{
    zntest::SpawnedProcess second;
    std::string secondOutput = scratch.file("second.out");
    ASSERT_TRUE(second.start({KELTO_PROGRAM}, environment(), secondOutput));
    int status = second.wait();
    ASSERT_TRUE(WIFEXITED(status));
    // An exit of -1 reads back as 255, since WEXITSTATUS keeps only the low 8 bits.
    EXPECT_EQ(WEXITSTATUS(status), 255);
    // Said, not silent: the endpoint and why it cannot be had.
    const std::string said = zntest::readWholeFile(secondOutput);
    // rfind at position 0 is a prefix test; the text after the opening parenthesis is left
    // unchecked.
    EXPECT_EQ(said.rfind("kelto: unable to initialize mipc: endpoint \"kelto\" is held by another process (", 0), 0u)
        << said;
    sync();
}

// A unit whose state folder went read-only: kelto, started again there,
// says once why it cannot write its tables and answers what they hold.
// Modes do not stop root, so as root it runs as nobody, who owns the folder.
TEST_F(Kelto, AStoreItCannotWriteIsSaidOnceAndStillRead)
{
    constexpr uid_t NOBODY = 65534;
    const std::string setpriv = "/usr/bin/setpriv";
    const bool root = geteuid() == 0;
    if (root && access(setpriv.c_str(), X_OK) != 0) {
        GTEST_SKIP() << setpriv << " (util-linux) is missing";
    }
    // Port 1's PHY administration set to 2, then kelto killed.
    std::vector<uint8_t> port(midwareSchemaFind(MIDWARE_TABLE_UNI_PORT)->rowSize, 0);
    port[4] = 1;
    ASSERT_EQ(midwareAdminPutRow(MidwareView::running, MIDWARE_TABLE_UNI_PORT, port.data(),
                                 static_cast<uint32_t>(port.size())),
              MIDWARE_OK);
    midwareDbClose();
    EXPECT_EQ(call(9, {1, 0, 0, 0, 2, 0, 0, 0}), reply(4, {}));
    EXPECT_EQ(call(2, word(1)), reply(8, {0, 0, 0, 0, 2}));
    mipc_client_close(&client);
    kelto.stop();

    // The store and any -wal or -shm file beside it become read-only, and are owned by nobody when
    // running as root. Files that do not exist are skipped.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string file = midwareDbPath() + suffix;
        if (access(file.c_str(), F_OK) == 0) {
            ASSERT_TRUE(!root || chown(file.c_str(), NOBODY, NOBODY) == 0) << file;
            ASSERT_EQ(chmod(file.c_str(), 0400), 0) << file;
        }
    }
    // Mode 0500 lets the owner enter and list the state folder but create nothing in it.
    ASSERT_TRUE(!root || chown(state.c_str(), NOBODY, NOBODY) == 0);
    ASSERT_EQ(chmod(state.c_str(), 0500), 0);
    // A fresh runtime folder is made with mode 0700 and owned by the user kelto will run as. The
    // start test shows that a runtime folder others can enter makes kelto fail.
    runtime = scratch.file("run-again");
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_TRUE(!root || chown(runtime.c_str(), NOBODY, NOBODY) == 0);
    ASSERT_EQ(chmod(scratch.path().c_str(), 0711), 0);
    setenv("MIPC_RUNTIME_DIR", runtime.c_str(), 1);
    std::vector<std::string> argv = {KELTO_PROGRAM};
    // As root the command is setpriv with the nobody ids and no extra groups, then whatever
    // emulator() returns, then the program.
    if (root) {
        const std::string id = std::to_string(NOBODY);
        argv = zntest::SpawnedProcess::emulator(KELTO_PROGRAM);
        argv.insert(argv.begin(), {setpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups"});
        argv.push_back(KELTO_PROGRAM);
    }
    const std::string said = scratch.file("kelto-again.out");
    ASSERT_TRUE(kelto.start(argv, environment(), said));
    ASSERT_TRUE(zntest::waitFor([&] { return mipc_client_open(&client, "kelto") == 0; }));

    EXPECT_EQ(call(2, word(1)), reply(8, {0, 0, 0, 0, 2}));
    // Only the refusal of the write is checked, not the refusal's bytes. The read after it shows
    // the value is still 2.
    std::vector<uint8_t> refused = call(9, {1, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_NE(refused, reply(4, {})) << "a write to a store that cannot be written";
    EXPECT_EQ(call(2, word(1)), reply(8, {0, 0, 0, 0, 2}));
    chmod(state.c_str(), 0700);

    // Only lines naming the store's path count. Exactly one must appear over the start and all
    // three requests, and it must carry the EACCES text.
    std::istringstream lines(zntest::readWholeFile(said));
    std::vector<std::string> reports;
    for (std::string line; std::getline(lines, line);) {
        if (line.find(midwareDbPath()) != std::string::npos) {
            reports.push_back(line);
        }
    }
    ASSERT_EQ(reports.size(), 1u) << zntest::readWholeFile(said);
    EXPECT_NE(reports[0].find(std::strerror(EACCES)), std::string::npos) << reports[0];
}

}  // namespace
