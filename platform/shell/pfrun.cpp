#include "platform/shell/pfrun.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The path to execute: a name with a slash as it is, else the tools folder's
// copy when it has one, else the name for execvp's PATH search.
std::string resolve(const char* name)
{
    if (std::strchr(name, '/') != nullptr) {
        return name;
    }
    if (const char* dir = std::getenv("PLATFORM_TOOLS_DIR"); dir != nullptr && *dir != '\0') {
        std::string candidate = std::string(dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return name;
}

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void execChild(const std::string& path, const char* const* argv, int stdoutFd)
{
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
        if (stdoutFd < 0) {
            dup2(devNull, STDOUT_FILENO);
        }
    }
    if (stdoutFd >= 0) {
        dup2(stdoutFd, STDOUT_FILENO);
    }
    execvp(path.c_str(), const_cast<char* const*>(argv));
    _exit(127);
}

int waitFor(pid_t child, PfRunResult* result)
{
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    result->exited = WIFEXITED(status) ? 1 : 0;
    result->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result->signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return 0;
}

int run(const char* const* argv, std::string* output, PfRunResult* result, size_t maxOutput)
{
    if (argv == nullptr || argv[0] == nullptr || result == nullptr) {
        return -1;
    }
    const std::string path = resolve(argv[0]);
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child < 0) {
        if (output != nullptr) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        return -1;
    }
    if (child == 0) {
        execChild(path, argv, pipeFds[1]);
    }
    if (output != nullptr) {
        close(pipeFds[1]);
        output->clear();
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            const size_t room = maxOutput - output->size();
            output->append(buffer, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
        }
        close(pipeFds[0]);
    }
    return waitFor(child, result);
}

} // namespace

int pfRun(const char* const* argv, PfRunResult* result)
{
    return run(argv, nullptr, result, 0);
}

int pfRunCapture(const char* const* argv, std::string* output, PfRunResult* result, size_t maxOutput)
{
    return output == nullptr ? -1 : run(argv, output, result, maxOutput);
}
