/*
 * Tests the line event message queue from the client side: its key, its owner-only permissions,
 * the layout and ordering of messages, filtering by message type, cutting oversized messages,
 * reopening after removal, and the report when another user's queue cannot be opened. The senders
 * and the receiver run in the same process, so every message carries this process's pid as its
 * type. The fixture opens the queue and drains it before and after each test, so each test starts
 * with nothing of this pid waiting. Some tests call msgsnd, msgrcv or msgctl directly on the same
 * id to set up states the client calls do not produce.
 */
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gateway/endpoint/queue/znmmpclientqueue.h"
#include "gateway/tests/endpoint/ipc_namespace.h"
#include "testing/spawned_process.h"

namespace {

class LineQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(znMmpClientQueueOpen(), 0);
        // Drains after opening so that messages left by an earlier test or run under this pid
        // cannot shift the order the tests expect.
        drain();
    }
    void TearDown() override { drain(); }

    static void drain()
    {
        ZnMmpClientMsg message{};
        // The loop stops at the first result other than OK, whether the queue is empty or the call
        // fails.
        while (znMmpClientQueueReceive(&message, 0) == ZN_MMP_CLIENT_RECV_OK) {
        }
    }
};

TEST_F(LineQueue, KeyFollowsTheFileOrTheFixedKey)
{
    key_t expected = ftok(ZN_MMP_CLIENT_KEY_PATH, ZN_MMP_CLIENT_KEY_PROJECT);
    // ftok returns -1 when the key path cannot be used; in that case the client must fall back to
    // the fixed key.
    EXPECT_EQ(znMmpClientQueueKey(), expected == -1 ? ZN_MMP_CLIENT_KEY_FALLBACK : expected);
}

TEST_F(LineQueue, QueueIsPrivateToItsUser)
{
    msqid_ds state{};
    ASSERT_EQ(msgctl(znMmpClientQueueGetId(), IPC_STAT, &state), 0);
    // Only the permission bits are compared; higher mode bits, such as the 01000 set in the next
    // test, are masked off.
    EXPECT_EQ(state.msg_perm.mode & 0777, 0600u);
    EXPECT_EQ(state.msg_perm.uid, geteuid());
    EXPECT_EQ(state.msg_perm.__key, znMmpClientQueueKey());

    // ipcs shows the same: one queue of that key with permissions 600.
    FILE* pipe = popen("ipcs -q 2>/dev/null", "r");
    // Without ipcs the msgctl checks above stand alone.
    if (pipe == nullptr) {
        return;
    }
    char keyText[32];
    // Formats the key the way ipcs prints it, with eight zero-padded hex digits; for example, key
    // 0x1234 becomes "0x00001234".
    snprintf(keyText, sizeof keyText, "0x%08x", static_cast<unsigned>(znMmpClientQueueKey()));
    char row[256];
    bool found = false;
    while (fgets(row, sizeof row, pipe) != nullptr) {
        char key[32], owner[64], perms[16];
        int id = 0;
        // Header and blank rows do not give four fields with a matching first column, so only the
        // queue's own row is checked.
        if (sscanf(row, "%31s %d %63s %15s", key, &id, owner, perms) == 4 && strcmp(key, keyText) == 0) {
            found = true;
            EXPECT_STREQ(perms, "600");
        }
    }
    pclose(pipe);
    EXPECT_TRUE(found) << "no queue " << keyText << " in ipcs";
}

TEST_F(LineQueue, WiderQueueOfOursIsNarrowed)
{
    msqid_ds state{};
    int id = znMmpClientQueueGetId();
    ASSERT_EQ(msgctl(id, IPC_STAT, &state), 0);
    // Widens the queue to read and write for everyone; opening again must narrow it back to 0600.
    state.msg_perm.mode = 01666;
    ASSERT_EQ(msgctl(id, IPC_SET, &state), 0);
    // Getting the same id shows that the existing queue is reused rather than replaced.
    ASSERT_EQ(znMmpClientQueueOpen(), id);
    ASSERT_EQ(msgctl(id, IPC_STAT, &state), 0);
    EXPECT_EQ(state.msg_perm.mode & 0777, 0600u);
}

