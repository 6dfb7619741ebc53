#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/loopback.h"

// The blocks of 127.0.0.0/8 that test processes claim at once: however each
// numbers its addresses, two processes that hold their claims never move an
// address onto the same one.
namespace {

// Every address a test may name: 127.0.C.1 and 127.1.C.1.
std::vector<std::string> everyNamed()
{
    std::vector<std::string> named;
    for (int b = 0; b < 2; ++b) {
        for (int c = 0; c < 256; ++c) {
            named.push_back("127." + std::to_string(b) + "." + std::to_string(c) + ".1");
        }
    }
    return named;
}

// A child process that draws its block, writes whether it claimed it and
// then where each named address lands, and holds its claim until the test
// closes go[1].
pid_t startClaimer(int report, const int go[2])
{
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    close(go[1]);
    zntest::loopbackAddress("127.0.0.1"); // draws the block
    std::string text = zntest::loopback_detail::block().claim >= 0 ? "claimed\n" : "unclaimed\n";
    for (const std::string& named : everyNamed()) {
        text += zntest::loopbackAddress(named) + "\n";
    }
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(report, at, left);
        if (n <= 0) {
            _exit(1);
        }
        at += n;
        left -= static_cast<size_t>(n);
    }
    close(report);
    char c = 0;
    while (read(go[0], &c, 1) > 0) {
    }
    _exit(0);
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

TEST(LoopbackBlock, ProcessesHoldingTheirClaimsAtOnceShareNoAddress)
{
    // Enough processes that blocks which merely differ would meet: the
    // addresses of neighbouring draws overlap unless blocks are apart.
    constexpr int kProcesses = 40;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    std::vector<int> reports;
    for (int i = 0; i < kProcesses; ++i) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t pid = startClaimer(report[1], go);
        ASSERT_GE(pid, 0);
        close(report[1]);
        children.push_back(pid);
        reports.push_back(report[0]);
    }
    close(go[0]);
    std::map<std::string, int> owner;
    int shared = 0;
    std::string example;
    for (int i = 0; i < kProcesses; ++i) {
        const std::string text = readAll(reports[static_cast<size_t>(i)]);
        close(reports[static_cast<size_t>(i)]);
        const size_t claimed = text.find('\n');
        ASSERT_NE(claimed, std::string::npos) << "process " << i;
        if (text.compare(0, claimed, "claimed") != 0) {
            // Every block was claimed by other processes at once, as when
            // other suites run beside: nothing is promised for this one.
            continue;
        }
        size_t lines = 0;
        for (size_t start = claimed + 1, end = 0; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string address = text.substr(start, end - start);
            ++lines;
            const auto [at, fresh] = owner.emplace(address, i);
            if (!fresh && shared++ == 0) {
                example = address + " by processes " + std::to_string(at->second) + " and " + std::to_string(i);
            }
        }
        EXPECT_EQ(lines, everyNamed().size()) << "process " << i;
    }
    EXPECT_EQ(shared, 0) << "first shared: " << example;
    close(go[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace
