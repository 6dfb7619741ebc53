#include "platform/shell/pfrun.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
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
[[noreturn]] void execChild(const std::string& path, const char* const* argv, int stdoutFd, bool ownGroup)
{
    if (ownGroup) {
        setpgid(0, 0);
    }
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

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline (-1 for none), at least 0.
int remainingMs(const Clock::time_point* deadline)
{
    if (deadline == nullptr) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

void record(int status, PfRunResult* result)
{
    result->exited = WIFEXITED(status) ? 1 : 0;
    result->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result->signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

int waitFor(pid_t child, PfRunResult* result, const Clock::time_point* deadline)
{
    int status = 0;
    if (deadline != nullptr) {
        // The child's end, watched through a pid descriptor where the
        // kernel has them, else in short steps.
        const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        pid_t done = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0) {
            const int left = remainingMs(deadline);
            if (left == 0) {
                kill(-child, SIGKILL);
                result->timedOut = 1;
                break;
            }
            if (handle >= 0) {
                pollfd p{handle, POLLIN, 0};
                poll(&p, 1, left);
            } else {
                usleep(static_cast<useconds_t>(std::min(left, 10) * 1000));
            }
        }
        if (handle >= 0) {
            close(handle);
        }
        if (done > 0) {
            record(status, result);
            return 0;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
    }
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    record(status, result);
    return 0;
}

int run(const char* const* argv, std::string* output, PfRunResult* result, size_t maxOutput, int timeoutMs)
{
    if (argv == nullptr || argv[0] == nullptr || result == nullptr) {
        return -1;
    }
    result->timedOut = 0;
    const std::string path = resolve(argv[0]);
    int pipeFds[2] = {-1, -1};
    if (output != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    const Clock::time_point deadlineAt = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const Clock::time_point* deadline = timeoutMs > 0 ? &deadlineAt : nullptr;
    const pid_t child = fork();
    if (child < 0) {
        if (output != nullptr) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        return -1;
    }
    if (child == 0) {
        execChild(path, argv, pipeFds[1], deadline != nullptr);
    }
    if (deadline != nullptr) {
        // Also here, so the group exists before any kill of it.
        setpgid(child, child);
    }
    if (output != nullptr) {
        close(pipeFds[1]);
        output->clear();
        char buffer[4096];
        for (;;) {
            if (deadline != nullptr) {
                pollfd p{pipeFds[0], POLLIN, 0};
                const int ready = poll(&p, 1, remainingMs(deadline));
                if (ready < 0 && errno == EINTR) {
                    continue;
                }
                if (ready <= 0) {
                    // Past the limit: the wait below ends the group.
                    break;
                }
            }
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
    return waitFor(child, result, deadline);
}

} // namespace

int pfRun(const char* const* argv, PfRunResult* result, int timeoutMs)
{
    return run(argv, nullptr, result, 0, timeoutMs);
}

int pfRunCapture(const char* const* argv, std::string* output, PfRunResult* result, size_t maxOutput, int timeoutMs)
{
    return output == nullptr ? -1 : run(argv, output, result, maxOutput, timeoutMs);
}