TEST_F(LineQueue, MessageCarriesTypeLineCommandAndText)
{
    struct Case {
        int32_t line;
        int32_t command;
        const char* text;
        std::string expected;
    };
    // A null text arrives as empty, and the 40-character text arrives cut to its first 27
    // characters.
    const Case cases[] = {
        {0, ZN_MMP_CLIENT_CMD_EVENT, "of", "of"},
        {1, ZN_MMP_CLIENT_CMD_REGISTER, nullptr, ""},
        {-1, ZN_MMP_CLIENT_CMD_UNREGISTER, "", ""},
        {1, ZN_MMP_CLIENT_CMD_EVENT, "0123456789012345678901234567890123456789", "012345678901234567890123456"},
    };
    for (const Case& c : cases) {
        mgcMmpClientSendEvent(c.line, c.command, c.text);
    }
    // The messages come back in the order they were sent.
    for (const Case& c : cases) {
        ZnMmpClientMsg message{};
        ASSERT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_OK);
        EXPECT_EQ(message.mtype, static_cast<long>(getpid()));
        EXPECT_EQ(message.body.line, c.line);
        EXPECT_EQ(message.body.command, c.command);
        EXPECT_EQ(std::string(message.body.text), c.expected);
        EXPECT_EQ(message.body.hookNumber, 0u);
    }
    // A hook event carries the number of its change after the text.
    mgcMmpClientSendHookEvent(1, "on", 0x01020304);
    ZnMmpClientMsg message{};
    ASSERT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_OK);
    EXPECT_EQ(message.body.command, ZN_MMP_CLIENT_CMD_EVENT);
    EXPECT_STREQ(message.body.text, "on");
    EXPECT_EQ(message.body.hookNumber, 0x01020304u);
    // The queue is now empty for this pid, so a zero-wait receive reports NONE.
    EXPECT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_NONE);
}

TEST_F(LineQueue, BodyBytesAreTheFixedLayout)
{
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_EVENT, "ANSAM");
    struct {
        long mtype;
        unsigned char bytes[ZN_MMP_CLIENT_MSG_SIZE];
    } raw{};
    // The size returned shows that the sender writes exactly the fixed body size.
    ASSERT_EQ(msgrcv(znMmpClientQueueGetId(), &raw, sizeof raw.bytes, getpid(), IPC_NOWAIT),
              static_cast<ssize_t>(ZN_MMP_CLIENT_MSG_SIZE));
    // The line comes first as four bytes, low byte first, then the command in the same form, then
    // the NUL-terminated text.
    const unsigned char head[] = {1, 0, 0, 0, 1, 0, 0, 0, 'A', 'N', 'S', 'A', 'M', 0};
    EXPECT_EQ(memcmp(raw.bytes, head, sizeof head), 0);
}

TEST_F(LineQueue, MessageOfAnotherTypeIsNotDelivered)
{
    struct {
        long mtype;
        ZnMmpClientMsgBody body;
    } foreign{};
    // Stands for another process's message: its type is not this pid, so the client's receive must
    // skip it.
    foreign.mtype = static_cast<long>(getpid()) + 1;
    foreign.body.line = 0;
    foreign.body.command = ZN_MMP_CLIENT_CMD_EVENT;
    strcpy(foreign.body.text, "of");
    int id = znMmpClientQueueGetId();
    ASSERT_EQ(msgsnd(id, &foreign, ZN_MMP_CLIENT_MSG_SIZE, IPC_NOWAIT), 0);
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "on");

    ZnMmpClientMsg message{};
    ASSERT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_OK);
    EXPECT_STREQ(message.body.text, "on");
    EXPECT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_NONE);
    // Take the foreign one back out so the queue is left as found.
    EXPECT_EQ(msgrcv(id, &foreign, ZN_MMP_CLIENT_MSG_SIZE, foreign.mtype, IPC_NOWAIT),
              static_cast<ssize_t>(ZN_MMP_CLIENT_MSG_SIZE));
}

