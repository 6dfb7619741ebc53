/*
 * Tests the WAN event recorder. VOIP_setWanConnParam_F and CWMP_setWanConnParam_F each append an
 * event as a fixed-size record to its service's own file in the state folder and answer a
 * configured result, and pfWanNotifyEvents splits that file back into records. Each test gets its
 * own state folder. TearDown forces both results back to 0, because pfWanNotifySetResult sets
 * process-wide state that would otherwise carry into later tests. The failure cases spoil the
 * folder or the file in turn and expect a nonzero answer plus a message on standard error that
 * names the file's path.
 */
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/wannotify/wannotify.h"
#include "testing/spawned_process.h"

namespace {

class WanNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        setenv("PLATFORM_STATE_DIR", scratch.file("state").c_str(), 1);
    }
    void TearDown() override
    {
        // Once a result is forced, the PLATFORM_VOIP_RESULT and PLATFORM_CWMP_RESULT settings are
        // no longer consulted, so 0 here shields later tests from both.
        pfWanNotifySetResult(PfWanService::Voip, 0);
        pfWanNotifySetResult(PfWanService::Cwmp, 0);
        unsetenv("PLATFORM_STATE_DIR");
    }
    zntest::ScratchDir scratch;
};

TEST_F(WanNotify, RecordsEachEventForItsOwnService)
{
    // The bytes not listed are zero, and records are compared whole, all WAN_NOTIFY_EVENT_SIZE
    // bytes of them.
    unsigned char a[WAN_NOTIFY_EVENT_SIZE] = {1, 2, 3};
    unsigned char b[WAN_NOTIFY_EVENT_SIZE] = {9};
    EXPECT_EQ(VOIP_setWanConnParam_F(a), 0);
    EXPECT_EQ(CWMP_setWanConnParam_F(b), 0);
    EXPECT_EQ(VOIP_setWanConnParam_F(b), 0);

    auto voip = pfWanNotifyEvents(PfWanService::Voip);
    ASSERT_EQ(voip.size(), 2u);
    EXPECT_EQ(voip[0], std::vector<unsigned char>(a, a + WAN_NOTIFY_EVENT_SIZE));
    EXPECT_EQ(voip[1], std::vector<unsigned char>(b, b + WAN_NOTIFY_EVENT_SIZE));
    auto cwmp = pfWanNotifyEvents(PfWanService::Cwmp);
    ASSERT_EQ(cwmp.size(), 1u);
    EXPECT_EQ(cwmp[0][0], 9);
}

TEST_F(WanNotify, AnswersTheResultItWasSetTo)
{
    unsigned char event[WAN_NOTIFY_EVENT_SIZE] = {};
    pfWanNotifySetResult(PfWanService::Cwmp, 5);
    EXPECT_EQ(CWMP_setWanConnParam_F(event), 5);
    EXPECT_EQ(VOIP_setWanConnParam_F(event), 0);
    // The result is answered only after the append has succeeded, so even a nonzero answer leaves
    // the event on file.
    EXPECT_EQ(pfWanNotifyEvents(PfWanService::Cwmp).size(), 1u);  // a refused call is recorded too
    // A null event returns -1 before any folder or file is touched.
    EXPECT_EQ(VOIP_setWanConnParam_F(nullptr), -1);
}

std::vector<unsigned char> filled(unsigned char byte)
{
    return std::vector<unsigned char>(WAN_NOTIFY_EVENT_SIZE, byte);
}

