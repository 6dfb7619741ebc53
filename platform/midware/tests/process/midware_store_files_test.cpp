// The store's files as a unit with little flash sees them: how big they grow,
// what a writer killed mid-stream leaves, and a store the process may only
// read. Writers and readers run in child processes of their own.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/midware/midware.h"
#include "platform/midware/midwaredb.h"
#include "platform/midware/midwareschema.h"
#include "platform/midware/tests/process/midware_state_fixture.h"
#include "platform/pfbytes.h"
#include "testing/spawned_process.h"

namespace {

constexpr uint32_t PORT_ROW = 40;
constexpr uid_t NOBODY = 65534;

class MidwareStoreFiles : public midwaretest::MidwareState {
protected:
    // Takes away the right to write the state folder and its files from
    // readers run by readOnly: the folder's modes for a user, its owner for
    // root (whom modes do not stop; the reader then runs as nobody).
    void makeReadOnly()
    {
        std::vector<std::string> paths = {state};
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (access((midwareDbPath() + suffix).c_str(), F_OK) == 0) {
                paths.push_back(midwareDbPath() + suffix);
            }
        }
        for (const std::string& path : paths) {
            if (geteuid() == 0) {
                ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0) << path;
            }
            ASSERT_EQ(chmod(path.c_str(), path == state ? 0500 : 0400), 0) << path;
        }
        ASSERT_EQ(chmod(scratch.path().c_str(), 0711), 0);
    }

    // Runs reader in a child process as makeReadOnly meant; what it returns,
    // and its standard error in *errors. The folder is writable again after.
    template <typename Reader>
    std::string readOnly(Reader reader, std::string* errors)
    {
        const std::string errorFile = scratch.file("reader.err");
        int fd = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int answer[2];
        if (fd < 0 || pipe2(answer, O_CLOEXEC) != 0) {
            return "no child";
        }
        const pid_t child = fork();
        if (child < 0) {
            return "no child";
        }
        if (child == 0) {
            close(answer[0]);
            if (dup2(fd, 2) < 0 ||
                (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0))) {
                _exit(1);
            }
            const std::string text = reader();
            _exit(write(answer[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
        }
        close(fd);
        close(answer[1]);
        const std::string text = zntest::readToEnd(answer[0]);
        close(answer[0]);
        int status = -1;
        waitpid(child, &status, 0);
        // Writable again, so that the scratch folder can be removed.
        chmod(state.c_str(), 0700);
        *errors = zntest::readWholeFile(errorFile);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the reader failed";
    }
};

// Port 1's row carrying value in its bytes 8 to 11.
std::vector<uint8_t> valueRow(uint32_t value)
{
    std::vector<uint8_t> row(PORT_ROW, 0);
    row[4] = 1;
    pfStoreU32(row.data() + 8, value);
    return row;
}

// The value port 1's row holds, or -1 when it cannot be read.
int64_t storedValue()
{
    std::vector<uint8_t> row = valueRow(0);
    if (midware_get_entry(MIDWARE_TABLE_UNI_PORT, 0, row.data(), PORT_ROW) != MIDWARE_OK) {
        return -1;
    }
    return pfLoadU32(row.data() + 8);
}

// The database and its WAL and shared-memory files, all told.
off_t storeBytes()
{
    off_t total = 0;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st;
        if (stat((midwareDbPath() + suffix).c_str(), &st) == 0) {
            total += st.st_size;
        }
    }
    return total;
}

// Writes port 1's row with a rising value, each one the store acknowledged
// told through acks, until killed.
[[noreturn]] void writeUntilKilled(int acks)
{
    for (uint32_t value = 1;; ++value) {
        std::vector<uint8_t> row = valueRow(value);
        if (midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0xFFFFFFFF, row.data(), PORT_ROW) != MIDWARE_OK ||
            write(acks, &value, sizeof value) != sizeof value) {
            _exit(1);
        }
    }
}