TEST_F(LineQueue, OversizedMessageIsCutAndDoesNotBlockTheNext)
{
    struct {
        long mtype;
        char bytes[200];
    } big{};
    big.mtype = static_cast<long>(getpid());
    memset(big.bytes, 'x', sizeof big.bytes);
    // The 200 bytes exceed the fixed body, and a plain msgrcv would refuse them and leave them at
    // the head. The receive must instead take the message, cut it to a terminated text, and let
    // "fl" through next.
    ASSERT_EQ(msgsnd(znMmpClientQueueGetId(), &big, sizeof big.bytes, IPC_NOWAIT), 0);
    mgcMmpClientSendEvent(1, ZN_MMP_CLIENT_CMD_EVENT, "fl");

    ZnMmpClientMsg message{};
    ASSERT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_OK);
    EXPECT_EQ(strlen(message.body.text), ZN_MMP_CLIENT_TEXT_SIZE - 1);
    ASSERT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_OK);
    EXPECT_EQ(message.body.line, 1);
    EXPECT_STREQ(message.body.text, "fl");
}

TEST_F(LineQueue, RemovedQueueIsOpenedAgain)
{
    // Removing the queue outside a private IPC namespace would take it from every other user of
    // the same key.
    if (!g_privateIpcNamespace) {
        GTEST_SKIP() << "needs an IPC namespace of its own (root) to remove the shared queue";
    }
    int old = znMmpClientQueueGetId();
    ASSERT_EQ(msgctl(old, IPC_RMID, nullptr), 0);
    ZnMmpClientMsg message{};
    // A receive on the removed id reports NONE and leaves the client with a usable id again.
    EXPECT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_NONE);
    EXPECT_GE(znMmpClientQueueGetId(), 0);

    ASSERT_EQ(msgctl(znMmpClientQueueGetId(), IPC_RMID, nullptr), 0);
    // A send after removal must also reopen the queue, or "5" would never arrive.
    mgcMmpClientSendEvent(0, ZN_MMP_CLIENT_CMD_EVENT, "5");
    ASSERT_EQ(znMmpClientQueueReceive(&message, 0), ZN_MMP_CLIENT_RECV_OK);
    EXPECT_STREQ(message.body.text, "5");
}

// A queue left by another user (a run as root) cannot be opened: the lines
// cannot register, and the error names the key on stderr, which a person
// sees whatever the log level.
TEST_F(LineQueue, QueueThatCannotBeOpenedIsReportedByItsKey)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to leave a queue another user cannot open";
    }
    zntest::ScratchDir scratch;
    const std::string errors = scratch.file("stderr.txt");
    // Opened here: the child's user cannot enter the scratch folder.
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Flushes stdio before fork so that buffered output is not written twice by both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The group is changed before the user, since setgid fails once root has been given up;
        // exit 3 means this setup failed, 1 that the queue opened, and 0 that it was refused.
        if (dup2(fd, 2) < 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        _exit(znMmpClientQueueOpen() < 0 ? 0 : 1);
    }
    // The parent's copy is closed; the child writes its stderr through its own duplicate.
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the queue was opened by another user";
    char key[16];
    snprintf(key, sizeof key, "0x%08x", static_cast<unsigned>(znMmpClientQueueKey()));
    const std::string text = zntest::readWholeFile(errors);
    // The message must name the key in the same zero-padded hex form that ipcs uses.
    EXPECT_NE(text.find(std::string("line event queue key ") + key + " cannot be used: msgget errno=13"),
              std::string::npos)
        << text;
}

} // namespace
