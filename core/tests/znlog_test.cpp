/*
 * Exercises the log: each listener registered on a ZnLog receives every printed record whose level
 * bit passes both the log's mask and its own, with time, thread name, level and text. The fixture
 * constructs a fresh log before each test and destructs it after. Stream listeners write records
 * as '|'-separated lines, file listeners rotate between two numbered files, and helpers build
 * name=value texts. Tests split written lines on '|' into time, thread, level and text fields to
 * check the format.
 */
#include "core/kernel/znlog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znthread.h"

namespace {

// Copies each record field while the callback runs, so the checks read owned strings; the record
// pointer is kept only to compare two listeners' deliveries for identity.
struct Captured {
    ZnTime time;
    std::string thread;
    uint32_t mask;
    std::string text;
    const ZnLogRecord* record;
};

// Listener callback whose data is the std::vector<Captured> given to znLogListenerConstruct; each
// delivered record appends one entry, so the vector's size counts the deliveries to that listener.
void capture(const ZnLogRecord* record, void* data)
{
    static_cast<std::vector<Captured>*>(data)->push_back(
        {record->time, record->threadName, record->mask, record->text, record});
}

class ZnLogTest : public ::testing::Test {
protected:
    ZnLog log{};
    void SetUp() override { znLogConstruct(&log); }
    void TearDown() override { znLogDestruct(&log); }
};

TEST_F(ZnLogTest, TwoListenersGetTheSameRecord)
{
    std::vector<Captured> first;
    std::vector<Captured> second;
    ZnLogListener a;
    ZnLogListener b;
    // Listener a accepts ERROR and INFO, b only ERROR; the DEBUG record matches neither and is
    // dropped, leaving 2 records for a and 1 for b.
    znLogListenerConstruct(&a, ZN_LOG_ERROR | ZN_LOG_INFO, capture, &first);
    znLogListenerConstruct(&b, ZN_LOG_ERROR, capture, &second);
    znLogAddListener(&log, &a);
    znLogAddListener(&log, &b);

    znLogPrint(&log, ZN_LOG_ERROR, "line down");
    znLogPrint(&log, ZN_LOG_INFO, "only the first");
    znLogPrint(&log, ZN_LOG_DEBUG, "nobody");

    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    // Identical pointers show that one record is built per print and handed to every matching
    // listener, so both also see the same timestamp.
    EXPECT_EQ(first[0].record, second[0].record);
    EXPECT_EQ(first[0].time.seconds, second[0].time.seconds);
    EXPECT_EQ(first[0].time.nanoseconds, second[0].time.nanoseconds);
    EXPECT_EQ(first[0].text, "line down");
    EXPECT_EQ(first[0].mask, ZN_LOG_ERROR);
    // A thread not started through znThread is reported as "User Thread".
    EXPECT_EQ(first[0].thread, "User Thread");
    EXPECT_EQ(first[1].text, "only the first");
}

// Thread body for znThreadConstruct; the opaque argument is the log under test.
void logFromThread(ZnThread*, void* log)
{
    znLogPrint(static_cast<ZnLog*>(log), ZN_LOG_WARNING, "from a worker");
}

TEST_F(ZnLogTest, RecordsFromANamedThreadCarryItsName)
{
    std::vector<Captured> seen;
    ZnLogListener listener;
    znLogListenerConstruct(&listener, 0xFFFFFFFFu, capture, &seen);
    znLogAddListener(&log, &listener);
    ZnThread thread;
    // The assertions below need the record to have arrived by the time znThreadDestruct returns,
    // since the print runs on the new thread.
    znThreadConstruct(&thread, "Megaco Event Thread", 0, 32768, logFromThread, &log);
    znThreadStart(&thread);
    znThreadDestruct(&thread);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].thread, "Megaco Event Thread");
    EXPECT_EQ(seen[0].text, "from a worker");
}

TEST_F(ZnLogTest, MaskFiltersAndSetMaskReturnsThePreviousOne)
{
    std::vector<Captured> seen;
    ZnLogListener listener;
    znLogListenerConstruct(&listener, 0xFFFFFFFFu, capture, &seen);
    znLogAddListener(&log, &listener);
    // znLogSetMask returns the mask it replaces, and the log starts with every bit set; once the
    // mask is narrowed to FATAL, the ERROR record is dropped even though the listener accepts all
    // bits.
    EXPECT_EQ(znLogSetMask(&log, ZN_LOG_FATAL), 0xFFFFFFFFu);
    znLogPrint(&log, ZN_LOG_ERROR, "filtered");
    znLogPrint(&log, ZN_LOG_FATAL, "passes");
    // 0x81F includes 2048, the bit znLogLevelName names INFO3, so the INFO3 record passes again.
    EXPECT_EQ(znLogSetMask(&log, 0x81F), static_cast<uint32_t>(ZN_LOG_FATAL));
    znLogPrint(&log, ZN_LOG_INFO3, "passes too");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "passes");
    EXPECT_EQ(seen[1].text, "passes too");
}