TEST_F(WanNotify, AnEventThatCannotBeRecordedIsAnsweredNonZeroAndSaidWhere)
{
    struct Case {
        const char* what;
        void (*spoil)(const std::string& state, const std::string& events);
    };
    const Case cases[] = {
        {"a state folder others may enter", [](const std::string& state, const std::string&) {
             // mkdir's mode is narrowed by the umask, so chmod sets 0755 exactly, and the folder
             // then fails the private-folder check.
             ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
             ASSERT_EQ(chmod(state.c_str(), 0755), 0);
         }},
        {"an event file that is a folder", [](const std::string& state, const std::string& events) {
             // Opening a folder for writing fails, so the error comes from open rather than from
             // append.
             ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
             ASSERT_EQ(mkdir(events.c_str(), 0700), 0);
         }},
        {"an event file that is a link", [](const std::string& state, const std::string& events) {
             // O_NOFOLLOW makes the open fail on the link instead of creating the file it points
             // to.
             ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
             ASSERT_EQ(symlink((state + "/elsewhere").c_str(), events.c_str()), 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder, so one case's damage cannot decide the next case's
        // outcome.
        const std::string state = scratch.file("state" + std::to_string(++n));
        setenv("PLATFORM_STATE_DIR", state.c_str(), 1);
        c.spoil(state, pfWanNotifyPath(PfWanService::Voip));
        testing::internal::CaptureStderr();
        EXPECT_NE(VOIP_setWanConnParam_F(filled(1).data()), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(pfWanNotifyPath(PfWanService::Voip)), std::string::npos) << said;
    }
}

// Waiting for a reader would hold the caller, and lintaro's scan with it,
// for as long as none comes.
TEST_F(WanNotify, AnEventFileThatIsAPipeIsRefusedWithoutWaitingForAReader)
{
    const std::string state = scratch.file("state");
    const std::string events = pfWanNotifyPath(PfWanService::Voip);
    ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
    // A FIFO opened for writing with O_NONBLOCK and no reader fails at once with ENXIO; without
    // O_NONBLOCK the open would block.
    ASSERT_EQ(mkfifo(events.c_str(), 0600), 0);
    // The call runs on another thread, so a blocking open shows up as a timeout instead of hanging
    // the whole test.
    auto answer = std::async(std::launch::async, [] { return VOIP_setWanConnParam_F(filled(1).data()); });
    const bool prompt = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!prompt) {
        // A reader lets the waiting call go on, so the test can end.
        int reader = open(events.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        answer.wait();
        close(reader);
    }
    EXPECT_TRUE(prompt) << "the call waited for a reader of the pipe";
    EXPECT_NE(answer.get(), 0);
}

// A file-size limit stands in for a full disk: the second event finds room
// for 16 of its 60 bytes. What the child says comes through a pipe, which
// the limit does not cut.
TEST_F(WanNotify, AShortWriteIsAnsweredNonZeroAndLeavesLaterEventsInTheirPlaces)
{
    ASSERT_EQ(VOIP_setWanConnParam_F(filled(1).data()), 0);
    int said[2];
    ASSERT_EQ(pipe2(said, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit = {WAN_NOTIFY_EVENT_SIZE + 16, RLIM_INFINITY};
        // SIGXFSZ is ignored so that a write past the limit returns EFBIG instead of killing the
        // child, and append then cuts back to the record boundary.
        if (dup2(said[1], 2) < 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(2);
        }
        // The exit code carries the verdict: 0 means the short write was reported as a failure, 1
        // means it was answered as recorded, and 2 means the setup failed.
        _exit(VOIP_setWanConnParam_F(filled(2).data()) != 0 ? 0 : 1);
    }
    close(said[1]);
    const std::string text = zntest::readToEnd(said[0]);
    close(said[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the event cut short was answered as recorded";
    EXPECT_NE(text.find(pfWanNotifyPath(PfWanService::Voip)), std::string::npos) << text;

    // The cut-back left the file at one record, so this event lands at offset 60 and reads back
    // second.
    ASSERT_EQ(VOIP_setWanConnParam_F(filled(3).data()), 0);
    std::vector<std::vector<unsigned char>> expected = {filled(1), filled(3)};
    EXPECT_EQ(pfWanNotifyEvents(PfWanService::Voip), expected);
    struct stat st;
    ASSERT_EQ(stat(pfWanNotifyPath(PfWanService::Voip).c_str(), &st), 0);
    // A size of exactly two records shows that none of the 16 partial bytes remained.
    EXPECT_EQ(st.st_size, static_cast<off_t>(2 * WAN_NOTIFY_EVENT_SIZE));
}

TEST_F(WanNotify, ATailShorterThanARecordIsCutBeforeTheNextOne)
{
    ASSERT_EQ(VOIP_setWanConnParam_F(filled(1).data()), 0);
    // Seven stray bytes are appended outside the recorder, as a write cut off by a power loss
    // would leave them.
    std::vector<unsigned char> tail(7, 9);
    int fd = open(pfWanNotifyPath(PfWanService::Voip).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    close(fd);
    // append rounds the 67-byte size down to 60 and truncates there before writing, so the new
    // record starts on its boundary.
    ASSERT_EQ(VOIP_setWanConnParam_F(filled(3).data()), 0);
    std::vector<std::vector<unsigned char>> expected = {filled(1), filled(3)};
    EXPECT_EQ(pfWanNotifyEvents(PfWanService::Voip), expected);
}

}  // namespace
