// The interface layer's utilities: running tools, the kill wrapper, dotted
// text, masks, file sizes and slot numbers from interface names.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/shell/pfrun.h"
#include "wan/src/wan_if.h"
#include "wan/src/wan_settings.h"

namespace {

// Reports how a finished tool ended; 0 only for exit code 0.
int judge(int ran, const PfRunResult& result)
{
    // A nonzero ran means the tool could not be run at all; otherwise a timeout, a nonzero exit
    // code or an end by signal each give -1 with a line of their own.
    if (ran != 0) {
        std::puts("system() error.");
        return -1;
    }
    if (result.timedOut) {
        std::printf("system() timed out after %d ms: killed\n", wan_command_timeout_ms());
        return -1;
    }
    if (result.exited) {
        if (result.exitCode == 0) {
            return 0;
        }
        std::printf("system() exited status: %d, errno: %d\n", result.exitCode, errno);
        return -1;
    }
    std::printf("system() abnormal exited, code: %d\n", result.signalNumber);
    return -1;
}

bool emptyArgv(const char* const* argv)
{
    // A null argv, an empty one or an empty program name is refused before any process is made.
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') {
        std::puts("system() command string unavailable.");
        return true;
    }
    return false;
}

char dotted[16];

}  // namespace

int wan_run_cmd(const char* const* argv)
{
    if (emptyArgv(argv)) {
        return -1;
    }
    PfRunResult result{};
    return judge(pfRun(argv, &result, wan_command_timeout_ms()), result);
}

int wan_run_capture(const char* const* argv, std::string* output)
{
    if (emptyArgv(argv)) {
        return -1;
    }
    PfRunResult result{};
    return judge(pfRunCapture(argv, output, &result, 64 * 1024, wan_command_timeout_ms()), result);
}

int wan_spawn_cmd(const char* const* argv)
{
    if (emptyArgv(argv)) {
        return -1;
    }
    // Buffered output is flushed first, so the forked children do not print it a second time.
    std::fflush(nullptr);
    // A short-lived child hands the tool to a grandchild and ends at once,
    // so the tool outlives this call and is never left as a zombie here.
    pid_t child = fork();
    if (child < 0) {
        std::puts("system() error.");
        return -1;
    }
    if (child == 0) {
        // Neither the keeper nor the tool may hold this process's endpoint
        // or files: a restarted manager must find its endpoint free.
        close_range(3, ~0u, 0);
        // setsid gives the keeper and the tool a session of their own, apart from this process's.
        setsid();
        pid_t keeper = fork();
        if (keeper == 0) {
            PfRunResult result{};
            // The grandchild's exit code is the tool's, or 127 when it could not run or ended by
            // signal; nothing here waits for it.
            _exit(pfRun(argv, &result) == 0 && result.exited ? result.exitCode : 127);
        }
        // The child reports only whether the second fork worked, so 0 from wan_spawn_cmd means the
        // tool was started, not that it succeeded.
        _exit(keeper < 0 ? 1 : 0);
    }
    int status = 0;
    // The wait is retried on EINTR, so a signal does not leave the child unreaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::puts("system() error.");
        return -1;
    }
    return 0;
}

std::string wan_cmd_text(const char* const* argv)
{
    std::string text;
    // Joins the words with single spaces; a null argv gives an empty string.
    for (const char* const* a = argv; a != nullptr && *a != nullptr; ++a) {
        if (!text.empty()) {
            text += ' ';
        }
        text += *a;
    }
    return text;
}

void wan_cmd_failed(const char* function, int line, const char* const* argv)
{
    std::printf("%s()-%d: cmd = '%s' failed.\n", function, line, wan_cmd_text(argv).c_str());
}

int wan_kill_pid(int pid)
{
    if (pid == -1) {
        return -1;
    }
    std::printf("kill() pid=%d\n", pid);
    // The outcome of kill() is not checked: any pid other than -1 gives 0.
    kill(pid, SIGTERM);
    return 0;
}

std::string wan_ip_text(uint32_t address)
{
    char text[16];
    // Takes the address in host order: 0xC0A80101 prints as 192.168.1.1.
    std::snprintf(text, sizeof text, "%ld.%ld.%ld.%ld", static_cast<long>(address >> 24),
                  static_cast<long>((address >> 16) & 0xff), static_cast<long>((address >> 8) & 0xff),
                  static_cast<long>(address & 0xff));
    return text;
}

const char* wan_ip_ntoa(uint32_t address)
{
    std::snprintf(dotted, sizeof dotted, "%s", wan_ip_text(address).c_str());
    return dotted;
}

uint32_t wan_ip_aton(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    uint32_t parts[4] = {};
    const char* at = text;
    for (int i = 0; i < 4; ++i) {
        int digits = 0;
        uint32_t value = 0;
        // Each part reads at most three digits and keeps its low eight bits, so "300" becomes 44;
        // the next part starts after the next dot, and fewer than three dots give 0.
        while (digits < 3 && *at >= '0' && *at <= '9') {
            value = value * 10 + static_cast<uint32_t>(*at - '0');
            ++at;
            ++digits;
        }
        parts[i] = value & 0xff;
        if (i < 3) {
            at = std::strchr(at, '.');
            if (at == nullptr) {
                return 0;
            }
            ++at;
        }
    }
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}

int wan_mask_len(uint32_t mask)
{
    if (mask == 0) {
        return 0;
    }
    uint32_t inverted = ~mask;
    // Contiguous from the top: the zero bits form one run at the bottom.
    if ((inverted & (inverted + 1)) != 0) {
        return 0;
    }
    return 32 - __builtin_popcount(inverted);
}

bool wan_ip_usable(uint32_t address)
{
    uint32_t first = address >> 24;
    uint32_t last = address & 0xff;
    return last != 0 && last != 255 && first != 127 && first <= 223;
}

long wan_get_file_size(const char* path)
{
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    struct stat st;
    // A missing file reads as size 0, the same as an empty one.
    if (stat(path, &st) != 0) {
        std::printf("file: %s not found.\n", path);
        return 0;
    }
    return static_cast<long>(st.st_size);
}

int wan_if_index(const char* name)
{
    if (name == nullptr || *name == '\0' || std::strlen(name) <= 3) {
        return -1;
    }
    int n = 0;
    int digits = 0;
    // The number starts at the fourth character and takes up to six digits, ignoring what follows:
    // "wan12" gives 12, "wan3.1" gives 3, "wan" and "wanx" give -1.
    for (const char* at = name + 3; *at >= '0' && *at <= '9' && digits < 6; ++at, ++digits) {
        n = n * 10 + (*at - '0');
    }
    return digits == 0 ? -1 : n;
}

int wan_file_append(const std::string& path, const std::string& text)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path; a new file gets mode 0640.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) {
        return -1;
    }
    ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    // One write only: a short write counts as failure, though the bytes it did write stay in the
    // file.
    return written == static_cast<ssize_t>(text.size()) ? 0 : -1;
}

int wan_add_if_mac_rule(const uint8_t*, const char*)
{
    return 0;
}

int wan_add_if_ip_rule(int, const char*)
{
    return 0;
}

int wan_del_if_ip_rule(int, const char*)
{
    return 0;
}