// A filtered event takes no lock: it returns while another thread holds the
// log's mutex.
TEST_F(ZnLogTest, FilteredEventsAndEmptyLogsTakeNoLock)
{
    std::vector<Captured> seen;
    ZnLogListener listener;
    znLogListenerConstruct(&listener, 0xFFFFFFFFu, capture, &seen);

    // held tells the main thread that the mutex is taken, and done releases the holder. If
    // znLogPrint locked the mutex it would wait on the holder, which only unlocks after done is
    // set following the print, so the test would hang instead of passing.
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        pthread_mutex_lock(&log.mutex);
        held = true;
        while (!done) {
            std::this_thread::yield();
        }
        pthread_mutex_unlock(&log.mutex);
    });
    while (!held) {
        std::this_thread::yield();
    }
    // With no listener added yet, the print must return without touching the mutex.
    znLogPrint(&log, ZN_LOG_ERROR, "no listeners yet");
    done = true;
    holder.join();

    znLogAddListener(&log, &listener);
    // Now there is a listener, but the FATAL-only mask filters the ERROR record, and this path too
    // must return while holder2 owns the mutex.
    znLogSetMask(&log, ZN_LOG_FATAL);
    held = false;
    done = false;
    std::thread holder2([&] {
        pthread_mutex_lock(&log.mutex);
        held = true;
        while (!done) {
            std::this_thread::yield();
        }
        pthread_mutex_unlock(&log.mutex);
    });
    while (!held) {
        std::this_thread::yield();
    }
    znLogPrint(&log, ZN_LOG_ERROR, "masked out");
    done = true;
    holder2.join();
    // Neither print reached the listener: the first because it was not yet added, the second
    // because of the mask.
    EXPECT_TRUE(seen.empty());
}

TEST_F(ZnLogTest, RemoveTakesOutEveryEntryOfTheListener)
{
    std::vector<Captured> seenA;
    std::vector<Captured> seenB;
    ZnLogListener a;
    ZnLogListener b;
    znLogListenerConstruct(&a, 0xFFFFFFFFu, capture, &seenA);
    znLogListenerConstruct(&b, 0xFFFFFFFFu, capture, &seenB);
    znLogAddListener(&log, &a);
    znLogAddListener(&log, &b);
    // a is added twice, so each print reaches a's callback twice.
    znLogAddListener(&log, &a);
    znLogPrint(&log, ZN_LOG_INFO, "twice to a");
    EXPECT_EQ(seenA.size(), 2u);
    // One remove drops both entries for a: the next print adds nothing to seenA, while b receives
    // it as its second record.
    znLogRemoveListener(&log, &a);
    znLogPrint(&log, ZN_LOG_INFO, "only b");
    EXPECT_EQ(seenA.size(), 2u);
    EXPECT_EQ(seenB.size(), 2u);
    znLogRemoveListener(&log, &b);
    // After both listeners are removed the count reads zero, so removal accounted for the
    // duplicate entry too.
    EXPECT_EQ(log.listenerCount.load(), 0u);
}

// Prints again into the same log from inside a delivery; only the text "outer" triggers this, so
// the nested "inner" record does not recurse further.
void logAgain(const ZnLogRecord* record, void* data)
{
    auto* log = static_cast<ZnLog*>(data);
    if (std::string(record->text) == "outer") {
        znLogPrint(log, ZN_LOG_INFO, "inner");
    }
}

TEST_F(ZnLogTest, APrintFunctionMayLogItself)
{
    std::vector<Captured> seen;
    ZnLogListener relog;
    ZnLogListener recorder;
    // relog is added before recorder. While "outer" is being delivered, relog prints "inner",
    // which reaches recorder before "outer" does, so seen holds inner then outer; the nested
    // znLogPrint must neither deadlock nor lose a record.
    znLogListenerConstruct(&relog, 0xFFFFFFFFu, logAgain, &log);
    znLogListenerConstruct(&recorder, 0xFFFFFFFFu, capture, &seen);
    znLogAddListener(&log, &relog);
    znLogAddListener(&log, &recorder);
    znLogPrint(&log, ZN_LOG_INFO, "outer");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "inner");
    EXPECT_EQ(seen[1].text, "outer");
}