TEST_F(MidwareStoreFiles, ManyWritesOfOneRowKeepTheFilesSmallAndAKillLosesNoAcknowledgedValue)
{
    ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, valueRow(0).data(), PORT_ROW), MIDWARE_OK);
    midwareDbClose();
    int acks[2];
    ASSERT_EQ(pipe2(acks, O_CLOEXEC), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(acks[0]);
        writeUntilKilled(acks[1]);
    }
    close(acks[1]);

    // A writer that never closes its connection, as kelto.
    constexpr uint32_t WRITES = 300;
    uint32_t acknowledged = 0;
    while (acknowledged < WRITES && read(acks[0], &acknowledged, sizeof acknowledged) == sizeof acknowledged) {
    }
    ASSERT_GE(acknowledged, WRITES) << "the writer stopped";
    const off_t bytes = storeBytes();
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer stopped by itself: " << status;
    for (uint32_t value; read(acks[0], &value, sizeof value) == sizeof value;) {
        acknowledged = value;
    }
    close(acks[0]);

    EXPECT_LT(bytes, 128 * 1024) << "after " << WRITES << " or more writes of one row";
    // The write under way when the kill came may have been kept or not.
    const int64_t kept = storedValue();
    EXPECT_TRUE(kept == acknowledged || kept == acknowledged + 1)
        << "kept " << kept << ", last acknowledged " << acknowledged;
}

// Reads port 1's value, tries to write it, reads it again, and reads port 1's
// counters.
std::string readWriteRead()
{
    const int64_t before = storedValue();
    std::vector<uint8_t> row = valueRow(99);
    const int written = midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0xFFFFFFFF, row.data(), PORT_ROW);
    const int64_t after = storedValue();
    std::vector<uint8_t> counters(MIDWARE_ETH_PORT_STAT_SIZE);
    const int counted = midware_get_eth_port_stat(1, 0, counters.data(), MIDWARE_ETH_PORT_STAT_SIZE);
    return "read " + std::to_string(before) + ", write " + std::to_string(written) + ", read " +
           std::to_string(after) + ", counters " + std::to_string(counted);
}

TEST_F(MidwareStoreFiles, AStoreThatCannotBeWrittenIsReportedOnceAndStillRead)
{
    // What the last writer left beside the database file.
    enum class Left { nothing, walAndIndex, walAlone };
    struct Case {
        const char* what;
        Left left;
        const char* expected;
    };
    const Case cases[] = {
        {"a store closed", Left::nothing, "read 7, write -6, read 7, counters 0"},
        {"a store whose writer was killed", Left::walAndIndex, "read 8, write -6, read 8, counters 0"},
        // Without its index the WAL cannot be read, and the database file
        // alone holds an older value than the one acknowledged.
        {"a store whose WAL lost its index", Left::walAlone, "read -1, write -6, read -1, counters -6"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = scratch.file("state" + std::to_string(++n));
        const bool writerKilled = c.left != Left::nothing;
        setenv("PLATFORM_STATE_DIR", state.c_str(), 1);
        ASSERT_EQ(midware_insert_entry(MIDWARE_TABLE_UNI_PORT, valueRow(7).data(), PORT_ROW), MIDWARE_OK);
        midwareDbClose();
        if (writerKilled) {
            const pid_t writer = fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                std::vector<uint8_t> row = valueRow(8);
                if (midware_update_entry(MIDWARE_TABLE_UNI_PORT, 0xFFFFFFFF, row.data(), PORT_ROW) == MIDWARE_OK) {
                    kill(getpid(), SIGKILL);
                }
                _exit(1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed";
            ASSERT_EQ(access((midwareDbPath() + "-wal").c_str(), F_OK), 0) << "the killed writer left its WAL";
        }
        if (c.left == Left::walAlone) {
            ASSERT_EQ(unlink((midwareDbPath() + "-shm").c_str()), 0);
        }
        makeReadOnly();

        std::string errors;
        EXPECT_EQ(readOnly(readWriteRead, &errors), c.expected);
        // Said once, naming the file and why.
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find(midwareDbPath()), std::string::npos) << errors;
        EXPECT_NE(errors.find(std::strerror(EACCES)), std::string::npos) << errors;
    }
}

}  // namespace
