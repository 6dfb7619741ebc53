/*
 * Tests the file, stream and descriptor entry points of the XML parser. Each test writes its input
 * into a file under a TempDir, parses it, checks the tree, the error text or a null result, and
 * frees any document with velcor_xml_free. One test has a forked child hold a flock on the file,
 * to check that a locked file prints a warning and yields no document, and that a later parse
 * leaves the lock free. The last test truncates the file while it is being parsed and only checks
 * that each parse returns.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "gateway/tests/velcor_xml_fixture.h"
#include "gateway/xml/velcor_xml.h"

namespace {

const char* const kConfig =
    "<config>\r\n  <h248_parameter><mgc_ip>127.0.0.1</mgc_ip><bak_mgc_ip>127.0.0.2</bak_mgc_ip></h248_parameter>\r\n"
    "</config>";

TEST(VelcorXmlFile, ParsesANamedFile)
{
    TempDir dir;
    velcor_xml_node* doc = velcor_xml_parse_file(dir.file("velcor.xml", kConfig).c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(velcor_xml_error(doc), "");
    EXPECT_STREQ(velcor_xml_get(doc, "h248_parameter", 0, "mgc_ip", -1)->txt, "127.0.0.1");
    // The root's text keeps the whitespace outside its child, with each CRLF reduced to LF: "\r\n
    // " before h248_parameter and "\r\n" after it give "\n  \n".
    EXPECT_STREQ(doc->txt, "\n  \n");
    velcor_xml_free(doc);
}

TEST(VelcorXmlFile, FileWhoseSizeIsAWholePage)
{
    TempDir dir;
    // The 7 bytes of "<a>" and "</a>" bring the file to exactly one page; with a 4096-byte page
    // that is 4089 x's.
    std::string text = "<a>" + std::string(static_cast<size_t>(sysconf(_SC_PAGESIZE)) - 7, 'x') + "</a>";
    velcor_xml_node* doc = velcor_xml_parse_file(dir.file("page.xml", text).c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(velcor_xml_error(doc), "");
    // The root's text is the body without its tags, so it is 7 bytes shorter than the file.
    EXPECT_EQ(std::string(doc->txt).size(), text.size() - 7);
    velcor_xml_free(doc);
}

TEST(VelcorXmlFile, MalformedFileGivesADocumentWithItsError)
{
    TempDir dir;
    velcor_xml_node* doc = velcor_xml_parse_file(dir.file("bad.xml", "<a>\n<b>\n</a>").c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(velcor_xml_error(doc), "[error near line 3]: unexpected closing tag </a>");
    velcor_xml_free(doc);
}

TEST(VelcorXmlFile, FilesThatAreNotReadGiveNoDocument)
{
    TempDir dir;
    const std::string target = dir.file("real.xml", kConfig);
    const std::string link = dir.path + "/link.xml";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string fifo = dir.path + "/fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string empty = dir.file("empty.xml", "");

    EXPECT_EQ(velcor_xml_parse_file((dir.path + "/missing.xml").c_str()), nullptr);
    EXPECT_EQ(velcor_xml_parse_file(link.c_str()), nullptr);  // a planted link is not followed
    EXPECT_EQ(velcor_xml_parse_file(fifo.c_str()), nullptr);  // and a FIFO neither blocks nor parses
    EXPECT_EQ(velcor_xml_parse_file(empty.c_str()), nullptr);
    // A directory path also gives no document, as do a null path and an invalid descriptor.
    EXPECT_EQ(velcor_xml_parse_file(dir.path.c_str()), nullptr);
    EXPECT_EQ(velcor_xml_parse_file(nullptr), nullptr);
    EXPECT_EQ(velcor_xml_parse_descriptor(-1), nullptr);
}

TEST(VelcorXmlFile, LockedFileGivesTheWarningAndNoDocument)
{
    TempDir dir;
    const std::string path = dir.file("velcor.xml", kConfig);
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another process holds the writer's lock until told to let go.
        const int fd = open(path.c_str(), O_RDONLY);
        // The child reports 'l' only if it got the exclusive lock, so the parent's check of 'l'
        // guarantees the parse below runs while the lock is held.
        char byte = flock(fd, LOCK_EX) == 0 ? 'l' : 'e';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'l');

    testing::internal::CaptureStdout();
    velcor_xml_node* doc = velcor_xml_parse_file(path.c_str());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(doc, nullptr);
    // The expected output matches exactly, including the space before the newline and the space
    // after it.
    EXPECT_EQ(printed, "[megaco][warn] : lock velcor.xml error \n ");

    // Releasing the child and waiting for it to exit means its descriptor, and with it the lock,
    // is gone before the second parse.
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        close(fd);
    }
    // The lock is free again, and the parse releases it when it is done.
    doc = velcor_xml_parse_file(path.c_str());
    ASSERT_NE(doc, nullptr);
    velcor_xml_free(doc);
    const int fd = open(path.c_str(), O_RDONLY);
    // A non-blocking exclusive lock succeeding here shows the parse did not keep its own lock.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

TEST(VelcorXmlFile, ParsesAStreamOfSeveralChunks)
{
    std::string text = "<a>";
    // The 500 elements plus the root tags come to 4897 bytes, enough that the stream is read in
    // more than one piece.
    for (int i = 0; i < 500; ++i) {
        text += "<b>" + std::to_string(i) + "</b>";
    }
    text += "</a>";
    TempDir dir;
    FILE* f = std::fopen(dir.file("stream.xml", text).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    velcor_xml_node* doc = velcor_xml_parse_stream(f);
    std::fclose(f);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(velcor_xml_error(doc), "");
    // Index 499 is the last of the 500 b children, whose text is "499".
    EXPECT_STREQ(velcor_xml_index(velcor_xml_child(doc, "b"), 499)->txt, "499");
    velcor_xml_free(doc);
    EXPECT_EQ(velcor_xml_parse_stream(nullptr), nullptr);
}

TEST(VelcorXmlFile, DescriptorOfAReadableFile)
{
    TempDir dir;
    const int fd = open(dir.file("d.xml", "<a k='v'/>").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    velcor_xml_node* doc = velcor_xml_parse_descriptor(fd);
    close(fd);
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(velcor_xml_attr(doc, "k"), "v");
    velcor_xml_free(doc);
}

// A writer that does not take the lock may cut the file while it is read:
// the reader sees some of it, or none, and goes on.
TEST(VelcorXmlFile, FileTruncatedWhileParsed)
{
    TempDir dir;
    // The body is 4 MiB of x, so a parse takes long enough to overlap the writer's truncations.
    const std::string text = "<a>" + std::string(size_t{4} << 20, 'x') + "</a>";
    const std::string path = dir.file("cut.xml", text);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        while (!stop) {
            // Each loop shrinks the file to 4096 bytes and then restores its full size, so a
            // reader may see either length or a change between its size check and its read.
            EXPECT_EQ(ftruncate(fd, 4096), 0);
            EXPECT_EQ(ftruncate(fd, static_cast<off_t>(text.size())), 0);
        }
        close(fd);
    });
    // A null result is accepted; any document returned is freed.
    for (int i = 0; i < 200; ++i) {
        velcor_xml_node* doc = velcor_xml_parse_file(path.c_str());
        if (doc != nullptr) {
            velcor_xml_free(doc);
        }
    }
    stop = true;
    writer.join();
}

}  // namespace