TEST(ZnLogLevelName, FirstGroupWithASingleBitDecides)
{
    // Each single bit from 1 to 4096 has its own name, while 8192 and above and zero give UNKNOWN.
    // Among mixed masks, 17 maps to FATAL and 0x130 to LEAVE, but 3, with bits 1 and 2 both set
    // and nothing else, gives UNKNOWN.
    const std::pair<uint32_t, const char*> cases[] = {
        {1, "FATAL"},     {2, "ERROR"},   {4, "WARNING"},  {8, "SEND"},     {16, "RECEIVE"},  {32, "INFO"},
        {64, "DEBUG"},    {128, "ENTER"}, {256, "LEAVE"},  {512, "INFO1"},  {1024, "INFO2"},  {2048, "INFO3"},
        {4096, "INFO4"},  {8192, "UNKNOWN"}, {32768, "UNKNOWN"}, {17, "FATAL"}, {0x30 | 0x100, "LEAVE"},
        {0, "UNKNOWN"},   {3, "UNKNOWN"}, {65536, "UNKNOWN"},
    };
    for (const auto& [mask, name] : cases) {
        EXPECT_STREQ(znLogLevelName(mask), name) << mask;
    }
}

TEST(ZnLogTimeText, UtcWithMilliseconds)
{
    char text[40];
    // Times print in UTC with milliseconds cut, not rounded: 999999999 ns gives .999 rather than
    // rolling into the next second, and 5000000 ns gives .005 with leading zeros.
    ZnTime epoch{0, 123456789};
    znLogTimeText(&epoch, text, sizeof text);
    EXPECT_STREQ(text, "Jan 01 1970 00:00:00.123");
    ZnTime later{1700000000, 999999999};
    znLogTimeText(&later, text, sizeof text);
    EXPECT_STREQ(text, "Nov 14 2023 22:13:20.999");
    ZnTime whole{1700000000, 5000000};
    znLogTimeText(&whole, text, sizeof text);
    EXPECT_STREQ(text, "Nov 14 2023 22:13:20.005");
}

// Splits a line on '|'; getline drops an empty trailing field, and a text that contains '|' would
// split into extra fields.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '|')) {
        out.push_back(field);
    }
    return out;
}

// Returns the file's lines without their newlines; a file that cannot be opened yields an empty
// vector.
std::vector<std::string> readLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ZnLogTest, StreamListenerWritesOneFlushedLinePerRecord)
{
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    ZnLogListener listener;
    ASSERT_EQ(znLogStreamListenerConstruct(&listener, ZN_LOG_RECEIVE, stream), &listener);
    znLogAddListener(&log, &listener);
    znLogPrint(&log, ZN_LOG_RECEIVE, "MEGACO/1 [10.0.0.1]:2944");
    // Flushed: the bytes are in the file without closing the stream.
    std::string content(256, '\0');
    const int fd = fileno(stream);
    // pread reads through the descriptor from offset 0, bypassing the FILE buffer and its
    // position, so the bytes are seen only if the listener flushed them.
    const ssize_t n = pread(fd, content.data(), content.size(), 0);
    ASSERT_GT(n, 0);
    content.resize(static_cast<size_t>(n));
    ASSERT_EQ(content.back(), '\n');
    content.pop_back();
    const auto parts = fields(content);
    ASSERT_EQ(parts.size(), 4u) << content;
    // Only the width is compared because the time varies: the format is 24 characters wide, as in
    // the epoch example.
    EXPECT_EQ(parts[0].size(), std::string("Jan 01 1970 00:00:00.000").size()) << parts[0];
    EXPECT_EQ(parts[1], "User Thread");
    EXPECT_EQ(parts[2], "RECEIVE");
    EXPECT_EQ(parts[3], "MEGACO/1 [10.0.0.1]:2944");
    std::fclose(stream);
}

TEST_F(ZnLogTest, StreamListenerWithoutAStreamWritesToStandardError)
{
    ZnLogListener listener;
    // A null stream makes the listener write to standard error, which gtest captures around the
    // print.
    znLogStreamListenerConstruct(&listener, 0xFFFFFFFFu, nullptr);
    znLogAddListener(&log, &listener);
    ::testing::internal::CaptureStderr();
    znLogPrint(&log, ZN_LOG_FATAL, "Out of Memory");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The time field varies, so only the text after it, up to and including the newline, is
    // matched.
    EXPECT_NE(err.find("|User Thread|FATAL|Out of Memory\n"), std::string::npos) << err;
}

TEST_F(ZnLogTest, StrAndIntHelpersLogNameEqualsValue)
{
    std::vector<Captured> seen;
    ZnLogListener listener;
    znLogListenerConstruct(&listener, 0xFFFFFFFFu, capture, &seen);
    znLogAddListener(&log, &listener);
    // znLogStr_ joins name and value with '='; znLogInt_ formats the number in the given base,
    // with a minus sign for negatives and lower-case hex digits with no prefix.
    znLogStr_(&log, ZN_LOG_DEBUG, "mid", "gw1");
    znLogInt_(&log, ZN_LOG_DEBUG, "port", -2944, 10);
    znLogInt_(&log, ZN_LOG_DEBUG, "mask", 0x81F, 16);
    // This is the largest pair that passes the size assertion, since 60 + 66 + 1 = 127, which is
    // below 128.
    znLogStr_(&log, ZN_LOG_DEBUG, std::string(60, 'n').c_str(), std::string(66, 'v').c_str()); // 126 in total
    const std::string longName(70, 'k');
    // A 70-character name overflows the integer helper's buffer: the text keeps its first 63
    // characters and loses the '=' and the number.
    znLogInt_(&log, ZN_LOG_DEBUG, longName.c_str(), 5, 10);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].text, "mid=gw1");
    EXPECT_EQ(seen[1].text, "port=-2944");
    EXPECT_EQ(seen[2].text, "mask=81f");
    EXPECT_EQ(seen[3].text, std::string(60, 'n') + "=" + std::string(66, 'v'));
    EXPECT_EQ(seen[4].text, longName.substr(0, 63)) << "cut to the 64-byte buffer";
}

using ZnLogDeathTest = ZnLogTest;

TEST_F(ZnLogDeathTest, StrRefusesAPairThatDoesNotFit)
{
    // One more value byte makes 60 + 67 + 1 = 128, which fails the assertion in znLogStr_ and
    // aborts the child process with the message the regex matches.
    EXPECT_DEATH(znLogStr_(&log, ZN_LOG_DEBUG, std::string(60, 'n').c_str(), std::string(67, 'v').c_str()),
                 "core/kernel/znlog.cpp:[0-9]+: znLogStr_: Assertion "
                 "`\\(strlen\\(name\\) \\+ strlen\\(value\\) \\+ 1\\) < 128' failed\\.");
}

// Files of the rotating listeners go into a fresh folder per test.
class ZnLogFileTest : public ZnLogTest {
protected:
    // Unique temporary directory ending in '/', so file prefixes are built by plain concatenation.
    std::string folder;
    void SetUp() override
    {
        ZnLogTest::SetUp();
        std::string pattern = ::testing::TempDir() + "znlog_XXXXXX";
        // mkdtemp replaces the X's in pattern in place and creates the directory.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern + "/";
    }
    void TearDown() override
    {
        ZnLogTest::TearDown();
        std::error_code error;
        // Removes the folder with every log file in it; the error_code overload reports failure
        // through the expectation instead of throwing.
        std::filesystem::remove_all(folder, error);
        EXPECT_FALSE(error) << error.message();
    }
    // Prints INFO records "line from" through "line to", both ends included, to match against
    // numbered().
    void logLines(int from, int to)
    {
        for (int i = from; i <= to; ++i) {
            znLogPrint(&log, ZN_LOG_INFO, ("line " + std::to_string(i)).c_str());
        }
    }
    // Keeps only the last field of each line, which is the record text.
    static std::vector<std::string> texts(const std::string& path)
    {
        std::vector<std::string> out;
        for (const std::string& line : readLines(path)) {
            out.push_back(fields(line).back());
        }
        return out;
    }
    static std::vector<std::string> numbered(int from, int to)
    {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) {
            out.push_back("line " + std::to_string(i));
        }
        return out;
    }
};

TEST_F(ZnLogFileTest, RotationAlternatesTheTwoFilesAndTruncates)
{
    const std::string prefix = folder + "log_mg_";
    ZnLogFileListener files;
    ASSERT_EQ(znLogFileListenerConstruct(&files, 0xFFFFFFFFu, prefix.c_str(), 5), &files);
    EXPECT_EQ(files.stream, nullptr) << "the first file opens on the first record";
    EXPECT_EQ(access((prefix + "1.txt").c_str(), F_OK), -1);
    znLogAddListener(&log, &files.listener);

    logLines(1, 10);
    EXPECT_EQ(texts(prefix + "1.txt"), numbered(1, 5));
    EXPECT_EQ(texts(prefix + "2.txt"), numbered(6, 10));
    logLines(11, 12);
    EXPECT_EQ(texts(prefix + "1.txt"), numbered(11, 12));
    EXPECT_EQ(texts(prefix + "2.txt"), numbered(6, 10));

    struct stat st{};
    ASSERT_EQ(stat((prefix + "1.txt").c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and restored at once; the file is
    // expected to have mode 0640 minus the process's umask bits.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0640u & ~mask);
    znLogRemoveListener(&log, &files.listener);
    znLogFileListenerDestruct(&files);
}

TEST_F(ZnLogFileTest, FiveThousandLinesPerFile)
{
    const std::string prefix = folder + "log_mg_";
    ZnLogFileListener files;
    znLogFileListenerConstruct(&files, 0xFFFFFFFFu, prefix.c_str(), 5000);
    znLogAddListener(&log, &files.listener);
    logLines(1, 10001);
    EXPECT_EQ(texts(prefix + "2.txt"), numbered(5001, 10000));
    EXPECT_EQ(texts(prefix + "1.txt"), numbered(10001, 10001));
    znLogFileListenerDestruct(&files);
}

TEST_F(ZnLogFileTest, ZeroLinesPerFileNeverRotates)
{
    const std::string prefix = folder + "p";
    ZnLogFileListener files;
    // A limit of zero turns rotation off: all 20 lines land in 1.txt and 2.txt is never created.
    znLogFileListenerConstruct(&files, 0xFFFFFFFFu, prefix.c_str(), 0);
    znLogAddListener(&log, &files.listener);
    logLines(1, 20);
    EXPECT_EQ(texts(prefix + "1.txt"), numbered(1, 20));
    EXPECT_EQ(access((prefix + "2.txt").c_str(), F_OK), -1);
    znLogFileListenerDestruct(&files);
}

TEST_F(ZnLogFileTest, AMissingFolderSilencesTheListenerForGood)
{
    const std::string missing = folder + "later/";
    ZnLogFileListener files;
    // The prefix names a directory that does not exist yet, so the first open, made on the first
    // record, fails.
    znLogFileListenerConstruct(&files, 0xFFFFFFFFu, (missing + "log_").c_str(), 5);
    std::vector<Captured> others;
    ZnLogListener other;
    znLogListenerConstruct(&other, 0xFFFFFFFFu, capture, &others);
    znLogAddListener(&log, &files.listener);
    znLogAddListener(&log, &other);

    logLines(1, 1);
    // The failed open switches the listener off through its enabled field, and creating the
    // directory afterwards does not revive it.
    EXPECT_EQ(files.enabled, 0u);
    ASSERT_EQ(mkdir(missing.c_str(), 0700), 0);
    logLines(2, 3);
    EXPECT_EQ(access((missing + "log_1.txt").c_str(), F_OK), -1) << "no retry once switched off";
    EXPECT_EQ(others.size(), 3u) << "the other listeners go on";
    znLogFileListenerDestruct(&files);
}

TEST_F(ZnLogFileTest, ALinkAtTheLogPathIsRefusedAndItsTargetUntouched)
{
    const std::string target = folder + "precious";
    {
        std::ofstream out(target);
        out << "keep me\n";
    }
    const std::string prefix = folder + "log_mg_";
    // 1.txt already exists as a symbolic link to another file; opening the log at that path must
    // fail rather than follow the link.
    ASSERT_EQ(symlink(target.c_str(), (prefix + "1.txt").c_str()), 0);
    ZnLogFileListener files;
    znLogFileListenerConstruct(&files, 0xFFFFFFFFu, prefix.c_str(), 5);
    znLogAddListener(&log, &files.listener);
    logLines(1, 7);
    // Seven lines would have rotated into 2.txt after five, but the listener was switched off at
    // its first open, so neither file is written and the target keeps its one line.
    EXPECT_EQ(files.enabled, 0u);
    EXPECT_EQ(readLines(target), std::vector<std::string>{"keep me"});
    EXPECT_EQ(access((prefix + "2.txt").c_str(), F_OK), -1);
    znLogFileListenerDestruct(&files);
}

TEST_F(ZnLogFileTest, APrefixThatDoesNotFitLeavesTheListenerSilent)
{
    // A 130-character name after the folder is refused by the constructor, which leaves enabled at
    // zero, and no stream is ever opened.
    const std::string prefix = folder + std::string(130, 'x');
    ZnLogFileListener files;
    znLogFileListenerConstruct(&files, 0xFFFFFFFFu, prefix.c_str(), 5);
    EXPECT_EQ(files.enabled, 0u);
    znLogAddListener(&log, &files.listener);
    logLines(1, 2);
    EXPECT_EQ(files.stream, nullptr);
    // A prefix that fits but leaves no room for "1.txt" is refused at the open.
    const std::string tight = folder + std::string(125 - folder.size(), 'y');
    ZnLogFileListener tightFiles;
    znLogFileListenerConstruct(&tightFiles, 0xFFFFFFFFu, tight.c_str(), 5);
    EXPECT_EQ(tightFiles.enabled, 1u);
    znLogAddListener(&log, &tightFiles.listener);
    logLines(3, 3);
    EXPECT_EQ(tightFiles.enabled, 0u);
    EXPECT_EQ(access((tight + "1").c_str(), F_OK), -1);
}

TEST_F(ZnLogFileTest, FixedFilesRotateInTheWorkingDirectory)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // znLogFixedFilesPrint writes zn1.txt and zn2.txt in the current directory, so the test works
    // inside the temporary folder and returns to the previous directory at the end.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    ZnLogListener fixed;
    znLogListenerConstruct(&fixed, 0xFFFFFFFFu, znLogFixedFilesPrint, reinterpret_cast<void*>(uintptr_t{2}));
    znLogAddListener(&log, &fixed);
    logLines(1, 4);
    EXPECT_EQ(texts(folder + "zn1.txt"), numbered(1, 2));
    EXPECT_EQ(texts(folder + "zn2.txt"), numbered(3, 4));
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(ZnLogFileTest, RecordsOfManyThreadsNeverInterleave)
{
    const std::string prefix = folder + "mt_";
    ZnLogFileListener files;
    znLogFileListenerConstruct(&files, 0xFFFFFFFFu, prefix.c_str(), 0);
    znLogAddListener(&log, &files.listener);
    // Each worker owns its thread, a pointer to the shared log, and an id used both in its thread
    // name and in its texts.
    struct Worker {
        ZnThread thread;
        ZnLog* log;
        int id;
    };
    auto body = [](ZnThread*, void* arg) {
        auto* w = static_cast<Worker*>(arg);
        for (int i = 0; i < 200; ++i) {
            znLogPrint(w->log, ZN_LOG_INFO, ("worker " + std::to_string(w->id) + " line " + std::to_string(i)).c_str());
        }
    };
    Worker workers[4];
    for (int t = 0; t < 4; ++t) {
        workers[t].log = &log;
        workers[t].id = t;
        // Names W0 to W3 put the id at character 1 of the thread field, which the check below
        // reads back.
        znThreadConstruct(&workers[t].thread, ("W" + std::to_string(t)).c_str(), 0, 0, body, &workers[t]);
        znThreadStart(&workers[t].thread);
    }
    // Reading the file right after destructing the threads relies on each having finished its 200
    // prints.
    for (Worker& w : workers) {
        znThreadDestruct(&w.thread);
    }
    const auto lines = readLines(prefix + "1.txt");
    // 4 threads times 200 lines makes 800; a line broken up by another thread's write would fail
    // the four-field check or the text comparison.
    ASSERT_EQ(lines.size(), 800u);
    int next[4] = {0, 0, 0, 0};
    for (const std::string& line : lines) {
        const auto parts = fields(line);
        ASSERT_EQ(parts.size(), 4u) << line;
        const int id = parts[1][1] - '0';
        ASSERT_GE(id, 0);
        ASSERT_LT(id, 4);
        // next[id] is the line each worker should have written next, so every thread's lines must
        // appear whole and in their own order, though lines of different threads may alternate.
        EXPECT_EQ(parts[3], "worker " + std::to_string(id) + " line " + std::to_string(next[id]++));
    }
    znLogFileListenerDestruct(&files);
}

} // namespace
